// The part of the sound in the window, through its real widgets: a selection dragged on the time
// strip maps just that range (graph and status bar), Escape gives the whole back, a part too
// short for a triple gives an empty graph and says so, the channel, delay, strip and graph-only
// choices survive a restart, the strip takes no room from the graph, and Suggest offers the
// quarter period of a sine.
#include "MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDockWidget>
#include <QSpinBox>
#include <QStatusBar>
#include <QTimer>
#include <QLabel>
#include <QtTest>

#include "MapBuild.h"
#include "SettingsKeys.h"
#include "Sound.h"
#include "TimeStrip.h"
#include "Zeverudiv3IRiduri.h"
#include "test_home.h"
#include "window_util.h"

using namespace windowutil;

class PartWindowTest : public QObject {
  Q_OBJECT

private slots:
  void initTestCase();
  void init() { remember({{SettingsKeys::baseDir, toQ(dir.path())}, {SettingsKeys::fileName, "stereo.wav"}}); }
  void dragSelectsARangeAndEscapeGivesTheWhole();
  void tooShortARangeSaysSo();
  void choicesSurviveARestart();
  void stripTakesNoRoomFromTheGraph();
  void suggestOffersTheQuarterPeriod();

private:
  // The map of the file for a part, built here the plain way: the window's must equal it.
  SoundMap mapOf(const mapper::SoundPart &part) {
    Sound sound;
    SoundMap map;
    if (sound.open(toQ(dir.file("stereo.wav")))) mapper::buildSoundMap(sound, map, part);
    return map;
  }
  static QVector<QList<double>> pointsOf(MainWindow *w) {
    return sorted(child<Zeverudiv3IRiduri>(w, "trivorn")->soundMap.points);
  }
  std::unique_ptr<MainWindow> shown() {
    auto w = std::make_unique<MainWindow>();
    w->show();
    if (!QTest::qWaitForWindowExposed(w.get())) return nullptr;
    if (!mapSettled(w.get())) return nullptr;
    return w;
  }

  testutil::TempDir dir;
};

void PartWindowTest::initTestCase() {
  // Two seconds of two different sines at 8 kHz, 16000 frames: every stretch maps differently.
  QVERIFY(testutil::run("sox -D -r 8000 -c 2 -n -b 16 '" + dir.file("stereo.wav") +
                        "' synth 2 sine 100 sine 317 remix 1v0.8 2v0.5 2>/dev/null"));
}

void PartWindowTest::dragSelectsARangeAndEscapeGivesTheWhole() {
  auto w = shown();
  QVERIFY(w);
  auto *strip = child<TimeStrip>(w.get(), "timeStrip");
  QVERIFY(strip->isVisible());
  QCOMPARE(strip->frames(), 16000);
  QCOMPARE(strip->envelope().chans(), 2);
  const QVector<QList<double>> whole = pointsOf(w.get());
  QCOMPARE(whole, sorted(mapOf(mapper::SoundPart()).points));

  // A drag over the second quarter of the strip.
  const int y = strip->laneRect(0).center().y();
  const int x1 = strip->width() / 4, x2 = strip->width() / 2;
  QTest::mousePress(strip, Qt::LeftButton, Qt::NoModifier, QPoint(x1, y));
  QTest::mouseMove(strip, QPoint((x1 + x2) / 2, y));
  QTest::mouseMove(strip, QPoint(x2, y));
  QTest::mouseRelease(strip, Qt::LeftButton, Qt::NoModifier, QPoint(x2, y));
  QVERIFY(mapSettled(w.get()));
  const qint64 from = strip->frameAt(x1), to = strip->frameAt(x2);
  QCOMPARE(strip->selectionFrom(), from);
  QCOMPARE(strip->selectionTo(), to);
  mapper::SoundPart part;
  part.from = from;
  part.to = to;
  const QVector<QList<double>> range = sorted(mapOf(part).points);
  QVERIFY(range != whole);
  QCOMPARE(pointsOf(w.get()), range);
  // The graph's account, which stays in the status bar, names the part.
  const QString status = child<QLabel>(w.get(), "graphAccount")->text();
  const auto mss = [](qint64 f) {
    const qint64 tenths = qRound64(f / 800.0);
    return QString("%1:%2.%3").arg(tenths / 600).arg(tenths / 10 % 60, 2, 10, QLatin1Char('0')).arg(tenths % 10);
  };
  QVERIFY2(status.startsWith(QString("stereo.wav, %1\u2013%2 (frames %3\u2013%4): ").arg(mss(from), mss(to)).arg(from).arg(to)),
           qPrintable(status));

  // Escape on the strip: the whole file again.
  strip->setFocus();
  QTest::keyClick(strip, Qt::Key_Escape);
  QVERIFY(mapSettled(w.get()));
  QVERIFY(strip->wholeSelected());
  QCOMPARE(pointsOf(w.get()), whole);
  QVERIFY2(child<QLabel>(w.get(), "graphAccount")->text().startsWith("stereo.wav: "), qPrintable(child<QLabel>(w.get(), "graphAccount")->text()));
}

void PartWindowTest::tooShortARangeSaysSo() {
  auto w = shown();
  QVERIFY(w);
  auto *strip = child<TimeStrip>(w.get(), "timeStrip");
  emit strip->selectionChanged(8000, 8002);
  QVERIFY(mapSettled(w.get()));
  QVERIFY(pointsOf(w.get()).isEmpty());
  const QString status = w->statusBar()->currentMessage();
  QVERIFY2(status.contains("(frames 8000\u20138002)") && status.contains("no points: a part of 2 frames holds no triple at delay 1"),
           qPrintable(status));
}

void PartWindowTest::choicesSurviveARestart() {
  {
    auto w = shown();
    QVERIFY(w);
    child<QAction>(w.get(), "actionchannel_2")->trigger();
    QVERIFY(mapSettled(w.get()));
    // The delay through its dialog, as a user sets it.
    QTimer::singleShot(0, [] {
      auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
      if (!dialog) return;
      dialog->findChild<QSpinBox *>("delaySpin")->setValue(25);
      dialog->accept();
    });
    child<QAction>(w.get(), "actiondelay")->trigger();
    QVERIFY(mapSettled(w.get()));
    child<QAction>(w.get(), "actiontimeStrip")->setChecked(false);
    child<QAction>(w.get(), "actiongraphOnly")->setChecked(true);
    QVERIFY(!child<QDockWidget>(w.get(), "dockControl")->isVisible());
    QVERIFY(!child<QDockWidget>(w.get(), "dockWidget")->isVisible());
  }
  QCOMPARE(stored(SettingsKeys::channel).toString(), QString("2"));
  QCOMPARE(stored(SettingsKeys::delay).toInt(), 25);
  auto w = shown();
  QVERIFY(w);
  QVERIFY(child<QAction>(w.get(), "actionchannel_2")->isChecked());
  QVERIFY2(child<QAction>(w.get(), "actiondelay")->text().startsWith("Delay: 25 (3.13 ms)"),
           qPrintable(child<QAction>(w.get(), "actiondelay")->text()));
  QVERIFY(!child<TimeStrip>(w.get(), "timeStrip")->isVisible());
  QVERIFY(child<QAction>(w.get(), "actiongraphOnly")->isChecked());
  QVERIFY(!child<QDockWidget>(w.get(), "dockControl")->isVisible());
  // The map on show is the right channel's with delay 25, and the status bar says so.
  mapper::SoundPart part;
  part.channels = mapper::Channels::One;
  part.channel = 1;
  part.delay = 25;
  QCOMPARE(pointsOf(w.get()), sorted(mapOf(part).points));
  QVERIFY2(child<QLabel>(w.get(), "graphAccount")->text().startsWith("stereo.wav, channel 2, delay 25 (3.13 ms): "),
           qPrintable(child<QLabel>(w.get(), "graphAccount")->text()));
  // Back: the docks return.
  child<QAction>(w.get(), "actiongraphOnly")->setChecked(false);
  QVERIFY(child<QDockWidget>(w.get(), "dockControl")->isVisible());
}

void PartWindowTest::stripTakesNoRoomFromTheGraph() {
  QSize without;
  {
    remember({{SettingsKeys::timeStrip, false}});
    auto w = shown();
    QVERIFY(w);
    QVERIFY(!child<TimeStrip>(w.get(), "timeStrip")->isVisible());
    without = child<QWidget>(w.get(), "trivorn")->size();
  }
  remember({});
  auto w = shown();
  QVERIFY(w);
  QTRY_VERIFY(child<TimeStrip>(w.get(), "timeStrip")->isVisible());
  QTRY_COMPARE(child<QWidget>(w.get(), "trivorn")->size(), without);
  // Turned off, the strip gives its room back to the top docks, not to the graph.
  child<QAction>(w.get(), "actiontimeStrip")->setChecked(false);
  QTRY_COMPARE(child<QWidget>(w.get(), "trivorn")->size(), without);
  child<QAction>(w.get(), "actiontimeStrip")->setChecked(true);
  QTRY_VERIFY(child<TimeStrip>(w.get(), "timeStrip")->isVisible());
  QTRY_COMPARE(child<QWidget>(w.get(), "trivorn")->size(), without);
}

void PartWindowTest::suggestOffersTheQuarterPeriod() {
  auto w = shown();
  QVERIFY(w);
  // The channel chosen: the left, a sine of 100 Hz at 8 kHz, a period of 80 samples.
  child<QAction>(w.get(), "actionchannel_1")->trigger();
  QVERIFY(mapSettled(w.get()));
  auto *use = child<QAction>(w.get(), "actionuseSuggestedDelay");
  QVERIFY(!use->isEnabled());
  child<QAction>(w.get(), "actionsuggestDelay")->trigger();
  QTRY_VERIFY_WITH_TIMEOUT(use->isEnabled(), 30000);
  // A quarter of the period, within a sample.
  const QRegularExpression said("^Suggested delay (\\d+) samples \\(first minimum of the mutual information\\)");
  const QRegularExpressionMatch m = said.match(w->statusBar()->currentMessage());
  QVERIFY2(m.hasMatch(), qPrintable(w->statusBar()->currentMessage()));
  const int tau = m.captured(1).toInt();
  QVERIFY2(tau >= 19 && tau <= 21, qPrintable(m.captured(0)));
  use->trigger();
  QVERIFY(mapSettled(w.get()));
  QVERIFY2(child<QAction>(w.get(), "actiondelay")->text().startsWith(QString("Delay: %1 ").arg(tau)),
           qPrintable(child<QAction>(w.get(), "actiondelay")->text()));
}

int main(int argc, char *argv[]) {
  const TestHome home;
  QApplication app(argc, argv);
  PartWindowTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "part_window_test.moc"
