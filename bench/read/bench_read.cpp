// Reading throughput: mus_file_read in blocks of 256 frames, as the application reads, beside
// libsndfile's sf_readf_double on the same files in the same blocks.
//
// The benchmark writes two 10-minute stereo WAV files (16-bit and 24-bit, 44.1 kHz) into a
// temporary folder, reads each whole file per iteration, and removes the folder at the end.
// Reported: bytes of sample data per second, and the time per sample (one channel's value).
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <sndfile.h>

#include "mus.h"

namespace {

const int rate = 44100, chans = 2, block = 256;
const long frames = (long)rate * 600;
const int header_bytes = 44;

std::string folder;
std::string wav_path(int bits) { return folder + "/ten-minutes-" + std::to_string(bits) + ".wav"; }

void put_le(std::vector<unsigned char> &out, unsigned long v, int bytes) {
  for (int i = 0; i < bytes; i++) out.push_back((unsigned char)(v >> (8 * i)));
}

// A canonical 44-byte WAV header, then a sweep with noise in its low bits.
bool write_wav(int bits) {
  const int width = bits / 8;
  const unsigned long data_bytes = (unsigned long)frames * chans * width;
  std::vector<unsigned char> head;
  head.insert(head.end(), {'R', 'I', 'F', 'F'});
  put_le(head, 36 + data_bytes, 4);
  head.insert(head.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  put_le(head, 16, 4);
  put_le(head, 1, 2);
  put_le(head, chans, 2);
  put_le(head, rate, 4);
  put_le(head, (unsigned long)rate * chans * width, 4);
  put_le(head, (unsigned long)chans * width, 2);
  put_le(head, (unsigned long)bits, 2);
  head.insert(head.end(), {'d', 'a', 't', 'a'});
  put_le(head, data_bytes, 4);

  FILE *f = fopen(wav_path(bits).c_str(), "wb");
  if (!f) return false;
  fwrite(head.data(), 1, head.size(), f);
  std::vector<unsigned char> chunk;
  unsigned int noise = 12345;
  const long per_chunk = 65536;
  for (long start = 0; start < frames; start += per_chunk) {
    chunk.clear();
    for (long i = start; i < start + per_chunk && i < frames; i++)
      for (int c = 0; c < chans; c++) {
        noise = noise * 1103515245u + 12345u;
        long v = (long)((i * (c + 3) * 97) % (1L << bits)) - (1L << (bits - 1));
        v ^= (long)(noise >> 24) & 0x0F;
        put_le(chunk, (unsigned long)v, width);
      }
    fwrite(chunk.data(), 1, chunk.size(), f);
  }
  return fclose(f) == 0;
}

void report(benchmark::State &state, int bits) {
  const double samples = (double)frames * chans * (double)state.iterations();
  state.SetBytesProcessed((int64_t)(samples * (bits / 8)));
  state.SetItemsProcessed((int64_t)samples);
  // seconds per sample, shown with its SI prefix (n)
  state.counters["time_per_sample"] =
      benchmark::Counter(samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The application's loop: the next 256 frames from the descriptor's position, de-interleaved.
void BM_mus_file_read(benchmark::State &state) {
  const int bits = (int)state.range(0);
  const std::string path = wav_path(bits);
  int fd = mus_file_open_read(path.c_str());
  if (fd < 0 || mus_file_open_descriptors(fd, path.c_str(), bits == 16 ? MUS_LSHORT : MUS_L24INT, bits / 8,
                                          header_bytes, chans, MUS_RIFF) != 0) {
    state.SkipWithError("cannot open the file");
    return;
  }
  std::vector<double> left(block), right(block);
  double *bufs[2] = {left.data(), right.data()};
  for (auto _ : state) {
    mus_file_seek_frample(fd, 0);
    for (long done = 0; done < frames; done += block) {
      mus_file_read(fd, done, block, chans, bufs);
      benchmark::DoNotOptimize(left[block - 1] + right[block - 1]);
    }
  }
  mus_file_close(fd);
  report(state, bits);
}

// The same with a seek before every block, as a wrapper that reads by frame position does.
void BM_mus_seek_and_read(benchmark::State &state) {
  const int bits = (int)state.range(0);
  const std::string path = wav_path(bits);
  int fd = mus_file_open_read(path.c_str());
  if (fd < 0 || mus_file_open_descriptors(fd, path.c_str(), bits == 16 ? MUS_LSHORT : MUS_L24INT, bits / 8,
                                          header_bytes, chans, MUS_RIFF) != 0) {
    state.SkipWithError("cannot open the file");
    return;
  }
  std::vector<double> left(block), right(block);
  double *bufs[2] = {left.data(), right.data()};
  for (auto _ : state) {
    for (long done = 0; done < frames; done += block) {
      mus_file_seek_frample(fd, done);
      mus_file_read(fd, done, block, chans, bufs);
      benchmark::DoNotOptimize(left[block - 1] + right[block - 1]);
    }
  }
  mus_file_close(fd);
  report(state, bits);
}

// libsndfile: interleaved doubles, normalised, 256 frames per call.
void BM_sf_readf_double(benchmark::State &state) {
  const int bits = (int)state.range(0);
  SF_INFO info;
  memset(&info, 0, sizeof info);
  SNDFILE *sf = sf_open(wav_path(bits).c_str(), SFM_READ, &info);
  if (!sf || info.frames != frames || info.channels != chans) {
    state.SkipWithError("libsndfile cannot open the file");
    if (sf) sf_close(sf);
    return;
  }
  std::vector<double> interleaved((size_t)block * chans);
  for (auto _ : state) {
    sf_seek(sf, 0, SEEK_SET);
    while (sf_readf_double(sf, interleaved.data(), block) > 0)
      benchmark::DoNotOptimize(interleaved[(size_t)block * chans - 1]);
  }
  sf_close(sf);
  report(state, bits);
}

BENCHMARK(BM_mus_file_read)->Arg(16)->Arg(24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_sf_readf_double)->Arg(16)->Arg(24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_mus_seek_and_read)->Arg(16)->Arg(24)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const char *base = getenv("TMPDIR");
  std::string templ = std::string(base && *base ? base : "/tmp") + "/trivorn-bench-XXXXXX";
  std::vector<char> name(templ.begin(), templ.end());
  name.push_back('\0');
  if (!mkdtemp(name.data())) return 1;
  folder = name.data();
  int status = 0;
  if (write_wav(16) && write_wav(24)) {
    benchmark::RunSpecifiedBenchmarks();
  } else {
    fprintf(stderr, "cannot write the files in %s\n", folder.c_str());
    status = 1;
  }
  benchmark::Shutdown();
  unlink(wav_path(16).c_str());
  unlink(wav_path(24).c_str());
  rmdir(folder.c_str());
  return status;
}
