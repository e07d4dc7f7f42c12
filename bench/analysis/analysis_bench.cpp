// The analyses on 3 minutes of music-like stereo (trivorn-make-recording music 180, the
// recording the map's figures are measured on):
//
//   SuggestDelay            suggestDelay over the left channel's 7.9 million samples
//   Envelope                the envelope alone, fed in blocks of 256 frames channel by channel
//                           (samples in the cache, as they are in the map builder's loop;
//                           items/s: frames per second)
//   Map/envelope:0|1        the whole map counted in a batch and coloured, as the map builder
//                           does, without and with the envelope fed from the same blocks
#include "DelaySuggestion.h"
#include "Envelope.h"
#include "SoundMap.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr int kBlock = 256;

struct Recording {
  std::vector<std::vector<double>> channels; // the whole recording, one vector per channel
  std::int64_t frames = 0;
};

// trivorn-make-recording writes a plain 44-byte WAVE header and 16-bit stereo samples.
const Recording &music() {
  static Recording r;
  if (r.frames) return r;
  const std::string path = std::string(TRIVORN_BENCH_DIR) + "/music-180.wav";
  std::ifstream probe(path, std::ios::binary);
  if (!probe && std::system((std::string(TRIVORN_MAKE_RECORDING) + " music 180 '" + path + "'").c_str()) != 0) {
    std::fprintf(stderr, "cannot make %s\n", path.c_str());
    std::exit(1);
  }
  std::ifstream in(path, std::ios::binary);
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t samples = (bytes.size() - 44) / 2;
  r.frames = static_cast<std::int64_t>(samples / 2);
  r.channels.assign(2, std::vector<double>(static_cast<std::size_t>(r.frames)));
  for (std::size_t i = 0; i < samples; i++) {
    const auto v = static_cast<std::int16_t>(bytes[44 + 2 * i] | (bytes[45 + 2 * i] << 8));
    r.channels[i % 2][i / 2] = v / 32768.0;
  }
  return r;
}

void SuggestDelay(benchmark::State &state) {
  const Recording &r = music();
  analysis::DelaySuggestion s;
  for (auto _ : state) {
    s = analysis::suggestDelay(r.channels[0].data(), r.channels[0].size());
    benchmark::DoNotOptimize(s);
  }
  state.counters["delay"] = s.delay;
  state.counters["found"] = s.answer == analysis::DelayAnswer::Found;
}
BENCHMARK(SuggestDelay)->Unit(benchmark::kMillisecond);

// Feeds the blocks as the map reader reads them: 256 frames (the last block padded with zeros
// to 256, as the reader hands it), channel after channel.
template <typename Each>
void inBlocks(const Recording &r, std::vector<double> &staging, Each each) {
  for (std::int64_t frame = 0; frame < r.frames; frame += kBlock) {
    const std::int64_t n = std::min<std::int64_t>(kBlock, r.frames - frame);
    for (std::size_t c = 0; c < r.channels.size(); c++) {
      std::copy(r.channels[c].begin() + frame, r.channels[c].begin() + frame + n, staging.begin());
      std::fill(staging.begin() + n, staging.end(), 0.0);
      each(static_cast<int>(c), frame, staging.data());
    }
  }
}

void Envelope(benchmark::State &state) {
  const Recording &r = music();
  for (auto _ : state) {
    analysis::Envelope env(2, r.frames);
    // Every block's frames counted, its samples taken from the recording's first 32 blocks: in
    // the map builder the block is in the cache, fresh from the reader.
    for (std::int64_t frame = 0; frame < r.frames; frame += kBlock)
      for (int c = 0; c < 2; c++)
        env.add(c, frame, r.channels[size_t(c)].data() + frame % (32 * kBlock), std::min<std::int64_t>(kBlock, r.frames - frame));
    benchmark::DoNotOptimize(env.range(0, 0, r.frames));
  }
  state.SetItemsProcessed(state.iterations() * r.frames);
}
BENCHMARK(Envelope)->Unit(benchmark::kMillisecond);

void Map(benchmark::State &state) {
  const Recording &r = music();
  const bool withEnvelope = state.range(0) != 0;
  std::vector<double> staging(kBlock);
  for (auto _ : state) {
    SoundMap map;
    analysis::Envelope env(2, withEnvelope ? r.frames : 0);
    map.beginBatch();
    inBlocks(r, staging, [&](int c, std::int64_t frame, const double *block) {
      if (withEnvelope) env.add(c, frame, block, kBlock);
      map.addBuffer(const_cast<double *>(block), kBlock);
    });
    map.genColor();
    benchmark::DoNotOptimize(env.range(0, 0, r.frames));
    state.PauseTiming();
    map = SoundMap(); // freeing the map is not part of building it
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * r.frames);
}
BENCHMARK(Map)->ArgName("envelope")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
