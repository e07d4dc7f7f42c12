// File > Export video... through the real window: the part on show exported on the window's
// worker (its pictures through Mesa's surfaceless EGL, off the GUI thread) is what ffprobe reads
// (streams, size, pictures), with the progress in the status bar while it runs; a cancelled
// export leaves no file.
#include "MainWindow.h"

#include <memory>
#include <string>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QProgressBar>
#include <QSignalSpy>
#include <QtTest>

#include "../audio/window_on_folder.h"
#include "../window/test_home.h"
#include "../window/window_util.h"
#include "test_util.h"

namespace {

std::string ffprobe(const std::string &path) {
  const std::string out = path + ".probe";
  testutil::run("ffprobe -v error -count_frames -show_entries "
                "stream=codec_name,width,height,nb_read_frames -of csv=p=0 '" + path + "' > '" + out + "' 2>&1");
  const std::vector<unsigned char> bytes = testutil::read_file(out);
  return std::string(bytes.begin(), bytes.end());
}

} // namespace

class VideoWindowTest : public QObject {
  Q_OBJECT

public:
  explicit VideoWindowTest(const std::string &home) : folder(home + "/home/music") {}

private:
  std::string folder;

  std::unique_ptr<MainWindow> windowOnTone() {
    std::unique_ptr<MainWindow> w = audiotest::windowOver(folder);
    if (!audiotest::chooseFile(*w, "tone.wav") || !windowutil::mapSettled(w.get())) return nullptr;
    return w;
  }

private slots:
  void initTestCase() {
    QDir().mkpath(QString::fromStdString(folder));
    QVERIFY(testutil::run("sox -n -r 44100 -c 2 -b 16 '" + folder + "/tone.wav' synth 1 sine 220 sine 330 2>/dev/null"));
  }

  void exportsThePartOnShow() {
    std::unique_ptr<MainWindow> w = windowOnTone();
    QVERIFY(w);
    auto *exporter = w->findChild<VideoExporter *>();
    QVERIFY(exporter);
    VideoExporter::Source source;
    source.path = QString::fromStdString(folder + "/tone.wav");
    source.look.size = QSize(320, 240);
    source.look.fps = 30;
    QSignalSpy finished(exporter, &VideoExporter::finished);
    const std::string out = folder + "/tone.mp4";
    QVERIFY(exporter->exportTo(QString::fromStdString(out), source));
    QVERIFY(!w->findChild<QProgressBar *>("videoProgress")->isHidden());
    QVERIFY(finished.wait(60000));
    QVERIFY2(finished.first().at(0).toBool(), qPrintable(finished.first().at(1).toString()));
    // H.264 pictures of the size asked for, 30 of them for the second of sound, and AAC.
    const std::string probe = ffprobe(out);
    QVERIFY2(probe.find("h264,320,240,30") != std::string::npos && probe.find("aac") != std::string::npos,
             probe.c_str());
  }

  void cancelLeavesNoFile() {
    std::unique_ptr<MainWindow> w = windowOnTone();
    QVERIFY(w);
    auto *exporter = w->findChild<VideoExporter *>();
    VideoExporter::Source source;
    source.path = QString::fromStdString(folder + "/tone.wav");
    source.look.size = QSize(1280, 720);
    QSignalSpy finished(exporter, &VideoExporter::finished);
    const std::string out = folder + "/cancelled.webm";
    QVERIFY(exporter->exportTo(QString::fromStdString(out), source));
    exporter->cancel();
    QVERIFY(finished.wait(60000));
    QVERIFY(!finished.first().at(0).toBool());
    QVERIFY(!QFileInfo::exists(QString::fromStdString(out)));
    // Nor a temporary file beside it.
    QCOMPARE(QDir(QString::fromStdString(folder)).entryList(QDir::Files | QDir::Hidden).filter("cancelled").size(), 0);
  }
};

int main(int argc, char *argv[]) {
  const TestHome home;
  QApplication app(argc, argv);
  VideoWindowTest test(home.path());
  return QTest::qExec(&test, argc, argv);
}

#include "video_window_test.moc"
