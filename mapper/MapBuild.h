// The recurrence map of an open sound, counted the one way Trivorn counts it: blocks of 256
// frames in file order, each block's channels one after another, every block (the last, partial
// one too) handing exactly 256 samples per channel, zeros past the end of the data; then
// coloured. The window's worker thread and the tests use this same loop.
#pragma once

#include <functional>

#include "Sound.h"
#include "SoundMap.h"

namespace mapper {

// Asked before every block with the frames read so far, and every few thousand points while the
// map is put together and coloured (with every frame read); false stops the build.
using KeepGoing = std::function<bool(long long framesRead)>;

// Empties map, counts every triple of the open sound into it and colours it. Returns false when
// keepGoing stopped it (the map is then incomplete and good only to be thrown away) and when
// the sound is not open.
bool buildSoundMap(Sound &sound, SoundMap &map, const KeepGoing &keepGoing = KeepGoing());

} // namespace mapper
