// Maps of a part of a sound (a range, a channel, a delay) against a plain count written here over
// the samples sox decodes; the last block's real frames only; the envelope gathered in the map's
// pass; the suggested delay through trivorn-info.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "MapBuild.h"
#include "SoundPart.h"
#include "map_expect.h"
#include "mapper_util.h"

namespace {

using mapper::Channels;
using mapper::SoundPart;

// The channel a part counts, made from sox's samples: one, or mid/side of the first two.
std::vector<double> derived(const std::vector<std::vector<double> > &ch, Channels kind, int c) {
  if (kind == Channels::One) return ch[size_t(c)];
  std::vector<double> out(ch[0].size());
  const double sign = kind == Channels::Mid ? 1.0 : -1.0;
  for (size_t i = 0; i < out.size(); i++) out[i] = (ch[0][i] + sign * ch[1][i]) / 2.0;
  return out;
}

double hundredths(double v) { return std::rint(v * 100.0) / 100.0; }

// The plain count: delay 1, blocks of 256 from the range's start, each block's triples but its
// last (as addBuffer counts); a longer delay, every (s[n], s[n+d], s[n+2d]) within the range.
void countPlain(mapref::Counts &counts, const std::vector<double> &s, long long from, long long to, int d) {
  if (d == 1) {
    for (long long b = from; b < to; b += 256) mapref::addBuffer(counts, s.data() + b, int(std::min(256LL, to - b)));
    return;
  }
  for (long long n = from; n + 2 * d < to; n++) {
    const QList<double> key{hundredths(s[size_t(n)]), hundredths(s[size_t(n + d)]), hundredths(s[size_t(n + 2 * d)])};
    counts[key]++;
  }
}

mapref::Counts plainPart(const std::vector<std::vector<double> > &ch, const SoundPart &p) {
  mapref::Counts counts;
  const long long to = p.to < 0 ? (long long)ch[0].size() : p.to;
  if (p.channels == Channels::All) {
    if (p.delay == 1) {
      // Channel after channel within each block, as the map is fed.
      for (long long b = p.from; b < to; b += 256)
        for (const auto &c : ch) mapref::addBuffer(counts, c.data() + b, int(std::min(256LL, to - b)));
    } else {
      for (const auto &c : ch) countPlain(counts, c, p.from, to, p.delay);
    }
  } else {
    countPlain(counts, derived(ch, p.channels, p.channel), p.from, to, p.delay);
  }
  return counts;
}

SoundPart part(long long from, long long to, Channels kind, int channel, int delay) {
  SoundPart p;
  p.from = from;
  p.to = to;
  p.channels = kind;
  p.channel = channel;
  p.delay = delay;
  return p;
}

class SoundPartTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    dir = new testutil::TempDir;
    // Known content, the two channels apart: a 220 Hz sine on the left, a 331 Hz one at another
    // level on the right; 1000 frames: three whole blocks and 232 frames.
    ASSERT_TRUE(mappertest::sox("-D -r 8000 -c 2 -n -b 16 '" + dir->file("stereo.wav") +
                                "' synth 1000s sine 220 sine 331 remix 1v0.7 2v0.4"));
    channels = new std::vector<std::vector<double> >(mappertest::decodedBySox(dir->file("stereo.wav"), 2));
  }
  static void TearDownTestSuite() {
    delete channels;
    delete dir;
  }
  static testutil::TempDir *dir;
  static std::vector<std::vector<double> > *channels;
};
testutil::TempDir *SoundPartTest::dir = nullptr;
std::vector<std::vector<double> > *SoundPartTest::channels = nullptr;

TEST_F(SoundPartTest, MapsAgainstThePlainCount) {
  ASSERT_EQ((*channels)[0].size(), 1000u);
  // Both channels differ: the left's and the right's levels and pitches are apart, so mid and side
  // both hold something and each differs from either channel.
  struct Case {
    const char *name;
    SoundPart part;
  } cases[] = {
      {"the whole, every channel (as always)", SoundPart()},
      {"from the first frame, across a block edge", part(0, 300, Channels::All, 0, 1)},
      {"up to the last frame, from within a block", part(700, 1000, Channels::All, 0, 1)},
      {"across two block edges, the right channel", part(250, 530, Channels::One, 1, 1)},
      {"two frames: no triple", part(500, 502, Channels::All, 0, 1)},
      {"an empty range", part(400, 400, Channels::All, 0, 1)},
      {"mid of the whole", part(0, -1, Channels::Mid, 0, 1)},
      {"side of a range", part(123, 877, Channels::Side, 0, 1)},
      {"delay 7, every channel, along the whole", part(0, -1, Channels::All, 0, 7)},
      {"delay 40, mid, first to last frame of a range", part(5, 995, Channels::Mid, 0, 40)},
      {"delay 300, side: fewer triples than frames", part(0, -1, Channels::Side, 0, 300)},
      {"delay larger than the range", part(100, 300, Channels::All, 0, 150)},
      {"delay that just fits: one triple", part(100, 301, Channels::One, 0, 100)},
  };
  Sound sound;
  ASSERT_TRUE(sound.open(QString::fromStdString(dir->file("stereo.wav"))));
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    SoundMap map;
    ASSERT_TRUE(mapper::buildSoundMap(sound, map, c.part));
    mapref::Counts want = plainPart(*channels, c.part);
    mapexpect::expectSameCounts(map.counts, want);
    mapexpect::expectSameColours(map, want);
  }
  // The cases that count nothing give an empty map, not a failure.
  SoundMap none;
  ASSERT_TRUE(mapper::buildSoundMap(sound, none, part(500, 502, Channels::All, 0, 1)));
  EXPECT_TRUE(none.points.isEmpty());
  EXPECT_EQ(none.maxCount, 0);
}

TEST_F(SoundPartTest, ResolvingAgainstTheSound) {
  std::string note;
  // A channel the sound lacks, and mid of a mono sound, count every channel and say so.
  SoundPart r = mapper::resolvePart(part(0, -1, Channels::One, 2, 1), 1000, 2, &note);
  EXPECT_EQ(r.channels, Channels::All);
  EXPECT_EQ(note, "channel 3 of a 2-channel sound: every channel counted");
  r = mapper::resolvePart(part(0, -1, Channels::Mid, 0, 1), 1000, 1, &note);
  EXPECT_EQ(r.channels, Channels::All);
  EXPECT_EQ(note, "mid of a 1-channel sound: every channel counted");
  // The range within the sound; an end before the start is empty.
  r = mapper::resolvePart(part(-5, 5000, Channels::Side, 0, 0), 1000, 2, &note);
  EXPECT_EQ(r.from, 0);
  EXPECT_EQ(r.to, 1000);
  EXPECT_EQ(r.delay, 1);
  EXPECT_TRUE(note.empty());
  r = mapper::resolvePart(part(700, 300, Channels::All, 0, 1), 1000, 2);
  EXPECT_EQ(r.to - r.from, 0);
  // Spellings of the channel, both ways.
  for (const char *text : {"all", "mid", "side", "1", "2", "8192"}) {
    SoundPart p;
    ASSERT_TRUE(mapper::parseChannel(text, p)) << text;
    EXPECT_EQ(mapper::channelName(p), text);
  }
  for (const char *text : {"", "0", "8193", "-1", "left", "1.5", " 1", "ALL"}) {
    SoundPart p;
    EXPECT_FALSE(mapper::parseChannel(text, p)) << text;
  }
}

TEST_F(SoundPartTest, EnvelopeGatheredInTheWholeMapsPass) {
  Sound sound;
  ASSERT_TRUE(sound.open(QString::fromStdString(dir->file("stereo.wav"))));
  SoundMap map;
  analysis::Envelope envelope;
  ASSERT_TRUE(mapper::buildSoundMap(sound, map, SoundPart(), mapper::KeepGoing(), mapper::OnUnreadable::CountIt, &envelope));
  ASSERT_EQ(envelope.chans(), 2);
  ASSERT_EQ(envelope.frames(), 1000);
  // Windows of whole buckets, the first and the last frame included: exactly the extremes of
  // the samples sox decodes.
  const long long b = envelope.bucketFrames();
  for (int c = 0; c < 2; c++)
    for (long long from : {0LL, 3 * b, 1000 - 5 * b}) {
      const long long to = std::min(1000LL, from + 5 * b);
      const auto &s = (*channels)[size_t(c)];
      const auto mm = std::minmax_element(s.begin() + from, s.begin() + to);
      const analysis::MinMax got = envelope.range(c, from, to);
      EXPECT_FLOAT_EQ(got.min, float(*mm.first)) << c << " " << from;
      EXPECT_FLOAT_EQ(got.max, float(*mm.second)) << c << " " << from;
    }
  // A part is no whole pass: the envelope is left as it was.
  analysis::Envelope untouched;
  ASSERT_TRUE(mapper::buildSoundMap(sound, map, part(10, 900, Channels::All, 0, 1), mapper::KeepGoing(),
                                    mapper::OnUnreadable::CountIt, &untouched));
  EXPECT_EQ(untouched.chans(), 0);
}

// The frames the file has, and no others: a last partial block adds no triples of zeros.
TEST(PaddingMend, OnlyTheFileFramesAreCounted) {
  testutil::TempDir dir;
  const std::string source = std::string(getenv("TRIVORN_SOURCE_DIR") ? getenv("TRIVORN_SOURCE_DIR") : ".");
  // 28 samples of a sine that never stays at zero: 25 triples, none of them the origin.
  ASSERT_TRUE(mappertest::sox("-D -r 8000 -c 1 -n -b 16 '" + dir.file("short.wav") + "' synth 28s sine 300 vol 0.6"));
  struct Case {
    const char *name;
    std::string path;
    int highest;     // the true highest count
    long long total; // triples counted
  } cases[] = {
      {"28 samples", dir.file("short.wav"), -1, 25},
      {"the bundled sweep", source + "/examples/sweep.aiff", 23, -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Sound sound;
    ASSERT_TRUE(sound.open(QString::fromStdString(c.path)));
    SoundMap map;
    ASSERT_TRUE(mapper::buildSoundMap(sound, map));
    if (c.highest >= 0) {
      EXPECT_EQ(map.maxCount, c.highest);
    }
    long long total = 0;
    for (int v : map.counts) total += v;
    if (c.total >= 0) {
      EXPECT_EQ(total, c.total);
    }
    // The origin only as often as the file's samples make it: the plain count says how often.
    const auto ch = mappertest::decodedBySox(c.path, sound.chans);
    int origin = 0;
    for (const auto &s : ch)
      for (size_t b = 0; b < s.size(); b += 256) {
        const size_t end = std::min(s.size(), b + 256);
        for (size_t i = b; i + 3 < end; i++)
          if (hundredths(s[i]) == 0 && hundredths(s[i + 1]) == 0 && hundredths(s[i + 2]) == 0) origin++;
      }
    const auto at = map.counts.constFind(QList<double>{0.0, 0.0, 0.0});
    EXPECT_EQ(at == map.counts.constEnd() ? 0 : at.value(), origin);
  }
}

} // namespace
