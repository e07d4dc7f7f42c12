// The time strip as a person uses it: drags, clicks, double-clicks and Escape through the real
// widget on an X server, the frames it reports against its pixels, and what it draws.
#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include <vector>

#include "TimeStrip.h"
#include "test_home.h"

namespace {

// The frame at the left edge of pixel column x of a strip width pixels wide showing frames.
qint64 expectedFrame(int x, int width, qint64 frames) {
  x = std::max(0, std::min(x, width));
  return qint64(x) * frames / width;
}

// A strip shown at a fixed size, with plain colours to read back.
struct ShownStrip {
  TimeStrip strip;
  ShownStrip(int width, int height, qint64 frames, int rate) {
    QPalette p = strip.palette();
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::Text, Qt::black);
    p.setColor(QPalette::WindowText, Qt::darkGray);
    p.setColor(QPalette::Highlight, Qt::blue);
    strip.setPalette(p);
    strip.setDuration(frames, rate);
    strip.setFixedSize(width, height);
    strip.show();
    if (!QTest::qWaitForWindowExposed(&strip)) qWarning("the strip was not exposed");
  }
};

void drag(TimeStrip &strip, int x0, int x1) {
  const int y = strip.height() / 3;
  QTest::mousePress(&strip, Qt::LeftButton, Qt::NoModifier, QPoint(x0, y));
  // Through a few points on the way, as a hand would.
  for (int i = 1; i <= 4; i++) QTest::mouseMove(&strip, QPoint(x0 + (x1 - x0) * i / 4, y));
  QTest::mouseRelease(&strip, Qt::LeftButton, Qt::NoModifier, QPoint(x1, y));
}

} // namespace

class TimeStripTest : public QObject {
  Q_OBJECT

private slots:
  void dragSelects_data();
  void dragSelects();
  void doubleClickAndEscapeSelectTheWhole();
  void bandsArePaintedWhereTheSoundIs();
  void ticks_data();
  void ticks();
};

void TimeStripTest::dragSelects_data() {
  QTest::addColumn<int>("width");
  QTest::addColumn<qint64>("frames");
  QTest::addColumn<int>("x0");
  QTest::addColumn<int>("x1");
  QTest::addColumn<bool>("selects"); // false: a click

  const qint64 threeMinutes = 44100LL * 180, tenHours = 44100LL * 36000;
  QTest::newRow("rightwards") << 500 << threeMinutes << 100 << 300 << true;
  QTest::newRow("leftwards") << 500 << threeMinutes << 420 << 37 << true;
  QTest::newRow("past the right edge: to the end") << 500 << threeMinutes << 250 << 640 << true;
  QTest::newRow("past the left edge: from the start") << 500 << threeMinutes << 250 << -30 << true;
  QTest::newRow("ten hours") << 731 << tenHours << 1 << 730 << true;
  QTest::newRow("fewer frames than pixels") << 500 << qint64(37) << 13 << 400 << true;
  QTest::newRow("a narrow strip") << 20 << threeMinutes << 0 << 19 << true;
  QTest::newRow("a click") << 500 << threeMinutes << 200 << 202 << false;
  QTest::newRow("a click on a narrow strip") << 5 << threeMinutes << 4 << 2 << false;
}

void TimeStripTest::dragSelects() {
  QFETCH(int, width);
  QFETCH(qint64, frames);
  QFETCH(int, x0);
  QFETCH(int, x1);
  QFETCH(bool, selects);
  ShownStrip shown(width, 80, frames, 44100);
  TimeStrip &strip = shown.strip;
  QSignalSpy selected(&strip, &TimeStrip::selectionChanged);
  QSignalSpy clicked(&strip, &TimeStrip::clicked);
  drag(strip, x0, x1);
  if (!selects) {
    QCOMPARE(selected.count(), 0);
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(clicked.at(0).at(0).value<qint64>(), expectedFrame(x0, width, frames));
    QVERIFY(strip.wholeSelected());
    return;
  }
  QCOMPARE(clicked.count(), 0);
  QCOMPARE(selected.count(), 1);
  const qint64 from = expectedFrame(std::min(x0, x1), width, frames), to = expectedFrame(std::max(x0, x1), width, frames);
  QCOMPARE(selected.at(0).at(0).value<qint64>(), from);
  QCOMPARE(selected.at(0).at(1).value<qint64>(), to);
  QCOMPARE(strip.selectionFrom(), from);
  QCOMPARE(strip.selectionTo(), to);
  // The selection is shaded over exactly the dragged columns (a few rows down, clear of the axis).
  const QImage image = strip.grab().toImage();
  const int y = 2, left = std::max(0, std::min(x0, x1)), right = std::min(width, std::max(x0, x1));
  // Where a frame spans several columns, all of them are shaded, dragged or not.
  if (left > 0 && frames >= width) QCOMPARE(QColor(image.pixel(left - 1, y)), QColor(Qt::white));
  QVERIFY(QColor(image.pixel(left, y)) != QColor(Qt::white));
  QVERIFY(QColor(image.pixel((left + right) / 2, y)) != QColor(Qt::white));
  if (frames >= width) QVERIFY(QColor(image.pixel(right - 1, y)) != QColor(Qt::white));
  if (right < width && frames >= width) QCOMPARE(QColor(image.pixel(right, y)), QColor(Qt::white));
}

void TimeStripTest::doubleClickAndEscapeSelectTheWhole() {
  const qint64 frames = 44100LL * 60;
  ShownStrip shown(600, 80, frames, 44100);
  TimeStrip &strip = shown.strip;
  QSignalSpy selected(&strip, &TimeStrip::selectionChanged);

  drag(strip, 100, 200);
  QCOMPARE(selected.count(), 1);
  QTest::mouseDClick(&strip, Qt::LeftButton, Qt::NoModifier, QPoint(300, 20));
  QCOMPARE(selected.count(), 2);
  QCOMPARE(selected.at(1).at(0).value<qint64>(), qint64(0));
  QCOMPARE(selected.at(1).at(1).value<qint64>(), frames);
  QVERIFY(strip.wholeSelected());

  drag(strip, 400, 350);
  QCOMPARE(selected.count(), 3);
  strip.setFocus();
  QTest::keyClick(&strip, Qt::Key_Escape);
  QCOMPARE(selected.count(), 4);
  QCOMPARE(selected.at(3).at(0).value<qint64>(), qint64(0));
  QCOMPARE(selected.at(3).at(1).value<qint64>(), frames);
  // Already whole: nothing changes, nothing is said.
  QTest::keyClick(&strip, Qt::Key_Escape);
  QCOMPARE(selected.count(), 4);

  // The owner's choice is shown, not echoed back.
  strip.setSelection(44100 * 50, 44100 * 10);
  QCOMPARE(selected.count(), 4);
  QCOMPARE(strip.selectionFrom(), qint64(44100 * 10));
  QCOMPARE(strip.selectionTo(), qint64(44100 * 50));
  strip.setSelection(-5, frames + 5);
  QVERIFY(strip.wholeSelected());
  QCOMPARE(selected.count(), 4);
}

// A stereo sound of 2000 frames: the left channel silent then a full-scale square, the right the
// other way round. Each lane is filled top to bottom where its square is and only a line through
// its middle where it is silent; the playhead is a column of its own colour.
void TimeStripTest::bandsArePaintedWhereTheSoundIs() {
  const qint64 frames = 2000;
  analysis::Envelope env(2, frames);
  std::vector<double> left(frames), right(frames);
  for (qint64 i = 0; i < frames; i++) {
    const double square = i % 2 ? 1.0 : -1.0;
    left[size_t(i)] = i < frames / 2 ? 0.0 : square;
    right[size_t(i)] = i < frames / 2 ? square : 0.0;
  }
  for (qint64 f = 0; f < frames; f += 256) {
    env.add(0, f, left.data() + f, std::min<qint64>(256, frames - f));
    env.add(1, f, right.data() + f, std::min<qint64>(256, frames - f));
  }
  ShownStrip shown(400, 120, frames, 8000);
  TimeStrip &strip = shown.strip;
  strip.setEnvelope(env);
  strip.setPlayhead(1700);
  const QImage image = strip.grab().toImage();
  const QColor background(Qt::white), band(Qt::black);

  for (int channel = 0; channel < 2; channel++) {
    const QRect lane = strip.laneRect(channel);
    QVERIFY(lane.height() >= 20);
    const int middle = lane.top() + lane.height() / 2;
    for (int x : {3, 100, 190, 210, 300, 396}) {
      const bool loud = (x >= 200) == (channel == 0);
      QString where = QString("channel %1, column %2").arg(channel).arg(x);
      for (int y : {lane.top() + 1, lane.top() + lane.height() / 4, lane.bottom() - 1})
        QVERIFY2(QColor(image.pixel(x, y)) == (loud ? band : background), qPrintable(where + QString(", row %1").arg(y)));
      QVERIFY2(QColor(image.pixel(x, middle)) == band, qPrintable(where + ", middle"));
    }
  }
  const int playhead = 1700 * 400 / 2000;
  QCOMPARE(QColor(image.pixel(playhead, strip.laneRect(1).top() + 2)), QColor(Qt::blue));
  strip.setPlayhead(-1);
  QCOMPARE(QColor(strip.grab().toImage().pixel(playhead, strip.laneRect(1).top() + 2)), background);

  // Tiny sizes draw without harm.
  for (QSize size : {QSize(1, 60), QSize(3, 10), QSize(2000, 61)}) {
    strip.setFixedSize(size);
    QVERIFY(!strip.grab().isNull());
  }
}

void TimeStripTest::ticks_data() {
  QTest::addColumn<double>("seconds");
  QTest::addColumn<int>("width");
  QTest::addColumn<double>("step");
  QTest::addColumn<QString>("label"); // of the tick after 0 in that step, or at `seconds`

  // Labels 30 pixels wide: a tick every 46 pixels at least.
  QTest::newRow("3 minutes in 600 px") << 180.0 << 600 << 15.0 << "0:15";
  QTest::newRow("3 minutes in 100 px") << 180.0 << 100 << 120.0 << "2:00";
  QTest::newRow("1 hour in 1000 px") << 3600.0 << 1000 << 300.0 << "5:00";
  QTest::newRow("10 hours in 800 px") << 36000.0 << 800 << 3600.0 << "1:00:00";
  QTest::newRow("2 seconds in 800 px") << 2.0 << 800 << 0.2 << "0:00.2";
  QTest::newRow("50 ms in 500 px") << 0.05 << 500 << 0.01 << "0:00.01";
  QTest::newRow("too narrow for any tick") << 180.0 << 40 << 0.0 << "";
}

void TimeStripTest::ticks() {
  QFETCH(double, seconds);
  QFETCH(int, width);
  QFETCH(double, step);
  QFETCH(QString, label);
  QCOMPARE(TimeStrip::tickStep(seconds, width, 30), step);
  if (step > 0) QCOMPARE(TimeStrip::timeLabel(step, step), label);
  QCOMPARE(TimeStrip::timeLabel(59.996, 1), QString("1:00"));
  QCOMPARE(TimeStrip::timeLabel(3725.4, 5), QString("1:02:05"));
}

int main(int argc, char **argv) {
  TestHome home;
  QApplication app(argc, argv);
  TimeStripTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "timestrip_test.moc"
