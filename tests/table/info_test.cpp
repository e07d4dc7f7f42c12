// trivorn-info in its three forms, with sox as the independent decoder.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "test_util.h"

using namespace fixtures;
using testutil::TempDir;
using testutil::read_file;
using testutil::write_file;

namespace {

// Holds one run of trivorn-info: its exit status and the full text of standard output and standard
// error. The status stays -1 when the shell did not exit normally, and no expected status in these
// tests is -1.
struct Result {
  int status = -1;
  std::string out, err;
};

// Wraps the text in single quotes for the shell. Each quote inside becomes '\'' (close, escaped
// quote, reopen), so it's turns into 'it'\''s' and any path passes through system() as one word.
std::string quote(const std::string &s)
{
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Each test gets a fresh TempDir, and the tests' runs write all their files there. The path of the
// program comes from TRIVORN_BINARY_DIR, which the test runner sets.
class TrivornInfo : public ::testing::Test {
protected:
  void SetUp() override
  {
    const char *bin = getenv("TRIVORN_BINARY_DIR");
    // ASSERT in SetUp ends the test before any run when the variable is missing, so no command is
    // built from a null pointer.
    ASSERT_NE(bin, nullptr) << "run through ctest";
    program = std::string(bin) + "/app/trivorn-info";
  }

  // Runs trivorn-info with the arguments (already quoted) under TZ=UTC in the C locale, in the
  // folder `in` when one is given.
  Result info(const std::string &args, const std::string &in = std::string())
  {
    // Both streams go to fixed names in the temporary folder, so each call overwrites the previous
    // run's files. They are read back before the function returns.
    std::string out = dir.file("stdout"), err = dir.file("stderr");
    // The "cd ... &&" prefix lets bare names such as a.wav resolve inside the given folder. TZ and
    // LC_ALL pin the "written:" date and the number format, so the text can be compared exactly.
    std::string cmd = (in.empty() ? "" : "cd " + quote(in) + " && ") + "TZ=UTC LC_ALL=C " + quote(program) + " " +
                      args + " >" + quote(out) + " 2>" + quote(err);
    Result r;
    int raw = system(cmd.c_str());
    // system() returns a wait status rather than the exit code. A run ended by a signal gives -1
    // here, which fails every status check.
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    auto o = read_file(out), e = read_file(err);
    r.out.assign(o.begin(), o.end());
    r.err.assign(e.begin(), e.end());
    return r;
  }

  // Makes a sound file with sox from nothing (-n) through the synth effect, with -D so that no
  // dither noise is added. It returns the path even when sox fails, because EXPECT_TRUE does not
  // stop the test; the later checks then fail on the missing or empty file.
  std::string sox_file(const std::string &name, const std::string &options, const std::string &synth)
  {
    std::string path = dir.file(name);
    std::string cmd = "sox -D -n " + options + " " + quote(path) + " synth " + synth + " 2>/dev/null";
    EXPECT_TRUE(testutil::run(cmd)) << cmd;
    return path;
  }

  // What sox decodes, as 64-bit floats.
  std::vector<double> sox_samples(const std::string &path)
  {
    // -t f64 writes headerless 64-bit floats. One file name is reused for every call, so each call
    // overwrites the previous decode.
    std::string raw = dir.file("sox.f64");
    std::string cmd = "sox " + quote(path) + " -t f64 " + quote(raw) + " 2>/dev/null";
    EXPECT_TRUE(testutil::run(cmd)) << cmd;
    return as_doubles(read_file(raw));
  }

  // Reads the bytes as host-order doubles. Trailing bytes short of 8 are dropped, so 20 bytes give
  // 2 values. memcpy is skipped when there is nothing to copy.
  static std::vector<double> as_doubles(const std::vector<unsigned char> &bytes)
  {
    std::vector<double> v(bytes.size() / 8);
    if (!v.empty()) memcpy(v.data(), bytes.data(), v.size() * 8);
    return v;
  }
  // This overload takes the standard output text of --samples, which is raw doubles held in a
  // std::string.
  static std::vector<double> as_doubles(const std::string &bytes)
  {
    return as_doubles(std::vector<unsigned char>(bytes.begin(), bytes.end()));
  }

  TempDir dir;
  std::string program;
};

// Sets both the access time and the modification time to t, with zero nanoseconds. ASSERT here
// returns only from this helper, so a caller keeps running after a failure.
void set_mtime(const std::string &path, time_t t)
{
  timespec times[2] = {{t, 0}, {t, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

} // namespace

// ---------------------------------------------------------------- the info text

TEST_F(TrivornInfo, PrintsTheInfoTextOfEachFile)
{
  // 0.5 s at 8000 Hz is 4000 frames, the samples=4000 and length 0.500000 expected below.
  std::string tone = sox_file("tone.wav", "-r 8000 -c 1 -b 16", "0.5 sine 440");
  // A fixed modification time makes the "written:" line constant under TZ=UTC.
  set_mtime(tone, 1700000000);
  Result r = info(quote(tone));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, tone + ":\n"
                          "sampleRate: 8000\n"
                          "chans: 1\n"
                          "length: 0.500000\n"
                          "samples=4000\n"
                          "header type: RIFF\n"
                          "sample type: little endian short (16 bits)\n"
                          "written: Tue 14-Nov-2023 22:13 UTC\n");
  EXPECT_EQ(r.err, "");

  std::string chord = sox_file("chord.aiff", "-r 22050 -c 2 -b 16", "0.25 sine 300 sine 500");
  // With two files, each info text after the first is preceded by a blank line, hence the search
  // for "\n\n" before the chord's name.
  r = info(quote(tone) + " " + quote(chord));
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("\n\n" + chord + ":\nsampleRate: 22050\nchans: 2\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\nheader type: AIFF\nsample type: big endian short (16 bits)\n"), std::string::npos);
  EXPECT_NE(r.out.find("\ncomment: Processed by SoX\n"), std::string::npos);
}

TEST_F(TrivornInfo, ReportsFilesItCannotReadAndFailsAtTheEnd)
{
  std::string good = sox_file("good.wav", "-r 8000 -c 1 -b 16", "0.1 sine 440");
  std::string bad = dir.file("bad.wav");
  // A RIFF magic with a chunk size of 4, followed by bytes that are not a known form type, so the
  // header cannot be read.
  write_file(bad, cat({bytes("RIFF"), Bytes{4, 0, 0, 0}, bytes("ABCDxxxxxxxx")}));
  std::string missing = dir.file("missing.wav");

  // The bad file comes first and the missing one last. A failing file must not stop the files
  // after it, and the exit status of 1 reflects the failures only at the end.
  Result r = info(quote(bad) + " " + quote(good) + " " + quote(missing));
  EXPECT_EQ(r.status, 1);
  // rfind(x, 0) == 0 is a starts-with test: standard output holds nothing before the good file's
  // text.
  EXPECT_EQ(r.out.rfind(good + ":\nsampleRate: 8000\n", 0), 0u) << "only the good file on standard output: " << r.out;
  // The bad path appears twice: once in the program's own prefix and once inside the reader's
  // message.
  EXPECT_NE(r.err.find("trivorn-info: " + bad + ": " + bad + ": unrecognized \"RIFF\" (i.e. 'wave') header\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("trivorn-info: " + missing + ": No such file or directory\n"), std::string::npos) << r.err;
  // The header that cannot be read is reported once, however often it was asked about.
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
}

TEST_F(TrivornInfo, Usage)
{
  struct Case {
    std::string args;
    int status;
    const char *text; // in standard output (status 0) or standard error
  };
  // Runs happen in the current folder of the test runner, so names like a.wav need not exist. Each
  // status-2 case must fail on its words before any file is opened.
  const Case cases[] = {
      {"--help", 0, "--samples FILE"},
      {"", 2, "no sound file given"},
      {"--frobnicate x.wav", 2, "unknown or repeated option --frobnicate"},
      {"--samples", 2, "no sound file given"},
      {"--map a.wav b.wav", 2, "--map takes exactly one file"},
      {"--samples --map a.wav", 2, "unknown or repeated option --map"},
      {"--map --from x a.wav", 2, "--from takes a time in seconds, such as 1.5 (see --help)"},
      {"--map --to -1 a.wav", 2, "--to takes a time in seconds"},
      {"--map --from 1 --from 2 a.wav", 2, "--from given twice"},
      {"--map --channel left a.wav", 2, "--channel takes all, mid, side or a channel number from 1"},
      {"--map --channel 0 a.wav", 2, "--channel takes all"},
      {"--map --delay 0 a.wav", 2, "--delay takes a number of samples from 1 to 100000"},
      {"--map a.wav --delay", 2, "--delay takes"},
      {"--samples --delay 2 a.wav", 2, "--from, --to, --channel and --delay go with --map, --png or --suggest-delay"},
      {"--suggest-delay", 2, "no sound file given"},
  };
  // The --help text is looked for on standard output and every error on standard error. The line
  // count then requires that each usage error is exactly one line.
  for (const Case &c : cases) {
    Result r = info(c.args);
    EXPECT_EQ(r.status, c.status) << c.args;
    const std::string &where = c.status == 0 ? r.out : r.err;
    EXPECT_NE(where.find(c.text), std::string::npos) << c.args << ": " << where;
    // A usage error is one line.
    if (c.status == 2) {
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.args << ": " << r.err;
    }
  }
}

// Every verb's words are walked alike: "--" ends the options where the verb has it, a value
// missing at the end, a repeated option, an unknown one after the names, and the first fault is
// the one told. The whole message counts: scripts read it.
TEST_F(TrivornInfo, EachVerbsWords)
{
  struct Case {
    const char *args;
    int status;
    const char *said; // 2: the usage error; 1: the line on standard error after "trivorn-info: "
  };
  // The full standard error is compared. Cases with status 1 are errors from opening files and
  // have no "(see --help)" tail. "-- -x.wav --map" shows that after "--" even an option name is
  // taken as a file name.
  const Case cases[] = {
      // The verbs of one file, and the info text of many.
      {"--map a.wav --delay", 2, "--delay takes a number of samples from 1 to 100000"},
      {"--map --from", 2, "--from takes a time in seconds, such as 1.5"},
      {"--map a.wav --frob", 2, "unknown or repeated option --frob"},
      {"--map a.wav --to 1 --to 2", 2, "--to given twice"},
      {"--map --map a.wav", 2, "unknown or repeated option --map"},
      {"--map --channel 0 --frob a.wav", 2, "--channel takes all, mid, side or a channel number from 1"},
      {"a.wav --png x.png", 2, "unknown or repeated option --png"},
      {"--map --record x.wav", 2, "unknown or repeated option --record"},
      {"--list-inputs a.wav", 2, "unknown or repeated option --list-inputs"},
      {"--frob --help", 2, "unknown or repeated option --frob"},
      {"--help --frob", 0, ""},
      {"-h", 0, ""},
      {"--", 2, "no sound file given"},
      {"-- --help", 1, "--help: No such file or directory"},
      {"--map -- -x.wav", 1, "-x.wav: No such file or directory"},
      {"--map a.wav -- --frob", 2, "--map takes exactly one file"},
      {"-- -x.wav --map", 1, "-x.wav: No such file or directory\ntrivorn-info: --map: No such file or directory"},
      // --png
      {"--png a.wav", 2, "--png takes a sound file and an image file"},
      {"--png a.wav x.png extra.png", 2, "--png takes a sound file and an image file"},
      {"--png a.wav x.png --zoom", 2, "--zoom takes a distance of 1 to 8"},
      {"--png a.wav x.png --size", 2, "--size takes WxH, each side 1 to 8192 pixels"},
      {"--png a.wav x.png --turn 1,2", 2, "--turn takes three angles in degrees, X,Y,Z"},
      {"--png a.wav x.png --point-size 5", 2, "--point-size takes 1 to 4"},
      {"--png a.wav x.png --at", 2, "--at takes a time in seconds within the sound"},
      {"--png a.wav x.png --trail 10", 2, "--trail takes 20 to 1000 milliseconds"},
      {"--png a.wav x.png --from 1 --from 1", 2, "--from given twice"},
      {"--png a.wav x.png --frob", 2, "unknown option --frob for --png"},
      {"--png a.wav -- x.png", 2, "unknown option -- for --png"},
      {"--png --help", 2, "unknown option --help for --png"},
      {"--png --zoom 9 a.wav x.png --frob", 2, "--zoom takes a distance of 1 to 8"},
      {"--png a.wav x.png --zoom 2 --zoom 3 --axes --axes --trail 50", 2, "--trail goes with --at"},
      // --video
      {"--video a.wav", 2, "--video takes a sound file and a video file"},
      {"--video a.wav x.mp4 --fps", 2, "--fps takes a whole number of pictures a second, 1 to 240"},
      {"--video a.wav x.mp4 --fps 2.5", 2, "--fps takes a whole number of pictures a second, 1 to 240"},
      {"--video a.wav x.mp4 --spin", 2, "--spin takes degrees a second, -3600 to 3600"},
      {"--video a.wav x.mp4 --trail 2000", 2, "--trail takes 20 to 1000 milliseconds"},
      {"--video a.wav x.mp4 --zoom 0", 2, "--zoom takes a distance of 1 to 8"},
      {"--video a.wav x.mp4 --delay 2 --delay", 2, "--delay takes a number of samples from 1 to 100000"},
      {"--video a.wav x.mp4 --legend", 2, "unknown option --legend for --video"},
      {"--video a.wav -- x.mp4", 2, "unknown option -- for --video"},
      {"--video a.wav x.mp4 --fps 30 --fps 0", 2, "--fps takes a whole number of pictures a second, 1 to 240"},
      {"--video a.wav x.avi --fps 30 --fps 24", 2, "x.avi: a video's name ends in .mp4, .m4v, .webm or .mkv"},
      {"--video a.wav x.mp4 --size 321x240", 2,
       "--size: a video's sides must be even (its colour is stored at half the size), not 321x240"},
      // --write
      {"--write a.wav", 2, "--write takes a sound file and the file to write"},
      {"--write a.wav b.wav --type", 2, "--type takes wav, rf64, w64, aiff, aifc, au, caf, ircam, nist or raw"},
      {"--write a.wav b.wav --encoding", 2, "--encoding takes s8, u8, s16, s24, s32, f32, f64, ulaw or alaw"},
      {"--write a.wav b.wav --endian", 2, "--endian takes big or little"},
      {"--write a.wav b.wav --type wav --type", 2, "--type takes wav, rf64, w64, aiff, aifc, au, caf, ircam, nist or raw"},
      {"--write a.wav b.wav --delay", 2, "--delay is not an option of --write"},
      {"--write a.wav b.wav --from x --delay 2", 2, "--from takes a time in seconds, such as 1.5"},
      {"--write a.wav b.wav --from 1 --from 2", 2, "--from given twice"},
      {"--write a.wav b.wav --frob", 2, "unknown option --frob of --write"},
      {"--write --help", 2, "unknown option --help of --write"},
      {"--write a.wav -b.xyz", 2, "unknown option -b.xyz of --write"},
      {"--write -- -a.wav -b.xyz", 2, "the type cannot be told from the name of the file to write: give --type"},
      {"--write a.wav b.wav -- --replace", 2, "--write takes a sound file and the file to write"},
      {"--write a.wav b.wav --to 1 --from 2", 2, "--to is before --from"},
      {"--write --replace -- -x.wav b.wav", 1, "-x.wav: No such file or directory"},
      // --record
      {"--record", 2, "--record takes the file to write"},
      {"--record out.wav", 2, "--record needs --seconds"},
      {"--record a.wav b.wav --seconds 1", 2, "--record takes the file to write"},
      {"--record out.wav --seconds", 2, "--seconds takes a length in seconds above 0"},
      {"--record out.wav --seconds 1 --seconds 0", 2, "--seconds takes a length in seconds above 0"},
      {"--record out.wav --seconds 1 --rate", 2, "--rate takes frames a second, 1 to 1000000"},
      {"--record out.wav --seconds 1 --channels 65", 2, "--channels takes 1 to 64"},
      {"--record out.wav --seconds 1 --device ''", 2,
       "--device takes the name of a capture device (see --list-inputs)"},
      {"--record out.xyz --seconds 1 --type", 2, "--type takes wav, rf64, w64, aiff, aifc, au, caf, ircam, nist or raw"},
      {"--record out.wav --seconds 1 --replace", 2, "unknown option --replace of --record"},
      {"--record --help", 2, "unknown option --help of --record"},
      {"--record --seconds 1 -out.xyz", 2, "unknown option -out.xyz of --record"},
      {"--record --seconds 1 -- -out.xyz", 2, "the type cannot be told from the name of the file to write: give --type"},
      {"--record -- out.wav --seconds 1", 2, "--record takes the file to write"},
  };
  // Runs inside the empty temporary folder, so any named file is missing. This is what makes the
  // status-1 cases report "No such file or directory".
  for (const Case &c : cases) {
    const Result r = info(c.args, dir.path());
    EXPECT_EQ(r.status, c.status) << c.args;
    if (c.status == 0) {
      // A status-0 case must print the usage text starting at its first byte and print nothing on
      // standard error.
      EXPECT_EQ(r.out.rfind("Usage: trivorn-info FILE...\n", 0), 0u) << c.args << ": " << r.out;
      EXPECT_EQ(r.err, "") << c.args;
    } else {
      // Usage errors (status 2) end with " (see --help)"; file errors end at the message.
      // Comparing the whole string fails on any extra line.
      const std::string tail = c.status == 2 ? " (see --help)\n" : "\n";
      EXPECT_EQ(r.err, "trivorn-info: " + std::string(c.said) + tail) << c.args;
      EXPECT_EQ(r.out, "") << c.args;
    }
  }
}

// ---------------------------------------------------------------- --samples

TEST_F(TrivornInfo, SamplesAgreeWithSox)
{
  struct Case {
    const char *name, *options, *synth;
    double tolerance; // 0: bit for bit
  };
  // A tolerance of 0 demands an exact match. The long case has more frames than one block of the
  // program, so reading crosses a block edge.
  const Case cases[] = {
      {"s16.wav", "-r 44100 -c 2 -b 16", "1.3 whitenoise", 0},
      {"u8.wav", "-r 8000 -c 1 -b 8 -e unsigned-integer", "0.7 sine 300", 0},
      {"s24.wav", "-r 48000 -c 3 -b 24", "0.2 pinknoise", 0},
      {"s16.aiff", "-r 22050 -c 2 -b 16", "0.5 sine 200 sine 3000", 0},
      {"s8.aiff", "-r 8000 -c 1 -b 8", "0.3 whitenoise", 0},
      {"ulaw.wav", "-r 8000 -c 1 -e u-law", "0.3 whitenoise", 0},
      {"alaw.wav", "-r 8000 -c 1 -e a-law", "0.3 whitenoise", 0},
      {"s16.au", "-r 8000 -c 2 -b 16", "0.3 whitenoise", 0},
      // sox holds samples as 32-bit integers: floats come back within one step of 2^-31.
      {"f32.wav", "-r 8000 -c 2 -e floating-point -b 32", "0.3 whitenoise", 1e-9},
      // More samples than one block of the program (2^21): the blocks join without a seam.
      {"long.wav", "-r 44100 -c 2 -b 8 -e unsigned-integer", "1100001s whitenoise", 0},
  };
  // Each case is generated by sox, decoded by trivorn-info --samples, and compared with sox's own
  // 64-bit decode of the same file.
  for (const Case &c : cases) {
    std::string path = sox_file(c.name, c.options, c.synth);
    Result r = info("--samples " + quote(path));
    ASSERT_EQ(r.status, 0) << c.name << ": " << r.err;
    std::vector<double> ours = as_doubles(r.out), theirs = sox_samples(path);
    // --samples writes raw 8-byte doubles, so any text or partial value on standard output shows
    // up as a size that is not a multiple of 8.
    EXPECT_EQ(r.out.size() % 8, 0u) << c.name;
    ASSERT_EQ(ours.size(), theirs.size()) << c.name;
    // Every mismatch is counted, but only the first three are reported to keep the log short. The
    // comparison is written as !(diff <= tol) so that a NaN also counts as wrong.
    size_t wrong = 0;
    for (size_t i = 0; i < ours.size(); i++)
      if (!(std::fabs(ours[i] - theirs[i]) <= c.tolerance) && wrong++ < 3)
        ADD_FAILURE() << c.name << " sample " << i << ": " << ours[i] << " vs sox " << theirs[i];
    EXPECT_EQ(wrong, 0u) << c.name;
  }
}

TEST_F(TrivornInfo, SamplesOfAnEmptyFileAreNothing)
{
  std::string path = dir.file("empty.wav");
  // A header with an empty data chunk: --samples must succeed and write nothing.
  write_file(path, wav16(2, 8000, {}));
  Result r = info("--samples " + quote(path));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
}

TEST_F(TrivornInfo, SamplesOfAnUndecodableFileFail)
{
  std::string path = dir.file("adpcm.wav");
  // A header with format code 2 and 4-bit samples, which the reader cannot turn into samples.
  write_file(path, wave({fmt(2, 1, 8000, 4), riff_chunk("data", Bytes(100, 0))}));
  Result r = info("--samples " + quote(path));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  // The reader's error text is passed on after the program's prefix and the path.
  EXPECT_NE(r.err.find("trivorn-info: " + path + ": mus_read: invalid sample type for " + path), std::string::npos)
      << r.err;
}

// ---------------------------------------------------------------- --map

namespace {

// The red-to-cyan scale of the map, channel by channel in single precision, halves rounding up.
unsigned red_to_cyan(int count, int max)
{
  // The division is done in float, as the program does. t >= 1 (count equal to the maximum) goes
  // straight to pure cyan.
  float t = static_cast<float>(count) / static_cast<float>(max);
  if (t >= 1.0f) return 0x00ffff;
  // Moves linearly from a to b in float, then adds 0.5 and truncates, so halves round up. For
  // count 1 of max 2, t = 0.5 gives red 127.5 -> 128 and green and blue 127.5 -> 128, which is
  // 808080.
  auto channel = [t](int a, int b) {
    float v = static_cast<float>(b - a) * t + static_cast<float>(a);
    return static_cast<unsigned>(static_cast<double>(v) + 0.5);
  };
  // Red sits in bits 16 to 23, green in bits 8 to 15 and blue in bits 0 to 7. Green and blue share
  // one ramp.
  return channel(255, 0) << 16 | channel(0, 255) << 8 | channel(0, 255);
}

// Builds an expected map line "x,y,z,count,rrggbb". %06x zero-pads to six hex digits, and
// colour[8] holds those six plus the terminating null.
std::string line(const char *xyz, int count, int max)
{
  char colour[8];
  snprintf(colour, sizeof colour, "%06x", red_to_cyan(count, max));
  return std::string(xyz) + "," + std::to_string(count) + "," + colour;
}

} // namespace

// 300 stereo frames: channel 0 holds 0.5, channel 1 holds -0.25. Two blocks of 256 frames; the
// second has its 44 real frames only. Each channel's block gives its frames less 3 triples:
// 253 + 41 of each level, all in the one map, and no triple of zeros the file does not have.
TEST_F(TrivornInfo, MapOfAStereoFileCountsEveryChannelInOneMap)
{
  // 16384/32768 is 0.5 and -8192/32768 is -0.25, so the printed coordinates are exact.
  std::vector<int16_t> samples;
  for (int f = 0; f < 300; f++) {
    samples.push_back(16384);
    samples.push_back(-8192);
  }
  std::string path = dir.file("map.wav");
  write_file(path, wav16(2, 8000, samples));

  Result r = info("--map " + quote(path));
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> lines;
  std::istringstream in(r.out);
  for (std::string l; std::getline(in, l);) lines.push_back(l);

  ASSERT_EQ(lines.size(), 2u) << r.out;
  // Both counts equal the largest count, so both lines get the colour 00ffff.
  std::vector<std::string> expected = {line("0.50,0.50,0.50", 294, 294), line("-0.25,-0.25,-0.25", 294, 294)};
  EXPECT_EQ(expected[0], "0.50,0.50,0.50,294,00ffff");
  // Equal counts may come in any order.
  EXPECT_TRUE(std::is_permutation(lines.begin(), lines.end(), expected.begin())) << r.out;
}

// The part's options against files sox cuts and mixes: --from/--to is the map of sox's trim of
// those frames (delay 1 counts blocks from the range's first frame), --channel N of sox's remix
// of that channel, mid and side of sox's remix at half volume written as 64-bit floats (exact).
TEST_F(TrivornInfo, PartOptionsAgainstSoxCutsAndMixes)
{
  const std::string src = dir.file("two.wav");
  // Channel 1 is a 220 Hz sine scaled by 0.7 and channel 2 a 331 Hz sine scaled by 0.4. The two
  // channels differ, so --channel 2 cannot match a map of channel 1.
  ASSERT_TRUE(testutil::run("sox -D -r 8000 -c 2 -n -b 16 " + quote(src) +
                            " synth 1.5 sine 220 sine 331 remix 1v0.7 2v0.4 2>/dev/null"));
  struct Case {
    const char *options; // trivorn-info's, on two.wav
    const char *sox;     // what sox does to two.wav for the same map
  } cases[] = {
      {"--from 0.25 --to 0.75", "trim 2000s =6000s"},
      {"--from 0.0321 --to 0.0325", "trim 257s =260s"},           // round(256.8), 260: no triple
      {"--from 0.1234", "trim 987s"},                              // round(987.2) to the end
      {"--to 1.00006", "trim 0s =8000s"},                          // round(8000.48)
      {"--channel 2 --from 0.5 --to 1", "trim 4000s =8000s remix 2"},
      {"--channel mid", "remix 1v0.5,2v0.5"},
      {"--channel side --to 0.3", "trim 0s =2400s remix 1v0.5,2v-0.5"},
  };
  for (const Case &c : cases) {
    const std::string cut = dir.file("cut.wav");
    // The cut is written as 64-bit floats, so trimming and remixing add no rounding of their own
    // before the map compares it.
    ASSERT_TRUE(testutil::run("sox -D " + quote(src) + " -e floating-point -b 64 " + quote(cut) + " " + c.sox + " 2>/dev/null"))
        << c.sox;
    Result want = info("--map " + quote(cut));
    // Only this run's status is checked. A failure in the sox-cut run would show up as differing
    // lines.
    Result got = info("--map " + std::string(c.options) + " " + quote(src));
    ASSERT_EQ(got.status, 0) << c.options << ": " << got.err;
    std::vector<std::string> a, b;
    std::istringstream ia(got.out), ib(want.out);
    for (std::string l; std::getline(ia, l);) a.push_back(l);
    for (std::string l; std::getline(ib, l);) b.push_back(l);
    // Both maps are sorted before comparing, because lines with equal counts may come out in any
    // order.
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    EXPECT_EQ(a, b) << c.options;
  }
  // A delay: the triples (s[n], s[n+tau], s[n+2 tau]) of one channel; on a 100-frame ramp each is
  // seen once, and tau of half the range leaves none.
  std::vector<int16_t> ramp;
  // 60 frames, 0 to 29500 in steps of 500. With a delay of 20 the start n runs from 0 to 19 (n +
  // 40 <= 59), giving 20 distinct triples of count 1. A delay of 30 would need n + 60 <= 59, so no
  // triple exists.
  for (int f = 0; f < 60; f++) ramp.push_back(static_cast<int16_t>(f * 500));
  const std::string rampPath = dir.file("ramp.wav");
  write_file(rampPath, wav16(1, 8000, ramp));
  Result r = info("--map --delay 20 " + quote(rampPath));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 20) << r.out;
  EXPECT_NE(r.out.find("0.00,0.31,0.61,1,"), std::string::npos) << r.out; // 0, 20 x 500, 40 x 500 / 32768
  r = info("--map --delay 30 " + quote(rampPath));
  EXPECT_EQ(r.out, "");
}

TEST_F(TrivornInfo, SuggestDelayOfASine)
{
  // A period of 80 samples: the first minimum of the mutual information lies at a quarter, 20.
  const std::string path = dir.file("sine.wav");
  // Both channels hold the same 100 Hz sine; at 8000 Hz one period is 80 samples.
  ASSERT_TRUE(testutil::run("sox -D -r 8000 -c 2 -n -b 16 " + quote(path) + " synth 3 sine 100 sine 100 2>/dev/null"));
  // --from and --to come after the file name here: they are accepted in either place.
  Result r = info("--suggest-delay " + quote(path) + " --from 1 --to 2.5");
  ASSERT_EQ(r.status, 0) << r.err;
  // atoi reads the leading number of the output, the suggested delay. It may be off by one from
  // 20.
  const int tau = atoi(r.out.c_str());
  EXPECT_NEAR(tau, 20, 1) << r.out;
  // The output goes on past the first line: a later line contains "delay ".
  EXPECT_NE(r.out.find("\ndelay "), std::string::npos) << r.out;
}

TEST_F(TrivornInfo, MapOfAnEmptyFileIsEmpty)
{
  std::string path = dir.file("empty.wav");
  // A mono file with an empty data chunk: the map must print nothing and still exit with status 0.
  write_file(path, wav16(1, 8000, {}));
  Result r = info("--map " + quote(path));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
}
