// The graph's side of the main window: the View menu and its remembered choices, the wheel and
// the reset moving the zoom slider, the status bar's account of the map, the moving subset
// while dragging, and saving the graph as an image.
#include "MainWindow.h"

#include <memory>

#include <QAction>
#include <QActionGroup>
#include <QListWidget>
#include <QMenu>
#include <QSettings>
#include <QSlider>
#include <QStatusBar>
#include <QtTest>

#include "GraphStatus.h"
#include "SettingsKeys.h"
#include "Zeverudiv3IRiduri.h"
#include "test_home.h"
#include "window_util.h"

using windowutil::child;
using windowutil::remember;
using windowutil::stored;

namespace {

QString examples() { return qEnvironmentVariable("TRIVORN_SOURCE_DIR") + "/examples"; }

void wheel(QWidget *w, int delta) {
  const QPointF at(w->width() / 2.0, w->height() / 2.0);
  QWheelEvent event(at, QPointF(w->mapToGlobal(at.toPoint())), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(w, &event);
}

void mouse(QWidget *w, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons) {
  QMouseEvent event(type, pos, w->mapToGlobal(pos), button, buttons, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &event);
}

} // namespace

class GraphWindowTest : public QObject {
  Q_OBJECT

private slots:
  void init() { remember({}); }
  void viewMenuAtFirstLaunch();
  void choicesAreRemembered();
  void unusableStoredChoicesGiveDefaults();
  void choicesReachTheGraph();
  void wheelMovesSliderWithinRange();
  void resetReturnsToStart_data();
  void resetReturnsToStart();
  void statusBarNamesWhatIsShown();
  void dragDrawsSubsetThenWholeMap();
  void savedImageIsTheView();
  void savingToAnUnwritablePlaceFails();
};

void GraphWindowTest::viewMenuAtFirstLaunch() {
  MainWindow w;
  auto *menuView = child<QMenu>(&w, "menuView");
  const QList<QAction *> entries = menuView->actions();
  QStringList texts;
  for (QAction *a : entries) texts << (a->isSeparator() ? QString("-") : a->text());
  QCOMPARE(texts, QStringList({"All sound files", "-", "Axes", "Point size", "Colour by", "Depth cue", "-", "Reset view",
                               "-", "Time strip", "Channel", "Delay: 1 (0.02 ms)\u2026", "Suggest delay",
                               "Use suggested delay", "-", "Graph only", "Full screen"}));
  QStringList sizes;
  for (QAction *a : child<QMenu>(&w, "menupointSize")->actions()) sizes << a->text();
  QCOMPARE(sizes, QStringList({"1 pixel", "2 pixels", "3 pixels", "4 pixels"}));
  QStringList scales;
  for (QAction *a : child<QMenu>(&w, "menucolourBy")->actions()) scales << a->text();
  QCOMPARE(scales, QStringList({"Count", "Logarithm of count"}));
  // Every choice at the first launch's look.
  QVERIFY(!child<QAction>(&w, "actionaxes")->isChecked());
  QVERIFY(child<QAction>(&w, "actionpointSize1")->isChecked());
  QVERIFY(child<QAction>(&w, "actioncolourCount")->isChecked());
  QVERIFY(!child<QAction>(&w, "actiondepthCue")->isChecked());
  QCOMPARE(child<QAction>(&w, "actionresetView")->shortcut(), QKeySequence(Qt::Key_Home));
  QVERIFY(child<Zeverudiv3IRiduri>(&w, "trivorn")->options() == GraphOptions());
  QVERIFY(child<QStatusBar>(&w, "statusBar")->currentMessage().isEmpty());
}

void GraphWindowTest::choicesAreRemembered() {
  {
    MainWindow w;
    child<QAction>(&w, "actionaxes")->trigger();
    child<QAction>(&w, "actionpointSize3")->trigger();
    child<QAction>(&w, "actioncolourLog")->trigger();
    child<QAction>(&w, "actiondepthCue")->trigger();
  }
  QCOMPARE(stored(SettingsKeys::axes).toBool(), true);
  QCOMPARE(stored(SettingsKeys::pointSize).toInt(), 3);
  QCOMPARE(stored(SettingsKeys::colourBy).toString(), QString("logarithm"));
  QCOMPARE(stored(SettingsKeys::depthCue).toBool(), true);
  // The window's first five keys are written as before, beside the new ones.
  QCOMPARE(stored(SettingsKeys::zoom).toInt(), -2);
  {
    MainWindow w;
    QVERIFY(child<QAction>(&w, "actionaxes")->isChecked());
    QVERIFY(child<QAction>(&w, "actionpointSize3")->isChecked());
    QVERIFY(child<QAction>(&w, "actioncolourLog")->isChecked());
    QVERIFY(child<QAction>(&w, "actiondepthCue")->isChecked());
    const GraphOptions o = child<Zeverudiv3IRiduri>(&w, "trivorn")->options();
    QVERIFY(o.axes && o.pointSize == 3 && o.colourBy == ColourBy::Logarithm && o.depthCue);
    // And back.
    child<QAction>(&w, "actionaxes")->trigger();
    child<QAction>(&w, "actionpointSize1")->trigger();
    child<QAction>(&w, "actioncolourCount")->trigger();
    child<QAction>(&w, "actiondepthCue")->trigger();
  }
  QCOMPARE(stored(SettingsKeys::axes).toBool(), false);
  QCOMPARE(stored(SettingsKeys::pointSize).toInt(), 1);
  QCOMPARE(stored(SettingsKeys::colourBy).toString(), QString("count"));
  QCOMPARE(stored(SettingsKeys::depthCue).toBool(), false);
}

void GraphWindowTest::unusableStoredChoicesGiveDefaults() {
  remember({{SettingsKeys::pointSize, 9}, {SettingsKeys::colourBy, "hue"}, {SettingsKeys::axes, "perhaps"}});
  MainWindow w;
  QVERIFY(child<QAction>(&w, "actionpointSize1")->isChecked());
  QVERIFY(child<QAction>(&w, "actioncolourCount")->isChecked());
  QVERIFY(!child<QAction>(&w, "actionaxes")->isChecked());
  QVERIFY(child<Zeverudiv3IRiduri>(&w, "trivorn")->options() == GraphOptions());
}

void GraphWindowTest::choicesReachTheGraph() {
  MainWindow w;
  auto *graph = child<Zeverudiv3IRiduri>(&w, "trivorn");
  child<QAction>(&w, "actionpointSize4")->trigger();
  QCOMPARE(graph->options().pointSize, 4);
  child<QAction>(&w, "actioncolourLog")->trigger();
  QCOMPARE(graph->options().colourBy, ColourBy::Logarithm);
  child<QAction>(&w, "actionaxes")->trigger();
  QVERIFY(graph->options().axes);
  child<QAction>(&w, "actiondepthCue")->trigger();
  QVERIFY(graph->options().depthCue);
}

void GraphWindowTest::wheelMovesSliderWithinRange() {
  MainWindow w;
  w.show();
  QVERIFY(QTest::qWaitForWindowExposed(&w));
  auto *graph = child<Zeverudiv3IRiduri>(&w, "trivorn");
  auto *zoom = child<QSlider>(&w, "zoom");
  QTRY_VERIFY(graph->isValid());
  graph->grabFramebuffer(); // the view has set itself up
  zoom->setValue(-3);
  QCOMPARE(graph->zTranslation(), -3.0f);
  wheel(graph, 120);                         // one notch forward: one step nearer
  QCOMPARE(graph->zTranslation(), -2.0f);
  QCOMPARE(zoom->value(), -2);
  wheel(graph, -360);                        // three back
  QCOMPARE(graph->zTranslation(), -5.0f);
  QCOMPARE(zoom->value(), -5);
  wheel(graph, 60);                          // half a notch: nothing yet
  QCOMPARE(graph->zTranslation(), -5.0f);
  wheel(graph, 60);                          // the other half
  QCOMPARE(graph->zTranslation(), -4.0f);
  for (int i = 0; i < 20; i++) wheel(graph, -120);
  QCOMPARE(graph->zTranslation(), -8.0f);      // the farthest step
  QCOMPARE(zoom->value(), -8);
  for (int i = 0; i < 20; i++) wheel(graph, 120);
  QCOMPARE(graph->zTranslation(), -1.0f);      // the nearest
  QCOMPARE(zoom->value(), -1);
  // The slider still drives the camera.
  zoom->setValue(-6);
  QCOMPARE(graph->zTranslation(), -6.0f);
}

void GraphWindowTest::resetReturnsToStart_data() {
  QTest::addColumn<QString>("how");
  QTest::newRow("menu") << "menu";
  QTest::newRow("Home key") << "home";
  QTest::newRow("double-click") << "double-click";
}

void GraphWindowTest::resetReturnsToStart() {
  QFETCH(QString, how);
  MainWindow w;
  w.show();
  QVERIFY(QTest::qWaitForWindowExposed(&w));
  auto *graph = child<Zeverudiv3IRiduri>(&w, "trivorn");
  auto *zoom = child<QSlider>(&w, "zoom");
  QTRY_VERIFY(graph->isValid());
  graph->grabFramebuffer(); // the view has set itself up
  mouse(graph, QEvent::MouseButtonPress, QPoint(10, 10), Qt::LeftButton, Qt::LeftButton);
  mouse(graph, QEvent::MouseMove, QPoint(30, 25), Qt::NoButton, Qt::LeftButton);
  mouse(graph, QEvent::MouseButtonRelease, QPoint(30, 25), Qt::LeftButton, Qt::NoButton);
  graph->setZRotation(100);
  zoom->setValue(-7);
  QVERIFY(graph->xRotation() != 0 && graph->yRotation() != 0);
  if (how == "menu") {
    child<QAction>(&w, "actionresetView")->trigger();
  } else if (how == "home") {
    // As a user would: the window active, the graph clicked into focus.
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    graph->setFocus(Qt::MouseFocusReason);
    QTRY_VERIFY(graph->hasFocus());
    QTest::keyClick(graph, Qt::Key_Home);
  } else {
    mouse(graph, QEvent::MouseButtonDblClick, QPoint(20, 20), Qt::LeftButton, Qt::LeftButton);
  }
  QCOMPARE(graph->xRotation(), 0);
  QCOMPARE(graph->yRotation(), 0);
  QCOMPARE(graph->zRotation(), 0);
  QCOMPARE(graph->zTranslation(), -3.0f);
  QCOMPARE(zoom->value(), -3);
}

void GraphWindowTest::statusBarNamesWhatIsShown() {
  remember({{SettingsKeys::baseDir, examples()}, {SettingsKeys::fileName, "chord.wav"}});
  MainWindow w;
  auto *graph = child<Zeverudiv3IRiduri>(&w, "trivorn");
  const SoundMap &map = graph->soundMap();
  // The map is built on a worker thread and handed over when finished.
  QTRY_VERIFY_WITH_TIMEOUT(!map.points.isEmpty(), 30000);
  // The account, worked out here from the map on show.
  long long triples = 0;
  for (auto it = map.counts.constBegin(); it != map.counts.constEnd(); ++it) triples += it.value();
  const QLocale locale;
  const QString expected = QString("%1 points, %2 distinct triples, highest count %3, colour by count")
                               .arg(locale.toString(triples), locale.toString(map.points.size()),
                                    locale.toString(map.maxCount));
  auto *status = child<QStatusBar>(&w, "statusBar");
  QVERIFY2(status->currentMessage().startsWith("chord.wav: " + expected + ", mapped in "),
           qPrintable(status->currentMessage()));
  child<QAction>(&w, "actioncolourLog")->trigger();
  QVERIFY(status->currentMessage().endsWith(", colour by logarithm of count"));
  QVERIFY(status->currentMessage().startsWith(QString("chord.wav: %1 points, ").arg(locale.toString(triples))));
  QCOMPARE(describeGraph(MapSummary(), ColourBy::Count), QString("no points"));
}

void GraphWindowTest::dragDrawsSubsetThenWholeMap() {
  // A graph of its own, counting what each frame drew.
  class Graph : public Zeverudiv3IRiduri {
  public:
    QList<bool> movingFrames;

  protected:
    void draw() override {
      Zeverudiv3IRiduri::draw();
      movingFrames << isMoving();
    }
  };
  Graph g;
  g.resize(120, 120);
  g.show();
  QVERIFY(QTest::qWaitForWindowExposed(&g));
  QTRY_VERIFY(!g.movingFrames.isEmpty());
  QVERIFY(!g.movingFrames.last());
  mouse(&g, QEvent::MouseButtonPress, QPoint(10, 10), Qt::LeftButton, Qt::LeftButton);
  mouse(&g, QEvent::MouseMove, QPoint(14, 12), Qt::NoButton, Qt::LeftButton);
  QVERIFY(g.isMoving());
  QTRY_VERIFY_WITH_TIMEOUT(g.movingFrames.contains(true), 5000);
  // Held still, the camera counts as stopped after a while: the whole map again.
  QTRY_VERIFY_WITH_TIMEOUT(!g.isMoving() && !g.movingFrames.last(), 5000);
  mouse(&g, QEvent::MouseMove, QPoint(20, 12), Qt::NoButton, Qt::LeftButton);
  QVERIFY(g.isMoving());
  // Let go: at once.
  mouse(&g, QEvent::MouseButtonRelease, QPoint(20, 12), Qt::LeftButton, Qt::NoButton);
  QVERIFY(!g.isMoving());
  QTRY_VERIFY_WITH_TIMEOUT(!g.movingFrames.last(), 5000);
}

void GraphWindowTest::savedImageIsTheView() {
  remember({{SettingsKeys::baseDir, examples()}, {SettingsKeys::fileName, "sweep.aiff"}});
  MainWindow w;
  w.show();
  QVERIFY(QTest::qWaitForWindowExposed(&w));
  auto *graph = child<Zeverudiv3IRiduri>(&w, "trivorn");
  QTRY_VERIFY_WITH_TIMEOUT(!graph->soundMap().points.isEmpty(), 30000);
  child<QAction>(&w, "actionaxes")->trigger();
  child<QAction>(&w, "actionpointSize2")->trigger();
  graph->setXRotation(300);
  graph->setYRotation(700);
  const QImage shown = graph->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
  testutil::TempDir tmp;
  const QString path = QString::fromStdString(tmp.file("graph.png"));
  QString error;
  QVERIFY2(w.saveGraphImage(path, 1, &error), qPrintable(error));
  const QImage saved(path, "png");
  QCOMPARE(saved.size(), graph->size());
  // The same calls through the same camera: the same picture.
  QCOMPARE(saved.convertToFormat(QImage::Format_RGB32), shown);

  QVERIFY2(w.saveGraphImage(path, 2, &error), qPrintable(error));
  const QImage large(path, "png");
  QCOMPARE(large.size(), graph->size() * 2);
  // Larger, it shows the same: about four times the lit pixels (points and lines twice as thick).
  auto litCount = [](const QImage &image) {
    int n = 0;
    for (int y = 0; y < image.height(); y++)
      for (int x = 0; x < image.width(); x++) n += (image.pixel(x, y) & 0xffffff) != 0;
    return n;
  };
  const double ratio = double(litCount(large)) / litCount(saved);
  QVERIFY2(ratio > 2.5 && ratio < 5.0, qPrintable(QString::number(ratio)));
}

void GraphWindowTest::savingToAnUnwritablePlaceFails() {
  MainWindow w;
  QString error;
  QVERIFY(!w.saveGraphImage("/nonexistent-folder/graph.png", 1, &error));
  QVERIFY(!error.isEmpty());
}

int main(int argc, char *argv[]) {
  const TestHome home;
  QApplication app(argc, argv);
  GraphWindowTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "graph_window_test.moc"
