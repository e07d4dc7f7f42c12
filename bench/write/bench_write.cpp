// Writing throughput: 3 minutes of stereo 44.1 kHz sound written as 16-bit WAVE and as 32-bit
// float CAF, by the library (mus_file_write from doubles, one array per channel, in blocks of
// 4096 frames, with its peak bookkeeping and header updates) beside libsndfile writing the same
// samples from interleaved doubles in the same blocks (sf_writef_double), in one run.
//
// Each iteration writes a whole file into a temporary folder (TMPDIR, or /tmp) and closes it; the
// file is removed outside the timed part. Reported: the time per file, framples per second.
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <sndfile.h>

#include "mus.h"

namespace {

const int rate = 44100, chans = 2, block = 4096;
const long framples = (long)rate * 180;

std::string folder() {
  static std::string path = [] {
    const char *base = getenv("TMPDIR");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/trivorn-bench-write-XXXXXX";
    return std::string(mkdtemp(&templ[0]) ? templ.c_str() : "/tmp");
  }();
  return path;
}

// Music-like: two tones and a little noise, within ±1.
struct Sound {
  std::vector<std::vector<double>> channels;
  std::vector<double> interleaved;
  Sound() : channels(chans, std::vector<double>(framples)), interleaved((size_t)framples * chans) {
    unsigned seed = 1;
    for (long i = 0; i < framples; i++)
      for (int c = 0; c < chans; c++) {
        seed = seed * 1664525u + 1013904223u;
        double v = 0.4 * std::sin(i * (0.031 + 0.002 * c)) + 0.3 * std::sin(i * 0.0007) + 0.05 * ((seed >> 8) / 16777216.0 - 0.5);
        channels[c][i] = v;
        interleaved[(size_t)i * chans + c] = v;
      }
  }
};

const Sound &sound() {
  static Sound s;
  return s;
}

void library_write(benchmark::State &state, int type, int samp, const char *name) {
  const Sound &s = sound();
  const std::string path = folder() + "/" + name;
  for (auto _ : state) {
    int fd = mus_sound_open_output_with(path.c_str(), rate, chans, samp, type, nullptr, MUS_WRITE_REPLACE);
    if (fd < 0) {
      state.SkipWithError("mus_sound_open_output failed");
      break;
    }
    double *bufs[chans] = {const_cast<double *>(s.channels[0].data()), const_cast<double *>(s.channels[1].data())};
    for (long at = 0; at < framples; at += block) {
      long end = std::min(framples, at + block) - 1;
      double *from[chans] = {bufs[0] + at, bufs[1] + at};
      mus_file_write(fd, 0, end - at, chans, from);
    }
    if (mus_sound_close_output(fd) != 0) state.SkipWithError("mus_sound_close_output failed");
    state.PauseTiming();
    unlink(path.c_str());
    state.ResumeTiming();
  }
  state.counters["framples/s"] = benchmark::Counter((double)framples * state.iterations(), benchmark::Counter::kIsRate);
}

void sndfile_write(benchmark::State &state, int format, const char *name) {
  const Sound &s = sound();
  const std::string path = folder() + "/" + name;
  for (auto _ : state) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = chans;
    info.format = format;
    SNDFILE *f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) {
      state.SkipWithError("sf_open failed");
      break;
    }
    for (long at = 0; at < framples; at += block) {
      long n = std::min(framples - at, (long)block);
      sf_writef_double(f, s.interleaved.data() + (size_t)at * chans, n);
    }
    sf_close(f);
    state.PauseTiming();
    unlink(path.c_str());
    state.ResumeTiming();
  }
  state.counters["framples/s"] = benchmark::Counter((double)framples * state.iterations(), benchmark::Counter::kIsRate);
}

void Trivorn_Wave16(benchmark::State &state) { library_write(state, MUS_RIFF, MUS_LSHORT, "t.wav"); }
void Sndfile_Wave16(benchmark::State &state) { sndfile_write(state, SF_FORMAT_WAV | SF_FORMAT_PCM_16, "s.wav"); }
void Trivorn_CafFloat(benchmark::State &state) { library_write(state, MUS_CAFF, MUS_BFLOAT, "t.caf"); }
void Sndfile_CafFloat(benchmark::State &state) { sndfile_write(state, SF_FORMAT_CAF | SF_FORMAT_FLOAT, "s.caf"); }

} // namespace

BENCHMARK(Trivorn_Wave16)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(Sndfile_Wave16)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(Trivorn_CafFloat)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(Sndfile_CafFloat)->Unit(benchmark::kMillisecond)->MinTime(2.0);

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  sound();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  rmdir(folder().c_str());
  return 0;
}
