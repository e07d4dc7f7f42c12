// The map built on the builder's worker thread, seen from the GUI thread.
//
//   Stall/noise_60min        the longest lateness of a 5 ms timer on the GUI thread while the map
//                            of a 60-minute stereo noise recording builds and is handed over
//                            (counter max_stall_ms; time: the whole build)
//   Stall/nothing_building   the same timer over 20 s with nothing building: the machine's own
//                            scheduling, the yardstick of the line above
//   ToDrawn/<rec>/worker     from the choice to the first frame of the graph with the new map,
//                            built by MapBuilder as the window does
//   ToDrawn/<rec>/gui_thread the same, built on the GUI thread first as the window used to
//   Cancel/noise_60s         from a new choice to the worker's leaving the old one, the old one
//                            dropped at a random moment of its build (counter: worst of them)
//
// Recordings come from trivorn-make-recording (3-minute music, 60 s and 60 min of noise), made
// once into BENCH_DIR (default /tmp/trivorn-bench). Run under
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/mapper/map_window_bench
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>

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
// the window's does (a spinning loop would take a processor from the worker); a 2 ms poll wakes
// it to look at done().
template <typename Done> void loopUntil(Done done) {
  QElapsedTimer t;
  t.start();
  QTimer poll;
  poll.start(2);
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
    bool done = false;
    StallWatch watch;
    qint64 readyAt = 0;
    QObject::connect(&builder, &MapBuilder::ready, [&](const MapBuilder::Result &r) {
      readyAt = watch.clock.nsecsElapsed();
      // The window's hand-over: the new map shown, the old one freed on the worker.
      SoundMap old = std::move(shown);
      shown = r.map;
      builder.discard(std::move(old));
      done = true;
    });
    QObject::connect(&builder, &MapBuilder::failed, [&] { done = true; });
    watch.start();
    builder.build(QString::fromStdString(path));
    loopUntil([&] { return done; });
    watch.tick.stop();
    state.SetIterationTime(watch.clock.nsecsElapsed() * 1e-9);
    watch.report(state);
    state.counters["worst_at_s"] = watch.worstAt * 1e-9; // when, from the choice
    state.counters["ready_at_s"] = readyAt * 1e-9;       // when the map arrived
    state.counters["points"] = shown.points.size();
    builder.discard(std::move(shown));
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

void toDrawn(benchmark::State &state, const char *kind, int seconds, bool worker) {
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
    SoundMap old = std::move(view.soundMap);
    view.soundMap = r.map;
    builder.discard(std::move(old));
  });
  loopUntil([&] { return frames > 0; });
  for (auto _ : state) {
    // An empty graph first, so that every choice is drawn anew.
    if (!view.soundMap.points.isEmpty()) {
      builder.discard(std::move(view.soundMap));
      view.soundMap = SoundMap();
      const int before = frames;
      loopUntil([&] { return frames > before; });
    }
    QElapsedTimer clock;
    clock.start();
    int shownAt = -1;
    if (worker) {
      builder.build(path);
      loopUntil([&] { return !builder.isBuilding(); });
    } else {
      // As the window used to: open, count and colour on the GUI thread, then hand over.
      Sound sound;
      SoundMap map;
      if (sound.open(path)) mapper::buildSoundMap(sound, map);
      view.soundMap = map;
    }
    shownAt = frames;
    loopUntil([&] { return frames > shownAt; });
    state.SetIterationTime(clock.nsecsElapsed() * 1e-9);
    state.counters["points"] = view.soundMap.points.size();
  }
  builder.discard(std::move(view.soundMap));
}

void cancel(benchmark::State &state) {
  const std::string noise = recording("noise", 60), music = recording("music", 180);
  if (noise.empty() || music.empty()) return state.SkipWithError("no recording");
  std::mt19937 rng(15);
  double worst = 0.0, sum = 0.0;
  int n = 0;
  for (auto _ : state) {
    MapBuilder builder;
    builder.build(QString::fromStdString(noise));
    // Somewhere in the build: counting, ending the batch or colouring.
    const int after = std::uniform_int_distribution<int>(50, 2500)(rng);
    QElapsedTimer t;
    t.start();
    loopUntil([&] { return t.elapsed() >= after || !builder.isBuilding(); });
    if (!builder.isBuilding()) continue;
    builder.build(QString::fromStdString(music));
    loopUntil([&] { return builder.lastStopLatency() >= 0.0; });
    const double latency = builder.lastStopLatency();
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
  QApplication app(argc, argv);
  benchmark::RegisterBenchmark("Stall/nothing_building", idleControl)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
  benchmark::RegisterBenchmark("Stall/noise_60min", stall)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
  for (bool worker : {true, false}) {
    const char *how = worker ? "worker" : "gui_thread";
    benchmark::RegisterBenchmark((std::string("ToDrawn/music_3min/") + how).c_str(),
                                 [worker](benchmark::State &s) { toDrawn(s, "music", 180, worker); })
        ->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("ToDrawn/noise_60s/") + how).c_str(),
                                 [worker](benchmark::State &s) { toDrawn(s, "noise", 60, worker); })
        ->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
  }
  benchmark::RegisterBenchmark("Cancel/noise_60s", cancel)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
