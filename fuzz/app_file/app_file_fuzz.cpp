// Any bytes as the file a person clicks in the window: Sound opens it, the info text is made, the
// whole file is read block by block into a recurrence map (counted in a batch, as the window
// counts, or straight into the map) that is then coloured, and the file is opened once more by
// its stored name, as playback does, and read from the start.
#include "SoundMap.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

#include <QString>

#include "Envelope.h"
#include "MapBuild.h"
#include "Sound.h"
#include "fuzz_util.h"

namespace {

enum {
  MAX_FRAMES = 1 << 20,     // frames read from one input at most
  MAX_MAP_SAMPLES = 1 << 18 // samples counted into the map at most (the map's cost is its own)
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  // One Sound for the process, as the window keeps one for its lifetime: every input is opened
  // over what the one before it left.
  static Sound *sound = [] {
    Sound *s = new Sound;
    fuzzutil::quiet_library();
    return s;
  }();

  const char *path = fuzzutil::scratch().write(data, size);
  if (!path) return 0;
  if (!sound->open(QString::fromLocal8Bit(path))) {
    (void)sound->asString();
    fuzzutil::check_descriptors();
    return 0;
  }
  // A file whose samples can be decoded has frames of at least one sample and buffers for them;
  // one only recognised (sample type unknown) opens with no channels and nothing to read.
  FUZZ_CHECK(sound->frames >= 0);
  FUZZ_CHECK(!mus_is_sample_type(sound->sampleType) || (sound->chans >= 1 && sound->buffers));
  FUZZ_CHECK(sound->chans < 1 || sound->buffers);

  (void)sound->asString();
  // One map, emptied for each file, as the window keeps it. The window counts a file aside in a
  // batch; most inputs go straight into the map, the way other callers count. One in eight is
  // batched: the batch's 64 MB table costs the memory checker milliseconds to poison and
  // unpoison each time, which for every input would make this target several times slower.
  static SoundMap map;
  map.counts.clear();
  if (size % 8 == 0) map.beginBatch();
  std::vector<double> staging(Sound::blockFrames);
  long long counted = 0;
  // A compressed stream unfolds a few bytes into many samples (hundreds of channels of silence):
  // its reading is bounded by samples, not frames.
  const long long most = sound->isDecoded() ? (1 << 21) / (sound->chans > 0 ? sound->chans : 1) : MAX_FRAMES;
  const long long last = sound->frames < most ? sound->frames : most;
  for (long long frame = 0; frame < last; frame += Sound::blockFrames) {
    if (sound->read(frame) == -1) break;
    for (int c = 0; c < sound->chans && counted < MAX_MAP_SAMPLES; c++) {
      for (int i = 0; i < Sound::blockFrames; i++) staging[size_t(i)] = sound->buffers[c][i];
      map.addBuffer(staging.data(), Sound::blockFrames);
      counted += Sound::blockFrames;
    }
  }
  map.genColor();

  // A part of it, as the window's selection, channel and delay choose one, chosen by the input's
  // last bytes: a range anywhere (also past the end or backwards), any channel, mid or side, a
  // delay up to 600; the envelope gathered when the part is the whole file.
  if (last == sound->frames && sound->frames * (sound->chans > 0 ? sound->chans : 1) <= MAX_MAP_SAMPLES) {
    auto byte = [&](size_t back) { return size > back ? static_cast<long long>(data[size - 1 - back]) : 0LL; };
    mapper::SoundPart part;
    const long long span = sound->frames + 2;
    part.from = byte(0) % 4 == 0 ? 0 : (byte(1) * 131 + byte(2)) % span - 1;
    part.to = byte(0) % 4 == 1 ? -1 : (byte(3) * 131 + byte(4)) % span - 1;
    const long long pick = byte(5) % 6;
    part.channels = pick < 2 ? mapper::Channels::All : pick == 2 ? mapper::Channels::Mid : pick == 3 ? mapper::Channels::Side : mapper::Channels::One;
    part.channel = static_cast<int>(byte(6) % 4);
    part.delay = byte(7) % 2 == 0 ? 1 : static_cast<int>(1 + byte(8) * 600 / 256);
    static SoundMap partMap;
    analysis::Envelope envelope;
    mapper::buildSoundMap(*sound, partMap, part, mapper::KeepGoing(), mapper::OnUnreadable::CountIt, &envelope);
  }
  sound->close();

  // Playback's way in: the stored name, then the blocks that follow one another.
  if (sound->open()) {
    sound->read(0);
    for (int i = 0; i < 4; i++) sound->readNext();
    sound->close();
  }
  fuzzutil::check_descriptors();
  return 0;
}
