// trivorn-info: what Trivorn sees in a sound file, on the command line.
//
//   trivorn-info FILE...          the info text of each file, as the window shows it
//   trivorn-info --samples FILE   the decoded samples, interleaved little-endian 64-bit floats
//   trivorn-info --map FILE       the coloured points of the file's recurrence map
//   trivorn-info --map-plain FILE the same, counted the straightforward way (for timing only)
//   trivorn-info --png FILE OUT   a picture of the file's graph, drawn without a window
//   trivorn-info --suggest-delay FILE   the suggested delay of the file (or of a part of it)
//   trivorn-info --write FILE OUT a part of the file written in another type or encoding
//   trivorn-info --record OUT --seconds S   what the input hears, written to OUT
//   trivorn-info --list-inputs    the capture devices
//
// --map, --png and --suggest-delay take the options of the part (PartOptions.h).
// One verb a file (info_verb.cpp, samples_verb.cpp, ...); this dispatcher parses what they
// share: the verb, "--", --help and the file names.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "PartOptions.h"
#include "Verbs.h"

namespace {

// The verbs that take one sound file, by their option.
struct OneFileVerb {
  const char *option;
  int (*run)(Sound &sound, const char *file, const info::PartOptions &part);
  bool takesPart; // takes the options of the part
};
const OneFileVerb oneFileVerbs[] = {
    {"--samples", [](Sound &s, const char *f, const info::PartOptions &) { return info::writeSamples(s, f); }, false},
    {"--map", info::printMap, true},
    {"--map-plain", [](Sound &s, const char *f, const info::PartOptions &) { return info::printMapPlain(s, f); }, false},
    {"--suggest-delay", info::printSuggestedDelay, true},
};

} // namespace

int main(int argc, char **argv)
{
  const OneFileVerb *verb = nullptr;
  std::vector<const char *> files;
  info::PartOptions part;
  bool optionsDone = false;
  for (int i = 1; i < argc; i++) {
    const char *arg = argv[i];
    if (!optionsDone && strcmp(arg, "--png") == 0 && !verb && files.empty()) return info::writePng(argc, argv, i);
    if (!optionsDone && strcmp(arg, "--write") == 0 && !verb && files.empty()) return info::writeSound(argc, argv, i);
    if (!optionsDone && strcmp(arg, "--record") == 0 && !verb && files.empty()) return info::recordSound(argc, argv, i);
    if (!optionsDone && strcmp(arg, "--list-inputs") == 0 && !verb && files.empty() && argc == 2) return info::listInputs();
    if (!optionsDone && strcmp(arg, "--") == 0) {
      optionsDone = true;
      continue;
    }
    if (!optionsDone && (strcmp(arg, "--help") == 0 || strcmp(arg, "-h") == 0)) {
      fputs(info::usageText, stdout);
      return 0;
    }
    if (!optionsDone) {
      const int taken = info::takePartOption(argc, argv, i, part);
      if (taken == 2) return 2;
      if (taken == 1) continue;
    }
    const OneFileVerb *named = nullptr;
    for (const OneFileVerb &v : oneFileVerbs)
      if (!optionsDone && strcmp(arg, v.option) == 0) named = &v;
    if (named && !verb) {
      verb = named;
    } else if (!optionsDone && arg[0] == '-' && arg[1] != '\0') {
      return info::usageError((std::string("unknown or repeated option ") + arg).c_str());
    } else {
      files.push_back(arg);
    }
  }
  if (files.empty()) return info::usageError("no sound file given");
  if (part.given && !(verb && verb->takesPart))
    return info::usageError("--from, --to, --channel and --delay go with --map, --png or --suggest-delay");
  if (verb && files.size() != 1) return info::usageError((std::string(verb->option) + " takes exactly one file").c_str());

  // The library's first use installs its own error handler: make it happen before ours goes in.
  static char outputBuffer[1 << 16];
  setvbuf(stdout, outputBuffer, _IOFBF, sizeof outputBuffer);
  Sound sound;
  info::collectMessages();

  const int status = verb ? verb->run(sound, files[0], part) : info::printInfo(sound, files);
  if (fflush(stdout) != 0 || ferror(stdout)) {
    fprintf(stderr, "trivorn-info: write error on standard output: %s\n", strerror(errno));
    return 1;
  }
  return status;
}
