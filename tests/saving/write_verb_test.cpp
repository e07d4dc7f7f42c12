// trivorn-info --write: every header type and encoding, from sources sox made, judged by sox and
// libsndfile against their own reading of the source; the range and channel options; and bad
// input, which leaves no file behind.
#include <sys/stat.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_util.h"
#include "write_util.h"

using testutil::TempDir;
using namespace writetest;

namespace {

struct Outcome {
  int status = -1;
  std::string err;
};

bool exists(const std::string &path)
{
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

class WriteVerb : public ::testing::Test {
protected:
  void SetUp() override
  {
    const char *bin = getenv("TRIVORN_BINARY_DIR");
    ASSERT_NE(bin, nullptr) << "run through ctest";
    program = std::string(bin) + "/app/trivorn-info";
  }

  Outcome info(const std::string &args)
  {
    const std::string err = dir.file("stderr");
    const int raw = system(("LC_ALL=C '" + program + "' " + args + " 2>'" + err + "' >/dev/null").c_str());
    Outcome r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    auto e = testutil::read_file(err);
    r.err.assign(e.begin(), e.end());
    return r;
  }

  // A half second of two sines, one a channel, at 8 kHz, in sox's encoding options.
  std::string soxSource(const std::string &name, const std::string &encoding)
  {
    const std::string path = dir.file(name);
    const std::string cmd = "sox -D -n -r 8000 -c 2 " + encoding + " '" + path +
                            "' synth 0.5 sine 300 sine 1234 vol 0.9 2>/dev/null";
    EXPECT_TRUE(testutil::run(cmd)) << cmd;
    return path;
  }

  TempDir dir;
  std::string program;
};

void expectSame(const Judged &got, const Judged &want, const Channels &samples, const std::string &what)
{
  ASSERT_TRUE(got.ok) << what;
  EXPECT_EQ(got.srate, want.srate) << what;
  EXPECT_EQ(got.chans, (int)samples.size()) << what;
  EXPECT_EQ(got.framples, (long long)(samples.empty() ? 0 : samples[0].size())) << what;
  EXPECT_EQ(got.data, samples) << what;
}

// Each encoding: how sox makes a source in it, sox's options for a headerless file of it (the
// byte order follows), and libsndfile's.
struct EncodingCase {
  const char *name, *sourceName, *soxMake, *soxRaw;
  int sndfileRaw;
};
const EncodingCase encodings[] = {
    {"s8", "s8.aiff", "-e signed -b 8", "-e signed -b 8", SF_FORMAT_PCM_S8},
    {"u8", "u8.wav", "-e unsigned -b 8", "-e unsigned -b 8", SF_FORMAT_PCM_U8},
    {"s16", "s16.wav", "-e signed -b 16", "-e signed -b 16", SF_FORMAT_PCM_16},
    {"s24", "s24.wav", "-e signed -b 24", "-e signed -b 24", SF_FORMAT_PCM_24},
    {"s32", "s32.wav", "-e signed -b 32", "-e signed -b 32", SF_FORMAT_PCM_32},
    {"f32", "f32.wav", "-e float -b 32", "-e float -b 32", SF_FORMAT_FLOAT},
    {"f64", "f64.wav", "-e float -b 64", "-e float -b 64", SF_FORMAT_DOUBLE},
    {"ulaw", "ulaw.wav", "-e u-law", "-e u-law -b 8", SF_FORMAT_ULAW},
    {"alaw", "alaw.wav", "-e a-law", "-e a-law -b 8", SF_FORMAT_ALAW},
};

// Each header type with the library's code for it and the byte orders it is tried in ("" is
// the default).
struct TypeCase {
  const char *name, *extension;
  int code;
  std::vector<const char *> endians;
};
const TypeCase types[] = {
    {"wav", "wav", MUS_RIFF, {""}},        {"rf64", "rf64", MUS_RF64, {""}},   {"w64", "w64", MUS_SOUNDFORGE, {""}},
    {"aiff", "aiff", MUS_AIFF, {""}},      {"aifc", "aifc", MUS_AIFC, {"", "little"}},
    {"au", "au", MUS_NEXT, {""}},          {"caf", "caf", MUS_CAFF, {"", "little"}},
    {"ircam", "sf", MUS_IRCAM, {""}},      {"nist", "nist", MUS_NIST, {""}},  {"raw", "raw", MUS_RAW, {"big", "little"}},
};

int sampleTypeCode(const std::string &encoding, bool little)
{
  struct { const char *name; int big, little; } codes[] = {
      {"s8", MUS_BYTE, MUS_BYTE},     {"u8", MUS_UBYTE, MUS_UBYTE},       {"s16", MUS_BSHORT, MUS_LSHORT},
      {"s24", MUS_B24INT, MUS_L24INT}, {"s32", MUS_BINT, MUS_LINT},       {"f32", MUS_BFLOAT, MUS_LFLOAT},
      {"f64", MUS_BDOUBLE, MUS_LDOUBLE}, {"ulaw", MUS_MULAW, MUS_MULAW}, {"alaw", MUS_ALAW, MUS_ALAW}};
  for (auto &c : codes)
    if (encoding == c.name) return little ? c.little : c.big;
  return MUS_UNKNOWN_SAMPLE;
}

// What the judges cannot read, whoever writes it (they refuse, or misread, the same files from
// sox itself): sox has no μ-law or A-law AIFC and no A-law NIST, and reads CAF and Wave64
// through libsndfile as integers, floats scaled by their peak or not at all; libsndfile has no
// 8-bit, 24-bit or 64-bit IRCAM, and no NIST but 8 and 16-bit PCM and the companded ones.
bool soxReads(int type, const std::string &encoding)
{
  const bool companded = encoding == "ulaw" || encoding == "alaw", floating = encoding[0] == 'f';
  return !(type == MUS_AIFC && companded) && !(type == MUS_NIST && encoding == "alaw") &&
         !((type == MUS_CAFF || type == MUS_SOUNDFORGE) && floating);
}

bool sndfileReads(int type, const std::string &encoding)
{
  return !(type == MUS_IRCAM && (encoding == "s8" || encoding == "s24" || encoding == "f64")) &&
         !(type == MUS_NIST && (encoding == "s24" || encoding == "s32" || encoding[0] == 'f'));
}

// Every type in every encoding it holds, written from a source in that encoding (the encoding
// given, and the source's by default), is what the source is to sox and to libsndfile; an
// encoding a type cannot hold in either byte order is refused with error 17 and leaves nothing.
TEST_F(WriteVerb, EveryTypeAndEncodingKeepsTheSamples)
{
  for (const EncodingCase &e : encodings) {
    const std::string source = soxSource(e.sourceName, e.soxMake);
    const Judged soxSource = sox_read(source), sndSource = sndfile_read(source);
    ASSERT_TRUE(soxSource.ok && sndSource.ok) << source;
    for (const TypeCase &t : types)
      for (const char *endian : t.endians) {
        const std::string order = *endian ? endian : "default";
        const std::string out = dir.file(std::string(e.name) + "-" + order + "." + t.extension);
        const bool little = order == "little" || (order == "default" && t.code != MUS_AIFF && t.code != MUS_NEXT);
        const bool holds = *endian ? mus_header_writable(t.code, sampleTypeCode(e.name, little))
                                   : mus_header_writable(t.code, sampleTypeCode(e.name, false)) ||
                                         mus_header_writable(t.code, sampleTypeCode(e.name, true));
        // The encoding by default from the source, given by name where a byte order is asked.
        std::string args = "--write '" + source + "' '" + out + "'";
        if (*endian) args += std::string(" --encoding ") + e.name + " --endian " + endian;
        else if (t.code == MUS_RAW) args += std::string(" --encoding ") + e.name;
        const std::string what = std::string(t.name) + " " + e.name + " " + order;
        const Outcome r = info(args);
        if (!holds) {
          EXPECT_EQ(r.status, 1) << what;
          EXPECT_NE(r.err.find("(error 17"), std::string::npos) << what << ": " << r.err;
          EXPECT_FALSE(exists(out)) << what;
          continue;
        }
        ASSERT_EQ(r.status, 0) << what << ": " << r.err;
        if (t.code == MUS_RAW) {
          const std::string soxRaw = std::string("-t raw -r 8000 -c 2 ") + e.soxRaw +
                                     (order == "big" ? " -B" : " -L");
          expectSame(sox_read(out, soxRaw), soxSource, soxSource.data, what + " (sox)");
          SF_INFO raw{};
          raw.samplerate = 8000;
          raw.channels = 2;
          raw.format = SF_FORMAT_RAW | e.sndfileRaw | (order == "big" ? SF_ENDIAN_BIG : SF_ENDIAN_LITTLE);
          expectSame(sndfile_read(out, &raw), sndSource, sndSource.data, what + " (libsndfile)");
          continue;
        }
        // The type asked for (a small RF64 stays RF64), in the byte order asked for.
        EXPECT_EQ(mus_sound_header_type(out.c_str()), t.code) << what;
        if (*endian) {
          EXPECT_EQ(mus_sound_sample_type(out.c_str()), sampleTypeCode(e.name, little)) << what;
        }
        if (soxReads(t.code, e.name)) expectSame(sox_read(out), soxSource, soxSource.data, what + " (sox)");
        if (sndfileReads(t.code, e.name)) expectSame(sndfile_read(out), sndSource, sndSource.data, what + " (libsndfile)");
      }
  }
}

// --from and --to in seconds (frames round(S x rate) up to, not including, that of --to; a
// range past the end stops there), --channel N, mid and side, judged by sox's reading of the
// source: two sines at 8 kHz, written as 64-bit floats so that (L+R)/2 is exact.
TEST_F(WriteVerb, RangeAndChannelPickTheFrames)
{
  const std::string source = soxSource("two.wav", "-e signed -b 16");
  const Judged whole = sox_read(source);
  ASSERT_TRUE(whole.ok);
  const long long frames = whole.framples;
  ASSERT_EQ(frames, 4000);
  struct Case {
    const char *options;
    long long from, to;
    const char *channel;
  } cases[] = {
      {"", 0, frames, "all"},
      {"--from 0.1 --to 0.30006", 800, 2400, "all"},          // 2400.48 rounds down
      {"--from 0.10007 --to 0.2", 801, 1600, "all"},          // 800.56 rounds up
      {"--to 0.25 --channel 2", 0, 2000, "2"},
      {"--from 0.375 --to 9.5 --channel 1", 3000, frames, "1"},  // past the end
      {"--from 0.125 --channel mid", 1000, frames, "mid"},
      {"--channel side --to 0.0625", 0, 500, "side"},
      {"--from 0.25 --to 0.25", 2000, 2000, "all"},             // empty
  };
  int n = 0;
  for (const Case &c : cases) {
    const std::string out = dir.file("part" + std::to_string(n++) + ".wav");
    const Outcome r = info("--write '" + source + "' '" + out + "' --encoding f64 " + c.options);
    ASSERT_EQ(r.status, 0) << c.options << ": " << r.err;
    Channels want;
    const std::string ch = c.channel;
    auto slice = [&](int k) { return std::vector<double>(whole.data[k].begin() + c.from, whole.data[k].begin() + c.to); };
    if (ch == "all") want = {slice(0), slice(1)};
    else if (ch == "1" || ch == "2") want = {slice(ch == "1" ? 0 : 1)};
    else {
      std::vector<double> made;
      for (long long i = c.from; i < c.to; i++)
        made.push_back(ch == "mid" ? (whole.data[0][i] + whole.data[1][i]) / 2 : (whole.data[0][i] - whole.data[1][i]) / 2);
      want = {made};
    }
    Judged got = sox_read(out);
    if (c.from == c.to) {  // sox has no samples to give: the facts alone
      EXPECT_EQ(got.framples, 0) << c.options;
      EXPECT_EQ(got.chans, 2) << c.options;
      continue;
    }
    expectSame(got, whole, want, c.options);
  }
}

// What cannot be done is said, with status 2 for a wrong use and 1 for a file that cannot be
// read or written, and leaves nothing behind; an existing file stays as it was unless
// --replace, which replaces it.
TEST_F(WriteVerb, BadInputLeavesNothingBehind)
{
  const std::string source = soxSource("src.wav", "-e signed -b 16");
  const std::string mono = soxSource("mono.wav", "-e signed -b 16 -c 1");
  const std::string existing = dir.file("existing.wav");
  testutil::write_file(existing, std::string("keep me"));
  const std::string garbage = dir.file("garbage.wav");
  testutil::write_file(garbage, std::string("RIFF\x10\0\0\0WAVEfmt \xff\xff\xff\x7f", 20));
  const std::string out = dir.file("out.aiff");
  struct Case {
    std::string args;
    int status;
    const char *said;
    std::string absent;
  } cases[] = {
      {"'" + source + "' '" + dir.file("no/such/folder.wav") + "'", 1, "can't create", dir.file("no")},
      {"'" + source + "' '" + source + "/inside.wav'", 1, "can't create", source + "/inside.wav"},
      {"'" + source + "' '" + existing + "'", 1, "exists", ""},
      {"'" + source + "' '" + out + "' --encoding u8", 1, "(error 17", out},
      {"'" + source + "' '" + dir.file("out.wav") + "' --encoding s8", 1, "(error 17", dir.file("out.wav")},
      {"'" + garbage + "' '" + out + "'", 1, "garbage.wav", out},
      {"'" + dir.file("missing.wav") + "' '" + out + "'", 1, "No such file", out},
      {"'" + mono + "' '" + out + "' --channel mid", 1, "two channels", out},
      {"'" + source + "' '" + out + "' --channel 3", 1, "no channel 3", out},
      {"'" + source + "' '" + dir.file("out.xyz") + "'", 2, "--type", dir.file("out.xyz")},
      {"'" + source + "' '" + out + "' --type mp3", 2, "--type", out},
      {"'" + source + "' '" + out + "' --encoding s12", 2, "--encoding", out},
      {"'" + source + "' '" + out + "' --endian middle", 2, "--endian", out},
      {"'" + source + "' '" + out + "' --from 0.3 --to 0.2", 2, "--to", out},
      {"'" + source + "' '" + out + "' --from -1", 2, "--from", out},
      {"'" + source + "' '" + out + "' --channel 0", 2, "--channel", out},
      {"'" + source + "'", 2, "--write takes", ""},
  };
  for (const Case &c : cases) {
    const Outcome r = info("--write " + c.args);
    EXPECT_EQ(r.status, c.status) << c.args << ": " << r.err;
    EXPECT_NE(r.err.find(c.said), std::string::npos) << c.args << ": " << r.err;
    if (!c.absent.empty()) {
      EXPECT_FALSE(exists(c.absent)) << c.args;
    }
    const auto kept = testutil::read_file(existing);
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "keep me") << c.args;
  }
  // Told to, it replaces the file with the new one.
  const Outcome r = info("--write '" + source + "' '" + existing + "' --replace");
  ASSERT_EQ(r.status, 0) << r.err;
  expectSame(sox_read(existing), sox_read(source), sox_read(source).data, "replaced");
}

} // namespace
