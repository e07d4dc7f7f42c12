// Inputs that once broke the sound library or the way the window reads a file, each kept under a
// name that says what went wrong. A case is one or more versions of a file, written in turn under
// one name, each newer than the one before (the sound table caches by name and modification
// time). Every version is read all the way a clicked file is read — header, sound table, every
// frame, comment, loops and markers, then Sound and the recurrence map — and the last one must end
// as the case says: in a clean error, or in the facts the file really has. Under the memory and
// undefined-behaviour checkers (scripts/test-sanitizers) the same reads show that nothing is read
// or written out of bounds.
#include "SoundMap.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QString>

#include "Sound.h"
#include "mus.h"
#include "test_util.h"

namespace {

using Bytes = std::vector<unsigned char>;

// ---------------------------------------------------------------- building the inputs

Bytes text(const std::string &s) { return Bytes(s.begin(), s.end()); }
Bytes operator+(Bytes a, const Bytes &b)
{
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
Bytes le32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }
Bytes le64(uint64_t v) { return le32(uint32_t(v)) + le32(uint32_t(v >> 32)); }
Bytes ldouble(double d)
{
  uint64_t u;
  memcpy(&u, &d, 8);
  return le64(u);
}
Bytes ramp(size_t n)
{
  Bytes b(n);
  for (size_t i = 0; i < n; i++) b[i] = uint8_t(i * 7 + 1);
  return b;
}

// A file kept in tests/regressions/cases/, as the fuzzer found it.
Bytes case_file(const std::string &name)
{
  const char *root = getenv("TRIVORN_SOURCE_DIR");
  Bytes b = testutil::read_file(std::string(root ? root : ".") + "/tests/regressions/cases/" + name);
  EXPECT_FALSE(b.empty()) << "missing case file " << name;
  return b;
}

// Sox's own format, little-endian: 32-bit samples after a 28-byte header.
Bytes sox_file(int chans, double rate, uint64_t count, size_t data_bytes)
{
  return text(".SoX") + le32(28) + le64(count) + ldouble(rate) + le32(uint32_t(chans)) + le32(0) + ramp(data_bytes);
}

// Bytes that no magic claims: read as raw samples.
Bytes headerless(size_t n) { return text("plain bytes, no header at all.") + ramp(n); }

// ---------------------------------------------------------------- reading a file all the way

// The lowest free descriptor number: it grows only while a descriptor is kept open.
int lowest_free_descriptor()
{
  int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  close(fd);
  return fd;
}

// Every question the library answers about the file, as the fuzz targets ask them.
void read_everything(const std::string &path, Sound &sound, SoundMap &map)
{
  const char *name = path.c_str();
  if (mus_header_read(name) == 0) {
    mus_long_t starts[4], ends[4];
    for (int i = 0; i < 4; i++) starts[i] = mus_header_aux_comment_start(i), ends[i] = mus_header_aux_comment_end(i);
    free(mus_header_riff_aux_comment(name, starts, ends));
    free(mus_header_aiff_aux_comment(name, starts, ends));
    int *ids = nullptr, *positions = nullptr;
    int markers = mus_header_mark_info(&ids, &positions);
    for (int i = 0; i < markers; i++) (void)mus_header_mark_position(ids[i]);
    for (int i = 0; i < mus_header_sf2_entries(); i++) (void)mus_header_sf2_name(i);
  }

  int fd = mus_sound_open_input(name);
  if (fd != -1) {
    const int chans = mus_sound_chans(name);
    const mus_long_t framples = mus_sound_framples(name);
    if (chans >= 1 && chans <= 64) {
      std::vector<std::vector<mus_float_t>> storage(size_t(chans), std::vector<mus_float_t>(256));
      std::vector<mus_float_t *> bufs;
      for (auto &s : storage) bufs.push_back(s.data());
      for (mus_long_t frame = 0; frame < framples && frame < (1 << 20); frame += 256)
        if (mus_file_read(fd, frame, 256, chans, bufs.data()) == -1) break;
    }
    free(mus_sound_comment(name));
    free(mus_sound_loop_info(name));
    mus_sound_close_input(fd);
  }

  map.counts.clear();
  if (sound.open(QString::fromLocal8Bit(name))) {
    (void)sound.asString();
    map.beginBatch(); // as the window counts a file
    std::vector<double> staging(Sound::blockFrames);
    for (long long frame = 0; frame < sound.frames && frame < (1 << 20); frame += Sound::blockFrames) {
      if (sound.read(frame) == -1) break;
      for (int c = 0; c < sound.chans; c++) {
        for (int i = 0; i < Sound::blockFrames; i++) staging[size_t(i)] = sound.buffers[c][i];
        map.addBuffer(staging.data(), Sound::blockFrames);
      }
    }
    map.genColor();
    sound.close();
  }
}

// ---------------------------------------------------------------- the cases

struct Facts {
  int header_type, sample_type, chans, srate;
  long long frames;
};

struct Case {
  const char *name;
  std::vector<Bytes> versions; // written in turn under one name; the last is checked
  const char *file;            // the name they are written under
  int error;                   // 0: the last version reads; else the code its read fails with
  Facts facts;                 // of the last version, when it reads
};

std::vector<Case> cases()
{
  return {
      // The sound table kept a file it had cached as raw samples as raw when the file was rewritten
      // with a header that the short list of mus_header_no_header does not know.
      {"raw file rewritten as a Sox file", {headerless(200), sox_file(1, 8000, 10, 40)}, "f.snd", 0,
       {MUS_SOX, MUS_LINTN, 1, 8000, 10}},
      {"raw file rewritten as an Ogg Vorbis file",
       {headerless(200), text("OggS") + Bytes(24, 0) + Bytes{1} + text("vorbis") + Bytes(40, 0)}, "f.snd", 0,
       {MUS_OGG_VORBIS, MUS_UNKNOWN_SAMPLE, 0, 0, 0}},
      // ... and a 3-byte file named ".mp3" (raw: too short for any magic) stayed raw when it grew:
      // without a magic, a file of that name is MPEG.
      {"mp3 name over a raw record", {text("abc"), case_file("mp3-name-over-a-raw-record.bin")}, "f.mp3", 0,
       {MUS_MPEG, MUS_UNKNOWN_SAMPLE, 0, 0, 0}},
      // The refresh of a raw record that stays raw is kept: only length and count change.
      {"raw file that stays raw", {headerless(200), headerless(400)}, "f.snd", 0,
       {MUS_RAW, MUS_BSHORT, 2, 44100, (30 + 400) / 4}},
  };
}

class Regressions : public ::testing::Test {
protected:
  static void SetUpTestSuite() { mus_sound_initialize(); }
  testutil::TempDir dir;
};

TEST_F(Regressions, EveryCaseEndsCleanly)
{
  Sound sound;
  SoundMap map;
  long stamp = 1000000;
  for (const Case &c : cases()) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file(c.file);
    const char *name = path.c_str();
    const int descriptors = lowest_free_descriptor();
    for (const Bytes &version : c.versions) {
      testutil::write_file(path, version);
      // A time of its own for every version, so that the table sees each change.
      timespec times[2] = {{stamp, 0}, {stamp, 0}};
      ++stamp;
      ASSERT_EQ(utimensat(AT_FDCWD, name, times, 0), 0);
      testutil::ErrorCapture quiet;
      read_everything(path, sound, map);
    }
    EXPECT_EQ(lowest_free_descriptor(), descriptors) << "a descriptor was kept open";

    testutil::ErrorCapture errors;
    if (c.error != 0) {
      EXPECT_EQ(mus_header_read(name), -1);
      EXPECT_EQ(errors.last_code(), c.error) << errors.last_message();
      EXPECT_EQ(mus_sound_header_type(name), MUS_UNKNOWN_HEADER);
      EXPECT_FALSE(sound.open(QString::fromLocal8Bit(name)));
      continue;
    }
    // The sound table first, which must not answer from what it held for an earlier version.
    EXPECT_EQ(mus_sound_header_type(name), c.facts.header_type);
    EXPECT_EQ(mus_sound_sample_type(name), c.facts.sample_type);
    EXPECT_EQ(mus_sound_chans(name), c.facts.chans);
    EXPECT_EQ(mus_sound_srate(name), c.facts.srate);
    EXPECT_EQ(mus_sound_framples(name), c.facts.frames);
    ASSERT_EQ(mus_header_read(name), 0) << errors.last_message();
    EXPECT_EQ(mus_header_type(), c.facts.header_type);
    EXPECT_EQ(mus_header_sample_type(), c.facts.sample_type);
    EXPECT_EQ(mus_header_chans(), c.facts.chans);
    EXPECT_EQ(mus_header_srate(), c.facts.srate);
  }
}

// A FIFO among the sound files (named like one, nobody writing to it) once held the first open
// for ever, and the window with it. It now reads at once as an empty headerless file. Should the
// open wait again, the alarm ends the test program instead of letting it hang.
TEST_F(Regressions, AFifoIsReadWithoutWaitingForAWriter)
{
  const std::string path = dir.file("pipe.wav");
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  alarm(20);
  testutil::ErrorCapture errors;
  ASSERT_EQ(mus_header_read(path.c_str()), 0) << errors.last_message();
  EXPECT_EQ(mus_header_type(), MUS_RAW);
  EXPECT_EQ(mus_header_samples(), 0);
  Sound sound;
  EXPECT_TRUE(sound.open(QString::fromStdString(path)));
  EXPECT_EQ(sound.frames, 0);
  EXPECT_NE(sound.read(0), -1);
  sound.close();
  alarm(0);
}

} // namespace
