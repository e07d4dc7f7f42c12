// Counting and colouring speed of the recurrence map, against the plain way
// (a fresh key list and a QMap lookup per triple) in the same run.
//
//   Count/...     addBuffer over a generated recording fed as the window feeds
//                 a file: blocks of 256 frames, each channel in turn. items/s
//                 is triples per second; "distinct" the number of keys.
//   GenColor/...  genColor over the counts of such a recording; items/s is
//                 distinct triples per second.
// Arguments: channels; the recording is 10 s of music-like signal at 44.1 kHz,
// or 60 s of white noise (about 2.6 million distinct triples in stereo).
#include "SoundMap.h"

#include "map_reference.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

using Blocks = std::vector<std::vector<std::vector<double> > >; // block, channel, sample

// Generated once per kind and channel count and kept for the whole run.
const Blocks &recording(bool music, int channels) {
  static std::unique_ptr<Blocks> cache[2][3];
  std::unique_ptr<Blocks> &slot = cache[music][channels];
  if (!slot) {
    slot.reset(new Blocks);
    const int frames = (music ? 10 : 60) * 44100;
    mapref::MusicLike song(channels);
    mapref::WhiteNoise noise(channels);
    for (int done = 0; done < frames; done += 256) {
      slot->emplace_back();
      if (music)
        song.next(slot->back(), 256);
      else
        noise.next(slot->back(), 256);
    }
  }
  return *slot;
}

template <class Add>
void feed(const Blocks &blocks, Add add) {
  for (const auto &block : blocks)
    for (const auto &channel : block) add(const_cast<double *>(channel.data()), int(channel.size()));
}

std::int64_t triplesIn(const Blocks &blocks) {
  return std::int64_t(blocks.size()) * std::int64_t(blocks.front().size()) * 253;
}

void countFast(benchmark::State &state, bool music) {
  const Blocks &blocks = recording(music, int(state.range(0)));
  int distinct = 0;
  for (auto _ : state) {
    SoundMap map;
    feed(blocks, [&map](double *b, int n) { map.addBuffer(b, n); });
    distinct = map.counts.size();
    state.PauseTiming();
    map = SoundMap(); // the release of the map is not part of counting
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * triplesIn(blocks));
  state.counters["distinct"] = distinct;
  state.counters["sec_per_triple"] = benchmark::Counter(double(triplesIn(blocks)),
                                                       benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
}

void countPlain(benchmark::State &state, bool music) {
  const Blocks &blocks = recording(music, int(state.range(0)));
  int distinct = 0;
  for (auto _ : state) {
    mapref::Counts counts;
    feed(blocks, [&counts](double *b, int n) { mapref::addBuffer(counts, b, n); });
    distinct = counts.size();
    state.PauseTiming();
    counts = mapref::Counts();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * triplesIn(blocks));
  state.counters["distinct"] = distinct;
  state.counters["sec_per_triple"] = benchmark::Counter(double(triplesIn(blocks)),
                                                       benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
}

void genColorFast(benchmark::State &state, bool music) {
  const Blocks &blocks = recording(music, int(state.range(0)));
  int distinct = 0;
  for (auto _ : state) {
    state.PauseTiming();
    SoundMap map; // filled afresh, as the window fills it before colouring
    feed(blocks, [&map](double *b, int n) { map.addBuffer(b, n); });
    distinct = map.counts.size();
    state.ResumeTiming();
    map.genColor();
    benchmark::DoNotOptimize(map.points.data());
    state.PauseTiming();
    map = SoundMap();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * distinct);
  state.counters["distinct"] = distinct;
  state.counters["sec_per_distinct"] =
      benchmark::Counter(distinct, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void genColorPlain(benchmark::State &state, bool music) {
  const Blocks &blocks = recording(music, int(state.range(0)));
  mapref::Counts filled;
  feed(blocks, [&filled](double *b, int n) { mapref::addBuffer(filled, b, n); });
  const int distinct = filled.size();
  for (auto _ : state) {
    state.PauseTiming();
    mapref::Counts counts = filled;
    counts.detach();
    state.ResumeTiming();
    mapref::Coloured out = mapref::genColor(counts);
    benchmark::DoNotOptimize(out.points.data());
    state.PauseTiming();
    out = mapref::Coloured();
    counts = mapref::Counts();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * distinct);
  state.counters["distinct"] = distinct;
  state.counters["sec_per_distinct"] =
      benchmark::Counter(distinct, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK_CAPTURE(countFast, music, true)->ArgName("channels")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(countPlain, music, true)->ArgName("channels")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(genColorFast, music, true)->ArgName("channels")->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(genColorPlain, music, true)->ArgName("channels")->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(countFast, noise, false)->ArgName("channels")->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(countPlain, noise, false)->ArgName("channels")->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(genColorFast, noise, false)->ArgName("channels")->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(genColorPlain, noise, false)->ArgName("channels")->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
