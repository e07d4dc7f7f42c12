// The window's play action on a real sound server (a PulseAudio server this test starts, reached
// through ALSA's "default"): the file is heard whole, unchecking falls silent at once, and an
// output that cannot be opened or is lost is told in the status bar in words (the device and
// ALSA's reason) while the action unchecks.
#include "MainWindow.h"

#include <memory>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QStatusBar>
#include <QtTest>

#include "TimeStrip.h"
#include "Zeverudiv3IRiduri.h"
#include "../audio/heard_stream.h"
#include "../audio/window_on_folder.h"
#include "../window/test_home.h"
#include "../window/window_util.h"
#include "sound_server.h"
#include "sound_files.h"

using namespace audiotest;
using namespace soundserver;

class SoundServerWindowTest : public QObject {
  Q_OBJECT

public:
  explicit SoundServerWindowTest(const std::string &home) : folder(home + "/home/music") {}

private:
  std::string folder;
  std::vector<float> shortSound, longSound; // as sox decodes them
  std::unique_ptr<MainWindow> window;
  QAction *play = nullptr;

  void openWindowOn(const char *name) {
    QVERIFY(audiotest::openWindowOn(folder, name, window, play));
    QVERIFY(windowutil::mapSettled(window.get()));
  }

  // Plays long.wav from the window until the server has played `seconds` of it.
  void playLongFor(const SoundServer &server, double seconds) {
    openWindowOn("long.wav");
    play->trigger();
    QVERIFY(server.wait_for_frames(1, 10.0));
    QVERIFY(server.wait_for_frames(server.frames() + static_cast<size_t>(44100 * seconds), 10.0));
  }

  // The window shown and active, so that its shortcuts (Space) reach it, and its strip.
  TimeStrip *shownStrip() {
    window->show();
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window.get())) return nullptr;
    return window->findChild<TimeStrip *>("timeStrip");
  }
  // A drag on the strip from frame `from` to frame `to` (as near as its pixels come); the
  // selection it made, once its map is on show.
  static void drag(TimeStrip *strip, qint64 from, qint64 to) {
    const int y = strip->laneRect(0).center().y(), x1 = strip->xAt(from), x2 = strip->xAt(to);
    QTest::mousePress(strip, Qt::LeftButton, Qt::NoModifier, QPoint(x1, y));
    QTest::mouseMove(strip, QPoint((x1 + x2) / 2, y));
    QTest::mouseMove(strip, QPoint(x2, y));
    QTest::mouseRelease(strip, Qt::LeftButton, Qt::NoModifier, QPoint(x2, y));
  }
  // What the sink played from its frame `mark` on, once it has fallen silent.
  static std::vector<float> heardSince(const SoundServer &server, size_t mark) {
    const std::vector<float> all = server.played(0.3, 5.0, 44100);
    return std::vector<float>(all.begin() + std::min(all.size(), 2 * mark), all.end());
  }
  std::vector<float> framesOfLong(qint64 from, qint64 to) const {
    return std::vector<float>(longSound.begin() + 2 * from, longSound.begin() + 2 * to);
  }

  QString statusText() const { return window->findChild<QStatusBar *>("statusBar")->currentMessage(); }
  // The status bar's permanent account of the graph, beside its passing messages.
  QString accountText() const { return window->findChild<QLabel *>("graphAccount")->text(); }
  bool accountsForShortWav() const {
    return accountText().startsWith("short.wav: ") && accountText().contains(" points (distinct triples)");
  }

private slots:
  void initTestCase() {
    shortSound = make_sound(folder + "/short.wav", 22050, 2, 44100, 16);
    longSound = make_sound(folder + "/long.wav", 44100 * 3, 2, 44100, 16);
    QVERIFY(!shortSound.empty() && !longSound.empty());
  }

  void cleanup() { window.reset(); }

  void playActionPlaysTheWholeFile() {
    SoundServer server(Road::pulseaudio, 44100, 2);
    QCOMPARE(QString::fromStdString(server.error()), QString());
    openWindowOn("short.wav");
    play->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!play->isChecked(), 10000);
    const Heard h = hear(server.played(0.3, 5.0, 44100), shortSound, 2);
    QVERIFY2(h.frames == shortSound.size() / 2 && holes_that_count(h.holes) + h.wrong + h.extra == 0,
             qPrintable(QString("%1 of %2 frames, %3 holes, %4 wrong")
                            .arg(h.frames).arg(shortSound.size() / 2).arg(h.holes).arg(h.wrong)));
    // No failure reported: the status bar still shows the map's figures.
    QVERIFY2(accountsForShortWav() && !statusText().contains("audio output"), qPrintable(statusText() + " | " + accountText()));
  }

  void uncheckingFallsSilentWithin150ms() {
    SoundServer server(Road::pulseaudio, 44100, 2);
    QCOMPARE(QString::fromStdString(server.error()), QString());
    playLongFor(server, 0.5);
    if (QTest::currentTestFailed()) return;
    const size_t at_stop = server.frames();
    play->trigger(); // unchecked: stop, and wait for the thread
    QVERIFY(!play->isChecked());
    const std::vector<float> stream = server.played(0.3, 5.0, 44100);
    const Heard h = hear(stream, longSound, 2);
    QVERIFY2(holes_that_count(h.holes) + h.wrong + h.extra == 0,
             qPrintable(QString("%1 frames, %2 holes, %3 wrong").arg(h.frames).arg(h.holes).arg(h.wrong)));
    QVERIFY(h.frames < longSound.size() / 2);
    QVERIFY2(h.last <= at_stop + 44100 * 150 / 1000,
             qPrintable(QString("%1 ms of sound after the stop").arg((double(h.last) - at_stop) * 1000.0 / 44100)));
  }

  // Space plays the strip's selection, and nothing outside it; the playhead, the position and the
  // trail follow what is heard while it plays, and go when it ends.
  void spacePlaysTheSelectionInStepWithThePicture() {
    SoundServer server(Road::pulseaudio, 44100, 2);
    QCOMPARE(QString::fromStdString(server.error()), QString());
    openWindowOn("long.wav");
    TimeStrip *strip = shownStrip();
    QVERIFY(strip);
    drag(strip, 22050, 66150);
    QVERIFY(windowutil::mapSettled(window.get()));
    const qint64 from = strip->selectionFrom(), to = strip->selectionTo();
    QVERIFY(from > 0 && to > from + 22050);
    auto *graph = window->findChild<Zeverudiv3IRiduri *>("trivorn");
    auto *position = window->findChild<QLabel *>("playPosition");
    QVERIFY(graph && position);

    QTest::keyClick(window.get(), Qt::Key_Space);
    QVERIFY(play->isChecked());
    QVERIFY(server.wait_for_frames(server.frames() + 4410, 10.0));
    // Heard now: the playhead within the selection, the position in words, the trail on the graph.
    QTRY_VERIFY_WITH_TIMEOUT(strip->playhead() > from, 2000);
    QVERIFY(strip->playhead() < to);
    QVERIFY2(position->isVisible() && position->text().endsWith(" of 0:03"), qPrintable(position->text()));
    QTRY_VERIFY_WITH_TIMEOUT(!graph->trailPoints().empty(), 2000);

    QTRY_VERIFY_WITH_TIMEOUT(!play->isChecked(), 10000);
    QVERIFY(graph->trailPoints().empty());
    QVERIFY(!position->isVisible());
    const Heard h = hear(server.played(0.3, 5.0, 44100), framesOfLong(from, to), 2);
    QVERIFY2(h.frames == size_t(to - from) && holes_that_count(h.holes) + h.wrong + h.extra == 0,
             qPrintable(QString("%1 of %2 frames, %3 holes, %4 wrong, %5 extra")
                            .arg(h.frames).arg(to - from).arg(h.holes).arg(h.wrong).arg(h.extra)));
  }

  // With Loop on, the selection comes round again without a gap; a click on the strip while
  // stopped sets where play starts, one while playing moves playback there.
  void loopAndClicksOnTheStrip() {
    SoundServer server(Road::pulseaudio, 44100, 2);
    QCOMPARE(QString::fromStdString(server.error()), QString());
    openWindowOn("long.wav");
    TimeStrip *strip = shownStrip();
    QVERIFY(strip);
    drag(strip, 44100, 66150);
    QVERIFY(windowutil::mapSettled(window.get()));
    const qint64 from = strip->selectionFrom(), to = strip->selectionTo();
    QAction *loop = window->findChild<QAction *>("actionloop");
    QVERIFY(loop);
    loop->setChecked(true);
    play->trigger();
    QVERIFY(server.wait_for_frames(1, 10.0));
    QVERIFY(server.wait_for_frames(server.frames() + size_t(3 * (to - from)), 10.0));
    play->trigger();
    loop->setChecked(false);
    std::vector<float> twice = framesOfLong(from, to), once = twice;
    twice.insert(twice.end(), once.begin(), once.end());
    const Heard looped = hear(server.played(0.3, 5.0, 44100), twice, 2);
    QVERIFY2(looped.frames == twice.size() / 2 && holes_that_count(looped.holes) + looped.wrong == 0,
             qPrintable(QString("%1 of %2 frames, %3 holes, %4 wrong").arg(looped.frames).arg(twice.size() / 2)
                            .arg(looped.holes).arg(looped.wrong)));

    // Stopped: a click in the selection sets the start (the playhead shows it); play starts there.
    const qint64 cue = (from + to) / 2;
    const int y = strip->laneRect(0).center().y();
    QTest::mouseClick(strip, Qt::LeftButton, Qt::NoModifier, QPoint(strip->xAt(cue), y));
    const qint64 clicked = strip->frameAt(strip->xAt(cue));
    QCOMPARE(strip->playhead(), clicked);
    size_t mark = server.frames();
    play->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!play->isChecked(), 10000);
    const Heard fromCue = hear(heardSince(server, mark), framesOfLong(clicked, to), 2);
    QVERIFY2(fromCue.frames == size_t(to - clicked) && fromCue.wrong + fromCue.extra == 0,
             qPrintable(QString("%1 of %2 frames from the cue, %3 wrong").arg(fromCue.frames).arg(to - clicked).arg(fromCue.wrong)));

    // Playing the whole file, a click moves playback: the frames heard after it are the file's
    // from the frame clicked to its end.
    strip->setFocus();
    QTest::keyClick(strip, Qt::Key_Escape);
    QVERIFY(windowutil::mapSettled(window.get()));
    mark = server.frames();
    play->trigger();
    QVERIFY(server.wait_for_frames(server.frames() + 4410, 10.0));
    const qint64 seekTo = 2 * 44100;
    QTest::mouseClick(strip, Qt::LeftButton, Qt::NoModifier, QPoint(strip->xAt(seekTo), y));
    const qint64 target = strip->frameAt(strip->xAt(seekTo));
    QTRY_VERIFY_WITH_TIMEOUT(strip->playhead() >= target, 2000);
    QTRY_VERIFY_WITH_TIMEOUT(!play->isChecked(), 10000);
    const std::vector<float> heard = heardSince(server, mark);
    const std::vector<float> tail = framesOfLong(target, qint64(longSound.size() / 2));
    // The stream's end, up to its last sounding frame, is the file's end from the target on.
    const size_t last = hear(heard, tail, 2).last;
    QVERIFY(2 * last >= tail.size());
    const Heard end = hear(std::vector<float>(heard.begin() + (2 * last - tail.size()), heard.begin() + 2 * last), tail, 2);
    QVERIFY2(end.frames == tail.size() / 2 && end.wrong == 0,
             qPrintable(QString("%1 of %2 frames after the seek, %3 wrong").arg(end.frames).arg(tail.size() / 2).arg(end.wrong)));
  }

  void lostServerEndsThePlaybackAndSaysSo() {
    SoundServer server(Road::pulseaudio, 44100, 2);
    QCOMPARE(QString::fromStdString(server.error()), QString());
    playLongFor(server, 0.3);
    if (QTest::currentTestFailed()) return;
    server.kill();
    QTRY_VERIFY_WITH_TIMEOUT(!play->isChecked(), 5000);
    QVERIFY2(statusText().startsWith("Sound output \"default\" stopped playing: "), qPrintable(statusText()));
  }

  void noServerSaysWhyAndStartsAgainClean() {
    {
      SoundServer gone(Road::pulseaudio, 44100, 2); // its socket name, with nobody behind it once it ends
      QCOMPARE(QString::fromStdString(gone.error()), QString());
    }
    openWindowOn("short.wav");
    play->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!play->isChecked(), 5000);
    // In words: the device and ALSA's own reason, not the output's status code.
    QCOMPARE(statusText(), QString("Sound output \"default\" could not be opened: Connection refused"));

    // With a server again, the next playback is heard and the old failure no longer shows.
    SoundServer server(Road::pulseaudio, 44100, 2);
    QCOMPARE(QString::fromStdString(server.error()), QString());
    play->trigger();
    // The old failure gives way to the status bar's account of the graph.
    QVERIFY2(accountsForShortWav() && !statusText().contains("audio output"), qPrintable(statusText() + " | " + accountText()));
    QTRY_VERIFY_WITH_TIMEOUT(!play->isChecked(), 10000);
    QCOMPARE(hear(server.played(0.3, 5.0, 44100), shortSound, 2).frames, shortSound.size() / 2);
    QVERIFY2(accountsForShortWav() && !statusText().contains("audio output"), qPrintable(statusText() + " | " + accountText()));
  }
};

int main(int argc, char *argv[]) {
  const TestHome home;
  route_alsa(true);
  QApplication app(argc, argv);
  SoundServerWindowTest test(home.path());
  return QTest::qExec(&test, argc, argv);
}

#include "sound_server_window_test.moc"
