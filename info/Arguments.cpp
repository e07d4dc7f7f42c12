/*
 * Implements the walk the header describes: each declared option is kept with its name, whether it
 * takes a value, and a handler. walk looks every word starting with '-' up by exact name and lets
 * the handler's answer decide whether to go on, stop with that status, or tell an unknown option.
 * flag, value, whole and help are all built on option, wrapping the caller's function in a
 * handler.
 */
#include "Arguments.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "Verbs.h"

namespace info {

Arguments::Arguments(std::string unknownBefore, std::string unknownAfter)
    : unknownBefore_(std::move(unknownBefore)), unknownAfter_(std::move(unknownAfter))
{
}

// A name declared again keeps its first place in the list, so names stay unique and find meets at
// most one.
void Arguments::option(const char *name, bool takesValue, Handler handler)
{
  for (Option &o : options_) {
    if (o.name == name) {
      o = Option{name, takesValue, std::move(handler)};
      return;
    }
  }
  options_.push_back(Option{name, takesValue, std::move(handler)});
}

void Arguments::flag(const char *name, std::function<void()> set)
{
  option(name, false, [set = std::move(set)](const char *) {
    set();
    return walkOn;
  });
}

void Arguments::value(const char *name, std::string usage, std::function<bool(const char *value)> take)
{
  option(name, true, [usage = std::move(usage), take = std::move(take)](const char *value) {
    // value is nullptr when the option was the last word; take is then never called, and a missing
    // value gives the same usage error, status 2, as a refused one.
    return value && take(value) ? walkOn : usageError(usage.c_str());
  });
}

void Arguments::whole(const char *name, int low, int high, int &into, std::string usage)
{
  // into is held by reference and must outlive walk; it is written only when the whole text is a
  // number in range.
  value(name, std::move(usage), [low, high, &into](const char *text) { return wholeNumberIn(text, low, high, into); });
}

void Arguments::help()
{
  for (const char *name : {"--help", "-h"}) {
    option(name, false, [](const char *) {
      fputs(usageText, stdout);
      // Status 0 ends the walk at once, before later words or the names' count are looked at:
      // "--help --bogus" prints the usage text and succeeds.
      return 0;
    });
  }
}

void Arguments::expectNames(std::size_t count, std::string usage)
{
  countNames_ = true;
  nameCount_ = count;
  namesUsage_ = std::move(usage);
}

const Arguments::Option *Arguments::find(const char *word) const
{
  for (const Option &o : options_)
    if (o.name == word) return &o;
  return nullptr;
}

int Arguments::walk(int argc, char **argv, int first)
{
  bool optionsDone = false;
  for (int i = first; i < argc; i++) {
    const char *word = argv[i];
    // Only the first "--" ends the options; a second one is a name.
    if (endOfOptions_ && !optionsDone && strcmp(word, "--") == 0) {
      optionsDone = true;
      continue;
    }
    if (optionsDone || word[0] != '-' || word[1] == '\0') {
      names_.push_back(word);
      continue;
    }
    const Option *option = find(word);
    // Set before the handler runs, so a handler can read at().
    at_ = i;
    const int answer = option ? option->handler(option->takesValue && i + 1 < argc ? argv[i + 1] : nullptr) : notHere;
    if (answer == notHere) return usageError((unknownBefore_ + word + unknownAfter_).c_str());
    if (answer != walkOn) return answer;
    // Reached only with walkOn, which a missing option never gives, so option is not null here;
    // this skips the value word just taken.
    if (option->takesValue) i++;
  }
  if (countNames_ && names_.size() != nameCount_) return usageError(namesUsage_.c_str());
  return walkOn;
}

bool wholeNumberIn(const char *text, long low, long high, int &value)
{
  char *end = nullptr;
  errno = 0;
  const long v = strtol(text, &end, 10);
  // errno catches a number beyond long, end == text an empty or digitless text, *end trailing
  // characters: "12x" is refused.
  if (errno != 0 || end == text || *end != '\0' || v < low || v > high) return false;
  value = static_cast<int>(v);
  return true;
}

bool numberIn(const char *text, double low, double high, double &value)
{
  char *end = nullptr;
  errno = 0;
  const double v = strtod(text, &end);
  // strtod reads "inf" and "nan" without setting errno; isfinite refuses them.
  if (errno != 0 || end == text || *end != '\0' || !std::isfinite(v) || v < low || v > high) return false;
  value = v;
  return true;
}

} // namespace info
