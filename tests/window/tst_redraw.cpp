// The graph view repaints at a tick of its frame timer only when something it shows has changed
// since the last frame: left alone it draws nothing, while each change of the camera, the map or
// the size is drawn once, and the last frame stays on screen in between.
#include "Zeverudiv3IRiduri.h"

#include <functional>

#include <QScreen>
#include <QSignalSpy>
#include <QtTest>

#include "test_home.h"

namespace {

// The graph widget, counting its frames.
class Graph : public Zeverudiv3IRiduri {
public:
  int frames = 0;

protected:
  void draw() override {
    ++frames;
    Zeverudiv3IRiduri::draw();
  }
};

using Change = std::function<void(Graph &)>;

// Long enough for several ticks of the 66 ms frame timer.
const int kQuietTicksMs = 4 * 66;

SoundMap mapOf(std::vector<double> samples) {
  SoundMap map;
  map.addBuffer(samples.data(), int(samples.size()));
  map.genColor();
  return map;
}

} // namespace

Q_DECLARE_METATYPE(Change)

class RedrawTest : public QObject {
  Q_OBJECT

private:
  // A shown graph with a map, past the frames of showing it.
  void showSettled(Graph &g);

  // The one view every test works on, one after another (one GL context at a time, as in the
  // window).
  Graph *graph = nullptr;

private slots:
  void initTestCase();
  void cleanupTestCase();
  void leftAloneDrawsNothing();
  void eachChangeIsDrawnOnce_data();
  void eachChangeIsDrawnOnce();
  void resizeAndShowDrawAgain();
  void lastFrameStaysOnScreen();
};

void RedrawTest::showSettled(Graph &g) {
  g.soundMap = mapOf({0.0, 0.0, 0.0, 0.0, 0.5, -0.5, 0.25, 0.0});
  g.resize(101, 101);
  g.show();
  QVERIFY(QTest::qWaitForWindowExposed(&g));
  QTRY_VERIFY(g.frames > 0);
  // Showing may take a frame or two (expose, resize); wait until the view is quiet.
  for (int tries = 0; tries < 20; tries++) {
    g.frames = 0;
    QTest::qWait(kQuietTicksMs);
    if (g.frames == 0) return;
  }
  QFAIL("the view never stops drawing");
}

void RedrawTest::initTestCase() {
  graph = new Graph;
  showSettled(*graph);
}

void RedrawTest::cleanupTestCase() { delete graph; }

void RedrawTest::leftAloneDrawsNothing() {
  Graph &g = *graph;
  g.frames = 0;
  QTest::qWait(2 * kQuietTicksMs);
  QCOMPARE(g.frames, 0);

  // Writing what is already there changes nothing either: the same angle through the slot, the
  // same zoom, and the same map assigned again (a copy shares its points).
  QSignalSpy turned(&g, &Renderer::xRotationChanged);
  g.setXRotation(g.xRotation);
  g.zTranslation = g.zTranslation;
  const SoundMap same = g.soundMap;
  g.soundMap = same;
  QTest::qWait(kQuietTicksMs);
  QCOMPARE(g.frames, 0);
  QCOMPARE(turned.count(), 0);
}

// Made one after another on the same view, each a real change from the row before.
void RedrawTest::eachChangeIsDrawnOnce_data() {
  QTest::addColumn<Change>("change");
  QTest::newRow("zoom written by the window") << Change([](Graph &g) { g.zTranslation -= 1.0f; });
  QTest::newRow("xRotation written") << Change([](Graph &g) { g.xRotation = (g.xRotation + 160) % 5760; });
  QTest::newRow("yRotation written") << Change([](Graph &g) { g.yRotation = (g.yRotation + 5759) % 5760; });
  QTest::newRow("zRotation written") << Change([](Graph &g) { g.zRotation = (g.zRotation + 8) % 5760; });
  QTest::newRow("turned through the slot") << Change([](Graph &g) { g.setYRotation(g.yRotation + 80); });
  QTest::newRow("spinAngle") << Change([](Graph &g) { g.spinAngle += 30.0f; });
  QTest::newRow("applyTransform") << Change([](Graph &g) { g.applyTransform = !g.applyTransform; });
  QTest::newRow("applyTransform back") << Change([](Graph &g) { g.applyTransform = !g.applyTransform; });
  QTest::newRow("new map assigned") << Change([](Graph &g) { g.soundMap = mapOf({0.1, 0.2, 0.3, 0.4, 0.5}); });
  QTest::newRow("map of the same size assigned") << Change([](Graph &g) { g.soundMap = mapOf({0.1, 0.2, 0.3, 0.4, 0.6}); });
  QTest::newRow("point changed in place") << Change([](Graph &g) { g.soundMap.points[0][0] = 0.75; });
  QTest::newRow("empty map assigned") << Change([](Graph &g) { g.soundMap = SoundMap(); });
  QTest::newRow("several changes between two ticks") << Change([](Graph &g) {
    g.zTranslation += 1.0f;
    g.xRotation = (g.xRotation + 16) % 5760;
    g.soundMap = mapOf({0.0, 0.0, 0.0, 0.0, 0.5, -0.5, 0.25, 0.0});
  });
}

void RedrawTest::eachChangeIsDrawnOnce() {
  QFETCH(Change, change);
  Graph &g = *graph;
  g.frames = 0;
  change(g);
  // Drawn at the next tick (or at once, by the slot's own request) ...
  QTRY_VERIFY_WITH_TIMEOUT(g.frames > 0, 2000);
  // ... and only once.
  QTest::qWait(kQuietTicksMs);
  QCOMPARE(g.frames, 1);
}

void RedrawTest::resizeAndShowDrawAgain() {
  Graph &g = *graph;
  g.frames = 0;
  g.resize(120, 90);
  QTRY_VERIFY_WITH_TIMEOUT(g.frames > 0, 2000);
  QTest::qWait(kQuietTicksMs);
  g.frames = 0;
  QTest::qWait(kQuietTicksMs);
  QCOMPARE(g.frames, 0);

  g.hide();
  g.soundMap = mapOf({0.3, 0.3, 0.3, 0.3});
  QTest::qWait(kQuietTicksMs);
  QCOMPARE(g.frames, 0); // a hidden view draws nothing
  g.show();
  QVERIFY(QTest::qWaitForWindowExposed(&g));
  QTRY_VERIFY_WITH_TIMEOUT(g.frames > 0, 2000);
  QTest::qWait(kQuietTicksMs);
  g.frames = 0;
  QTest::qWait(kQuietTicksMs);
  QCOMPARE(g.frames, 0);
}

// What the screen shows, read from the X server without asking the view to draw.
void RedrawTest::lastFrameStaysOnScreen() {
  Graph &g = *graph;
  g.hide();
  showSettled(g);
  QTest::qWait(kQuietTicksMs);
  QCOMPARE(g.frames, 0);
  const QImage screen = g.screen()->grabWindow(g.winId()).toImage();
  QCOMPARE(g.frames, 0);
  QCOMPARE(screen.size(), QSize(101, 101) * g.devicePixelRatio());
  // The most frequent triple, (0, 0, 0), in cyan at the centre; the rest black or coloured.
  QCOMPARE(screen.pixel(50, 50) & 0xffffff, 0x00ffffu);
  int lit = 0;
  for (int y = 0; y < screen.height(); y++)
    for (int x = 0; x < screen.width(); x++)
      if (screen.pixel(x, y) & 0xffffff) lit++;
  QVERIFY(lit >= 2);
}

int main(int argc, char **argv) {
  TestHome home;
  QApplication app(argc, argv);
  RedrawTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_redraw.moc"
