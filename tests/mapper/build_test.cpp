// The map builder: its block loop gives exactly the map of the plain way (sox's decoding, fed in
// blocks of 256 frames per channel into the plain reference map), and its worker delivers only
// the map of the current choice.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include "MapBuild.h"
#include "MapBuilder.h"
#include "Sound.h"
#include "map_expect.h"
#include "mapper_util.h"

// What the race checker is told to overlook: Qt's event queue hands its events from thread to
// thread through atomics inside libQt5Core, built without the checker. The builder's own data
// never rides on those events: it goes through the builder's lock, which the checker sees.
extern "C" __attribute__((used)) const char *__tsan_default_suppressions() { return "race:libQt5Core.so\n"; }

namespace {

using mappertest::app;

// Feeds decoded channels as the window feeds a file: blocks of 256 frames, channel after channel,
// the last block with the frames the file has.
mapref::Counts plainCounts(const std::vector<std::vector<double> > &channels) {
  mapref::Counts counts;
  const size_t frames = channels.empty() ? 0 : channels[0].size();
  for (size_t block = 0; block < frames; block += 256)
    for (const std::vector<double> &channel : channels) {
      const int n = static_cast<int>(std::min<size_t>(256, frames - block));
      mapref::addBuffer(counts, channel.data() + block, n);
    }
  return counts;
}

struct FileCase {
  const char *name;
  const char *file;
  int chans;
  // writes the file; false when sox cannot
  bool (*write)(const std::string &path);
};

const FileCase kFiles[] = {
    {"stereo chord, a last partial block", "chord.wav", 2,
     [](const std::string &p) { return mappertest::chord(p, 1.3); }},
    {"mono noise in AIFF", "noise.aiff", 1, [](const std::string &p) { return mappertest::noise(p, 0.5, 1); }},
    {"24-bit stereo chord in AIFF", "chord24.aiff", 2,
     [](const std::string &p) { return mappertest::chord(p, 0.4, "-b 24"); }},
    {"8-bit unsigned stereo", "chord8.wav", 2, [](const std::string &p) { return mappertest::chord(p, 0.3, "-b 8"); }},
    {"300 frames: one full block and 44 frames", "short.wav", 2,
     [](const std::string &p) { return mappertest::chord(p, 300.0 / 22050.0); }},
    {"no frames at all", "empty.wav", 1,
     [](const std::string &p) { return mappertest::sox("-n -r 8000 -c 1 -b 16 '" + p + "' trim 0 0"); }},
};

TEST(BuildSoundMap, SameMapAsThePlainWay) {
  testutil::TempDir dir;
  for (const FileCase &c : kFiles) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file(c.file);
    ASSERT_TRUE(c.write(path));
    Sound sound;
    ASSERT_TRUE(sound.open(QString::fromStdString(path)));
    SoundMap map;
    ASSERT_TRUE(mapper::buildSoundMap(sound, map));
    mapref::Counts reference = plainCounts(mappertest::decodedBySox(path, c.chans));
    mapexpect::expectSameCounts(map.counts, reference);
    mapexpect::expectSameColours(map, reference);
  }
}

TEST(BuildSoundMap, StopsBeforeTheNextBlockWhenAsked) {
  testutil::TempDir dir;
  ASSERT_TRUE(mappertest::chord(dir.file("chord.wav"), 1.0));
  Sound sound;
  ASSERT_TRUE(sound.open(QString::fromStdString(dir.file("chord.wav"))));
  SoundMap map;
  std::vector<long long> asked;
  EXPECT_FALSE(mapper::buildSoundMap(sound, map, [&](long long frames) {
    asked.push_back(frames);
    return asked.size() < 4;
  }));
  EXPECT_EQ(asked, (std::vector<long long>{0, 256, 512, 768}));
  // Asked once more after the last block, with every frame read, before colouring.
  asked.clear();
  SoundMap whole;
  ASSERT_TRUE(mapper::buildSoundMap(sound, whole, [&](long long frames) {
    asked.push_back(frames);
    return true;
  }));
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked.back(), sound.frames);
  EXPECT_FALSE(whole.points.isEmpty());
  // Asked again and again while the map is put together and coloured: a stop there ends it too.
  int finishing = 0;
  SoundMap dropped;
  EXPECT_FALSE(mapper::buildSoundMap(sound, dropped, [&](long long frames) {
    return frames < sound.frames || ++finishing < 3;
  }));
  EXPECT_EQ(finishing, 3);
  // A wrapper with nothing open builds nothing.
  Sound closed;
  EXPECT_FALSE(mapper::buildSoundMap(closed, map));
}

// Runs the event loop (sleeping between events) until pred holds or a generous minute has gone.
template <typename Pred> bool waitFor(Pred pred) {
  QElapsedTimer t;
  t.start();
  while (!pred() && t.elapsed() < 60000) QTest::qWait(5);
  return pred();
}

// Lets whatever is already on its way arrive.
void settle(int ms = 200) { QTest::qWait(ms); }

class MapBuilderTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    app();
    dir = new testutil::TempDir;
    ASSERT_TRUE(mappertest::noise(dir->file("noise.wav"), 20));
    ASSERT_TRUE(mappertest::chord(dir->file("chord.wav"), 1.0));
    testutil::write_file(dir->file("text.wav"), "RIFF? no, just a few words of text\n");
  }
  static void TearDownTestSuite() {
    delete dir;
    dir = nullptr;
  }
  static QString file(const char *name) { return QString::fromStdString(dir->file(name)); }
  static SoundMap plainMap(const char *name) {
    Sound sound;
    SoundMap map;
    if (sound.open(file(name))) mapper::buildSoundMap(sound, map);
    return map;
  }
  static testutil::TempDir *dir;
};
testutil::TempDir *MapBuilderTest::dir = nullptr;

TEST_F(MapBuilderTest, DeliversTheCurrentChoiceWithRisingProgress) {
  MapBuilder builder;
  QSignalSpy ready(&builder, &MapBuilder::ready);
  QSignalSpy progress(&builder, &MapBuilder::progress);
  // The scene is handed over once, to a receiver of ready; afterwards there is none.
  std::unique_ptr<GraphScene> scene;
  QObject::connect(&builder, &MapBuilder::ready, [&] { scene = builder.takeScene(); });
  builder.build(file("chord.wav"));
  EXPECT_TRUE(builder.isBuilding());
  ASSERT_TRUE(waitFor([&] { return ready.count() > 0; }));
  EXPECT_FALSE(builder.isBuilding());
  const MapBuilder::Result result = ready.at(0).at(0).value<MapBuilder::Result>();
  EXPECT_EQ(result.path, file("chord.wav"));
  EXPECT_EQ(result.frames, 22050);
  EXPECT_GE(result.seconds, 0.0);
  const SoundMap plain = plainMap("chord.wav");
  EXPECT_EQ(result.map.counts, plain.counts);
  EXPECT_EQ(result.map.maxCount, plain.maxCount);
  // The graph's scene comes with it, prepared from the very points delivered, with their summary.
  ASSERT_TRUE(scene);
  EXPECT_TRUE(scene->isPreparedFrom(result.map.points));
  EXPECT_EQ(scene->pointCount(), result.map.points.size());
  EXPECT_EQ(scene->summary().triples, summariseMap(result.map).triples);
  EXPECT_EQ(scene->summary().distinct, result.map.points.size());
  EXPECT_FALSE(builder.takeScene());
  ASSERT_GE(progress.count(), 2);
  for (int i = 1; i < progress.count(); i++) EXPECT_GT(progress.at(i).at(0).toInt(), progress.at(i - 1).at(0).toInt());
  EXPECT_EQ(progress.last().at(0).toInt(), 100);
}

// A FLAC file cut short is mapped as far as it goes, and the result says where it ended, in the
// library's words, for the window's status bar.
TEST_F(MapBuilderTest, AStreamCutShortSaysWhereItEnds) {
  const std::string whole = dir->file("whole.flac"), cut = dir->file("cut.flac");
  ASSERT_TRUE(testutil::run("flac -s -f -o '" + whole + "' '" + dir->file("chord.wav") + "'"));
  std::string bytes;
  {
    FILE *in = fopen(whole.c_str(), "rb");
    ASSERT_NE(in, nullptr);
    char block[4096];
    size_t n;
    while ((n = fread(block, 1, sizeof block, in)) > 0) bytes.append(block, n);
    fclose(in);
  }
  testutil::write_file(cut, bytes.substr(0, bytes.size() * 6 / 10));
  MapBuilder builder;
  QSignalSpy ready(&builder, &MapBuilder::ready);
  builder.build(QString::fromStdString(cut));
  ASSERT_TRUE(waitFor([&] { return ready.count() > 0; }));
  const MapBuilder::Result result = ready.at(0).at(0).value<MapBuilder::Result>();
  EXPECT_FALSE(result.map.points.isEmpty());
  EXPECT_TRUE(result.partNote.contains("stream ends at frame")) << result.partNote.toStdString();
}

TEST_F(MapBuilderTest, OnlyTheLatestOfManyChoicesIsDelivered) {
  MapBuilder builder;
  QSignalSpy ready(&builder, &MapBuilder::ready);
  QSignalSpy failed(&builder, &MapBuilder::failed);
  // Choices in a burst, as arrow keys give them: none is queued behind another.
  for (int i = 0; i < 10; i++) builder.build(file(i % 2 ? "noise.wav" : "text.wav"));
  builder.build(file("noise.wav"));
  builder.build(file("chord.wav"));
  ASSERT_TRUE(waitFor([&] { return !builder.isBuilding(); }));
  settle();
  ASSERT_EQ(ready.count(), 1);
  EXPECT_EQ(failed.count(), 0);
  EXPECT_EQ(ready.at(0).at(0).value<MapBuilder::Result>().path, file("chord.wav"));
}

TEST_F(MapBuilderTest, ALongBuildGivesWayToANewChoice) {
  MapBuilder builder;
  QSignalSpy ready(&builder, &MapBuilder::ready);
  QSignalSpy progress(&builder, &MapBuilder::progress);
  QSignalSpy left(&builder, &MapBuilder::left);
  builder.build(file("noise.wav"));
  const quint64 noiseChoice = builder.currentChoice();
  ASSERT_TRUE(waitFor([&] { return progress.count() > 0; }));
  builder.build(file("chord.wav"));
  ASSERT_TRUE(waitFor([&] { return ready.count() > 0; }));
  settle();
  ASSERT_EQ(ready.count(), 1);
  EXPECT_EQ(ready.at(0).at(0).value<MapBuilder::Result>().path, file("chord.wav"));
  // The noise was left unfinished as soon as the worker saw the new choice.
  ASSERT_EQ(left.count(), 1);
  EXPECT_EQ(left.at(0).at(0).value<quint64>(), noiseChoice);
}

TEST_F(MapBuilderTest, CancelDeliversNothing) {
  MapBuilder builder;
  QSignalSpy ready(&builder, &MapBuilder::ready);
  QSignalSpy failed(&builder, &MapBuilder::failed);
  QSignalSpy progress(&builder, &MapBuilder::progress);
  QSignalSpy left(&builder, &MapBuilder::left);
  builder.build(file("noise.wav"));
  ASSERT_TRUE(waitFor([&] { return progress.count() > 0; }));
  builder.cancel();
  EXPECT_FALSE(builder.isBuilding());
  const int seen = progress.count();
  ASSERT_TRUE(waitFor([&] { return left.count() > 0; }));
  settle();
  EXPECT_EQ(ready.count(), 0);
  EXPECT_EQ(failed.count(), 0);
  EXPECT_EQ(progress.count(), seen);
  // Cancelling with nothing running, and building again afterwards, both work.
  builder.cancel();
  builder.build(file("chord.wav"));
  ASSERT_TRUE(waitFor([&] { return ready.count() > 0; }));
}

TEST_F(MapBuilderTest, FailuresCarryTheLibrarysMessage) {
  MapBuilder builder;
  QSignalSpy failed(&builder, &MapBuilder::failed);
  builder.build(file("text.wav"));
  ASSERT_TRUE(waitFor([&] { return failed.count() > 0; }));
  EXPECT_EQ(failed.at(0).at(0).toString(), file("text.wav"));
  EXPECT_TRUE(failed.at(0).at(1).toString().contains(file("text.wav"))) << failed.at(0).at(1).toString().toStdString();
  EXPECT_FALSE(builder.isBuilding());
  builder.build(file("gone.wav"));
  ASSERT_TRUE(waitFor([&] { return failed.count() > 1; }));
  EXPECT_TRUE(failed.at(1).at(1).toString().contains("gone.wav"));
}

TEST_F(MapBuilderTest, DestroyedWhileBuilding) {
  auto builder = std::make_unique<MapBuilder>();
  QSignalSpy progress(builder.get(), &MapBuilder::progress);
  builder->build(file("noise.wav"));
  ASSERT_TRUE(waitFor([&] { return progress.count() > 0; }));
  builder.reset(); // stops after its current block and joins its thread
  settle();
}

} // namespace
