// What a frame of the trail costs with maps of white noise of about 10 k, 1 M and 4 M distinct
// triples behind it (the sound plays: 30 trail frames a second are wanted), against the still
// frame of the whole map. Each frame shows another trail of 8,820 points (100 ms of stereo at
// 44.1 kHz), painted and read back (grabFramebuffer), in an 800x600 graph:
//
//   Still       the whole map, no trail: the frame the graph draws when the camera stops
//   Trail/kept  the trail over the kept image of the map (the graph as it is)
//   Trail/full  the trail over the whole map drawn again (setKeepMapImage(false))
//   Offscreen   TrailFrames: the trail over its kept map, read back into an image (a video's frame)
//
// Counters: "points", the map's; "fps", frames a second of wall time; "cpu_ms", the processor
// time of a frame over all threads of the process (Mesa's rendering threads too).
// Needs an X server with OpenGL: LIBGL_ALWAYS_SOFTWARE=1 xvfb-run -a -s "-screen 0 1280x1024x24"
//   build/bench/trail/trail_bench
#include "GraphScene.h"
#include "TrailFrames.h"
#include "Zeverudiv3IRiduri.h"
#include "../window/noise_maps.h"

#include <cmath>
#include <ctime>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include <QApplication>

#include <benchmark/benchmark.h>

namespace {

const QSize kSize(800, 600);
constexpr int kTrailPoints = 8820;

using graphbench::noiseMap;
using graphbench::processSeconds;

// The i-th trail: kTrailPoints of the map's points from a place that moves on each frame.
std::vector<trail::TrailPoint> trailOf(const SoundMap &map, int i) {
  std::vector<trail::TrailPoint> t;
  t.reserve(kTrailPoints);
  const int n = map.points.size();
  const QVector<QList<double> > &points = map.points;
  for (int k = 0; k < kTrailPoints; k++) {
    const QList<double> &p = points[static_cast<int>((static_cast<long long>(i) * 7919 + k * 613) % n)];
    t.push_back({float(p[0]), float(p[1]), float(p[2]), float(kTrailPoints - 1 - k) / float(kTrailPoints - 1)});
  }
  return t;
}

enum Way { Still, Kept, Full };

void frame(benchmark::State &state, Way way) {
  const SoundMap &map = noiseMap(static_cast<int>(state.range(0)));
  auto graph = std::make_unique<Zeverudiv3IRiduri>();
  graph->resize(kSize);
  graph->show();
  QApplication::processEvents();
  graph->setXRotation(20 * 16);
  graph->setYRotation(30 * 16);
  graph->setSoundMap(map);
  graph->setKeepMapImage(way != Full);
  if (way != Still) graph->setTrail(trailOf(map, 0));
  graph->grabFramebuffer(); // the arrays prepared, the kept image drawn: once per map
  int i = 0;
  const double cpuStart = processSeconds();
  for (auto _ : state) {
    if (way != Still) graph->setTrail(trailOf(map, ++i));
    QImage image = graph->grabFramebuffer();
    benchmark::DoNotOptimize(image.constBits());
  }
  state.counters["cpu_ms"] = (processSeconds() - cpuStart) * 1000.0 / static_cast<double>(state.iterations());
  state.counters["points"] = map.points.size();
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void Still_frame(benchmark::State &state) { frame(state, Still); }
void Trail_kept(benchmark::State &state) { frame(state, Kept); }
void Trail_full(benchmark::State &state) { frame(state, Full); }

void Offscreen(benchmark::State &state) {
  const SoundMap &map = noiseMap(static_cast<int>(state.range(0)));
  GraphScene scene;
  scene.prepare(map);
  GraphCamera camera;
  camera.xRotation = 20 * 16;
  camera.yRotation = 30 * 16;
  TrailFrames frames;
  QString error;
  if (!frames.setMap(scene, GraphOptions(), camera, kSize, 1, &error)) {
    state.SkipWithError(qPrintable(error));
    return;
  }
  int i = 0;
  const double cpuStart = processSeconds();
  for (auto _ : state) {
    QImage image = frames.render(trailOf(map, ++i));
    benchmark::DoNotOptimize(image.constBits());
  }
  state.counters["cpu_ms"] = (processSeconds() - cpuStart) * 1000.0 / static_cast<double>(state.iterations());
  state.counters["points"] = map.points.size();
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void sizes(benchmark::internal::Benchmark *b) {
  b->Arg(10000)->Arg(1000000)->Arg(4000000)->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(Still_frame)->Apply(sizes)->MinTime(1.0);
BENCHMARK(Trail_kept)->Apply(sizes)->MinTime(1.0);
BENCHMARK(Trail_full)->Apply(sizes)->MinTime(1.0);
BENCHMARK(Offscreen)->Apply(sizes)->MinTime(1.0);

} // namespace

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
