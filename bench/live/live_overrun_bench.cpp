// Listening for 60 s on a real PulseAudio server (started here, as the tests start theirs, its
// pipe source fed at 48 kHz stereo like a sound card) while two threads keep both processors
// busy: frames lost to overruns (the goal is 0), the listener's processor time, and the frames
// heard. The listener does what the window's does: reads 20 ms blocks, counts them into a live
// map of the last W seconds and brings a drawing's arrays up to date 30 times a second.
//
//   build/bench/live/live_overrun_bench [--benchmark_filter=window_s:5]
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <ctime>
#include <random>
#include <thread>
#include <vector>

#include "LiveInput.h"
#include "LiveMap.h"
#include "live_sounds.h"
#include "pulse_source.h"

namespace {

using livebench::rate;
using livebench::sound;

double threadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}


// args: window in seconds, noise (1) or voice (0)
void BM_Listen60sBusy(benchmark::State &state) {
  const double window = double(state.range(0));
  const bool noise = state.range(1) != 0;
  const double seconds = 60.0;
  const std::vector<float> sent = sound(noise, seconds);
  // a quarter of a second of silence after it pushes the last of it through the server
  std::vector<float> fed = sent;
  fed.resize(sent.size() + rate / 4 * 2, 0.0f);
  for (auto _ : state) {
    soundserver::PulseSource server(rate, 2);
    if (!server.error().empty()) {
      state.SkipWithError(server.error().c_str());
      return;
    }
    live::LiveInput input;
    if (!input.open({"", rate, 2})) {
      state.SkipWithError(input.message().c_str());
      return;
    }
    live::LiveMapSettings settings;
    settings.windowSeconds = window;
    settings.rate = rate;
    live::LiveMap map(settings);
    std::vector<float> block, xyz;
    std::vector<int> counts;
    std::atomic<bool> stop{false};
    std::vector<std::thread> load;
    for (int i = 0; i < 2; i++)
      load.emplace_back([&stop] {
        volatile unsigned long x = 0;
        while (!stop) x = x + 1;
      });
    server.feed(fed);
    const double cpu0 = threadSeconds();
    long heard = 0;
    auto drawn = std::chrono::steady_clock::now();
    while (heard < long(sent.size() / 2)) {
      const long n = input.read(block, 100, long(sent.size() / 2) - heard);
      if (n < 0) break;
      if (n == 0 && server.fed()) break;
      map.add(block.data(), size_t(n));
      heard += n;
      if (std::chrono::steady_clock::now() - drawn >= std::chrono::milliseconds(33)) {
        map.update(xyz, counts);
        drawn = std::chrono::steady_clock::now();
      }
    }
    const double cpu = threadSeconds() - cpu0;
    stop = true;
    for (auto &t : load) t.join();
    state.counters["overrun_frames"] = double(input.overruns());
    state.counters["heard_s"] = double(heard) / rate;
    state.counters["listener_cpu_s"] = cpu;
    state.counters["points"] = double(map.points());
  }
  state.SetLabel(noise ? "noise" : "voice");
}
BENCHMARK(BM_Listen60sBusy)
    ->ArgsProduct({{5, 60}, {0, 1}})
    ->ArgNames({"window_s", "noise"})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
