#include "MapBuild.h"

#include <vector>

namespace mapper {

bool buildSoundMap(Sound &sound, SoundMap &map, const KeepGoing &keepGoing) {
  // Open means a descriptor of the library, or a compressed file in the decoding layer.
  if (!sound.isOk() || (sound.fd < 0 && !sound.isDecoded())) return false;
  map.counts.clear();
  // Nothing reads the counts before they are coloured: counted aside, put into the map in one pass.
  map.beginBatch();
  std::vector<double> staging(Sound::blockFrames);
  for (long long frame = 0; frame < sound.frames; frame += Sound::blockFrames) {
    if (keepGoing && !keepGoing(frame)) return false;
    sound.read(frame);
    // Channel after channel: no block mixes channels, all of them count in the one map.
    for (int c = 0; c < sound.chans; c++) {
      for (int i = 0; i < Sound::blockFrames; i++) staging[i] = sound.buffers[c][i];
      map.addBuffer(staging.data(), Sound::blockFrames);
    }
  }
  // Ending the batch and colouring take a while for millions of points: asked along the way too.
  if (!keepGoing) {
    map.genColor();
    return true;
  }
  return map.genColor([&] { return !keepGoing(sound.frames); });
}

} // namespace mapper
