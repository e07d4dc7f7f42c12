// The recurrence map of an open sound, counted the one way Trivorn counts it: blocks of 256
// frames in file order, each block's channels one after another, every block (the last, partial
// one too) handing exactly 256 samples per channel, zeros past the end of the data; then
// coloured. The map builder's worker, trivorn-info, the snapshot and the tests all count
// through this one loop.
#pragma once

#include <functional>

#include "Sound.h"
#include "SoundMap.h"

namespace mapper {

// Asked before every block with the frames read so far, and every few thousand points while the
// map is put together and coloured (with every frame read); false stops the build.
using KeepGoing = std::function<bool(long long framesRead)>;

// One channel's 256 samples of one block, a copy of the sound's buffer.
using BlockSink = std::function<void(double *block)>;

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

} // namespace mapper
