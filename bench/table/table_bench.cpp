// The sound table's cost per question and the Sound wrapper's block reads.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <QString>

#include "Sound.h"
#include "fixtures.h"
#include "mus.h"

using namespace fixtures;

namespace {

// A folder of its own for the whole run, removed at exit.
const std::string &folder()
{
  static std::string path = [] {
    char templ[] = "/tmp/trivorn-bench-XXXXXX";
    std::string p = mkdtemp(templ) ? templ : "/tmp";
    static std::string cleanup = p;
    atexit([] { (void)!system(("rm -rf '" + cleanup + "'").c_str()); });
    return p;
  }();
  return path;
}

std::string write(const std::string &name, const Bytes &bytes)
{
  std::string path = folder() + "/" + name;
  FILE *f = fopen(path.c_str(), "wb");
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
  return path;
}

Bytes tone(int chans, int frames)
{
  std::vector<int16_t> s(static_cast<size_t>(chans) * frames);
  for (size_t i = 0; i < s.size(); i++) s[i] = static_cast<int16_t>((i * 7919) & 0x7fff);
  return wav16(chans, 44100, s);
}

} // namespace

// A file asked about again: one bucket walk and one modification-time query.
static void BM_CachedQuestion(benchmark::State &state)
{
  mus_sound_initialize();
  std::string path = write("cached.wav", tone(2, 100));
  mus_sound_chans(path.c_str());
  for (auto _ : state) benchmark::DoNotOptimize(mus_sound_chans(path.c_str()));
}
BENCHMARK(BM_CachedQuestion);

// The last of 64 names sharing one bucket (same length, same quick-reject byte).
static void BM_CachedQuestionCrowdedBucket(benchmark::State &state)
{
  mus_sound_initialize();
  std::string last;
  for (int i = 0; i < 64; i++) {
    char x = static_cast<char>('0' + i), y = static_cast<char>('0' + 'o' - x);
    last = write(std::string("c") + x + "Q" + y + ".wav", tone(1, 10));
    mus_sound_chans(last.c_str());
  }
  for (auto _ : state) benchmark::DoNotOptimize(mus_sound_chans(last.c_str()));
}
BENCHMARK(BM_CachedQuestionCrowdedBucket);

// A file whose modification time changes before every question: the record is released and
// the header read again into a recycled record.
static void BM_QuestionAfterAChange(benchmark::State &state)
{
  mus_sound_initialize();
  std::string path = write("changing.wav", tone(2, 100));
  timespec times[2] = {{0, UTIME_OMIT}, {1000000, 0}};
  for (auto _ : state) {
    times[1].tv_sec++;
    utimensat(AT_FDCWD, path.c_str(), times, 0);
    benchmark::DoNotOptimize(mus_sound_chans(path.c_str()));
  }
}
BENCHMARK(BM_QuestionAfterAChange);

// The window's pass: open, every block of 256 frames from Sound::read, close.
static void BM_SoundReadWholeFile(benchmark::State &state)
{
  const int frames = static_cast<int>(state.range(0));
  std::string path = write("whole.wav", tone(2, frames));
  Sound sound;
  for (auto _ : state) {
    sound.open(QString::fromStdString(path));
    for (long long f = 0; f < sound.frames; f += Sound::blockFrames) sound.read(f);
    sound.close();
  }
  state.SetItemsProcessed(state.iterations() * frames);
  state.SetBytesProcessed(state.iterations() * frames * 4);
}
BENCHMARK(BM_SoundReadWholeFile)->Arg(441000)->Unit(benchmark::kMillisecond);
