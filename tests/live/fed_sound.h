// The sound the live tests feed a PulseAudio source with, written by sox, and recordings read back
// by sox: what the live map and the recordings are judged against.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "test_util.h"

namespace livetest {

// A voice-like stereo file (a gliding tone on the left, pink noise on the right) written by sox
// as 16-bit WAVE, and its frames as interleaved floats (value / 32768, what the source carries).
struct Fed {
  std::string path;
  std::vector<float> frames;
  long count() const { return long(frames.size() / 2); }
};

inline Fed soxFile(const testutil::TempDir &dir, double seconds, int rate = 48000) {
  Fed f;
  f.path = dir.file("fed.wav");
  const std::string raw = dir.file("fed.s16");
  const std::string cmd = "sox -n -r " + std::to_string(rate) + " -b 16 -c 2 '" + f.path + "' synth " +
                          std::to_string(seconds) + " sine 200-800 pinknoise gain -3 2>/dev/null && sox '" + f.path +
                          "' -t raw -e signed -b 16 -L '" + raw + "'";
  if (!testutil::run(cmd)) return f;
  const std::vector<unsigned char> bytes = testutil::read_file(raw);
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    f.frames.push_back(float(int16_t(uint16_t(bytes[i] | bytes[i + 1] << 8))) / 32768.0f);
  return f;
}

// A recording read back by sox as 32-bit integers, turned to the floats it holds.
inline std::vector<float> soxRead(const testutil::TempDir &dir, const std::string &path) {
  const std::string raw = dir.file("back.s32");
  if (!testutil::run("sox '" + path + "' -t raw -e signed -b 32 -L '" + raw + "' 2>/dev/null")) return {};
  const std::vector<unsigned char> bytes = testutil::read_file(raw);
  std::vector<float> out(bytes.size() / 4);
  for (size_t i = 0; i < out.size(); i++) {
    int32_t v;
    memcpy(&v, &bytes[4 * i], 4);
    out[i] = float(double(v) / 2147483648.0);
  }
  return out;
}

} // namespace livetest
