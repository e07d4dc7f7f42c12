// trivorn-info --video judged by FFmpeg's own tools: the streams, size, picture count and
// duration ffprobe finds, the sound track ffmpeg decodes against the range sox reads from the
// same source, and bad input, which leaves no file (not even a temporary one) behind.
#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_util.h"

using testutil::TempDir;

#if defined(__SANITIZE_ADDRESS__)
#define VIDEO_TEST_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VIDEO_TEST_LEAK_CHECK 1
#endif
#endif

namespace {

#if defined(VIDEO_TEST_LEAK_CHECK)
// Mesa unloads its driver when the program lets go of GL, and what the driver's globals still
// held shows at exit as leaks of an unknown module. Memory errors are still caught; the export's
// own objects are leak-checked in process by video_export_test.
const char *const childEnvironment = "ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\" ";
#else
const char *const childEnvironment = "";
#endif

struct Outcome {
  int status = -1;
  std::string err;
};

using testutil::capture;

using testutil::listing;

std::vector<float> floats(const std::string &path) {
  const std::vector<unsigned char> bytes = testutil::read_file(path);
  std::vector<float> v(bytes.size() / 4);
  if (!v.empty()) memcpy(v.data(), bytes.data(), v.size() * 4);
  return v;
}

// ffprobe's key=value lines for each stream (in order) and the format, "format" last.
std::vector<std::map<std::string, std::string>> probe(const std::string &file) {
  const std::string text =
      capture("ffprobe -v error -count_frames -show_entries "
              "stream=codec_type,codec_name,width,height,nb_read_frames,sample_rate,channels:format=duration "
              "-of compact=nokey=0:print_section=1 '" + file + "'");
  std::vector<std::map<std::string, std::string>> sections;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find('\n', at);
    const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? text.size() : end + 1;
    if (line.empty()) continue;
    std::map<std::string, std::string> fields;
    size_t p = 0;
    bool first = true;
    while (p <= line.size()) {
      const size_t bar = line.find('|', p);
      const std::string item = line.substr(p, bar == std::string::npos ? std::string::npos : bar - p);
      if (first)
        fields["section"] = item;
      else if (item.find('=') != std::string::npos)
        fields[item.substr(0, item.find('='))] = item.substr(item.find('=') + 1);
      first = false;
      if (bar == std::string::npos) break;
      p = bar + 1;
    }
    sections.push_back(fields);
  }
  return sections;
}

class VideoVerb : public ::testing::Test {
protected:
  void SetUp() override {
    const char *bin = getenv("TRIVORN_BINARY_DIR");
    ASSERT_NE(bin, nullptr) << "run through ctest";
    program = std::string(bin) + "/app/trivorn-info";
    // A second and a half of two sines, one a channel, that sox writes.
    source = dir.file("tones.wav");
    ASSERT_TRUE(testutil::run("sox -D -n -r 44100 -c 2 -b 16 '" + source +
                              "' synth 1.5 sine 440 sine 660 vol 0.7 2>/dev/null"));
  }

  // Drawn through EGL without any display, as in a batch job.
  Outcome info(const std::string &args) {
    const std::string err = dir.file("stderr");
    const int raw = system((std::string(childEnvironment) + "env -u DISPLAY -u WAYLAND_DISPLAY LC_ALL=C '" + program + "' " + args + " 2>'" + err +
                            "' >/dev/null")
                               .c_str());
    Outcome r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    const std::vector<unsigned char> e = testutil::read_file(err);
    r.err.assign(e.begin(), e.end());
    unlink(err.c_str());
    return r;
  }

  // The source's range [from, from + seconds) as sox reads it: interleaved 32-bit floats.
  std::vector<float> soxRange(double from, double seconds) {
    const std::string raw = dir.file("range.f32");
    EXPECT_TRUE(testutil::run("sox '" + source + "' -t f32 '" + raw + "' trim " + std::to_string(from) + " " +
                              std::to_string(seconds) + " 2>/dev/null"));
    return floats(raw);
  }

  std::vector<float> ffmpegSound(const std::string &video) {
    const std::string raw = dir.file("decoded.f32");
    EXPECT_TRUE(testutil::run("ffmpeg -v error -y -i '" + video + "' -map 0:a -f f32le -ac 2 '" + raw + "'"));
    return floats(raw);
  }

  TempDir dir;
  std::string program, source;
};

// Each container: its name, the codecs ffprobe must find, and the sound's rate in the file.
struct ContainerCase {
  const char *name, *video, *audio;
  int rate;
  const char *range; // the part's options
  double seconds;    // the range's duration
};

TEST_F(VideoVerb, StreamsSizePicturesAndDurationAsFfprobeFindsThem) {
  const ContainerCase cases[] = {
      {"whole.mp4", "h264", "aac", 44100, "", 1.5},
      {"part.mp4", "h264", "aac", 44100, "--from 0.25 --to 1.25", 1.0},
      {"whole.webm", "vp9", "opus", 48000, "", 1.5},
      {"part.mkv", "h264", "flac", 44100, "--from 0.3", 1.2},
  };
  for (const ContainerCase &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = dir.file(c.name);
    const Outcome r = info("--video '" + source + "' '" + out + "' --size 160x96 --fps 20 " + c.range);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const auto sections = probe(out);
    ASSERT_EQ(sections.size(), 3u);
    EXPECT_EQ(sections[0].at("codec_type"), "video");
    EXPECT_EQ(sections[0].at("codec_name"), c.video);
    EXPECT_EQ(sections[0].at("width"), "160");
    EXPECT_EQ(sections[0].at("height"), "96");
    EXPECT_EQ(std::stol(sections[0].at("nb_read_frames")), std::lround(20 * c.seconds));
    EXPECT_EQ(sections[1].at("codec_type"), "audio");
    EXPECT_EQ(sections[1].at("codec_name"), c.audio);
    EXPECT_EQ(sections[1].at("channels"), "2");
    EXPECT_EQ(std::stoi(sections[1].at("sample_rate")), c.rate);
    EXPECT_NEAR(std::stod(sections[2].at("duration")), c.seconds, 1.0 / 20);
  }
}

TEST_F(VideoVerb, LosslessSoundTrackIsTheRangeSampleForSample) {
  const std::string out = dir.file("exact.mkv");
  const Outcome r = info("--video '" + source + "' '" + out + "' --size 64x64 --fps 25 --from 0.2 --to 1.1");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<float> want = soxRange(0.2, 0.9), got = ffmpegSound(out);
  ASSERT_EQ(got.size(), want.size());
  size_t differ = 0;
  for (size_t i = 0; i < want.size(); i++) differ += got[i] != want[i];
  EXPECT_EQ(differ, 0u);
}

TEST_F(VideoVerb, AacSoundTrackMatchesTheRangeInStep) {
  const std::string out = dir.file("aac.mp4");
  const Outcome r = info("--video '" + source + "' '" + out + "' --size 64x64 --fps 25 --from 0.25 --to 1.25");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<float> want = soxRange(0.25, 1.0), got = ffmpegSound(out);
  // The decoder may give up to one AAC frame of padding at the end, never less than the range.
  ASSERT_GE(got.size(), want.size());
  ASSERT_LE(got.size(), want.size() + 2 * 1024);
  // In step to the sample: the error is least with no shift, and small there (AAC at 192 kb/s
  // keeps two steady sines about 40 dB above its noise; 20 dB leaves room).
  auto errorAt = [&](long lag) {
    double e = 0, s = 0;
    for (size_t i = 1024; i + 1024 < want.size() / 2; i++) {
      for (size_t c = 0; c < 2; c++) {
        const double w = want[2 * i + c], g = got[2 * (i + lag) + c];
        e += (w - g) * (w - g);
        s += w * w;
      }
    }
    return e / s;
  };
  const double atZero = errorAt(0);
  EXPECT_LT(atZero, 0.01);
  for (long lag : {-512L, -64L, -8L, -1L, 1L, 8L, 64L, 512L}) EXPECT_GT(errorAt(lag), atZero) << "shifted by " << lag;
}

// The pictures of a video as ffmpeg decodes them: RGB, 3 bytes a pixel, one vector a picture.
std::vector<std::vector<unsigned char>> decodePictures(const std::string &video, const std::string &raw, int w, int h) {
  std::vector<std::vector<unsigned char>> pictures;
  if (!testutil::run("ffmpeg -v error -y -i '" + video + "' -map 0:v -f rawvideo -pix_fmt rgb24 '" + raw + "'"))
    return pictures;
  const std::vector<unsigned char> bytes = testutil::read_file(raw);
  const size_t one = static_cast<size_t>(w) * h * 3;
  for (size_t at = 0; at + one <= bytes.size(); at += one)
    pictures.emplace_back(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + one));
  return pictures;
}

// Whether a pixel has the trail's colours, which the map's never take: the map's red to cyan
// (dimmed by fog or not) has green equal to blue and red plus green at most full; the trail's
// pink to magenta has green well below blue, and its newest points are white. The margins
// leave room for the encoder's colour loss.
bool trailColoured(const unsigned char *rgb) {
  const int r = rgb[0], g = rgb[1], b = rgb[2];
  return b - g > 60 || (r > 200 && g > 200 && b > 200);
}

// Where the trail's pixels of a picture lie: how many, and the box around them.
struct TrailSpread {
  int pixels = 0;
  int left = 1 << 30, right = -1, top = 1 << 30, bottom = -1;
  int width() const { return pixels ? right - left + 1 : 0; }
  int height() const { return pixels ? bottom - top + 1 : 0; }
};

TrailSpread spreadOf(const std::vector<unsigned char> &rgb, int w, int h) {
  TrailSpread s;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      if (trailColoured(&rgb[(static_cast<size_t>(y) * w + x) * 3])) {
        s.pixels++;
        s.left = std::min(s.left, x);
        s.right = std::max(s.right, x);
        s.top = std::min(s.top, y);
        s.bottom = std::max(s.bottom, y);
      }
  return s;
}

TEST_F(VideoVerb, TrailFollowsTheSoundSilentThenLoud) {
  // Two seconds of silence, then two of a loud sine, that sox writes. The sine's points lie on
  // an ellipse around the origin, not in front of it, so that the map hides no trail at the origin.
  const std::string quiet = dir.file("quiet-then-loud.wav");
  ASSERT_TRUE(testutil::run("sox -D -n -r 8000 -c 1 -b 16 '" + dir.file("silence.wav") +
                            "' trim 0 2 2>/dev/null && sox -D -n -r 8000 -c 1 -b 16 '" + dir.file("loud.wav") +
                            "' synth 2 sine 300 vol 0.8 2>/dev/null && sox '" + dir.file("silence.wav") + "' '" +
                            dir.file("loud.wav") + "' '" + quiet + "'"));
  const int w = 160, h = 120, fps = 10;
  const std::string out = dir.file("trail.mkv");
  const Outcome r = info("--video '" + quiet + "' '" + out + "' --size 160x120 --fps 10 --point-size 2 --trail 100");
  ASSERT_EQ(r.status, 0) << r.err;
  const auto pictures = decodePictures(out, dir.file("pictures.rgb"), w, h);
  ASSERT_EQ(pictures.size(), 4u * fps);
  for (size_t i = 1; i < pictures.size(); i++) {
    if (i == 2u * fps) continue; // the picture at 2 s shows the trail of the silence's end
    SCOPED_TRACE("picture " + std::to_string(i));
    const TrailSpread s = spreadOf(pictures[i], w, h);
    if (i < 2u * fps) {
      // Silence: every triple is (0, 0, 0), at the middle of the picture.
      ASSERT_GT(s.pixels, 0);
      EXPECT_LE(s.width(), 10);
      EXPECT_LE(s.height(), 10);
      EXPECT_LE(std::abs((s.left + s.right) / 2 - w / 2), 4);
      EXPECT_LE(std::abs((s.top + s.bottom) / 2 - h / 2), 4);
    } else {
      EXPECT_GT(s.pixels, 200);
      EXPECT_GT(s.width(), w / 3);
      EXPECT_GT(s.height(), h / 3);
    }
  }
}

TEST_F(VideoVerb, PictureIsThePngOfTheSameMoment) {
  // Sweeps, so that each moment's trail is its own.
  const std::string sweep = dir.file("sweep.wav");
  ASSERT_TRUE(testutil::run("sox -D -n -r 22050 -c 2 -b 16 '" + sweep +
                            "' synth 1.5 sine 100-3000 sine 2000-50 vol 0.8 2>/dev/null"));
  const int w = 200, h = 150, fps = 10;
  const std::string options = " --point-size 2 --axes --log --trail 200 --from 0.2";
  const std::string out = dir.file("moments.mkv");
  const Outcome r = info("--video '" + sweep + "' '" + out + "' --size 200x150 --fps 10" + options);
  ASSERT_EQ(r.status, 0) << r.err;
  const auto pictures = decodePictures(out, dir.file("pictures.rgb"), w, h);
  ASSERT_EQ(pictures.size(), 13u);
  // The PNG at the moment of picture i (0.2 s + i / fps) through ffmpeg's own PNG reader.
  auto png = [&](double at) {
    const std::string image = dir.file("at.png");
    const Outcome p = info("--png '" + sweep + "' '" + image + "' --size 200x150" + options + " --at " +
                           std::to_string(at));
    EXPECT_EQ(p.status, 0) << p.err;
    const auto decoded = decodePictures(image, dir.file("png.rgb"), w, h);
    return decoded.empty() ? std::vector<unsigned char>() : decoded[0];
  };
  // Mean absolute difference of the pixels' luma, in levels of 255: the video keeps the luma of
  // every pixel but the colour of each 2x2 square only (4:2:0), which tiny points of different
  // colours side by side lose most of, and the luma computed back from the decoded colours is
  // the encoded luma whatever the colour lost.
  auto difference = [](const std::vector<unsigned char> &a, const std::vector<unsigned char> &b) {
    if (a.size() != b.size() || a.empty()) return 255.0;
    auto luma = [](const unsigned char *p) { return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]; };
    double sum = 0;
    for (size_t k = 0; k < a.size(); k += 3) sum += std::fabs(luma(&a[k]) - luma(&b[k]));
    return sum / (a.size() / 3);
  };
  for (int i : {3, 9}) {
    SCOPED_TRACE("picture " + std::to_string(i));
    const std::vector<unsigned char> same = png(0.2 + double(i) / fps), other = png(0.2 + double(i + 2) / fps);
    const double near = difference(pictures[static_cast<size_t>(i)], same);
    const double far = difference(pictures[static_cast<size_t>(i)], other);
    EXPECT_LT(near, 3.0) << "another moment: " << far;
    // The measure tells moments apart: another moment's picture differs more.
    EXPECT_GT(far, 2 * near);
  }
}

// What a wrong request gets: its status, a word of its one-line message, and never a file.
struct BadCase {
  const char *what;
  std::string args; // after the source; OUT is named in it
  int status;
  const char *says;
};

TEST_F(VideoVerb, BadInputSaysWhyAndLeavesNoFile) {
  const std::string garbage = dir.file("garbage.wav");
  testutil::write_file(garbage, std::string("RIFF\x10\0\0\0WAVEfmt \x02\0\0\0\0\0", 22));
  const std::string notADir = dir.file("plain");
  testutil::write_file(notADir, std::string("x"));
  const std::vector<BadCase> cases = {
      {"unwritable", "'" + source + "' '" + notADir + "/x.mp4'", 1, "cannot write"},
      {"no folder", "'" + source + "' '" + dir.file("none/x.mp4") + "'", 1, "cannot write"},
      {"unknown container", "'" + source + "' '" + dir.file("x.avi") + "'", 2, ".mp4"},
      {"odd size", "'" + source + "' '" + dir.file("x.mp4") + "' --size 161x120", 2, "even"},
      {"less than a picture", "'" + source + "' '" + dir.file("x.mp4") + "' --from 0.5 --to 0.52 --fps 25", 1,
       "shorter than one picture"},
      {"empty range", "'" + source + "' '" + dir.file("x.mp4") + "' --from 2", 1, "shorter than one picture"},
      {"no such file", "'" + dir.file("missing.wav") + "' '" + dir.file("x.mp4") + "'", 1, "missing.wav"},
      {"unreadable", "'" + garbage + "' '" + dir.file("x.webm") + "'", 1, "garbage.wav"},
      {"bad fps", "'" + source + "' '" + dir.file("x.mp4") + "' --fps 0", 2, "--fps"},
      {"one name", "'" + source + "'", 2, "--video"},
  };
  const std::set<std::string> before = listing(dir.path());
  for (const BadCase &c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome r = info("--video " + c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(listing(dir.path()), before);
  }
}

} // namespace
