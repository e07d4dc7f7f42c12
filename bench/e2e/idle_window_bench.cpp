// What the graph view costs while nobody touches it: the processor time of this process (all its
// threads, Mesa's rendering threads included) over 10 s of a shown view holding a map of about
// 2.6 million points.
//
//   Idle/changes_only   the view as it is: a tick repaints only when something shown changed
//   Idle/every_tick     the yardstick: a repaint requested at every tick of a 66 ms timer, as
//                       the view did before
//
// "Time" is the processor time of the 10 s (manual time); counters: frames drawn, points shown.
// Needs an X server with OpenGL: xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/e2e/idle_window_bench
#include "Zeverudiv3IRiduri.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <random>
#include <time.h>
#include <vector>

namespace {

double processSeconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// White noise in [-1, 1), mono, as many blocks as make about 2.6 million distinct triples.
const SoundMap &bigMap() {
  static SoundMap map;
  if (map.points.isEmpty()) {
    std::mt19937_64 rng(2600000);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<double> block(256);
    map.beginBatch();
    for (int b = 0; b < 12400; ++b) {
      for (double &v : block) v = u(rng);
      map.addBuffer(block.data(), 256);
    }
    map.genColor();
  }
  return map;
}

void runEvents(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

void idle(benchmark::State &state, bool everyTick) {
  Zeverudiv3IRiduri view;
  view.soundMap = bigMap();
  view.resize(640, 480);
  view.show();
  int frames = 0;
  QObject::connect(&view, &QOpenGLWidget::frameSwapped, [&frames] { ++frames; });
  while (frames == 0) runEvents(50);
  runEvents(1000); // past the frames of showing

  QTimer always;
  if (everyTick) {
    QObject::connect(&always, &QTimer::timeout, &view, [&view] { view.update(); });
    always.start(66);
  }
  for (auto _ : state) {
    frames = 0;
    const double before = processSeconds();
    runEvents(10000);
    state.SetIterationTime(processSeconds() - before);
  }
  state.counters["frames"] = frames;
  state.counters["points"] = view.soundMap.points.size();
}

BENCHMARK_CAPTURE(idle, changes_only, false)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(idle, every_tick, true)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
