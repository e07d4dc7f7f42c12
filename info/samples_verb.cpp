// trivorn-info --samples FILE: every decoded sample, interleaved little-endian 64-bit floats.
#include "Verbs.h"

#include <cstdint>
#include <cstring>
#include <cstdio>
#include <vector>

namespace info {

static void putLittleEndian(unsigned char *out, double value)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  memcpy(out, &value, sizeof value);
#else
  uint64_t bits;
  memcpy(&bits, &value, sizeof bits);
  for (int i = 0; i < 8; i++) out[i] = static_cast<unsigned char>(bits >> (8 * i));
#endif
}

int writeSamples(Sound &sound, const char *file)
{
  if (!openFile(sound, file)) {
    reportFailure(file);
    return 1;
  }
  const int chans = sound.chans > 0 ? sound.chans : 1;
  // About 64 K samples a block, whatever the channel count: the decoded block and its bytes stay
  // in the processor's cache between decoding and writing (two million samples a block, 32 MB,
  // made every sample travel through memory twice).
  const mus_long_t block = chans >= (1 << 16) ? 1 : (1 << 16) / chans;
  std::vector<std::vector<mus_float_t>> channels(static_cast<size_t>(chans),
                                                 std::vector<mus_float_t>(static_cast<size_t>(block)));
  std::vector<mus_float_t *> bufs;
  for (auto &c : channels) bufs.push_back(c.data());
  std::vector<unsigned char> out(static_cast<size_t>(block) * static_cast<size_t>(chans) * 8);

  int status = 0;
  const mus_long_t stated = sound.frames;
  for (mus_long_t frame = 0; frame < sound.frames; frame += block) {
    mus_long_t n = sound.frames - frame < block ? sound.frames - frame : block;
    if (sound.readFrames(frame, n, bufs.data()) < 0) {
      reportFailure(file);
      status = 1;
      break;
    }
    // A compressed stream that ends early is as long as what it holds.
    if (sound.frames - frame < n) n = sound.frames - frame;
    unsigned char *p = out.data();
    for (mus_long_t i = 0; i < n; i++)
      for (int c = 0; c < chans; c++, p += 8) putLittleEndian(p, bufs[static_cast<size_t>(c)][i]);
    if (fwrite(out.data(), 1, static_cast<size_t>(p - out.data()), stdout) != static_cast<size_t>(p - out.data()))
      break;
  }
  // A stream that ends before its stated length: the library's message, and the status says so.
  if (sound.frames < stated) status = 1;
  printMessages(file);
  sound.close();
  return status;
}

} // namespace info
