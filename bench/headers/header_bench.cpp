// One mus_header_read per iteration: a canonical WAVE file, an AIFF file with markers and text
// chunks, and a WAVE file whose fmt and data follow 1000 small chunks (the walk's cost per chunk).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "mus.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Writes the 4 bytes of v most significant first when big is set, least significant first
// otherwise; 176400 little-endian becomes 0x10, 0xB1, 0x02, 0x00.
void put32(Bytes &b, uint32_t v, bool big)
{
  for (int i = 0; i < 4; i++) b.push_back(uint8_t(big ? v >> (24 - 8 * i) : v >> (8 * i)));
}
// Only the low 16 bits of v are written; anything above them is dropped.
void put16(Bytes &b, uint32_t v, bool big)
{
  for (int i = 0; i < 2; i++) b.push_back(uint8_t(big ? v >> (8 - 8 * i) : v >> (8 * i)));
}
// The size field counts the payload alone, and an odd payload gets one zero byte after it so the
// next chunk starts on an even offset.
void chunk(Bytes &b, const char *id, const Bytes &payload, bool big)
{
  b.insert(b.end(), id, id + 4);
  put32(b, uint32_t(payload.size()), big);
  b.insert(b.end(), payload.begin(), payload.end());
  if (payload.size() % 2) b.push_back(0);
}

Bytes wave(int filler_chunks)
{
  Bytes chunks;
  // Each filler chunk takes 14 bytes, so wave(1000) puts 14000 bytes before fmt.
  for (int i = 0; i < filler_chunks; i++) chunk(chunks, "junk", Bytes(6), false);
  Bytes fmt;
  // Byte rate 176400 is 44100 frames times 4 bytes (2 channels of 16 bits), matching the block
  // align of 4 below.
  put16(fmt, 1, false), put16(fmt, 2, false), put32(fmt, 44100, false), put32(fmt, 176400, false);
  put16(fmt, 4, false), put16(fmt, 16, false);
  chunk(chunks, "fmt ", fmt, false);
  chunk(chunks, "data", Bytes(40000), false);
  Bytes file = {'R', 'I', 'F', 'F'};
  // The RIFF size covers "WAVE" and the chunks, not the 8 bytes of the RIFF header itself.
  put32(file, uint32_t(chunks.size() + 4), false);
  file.insert(file.end(), {'W', 'A', 'V', 'E'});
  file.insert(file.end(), chunks.begin(), chunks.end());
  return file;
}

Bytes aiff()
{
  Bytes chunks;
  Bytes comm;
  put16(comm, 2, true), put32(comm, 10000, true), put16(comm, 16, true);
  comm.insert(comm.end(), {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0});
  chunk(chunks, "COMM", comm, true);
  Bytes mark;
  put16(mark, 16, true);
  // Each marker is 8 bytes: id, position, then a one-character name preceded by its length.
  for (int i = 0; i < 16; i++) put16(mark, uint32_t(i + 1), true), put32(mark, uint32_t(i * 100), true), mark.push_back(1), mark.push_back('m');
  chunk(chunks, "MARK", mark, true);
  chunk(chunks, "ANNO", Bytes(40, 'a'), true);
  chunk(chunks, "NAME", Bytes(12, 'n'), true);
  Bytes ssnd(8 + 40000);
  chunk(chunks, "SSND", ssnd, true);
  Bytes file = {'F', 'O', 'R', 'M'};
  put32(file, uint32_t(chunks.size() + 4), true);
  file.insert(file.end(), {'A', 'I', 'F', 'F'});
  file.insert(file.end(), chunks.begin(), chunks.end());
  return file;
}

std::string write_temp(const Bytes &bytes)
{
  char templ[] = "/tmp/trivorn-header-bench-XXXXXX";
  int fd = mkstemp(templ);
  if (fd < 0) return "";
  (void)!write(fd, bytes.data(), bytes.size());
  close(fd);
  return templ;
}

void read_header(benchmark::State &state, const Bytes &bytes)
{
  mus_header_initialize();
  std::string path = write_temp(bytes);
  // The file is written once before timing, so each iteration measures only the read and parse.
  for (auto _ : state) {
    if (mus_header_read(path.c_str()) != 0) state.SkipWithError("header read failed");
    benchmark::DoNotOptimize(mus_header_samples());
  }
  unlink(path.c_str());
}

void BM_ReadWave(benchmark::State &state) { read_header(state, wave(0)); }
void BM_ReadAiff(benchmark::State &state) { read_header(state, aiff()); }
void BM_ReadWaveAfter1000Chunks(benchmark::State &state) { read_header(state, wave(1000)); }

BENCHMARK(BM_ReadWave);
BENCHMARK(BM_ReadAiff);
BENCHMARK(BM_ReadWaveAfter1000Chunks);

} // namespace
