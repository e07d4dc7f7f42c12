// saveSound itself: the encoding and byte order it chooses when none is asked for, from sources
// sox made (compressed ones too), and a cancel in mid-write, which leaves nothing.
#include <sys/stat.h>

#include <atomic>
#include <string>

#include <gtest/gtest.h>

#include "SaveSound.h"
#include "Sound.h"
#include "test_util.h"

namespace {

bool exists(const std::string &path)
{
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

std::string soxMake(const testutil::TempDir &dir, const std::string &name, const std::string &options,
                    const char *seconds = "0.5")
{
  const std::string path = dir.file(name);
  const std::string cmd = "sox -D -n -r 44100 -c 2 " + options + " '" + path + "' synth " + seconds + " sine 300 sine 1234 vol 0.9 2>/dev/null";
  EXPECT_TRUE(testutil::run(cmd)) << cmd;
  return path;
}

// The source's own encoding, in its own byte order when the header written holds it, else the
// other; a compressed source's samples as 16-bit, or 24-bit when it decodes to more.
TEST(SaveSound, DefaultEncodingIsTheSources)
{
  testutil::TempDir dir;
  Sound opened;  // the library's first use, before any capture
  struct Case {
    const char *name, *options, *outType;
    int sampleType;
  } cases[] = {
      {"s16.wav", "-b 16", "wav", MUS_LSHORT},
      {"s16to.aiff", "-b 16 -t wav", "aiff", MUS_BSHORT},
      {"s16to.aifc", "-b 16 -t wav", "aifc", MUS_LSHORT},
      {"s24.aiff", "-b 24", "wav", MUS_L24INT},
      {"s24kept.aiff", "-b 24", "au", MUS_B24INT},
      {"u8.wav", "-b 8 -e unsigned", "wav", MUS_UBYTE},
      {"ulaw.au", "-e u-law", "caf", MUS_MULAW},
      {"f32.wav", "-e float -b 32", "caf", MUS_LFLOAT},
      {"flac16.flac", "-b 16", "wav", MUS_LSHORT},
      {"flac24.flac", "-b 24", "wav", MUS_L24INT},
      {"vorbis.ogg", "", "wav", MUS_L24INT},
  };
  for (const Case &c : cases) {
    std::string options = c.options;
    std::string made = c.name;
    // "-t wav": the source is a WAVE file whatever the name written says.
    if (options.find("-t wav") != std::string::npos) made = std::string(c.name) + ".wav";
    const std::string source = soxMake(dir, made, options);
    saving::SaveRequest request;
    request.source = QString::fromStdString(source);
    request.out = QString::fromStdString(dir.file(std::string("out-") + c.name + "." + c.outType));
    const saving::SaveResult r = saving::saveSound(request);
    ASSERT_TRUE(r.ok) << c.name << ": " << r.message.toStdString();
    EXPECT_EQ(r.sampleType, c.sampleType) << c.name;
    EXPECT_EQ(mus_sound_sample_type(request.out.toLocal8Bit().constData()), c.sampleType) << c.name;
    EXPECT_EQ(mus_sound_framples(request.out.toLocal8Bit().constData()), 22050) << c.name;
  }
}

// Cancelled after its first block, it removes what it wrote; an old file being replaced stays.
TEST(SaveSound, CancelLeavesNothing)
{
  testutil::TempDir dir;
  Sound opened;
  const std::string source = soxMake(dir, "three-seconds.wav", "-b 16", "3");  // 132300 frames, several blocks
  for (bool replacing : {false, true}) {
    const std::string out = dir.file(replacing ? "old.wav" : "new.wav");
    if (replacing) testutil::write_file(out, std::string("old file"));
    std::atomic<bool> cancel{false};
    int reports = 0;
    saving::SaveRequest request;
    request.source = QString::fromStdString(source);
    request.out = QString::fromStdString(out);
    request.replace = replacing;
    request.cancel = &cancel;
    request.progress = [&](int) {
      reports++;
      cancel = true;
    };
    const saving::SaveResult r = saving::saveSound(request);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.cancelled);
    EXPECT_EQ(reports, 1);
    if (replacing) {
      const auto kept = testutil::read_file(out);
      EXPECT_EQ(std::string(kept.begin(), kept.end()), "old file");
    } else {
      EXPECT_FALSE(exists(out));
    }
  }
}

} // namespace
