// One frame of the graph widget with n points, painted and read back (grabFramebuffer), for maps
// of white noise of about 10 k, 150 k, 1 M and 3.85 M distinct triples (60 s of stereo noise
// makes 3.85 M). Three ways of drawing, in the same run:
//
//   Frame/immediate  every point sent by its own glColor4f and glVertex3d calls, as the graph
//                    used to draw (at rest and during a drag alike)
//   Frame/rest       the graph as it is, the camera still: every point, from the arrays the
//                    graph prepares once per map
//   Frame/drag       the graph as it is during a drag: each frame follows one mouse move, and
//                    draws the representative subset
//
// The graph repaints at most about 15 times a second, so a frame should stay under 66 ms.
// Counters: "points", the points of the map; "drawn", the points a frame draws; "cpu_ms", the
// processor time of a frame over all threads of the process (Mesa's rendering threads too), which
// unlike the wall time hardly depends on what else the machine is doing: on two idle cores a frame
// takes no longer than that.
// Needs an X server with OpenGL: LIBGL_ALWAYS_SOFTWARE=1 xvfb-run -a -s "-screen 0 1280x1024x24"
//   build/bench/window/graph_bench
#include "Zeverudiv3IRiduri.h"
#include "noise_maps.h"

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <map>
#include <random>
#include <vector>

#include <QApplication>
#include <QColor>
#include <QMouseEvent>

#include <GL/gl.h>

#include <benchmark/benchmark.h>

namespace {

using graphbench::noiseMap;
using graphbench::processSeconds;

// The graph as it drew before: one immediate-mode call pair per point.
class ImmediateGraph : public Zeverudiv3IRiduri {
protected:
  void draw() override {
    glBegin(GL_POINTS);
    for (const QList<double> &p : qAsConst(soundMap.points)) {
      const QColor colour(static_cast<QRgb>(p[3]));
      glColor4f(static_cast<float>(colour.redF()), static_cast<float>(colour.greenF()),
                static_cast<float>(colour.blueF()), 1.0f);
      glVertex3d(p[0], p[1], p[2]);
    }
    glEnd();
  }
};

enum Way { Immediate, Rest, Drag };

void frame(benchmark::State &state, Way way) {
  const int distinct = static_cast<int>(state.range(0));
  std::unique_ptr<Zeverudiv3IRiduri> graph(way == Immediate ? new ImmediateGraph : new Zeverudiv3IRiduri);
  graph->resize(400, 300);
  graph->show();
  QApplication::processEvents();
  graph->soundMap = noiseMap(distinct);
  graph->grabFramebuffer(); // prepares the arrays: once per map, not per frame
  int x = 0;
  if (way == Drag) {
    QMouseEvent press(QEvent::MouseButtonPress, QPoint(x, 100), QPoint(x, 100), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(graph.get(), &press);
  }
  const double cpuStart = processSeconds();
  for (auto _ : state) {
    if (way == Drag) {
      x = (x + 3) % 300;
      QMouseEvent move(QEvent::MouseMove, QPoint(x, 100), QPoint(x, 100), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(graph.get(), &move);
    }
    QImage image = graph->grabFramebuffer();
    benchmark::DoNotOptimize(image.constBits());
  }
  state.counters["cpu_ms"] = (processSeconds() - cpuStart) * 1000.0 / static_cast<double>(state.iterations());
  const GraphScene &scene = graph->scene();
  state.counters["points"] = graph->soundMap.points.size();
  state.counters["drawn"] = way == Drag ? scene.subsetCount() : graph->soundMap.points.size();
}

void Frame_immediate(benchmark::State &state) { frame(state, Immediate); }
void Frame_rest(benchmark::State &state) { frame(state, Rest); }
void Frame_drag(benchmark::State &state) { frame(state, Drag); }

// What a hover costs: the point under the mouse looked for among every point of the map (the
// tool tip's facts), the graph at rest.
void Hover(benchmark::State &state) {
  const int distinct = static_cast<int>(state.range(0));
  auto graph = std::make_unique<Zeverudiv3IRiduri>();
  graph->resize(400, 300);
  graph->show();
  QApplication::processEvents();
  graph->setSoundMap(noiseMap(distinct));
  graph->grabFramebuffer();
  int x = 0;
  const double cpuStart = processSeconds();
  for (auto _ : state) {
    x = (x + 3) % 300;
    QString facts = graph->pointFactsAt(QPoint(50 + x, 150));
    benchmark::DoNotOptimize(facts);
  }
  state.counters["cpu_ms"] = (processSeconds() - cpuStart) * 1000.0 / static_cast<double>(state.iterations());
  state.counters["points"] = graph->soundMap.points.size();
}

void sizes(benchmark::internal::Benchmark *b) {
  for (int n : {10000, 150000, 1000000, 3850000}) b->Arg(n);
  b->Unit(benchmark::kMillisecond)->MinTime(1.0);
}
BENCHMARK(Frame_immediate)->Apply(sizes);
BENCHMARK(Frame_rest)->Apply(sizes);
BENCHMARK(Frame_drag)->Apply(sizes);
BENCHMARK(Hover)->Apply(sizes);

} // namespace

int main(int argc, char **argv) {
  setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
