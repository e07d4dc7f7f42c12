// The graph's side of the main window: the View menu and its remembered choices, the wheel, the
// keys and the reset moving the zoom slider, the preset views, the status bar's account of the
// map, the moving subset while dragging, a point's facts on hover, the legend, and saving the
// graph as an image.
#include "MainWindow.h"

#include <memory>

#include <QAction>
#include <QLabel>
#include <QActionGroup>
#include <QListWidget>
#include <QMenu>
#include <QSettings>
#include <QSlider>
#include <QStatusBar>
#include <QToolTip>
#include <QtTest>

#include "ColorScale.h"
#include "GraphLegend.h"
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

// Sends the widget a wheel turn at its centre, handled before sendEvent returns, so the slider and
// camera can be checked on the next line. The delta is in eighths of a degree, so 120 is one
// notch; the wheel test shows two halves of 60 adding up to one step.
void wheel(QWidget *w, int delta) {
  const QPointF at(w->width() / 2.0, w->height() / 2.0);
  // Only the vertical angle delta is set: the pixel delta is empty, and no buttons, modifiers or
  // scroll phase are given, with the direction not inverted.
  QWheelEvent event(at, QPointF(w->mapToGlobal(at.toPoint())), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(w, &event);
}

// Sends a mouse event straight to the widget. `button` is the button that changed, `buttons` those
// held after it, so a drag is a press, moves with NoButton changed but LeftButton held, and a
// release with nothing held.
void mouse(QWidget *w, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons) {
  QMouseEvent event(type, pos, w->mapToGlobal(pos), button, buttons, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &event);
}

} // namespace

// Lets keyboard modifiers be a QTest data column in keysTurnAndZoom_data.
Q_DECLARE_METATYPE(Qt::KeyboardModifiers)

class GraphWindowTest : public QObject {
  Q_OBJECT

private slots:
  // Runs before each test with no choices, so each window starts from the first launch's settings
  // unless the test remembers its own.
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
  void hoverTellsAPointsFacts();
  void keysTurnAndZoom_data();
  void keysTurnAndZoom();
  void presetsFromTheViewMenu();
  void legendOverTheGraphAndInSavedImages();
};

void GraphWindowTest::viewMenuAtFirstLaunch() {
  MainWindow w;
  auto *menuView = child<QMenu>(&w, "menuView");
  const QList<QAction *> entries = menuView->actions();
  QStringList texts;
  for (QAction *a : entries) texts << (a->isSeparator() ? QString("-") : a->text());
  // Separators read as "-", so both the order of the entries and their grouping are checked.
  QCOMPARE(texts, QStringList({"All sound files", "-", "Axes", "Point size", "Colour by", "Depth cue", "Legend", "-",
                                "Reset view", "Along the diagonal", "Along s[n]", "Along s[n+1]", "Along s[n+2]", "-",
                                "sound files", "info", "-", "Time strip", "Channel", "Delay: 1 (0.02 ms)\u2026",
                                "Suggest delay", "Use suggested delay", "-", "Graph only", "Full screen", "-", "Trail", "Window"}));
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
  QVERIFY(child<QAction>(&w, "actionlegend")->isChecked());
  QVERIFY(child<Zeverudiv3IRiduri>(&w, "trivorn")->legendShown());
  QCOMPARE(child<QAction>(&w, "actionresetView")->shortcut(), QKeySequence(Qt::Key_Home));
  // The graph's options at first launch equal a default-constructed GraphOptions.
  QVERIFY(child<Zeverudiv3IRiduri>(&w, "trivorn")->options() == GraphOptions());
  // No map is loaded yet, so the status bar has no message.
  QVERIFY(child<QStatusBar>(&w, "statusBar")->currentMessage().isEmpty());
}

void GraphWindowTest::choicesAreRemembered() {
  {
    // Each window lives only in its own block, so the stored settings are read after it has been
    // destroyed.
    MainWindow w;
    child<QAction>(&w, "actionaxes")->trigger();
    child<QAction>(&w, "actionpointSize3")->trigger();
    child<QAction>(&w, "actioncolourLog")->trigger();
    child<QAction>(&w, "actiondepthCue")->trigger();
    child<QAction>(&w, "actionlegend")->trigger();
  }
  // The legend starts on, so one trigger turns it off and stores false.
  QCOMPARE(stored(SettingsKeys::legend).toBool(), false);
  QCOMPARE(stored(SettingsKeys::axes).toBool(), true);
  QCOMPARE(stored(SettingsKeys::pointSize).toInt(), 3);
  QCOMPARE(stored(SettingsKeys::colourBy).toString(), QString("logarithm"));
  QCOMPARE(stored(SettingsKeys::depthCue).toBool(), true);
  // The window's first five keys are written as before, beside the new ones.
  QCOMPARE(stored(SettingsKeys::zoom).toInt(), -3);
  {
    // A new window reads back every choice the last one stored.
    MainWindow w;
    QVERIFY(child<QAction>(&w, "actionaxes")->isChecked());
    QVERIFY(child<QAction>(&w, "actionpointSize3")->isChecked());
    QVERIFY(child<QAction>(&w, "actioncolourLog")->isChecked());
    QVERIFY(child<QAction>(&w, "actiondepthCue")->isChecked());
    const GraphOptions o = child<Zeverudiv3IRiduri>(&w, "trivorn")->options();
    QVERIFY(o.axes && o.pointSize == 3 && o.colourBy == ColourBy::Logarithm && o.depthCue);
    QVERIFY(!child<QAction>(&w, "actionlegend")->isChecked());
    QVERIFY(!child<Zeverudiv3IRiduri>(&w, "trivorn")->legendShown());
    // The legend is turned back on and the other choices returned to their first-launch values, so
    // the last block checks that each is written again.
    child<QAction>(&w, "actionlegend")->trigger();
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
  QCOMPARE(stored(SettingsKeys::legend).toBool(), true);
}

void GraphWindowTest::unusableStoredChoicesGiveDefaults() {
  // A point size of 9 is refused here and gives the default of 1, although the scene holds a size
  // of 9 to 4 when rendering. The unknown scale "hue" and the non-boolean "perhaps" likewise give
  // defaults.
  remember({{SettingsKeys::pointSize, 9}, {SettingsKeys::colourBy, "hue"}, {SettingsKeys::axes, "perhaps"}});
  MainWindow w;
  QVERIFY(child<QAction>(&w, "actionpointSize1")->isChecked());
  QVERIFY(child<QAction>(&w, "actioncolourCount")->isChecked());
  QVERIFY(!child<QAction>(&w, "actionaxes")->isChecked());
  // The options as a whole equal the defaults, so no refused value leaks through.
  QVERIFY(child<Zeverudiv3IRiduri>(&w, "trivorn")->options() == GraphOptions());
}

void GraphWindowTest::choicesReachTheGraph() {
  // Each action's effect is checked straight after its trigger, with no event loop between.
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
  // Waits until the view has a usable GL context; grabbing a frame then makes sure its setup has
  // run before any wheel events arrive.
  QTRY_VERIFY(graph->isValid());
  graph->grabFramebuffer(); // the view has set itself up
  zoom->setValue(-3);
  // Setting the slider moves the camera to the same value at once.
  QCOMPARE(graph->zTranslation, -3.0f);
  wheel(graph, 120);                         // one notch forward: one step nearer
  QCOMPARE(graph->zTranslation, -2.0f);
  QCOMPARE(zoom->value(), -2);
  wheel(graph, -360);                        // three back
  QCOMPARE(graph->zTranslation, -5.0f);
  QCOMPARE(zoom->value(), -5);
  // A half notch is held back rather than rounded, and the second half completes the step: -5
  // becomes -4.
  wheel(graph, 60);                          // half a notch: nothing yet
  QCOMPARE(graph->zTranslation, -5.0f);
  wheel(graph, 60);                          // the other half
  QCOMPARE(graph->zTranslation, -4.0f);
  // Twenty notches back from -4 would reach -24, but the distance stops at -8, and twenty forward
  // stop at -1.
  for (int i = 0; i < 20; i++) wheel(graph, -120);
  QCOMPARE(graph->zTranslation, -8.0f);      // the farthest step
  QCOMPARE(zoom->value(), -8);
  for (int i = 0; i < 20; i++) wheel(graph, 120);
  QCOMPARE(graph->zTranslation, -1.0f);      // the nearest
  QCOMPARE(zoom->value(), -1);
  // The slider still drives the camera.
  zoom->setValue(-6);
  QCOMPARE(graph->zTranslation, -6.0f);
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
  // A drag from (10, 10) to (30, 25) turns the camera about x and y, as the check below confirms.
  mouse(graph, QEvent::MouseButtonPress, QPoint(10, 10), Qt::LeftButton, Qt::LeftButton);
  mouse(graph, QEvent::MouseMove, QPoint(30, 25), Qt::NoButton, Qt::LeftButton);
  mouse(graph, QEvent::MouseButtonRelease, QPoint(30, 25), Qt::LeftButton, Qt::NoButton);
  // The z turn and the slider are moved too, so all four camera values differ from where they
  // start.
  graph->setZRotation(100);
  zoom->setValue(-7);
  QVERIFY(graph->xRotation != 0 && graph->yRotation != 0);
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
  // The start is no turn about any axis, a distance of -3 and the slider on -3.
  QCOMPARE(graph->xRotation, 0);
  QCOMPARE(graph->yRotation, 0);
  QCOMPARE(graph->zRotation, 0);
  QCOMPARE(graph->zTranslation, -3.0f);
  QCOMPARE(zoom->value(), -3);
}

void GraphWindowTest::statusBarNamesWhatIsShown() {
  // Remembering the folder and file makes the new window open this example on its own.
  remember({{SettingsKeys::baseDir, examples()}, {SettingsKeys::fileName, "chord.wav"}});
  MainWindow w;
  auto *graph = child<Zeverudiv3IRiduri>(&w, "trivorn");
  const SoundMap &map = graph->soundMap;
  // The map is built on a worker thread and handed over when finished.
  QTRY_VERIFY_WITH_TIMEOUT(!map.points.isEmpty(), 30000);
  // The account, worked out here from the map on show.
  long long triples = 0;
  // The counts' values summed give every triple counted, while points.size() gives the distinct
  // ones. For example, counts of 1000, 10 and 1 make 1011 triples and 3 points.
  for (auto it = map.counts.constBegin(); it != map.counts.constEnd(); ++it) triples += it.value();
  // Numbers are formatted in the current locale, so group separators follow it just as the label's
  // do.
  const QLocale locale;
  const QString expected = QString("%1 triples counted, %2 points (distinct triples), highest count %3, colour by count")
                               .arg(locale.toString(triples), locale.toString(map.points.size()),
                                    locale.toString(map.maxCount));
  auto *account = child<QLabel>(&w, "graphAccount");
  // The label starts with the file's name and a colon.
  QCOMPARE(account->text(), "chord.wav: " + expected);
  child<QAction>(&w, "actioncolourLog")->trigger();
  // Changing the scale changes only the ending; the start of the account stays the same.
  QVERIFY(account->text().endsWith(", colour by logarithm of count"));
  QVERIFY(account->text().startsWith(QString("chord.wav: %1 triples counted, ").arg(locale.toString(triples))));
  // An empty summary is described simply as "no points".
  QCOMPARE(describeGraph(MapSummary(), ColourBy::Count), QString("no points"));
}

void GraphWindowTest::dragDrawsSubsetThenWholeMap() {
  // A graph of its own, counting what each frame drew.
  class Graph : public Zeverudiv3IRiduri {
  public:
    QList<bool> movingFrames;

  protected:
    // Draws as usual first, then records whether the camera was moving for this frame.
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
  // Before any input, the frames drawn are not moving frames.
  QVERIFY(!g.movingFrames.last());
  mouse(&g, QEvent::MouseButtonPress, QPoint(10, 10), Qt::LeftButton, Qt::LeftButton);
  // A move with the button held counts as moving straight away, before any frame is drawn.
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
  QTRY_VERIFY_WITH_TIMEOUT(!graph->soundMap.points.isEmpty(), 30000);
  child<QAction>(&w, "actionaxes")->trigger();
  child<QAction>(&w, "actionpointSize2")->trigger();
  // The camera is turned so the picture is not the one at rest.
  graph->setXRotation(300);
  graph->setYRotation(700);
  // Converted to RGB32 so the comparison with the saved PNG does not depend on either image's
  // format.
  const QImage shown = graph->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
  testutil::TempDir tmp;
  const QString path = QString::fromStdString(tmp.file("graph.png"));
  QString error;
  // saveGraphImage returns false and fills `error` on failure; the error text is shown if this
  // check fails.
  QVERIFY2(w.saveGraphImage(path, 1, &error), qPrintable(error));
  const QImage saved(path, "png");
  QCOMPARE(saved.size(), graph->size());
  // The same calls through the same camera: the same picture.
  QCOMPARE(saved.convertToFormat(QImage::Format_RGB32), shown);

  QVERIFY2(w.saveGraphImage(path, 2, &error), qPrintable(error));
  const QImage large(path, "png");
  // A scale of 2 doubles both sides of the saved picture.
  QCOMPARE(large.size(), graph->size() * 2);
  // Larger, it shows the same: about four times the lit pixels (points and lines twice as thick).
  auto litCount = [](const QImage &image) {
    int n = 0;
    for (int y = 0; y < image.height(); y++)
      for (int x = 0; x < image.width(); x++) n += (image.pixel(x, y) & 0xffffff) != 0;
    return n;
  };
  // Doubling the sides and the thickness of points and lines gives about four times the lit
  // pixels. For example, a 2 by 2 point of 4 pixels becomes 4 by 4, which is 16. The range of 2.5
  // to 5 leaves room for edges and labels.
  const double ratio = double(litCount(large)) / litCount(saved);
  QVERIFY2(ratio > 2.5 && ratio < 5.0, qPrintable(QString::number(ratio)));
}

void GraphWindowTest::savingToAnUnwritablePlaceFails() {
  MainWindow w;
  QString error;
  // The folder does not exist, so saving returns false and gives a non-empty error.
  QVERIFY(!w.saveGraphImage("/nonexistent-folder/graph.png", 1, &error));
  QVERIFY(!error.isEmpty());
}


namespace {

// A window showing an example, its graph drawn.
struct Shown {
  // The example is remembered before the window is built, so the window loads it from the start.
  // The window is owned by a unique_ptr and goes when the test ends.
  explicit Shown(const QString &file) {
    remember({{SettingsKeys::baseDir, examples()}, {SettingsKeys::fileName, file}});
    w = std::make_unique<MainWindow>();
    // Room for the legend beside the graph's middle.
    w->resize(900, 800);
    w->show();
    graph = child<Zeverudiv3IRiduri>(w.get(), "trivorn");
  }
  // Polls every 10 ms for up to 30 s for the map from the worker. It returns false, instead of
  // blocking, if the window is never exposed or the map never arrives.
  bool ready() {
    if (!QTest::qWaitForWindowExposed(w.get())) return false;
    for (int waited = 0; graph->soundMap.points.isEmpty() && waited < 30000; waited += 10) QTest::qWait(10);
    return !graph->soundMap.points.isEmpty();
  }
  std::unique_ptr<MainWindow> w;
  Zeverudiv3IRiduri *graph = nullptr;
};

} // namespace

void GraphWindowTest::hoverTellsAPointsFacts() {
  Shown shown("voice.wav");
  QVERIFY(shown.ready());
  Zeverudiv3IRiduri *graph = shown.graph;
  graph->setXRotation(500);
  graph->setYRotation(900);
  const SoundMap &map = graph->soundMap;
  const GraphScene &scene = graph->scene();
  // The scene projects and picks in framebuffer pixels, so widget positions are multiplied by the
  // device pixel ratio. At a ratio of 2, the widget point (100, 50) is (200, 100).
  const QSize view = graph->size() * graph->devicePixelRatioF();
  const QMatrix4x4 mvp = GraphCamera::projection(view) * graph->camera().modelView();
  // The mouse over points of the map, the most frequent first: the tip tells the samples of a point
  // drawn within reach (the front-most of those there, as the scene's own test checks) and the
  // count the map holds for them.
  int checked = 0;
  // Tries up to six points spread through the map from the most frequent. With 600 points it tries
  // indexes 0, 101, 202 and so on.
  for (int i = 0; i < scene.pointCount() && checked < 6; i += 1 + scene.pointCount() / 6) {
    QPointF at;
    // A point that projectToView does not place in the view is skipped, so fewer than six may be
    // checked.
    if (!projectToView(mvp, view, map.points[i][0], map.points[i][1], map.points[i][2], &at)) continue;
    // Rounding to a widget pixel can move the mouse off point i, so the pick may find another
    // point j. The test then only requires j to lie within pickRadius of the mouse.
    const QPoint pos = (at / graph->devicePixelRatioF()).toPoint();
    const int j = scene.pick(mvp, view, QPointF(pos) * graph->devicePixelRatioF(), Zeverudiv3IRiduri::pickRadius);
    QVERIFY(j >= 0);
    QPointF near;
    QVERIFY(projectToView(mvp, view, map.points[j][0], map.points[j][1], map.points[j][2], &near));
    QVERIFY(QLineF(near, QPointF(pos) * graph->devicePixelRatioF()).length() <= Zeverudiv3IRiduri::pickRadius);
    mouse(graph, QEvent::MouseMove, pos, Qt::NoButton, Qt::NoButton);
    const QString tip = QToolTip::text();
    // The first three coordinates are the key into the map's counts; the fourth is the colour.
    const QList<double> key = map.points[j].mid(0, 3);
    const int count = map.counts.value(key);
    QVERIFY(count > 0);
    const QLocale locale;
    // Each sample is shown with two decimals in the current locale. A count of 1 reads "seen
    // once"; any other reads "seen N times".
    const QString expected = QString("s[n] %1, s[n+1] %2, s[n+2] %3: %4")
                                 .arg(locale.toString(key[0], 'f', 2), locale.toString(key[1], 'f', 2),
                                      locale.toString(key[2], 'f', 2),
                                      count == 1 ? QString("seen once") : QString("seen %1 times").arg(locale.toString(count)));
    QCOMPARE(tip, expected);
    checked++;
  }
  // At least three sampled points must have been checked, since some may be skipped.
  QVERIFY(checked >= 3);
  // Away from every point the tip goes.
  mouse(graph, QEvent::MouseMove, QPoint(1, graph->height() - 2), Qt::NoButton, Qt::NoButton);
  QTRY_VERIFY(QToolTip::text().isEmpty() || !QToolTip::isVisible());
  QVERIFY(graph->pointFactsAt(QPoint(1, graph->height() - 2)).isEmpty());
}

void GraphWindowTest::keysTurnAndZoom_data() {
  QTest::addColumn<QList<int>>("keys");
  QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
  // A full turn is 5760 sixteenths (360 × 16), so one step left from 0 wraps to 5760 - step rather
  // than going negative.
  QTest::addColumn<QList<int>>("angles"); // x, y, z in sixteenths of a degree
  QTest::addColumn<float>("distance");
  QTest::addColumn<int>("slider");
  const int step = Zeverudiv3IRiduri::keyTurn;
  const auto repeated = [](int n, int key) {
    QList<int> keys;
    for (int i = 0; i < n; i++) keys << key;
    return keys;
  };
  QTest::newRow("left") << QList<int>{Qt::Key_Left} << Qt::KeyboardModifiers() << QList<int>{0, 5760 - step, 0} << -3.0f << -3;
  QTest::newRow("right twice") << QList<int>{Qt::Key_Right, Qt::Key_Right} << Qt::KeyboardModifiers()
                               << QList<int>{0, 2 * step, 0} << -3.0f << -3;
  // Down adds a step to x and Up takes one away, so up, down, down ends one step from 0.
  QTest::newRow("up, down, down") << QList<int>{Qt::Key_Up, Qt::Key_Down, Qt::Key_Down} << Qt::KeyboardModifiers()
                                  << QList<int>{step, 0, 0} << -3.0f << -3;
  // With Shift, left and right turn about z instead of y.
  QTest::newRow("shift left: the third axis") << QList<int>{Qt::Key_Left} << Qt::KeyboardModifiers(Qt::ShiftModifier)
                                              << QList<int>{0, 0, 5760 - step} << -3.0f << -3;
  // A quarter unit nearer: the slider stays on its nearest step, the distance stays fine.
  QTest::newRow("plus") << QList<int>{Qt::Key_Plus} << Qt::KeyboardModifiers() << QList<int>{0, 0, 0} << -2.75f << -3;
  // Each plus moves a quarter unit nearer. Three plus keys take -3 to -2.25 and the slider shows
  // the nearest whole step, -2, while a single plus gives -2.75 and the slider stays on -3.
  QTest::newRow("plus thrice") << QList<int>{Qt::Key_Plus, Qt::Key_Plus, Qt::Key_Plus} << Qt::KeyboardModifiers()
                               << QList<int>{0, 0, 0} << -2.25f << -2;
  // Thirty minus keys from -3 would reach -10.5, but the distance stops at -8; thirty plus keys
  // stop at -1.
  QTest::newRow("minus, held at the farthest") << repeated(30, Qt::Key_Minus) << Qt::KeyboardModifiers()
                                               << QList<int>{0, 0, 0} << -8.0f << -8;
  QTest::newRow("plus, held at the nearest") << repeated(30, Qt::Key_Plus) << Qt::KeyboardModifiers()
                                             << QList<int>{0, 0, 0} << -1.0f << -1;
}

void GraphWindowTest::keysTurnAndZoom() {
  QFETCH(QList<int>, keys);
  QFETCH(Qt::KeyboardModifiers, modifiers);
  QFETCH(QList<int>, angles);
  QFETCH(float, distance);
  QFETCH(int, slider);
  MainWindow w;
  w.show();
  QVERIFY(QTest::qWaitForWindowExposed(&w));
  auto *graph = child<Zeverudiv3IRiduri>(&w, "trivorn");
  auto *zoom = child<QSlider>(&w, "zoom");
  // Starts each row from the reset camera, with the slider on -3.
  graph->resetView();
  QCOMPARE(zoom->value(), -3);
  // Each key goes straight to the graph with the row's modifiers.
  for (int key : keys) QTest::keyClick(graph, Qt::Key(key), modifiers);
  QCOMPARE(QList<int>({graph->xRotation, graph->yRotation, graph->zRotation}), angles);
  QCOMPARE(graph->zTranslation, distance);
  QCOMPARE(zoom->value(), slider);
  // A resize gives the graph the slider's value again: the finer distance stays.
  w.resize(w.size() + QSize(10, 10));
  // Lets the resize be handled; the distance is not rounded to the slider's step afterwards.
  QTest::qWait(50);
  QCOMPARE(graph->zTranslation, distance);
  // The slider moved by hand sets its own step.
  zoom->setValue(slider == -5 ? -6 : -5);
  QCOMPARE(graph->zTranslation, float(zoom->value()));
}

void GraphWindowTest::presetsFromTheViewMenu() {
  MainWindow w;
  auto *graph = child<Zeverudiv3IRiduri>(&w, "trivorn");
  const std::pair<const char *, GraphCamera::Along> table[] = {{"actionalongDiagonal", GraphCamera::Along::Diagonal},
                                                               {"actionalongSN", GraphCamera::Along::SN},
                                                               {"actionalongSN1", GraphCamera::Along::SN1},
                                                               {"actionalongSN2", GraphCamera::Along::SN2}};
  for (const auto &row : table) {
    // The camera is turned and moved to -5 before each preset, so a preset that kept the old
    // angles or distance would show.
    graph->setXRotation(123);
    graph->setYRotation(456);
    graph->setZRotation(789);
    graph->setZTranslation(-5.0f);
    child<QAction>(&w, row.first)->trigger();
    // The preset's angles match those of a default camera sent along the same line, whatever the
    // angles were before.
    const GraphCamera expected = GraphCamera().along(row.second);
    const GraphCamera c = graph->camera();
    QCOMPARE(QList<int>({c.xRotation, c.yRotation, c.zRotation}),
             QList<int>({expected.xRotation, expected.yRotation, expected.zRotation}));
    QCOMPARE(c.zTranslation, -5.0f); // the distance stays
  }
}

void GraphWindowTest::legendOverTheGraphAndInSavedImages() {
  Shown shown("chord.wav");
  QVERIFY(shown.ready());
  Zeverudiv3IRiduri *graph = shown.graph;
  const LegendFacts facts = graph->legendFacts();
  // The legend's facts come from the map shown: its highest count and its file's name.
  QCOMPARE(facts.maxCount, graph->soundMap.maxCount);
  QCOMPARE(facts.caption, QString("chord.wav"));
  QCOMPARE(facts.colourBy, ColourBy::Count);
  child<QAction>(shown.w.get(), "actioncolourLog")->trigger();
  QCOMPARE(graph->legendFacts().colourBy, ColourBy::Logarithm);
  // In the top right corner of the graph as shown: the bar's ends cyan and red.
  const auto barEnds = [](const QImage &image, const LegendFacts &f, int scale) {
    const QImage legend = GraphLegend::image(f, scale);
    const QRect bar = GraphLegend::barIn(f, scale).translated(GraphLegend::placeIn(image.size(), legend.size(), scale));
    return QList<QRgb>({image.pixel(bar.center().x(), bar.top()) & 0xffffff, image.pixel(bar.center().x(), bar.bottom()) & 0xffffff});
  };
  const QList<QRgb> ends({0x00FFFF, 0xFF0000});
  // The legend is drawn over the graph as shown, not only in saved images.
  const QImage withLegend = graph->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
  QCOMPARE(barEnds(withLegend, graph->legendFacts(), 1), ends);
  // Saved, at the view's size and twice it.
  testutil::TempDir tmp;
  const QString path = QString::fromStdString(tmp.file("graph.png"));
  QString error;
  // The saved image carries the legend at scale 1 and at scale 2, where the legend is scaled as
  // well.
  for (int scale : {1, 2}) {
    QVERIFY2(shown.w->saveGraphImage(path, scale, &error), qPrintable(error));
    QCOMPARE(barEnds(QImage(path, "png"), graph->legendFacts(), scale), ends);
  }
  // Off: the graph has the corner back, and so has a saved image.
  child<QAction>(shown.w.get(), "actionlegend")->trigger();
  QVERIFY(!graph->legendShown());
  // With the legend off, its facts report a highest count of 0.
  QCOMPARE(graph->legendFacts().maxCount, 0);
  // Keeps the facts the legend had, so the check can look where the bar used to be. Those pixels
  // are no longer cyan over red.
  LegendFacts was = facts;
  was.colourBy = ColourBy::Logarithm;
  QVERIFY(barEnds(graph->grabFramebuffer(), was, 1) != ends);
  QVERIFY2(shown.w->saveGraphImage(path, 1, &error), qPrintable(error));
  QVERIFY(barEnds(QImage(path, "png"), was, 1) != ends);
}

int main(int argc, char *argv[]) {
  const TestHome home;
  // A QApplication rather than the render test's QGuiApplication, since these tests build widgets.
  // The TestHome object is made first and lasts the whole run.
  QApplication app(argc, argv);
  GraphWindowTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "graph_window_test.moc"
