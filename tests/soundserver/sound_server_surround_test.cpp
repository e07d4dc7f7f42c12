// Surround sound through a real sound server: a 5.1 file of every codec that carries one (WAVE,
// FLAC, Ogg Vorbis, Opus; MP3 is stereo only), made from one WAVE file by the codec's own tool, is
// heard with each channel on the same output channel as the WAVE file's. The decoding layer gives
// every file's channels in WAVE's order (FL FR FC LFE RL RR), which is the order the player hands
// them to ALSA in, whatever order the codec stores them in.
//
// Each channel of the sound is a tone of its own loudness, so an output channel that carries
// another channel's sound is told by its level, through lossy codecs too; the lossless ones are
// also compared frame for frame.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "Sound.h"
#include "../audio/heard_stream.h"
#include "sanitizer_allowances.h"
#include "sound_server.h"

using namespace audiotest;
using namespace soundserver;

namespace {

constexpr int kRate = 48000, kChans = 6;
constexpr double kSeconds = 0.6;
// The peak of each channel in WAVE's order, FL FR FC LFE RL RR: each twice the one before, so
// that a lossy codec's error (about a quarter on Vorbis's LFE channel) never makes one channel
// pass for another.
constexpr double kPeak[kChans] = {0.02, 0.04, 0.08, 0.16, 0.32, 0.64};

struct Codec {
  const char *name;
  const char *file;    // the name of the file played
  const char *encode;  // the codec's own tool, from sound.wav to the file ("" for WAVE itself)
  bool lossless;
};

void PrintTo(const Codec &c, std::ostream *os) { *os << c.name; }

const Codec codecs[] = {
    {"wave", "sound.wav", "", true},
    {"flac", "sound.flac", "flac -s -f -o sound.flac sound.wav", true},
    {"vorbis", "sound.ogg", "oggenc -Q -o sound.ogg sound.wav", false},
    {"opus", "sound.opus", "opusenc --quiet sound.wav sound.opus", false},
};

// A 100 Hz tone on every channel (within what a codec keeps of the LFE channel), each channel at
// its own level and phase, so that no frame is all zero. Written as 24-bit WAVE by sox, which marks six channels
// FL FR FC LFE RL RR as WAVE does; returned as sox decodes it again: what must be heard.
std::vector<float> make_surround(const testutil::TempDir &dir) {
  const int frames = static_cast<int>(kSeconds * kRate);
  std::vector<float> s(static_cast<size_t>(frames) * kChans);
  for (int i = 0; i < frames; i++)
    for (int c = 0; c < kChans; c++)
      s[static_cast<size_t>(i) * kChans + c] =
          static_cast<float>(kPeak[c] * std::sin(2 * M_PI * 100.0 * i / kRate + 0.4 + 0.5 * c));
  std::vector<unsigned char> bytes(s.size() * 4);
  memcpy(bytes.data(), s.data(), bytes.size());
  testutil::write_file(dir.file("sound.f32"), bytes);
  if (!testutil::run("cd '" + dir.path() + "' && sox -D -t f32 -r " + std::to_string(kRate) + " -c " +
                     std::to_string(kChans) + " sound.f32 -e signed -b 24 sound.wav && sox sound.wav -t f32 back.f32"))
    return {};
  bytes = testutil::read_file(dir.file("back.f32"));
  s.assign(bytes.size() / 4, 0.0f);
  memcpy(s.data(), bytes.data(), s.size() * 4);
  return s;
}

// The level of each channel over the middle of what was heard (the codecs' edges left out).
std::vector<double> levels(const std::vector<float> &stream, size_t first, size_t last) {
  std::vector<double> sum(kChans, 0.0);
  const size_t edge = kRate / 10, from = first + edge, to = last > edge ? last - edge : 0;
  for (size_t f = from; f < to; f++)
    for (int c = 0; c < kChans; c++) sum[c] += std::fabs(stream[f * kChans + c]);
  for (double &v : sum) v /= to > from ? static_cast<double>(to - from) : 1.0;
  return sum;
}

class Surround : public ::testing::TestWithParam<std::tuple<Road, Codec>> {};

TEST_P(Surround, EveryChannelIsHeardOnItsOwnOutputChannel) {
  const Road road = std::get<0>(GetParam());
  const Codec &codec = std::get<1>(GetParam());
  SoundServer server(road, kRate, kChans);
  ASSERT_EQ(server.error(), "");

  testutil::TempDir dir;
  const std::vector<float> sound = make_surround(dir);
  ASSERT_FALSE(sound.empty()) << "sox could not write the test file";
  if (*codec.encode) {
    ASSERT_TRUE(testutil::run("cd '" + dir.path() + "' && " + codec.encode)) << codec.encode;
  }

  Sound player;
  ASSERT_TRUE(player.open(QString::fromStdString(dir.file(codec.file))));
  std::string failure;
  std::thread thread([&] {
    player.play();
    failure = mus_audio_failure();
  });
  thread.join();
  player.close();
  EXPECT_EQ(failure, "");

  const std::vector<float> stream = server.played(0.3, 5.0, kRate);
  const Heard h = hear(stream, sound, kChans);
  if (codec.lossless) {
    EXPECT_EQ(h.frames, sound.size() / kChans) << h;
    EXPECT_EQ(holes_that_count(h.holes) + h.wrong + h.extra, 0u) << h;
  }
  ASSERT_GT(h.last, h.first + kRate / 4) << "too little was heard";
  const std::vector<double> want = levels(sound, 0, sound.size() / kChans);
  const std::vector<double> got = levels(stream, h.first, h.last);
  std::string heard;
  for (int c = 0; c < kChans; c++) {
    char line[64];
    std::snprintf(line, sizeof line, "%s%.3f (%.3f)", c ? ", " : "", got[c], want[c]);
    heard += line;
  }
  // Which of the file's channels each output channel carries: the one whose level is nearest.
  std::vector<int> carried(kChans, 0), own(kChans);
  for (int c = 0; c < kChans; c++) {
    own[c] = c;
    for (int k = 1; k < kChans; k++)
      if (std::fabs(std::log(got[c] / want[k])) < std::fabs(std::log(got[c] / want[carried[c]]))) carried[c] = k;
  }
  EXPECT_EQ(carried, own) << "levels heard (the file's): " << heard;
  std::printf("%s, %s: levels heard (the file's) %s\n", road_name(road), codec.name, heard.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Codecs, Surround,
    ::testing::Combine(::testing::Values(Road::pulseaudio, Road::pipewire_pulse, Road::pipewire_alsa),
                       ::testing::ValuesIn(codecs)),
    [](const ::testing::TestParamInfo<std::tuple<Road, Codec>> &info) {
      return std::string(road_name(std::get<0>(info.param))) + "_" + std::get<1>(info.param).name;
    });

} // namespace
