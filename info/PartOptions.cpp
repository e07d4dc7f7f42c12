#include "PartOptions.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Verbs.h"

namespace info {

// Seconds: a plain decimal number, not below 0 and finite.
static bool parseSeconds(const char *text, double &seconds)
{
  char *end = nullptr;
  errno = 0;
  const double v = strtod(text, &end);
  if (errno != 0 || end == text || *end != '\0' || !std::isfinite(v) || v < 0.0 || v > 1.0e9) return false;
  if (strpbrk(text, "xXpPnN")) return false; // no hexadecimal, infinities or NaN spelled out
  seconds = v;
  return true;
}

int takePartOption(int argc, char **argv, int &i, PartOptions &o)
{
  const char *arg = argv[i];
  const bool isFrom = strcmp(arg, "--from") == 0, isTo = strcmp(arg, "--to") == 0;
  const bool isChannel = strcmp(arg, "--channel") == 0, isDelay = strcmp(arg, "--delay") == 0;
  if (!isFrom && !isTo && !isChannel && !isDelay) return 0;
  const char *value = i + 1 < argc ? argv[i + 1] : nullptr;
  if ((isFrom && o.hasFrom) || (isTo && o.hasTo)) return usageError((std::string(arg) + " given twice").c_str());
  if (isFrom || isTo) {
    double seconds = 0.0;
    if (!value || !parseSeconds(value, seconds))
      return usageError((std::string(arg) + " takes a time in seconds, such as 1.5").c_str());
    (isFrom ? o.fromSeconds : o.toSeconds) = seconds;
    (isFrom ? o.hasFrom : o.hasTo) = true;
  } else if (isChannel) {
    if (!value || !mapper::parseChannel(value, o.part)) return usageError("--channel takes all, mid, side or a channel number from 1");
  } else {
    char *end = nullptr;
    errno = 0;
    const long n = value ? strtol(value, &end, 10) : 0;
    if (!value || errno != 0 || end == value || *end != '\0' || n < 1 || n > mapper::kMaxDelay)
      return usageError(("--delay takes a number of samples from 1 to " + std::to_string(mapper::kMaxDelay)).c_str());
    o.part.delay = static_cast<int>(n);
  }
  o.given = true;
  i++;
  return 1;
}

mapper::SoundPart partOf(const PartOptions &o, const Sound &sound, const char *file)
{
  mapper::SoundPart part = o.part;
  part.from = o.hasFrom ? mapper::frameAtSeconds(o.fromSeconds, sound.srate) : 0;
  part.to = o.hasTo ? mapper::frameAtSeconds(o.toSeconds, sound.srate) : -1;
  std::string note;
  part = mapper::resolvePart(part, sound.frames, sound.chans, &note);
  if (!note.empty()) fprintf(stderr, "trivorn-info: %s: %s\n", file, note.c_str());
  return part;
}

} // namespace info
