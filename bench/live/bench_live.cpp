// The live map at 48 kHz stereo: counting in and out per triple once the window is full (5 s and
// 60 s windows, white noise and a voice-like sound), and the snapshot a drawing takes per update.
// Each case fills its window first (not timed), then times 10 s of 20 ms blocks; an update (what
// a drawing that keeps its arrays copies) is timed after each 30th of a second of sound.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "LiveMap.h"

namespace {

const int rate = 48000;
const int blockFrames = rate / 50;
const int timedBlocks = 500; // 10 s

// Interleaved stereo: white noise (uniform over -1..1, nearly every triple new), or a voice-like
// sound: a 150 Hz buzz with vibrato and falling harmonics, in syllables of a quarter second, with
// a little breath noise.
std::vector<float> sound(bool noise, double seconds) {
  const long frames = std::lround(seconds * rate);
  std::vector<float> out(2 * static_cast<size_t>(frames));
  std::mt19937 random(7);
  std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
  double phase = 0.0;
  for (long f = 0; f < frames; f++) {
    const double t = double(f) / rate;
    if (noise) {
      out[2 * f] = uniform(random);
      out[2 * f + 1] = uniform(random);
      continue;
    }
    phase += 2 * M_PI * 150.0 * (1.0 + 0.02 * std::sin(2 * M_PI * 5.0 * t)) / rate;
    double v = 0.0;
    for (int h = 1; h <= 12; h++) v += std::sin(h * phase) / (h * h * 0.5 + 0.5);
    const double syllable = std::pow(std::sin(M_PI * std::fmod(t * 4.0, 1.0)), 2.0);
    v = 0.35 * syllable * v + 0.01 * uniform(random);
    out[2 * f] = float(v);
    out[2 * f + 1] = float(0.8 * v);
  }
  return out;
}

const std::vector<float> &cached(bool noise, double seconds) {
  static std::vector<float> noiseSound, voiceSound;
  std::vector<float> &s = noise ? noiseSound : voiceSound;
  if (s.size() < 2 * size_t(std::lround(seconds * rate))) s = sound(noise, seconds);
  return s;
}

live::LiveMap filled(bool noise, double window) {
  live::LiveMapSettings settings;
  settings.windowSeconds = window;
  settings.rate = rate;
  live::LiveMap map(settings);
  const std::vector<float> &s = cached(noise, 70.0);
  map.add(s.data(), size_t(std::lround(window * rate)));
  return map;
}

// args: window in seconds, noise (1) or voice (0)
void BM_CountInAndOut(benchmark::State &state) {
  const double window = double(state.range(0));
  const bool noise = state.range(1) != 0;
  live::LiveMap map = filled(noise, window);
  const std::vector<float> &s = cached(noise, 70.0);
  size_t at = size_t(std::lround(window * rate));
  for (auto _ : state) {
    if (2 * (at + blockFrames) > s.size()) at = size_t(std::lround(window * rate));
    map.add(&s[2 * at], blockFrames);
    at += blockFrames;
  }
  // a triple counted in and one counted out per sample
  state.SetItemsProcessed(state.iterations() * blockFrames * 2);
  state.counters["points"] = double(map.points());
  state.counters["max_count"] = map.maxCount();
  state.SetLabel(noise ? "noise" : "voice");
}
BENCHMARK(BM_CountInAndOut)
    ->ArgsProduct({{5, 60}, {1, 0}})
    ->ArgNames({"window_s", "noise"})
    ->Iterations(timedBlocks)
    ->Unit(benchmark::kMicrosecond);

// One update of a drawing: the map's points copied out after a block.
void BM_Snapshot(benchmark::State &state) {
  const double window = double(state.range(0));
  const bool noise = state.range(1) != 0;
  live::LiveMap map = filled(noise, window);
  std::vector<float> xyz;
  std::vector<int> counts;
  for (auto _ : state) {
    benchmark::DoNotOptimize(map.snapshot(xyz, counts));
    benchmark::ClobberMemory();
  }
  state.counters["points"] = double(map.points());
  state.SetLabel(noise ? "noise" : "voice");
}
BENCHMARK(BM_Snapshot)->ArgsProduct({{5, 60}, {1, 0}})->ArgNames({"window_s", "noise"})->Unit(benchmark::kMicrosecond);

// A drawing's update 30 times a second: its arrays brought up to date after 1600 frames.
void BM_UpdateAfterBlock(benchmark::State &state) {
  const double window = double(state.range(0));
  const bool noise = state.range(1) != 0;
  live::LiveMap map = filled(noise, window);
  const std::vector<float> &s = cached(noise, 70.0);
  std::vector<float> xyz;
  std::vector<int> counts;
  map.update(xyz, counts);
  size_t at = size_t(std::lround(window * rate));
  const int frames = rate / 30;
  for (auto _ : state) {
    state.PauseTiming();
    if (2 * (at + frames) > s.size()) at = size_t(std::lround(window * rate));
    map.add(&s[2 * at], frames);
    at += frames;
    state.ResumeTiming();
    benchmark::DoNotOptimize(map.update(xyz, counts));
    benchmark::ClobberMemory();
  }
  state.counters["points"] = double(map.points());
  state.SetLabel(noise ? "noise" : "voice");
}
BENCHMARK(BM_UpdateAfterBlock)
    ->ArgsProduct({{5, 60}, {1, 0}})
    ->ArgNames({"window_s", "noise"})
    ->Iterations(300)
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
