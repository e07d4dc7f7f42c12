// trivorn-info --record OUT --seconds S: what a capture device hears, written to OUT through the
// library's writing side as the window records it (live/LiveInput).
#include <csignal>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <QFile>

#include "LiveInput.h"
#include "SaveSound.h"
#include "Verbs.h"

namespace info {

namespace {

volatile std::sig_atomic_t stopAsked = 0;

void askStop(int) { stopAsked = 1; }

// A whole number from min to max, or false.
bool parseInt(const char *text, int min, int max, int &value) {
  if (!text || !*text) return false;
  char *end = nullptr;
  const long v = strtol(text, &end, 10);
  if (*end != '\0' || v < min || v > max) return false;
  value = static_cast<int>(v);
  return true;
}

} // namespace

int recordSound(int argc, char **argv, int first)
{
  std::vector<const char *> names;
  live::InputRequest input;
  double seconds = -1.0;
  int headerType = -1, encoding = saving::S24;
  bool optionsDone = false;
  for (int i = first + 1; i < argc; i++) {
    const char *arg = argv[i];
    const char *value = i + 1 < argc ? argv[i + 1] : nullptr;
    if (optionsDone || arg[0] != '-' || arg[1] == '\0') {
      names.push_back(arg);
      continue;
    }
    if (strcmp(arg, "--") == 0) {
      optionsDone = true;
      continue;
    }
    if (strcmp(arg, "--seconds") == 0) {
      char *end = nullptr;
      seconds = value ? strtod(value, &end) : -1.0;
      if (!value || *end != '\0' || !(seconds > 0.0) || !std::isfinite(seconds))
        return usageError("--seconds takes a length in seconds above 0");
    } else if (strcmp(arg, "--device") == 0) {
      if (!value || !*value) return usageError("--device takes the name of a capture device (see --list-inputs)");
      input.device = value;
    } else if (strcmp(arg, "--rate") == 0) {
      if (!parseInt(value, 1, 1000000, input.rate)) return usageError("--rate takes frames a second, 1 to 1000000");
    } else if (strcmp(arg, "--channels") == 0) {
      if (!parseInt(value, 1, 64, input.channels)) return usageError("--channels takes 1 to 64");
    } else if (strcmp(arg, "--type") == 0) {
      if (!value || (headerType = saving::headerTypeNamed(QString::fromLatin1(value))) < 0)
        return usageError("--type takes wav, rf64, w64, aiff, aifc, au, caf, ircam, nist or raw");
    } else if (strcmp(arg, "--encoding") == 0) {
      if (!value || (encoding = saving::encodingNamed(QString::fromLatin1(value))) < 0)
        return usageError("--encoding takes s8, u8, s16, s24, s32, f32, f64, ulaw or alaw");
    } else {
      return usageError((std::string("unknown option ") + arg + " of --record").c_str());
    }
    i++; // every option takes a value
  }
  if (names.size() != 1) return usageError("--record takes the file to write");
  if (seconds < 0) return usageError("--record needs --seconds");
  const char *out = names[0];
  if (headerType < 0 && (headerType = saving::headerTypeForName(QFile::decodeName(out))) < 0)
    return usageError("the type cannot be told from the name of the file to write: give --type");

  // The library's first use installs its own error handler: ours goes in after it, so that its
  // messages come once, in the lines below.
  mus_sound_initialize();
  collectMessages();

  live::LiveInput in;
  if (!in.open(input)) {
    fprintf(stderr, "trivorn-info: no input to record from: %s\n", in.message().c_str());
    return 1;
  }
  live::RecordFormat format;
  format.headerType = headerType;
  format.sampleType = saving::sampleTypeForHeader(encoding, headerType);
  if (!in.startRecording(out, format)) {
    fprintf(stderr, "trivorn-info: %s\n", in.message().c_str());
    return 1;
  }

  // Interrupted or terminated, the recording ends as if its time were up: closed, its header true.
  struct sigaction stop {};
  stop.sa_handler = askStop;
  sigemptyset(&stop.sa_mask);
  sigaction(SIGINT, &stop, nullptr);
  sigaction(SIGTERM, &stop, nullptr);

  const long long wanted = std::llround(seconds * in.rate());
  std::vector<float> block;
  int status = 0;
  while (!stopAsked && in.framesRecorded() < wanted) {
    const long n = in.read(block, 100, static_cast<long>(std::min<long long>(wanted - in.framesRecorded(), in.rate() / 50 + 1)));
    if (n < 0 || !in.isRecording()) {
      // A device or server lost leaves the recording closed whole; a write that failed leaves none.
      fprintf(stderr, "trivorn-info: %s: %s (%.2f s recorded)\n", out, in.message().c_str(), in.secondsRecorded());
      status = 1;
      break;
    }
  }
  if (!in.close()) {
    fprintf(stderr, "trivorn-info: %s\n", in.message().c_str());
    return 1;
  }
  if (in.overruns() > 0)
    fprintf(stderr, "trivorn-info: %s: %lld frames were lost: the input overran\n", out,
            static_cast<long long>(in.overruns()));
  return status;
}

} // namespace info
