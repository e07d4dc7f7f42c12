// trivorn-info --record OUT --seconds S: what a capture device hears, written to OUT through the
// library's writing side as the window records it (live/LiveInput).
#include <csignal>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <QFile>

#include "Arguments.h"
#include "LiveInput.h"
#include "SaveSound.h"
#include "Verbs.h"

namespace info {

namespace {

volatile std::sig_atomic_t stopAsked = 0;

void askStop(int) { stopAsked = 1; }

} // namespace

int recordSound(int argc, char **argv, int first)
{
  live::InputRequest input;
  double seconds = -1.0;
  int headerType = -1, encoding = saving::S24;
  Arguments arguments("unknown option ", " of --record");
  arguments.expectNames(1, "--record takes the file to write");
  arguments.value("--seconds", "--seconds takes a length in seconds above 0", [&seconds](const char *value) {
    char *end = nullptr;
    seconds = strtod(value, &end);
    return *end == '\0' && seconds > 0.0 && std::isfinite(seconds);
  });
  arguments.value("--device", "--device takes the name of a capture device (see --list-inputs)",
                  [&input](const char *value) {
                    input.device = value;
                    return *value != '\0';
                  });
  arguments.whole("--rate", 1, 1000000, input.rate, "--rate takes frames a second, 1 to 1000000");
  arguments.whole("--channels", 1, 64, input.channels, "--channels takes 1 to 64");
  addFileFormOptions(arguments, headerType, encoding);
  const int walked = arguments.walk(argc, argv, first + 1);
  if (walked != Arguments::walkOn) return walked;
  if (seconds < 0) return usageError("--record needs --seconds");
  const char *out = arguments.names()[0];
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
