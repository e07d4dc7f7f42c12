// Audio input through a real PulseAudio server started by the test, whose source is a pipe
// source fed from a file: what the library reads is the file's frames, bit for bit.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "pulse_source.h"
#include "sanitizer_allowances.h"
#include "test_util.h"

namespace {

const int rate = 48000;

// A file of float frames written by sox (white noise and a tone, so that any slip shows).
std::vector<float> sox_frames(const testutil::TempDir &dir, int chans, double seconds) {
  const std::string path = dir.file("in" + std::to_string(chans) + ".f32");
  std::string cmd = "sox -n -r " + std::to_string(rate) + " -c " + std::to_string(chans) +
                    " -e floating-point -b 32 -L -t raw '" + path + "' synth " + std::to_string(seconds) +
                    " whitenoise sine 441 remix - gain -3 2>/dev/null";
  if (chans > 1) {
    cmd = "sox -n -r " + std::to_string(rate) + " -c " + std::to_string(chans) +
          " -e floating-point -b 32 -L -t raw '" + path + "' synth " + std::to_string(seconds) +
          " whitenoise gain -3 2>/dev/null";
  }
  if (!testutil::run(cmd)) return {};
  std::vector<unsigned char> bytes = testutil::read_file(path);
  std::vector<float> frames(bytes.size() / 4);
  memcpy(frames.data(), bytes.data(), frames.size() * 4);
  return frames;
}

// Reads n floats from the line, fewer when the input failed or when, after the source was fed
// everything, nothing more came for two seconds (a test that lost frames ends instead of waiting).
std::vector<float> read_floats(int line, size_t n, const soundserver::PulseSource *fed = nullptr) {
  std::vector<float> out(n);
  size_t done = 0;
  auto quiet_since = std::chrono::steady_clock::now();
  while (done < n) {
    size_t want = std::min<size_t>(n - done, 4800);
    if (fed) { // only what has come, so that frames that never come cannot hold the test
      int there = mus_audio_input_available(line);
      if (there == 0 && fed->fed() && std::chrono::steady_clock::now() - quiet_since > std::chrono::seconds(2)) break;
      if (there == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        continue;
      }
      want = std::min<size_t>(want, (size_t)there / 4);
    }
    int got = mus_audio_read(line, reinterpret_cast<char *>(&out[done]), (int)want * 4);
    if (got <= 0) break;
    done += (size_t)got / 4;
    quiet_since = std::chrono::steady_clock::now();
  }
  out.resize(done);
  return out;
}

} // namespace

TEST(AudioInput, ReadsTheSourcesFramesExactly) {
  testutil::TempDir dir;
  struct Row { int chans; bool loaded; };
  for (Row r : {Row{1, false}, Row{2, false}, Row{6, false}, Row{2, true}}) {
    SCOPED_TRACE(std::to_string(r.chans) + (r.loaded ? " channels, processors loaded" : " channels"));
    std::vector<float> file = sox_frames(dir, r.chans, 1.0);
    ASSERT_EQ((size_t)rate * r.chans, file.size());
    soundserver::PulseSource server(rate, r.chans);
    ASSERT_EQ("", server.error());
    testutil::ErrorCapture errors;
    int line = mus_audio_open_input(0, rate, r.chans, MUS_LFLOAT, 0);
    ASSERT_GT(line, 0) << errors.last_message();
    // Both processors kept busy by other work.
    std::unique_ptr<soundserver::BusyProcesses> load(r.loaded ? new soundserver::BusyProcesses(2) : nullptr);
    // a quarter of a second of silence after the file pushes its last frames through the server,
    // which holds back the end of what a source sent until more comes
    std::vector<float> fed = file;
    fed.resize(file.size() + rate / 4 * r.chans, 0.0f);
    server.feed(fed);
    std::vector<float> got = read_floats(line, file.size(), &server);
    load.reset();
    EXPECT_EQ(0, mus_audio_input_overruns(line));
    EXPECT_EQ(0, mus_audio_close_input(line));
    ASSERT_EQ(file.size(), got.size()) << errors.last_message();
    EXPECT_EQ(0, memcmp(file.data(), got.data(), file.size() * 4)) << "the frames differ";
  }
}

// A reader that falls behind loses frames; they are counted and told, never dropped in silence.
TEST(AudioInput, OverrunsAreCountedAndReported) {
  testutil::TempDir dir;
  std::vector<float> file = sox_frames(dir, 2, 1.0);
  soundserver::PulseSource server(rate, 2);
  ASSERT_EQ("", server.error());
  static std::string printed;
  printed.clear();
  mus_print_handler_t *old = mus_print_set_handler([](char *msg) { printed += msg; });
  int line = mus_audio_open_input(0, rate, 2, MUS_LFLOAT, rate / 10 * 8); // a ring of 0.1 s
  ASSERT_GT(line, 0);
  server.feed(file);
  server.wait_fed(); // a second, while nobody reads
  std::vector<float> some = read_floats(line, 480 * 2);
  EXPECT_GT(mus_audio_input_overruns(line), 0);
  read_floats(line, 2); // the next read tells the loss
  EXPECT_NE(std::string::npos, printed.find("overrun")) << printed;
  mus_audio_close_input(line);
  mus_print_set_handler(old);
}

// The server gone in the middle of a read: the read ends with a message instead of waiting on.
TEST(AudioInput, ServerKilledMidReadEndsTheReadWithAMessage) {
  testutil::TempDir dir;
  std::vector<float> file = sox_frames(dir, 2, 1.0);
  soundserver::PulseSource server(rate, 2);
  ASSERT_EQ("", server.error());
  testutil::ErrorCapture errors;
  int line = mus_audio_open_input(0, rate, 2, MUS_LFLOAT, 0);
  ASSERT_GT(line, 0);
  server.feed(std::vector<float>(file.begin(), file.begin() + rate / 5 * 2));
  std::vector<float> first = read_floats(line, rate / 10 * 2);
  ASSERT_EQ((size_t)rate / 10 * 2, first.size());
  std::thread killer([&] {
    server.wait_fed();
    server.kill();
  });
  std::vector<float> rest = read_floats(line, file.size()); // more than will ever come
  killer.join();
  EXPECT_LT(rest.size(), file.size());
  EXPECT_EQ(MUS_AUDIO_READ_ERROR, errors.last_code());
  EXPECT_NE(std::string::npos, errors.last_message().find("audio input lost")) << errors.last_message();
  EXPECT_EQ(-1, mus_audio_read(line, reinterpret_cast<char *>(first.data()), 8));
  mus_audio_close_input(line);
}

TEST(AudioInput, RefusalsSayWhy) {
  testutil::ErrorCapture errors;
  EXPECT_EQ(-1, mus_audio_open_input_device("no_such_device_at_all", rate, 2, MUS_LFLOAT, 0));
  EXPECT_EQ(MUS_NO_AUDIO_INPUT_AVAILABLE, errors.last_code());
  EXPECT_NE(std::string::npos, errors.last_message().find("no_such_device_at_all"));
  EXPECT_EQ(-1, mus_audio_open_input(0, rate, 2, MUS_LSHORT, 0));
  EXPECT_EQ(MUS_AUDIO_SAMPLE_TYPE_NOT_AVAILABLE, errors.last_code());
  char buf[8];
  EXPECT_EQ(-1, mus_audio_read(5, buf, 8));
  EXPECT_EQ(MUS_CANT_READ_AUDIO, errors.last_code());
}
