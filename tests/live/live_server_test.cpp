// Live input through a real PulseAudio server started by the test, its pipe source fed from a
// sound file at the file's rate: the live map of what was heard against the map of the file's last
// seconds, recordings (the window's way and trivorn-info --record) against the fed frames read
// back by sox, the 10 s case on busy processors, a server killed while recording and no input.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <thread>
#include <tuple>

#include "LiveInput.h"
#include "LiveMap.h"
#include "MapBuild.h"
#include "Sound.h"
#include "SoundMap.h"
#include "fed_sound.h"
#include "pulse_source.h"
#include "sanitizer_allowances.h"
#include "test_util.h"

namespace {

const int rate = 48000;
using livetest::Fed;
using livetest::soxFile;
using livetest::soxRead;

std::string info() { return std::string(getenv("TRIVORN_BINARY_DIR")) + "/app/trivorn-info"; }

// The frames fed, and a quarter of a second of silence that pushes the last of them through the
// server, which holds back the end of what a source sent until more comes.
std::vector<float> withTail(const std::vector<float> &frames) {
  std::vector<float> v = frames;
  v.resize(frames.size() + rate / 4 * 2, 0.0f);
  return v;
}

// Waits (at most 10 s) until some program records from the server.
bool someoneRecords() {
  for (int i = 0; i < 200; i++) {
    if (testutil::run("pactl list short source-outputs 2>/dev/null | grep -q ."))
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// trivorn-info with these arguments (and environment), on a thread; its status, standard output
// and standard error once done.
struct InfoRun {
  std::thread thread;
  int status = -1;
  std::string out, err;
  testutil::TempDir dir;
  explicit InfoRun(const std::string &args, const std::string &environment = "") {
    // Under the race checker the program run is checked too: it is told to overlook the sound
    // server's client threads as this program is (sanitizer_allowances.h), through a file.
    std::string checked = environment;
    if (const char *tsan = getenv("TSAN_OPTIONS")) {
      const std::string allowances = dir.file("tsan-allowances");
      testutil::write_file(allowances, std::string(__tsan_default_suppressions()));
      checked = "TSAN_OPTIONS='" + std::string(tsan) + ":suppressions=" + allowances + "' " + checked;
    }
    thread = std::thread([this, args, checked] {
      const std::string outFile = dir.file("out"), errFile = dir.file("err");
      const int s = system((checked + " " + info() + " " + args + " >'" + outFile + "' 2>'" + errFile + "'").c_str());
      status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
      const std::vector<unsigned char> o = testutil::read_file(outFile), e = testutil::read_file(errFile);
      out.assign(o.begin(), o.end());
      err.assign(e.begin(), e.end());
    });
  }
  void wait() {
    if (thread.joinable()) thread.join();
  }
  ~InfoRun() { wait(); }
};

bool exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

using Triple = std::tuple<long, long, long>;

// The triples of the file's last `window` frames, every one along each channel, counted plainly
// from the file's own samples.
std::map<Triple, int> lastSecondsOf(const Fed &f, long window, mapper::Channels ch, int delay) {
  std::vector<std::vector<double>> tracks;
  const long first = f.count() - window;
  if (ch == mapper::Channels::All) {
    for (int c = 0; c < 2; c++) {
      tracks.emplace_back();
      for (long i = first; i < f.count(); i++) tracks.back().push_back(f.frames[2 * i + c]);
    }
  } else {
    tracks.emplace_back();
    for (long i = first; i < f.count(); i++)
      tracks.back().push_back((double(f.frames[2 * i]) + (ch == mapper::Channels::Mid ? 1 : -1) * double(f.frames[2 * i + 1])) / 2.0);
  }
  std::map<Triple, int> m;
  for (const auto &t : tracks)
    for (size_t n = 0; n + 2 * delay < t.size(); n++)
      m[Triple(std::lrint(t[n] * 100), std::lrint(t[n + delay] * 100), std::lrint(t[n + 2 * delay] * 100))]++;
  return m;
}

std::map<Triple, int> asTriples(const SoundMap &map) {
  std::map<Triple, int> m;
  for (auto it = map.counts.constBegin(); it != map.counts.constEnd(); ++it)
    m[Triple(std::lrint(it.key()[0] * 100), std::lrint(it.key()[1] * 100), std::lrint(it.key()[2] * 100))] = it.value();
  return m;
}

} // namespace

// What was heard, counted in and out as it came, is the map of the file's last seconds: counted
// plainly, and by the map's own loop for delays above 1 (which counts along the whole range too).
TEST(LiveServer, TheLiveMapIsTheMapOfTheFilesLastSeconds) {
  testutil::TempDir dir;
  const Fed fed = soxFile(dir, 2.0);
  ASSERT_EQ(2L * rate, fed.count());
  soundserver::PulseSource server(rate, 2);
  ASSERT_EQ("", server.error());
  live::LiveInput input;
  ASSERT_TRUE(input.open({"", rate, 2})) << input.message();
  struct Row { double seconds; mapper::Channels ch; int delay; };
  const Row rows[] = {{1.0, mapper::Channels::All, 1}, {0.5, mapper::Channels::Mid, 7}, {0.003, mapper::Channels::Side, 1},
                      {1.5, mapper::Channels::All, 40}};
  std::vector<live::LiveMap> maps;
  for (const Row &r : rows) {
    live::LiveMapSettings s;
    s.windowSeconds = r.seconds;
    s.rate = rate;
    s.inputChannels = 2;
    s.channels = r.ch;
    s.delay = r.delay;
    maps.emplace_back(s);
  }
  server.feed(withTail(fed.frames));
  std::vector<float> block;
  long heard = 0;
  while (heard < fed.count()) {
    const long n = input.read(block, 100, fed.count() - heard);
    ASSERT_GE(n, 0) << input.message();
    if (n == 0 && server.fed()) break;
    for (auto &m : maps) m.add(block.data(), size_t(n));
    heard += n;
  }
  ASSERT_EQ(fed.count(), heard);
  EXPECT_EQ(0, input.overruns());
  EXPECT_LT(input.peakDbfs(), 0.0);

  Sound sound;
  ASSERT_TRUE(sound.open(QString::fromStdString(fed.path)));
  for (size_t i = 0; i < maps.size(); i++) {
    const Row &r = rows[i];
    SCOPED_TRACE("window " + std::to_string(r.seconds) + " s, delay " + std::to_string(r.delay));
    SoundMap live;
    maps[i].toSoundMap(live);
    const long window = std::lround(r.seconds * rate);
    EXPECT_EQ(lastSecondsOf(fed, window, r.ch, r.delay), asTriples(live));
    if (r.delay > 1) {
      mapper::SoundPart part;
      part.from = fed.count() - window;
      part.to = fed.count();
      part.channels = r.ch;
      part.delay = r.delay;
      SoundMap fromFile;
      ASSERT_TRUE(mapper::buildSoundMap(sound, fromFile, part));
      EXPECT_EQ(asTriples(fromFile), asTriples(live));
      EXPECT_EQ(fromFile.maxCount, maps[i].maxCount());
    }
  }
}

// trivorn-info --record writes exactly the frames fed, in the type and encoding asked for.
TEST(LiveServer, RecordWritesTheFedFramesExactly) {
  testutil::TempDir dir;
  const Fed fed = soxFile(dir, 1.5);
  ASSERT_EQ(long(1.5 * rate), fed.count());
  struct Row { const char *name; const char *options; };
  for (Row r : {Row{"rec.wav", ""}, Row{"rec.aiff", "--encoding f32 --type aifc"}, Row{"rec.caf", "--encoding s16"},
                Row{"named.wav", "--device pulse:trivorn_pipe"}}) { // the server's source by its name
    SCOPED_TRACE(std::string(r.name) + " " + r.options);
    soundserver::PulseSource server(rate, 2);
    ASSERT_EQ("", server.error());
    const std::string out = dir.file(r.name);
    InfoRun run("--record '" + out + "' --seconds 1.5 --rate 48000 --channels 2 " + r.options);
    if (!someoneRecords()) {
      run.wait(); // its standard error is whole only once it has ended
      FAIL() << "nobody records: " << run.err;
    }
    server.feed(withTail(fed.frames));
    run.wait();
    ASSERT_EQ(0, run.status) << run.err;
    EXPECT_EQ("", run.err);
    const std::vector<float> back = soxRead(dir, out);
    ASSERT_EQ(fed.frames.size(), back.size());
    EXPECT_EQ(0, memcmp(fed.frames.data(), back.data(), back.size() * 4)) << "the recording differs from what was fed";
  }
}

// Listening and recording at once for 10 s while both processors are kept busy: nothing lost,
// and the recording (named by the date and time in its folder) is what was fed.
TEST(LiveServer, TenSecondsOnBusyProcessorsLoseNothing) {
  testutil::TempDir dir;
  const Fed fed = soxFile(dir, 10.0);
  ASSERT_EQ(10L * rate, fed.count());
  soundserver::PulseSource server(rate, 2);
  ASSERT_EQ("", server.error());
  live::LiveInput input;
  ASSERT_TRUE(input.open({"", 0, 0})) << input.message(); // the device's own rate and channels
  ASSERT_EQ(rate, input.rate());
  ASSERT_EQ(2, input.channels());
  const std::string path = live::recordingPathIn(dir.path());
  ASSERT_TRUE(input.startRecording(path)) << input.message();
  EXPECT_EQ(path, input.recordingPath());
  live::LiveMapSettings s;
  s.rate = rate;
  live::LiveMap map(s);
  std::vector<float> xyz;
  std::vector<int> counts;
  {
    const soundserver::BusyProcesses load(2); // both processors kept busy by other work
    server.feed(withTail(fed.frames));
    std::vector<float> block;
    long heard = 0;
    auto drawn = std::chrono::steady_clock::now();
    while (heard < fed.count()) {
      const long n = input.read(block, 100, fed.count() - heard);
      ASSERT_GE(n, 0) << input.message();
      if (n == 0 && server.fed()) break;
      map.add(block.data(), size_t(n));
      heard += n;
      if (std::chrono::steady_clock::now() - drawn > std::chrono::milliseconds(33)) { // as a window draws
        map.snapshot(xyz, counts);
        drawn = std::chrono::steady_clock::now();
      }
    }
    EXPECT_EQ(fed.count(), heard);
  }
  EXPECT_EQ(0, input.overruns());
  EXPECT_EQ(fed.count(), input.framesRecorded());
  EXPECT_NEAR(10.0, input.secondsRecorded(), 1e-9);
  ASSERT_TRUE(input.close()) << input.message();
  const std::string name = path.substr(path.rfind('/') + 1);
  EXPECT_EQ(std::string::npos, name.find(':'));
  EXPECT_EQ(".wav", name.substr(name.size() - 4));
  const std::vector<float> back = soxRead(dir, path);
  ASSERT_EQ(fed.frames.size(), back.size());
  EXPECT_EQ(0, memcmp(fed.frames.data(), back.data(), back.size() * 4));
}

// The server killed while recording: the recording ends with a message, and the file is whole
// and readable with what was heard, the window's way and trivorn-info's.
TEST(LiveServer, ServerKilledWhileRecordingLeavesAWholeFile) {
  testutil::TempDir dir;
  const Fed fed = soxFile(dir, 1.0);
  {
    soundserver::PulseSource server(rate, 2);
    ASSERT_EQ("", server.error());
    live::LiveInput input;
    ASSERT_TRUE(input.open({"", rate, 2})) << input.message();
    const std::string path = dir.file("killed.wav");
    ASSERT_TRUE(input.startRecording(path)) << input.message();
    server.feed(withTail(fed.frames));
    server.wait_fed();
    std::vector<float> block;
    long n = 0;
    std::thread killer([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      server.kill();
    });
    for (int i = 0; i < 1000 && n >= 0; i++) n = input.read(block);
    killer.join();
    ASSERT_EQ(-1, n);
    EXPECT_NE(std::string::npos, input.message().find("was lost")) << input.message();
    EXPECT_FALSE(input.isRecording());
    const std::vector<float> back = soxRead(dir, path);
    EXPECT_EQ(size_t(input.framesRecorded()) * 2, back.size());
    ASSERT_GE(back.size(), fed.frames.size());
    EXPECT_EQ(0, memcmp(fed.frames.data(), back.data(), fed.frames.size() * 4));
  }
  {
    soundserver::PulseSource server(rate, 2);
    ASSERT_EQ("", server.error());
    const std::string out = dir.file("killed-info.wav");
    InfoRun run("--record '" + out + "' --seconds 30 --rate 48000 --channels 2");
    if (!someoneRecords()) {
      run.wait(); // its standard error is whole only once it has ended
      FAIL() << "nobody records: " << run.err;
    }
    server.feed(withTail(fed.frames));
    server.wait_fed();
    server.kill();
    run.wait();
    EXPECT_EQ(1, run.status);
    EXPECT_NE(std::string::npos, run.err.find("was lost")) << run.err;
    EXPECT_EQ(1, std::count(run.err.begin(), run.err.end(), '\n')) << run.err;
    const std::vector<float> back = soxRead(dir, out);
    ASSERT_GE(back.size(), fed.frames.size());
    EXPECT_EQ(0, memcmp(fed.frames.data(), back.data(), fed.frames.size() * 4));
  }
}

// trivorn-info killed while recording: the header brought up to date every two seconds leaves a
// file that sox reads, with what was heard up to its last update (4 s fed: at least the first).
TEST(LiveServer, RecordingKilledIsReadable) {
  testutil::TempDir dir;
  const Fed fed = soxFile(dir, 4.0);
  soundserver::PulseSource server(rate, 2);
  ASSERT_EQ("", server.error());
  const std::string out = dir.file("killed.wav"), pid = dir.file("pid");
  // the shell's own process id, which the program keeps (exec)
  InfoRun run("--record '" + out + "' --seconds 30 --rate 48000 --channels 2",
              "echo $$ >'" + pid + "'; exec");
  if (!someoneRecords()) {
    run.wait(); // its standard error is whole only once it has ended
    FAIL() << "nobody records: " << run.err;
  }
  server.feed(fed.frames);
  server.wait_fed();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const std::vector<unsigned char> text = testutil::read_file(pid);
  const pid_t recorder = pid_t(std::stol(std::string(text.begin(), text.end())));
  ASSERT_GT(recorder, 1);
  ASSERT_EQ(0, kill(recorder, SIGKILL));
  run.wait();
  const std::vector<float> back = soxRead(dir, out);
  ASSERT_GE(back.size(), size_t(rate) * 2) << "less than a second: the header was not brought up to date";
  ASSERT_LE(back.size(), fed.frames.size());
  EXPECT_EQ(0, memcmp(fed.frames.data(), back.data(), back.size() * 4));
}

// No input to be had: a clear message, status 1 and no file; the list still names "default".
TEST(LiveServer, NoInputGivesAClearMessageAndNoFile) {
  testutil::TempDir dir;
  soundserver::PulseSource server(rate, 2); // its ALSA configuration, and a server that works
  ASSERT_EQ("", server.error());
  struct Row { const char *environment; const char *device; const char *said; };
  for (Row r : {Row{"", "no_such_capture_device", "no_such_capture_device"},
                Row{"PULSE_SERVER=unix:/nonexistent/socket", "", "default"}}) {
    SCOPED_TRACE(std::string(r.environment) + " " + r.device);
    const std::string out = dir.file("none.wav");
    InfoRun run(std::string("--record '") + out + "' --seconds 1" + (*r.device ? std::string(" --device ") + r.device : ""),
            r.environment);
    run.wait();
    EXPECT_EQ(1, run.status) << run.err;
    EXPECT_NE(std::string::npos, run.err.find("no input to record from")) << run.err;
    EXPECT_NE(std::string::npos, run.err.find(r.said)) << run.err;
    EXPECT_EQ(1, std::count(run.err.begin(), run.err.end(), '\n')) << run.err;
    EXPECT_FALSE(exists(out));
  }
  live::LiveInput input;
  EXPECT_FALSE(input.open({"no_such_capture_device", 0, 0}));
  EXPECT_NE(std::string::npos, input.message().find("no_such_capture_device")) << input.message();
  std::vector<float> block;
  EXPECT_EQ(-1, input.read(block));
  EXPECT_FALSE(input.startRecording(dir.file("never.wav")));
  EXPECT_FALSE(exists(dir.file("never.wav")));

  InfoRun list("--list-inputs");
  list.wait();
  EXPECT_EQ(0, list.status) << list.err;
  EXPECT_EQ(0u, list.out.find("default\t")) << list.out;
}
