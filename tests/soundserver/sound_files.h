// Test sounds written by sox, and what sox decodes them to: the frames a listener must hear.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "../audio/virtual_device.h"
#include "test_util.h"

namespace soundserver {

// A WAV file of `frames` frames of audiotest::signal (no all-zero frame) at `bits` per sample,
// written by sox (8 bits unsigned, else signed; no dither, so it is repeatable), and the floats
// sox decodes it to. Empty on failure.
inline std::vector<float> make_sound(const std::string &path, int frames, int chans, int rate, int bits) {
  std::vector<float> s = audiotest::signal(frames, chans);
  const std::string raw = path + ".f32", back = path + ".decoded.f32";
  std::vector<unsigned char> bytes(s.size() * 4);
  memcpy(bytes.data(), s.data(), bytes.size());
  testutil::write_file(raw, bytes);
  const std::string rawLayout = " -r " + std::to_string(rate) + " -c " + std::to_string(chans);
  if (!testutil::run("sox -D -t f32" + rawLayout + " '" + raw + "' -b " + std::to_string(bits) + " -e " +
                     (bits == 8 ? "unsigned" : "signed") + " '" + path + "'") ||
      !testutil::run("sox '" + path + "' -t f32 '" + back + "'"))
    return {};
  std::vector<unsigned char> decoded = testutil::read_file(back);
  std::vector<float> out(decoded.size() / 4);
  memcpy(out.data(), decoded.data(), out.size() * 4);
  return out;
}

} // namespace soundserver
