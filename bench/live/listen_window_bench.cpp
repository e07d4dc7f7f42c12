// The real window listening (File > Listen) to a PulseAudio server started here, its pipe source fed
// at 48 kHz stereo like a sound card: for 10 s of noise or of a voice-like sound, with a window of
// 5 s or 60 s, the graph's frames a second, the listener's updates a second, the processor time of
// the whole program against the wall clock, and the overruns the status bar tells. Then the
// latency from input to screen: silence, then a click fed at a known moment, and the first frame
// of the graph that shows it (a point away from the origin).
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/live/listen_window_bench
// (software OpenGL: LIBGL_ALWAYS_SOFTWARE=1). Counters: frames_per_s, cpu_pct (of one processor),
// overruns; click_to_screen_ms.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include <sys/resource.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QRegularExpression>
#include <QSettings>
#include <QTest>

#include "MainWindow.h"
#include "SettingsKeys.h"
#include "Zeverudiv3IRiduri.h"
#include "live_sounds.h"
#include "pulse_source.h"

namespace {

using livebench::rate;
using livebench::sound;

double processSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}


std::unique_ptr<MainWindow> listeningWindow(int windowSeconds, QAction *&listen) {
  QSettings settings(SettingsKeys::organisation, SettingsKeys::application);
  settings.clear();
  settings.setValue(SettingsKeys::listenWindow, windowSeconds);
  settings.sync();
  std::unique_ptr<MainWindow> w(new MainWindow);
  w->resize(1000, 750);
  w->show();
  if (!QTest::qWaitForWindowExposed(w.get())) qWarning("the window was not shown");
  listen = w->findChild<QAction *>("actionlisten");
  return w;
}

// args: window in seconds, noise (1) or voice (0)
void BM_ListenInTheWindow(benchmark::State &state) {
  const int window = int(state.range(0));
  const bool noise = state.range(1) != 0;
  const std::vector<float> sent = sound(noise, 12.0);
  for (auto _ : state) {
    soundserver::PulseSource server(rate, 2);
    if (!server.error().empty()) return state.SkipWithError(server.error().c_str());
    QAction *listen = nullptr;
    std::unique_ptr<MainWindow> w = listeningWindow(window, listen);
    auto *graph = w->findChild<Zeverudiv3IRiduri *>("trivorn");
    int frames = 0;
    QObject::connect(graph, &QOpenGLWidget::frameSwapped, [&frames] { ++frames; });
    listen->trigger();
    server.feed(sent);
    // The first two seconds settle (the window fills); then 10 s are measured.
    QTest::qWait(2000);
    const int framesBefore = frames;
    const double cpuBefore = processSeconds();
    QElapsedTimer wall;
    wall.start();
    QTest::qWait(9000);
    const double seconds = wall.elapsed() / 1000.0;
    state.counters["frames_per_s"] = (frames - framesBefore) / seconds;
    state.counters["cpu_pct"] = 100.0 * (processSeconds() - cpuBefore) / seconds;
    const QString status = w->findChild<QLabel *>("listenStatus")->text();
    const QRegularExpression overruns("([0-9,]+) overruns");
    state.counters["overruns"] = overruns.match(status).captured(1).remove(',').toDouble();
    state.counters["points"] = graph->scene().pointCount();
    listen->trigger();
  }
}

// Silence, then a click (a few loud frames) fed at a known moment; the first frame that shows a
// point away from the origin.
void BM_ClickToScreen(benchmark::State &state) {
  std::vector<float> sent(2 * size_t(rate) * 3, 0.0f);
  const long clickAt = 2L * rate;
  for (long f = clickAt; f < clickAt + 48; f++) sent[2 * f] = sent[2 * f + 1] = 0.8f;
  for (auto _ : state) {
    soundserver::PulseSource server(rate, 2);
    if (!server.error().empty()) return state.SkipWithError(server.error().c_str());
    QAction *listen = nullptr;
    std::unique_ptr<MainWindow> w = listeningWindow(5, listen);
    auto *graph = w->findChild<Zeverudiv3IRiduri *>("trivorn");
    double shownAt = -1.0;
    const auto start = std::chrono::steady_clock::now();
    QObject::connect(graph, &QOpenGLWidget::frameSwapped, [&] {
      if (shownAt >= 0.0) return;
      const GraphScene &scene = graph->scene();
      for (int i = 0; i < scene.pointCount(); i++) {
        float x, y, z;
        scene.pointAt(i, &x, &y, &z);
        if (std::fabs(x) > 0.5f) {
          shownAt = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
          return;
        }
      }
    });
    listen->trigger();
    QTest::qWait(300);
    const auto fedAt = std::chrono::steady_clock::now();
    server.feed(sent);
    QTest::qWait(4000);
    // The feeder writes each piece when it is due: the click is due clickAt frames after it began.
    const double due = std::chrono::duration<double>(fedAt - start).count() + double(clickAt) / rate;
    state.counters["click_to_screen_ms"] = shownAt >= 0.0 ? (shownAt - due) * 1000.0 : -1.0;
    listen->trigger();
  }
}

} // namespace

BENCHMARK(BM_ListenInTheWindow)->Args({5, 1})->Args({5, 0})->Args({60, 1})->Args({60, 0})->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_ClickToScreen)->Iterations(3)->Unit(benchmark::kSecond);

int main(int argc, char **argv) {
  // Settings in a store of the run's own.
  const QByteArray config = QByteArray("/tmp/trivorn-listen-bench-") + QByteArray::number(getpid());
  qputenv("XDG_CONFIG_HOME", config);
  soundserver::route_alsa();
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
