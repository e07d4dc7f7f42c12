// Where the listener is, measured: the playhead a player reports (PlayControl::heardFrame) against
// the moment that frame is played, and how soon a seek is heard from its new place.
//   playhead (sound server): a sound played through a PulseAudio server started here (as the
//     sound-server tests do), the report sampled every 10 ms against the moment the sink, paced by
//     the system clock, played the frame reported (its output timestamped as it is drained)
//   playhead (virtual): the same on the virtual device at real-time pace, against the moment the
//     device called for the block that holds the frame
//   seek (sound server): from requestSeek to the moment the sink plays the first frame of the new place
// Each prints the median and the worst as counters (milliseconds).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Player.h"
#include "../../tests/audio/heard_stream.h"
#include "../../tests/audio/virtual_device.h"
#include "sound_files.h"
#include "sound_server.h"

namespace {

const int rate = 44100, chans = 2;

soundserver::Road road() { return soundserver::road_from_environment(); }

double now_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct TestFile {
  testutil::TempDir dir;
  std::string path;
  std::vector<float> sound;
  explicit TestFile(double seconds) : path(dir.file("sound.wav")) {
    sound = soundserver::make_sound(path, static_cast<int>(seconds * rate), chans, rate, 16);
  }
};

void report(benchmark::State &state, std::vector<double> ms) {
  if (ms.empty()) return state.SkipWithError("nothing measured");
  std::sort(ms.begin(), ms.end());
  state.counters["median_ms"] = ms[ms.size() / 2];
  state.counters["worst_ms"] = ms.back();
  state.counters["samples"] = static_cast<double>(ms.size());
}

// Plays the file whole on a thread of its own, sampling heardFrame every 10 ms: (time, frame).
std::vector<std::pair<double, long long>> play_and_sample(const std::string &path) {
  Player player;
  PlayControl control;
  std::vector<std::pair<double, long long>> reports;
  if (!player.open(QString::fromStdString(path))) return reports;
  std::atomic<bool> done{false};
  std::thread thread([&] {
    player.play(PlayRange{}, control);
    done = true;
  });
  while (!done) {
    const long long f = control.heardFrame();
    const double t = now_seconds();
    if (f >= 0) reports.emplace_back(t, f);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  thread.join();
  return reports;
}

void BM_PlayheadErrorSoundServer(benchmark::State &state) {
  soundserver::SoundServer server(road(), rate, chans);
  if (!server.error().empty()) return state.SkipWithError(server.error().c_str());
  mus_audio_virtual_use(false);
  TestFile file(10.0);
  std::vector<double> ms;
  for (auto _ : state) {
    const auto reports = play_and_sample(file.path);
    const audiotest::Heard h = audiotest::hear(server.played(0.3, 5.0, rate), file.sound, chans);
    for (const auto &r : reports)
      if (static_cast<size_t>(r.second) < h.frames)
        ms.push_back(1000.0 * std::fabs(r.first - server.frame_time(h.first + static_cast<size_t>(r.second))));
  }
  report(state, ms);
}
BENCHMARK(BM_PlayheadErrorSoundServer)->Iterations(1)->Unit(benchmark::kSecond);

void BM_PlayheadErrorVirtual(benchmark::State &state) {
  TestFile file(10.0);
  std::vector<double> ms;
  for (auto _ : state) {
    audiotest::fresh_device();
    mus_audio_virtual_set_pace(1.0);
    const auto reports = play_and_sample(file.path);
    const std::vector<float> r = audiotest::recording();
    std::vector<int64_t> stamps(static_cast<size_t>(mus_audio_virtual_block_stamps(nullptr, 0)));
    mus_audio_virtual_block_stamps(stamps.data(), static_cast<long>(stamps.size()));
    const size_t block = mus_audio_virtual_block_bytes() / (4 * chans);
    const audiotest::Heard h = audiotest::hear(r, file.sound, chans);
    for (const auto &rep : reports) {
      const size_t f = h.first + static_cast<size_t>(rep.second);
      if (static_cast<size_t>(rep.second) >= h.frames || f / block >= stamps.size()) continue;
      const double played = stamps[f / block] * 1e-9 + static_cast<double>(f % block) / rate;
      ms.push_back(1000.0 * std::fabs(rep.first - played));
    }
    mus_audio_virtual_reset();
    mus_audio_virtual_use(false);
  }
  report(state, ms);
}
BENCHMARK(BM_PlayheadErrorVirtual)->Iterations(1)->Unit(benchmark::kSecond);

// Ten seeks during one looped playback, each to a place two seconds from the last.
void BM_SeekLatencySoundServer(benchmark::State &state) {
  soundserver::SoundServer server(road(), rate, chans);
  if (!server.error().empty()) return state.SkipWithError(server.error().c_str());
  mus_audio_virtual_use(false);
  TestFile file(30.0);
  const size_t run = 64; // frames matched in a row: no stretch of the signal this long recurs elsewhere
  std::vector<double> ms;
  for (auto _ : state) {
    Player player;
    PlayControl control;
    control.setLoop(true);
    if (!player.open(QString::fromStdString(file.path))) return state.SkipWithError("cannot open the file");
    std::thread thread([&] { player.play(PlayRange{}, control); });
    server.wait_for_frames(server.frames() + rate, 10.0);
    for (int i = 0; i < 10; i++) {
      const long long k = (3 + 2 * i) * static_cast<long long>(rate) + 17 * i;
      const size_t from = server.frames();
      const double asked = now_seconds();
      control.requestSeek(k);
      // Found in what the sink played since the request: the file's frames from k.
      long found = -1;
      for (int tries = 0; tries < 300 && found < 0; tries++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const std::vector<float> s = server.played(0.0, 0.0, rate);
        for (size_t f = from; found < 0 && f + run <= s.size() / chans; f++)
          if (memcmp(&s[f * chans], &file.sound[static_cast<size_t>(k) * chans], 4 * chans * run) == 0)
            found = static_cast<long>(f);
      }
      if (found >= 0) ms.push_back(1000.0 * (server.frame_time(static_cast<size_t>(found)) - asked));
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    control.requestStop();
    thread.join();
  }
  report(state, ms);
}
BENCHMARK(BM_SeekLatencySoundServer)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
