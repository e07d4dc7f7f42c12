// trivorn-info --write FILE OUT: a part of a sound file written in another header type, sample
// type or byte order, through the library's writing side (saving/).
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <QFile>

#include "SaveSound.h"
#include "Verbs.h"

namespace info {

namespace {

// --from and --to as given, and --channel.
struct PartOptions {
  double from = -1, to = -1;  // seconds; -1: not given
  saving::ChannelChoice channel;
};

// Seconds: a finite number, 0 or more, decimals allowed.
bool parseSeconds(const char *text, double &seconds)
{
  char *end = nullptr;
  errno = 0;
  const double v = strtod(text, &end);
  if (errno != 0 || end == text || *end != '\0' || !std::isfinite(v) || v < 0 || v > 1e12) return false;
  seconds = v;
  return true;
}

// "all", "mid", "side" or a channel number from 1.
bool parseChannel(const char *text, saving::ChannelChoice &channel)
{
  if (strcmp(text, "all") == 0) channel.kind = saving::ChannelChoice::All;
  else if (strcmp(text, "mid") == 0) channel.kind = saving::ChannelChoice::Mid;
  else if (strcmp(text, "side") == 0) channel.kind = saving::ChannelChoice::Side;
  else {
    char *end = nullptr;
    errno = 0;
    const long n = strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || n < 1 || n > 1 << 20) return false;
    channel.kind = saving::ChannelChoice::One;
    channel.index = static_cast<int>(n - 1);
  }
  return true;
}

// The range and channel options (--from S, --to S, --channel all|mid|side|N) at argv[i], with
// their value: 1 when taken (i moved past the value), 0 when argv[i] is none of them, -1 (after
// a usage message) when its value is missing or wrong.
int parsePartOption(int argc, char **argv, int &i, PartOptions &part)
{
  const char *arg = argv[i];
  const bool isFrom = strcmp(arg, "--from") == 0, isTo = strcmp(arg, "--to") == 0;
  const bool isChannel = strcmp(arg, "--channel") == 0;
  if (!isFrom && !isTo && !isChannel) return 0;
  const char *value = i + 1 < argc ? argv[i + 1] : nullptr;
  if (isChannel) {
    if (!value || !parseChannel(value, part.channel)) {
      usageError("--channel takes all, mid, side or a channel number from 1");
      return -1;
    }
  } else if (!value || !parseSeconds(value, isFrom ? part.from : part.to)) {
    usageError((std::string(arg) + " takes seconds, 0 or more (decimals allowed)").c_str());
    return -1;
  }
  i++;
  return 1;
}

// Frames from round(from x rate) up to, not including, round(to x rate).
void applyRange(const PartOptions &part, int srate, saving::SaveRequest &request)
{
  if (part.from >= 0) request.from = static_cast<mus_long_t>(std::llround(part.from * srate));
  if (part.to >= 0) request.to = static_cast<mus_long_t>(std::llround(part.to * srate));
}

} // namespace

int writeSound(int argc, char **argv, int first)
{
  std::vector<const char *> names;
  PartOptions part;
  saving::SaveRequest request;
  bool optionsDone = false;
  for (int i = first + 1; i < argc; i++) {
    const char *arg = argv[i];
    const char *value = i + 1 < argc ? argv[i + 1] : nullptr;
    if (optionsDone || arg[0] != '-' || arg[1] == '\0') {
      names.push_back(arg);
      continue;
    }
    const int taken = parsePartOption(argc, argv, i, part);
    if (taken < 0) return 2;
    if (taken > 0) continue;
    if (strcmp(arg, "--") == 0) {
      optionsDone = true;
    } else if (strcmp(arg, "--type") == 0) {
      if (!value || (request.headerType = saving::headerTypeNamed(QString::fromLatin1(value))) < 0)
        return usageError("--type takes wav, rf64, w64, aiff, aifc, au, caf, ircam, nist or raw");
      i++;
    } else if (strcmp(arg, "--encoding") == 0) {
      if (!value || (request.encoding = saving::encodingNamed(QString::fromLatin1(value))) < 0)
        return usageError("--encoding takes s8, u8, s16, s24, s32, f32, f64, ulaw or alaw");
      i++;
    } else if (strcmp(arg, "--endian") == 0) {
      if (value && strcmp(value, "big") == 0) request.byteOrder = saving::Big;
      else if (value && strcmp(value, "little") == 0) request.byteOrder = saving::Little;
      else return usageError("--endian takes big or little");
      i++;
    } else if (strcmp(arg, "--replace") == 0) {
      request.replace = true;
    } else {
      return usageError((std::string("unknown option ") + arg + " of --write").c_str());
    }
  }
  if (names.size() != 2) return usageError("--write takes a sound file and the file to write");
  if (part.from >= 0 && part.to >= 0 && part.to < part.from) return usageError("--to is before --from");
  request.source = QFile::decodeName(names[0]);
  request.out = QFile::decodeName(names[1]);
  if (request.headerType < 0 && (request.headerType = saving::headerTypeForName(request.out)) < 0)
    return usageError("the type cannot be told from the name of the file to write: give --type");
  request.channel = part.channel;

  // The range is in the source's frames: its rate first.
  {
    // The library's first use installs its own error handler: ours goes in after it.
    Sound sound;
    collectMessages();
    if (!openFile(sound, names[0])) {
      reportFailure(names[0]);
      return 1;
    }
    applyRange(part, sound.srate, request);
  }
  const saving::SaveResult result = saving::saveSound(request);
  if (!result.ok) {
    const char *who = result.sourceFailed ? names[0] : names[1];
    std::string message = result.message.toLocal8Bit().toStdString();
    while (!message.empty() && message.back() == '\n') message.pop_back();
    if (result.code != MUS_NO_ERROR)
      fprintf(stderr, "trivorn-info: %s: %s (error %d, %s)\n", who, message.c_str(), result.code,
              mus_error_type_to_string(result.code));
    else
      fprintf(stderr, "trivorn-info: %s: %s\n", who, message.c_str());
    return 1;
  }
  return 0;
}

} // namespace info
