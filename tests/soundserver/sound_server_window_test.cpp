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
