// File > Listen and Record through the real window, against a PulseAudio server this test starts
// (its pipe source fed from a file at the file's rate, as a microphone delivers): the graph shows
// the live map with its trail and the strip the input's outline while the file is heard, the
// recording holds exactly the frames fed, a server killed ends listening with a message, and no
// input says so.
#include "MainWindow.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QStatusBar>
#include <QtTest>

#include "TimeStrip.h"
#include "Zeverudiv3IRiduri.h"
#include "../audio/window_on_folder.h"
#include "../input/pulse_source.h"
#include "../live/fed_sound.h"
#include "../window/test_home.h"
#include "../window/window_util.h"

using namespace soundserver;

namespace {

const int rate = 48000;

} // namespace

class ListenWindowTest : public QObject {
  Q_OBJECT

public:
  explicit ListenWindowTest(const std::string &home) : folder(home + "/home/music"), recordings(home + "/home/recordings") {}

private:
  std::string folder, recordings;
  testutil::TempDir dir;
  std::vector<float> fed;
  std::unique_ptr<MainWindow> window;
  QAction *listenAction = nullptr, *record = nullptr;

  void openWindow(const QString &format = QString()) {
    windowutil::remember({{SettingsKeys::baseDir, QString::fromStdString(folder)},
                          {SettingsKeys::recordingsFolder, QString::fromStdString(recordings)},
                          {SettingsKeys::recordingFormat, format}});
    window.reset(new MainWindow);
    window->show();
    listenAction = window->findChild<QAction *>("actionlisten");
    record = window->findChild<QAction *>("actionrecord");
    QVERIFY(listenAction && record);
    QVERIFY(!record->isEnabled());
  }
  QString statusText() const { return window->findChild<QStatusBar *>("statusBar")->currentMessage(); }

private slots:
  void initTestCase() {
    QDir().mkpath(QString::fromStdString(folder));
    fed = livetest::soxFile(dir, 2.0, rate).frames;
    QCOMPARE(fed.size(), size_t(2 * 2 * rate));
  }
  void cleanup() { window.reset(); }

  void listenShowsWhatIsHeardAndRecordKeepsIt() {
    PulseSource server(rate, 2);
    QCOMPARE(QString::fromStdString(server.error()), QString());
    // Recorded in the format chosen in File > Recording format (remembered).
    openWindow("aiff24");
    listenAction->trigger();
    QVERIFY(listenAction->isChecked());
    QVERIFY(record->isEnabled());
    auto *graph = window->findChild<Zeverudiv3IRiduri *>("trivorn");
    auto *strip = window->findChild<TimeStrip *>("timeStrip");
    auto *status = window->findChild<QLabel *>("listenStatus");
    QVERIFY(graph && strip && status);
    QVERIFY(graph->isLive());
    record->trigger();
    QVERIFY2(record->isChecked(), qPrintable(statusText()));

    // The file and a quarter of a second of silence, which pushes its last frames through.
    std::vector<float> withTail = fed;
    withTail.resize(fed.size() + rate / 4 * 2, 0.0f);
    server.feed(withTail);
    // While it is heard: the live map, the trail, the strip's outline and the status.
    QTRY_VERIFY_WITH_TIMEOUT(graph->scene().pointCount() > 1000, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!graph->trailPoints().empty(), 2000);
    QCOMPARE(strip->envelope().chans(), 2);
    QVERIFY2(status->isVisible() && status->text().startsWith("default, 48000 Hz, 2 ch: ") &&
                 status->text().contains(" dBFS, 0 overruns") && status->text().contains("; recording 0:"),
             qPrintable(status->text()));
    server.wait_fed();
    QTest::qWait(300);
    record->trigger();
    QVERIFY(!record->isChecked());
    listenAction->trigger();
    QVERIFY(!listenAction->isChecked());
    QVERIFY(!graph->isLive());
    QVERIFY(graph->trailPoints().empty());
    QVERIFY(!status->isVisible());

    // One recording, an AIFF named by date and time, holding the frames fed, exactly, then silence
    // at most.
    const QStringList made = QDir(QString::fromStdString(recordings)).entryList(QDir::Files);
    QCOMPARE(made.size(), 1);
    QVERIFY2(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d\\d-\\d\\d-\\d\\d\\.aiff$").match(made.first()).hasMatch(),
             qPrintable(made.first()));
    const std::vector<float> back = livetest::soxRead(dir, recordings + "/" + made.first().toStdString());
    QVERIFY(back.size() >= fed.size());
    QVERIFY(std::equal(fed.begin(), fed.end(), back.begin()));
    for (size_t i = fed.size(); i < back.size(); i++) QCOMPARE(back[i], 0.0f);
  }

  void serverKilledEndsListeningWithAMessage() {
    PulseSource server(rate, 2);
    QCOMPARE(QString::fromStdString(server.error()), QString());
    openWindow();
    listenAction->trigger();
    QVERIFY(listenAction->isChecked());
    server.feed(std::vector<float>(fed.begin(), fed.begin() + rate)); // half a second
    QTest::qWait(300);
    server.kill();
    QTRY_VERIFY_WITH_TIMEOUT(!listenAction->isChecked(), 10000);
    QVERIFY2(statusText().startsWith("Listening ended: "), qPrintable(statusText()));
    QVERIFY(!record->isEnabled());
    QVERIFY(!window->findChild<Zeverudiv3IRiduri *>("trivorn")->isLive());
  }

  void noInputSaysSo() {
    {
      PulseSource gone(rate, 2); // its socket name, with nobody behind it once it ends
      QCOMPARE(QString::fromStdString(gone.error()), QString());
    }
    openWindow();
    listenAction->trigger();
    QVERIFY(!listenAction->isChecked());
    QVERIFY2(statusText().startsWith("Cannot listen: "), qPrintable(statusText()));
    QVERIFY(!record->isEnabled());
  }
};

int main(int argc, char *argv[]) {
  const TestHome home;
  route_alsa(true);
  // Captured sound comes from the server through shared memory unless told otherwise; a server
  // killed while its blocks are imported leaves libpulse's own threads waiting for each other for
  // ever (seen here once in two or three runs: the capture thread in snd_pcm_wait, the client's
  // mainloop in pa_memimport_free). Over the socket alone a killed server is noticed every time.
  const std::string clientConf = home.path() + "/pulse-client.conf";
  {
    FILE *f = fopen(clientConf.c_str(), "w");
    if (f) {
      fputs("enable-shm = no\nenable-memfd = no\n", f);
      fclose(f);
    }
  }
  setenv("PULSE_CLIENTCONFIG", clientConf.c_str(), 1);
  QApplication app(argc, argv);
  ListenWindowTest test(home.path());
  return QTest::qExec(&test, argc, argv);
}

#include "listen_window_test.moc"
