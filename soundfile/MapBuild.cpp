#include "MapBuild.h"

#include <cstring>
#include <vector>

namespace mapper {

BlockWalk forEachBlock(Sound &sound, const BlockSink &sink, const KeepGoing &keepGoing, OnUnreadable unreadable) {
  // Open means a descriptor of the library, or a compressed file in the decoding layer.
  if (!sound.isOk() || (sound.fd < 0 && !sound.isDecoded())) return BlockWalk::Unreadable;
  std::vector<double> staging(Sound::blockFrames);
  for (long long frame = 0; frame < sound.frames; frame += Sound::blockFrames) {
    if (keepGoing && !keepGoing(frame)) return BlockWalk::Stopped;
    if (sound.read(frame) < 0 && unreadable == OnUnreadable::Stop) return BlockWalk::Unreadable;
    // Channel after channel: no block mixes channels. The sink gets a copy, free to change it.
    for (int c = 0; c < sound.chans; c++) {
      memcpy(staging.data(), sound.buffers[c], sizeof(double) * Sound::blockFrames);
      sink(staging.data());
    }
  }
  return BlockWalk::Done;
}

bool buildSoundMap(Sound &sound, SoundMap &map, const KeepGoing &keepGoing, OnUnreadable unreadable) {
  if (!sound.isOk() || (sound.fd < 0 && !sound.isDecoded())) return false;
  map.counts.clear();
  // Nothing reads the counts before they are coloured: counted aside, put into the map in one pass.
  map.beginBatch();
  const BlockWalk walk =
      forEachBlock(sound, [&map](double *block) { map.addBuffer(block, Sound::blockFrames); }, keepGoing, unreadable);
  if (walk != BlockWalk::Done) return false;
  // Ending the batch and colouring take a while for millions of points: asked along the way too.
  if (!keepGoing) {
    map.genColor();
    return true;
  }
  return map.genColor([&] { return !keepGoing(sound.frames); });
}

} // namespace mapper
