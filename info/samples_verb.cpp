// trivorn-info --samples FILE: every decoded sample, interleaved little-endian 64-bit floats.
#include "Verbs.h"

#include <cstdint>
#include <cstring>
#include <cstdio>
#include <vector>

namespace info {

// The block's doubles as little-endian bytes, in place (nothing to do on a little-endian machine).
static void toLittleEndian(double *values, size_t count)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  for (size_t i = 0; i < count; i++) {
    uint64_t bits;
    memcpy(&bits, &values[i], sizeof bits);
    bits = __builtin_bswap64(bits);
    memcpy(&values[i], &bits, sizeof bits);
  }
#else
  (void)values;
  (void)count;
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
  std::vector<double> out(static_cast<size_t>(block) * static_cast<size_t>(chans));

  int status = 0;
  const mus_long_t stated = sound.frames;
  for (mus_long_t frame = 0; frame < sound.frames; frame += block) {
    mus_long_t n = sound.frames - frame < block ? sound.frames - frame : block;
    if (sound.readInterleaved(frame, n, out.data()) < 0) {
      reportFailure(file);
      status = 1;
      break;
    }
    // A compressed stream that ends early is as long as what it holds.
    if (sound.frames - frame < n) n = sound.frames - frame;
    const size_t count = static_cast<size_t>(n) * static_cast<size_t>(chans);
    toLittleEndian(out.data(), count);
    if (fwrite(out.data(), sizeof(double), count, stdout) != count) break;
  }
  // A stream that ends before its stated length: the library's message, and the status says so.
  if (sound.frames < stated) status = 1;
  printMessages(file);
  sound.close();
  return status;
}

} // namespace info
