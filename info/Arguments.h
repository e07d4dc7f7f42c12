// trivorn-info's command line, walked the same way for every verb. A verb declares the options it
// knows (the words, whether each takes a value, what it does with it) and the names it takes;
// the walk does the rest, word by word, and the first fault met is the one told:
//   - "--" ends the options: every word after it is a name (unless the verb has no end of options,
//     and then "--" is an unknown option like any other);
//   - a word that starts with '-' (other than "-" itself) is an option; one the verb does not know
//     is a usage error in the verb's own words;
//   - an option that takes a value takes the next word whatever it is; at the end of the words it
//     has none, and says so as it says a bad one;
//   - the other words are the names, in order; their number is checked once all are walked.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace info {

class Arguments {
public:
  // What an option's handler answers, besides an exit status (0, 1 or 2) that ends the walk there.
  static constexpr int walkOn = -1;  // the option (and its value) taken: on to the next word
  static constexpr int notHere = -2; // no option here after all: told as an unknown one
  // value: the next word, for an option that takes one (nullptr when the words have ended).
  using Handler = std::function<int(const char *value)>;

  // An option the verb does not know is the usage error unknownBefore + the word + unknownAfter.
  explicit Arguments(std::string unknownBefore, std::string unknownAfter = std::string());

  // The options. Declaring a name again replaces what it did.
  void option(const char *name, bool takesValue, Handler handler);
  void flag(const char *name, std::function<void()> set);
  // An option with a value: one that take refuses, or none at all, is the usage error `usage`.
  void value(const char *name, std::string usage, std::function<bool(const char *value)> take);
  // A whole number from low to high, into `into`.
  void whole(const char *name, int low, int high, int &into, std::string usage);
  // --help and -h: the usage text on standard output, status 0.
  void help();
  // "--" is a word like any other, an unknown option: the names cannot start with '-'.
  void withoutEndOfOptions() { endOfOptions_ = false; }
  // Exactly `count` names, or the usage error `usage` once every word has been walked.
  void expectNames(std::size_t count, std::string usage);

  // Walks argv[first] to argv[argc - 1]: walkOn when every word was walked and the names are as
  // expected, else the status the walk ended with (2 after a usage error, told).
  int walk(int argc, char **argv, int first);

  // The words that are no options, in order.
  const std::vector<const char *> &names() const { return names_; }
  // Where the option being taken stands in argv.
  int at() const { return at_; }

private:
  struct Option {
    std::string name;
    bool takesValue;
    Handler handler;
  };
  const Option *find(const char *word) const;

  std::vector<Option> options_;
  std::string unknownBefore_, unknownAfter_;
  bool endOfOptions_ = true;
  bool countNames_ = false;
  std::size_t nameCount_ = 0;
  std::string namesUsage_;
  std::vector<const char *> names_;
  int at_ = 0;
};

// The whole text a whole number from low to high (leading blanks and a sign allowed, as strtol).
bool wholeNumberIn(const char *text, long low, long high, int &value);
// The whole text a finite number from low to high (decimals and exponents allowed, as strtod).
bool numberIn(const char *text, double low, double high, double &value);

} // namespace info
