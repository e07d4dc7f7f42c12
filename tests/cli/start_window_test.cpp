// The window started on a named file or folder: it browses that folder, chooses and draws the
// file, keeps the rest of what the settings remember, and remembers the named place in its turn.
#include "MainWindow.h"

#include <QLabel>
#include <QListWidget>
#include <QSettings>
#include <QSlider>
#include <QTextBrowser>
#include <QtTest>

#include "SettingsKeys.h"
#include "Zeverudiv3IRiduri.h"
#include "test_home.h"
#include "window_util.h"

using namespace windowutil;

namespace {

void remember(const QString &baseDir, const QString &fileName, int zoom) {
  windowutil::remember({{SettingsKeys::baseDir, baseDir}, {SettingsKeys::fileName, fileName}, {SettingsKeys::zoom, zoom}});
}

} // namespace

class StartWindowTest : public QObject {
  Q_OBJECT

private slots:
  void initTestCase();
  void opensOnANamedPlace_data();
  void opensOnANamedPlace();
  void withoutAPlaceTheRememberedOneStays();

private:
  testutil::TempDir files;
};

void StartWindowTest::initTestCase() {
  // Two folders: the one the settings remember, and the one named at start.
  const std::string examples = std::string(getenv("TRIVORN_SOURCE_DIR")) + "/examples";
  QVERIFY(testutil::run("mkdir -p '" + files.file("old") + "' '" + files.file("new") + "'"));
  QVERIFY(testutil::run("cp '" + examples + "/chord.wav' '" + files.file("old") + "/'"));
  QVERIFY(testutil::run("cp '" + examples + "/sweep.aiff' '" + examples + "/voice.wav' '" + files.file("new") + "/'"));
  // A name the list does not offer (".aif").
  QVERIFY(testutil::run("cp '" + examples + "/sweep.aiff' '" + files.file("new") + "/unlisted.aif'"));
}

void StartWindowTest::opensOnANamedPlace_data() {
  QTest::addColumn<QString>("name");       // inside new/; empty: new/ itself
  QTest::addColumn<QString>("chosen");     // the file list's current entry, empty for none
  QTest::addColumn<bool>("drawn");         // whether the graph holds points and the info text shows the file

  QTest::newRow("a listed file") << "sweep.aiff" << "sweep.aiff" << true;
  QTest::newRow("a file the list does not offer") << "unlisted.aif" << "" << true;
  QTest::newRow("a folder") << "" << "" << false;
}

void StartWindowTest::opensOnANamedPlace() {
  QFETCH(QString, name);
  QFETCH(QString, chosen);
  QFETCH(bool, drawn);
  const QString folder = toQ(files.file("new"));
  remember(toQ(files.file("old")), "chord.wav", -5);
  {
    MainWindow w(nullptr, name.isEmpty() ? folder : folder + "/" + name);
    auto *label = child<QLabel>(&w, "baseDir");
    auto *fileList = child<QListWidget>(&w, "fileList");
    auto *info = child<QTextBrowser>(&w, "textBrowser");
    auto *graph = child<Zeverudiv3IRiduri>(&w, "trivorn");
    QVERIFY(label && fileList && info && graph);

    QCOMPARE(label->text(), folder);
    QVERIFY(fileList->count() > 0);
    QCOMPARE(fileList->currentItem() ? fileList->currentItem()->text() : QString(), chosen);
    // The file is opened on the map builder's worker: its facts come with it at the latest.
    QVERIFY(mapSettled(&w));
    // The remembered file was not opened on the way: nothing of chord.wav shows.
    QVERIFY(!info->toPlainText().contains("chord.wav"));
    QCOMPARE(info->toPlainText().contains(folder + "/" + name + ":"), drawn);
    QCOMPARE(!graph->soundMap.points.isEmpty(), drawn);
    // The rest of what the settings remember is restored as at every start.
    QCOMPARE(child<QSlider>(&w, "zoom")->value(), -5);
  }
  // The named place is what the next start remembers.
  QCOMPARE(stored(SettingsKeys::baseDir).toString(), folder);
  QCOMPARE(stored(SettingsKeys::fileName).toString(), name);
}

void StartWindowTest::withoutAPlaceTheRememberedOneStays() {
  const QString old = toQ(files.file("old"));
  remember(old, "chord.wav", -5);
  MainWindow w;
  auto *fileList = child<QListWidget>(&w, "fileList");
  QCOMPARE(child<QLabel>(&w, "baseDir")->text(), old);
  // The remembered file is opened, and no entry is chosen for it.
  QVERIFY(mapSettled(&w));
  QVERIFY(child<QTextBrowser>(&w, "textBrowser")->toPlainText().contains(old + "/chord.wav:"));
  QVERIFY(!fileList->currentItem());
}

int main(int argc, char *argv[]) {
  TestHome home;
  QApplication app(argc, argv);
  StartWindowTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "start_window_test.moc"
