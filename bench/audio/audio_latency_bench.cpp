// How soon sound starts and stops on a real sound server started here, whose sink is paced by the
// system clock like a sound card, reached through ALSA's "default": PulseAudio, or PipeWire on one
// of its two roads (TRIVORN_SOUND_SERVER=pulseaudio, pipewire_pulse or pipewire_alsa; see
// tests/soundserver/sound_server.h).
//   start: from mus_audio_open_output to the first frame of sound the sink plays (wall time)
//   stop:  sound the sink still plays after mus_audio_drop, in the sink's own time
//   end:   how long mus_audio_close takes to play out the end of a sound (wall time)
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "../../tests/audio/virtual_device.h"
#include <cstdlib>
#include <string>

#include "sound_server.h"

namespace {

const int rate = 44100, chans = 2;

soundserver::Road road() { return soundserver::road_from_environment(); }

soundserver::SoundServer &server() {
  static std::unique_ptr<soundserver::SoundServer> s(new soundserver::SoundServer(road(), rate, chans));
  return *s;
}

const std::vector<float> &sound() {
  static const std::vector<float> s = audiotest::signal(rate * 2, chans);
  return s;
}

// Writes the sound in the player's 256-frame blocks until `stop` or its end.
void write_sound(const std::atomic<bool> &stop) {
  const std::vector<float> &s = sound();
  for (size_t f = 0; f < s.size() / chans && !stop; f += 256)
    mus_audio_write(0, reinterpret_cast<char *>(const_cast<float *>(&s[f * chans])), 256 * chans * 4);
}

double since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_StartLatency(benchmark::State &state) {
  if (!server().error().empty()) return state.SkipWithError(server().error().c_str());
  for (auto _ : state) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // silence between runs
    const size_t from = server().frames();
    std::atomic<bool> stop{false};
    const auto t0 = std::chrono::steady_clock::now();
    if (mus_audio_open_output(0, rate, chans, MUS_LFLOAT, 256 * chans * 4) != 0)
      return state.SkipWithError("no output");
    std::thread writer(write_sound, std::cref(stop));
    while (server().first_sound_from(from) < 0 && since(t0) < 5.0) std::this_thread::sleep_for(std::chrono::microseconds(200));
    state.SetIterationTime(since(t0));
    stop = true;
    writer.join();
    mus_audio_drop(0);
  }
}
BENCHMARK(BM_StartLatency)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_StopLatency(benchmark::State &state) {
  if (!server().error().empty()) return state.SkipWithError(server().error().c_str());
  for (auto _ : state) {
    std::atomic<bool> stop{false};
    if (mus_audio_open_output(0, rate, chans, MUS_LFLOAT, 256 * chans * 4) != 0)
      return state.SkipWithError("no output");
    std::thread writer(write_sound, std::cref(stop));
    const size_t from = server().frames();
    server().wait_for_frames(from + rate / 2, 5.0); // half a second of sound
    stop = true;
    writer.join();
    const size_t at_stop = server().frames();
    mus_audio_drop(0);
    std::vector<float> played = server().played(0.3, 3.0, rate);
    size_t last = at_stop;
    for (size_t f = played.size() / chans; f > at_stop; f--)
      if (played[(f - 1) * chans] != 0.0f || played[(f - 1) * chans + 1] != 0.0f) {
        last = f;
        break;
      }
    state.SetIterationTime(static_cast<double>(last - at_stop) / rate);
  }
}
BENCHMARK(BM_StopLatency)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_CloseAtEnd(benchmark::State &state) {
  if (!server().error().empty()) return state.SkipWithError(server().error().c_str());
  const std::vector<float> s = audiotest::signal(rate / 4, chans);
  for (auto _ : state) {
    if (mus_audio_open_output(0, rate, chans, MUS_LFLOAT, 256 * chans * 4) != 0)
      return state.SkipWithError("no output");
    for (size_t f = 0; f < s.size() / chans; f += 256) {
      size_t n = std::min<size_t>(256, s.size() / chans - f);
      mus_audio_write(0, reinterpret_cast<char *>(const_cast<float *>(&s[f * chans])), static_cast<int>(n * chans * 4));
    }
    const auto t0 = std::chrono::steady_clock::now();
    mus_audio_close(0);
    state.SetIterationTime(since(t0));
  }
}
BENCHMARK(BM_CloseAtEnd)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
