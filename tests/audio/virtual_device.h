// Helpers for the audio tests: a test signal, the stream a device should receive for it, and the
// virtual device's recording without the silent blocks it plays while it has nothing queued.
#pragma once

#include <cmath>
#include <cstring>
#include <vector>

#include "audio_virtual.h"
#include "mus.h"

namespace audiotest {

// Frames of `chans` channels, interleaved. No sample is ever 0 (channel 0 stays above 0.1 and the
// others are offset too), so any block of the recording that is all zeros is silence the device
// played between buffers, never the signal.
inline std::vector<float> signal(int frames, int chans) {
  std::vector<float> s(static_cast<size_t>(frames) * chans);
  for (int i = 0; i < frames; i++)
    for (int c = 0; c < chans; c++)
      s[static_cast<size_t>(i) * chans + c] =
          static_cast<float>((c % 2 ? -0.3 : 0.3) + 0.2 * std::sin(0.05 * i + 0.7 * c) + 0.01 * c);
  return s;
}

// The device frame a frame of in_chans channels becomes on dev_chans channels: the channels they
// share copied, a mono sample on both of the first two channels, any other channel silent.
inline void put_frame(std::vector<float> &out, const float *frame, int in_chans, int dev_chans) {
  for (int c = 0; c < dev_chans; c++)
    out.push_back(c < in_chans ? frame[c] : (in_chans == 1 && c == 1) ? frame[0] : 0.0f);
}

// What reaches a device of dev_chans channels from `in` (in_chans channels), each frame `copies`
// times (2 when the device runs at twice the sound's rate).
inline std::vector<float> converted(const std::vector<float> &in, int in_chans, int dev_chans, int copies) {
  std::vector<float> out;
  size_t frames = in.size() / in_chans;
  for (size_t i = 0; i < frames; i++)
    for (int k = 0; k < copies; k++) put_frame(out, &in[i * in_chans], in_chans, dev_chans);
  return out;
}

// Plays `s` as the player does: open, 256-frame writes, close. Returns the close's result, or -2
// when the open failed.
inline int play(const std::vector<float> &s, int chans, int srate) {
  int line = mus_audio_open_output(0, srate, chans, MUS_LFLOAT, 256 * chans * 4);
  if (line < 0) return -2;
  size_t frames = s.size() / chans;
  for (size_t f = 0; f < frames; f += 256) {
    size_t n = frames - f < 256 ? frames - f : 256;
    mus_audio_write(line, reinterpret_cast<char *>(const_cast<float *>(s.data() + f * chans)),
                    static_cast<int>(n * chans * 4));
  }
  return mus_audio_close(line);
}

inline std::vector<float> recording() {
  std::vector<float> r(static_cast<size_t>(mus_audio_virtual_recorded(nullptr, 0)));
  mus_audio_virtual_recorded(r.data(), static_cast<mus_long_t>(r.size()));
  return r;
}

// The recording without its all-silent blocks.
inline std::vector<float> heard() {
  std::vector<float> r = recording(), out;
  size_t block = mus_audio_virtual_block_bytes() / 4;
  for (size_t b = 0; b + block <= r.size(); b += block) {
    bool silent = true;
    for (size_t i = b; i < b + block && silent; i++) silent = r[i] == 0.0f;
    if (!silent) out.insert(out.end(), r.begin() + static_cast<long>(b), r.begin() + static_cast<long>(b + block));
  }
  return out;
}

// `expected` followed by silence up to the end of its last block of `block_floats`.
inline std::vector<float> padded(std::vector<float> expected, size_t block_floats) {
  size_t n = (expected.size() + block_floats - 1) / block_floats * block_floats;
  expected.resize(n, 0.0f);
  return expected;
}

// A fast virtual device: stereo 44100 Hz, blocks of `bytes`, 20 times real time.
inline void fresh_device(uint32_t bytes = 4096) {
  mus_audio_virtual_use(true);
  mus_audio_virtual_reset();
  mus_audio_virtual_set_block(bytes, 0);
  mus_audio_virtual_set_pace(20.0);
  mus_audio_output_properties_mutable(true);
}

} // namespace audiotest
