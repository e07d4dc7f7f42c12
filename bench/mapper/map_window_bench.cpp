// The map built on the builder's worker thread, seen from the GUI thread.
//
//   Stall/noise_60min        the longest lateness of a 5 ms timer on the GUI thread while the map
//                            of a 60-minute stereo noise recording builds and is handed over
//                            (counter max_stall_ms; time: the whole build)
//   Stall/nothing_building   the same timer over 20 s with nothing building: the machine's own
//                            scheduling, the yardstick of the line above
//   ToDrawn/<rec>            from the choice to the first frame of the graph with the new map,
//                            built by MapBuilder as the window does (time, counter worker_ms),
//                            against building on the GUI thread first as the window used to
//                            (counter gui_thread_ms); slower_pct is the worker's excess
//   Choose/<kind>_30min      the longest lateness of the 5 ms timer in the real window from a
//                            click on a 30-minute music recording, as WAV or as MP3 (192 kbit/s,
//                            made by lame), to its map on show (counters: choice_ms, the click's
//                            own handling on the GUI thread; stall_to_info_ms, the longest
//                            lateness up to the file's info on show, at info_at_s)
//   Cancel/noise_<len>       from a new choice to the worker's leaving the old one, the old one
//                            (60 s or 60 min of noise) dropped at a random moment of its build
//                            (counters: worst and mean of them)
//
// Recordings come from trivorn-make-recording (3-minute music, 60 s and 60 min of noise), made
// once into BENCH_DIR (default /tmp/trivorn-bench). Run under
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/mapper/map_window_bench
#include <benchmark/benchmark.h>

#include <atomic>

#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <QSettings>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "GraphScene.h"
#include "MainWindow.h"
#include "SettingsKeys.h"
#include "MapBuild.h"
#include "MapBuilder.h"
#include "Sound.h"
#include "Zeverudiv3IRiduri.h"

namespace {

std::string recording(const char *kind, int seconds) {
  const char *dir = getenv("BENCH_DIR");
  const std::string folder = dir && *dir ? dir : "/tmp/trivorn-bench";
  const std::string path = folder + "/" + kind + "-" + std::to_string(seconds) + ".wav";
  if (!QFileInfo::exists(QString::fromStdString(path))) {
    const std::string command =
        "mkdir -p '" + folder + "' && '" TRIVORN_MAKE_RECORDING "' " + kind + " " + std::to_string(seconds) + " '" + path + "'";
    if (system(command.c_str()) != 0) return std::string();
  }
  return path;
}

// Runs the event loop until done() or a generous ten minutes. The loop sleeps between events, as
// the window's does (a spinning loop would take a processor from the worker); a poll every
// pollMs wakes it to look at done(). Conditions that only events change (a delivery, a frame)
// need no quick poll, and the window's loop has none: there it is a second.
template <typename Done> void loopUntil(Done done, int pollMs = 2) {
  QElapsedTimer t;
  t.start();
  QTimer poll;
  poll.start(pollMs);
  while (!done() && t.elapsed() < 600000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// A 5 ms timer on the GUI thread and how late its ticks come: the event loop's stalls.
struct StallWatch {
  QElapsedTimer clock;
  QTimer tick;
  qint64 last = 0, worst = 0, worstAt = 0, over50 = 0;

  void start() {
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, [this] {
      const qint64 now = clock.nsecsElapsed();
      const qint64 late = now - last - 5000000;
      if (late > worst) {
        worst = late;
        worstAt = now;
      }
      if (late > 50000000) ++over50;
      last = now;
    });
    clock.start();
    tick.start();
  }
  void report(benchmark::State &state) const {
    state.counters["max_stall_ms"] = worst * 1e-6;
    state.counters["stalls_over_50ms"] = over50;
  }
};

void stall(benchmark::State &state) {
  const std::string path = recording("noise", 3600);
  if (path.empty()) return state.SkipWithError("no recording");
  for (auto _ : state) {
    MapBuilder builder;
    SoundMap shown;
    MapSummary summary;
    bool done = false;
    StallWatch watch;
    qint64 readyAt = 0;
    QObject::connect(&builder, &MapBuilder::ready, [&](const MapBuilder::Result &r) {
      readyAt = watch.clock.nsecsElapsed();
      // The window's hand-over: the new map shown with its summary, the old one freed by the
      // builder.
      SoundMap old = std::move(shown);
      shown = r.map;
      const std::unique_ptr<GraphScene> scene = builder.takeScene();
      summary = scene ? scene->summary() : summariseMap(r.map);
      builder.discard(std::move(old));
      done = true;
    });
    QObject::connect(&builder, &MapBuilder::failed, [&] { done = true; });
    watch.start();
    builder.build(QString::fromStdString(path));
    loopUntil([&] { return done; }, 1000);
    watch.tick.stop();
    state.SetIterationTime(watch.clock.nsecsElapsed() * 1e-9);
    watch.report(state);
    state.counters["worst_at_s"] = watch.worstAt * 1e-9; // when, from the choice
    state.counters["ready_at_s"] = readyAt * 1e-9;       // when the map arrived
    state.counters["points"] = shown.points.size();
    state.counters["triples"] = static_cast<double>(summary.triples);
    builder.discard(std::move(shown));
  }
}

// The recording of `kind` and `seconds` as an MP3 of 192 kbit/s, made by lame from the WAV, in
// a folder of its own beside a link to the WAV (the window lists only the two).
std::string choiceFolder(int seconds) {
  const std::string wav = recording("music", seconds);
  if (wav.empty()) return std::string();
  const std::string folder = QFileInfo(QString::fromStdString(wav)).absolutePath().toStdString() + "/choose-" +
                             std::to_string(seconds);
  const std::string mp3 = folder + "/music.mp3";
  if (!QFileInfo::exists(QString::fromStdString(mp3))) {
    const std::string command = "mkdir -p '" + folder + "' && ln -sf '" + wav + "' '" + folder +
                                "/music.wav' && lame --quiet -b 192 '" + wav + "' '" + mp3 + ".part' && mv '" +
                                mp3 + ".part' '" + mp3 + "'";
    if (system(command.c_str()) != 0) return std::string();
  }
  return folder;
}

// A click on `name` in the window's file list, as the user makes it, and the GUI thread's
// longest stall from there until the map is on show.
void choose(benchmark::State &state, const char *name) {
  const std::string folder = choiceFolder(1800);
  if (folder.empty()) return state.SkipWithError("no recording (lame and trivorn-make-recording make it)");
  {
    QSettings settings(SettingsKeys::organisation, SettingsKeys::application);
    settings.clear();
    settings.setValue(SettingsKeys::baseDir, QString::fromStdString(folder));
    settings.setValue(SettingsKeys::allSoundFiles, true);
  }
  for (auto _ : state) {
    MainWindow window;
    window.show();
    auto *files = window.findChild<QListWidget *>(QStringLiteral("fileList"));
    auto *builder = window.findChild<MapBuilder *>(QStringLiteral("mapBuilder"));
    const QList<QListWidgetItem *> found = files ? files->findItems(name, Qt::MatchExactly) : QList<QListWidgetItem *>();
    if (found.isEmpty() || !builder) return state.SkipWithError("the window does not list the file");
    // The window shown, its graph's GL set up and its first frames drawn before the click.
    QElapsedTimer settle;
    settle.start();
    loopUntil([&] { return settle.elapsed() >= 1500; }, 100);
    StallWatch watch;
    // The stall up to the file's info on show: the part a click used to spend opening the file.
    double toInfoMs = -1.0, infoAtS = -1.0;
    QObject::connect(builder, &MapBuilder::opened, &window, [&] {
      const qint64 now = watch.clock.nsecsElapsed();
      toInfoMs = std::max(watch.worst, now - watch.last - 5000000) * 1e-6;
      infoAtS = now * 1e-9;
    });
    watch.start();
    QElapsedTimer click;
    click.start();
    files->setCurrentItem(found.first());
    const qint64 clickNs = click.nsecsElapsed();
    // The tick due during the click counts as late: the click is the GUI thread's stall too.
    loopUntil([&] { return !builder->isBuilding(); }, 1000);
    watch.tick.stop();
    state.SetIterationTime(watch.clock.nsecsElapsed() * 1e-9);
    watch.report(state);
    state.counters["choice_ms"] = clickNs * 1e-6;
    state.counters["stall_to_info_ms"] = toInfoMs;
    state.counters["info_at_s"] = infoAtS;
    state.counters["worst_at_s"] = watch.worstAt * 1e-9;
  }
}

// The yardstick of the stall: the same timer over 20 s of an event loop with nothing to do, on
// the same machine at the same time. What it shows is the machine's own scheduling, not Trivorn.
void idleControl(benchmark::State &state) {
  for (auto _ : state) {
    StallWatch watch;
    watch.start();
    loopUntil([&] { return watch.clock.elapsed() >= 20000; });
    state.SetIterationTime(watch.clock.nsecsElapsed() * 1e-9);
    watch.report(state);
  }
}

// The time from a choice to the first frame drawn with its map: built on the worker and handed
// over as the window does it, and built on the GUI thread as the window used to. Every iteration
// measures both, taking turns at going first, so that the machine's ups and downs weigh on both
// alike; the iteration's time is the worker's.
void toDrawn(benchmark::State &state, const char *kind, int seconds) {
  const std::string file = recording(kind, seconds);
  if (file.empty()) return state.SkipWithError("no recording");
  const QString path = QString::fromStdString(file);
  Zeverudiv3IRiduri view;
  view.resize(640, 480);
  view.show();
  MapBuilder builder;
  int frames = 0;
  QObject::connect(&view, &QOpenGLWidget::frameSwapped, [&frames] { ++frames; });
  QObject::connect(&builder, &MapBuilder::ready, [&](const MapBuilder::Result &r) {
    // The window's hand-over: the new map drawn at once from the scene the builder prepared, the
    // old one freed by the builder.
    SoundMap old = std::move(view.soundMap);
    view.forgetDrawn();
    view.soundMap = r.map;
    if (const std::unique_ptr<GraphScene> scene = builder.takeScene()) view.adoptScene(std::move(*scene));
    view.update();
    builder.discard(std::move(old));
  });
  loopUntil([&] { return frames > 0; });

  auto drawnAfter = [&](bool worker) {
    // An empty graph first, so that every choice is drawn anew.
    if (!view.soundMap.points.isEmpty()) {
      view.forgetDrawn();
      builder.discard(std::move(view.soundMap));
      view.soundMap = SoundMap();
      view.update();
      const int before = frames;
      loopUntil([&] { return frames > before; }, 1000);
    }
    QElapsedTimer clock;
    clock.start();
    if (worker) {
      builder.build(path);
      loopUntil([&] { return !builder.isBuilding(); }, 1000);
    } else {
      // As the window used to: open, count and colour on the GUI thread, then hand over to the
      // graph's timer, which has long been due.
      Sound sound;
      SoundMap map;
      if (sound.open(path)) mapper::buildSoundMap(sound, map);
      view.soundMap = map;
    }
    const int shownAt = frames;
    loopUntil([&] { return frames > shownAt; }, 1000);
    return clock.nsecsElapsed() * 1e-9;
  };

  double workerSum = 0.0, guiSum = 0.0;
  int n = 0;
  for (auto _ : state) {
    double worker, gui;
    if (n % 2 == 0) {
      worker = drawnAfter(true);
      gui = drawnAfter(false);
    } else {
      gui = drawnAfter(false);
      worker = drawnAfter(true);
    }
    state.SetIterationTime(worker);
    workerSum += worker;
    guiSum += gui;
    ++n;
  }
  state.counters["points"] = view.soundMap.points.size();
  state.counters["worker_ms"] = n ? workerSum / n * 1e3 : 0.0;
  state.counters["gui_thread_ms"] = n ? guiSum / n * 1e3 : 0.0;
  state.counters["slower_pct"] = guiSum > 0.0 ? (workerSum / guiSum - 1.0) * 100.0 : 0.0;
  builder.discard(std::move(view.soundMap));
}

void cancel(benchmark::State &state, int seconds) {
  const std::string noise = recording("noise", seconds), music = recording("music", 180);
  if (noise.empty() || music.empty()) return state.SkipWithError("no recording");
  // How long a whole build takes here and now, so that the drops fall all over it.
  qint64 whole;
  {
    MapBuilder builder;
    QElapsedTimer t;
    t.start();
    builder.build(QString::fromStdString(noise));
    loopUntil([&] { return !builder.isBuilding(); });
    whole = t.elapsed();
  }
  std::mt19937 rng(15);
  double worst = 0.0, sum = 0.0;
  int n = 0;
  for (auto _ : state) {
    MapBuilder builder;
    // The moment the worker leaves the dropped build, seen on the worker's own thread.
    std::atomic<qint64> leftAt{-1};
    QElapsedTimer sinceStart;
    sinceStart.start();
    QObject::connect(&builder, &MapBuilder::left, &builder,
                     [&](quint64) { leftAt.store(sinceStart.nsecsElapsed()); }, Qt::DirectConnection);
    builder.build(QString::fromStdString(noise));
    // Somewhere in the build: reading and counting, ending the batch or colouring.
    const qint64 after = std::uniform_int_distribution<qint64>(whole / 50, whole - whole / 50)(rng);
    QElapsedTimer t;
    t.start();
    loopUntil([&] { return t.elapsed() >= after || !builder.isBuilding(); });
    if (!builder.isBuilding()) continue;
    const qint64 askedAt = sinceStart.nsecsElapsed();
    builder.build(QString::fromStdString(music));
    loopUntil([&] { return leftAt.load() >= 0; });
    const double latency = (leftAt.load() - askedAt) / 1e9;
    state.SetIterationTime(latency);
    worst = std::max(worst, latency);
    sum += latency;
    ++n;
    builder.cancel();
  }
  state.counters["worst_ms"] = worst * 1e3;
  state.counters["mean_ms"] = n ? sum / n * 1e3 : 0.0;
}

} // namespace

int main(int argc, char **argv) {
#if defined(__GLIBC__)
  // As in the window's main: small freed blocks merged as they are freed, so that a freed map
  // leaves no pause for the worker's next open.
  mallopt(M_MXFAST, 0);
#endif
  QApplication app(argc, argv);
  benchmark::RegisterBenchmark("Stall/nothing_building", idleControl)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
  benchmark::RegisterBenchmark("Stall/noise_60min", stall)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
  benchmark::RegisterBenchmark("ToDrawn/music_3min", [](benchmark::State &s) { toDrawn(s, "music", 180); })
      ->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("ToDrawn/noise_60s", [](benchmark::State &s) { toDrawn(s, "noise", 60); })
      ->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Choose/wav_30min", [](benchmark::State &s) { choose(s, "music.wav"); })
      ->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
  benchmark::RegisterBenchmark("Choose/mp3_30min", [](benchmark::State &s) { choose(s, "music.mp3"); })
      ->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
  benchmark::RegisterBenchmark("Cancel/noise_60s", [](benchmark::State &s) { cancel(s, 60); })
      ->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Cancel/noise_60min", [](benchmark::State &s) { cancel(s, 3600); })
      ->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
