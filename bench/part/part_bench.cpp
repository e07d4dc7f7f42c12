// A part of a sound through the real reader, on 3 minutes of music-like stereo
// (trivorn-make-recording music 180, made at the first run in the build folder):
//
//   WholeMap/envelope:0|1   the whole map read, counted and coloured as the map builder does
//                           (buildSoundMap), without and with the envelope gathered in the pass
//   SuggestDelay            the samples read from the file (mid of the two channels, at most
//                           4 Mi from the middle) and the delay suggested from them, as Suggest
//                           and trivorn-info --suggest-delay do
#include "DelaySuggestion.h"
#include "Envelope.h"
#include "MapBuild.h"
#include "Sound.h"
#include "SoundPart.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

const QString &music() {
  static QString path;
  if (!path.isEmpty()) return path;
  const std::string file = std::string(TRIVORN_BENCH_DIR) + "/music-180.wav";
  std::ifstream probe(file, std::ios::binary);
  if (!probe && std::system((std::string(TRIVORN_MAKE_RECORDING) + " music 180 '" + file + "'").c_str()) != 0) {
    std::fprintf(stderr, "cannot make %s\n", file.c_str());
    std::exit(1);
  }
  path = QString::fromStdString(file);
  return path;
}

void WholeMap(benchmark::State &state) {
  const bool withEnvelope = state.range(0) != 0;
  Sound sound;
  if (!sound.open(music())) {
    state.SkipWithError("cannot open the recording");
    return;
  }
  for (auto _ : state) {
    SoundMap map;
    analysis::Envelope envelope;
    mapper::buildSoundMap(sound, map, mapper::SoundPart(), mapper::KeepGoing(), mapper::OnUnreadable::CountIt,
                          withEnvelope ? &envelope : nullptr);
    benchmark::DoNotOptimize(map.maxCount);
    state.PauseTiming(); // the map's freeing is not the build's
    map = SoundMap();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * sound.frames);
}
BENCHMARK(WholeMap)->ArgName("envelope")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void SuggestDelay(benchmark::State &state) {
  Sound sound;
  if (!sound.open(music())) {
    state.SkipWithError("cannot open the recording");
    return;
  }
  const mapper::SoundPart part = mapper::resolvePart(mapper::SoundPart(), sound.frames, sound.chans);
  analysis::DelaySuggestion s;
  std::vector<double> samples;
  for (auto _ : state) {
    mapper::readSuggestionSamples(sound, part, mapper::kSuggestionSamples, samples);
    s = analysis::suggestDelay(samples.data(), samples.size());
    benchmark::DoNotOptimize(s);
  }
  state.counters["delay"] = s.delay;
  state.counters["samples"] = static_cast<double>(samples.size());
}
BENCHMARK(SuggestDelay)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
