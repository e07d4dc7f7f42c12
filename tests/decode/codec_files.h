// Compressed files written at test time by the codecs' own tools (flac, oggenc, opusenc, lame)
// from a signal that sox makes, and the ways the tests read them back.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "decode.h"
#include "mus.h"
#include "test_util.h"
#include "tool_files.h"

namespace codecfiles {

// The other programs are run, and their output read, as the format tests do.
using toolfiles::capture;
using toolfiles::doubles_of;

// The file name extension each codec's tool writes.
inline const char *extension(int codec) {
  switch (codec) {
  case DECODE_FLAC: return ".flac";
  case DECODE_VORBIS: return ".ogg";
  case DECODE_OPUS: return ".opus";
  default: return ".mp3";
  }
}

// A source recording: rising tones, a different one in each channel, at half of full scale,
// without dither so that the same command makes the same samples.
inline bool make_source(const std::string &path, int rate, int chans, int bits, double seconds) {
  std::string tones;
  for (int c = 0; c < chans; c++) tones += " sine " + std::to_string(200 + 150 * c) + "-" + std::to_string(2000 + 300 * c);
  return testutil::run("sox -D -n -r " + std::to_string(rate) + " -c " + std::to_string(chans) + " -b " + std::to_string(bits) +
                       " '" + path + "' synth " + std::to_string(seconds) + tones + " vol 0.5 2>/dev/null");
}

// The tool's command for each codec; $SRC and $OUT are the paths.
// lame writes its tag with the encoder's delay and padding (which gapless decoders remove) only
// where a frame has room for it: 128 kbit/s gives every rate that room, and keeps the rate.
inline std::string encode_command(int codec, const std::string &src, const std::string &out, const std::string &title,
                                  const std::string &options = "") {
  switch (codec) {
  // (sox gives files of more than two channels no speaker layout, which flac wants told.)
  case DECODE_FLAC: return "flac -s -f --channel-map=none " + options + " -T 'TITLE=" + title + "' -o '" + out + "' '" + src + "'";
  case DECODE_VORBIS: return "oggenc -Q -q 4 " + options + " -t '" + title + "' -o '" + out + "' '" + src + "'";
  case DECODE_OPUS: return "opusenc --quiet " + options + " --title '" + title + "' '" + src + "' '" + out + "'";
  case DECODE_MP3: return "lame --quiet -b 128 " + options + " --tt '" + title + "' '" + src + "' '" + out + "'";
  default: return "false";
  }
}

// Doubles from raw bytes of little-endian 32-bit floats.
inline std::vector<double> floats_of(const std::string &bytes) {
  std::vector<float> f(bytes.size() / 4);
  if (!f.empty()) memcpy(f.data(), bytes.data(), f.size() * 4);
  return std::vector<double>(f.begin(), f.end());
}

// Every frame of a file through the decoding layer, interleaved, in blocks of `block` frames.
// False when it cannot be opened. The file is read a second time in one interleaved array
// (decode_read_interleaved), in blocks of another size: the two ways must give the same samples.
inline bool decode_all(const std::string &path, int codec, std::vector<double> &out, int &chans, long block = 1000) {
  decode_file *f = decode_open(path.c_str(), codec);
  if (!f) return false;
  chans = decode_chans(f);
  std::vector<std::vector<double>> planes(static_cast<size_t>(chans), std::vector<double>(static_cast<size_t>(block)));
  std::vector<double *> bufs;
  for (auto &p : planes) bufs.push_back(p.data());
  out.clear();
  for (;;) {
    const mus_long_t got = decode_read(f, block, chans, bufs.data());
    for (mus_long_t i = 0; i < got; i++)
      for (int c = 0; c < chans; c++) out.push_back(planes[static_cast<size_t>(c)][static_cast<size_t>(i)]);
    if (got < block) break;
  }
  decode_close(f);

  f = decode_open(path.c_str(), codec);
  if (!f) return false;
  const long other = block + 333;
  const size_t width = static_cast<size_t>(chans);
  std::vector<double> together, piece(static_cast<size_t>(other) * width);
  for (;;) {
    const mus_long_t got = decode_read_interleaved(f, other, piece.data());
    together.insert(together.end(), piece.begin(), piece.begin() + static_cast<long>(got > 0 ? got : 0) * static_cast<long>(width));
    if (got < other) {
      // What lies past the end is zeros, as for decode_read.
      EXPECT_TRUE(std::all_of(piece.begin() + static_cast<long>(got > 0 ? got : 0) * static_cast<long>(width), piece.end(),
                              [](double v) { return v == 0.0; }));
      break;
    }
  }
  decode_close(f);
  EXPECT_TRUE(together == out) << path << ": read interleaved, " << together.size() << " samples against " << out.size();
  return true;
}

// Moves the open file to `frame` and reads `n` frames: the largest difference from the same frames
// of `straight` (the whole file read through, interleaved). A seek or read that fails is a failure
// of the test, and gives infinity.
inline double worst_after_seek(decode_file *f, mus_long_t frame, long n, const std::vector<double> &straight, int chans) {
  const size_t width = static_cast<size_t>(chans);
  std::vector<std::vector<double>> planes(width, std::vector<double>(static_cast<size_t>(n)));
  std::vector<double *> bufs;
  for (auto &p : planes) bufs.push_back(p.data());
  if (decode_seek(f, frame) != 0 || decode_read(f, n, chans, bufs.data()) != n) {
    ADD_FAILURE() << "no " << n << " frames at frame " << frame;
    return std::numeric_limits<double>::infinity();
  }
  double worst = 0;
  for (size_t i = 0; i < static_cast<size_t>(n); i++)
    for (size_t c = 0; c < width; c++)
      worst = std::max(worst, std::fabs(planes[c][i] - straight[(static_cast<size_t>(frame) + i) * width + c]));
  return worst;
}

} // namespace codecfiles
