// Playback through the window: the play action starts and stops the playback thread, unchecks
// itself when the thread ends, and choosing another file while a file plays stops it first.
// Played on the virtual device; every wait is bounded.
#include "MainWindow.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QSettings>
#include <QTextBrowser>
#include <QtTest>

#include <sys/stat.h>

#include "SettingsKeys.h"
#include "../window/test_home.h"
#include "wav_file.h"
#include "window_on_folder.h"

using namespace audiotest;

namespace {

double secondsSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// True when `heard` is the start of `sound`, then silence up to its end.
bool isStartOf(const std::vector<float> &heard, const std::vector<float> &sound) {
  size_t n = std::min(heard.size(), sound.size());
  for (size_t i = 0; i < n; i++)
    if (heard[i] != sound[i]) {
      // The end of the last buffer: silence after a stop.
      for (size_t j = i; j < heard.size(); j++)
        if (heard[j] != 0.0f) return false;
      return true;
    }
  return true;
}

} // namespace

class PlaybackWindowTest : public QObject {
  Q_OBJECT

public:
  explicit PlaybackWindowTest(const std::string &home) : folder(home + "/home/music") {}

private:
  std::string folder;
  std::vector<short> shortSound = pcm16(3000, 2); // under a tenth of a second
  std::vector<short> longSound = pcm16(88200, 1); // two seconds of mono
  std::unique_ptr<MainWindow> window;
  QAction *play = nullptr;

  // A window over the test folder, with `name` chosen in its file list.
  void openWindowOn(const char *name) { QVERIFY(audiotest::openWindowOn(folder, name, window, play)); }

  void choose(const char *name) { QVERIFY(chooseFile(*window, name)); }

  // A real-time device, so that a long sound is still playing when the test acts.
  static void realTimeDevice() {
    fresh_device(2048);
    mus_audio_virtual_set_pace(1.0);
  }

private slots:
  void initTestCase() {
    write_wav(folder + "/short.wav", shortSound, 2, 44100);
    write_wav(folder + "/long.wav", longSound, 1, 44100);
    write_wav(folder + "/empty.wav", {}, 2, 44100);
    // Listed with the sound files, but neither opens: a text and a folder.
    std::FILE *text = std::fopen((folder + "/words.wav").c_str(), "w");
    if (text) {
      std::fputs("RIFF? no, a few words of text\n", text);
      std::fclose(text);
    }
    mkdir((folder + "/folder.wav").c_str(), 0755);
  }

  void init() { fresh_device(4096); }

  // Quick choices of files that play, that do not open, of a folder listed as a sound and of
  // another folder and back, each followed by a press of play, while the map builder's worker
  // opens and maps what is chosen and the playback thread plays: the player opens its own
  // sound, so no object is shared between the three threads (the sanitizer suite runs this
  // under ThreadSanitizer). Afterwards the window plays and describes as if nothing had happened.
  void quickChoicesWhilePlaying() {
    realTimeDevice();
    openWindowOn("long.wav");
    auto *dirs = window->findChild<QListWidget *>("dirList");
    QVERIFY(dirs);
    const char *names[] = {"short.wav", "long.wav", "words.wav", "empty.wav", "folder.wav", "long.wav"};
    for (int round = 0; round < 30; round++) {
      play->trigger();
      if (round % 7 == 6) {
        // Into the parent folder and back again: the choice is dropped on the way.
        emit dirs->itemActivated(windowutil::itemNamed(dirs, ".."));
        emit dirs->itemActivated(windowutil::itemNamed(dirs, "music"));
      } else {
        choose(names[round % 6]);
      }
      QTest::qWait(round % 3 == 0 ? 20 : 2);
    }
    if (play->isChecked()) play->trigger();
    QVERIFY(!play->isChecked());
    QVERIFY(windowutil::mapSettled(window.get()));

    fresh_device(4096);
    choose("short.wav");
    QVERIFY(windowutil::mapSettled(window.get()));
    QVERIFY(window->findChild<QTextBrowser *>("textBrowser")->toPlainText().contains("short.wav:"));
    play->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!play->isChecked(), 5000);
    QVERIFY(heard() == padded(as_floats(shortSound), 1024));
  }

  void cleanup() {
    window.reset();
    mus_audio_virtual_reset();
  }

  void actionUnchecksItselfWhenTheSoundEnds() {
    openWindowOn("short.wav");
    play->trigger();
    QVERIFY(play->isChecked());
    QTRY_VERIFY_WITH_TIMEOUT(!play->isChecked(), 5000);
    QVERIFY(heard() == padded(as_floats(shortSound), 1024));

    // It plays again from the start.
    fresh_device(4096);
    play->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!play->isChecked(), 5000);
    QVERIFY(heard() == padded(as_floats(shortSound), 1024));
  }

  void emptySoundEndsAtOnce() {
    openWindowOn("empty.wav");
    play->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!play->isChecked(), 5000);
    QCOMPARE(mus_audio_virtual_blocks(), 0L);
  }

  void uncheckingFallsSilentAtOnce() {
    realTimeDevice();
    openWindowOn("long.wav");
    play->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(mus_audio_virtual_blocks() >= 5, 5000);
    const size_t before = heard().size();
    const auto t0 = std::chrono::steady_clock::now();
    play->trigger(); // unchecked: stop, and wait for the thread
    const double took = secondsSince(t0);
    QVERIFY(!play->isChecked());
    QVERIFY(!mus_audio_virtual_running());
    QVERIFY2(took < 1.0, qPrintable(QString("stopping took %1 s").arg(took)));

    // What is still queued is dropped: at most the block the device was playing follows.
    const std::vector<float> after = heard();
    const std::vector<float> sound = as_floats(longSound);
    QVERIFY(isStartOf(after, sound));
    QVERIFY2(after.size() <= before + 512, "the sound went on after the stop");
    QVERIFY(after.size() < sound.size() / 2);
    QTest::qWait(50); // the queued uncheck finds the action unchecked already
    QVERIFY(!play->isChecked());
  }

  void stopRightAfterStartIsNotLost() {
    realTimeDevice();
    openWindowOn("long.wav");
    const auto t0 = std::chrono::steady_clock::now();
    play->trigger();
    play->trigger();
    const double took = secondsSince(t0);
    QVERIFY2(took < 1.0, qPrintable(QString("stopping took %1 s").arg(took)));
    QVERIFY(heard().size() <= 6 * 512);
  }

  void removedDeviceEndsThePlayback() {
    realTimeDevice();
    openWindowOn("long.wav");
    play->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(mus_audio_virtual_blocks() >= 3, 5000);
    const auto t0 = std::chrono::steady_clock::now();
    mus_audio_virtual_remove();
    QTRY_VERIFY_WITH_TIMEOUT(!play->isChecked(), 3000);
    QVERIFY(secondsSince(t0) < 3.0);
  }

  void openFailureEndsThePlayback() {
    mus_audio_virtual_set_missing(560227702);
    openWindowOn("short.wav");
    play->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!play->isChecked(), 5000);
    QCOMPARE(mus_audio_virtual_blocks(), 0L);
  }

  void choosingAnotherFileStopsThePlaybackFirst() {
    realTimeDevice();
    openWindowOn("long.wav");
    play->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(mus_audio_virtual_blocks() >= 3, 5000);
    choose("short.wav"); // the map builder opens it, the playback of long.wav is over
    QVERIFY(!play->isChecked());
    QVERIFY(!mus_audio_virtual_running());
    QTRY_VERIFY(window->findChild<QTextBrowser *>("textBrowser")->toPlainText().contains("short.wav:"));
    QVERIFY(isStartOf(heard(), as_floats(longSound)));

    // The play action now plays the new choice.
    fresh_device(4096);
    play->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!play->isChecked(), 5000);
    QVERIFY(heard() == padded(as_floats(shortSound), 1024));
  }

  void closingTheWindowStopsThePlayback() {
    realTimeDevice();
    openWindowOn("long.wav");
    play->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(mus_audio_virtual_blocks() >= 3, 5000);
    const auto t0 = std::chrono::steady_clock::now();
    window.reset();
    QVERIFY(secondsSince(t0) < 1.0);
    QVERIFY(!mus_audio_virtual_running());
  }
};

int main(int argc, char *argv[]) {
  const TestHome home;
  QApplication app(argc, argv);
  mus_audio_virtual_use(true);
  PlaybackWindowTest test(home.path());
  return QTest::qExec(&test, argc, argv);
}

#include "playback_window_test.moc"
