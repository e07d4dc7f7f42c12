// The options that choose the part of a sound a verb works on, shared by every verb that takes
// them (--map, --png, --suggest-delay):
//   --from S      the range starts at round(S x rate) (seconds, decimals allowed; default 0)
//   --to S        and ends before round(S x rate) (default: the end of the sound)
//   --channel C   all (every channel, the default), mid, side, or N counted from 1
//   --delay N     tau in samples, 1 (the default) to 100000: points (s[n], s[n+tau], s[n+2 tau])
#pragma once

#include <string>

#include "Sound.h"
#include "SoundPart.h"

namespace info {

struct PartOptions {
  bool given = false; // any of the options was given
  bool hasFrom = false, hasTo = false;
  double fromSeconds = 0.0, toSeconds = 0.0;
  mapper::SoundPart part; // channel and delay; the range comes from the seconds
};

class Arguments;

// Declares the options above, into `options`: --from and --to once each, each option with a value.
void addPartOptions(Arguments &arguments, PartOptions &options);

// The part of the open sound: seconds made frames at its rate, then resolved against it. A
// channel the sound lacks is said on standard error (the file's name first) and every channel
// counted.
mapper::SoundPart partOf(const PartOptions &options, const Sound &sound, const char *file);

} // namespace info
