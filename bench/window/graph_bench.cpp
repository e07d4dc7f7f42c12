// One repaint of the graph widget with n coloured points: the frame is painted and read back
// (grabFramebuffer), so the empty map gives the cost of the frame itself and the rest is the
// points. The graph repaints about 15 times a second, so a frame should stay well under 66 ms.
#include "Zeverudiv3IRiduri.h"

#include <cstdlib>

#include <QApplication>

#include <benchmark/benchmark.h>

namespace {

// n points spread over the cube the rounded triples live in, with colours from the scale.
QVector<QList<double>> cloud(int n) {
  QVector<QList<double>> points;
  points.reserve(n);
  unsigned seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<double>((seed >> 8) % 201) / 100.0 - 1.0;
  };
  for (int i = 0; i < n; i++) {
    const double x = next(), y = next(), z = next();
    const unsigned colour = i == 0 ? 0x00FFFFu : 0xFF0000u + static_cast<unsigned>(i % 256);
    points.append(QList<double>{x, y, z, static_cast<double>(colour)});
  }
  return points;
}

void BM_GraphFrame(benchmark::State &state) {
  Zeverudiv3IRiduri graph;
  graph.resize(400, 300);
  graph.show();
  QApplication::processEvents();
  graph.soundMap.points = cloud(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    QImage frame = graph.grabFramebuffer();
    benchmark::DoNotOptimize(frame.constBits());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_GraphFrame)->Arg(0)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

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
