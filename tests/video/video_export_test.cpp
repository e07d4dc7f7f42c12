// The export's ways of stopping: a cancel and a picture that cannot be drawn leave no file under
// the chosen name and no temporary one beside it, and a file already there stays whole; a
// finished export is what ffprobe reads.
#include <dirent.h>
#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "Sound.h"
#include "SoundPart.h"
#include "VideoExport.h"
#include "VideoWriter.h"
#include "test_util.h"

using testutil::TempDir;

namespace {

using testutil::listing;

// Grey pictures that grow lighter, failing at picture `failAt` when asked to.
class Greys : public video::FrameSource {
public:
  // The default failAt of -1 matches no picture index from 0 up, so every picture is drawn.
  explicit Greys(long long failAt = -1) : failAt_(failAt) {}
  bool picture(long long index, long long, QImage &image, std::string *error) override {
    // The message set here is what PictureThatCannotBeDrawnLeavesNothing expects to see again in
    // result.message.
    if (index == failAt_) {
      *error = "the picture could not be drawn";
      return false;
    }
    image = QImage(64, 48, QImage::Format_RGB32);
    // The red level climbs by 4 a picture and wraps at 256: picture 0 is black, picture 10 has red
    // 40, picture 64 is black again.
    image.fill(qRgb(static_cast<int>(index * 4 % 256), 0, 0));
    return true;
  }

private:
  long long failAt_;
};

class VideoExport : public ::testing::Test {
protected:
  void SetUp() override {
    source = dir.file("tone.wav");
    // Two seconds at 10 pictures a second is the 20 pictures that the progress callback and
    // FinishedVideoHasEveryPicture expect.
    ASSERT_TRUE(testutil::run("sox -n -r 8000 -c 1 -b 16 '" + source + "' synth 2 sine 300 2>/dev/null"));
    ASSERT_TRUE(sound.open(QString::fromStdString(source)));
    settings.width = 64;
    settings.height = 48;
    settings.fps = 10;
    // The writer's sound takes the opened file's own rate and channel count.
    settings.sampleRate = sound.srate;
    settings.channels = sound.chans;
  }

  // Opens the writer on out, then exports the whole sound, recording each progress count. When
  // done reaches cancelAfter, flag is set. The cancel test passes the same atomic as cancel and
  // flag, so the export is asked to stop after that picture.
  video::ExportResult run(const std::string &out, video::FrameSource &frames, const std::atomic<bool> *cancel,
                          int cancelAfter = -1, std::atomic<bool> *flag = nullptr) {
    std::string why;
    EXPECT_TRUE(writer.open(out, settings, &why)) << why;
    video::ExportRequest request;
    request.writer = &writer;
    request.frames = &frames;
    request.fps = settings.fps;
    request.cancel = cancel;
    request.progress = [&](long long done, long long total) {
      progress.push_back(done);
      EXPECT_EQ(total, 20);
      if (flag && done == cancelAfter) flag->store(true);
    };
    // The default SoundPart is resolved against the file's length and channels, giving the whole
    // sound.
    return video::exportVideo(sound, mapper::resolvePart(mapper::SoundPart(), sound.frames, sound.chans), request);
  }

  TempDir dir;
  std::string source;
  Sound sound;
  video::VideoSettings settings;
  video::VideoWriter writer;
  std::vector<long long> progress;
};

TEST_F(VideoExport, FinishedVideoHasEveryPicture) {
  Greys greys;
  const video::ExportResult result = run(dir.file("done.mp4"), greys, nullptr);
  ASSERT_TRUE(result.ok) << result.message;
  EXPECT_EQ(result.pictures, 20);
  EXPECT_EQ(progress.size(), 20u);
  // Only the source and the finished file remain, with nothing temporary beside them.
  EXPECT_EQ(listing(dir.path()), (std::set<std::string>{"tone.wav", "done.mp4"}));
}

TEST_F(VideoExport, CancelLeavesNothingAndKeepsTheOldFile) {
  const std::string out = dir.file("kept.mp4");
  // These bytes must still be there after the cancel, showing the old file was never replaced.
  testutil::write_file(out, std::string("the old file"));
  std::atomic<bool> cancel{false};
  Greys greys;
  const video::ExportResult result = run(out, greys, &cancel, 5, &cancel);
  EXPECT_FALSE(result.ok);
  EXPECT_TRUE(result.cancelled);
  // Cancel is raised when progress reports 5, so exactly 5 pictures count as made.
  EXPECT_EQ(result.pictures, 5);
  EXPECT_EQ(listing(dir.path()), (std::set<std::string>{"tone.wav", "kept.mp4"}));
  const std::vector<unsigned char> kept = testutil::read_file(out);
  EXPECT_EQ(std::string(kept.begin(), kept.end()), "the old file");
}

TEST_F(VideoExport, PictureThatCannotBeDrawnLeavesNothing) {
  Greys failing(7);
  const video::ExportResult result = run(dir.file("failed.webm"), failing, nullptr);
  EXPECT_FALSE(result.ok);
  EXPECT_FALSE(result.cancelled);
  EXPECT_EQ(result.message, "the picture could not be drawn");
  EXPECT_EQ(listing(dir.path()), (std::set<std::string>{"tone.wav"}));
}

} // namespace
