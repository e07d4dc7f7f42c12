// The recurrence map of an open sound, counted the one way Trivorn counts it, over a part of it
// (SoundPart.h): the whole sound, every channel and delay 1 unless asked otherwise.
//
// Delay 1: blocks of 256 frames from the range's first frame, each block's channels one after
// another; each block hands the frames the sound has (the last one fewer, never zeros past the
// end of the data), and no triple is counted across two blocks.
// Delay tau > 1: the points (s[n], s[n+tau], s[n+2 tau]) run along the whole range of each
// channel, not inside blocks: a block of 256 frames would hold no point at all from tau = 128
// on, and far fewer than its frames below that, so the map would depend on where the blocks
// fall rather than on the sound. Each channel is counted apart, all in the one map.
//
// Then coloured. The map builder's worker, trivorn-info, the snapshot and the tests all count
// through this one loop.
#pragma once

#include <functional>

#include "Envelope.h"
#include "Sound.h"
#include "SoundMap.h"
#include "SoundPart.h"

namespace mapper {

// Asked before every block with the frames of the range read so far, and every few thousand
// points while the map is put together and coloured (with every frame read); false stops the build.
using KeepGoing = std::function<bool(long long framesRead)>;

// One channel's samples of one block, a copy of the sound's buffer, and how many there are:
// 256, or the frames left in the last block.
using BlockSink = std::function<void(double *block, int n)>;

// How a walk over the blocks ended.
enum class BlockWalk { Done, Stopped, Unreadable };

// What a block the library could not read does: the window counts it as the library left the
// buffers and goes on; trivorn-info stops there and reports the file.
enum class OnUnreadable { CountIt, Stop };

// Hands every block of every channel of the open sound to sink, in the order above. Stopped when
// keepGoing says so, Unreadable at the first block that cannot be read under OnUnreadable::Stop
// (and when the sound is not open).
BlockWalk forEachBlock(Sound &sound, const BlockSink &sink, const KeepGoing &keepGoing = KeepGoing(),
                       OnUnreadable unreadable = OnUnreadable::CountIt);

// Empties map, counts every triple of the open sound into it and colours it. Returns false when
// keepGoing stopped it (the map is then incomplete and good only to be thrown away), when the
// sound is not open, and under OnUnreadable::Stop at a block that cannot be read.
bool buildSoundMap(Sound &sound, SoundMap &map, const KeepGoing &keepGoing = KeepGoing(),
                   OnUnreadable unreadable = OnUnreadable::CountIt);

// The same over a part of the sound (resolved with resolvePart first). Only the range is read:
// the first block is sought, nothing before it is touched. When envelope is given and the part
// is the whole sound, the envelope of every channel is gathered in the same pass (reset to the
// sound's channels and frames first); otherwise it is left as it was.
bool buildSoundMap(Sound &sound, SoundMap &map, const SoundPart &part, const KeepGoing &keepGoing = KeepGoing(),
                   OnUnreadable unreadable = OnUnreadable::CountIt, analysis::Envelope *envelope = nullptr);

} // namespace mapper
