// Counting a whole recording through SoundMap's batch (as the window counts a file) against
// addBuffer straight into the map, counting and colouring together: 10 s of music-like stereo,
// 60 s of white noise in stereo, and 10 s of white noise at three times full scale, whose
// triples mostly lie outside the batch's box and take the usual way meanwhile.
//
//   Fill/<recording>/batch:1   beginBatch, addBuffer for every block, genColor
//   Fill/<recording>/batch:0   addBuffer for every block, genColor
// items/s is triples per second; "distinct" the number of keys.
#include "SoundMap.h"

#include "map_reference.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

using Blocks = std::vector<std::vector<std::vector<double> > >; // block, channel, sample

enum Kind { Music, Noise, Loud };

const Blocks &recording(Kind kind) {
  static std::unique_ptr<Blocks> cache[3];
  std::unique_ptr<Blocks> &slot = cache[kind];
  if (!slot) {
    slot.reset(new Blocks);
    const int channels = kind == Loud ? 1 : 2;
    const int frames = (kind == Noise ? 60 : 10) * 44100;
    mapref::MusicLike song(channels);
    mapref::WhiteNoise noise(channels);
    for (int done = 0; done < frames; done += 256) {
      slot->emplace_back();
      if (kind == Music)
        song.next(slot->back(), 256);
      else
        noise.next(slot->back(), 256);
      if (kind == Loud)
        for (auto &channel : slot->back())
          for (double &v : channel) v *= 3.0;
    }
  }
  return *slot;
}

void fill(benchmark::State &state, Kind kind) {
  const Blocks &blocks = recording(kind);
  const bool batch = state.range(0) != 0;
  int distinct = 0;
  for (auto _ : state) {
    SoundMap map;
    if (batch) map.beginBatch();
    for (const auto &block : blocks)
      for (const auto &channel : block) map.addBuffer(const_cast<double *>(channel.data()), int(channel.size()));
    map.genColor();
    distinct = map.points.size();
    state.PauseTiming();
    map = SoundMap(); // the release of the map is not part of building it
    state.ResumeTiming();
  }
  const std::int64_t triples = std::int64_t(blocks.size()) * std::int64_t(blocks.front().size()) * 253;
  state.SetItemsProcessed(state.iterations() * triples);
  state.counters["distinct"] = distinct;
}

BENCHMARK_CAPTURE(fill, music, Music)->ArgName("batch")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(fill, noise, Noise)->ArgName("batch")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(fill, loud, Loud)->ArgName("batch")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
