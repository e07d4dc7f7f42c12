// The Sound wrapper: the info text, block reads, closing, names beyond ASCII and headers that
// ask for more than the wrapper will hold.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QString>

#include "Sound.h"
#include "fixtures.h"
#include "test_util.h"

using namespace fixtures;
using testutil::ErrorCapture;
using testutil::TempDir;
using testutil::write_file;

namespace {

// Tue 14-Nov-2023 22:13:20 UTC: with TZ=UTC and the C locale its text is fixed.
const time_t fixedTime = 1700000000;
// The text the fixed time must give in the info text under TZ=UTC.
const char fixedDateText[] = "Tue 14-Nov-2023 22:13 UTC";

// Sets the access time and the modification time to t exactly. A failed ASSERT returns only from
// this helper.
void set_mtime(const std::string &path, time_t t)
{
  timespec times[2] = {{t, 0}, {t, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// A stereo 16-bit WAVE file at 44100 Hz holding samples zeros.
Bytes silence(int samples)
{
  // The argument counts int16 values, not frames: spread over two channels, silence(20) is 10
  // frames, as the reopen test expects.
  return wav16(2, 44100, std::vector<int16_t>(static_cast<size_t>(samples), 0));
}

// Counts entries in /proc/self/fd, including "." and ".." and the descriptor that opendir itself
// uses. Only the difference between two counts is used, so these constants cancel out.
int open_descriptor_count()
{
  int n = 0;
  if (DIR *d = opendir("/proc/self/fd")) {
    while (readdir(d)) n++;
    closedir(d);
  }
  return n;
}

class SoundWrapper : public ::testing::Test {
protected:
  // Runs once before the suite. tzset makes the TZ=UTC setting take effect, so the date text is
  // formatted in UTC.
  static void SetUpTestSuite()
  {
    setenv("TZ", "UTC", 1);
    tzset();
  }
  // Writes the bytes under name in the temporary folder, dated fixedTime; the path.
  std::string make(const std::string &name, const Bytes &bytes)
  {
    std::string path = dir.file(name);
    write_file(path, bytes);
    set_mtime(path, fixedTime);
    return path;
  }
  TempDir dir;
  // One Sound per test, reused across opens so that reopening and closing are exercised on the
  // same object.
  Sound sound;
};

} // namespace

TEST_F(SoundWrapper, InfoTextOfAStereoWave)
{
  // 2 × 66150 int16 values make 66150 stereo frames; 66150 / 44100 is 1.5 s.
  std::string path = make("stereo.wav", silence(2 * 66150));
  ASSERT_TRUE(sound.open(QString::fromStdString(path)));
  EXPECT_TRUE(sound.isOk());
  EXPECT_EQ(sound.asString(), QString::fromStdString(path + ":\n"
                                                            "sampleRate: 44100\n"
                                                            "chans: 2\n"
                                                            "length: 1.500000\n"
                                                            "samples=66150\n"
                                                            "header type: RIFF\n"
                                                            "sample type: little endian short (16 bits)\n"
                                                            "written: " +
                                                     fixedDateText + "\n"));
  EXPECT_EQ(sound.frames, 66150);
  // samples counts every channel: 66150 × 2 = 132300. For 16-bit stereo the test expects
  // bytesPerSample to be 4.
  EXPECT_EQ(sound.samples, 132300);
  EXPECT_EQ(sound.writeDate, fixedTime);
  EXPECT_EQ(sound.bytesPerSample, 4);
  EXPECT_EQ(sound.comment, nullptr);
}

TEST_F(SoundWrapper, InfoTextEndsWithTheComment)
{
  std::string path =
      make("comment.wav", wave({fmt(1, 1, 8000, 16), riff_chunk("data", Bytes(16000, 0)), info_list("ICMT", "hi")}));
  ASSERT_TRUE(sound.open(QString::fromStdString(path)));
  // The comment is the last line and is followed by a blank line.
  EXPECT_TRUE(sound.asString().endsWith(QString("written: ") + fixedDateText + "\ncomment: ICMT: hi\n\n"))
      << sound.asString().toStdString();
  EXPECT_TRUE(sound.asString().contains("\nlength: 1.000000\n"));
}

TEST_F(SoundWrapper, UnknownSampleTypeShowsEmpty)
{
  // The header with format code 2 and 4-bit samples still opens. Only the name of the sample type
  // is missing, so that field shows empty.
  std::string path = make("adpcm.wav", wave({fmt(2, 1, 8000, 4), riff_chunk("data", Bytes(100, 0))}));
  ASSERT_TRUE(sound.open(QString::fromStdString(path)));
  EXPECT_EQ(sound.sampleTypeName, nullptr);
  EXPECT_TRUE(sound.asString().contains("\nsample type: \nwritten: ")) << sound.asString().toStdString();
}

TEST_F(SoundWrapper, ReadFillsBlocksAndZeroesWhatLiesPastTheEnd)
{
  Bytes data;
  // Bytes 0, 2, ..., 198 as unsigned 8-bit samples decode to (b - 128) / 128, so byte 0 gives -1
  // and byte 198 gives 70/128.
  for (int i = 0; i < 100; i++) data.push_back(static_cast<unsigned char>(2 * i));
  std::string path = make("mono8.wav", wave({fmt(1, 1, 8000, 8), riff_chunk("data", data)}));
  ASSERT_TRUE(sound.open(QString::fromStdString(path)));
  ASSERT_EQ(sound.sampleType, MUS_UBYTE);
  ASSERT_EQ(sound.frames, 100);

  // Filling the block with 9.0 first proves that read writes zeros over the frames past the end
  // rather than leaving old values.
  for (int i = 0; i < 256; i++) sound.buffers[0][i] = 9.0;
  // read returns the full block of 256 even though the file has only 100 frames, and pos keeps the
  // frame asked for.
  EXPECT_EQ(sound.read(0), 256);
  EXPECT_EQ(sound.pos, 0);
  for (int i = 0; i < 100; i++) ASSERT_EQ(sound.buffers[0][i], (2 * i - 128) / 128.0) << i;
  for (int i = 100; i < 256; i++) ASSERT_EQ(sound.buffers[0][i], 0.0) << i;

  // Reading again from frame 50 sees the same data shifted.
  EXPECT_EQ(sound.read(50), 256);
  // Frame 50 holds the byte 100.
  EXPECT_EQ(sound.buffers[0][0], (100 - 128) / 128.0);
  // Index 50 of this block is frame 100, which lies past the end.
  EXPECT_EQ(sound.buffers[0][50], 0.0);
}

TEST_F(SoundWrapper, TheLastBlockOfAStereoFileIsPartlyReal)
{
  std::vector<int16_t> samples;
  // Frame f holds f on the left and -f on the right, so each value shows which frame and channel
  // it came from.
  for (int f = 0; f < 300; f++) {
    samples.push_back(static_cast<int16_t>(f));
    samples.push_back(static_cast<int16_t>(-f));
  }
  std::string path = make("stereo300.wav", wav16(2, 8000, samples));
  ASSERT_TRUE(sound.open(QString::fromStdString(path)));
  // Reading from frame 256 covers frames 256 to 511, of which only 256 to 299 exist.
  EXPECT_EQ(sound.read(256), 256);
  for (int i = 0; i < 44; i++) {
    ASSERT_EQ(sound.buffers[0][i], (256 + i) / 32768.0);
    ASSERT_EQ(sound.buffers[1][i], -(256 + i) / 32768.0);
  }
  for (int i = 44; i < 256; i++) ASSERT_TRUE(sound.buffers[0][i] == 0.0 && sound.buffers[1][i] == 0.0) << i;

  // readNext goes on from where the descriptor stands: past the end, all zeros.
  EXPECT_EQ(sound.read(0), 256);
  // After read(0) the descriptor stands at frame 256, so readNext returns that block while pos
  // still says 0.
  EXPECT_EQ(sound.readNext(), 256);
  EXPECT_EQ(sound.buffers[0][0], 256 / 32768.0);
  EXPECT_EQ(sound.pos, 0);
}

TEST_F(SoundWrapper, ReadRefusesANegativeFrame)
{
  // silence(20) is 10 stereo frames.
  std::string path = make("neg.wav", silence(20));
  ASSERT_TRUE(sound.open(QString::fromStdString(path)));
  // ErrorCapture records each error code reported while it lives, so the test can check which
  // error read raised.
  ErrorCapture errors;
  EXPECT_EQ(sound.read(-1), -1);
  EXPECT_EQ(errors.last_code(), MUS_ARG_OUT_OF_RANGE);
}

TEST_F(SoundWrapper, CloseClosesOnlyOnce)
{
  std::string path = make("close.wav", silence(20));
  ASSERT_TRUE(sound.open(QString::fromStdString(path)));
  const int fd = sound.fd;
  // Closing sets fd to -1 but keeps the facts of the file, so chans is still 2.
  EXPECT_TRUE(sound.close());
  EXPECT_EQ(sound.fd, -1);
  EXPECT_TRUE(sound.isOk()) << "the facts still describe the last file";
  EXPECT_EQ(sound.chans, 2);

  // Whatever now holds the old number must survive the second close.
  int other = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(other, 0);
  EXPECT_TRUE(sound.close());
  EXPECT_NE(fcntl(other, F_GETFD), -1);
  ::close(other);
  (void)fd;
}

TEST_F(SoundWrapper, OpeningAgainLeavesNoDescriptorBehind)
{
  std::string a = make("a.wav", silence(20)), b = make("b.wav", silence(40));
  ASSERT_TRUE(sound.open(QString::fromStdString(a)));
  // The count is taken with one file open, so every later open must release the previous
  // descriptor.
  const int before = open_descriptor_count();
  ASSERT_TRUE(sound.open(QString::fromStdString(b)));
  ASSERT_TRUE(sound.open(QString::fromStdString(a)));
  EXPECT_EQ(open_descriptor_count(), before);

  // open() reopens the stored name, as the playback thread does.
  sound.close();
  // open() with no argument reopens the stored name, a.wav, which is 10 frames.
  ASSERT_TRUE(sound.open());
  EXPECT_EQ(sound.frames, 10);
  EXPECT_GE(sound.fd, 0);
}

TEST_F(SoundWrapper, OpenWithoutANameOrAFileFailsQuietly)
{
  ErrorCapture errors;
  // No name has been stored yet, so there is nothing to open.
  EXPECT_FALSE(sound.open());
  EXPECT_FALSE(sound.open(QString::fromStdString(dir.file("missing.wav"))));
  EXPECT_FALSE(sound.isOk());
  EXPECT_EQ(sound.fd, -1);
  // Neither failure goes through the error handler.
  EXPECT_EQ(errors.count(), 0);
}

TEST_F(SoundWrapper, NamesBeyondAsciiOpen)
{
  // The names are UTF-8 literals, and QString::fromUtf8 keeps their bytes, so they round-trip to
  // the same path.
  for (const char *name : {"Café.wav", "録音.wav", "Ünïcödé ß ☃.wav"}) {
    std::string path = make(name, silence(20));
    ASSERT_TRUE(sound.open(QString::fromUtf8(path.c_str()))) << name;
    // fileName must hold the same UTF-8 bytes as the path that was written.
    EXPECT_EQ(std::string(sound.fileName), path);
    EXPECT_TRUE(sound.asString().startsWith(QString::fromUtf8((path + ":\n").c_str()))) << name;
    sound.close();
  }
}

TEST_F(SoundWrapper, HeadersThatCannotBeHeldAreRefused)
{
  struct Case {
    const char *what;
    Bytes file;
    int code;
  };
  // Each case must fail to open with the given error code. The first two ask for more channels
  // than Sound::maxChans.
  const Case cases[] = {
      {"a million channels", next(1000000, 8000, 3, Bytes(4000, 0)), MUS_BAD_SIZE},
      {"one channel over the limit", next(Sound::maxChans + 1, 8000, 2, Bytes(2 * (Sound::maxChans + 1), 0)),
       MUS_BAD_SIZE},
      {"no channels", wave({fmt(1, 0, 8000, 16), riff_chunk("data", Bytes(100, 0))}), MUS_HEADER_READ_FAILED},
      {"not a sound file", cat({bytes("RIFF"), Bytes{4, 0, 0, 0}, bytes("ABCDxxxxxxxx")}), MUS_HEADER_READ_FAILED},
  };
  int n = 0;
  for (const Case &c : cases) {
    // Each case gets its own file name without an extension.
    std::string path = make("refused" + std::to_string(n++), c.file);
    ErrorCapture errors;
    EXPECT_FALSE(sound.open(QString::fromStdString(path))) << c.what;
    EXPECT_FALSE(sound.isOk()) << c.what;
    EXPECT_EQ(sound.fd, -1) << c.what;
    // A refused open leaves no descriptor and no buffers behind, and isOk is false.
    EXPECT_EQ(sound.buffers, nullptr) << c.what;
    ASSERT_GE(errors.count(), 1) << c.what;
    EXPECT_EQ(errors.last_code(), c.code) << c.what << ": " << errors.last_message();
    // The last error message must name the file.
    EXPECT_NE(errors.last_message().find(path), std::string::npos) << c.what;
  }
}

TEST_F(SoundWrapper, TheMostChannelsItHoldsOpenAndRead)
{
  Bytes data;
  // One frame whose byte for channel i is i. The test expects these bytes read as signed 8-bit
  // values over 128, so the last channel's byte gives -1/128.
  for (int i = 0; i < Sound::maxChans; i++) data.push_back(static_cast<unsigned char>(i));
  std::string path = make("wide.snd", next(Sound::maxChans, 8000, 2, data));
  ASSERT_TRUE(sound.open(QString::fromStdString(path)));
  ASSERT_EQ(sound.chans, Sound::maxChans);
  ASSERT_EQ(sound.frames, 1);
  EXPECT_EQ(sound.read(0), 256);
  EXPECT_EQ(sound.buffers[1][0], 1 / 128.0);
  EXPECT_EQ(sound.buffers[Sound::maxChans - 1][0], -1 / 128.0);
  // Frame 1 lies past the single real frame, so it is zero.
  EXPECT_EQ(sound.buffers[Sound::maxChans - 1][1], 0.0);
}

TEST_F(SoundWrapper, AFileKnownByNameOnlyOpensWithoutBuffersAndRefusesReads)
{
  // 1000 bytes of 0x55 under an .mp3 name. The open succeeds with no channels, no frames and no
  // buffers.
  std::string path = make("song.mp3", Bytes(1000, 0x55));
  ASSERT_TRUE(sound.open(QString::fromStdString(path)));
  EXPECT_EQ(sound.chans, 0);
  EXPECT_EQ(sound.frames, 0);
  EXPECT_EQ(sound.buffers, nullptr);
  EXPECT_TRUE(sound.asString().contains("\nheader type: mpeg\nsample type: \n"));
  ErrorCapture errors;
  // Both reads return -1. The codes below show that the seek fails first, then each read finds the
  // file closed.
  EXPECT_EQ(sound.read(0), -1);
  EXPECT_EQ(sound.readNext(), -1);
  // The seek of read, then each read, say that this sample type cannot be read.
  EXPECT_EQ(errors.codes, (std::vector<int>{MUS_NOT_A_SOUND_FILE, MUS_FILE_CLOSED, MUS_FILE_CLOSED}));
}
