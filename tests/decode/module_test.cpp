// FFmpeg's libraries come as modules, loaded the first time something needs them: a program that
// reads WAVE, FLAC or MP3 never maps them (what the module saves every start), an M4A loads
// them, and without the modules a file only they read says why (and opens as the library alone
// sees it), the others read as before, and a video is refused without leaving a file.
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include <QString>

#include "Sound.h"
#include "codec_files.h"

using codecfiles::capture;

namespace {

// Whether a library whose path holds `name` is mapped into this process.
bool mapped(const std::string &name) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line))
    if (line.find(name) != std::string::npos) return true;
  return false;
}

std::string info_program() {
  const char *bin = getenv("TRIVORN_BINARY_DIR");
  return std::string(bin ? bin : ".") + "/app/trivorn-info";
}

class Modules : public ::testing::Test {
protected:
  testutil::TempDir dir;
  std::string src = dir.file("src.wav");
  void SetUp() override { ASSERT_TRUE(codecfiles::make_source(src, 44100, 2, 16, 1.0)); }
  std::string make(int codec, const char *name) {
    const std::string path = dir.file(name);
    EXPECT_TRUE(testutil::run(codecfiles::encode_command(codec, src, path, "t") + " 2>/dev/null"));
    return path;
  }
};

TEST_F(Modules, OnlyAFileThatNeedsFfmpegLoadsIt) {
  // The test program itself links nothing of FFmpeg's.
  ASSERT_FALSE(mapped("libavcodec")) << "the test program links FFmpeg's libraries";
  const std::string m4a = dir.file("aac.m4a");
  ASSERT_TRUE(testutil::run("ffmpeg -v error -y -i '" + src + "' -c:a aac '" + m4a + "'"));
  Sound sound;
  for (const std::string &path : {src, make(DECODE_FLAC, "f.flac"), make(DECODE_MP3, "m.mp3")}) {
    SCOPED_TRACE(path);
    ASSERT_TRUE(sound.open(QString::fromStdString(path)));
    EXPECT_EQ(sound.read(0), Sound::blockFrames);
    sound.close();
    EXPECT_FALSE(mapped("trivorn-ffmpeg.so"));
    EXPECT_FALSE(mapped("libavcodec"));
  }
  ASSERT_TRUE(sound.open(QString::fromStdString(m4a)));
  EXPECT_EQ(sound.frames, 44100);
  EXPECT_EQ(sound.read(0), Sound::blockFrames);
  sound.close();
  EXPECT_TRUE(mapped("trivorn-ffmpeg.so"));
  EXPECT_TRUE(mapped("libavcodec"));
}

// The same for the libraries that only drawing needs (Qt's GUI library, OpenGL, EGL): trivorn-info's
// other verbs never load them, since --png and --video run in a program of their own. The loader
// says what it initialises (LD_DEBUG=libs).
TEST_F(Modules, TrivornInfoLoadsTheDrawingLibrariesOnlyToDraw) {
  const std::string mp3 = make(DECODE_MP3, "m.mp3"), err = dir.file("loaded.txt");
  for (const std::string &words : {std::string("--help"), "'" + src + "'", "--samples '" + mp3 + "'", "--map '" + src + "'"}) {
    SCOPED_TRACE(words);
    EXPECT_TRUE(testutil::run("LD_DEBUG=libs '" + info_program() + "' " + words + " >/dev/null 2>'" + err + "'"));
    const std::string loaded = capture("grep 'calling init' '" + err + "'");
    EXPECT_NE(loaded.find("Core.so"), std::string::npos) << loaded; // (Qt 5 or 6)
    for (const char *drawing : {"Gui", "libEGL", "libGL", "libOpenGL", "libX11"})
      EXPECT_EQ(loaded.find(drawing), std::string::npos) << drawing << " in\n" << loaded;
  }
}

// trivorn-info with TRIVORN_MODULE_DIR naming a folder: without the modules there, and with them.
TEST_F(Modules, WithoutTheModulesOnlyWhatNeedsThemFails) {
  const std::string m4a = dir.file("aac.m4a"), mp3 = make(DECODE_MP3, "m.mp3"), video = dir.file("v.mp4");
  ASSERT_TRUE(testutil::run("ffmpeg -v error -y -i '" + src + "' -c:a aac '" + m4a + "'"));
  const std::string err = dir.file("err.txt"), none = dir.file("empty");
  ASSERT_TRUE(testutil::run("mkdir '" + none + "'"));
  const std::string info = "TRIVORN_MODULE_DIR='" + none + "' '" + info_program() + "'";

  // The M4A opens as the library alone sees it (raw data), and the reason is said.
  const std::string out = dir.file("out.txt");
  testutil::run(info + " '" + m4a + "' >'" + out + "' 2>'" + err + "'");
  EXPECT_EQ(capture("grep -c AAC '" + out + "'"), "0\n");
  std::string said = capture("cat '" + err + "'");
  EXPECT_NE(said.find("FFmpeg's libraries cannot be loaded (" + none + "/trivorn-ffmpeg.so is missing)"), std::string::npos) << said;

  // The codecs' own libraries need no module.
  EXPECT_TRUE(testutil::run(info + " --samples '" + mp3 + "' >/dev/null 2>'" + err + "'"));
  EXPECT_EQ(capture("cat '" + err + "'"), "");

  EXPECT_FALSE(testutil::run(info + " --video '" + mp3 + "' '" + video + "' --to 0.5 --size 64x48 >/dev/null 2>'" + err + "'"));
  said = capture("cat '" + err + "'");
  EXPECT_NE(said.find("FFmpeg's libraries cannot be loaded (" + none + "/trivorn-video.so is missing)"), std::string::npos) << said;
  EXPECT_EQ(capture("ls -A '" + dir.path() + "' | grep -c 'v.mp4'"), "0\n");

  // The folder is where the modules are looked for: with the built ones copied there, all reads.
  const char *bin = getenv("TRIVORN_BINARY_DIR");
  ASSERT_TRUE(testutil::run("cp '" + std::string(bin ? bin : ".") + "/decode/ffmpeg/trivorn-ffmpeg.so' '" + none + "'"));
  EXPECT_TRUE(testutil::run(info + " '" + m4a + "' >'" + out + "' 2>'" + err + "'")) << capture("cat '" + err + "'");
  EXPECT_EQ(capture("grep -c 'sample type: AAC' '" + out + "'"), "1\n");
  EXPECT_EQ(capture("cat '" + err + "'"), "");
}

} // namespace
