// Small 16-bit WAV files for the playback tests, and the floats a player should make of them.
#pragma once

#include <string>
#include <vector>

#include "test_util.h"
#include "virtual_device.h"

namespace audiotest {

// Interleaved 16-bit samples; none is 0 (see signal()).
inline std::vector<short> pcm16(int frames, int chans) {
  std::vector<float> s = signal(frames, chans);
  std::vector<short> out(s.size());
  for (size_t i = 0; i < s.size(); i++) out[i] = static_cast<short>(s[i] * 32767.0f);
  return out;
}

// What the sound file library decodes them to, as the player hands them on: k / 32768.
inline std::vector<float> as_floats(const std::vector<short> &samples) {
  std::vector<float> out(samples.size());
  for (size_t i = 0; i < samples.size(); i++) out[i] = static_cast<float>(samples[i] / 32768.0);
  return out;
}

inline void put16(std::vector<unsigned char> &b, unsigned v) {
  b.push_back(static_cast<unsigned char>(v & 0xff));
  b.push_back(static_cast<unsigned char>((v >> 8) & 0xff));
}

inline void put32(std::vector<unsigned char> &b, unsigned v) {
  put16(b, v & 0xffff);
  put16(b, v >> 16);
}

inline void write_wav(const std::string &path, const std::vector<short> &samples, int chans, int srate) {
  std::vector<unsigned char> b;
  unsigned data = static_cast<unsigned>(samples.size() * 2);
  b.insert(b.end(), {'R', 'I', 'F', 'F'});
  put32(b, 36 + data);
  b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  put32(b, 16);
  put16(b, 1); // PCM
  put16(b, static_cast<unsigned>(chans));
  put32(b, static_cast<unsigned>(srate));
  put32(b, static_cast<unsigned>(srate * chans * 2));
  put16(b, static_cast<unsigned>(chans * 2));
  put16(b, 16);
  b.insert(b.end(), {'d', 'a', 't', 'a'});
  put32(b, data);
  for (short s : samples) put16(b, static_cast<unsigned short>(s));
  testutil::write_file(path, b);
}

} // namespace audiotest
