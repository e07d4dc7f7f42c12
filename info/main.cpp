// trivorn-info: what Trivorn sees in a sound file, on the command line.
//
//   trivorn-info FILE...          the info text of each file, as the window shows it
//   trivorn-info --samples FILE   the decoded samples, interleaved little-endian 64-bit floats
//   trivorn-info --map FILE       the coloured points of the file's recurrence map
//   trivorn-info --map-plain FILE the same, counted the straightforward way (for timing only)
//   trivorn-info --png FILE OUT   a picture of the file's graph, drawn without a window
//   trivorn-info --suggest-delay FILE   the suggested delay of the file (or of a part of it)
//   trivorn-info --video FILE OUT a video of the file's graph with its sound
//   trivorn-info --write FILE OUT a part of the file written in another type or encoding
//   trivorn-info --record OUT --seconds S   what the input hears, written to OUT
//   trivorn-info --list-inputs    the capture devices
//
// --map, --png and --suggest-delay take the options of the part (PartOptions.h).
// One verb a file (info_verb.cpp, samples_verb.cpp, ...); this dispatcher walks the command line
// (Arguments.h) for what they share: the verb, "--", --help and the file names. --png and --video
// run in a program of their own, trivorn-info-draw (drawing.cpp).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Arguments.h"
#include "PartOptions.h"
#include "Verbs.h"

namespace {

// The verbs that walk the rest of the command line with their own options, by their option.
struct WholeLineVerb {
  const char *option;
  int (*run)(int argc, char **argv, int first);
};
const WholeLineVerb wholeLineVerbs[] = {
    {"--png", info::runDrawing},
    {"--video", info::runDrawing},
    {"--write", info::writeSound},
    {"--record", info::recordSound},
};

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
  using info::Arguments;
  const OneFileVerb *verb = nullptr;
  info::PartOptions part;
  Arguments arguments("unknown or repeated option ");
  // A verb of its own options is the first word, or comes after options of the part alone.
  for (const WholeLineVerb &v : wholeLineVerbs) {
    arguments.option(v.option, false, [&v, &verb, &arguments, argc, argv](const char *) {
      return verb || !arguments.names().empty() ? Arguments::notHere : v.run(argc, argv, arguments.at());
    });
  }
  arguments.option("--list-inputs", false,
                   [argc](const char *) { return argc == 2 ? info::listInputs() : Arguments::notHere; });
  arguments.help();
  info::addPartOptions(arguments, part);
  for (const OneFileVerb &v : oneFileVerbs) {
    arguments.option(v.option, false, [&v, &verb](const char *) {
      if (verb) return Arguments::notHere;
      verb = &v;
      return Arguments::walkOn;
    });
  }
  const int walked = arguments.walk(argc, argv, 1);
  if (walked != Arguments::walkOn) return walked;
  const std::vector<const char *> &files = arguments.names();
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
