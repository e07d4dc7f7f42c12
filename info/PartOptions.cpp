/*
 * Declares the part options on a verb's Arguments and turns what they gathered into a frame range.
 * The handlers write into a PartOptions the caller owns and must keep alive through the walk;
 * partOf then converts the seconds to frames at the open sound's rate and lets resolvePart fit the
 * part to the sound, telling any note on standard error.
 */
#include "PartOptions.h"

#include <cstdio>
#include <cstring>

#include "Arguments.h"
#include "Verbs.h"

namespace info {

// Seconds: a plain decimal number, not below 0 and finite.
static bool parseSeconds(const char *text, double &seconds)
{
  // strtod would also read "0x10", "1p3", "inf" and "nan"; any text with these letters is refused,
  // while a decimal exponent such as "1e3" still passes.
  if (strpbrk(text, "xXpPnN")) return false; // no hexadecimal, infinities or NaN spelled out
  return numberIn(text, 0.0, 1.0e9, seconds);
}

void addPartOptions(Arguments &arguments, PartOptions &o)
{
  // One handler shape for both options; name is captured by value because the string ends with
  // each pass of the loop.
  for (const bool from : {true, false}) {
    const std::string name = from ? "--from" : "--to";
    arguments.option(name.c_str(), true, [&o, from, name](const char *value) {
      // Checked before the value, so a second --from is refused even with a good time.
      if (from ? o.hasFrom : o.hasTo) return usageError((name + " given twice").c_str());
      double seconds = 0.0;
      if (!value || !parseSeconds(value, seconds))
        return usageError((name + " takes a time in seconds, such as 1.5").c_str());
      (from ? o.fromSeconds : o.toSeconds) = seconds;
      (from ? o.hasFrom : o.hasTo) = true;
      o.given = true;
      return Arguments::walkOn;
    });
  }
  arguments.value("--channel", "--channel takes all, mid, side or a channel number from 1", [&o](const char *value) {
    // Refused values leave the walk to give the usage error declared above.
    if (!mapper::parseChannel(value, o.part)) return false;
    o.given = true;
    return true;
  });
  arguments.value("--delay", "--delay takes a number of samples from 1 to " + std::to_string(mapper::kMaxDelay),
                  [&o](const char *value) {
                    if (!wholeNumberIn(value, 1, mapper::kMaxDelay, o.part.delay)) return false;
                    o.given = true;
                    return true;
                  });
}

mapper::SoundPart partOf(const PartOptions &o, const Sound &sound, const char *file)
{
  mapper::SoundPart part = o.part;
  part.from = o.hasFrom ? mapper::frameAtSeconds(o.fromSeconds, sound.srate) : 0;
  // -1 stands for "not given"; the frames are then settled against the sound by resolvePart.
  part.to = o.hasTo ? mapper::frameAtSeconds(o.toSeconds, sound.srate) : -1;
  std::string note;
  part = mapper::resolvePart(part, sound.frames, sound.chans, &note);
  if (!note.empty()) fprintf(stderr, "trivorn-info: %s: %s\n", file, note.c_str());
  return part;
}

} // namespace info
