// View > All sound files: the file list shows every kind of sound file Trivorn reads (any case),
// keeps the chosen file chosen when it is listed again, and remembers the choice; a FLAC chosen
// from the list is described and mapped exactly as the WAVE file it was made from.
#include "MainWindow.h"

#include <algorithm>
#include <memory>

#include <QAction>
#include <QListWidget>
#include <QMenu>
#include <QSettings>
#include <QTextBrowser>
#include <QtTest>

#include "SettingsKeys.h"
#include "Zeverudiv3IRiduri.h"
#include "test_home.h"
#include "window_util.h"

namespace {

using namespace windowutil;

QStringList sortedItems(QListWidget *list) {
  QStringList texts = items(list);
  texts.sort();
  return texts;
}

} // namespace

class SoundFilesListTest : public QObject {
  Q_OBJECT

private slots:
  void init() { remember({}); }
  void allSoundFilesListsEveryReadableKind();
  void flacIsDescribedAndMappedAsItsWave();
};

void SoundFilesListTest::allSoundFilesListsEveryReadableKind() {
  testutil::TempDir tmp;
  const QStringList readable = {"A.WAV", "b.aiff", "c.aif", "d.AIFC", "e.au", "f.snd", "g.caf", "h.w64", "i.rf64",
                                "j.voc", "k.sf", "l.sph", "m.flac", "n.OGG", "o.oga", "p.opus", "q.Mp3"};
  for (const QString &name : readable) testutil::write_file(tmp.file(name.toStdString()), "");
  for (const char *name : {"notes.txt", "cover.jpg", "flac", "mp3.doc"}) testutil::write_file(tmp.file(name), "");
  remember({{SettingsKeys::baseDir, toQ(tmp.path())}});

  auto w = std::make_unique<MainWindow>();
  auto *fileList = child<QListWidget>(w.get(), "fileList");
  auto *all = child<QAction>(w.get(), "actionallSoundFiles");
  QVERIFY(all && all->isCheckable() && !all->isChecked());
  QCOMPARE(all->text(), QString("All sound files"));
  QVERIFY(child<QMenu>(w.get(), "menuView")->actions().contains(all));
  // At first only the two kinds the list always showed.
  QCOMPARE(sortedItems(fileList), QStringList({"A.WAV", "b.aiff"}));

  all->trigger();
  QCOMPARE(sortedItems(fileList), readable);

  // The chosen file stays chosen while it is listed, and is not lost when it is not.
  fileList->setCurrentItem(fileList->findItems("m.flac", Qt::MatchExactly).first());
  all->trigger();
  QCOMPARE(sortedItems(fileList), QStringList({"A.WAV", "b.aiff"}));
  all->trigger();
  QVERIFY(fileList->currentItem());
  QCOMPARE(fileList->currentItem()->text(), QString("m.flac"));

  w.reset();
  QCOMPARE(stored(SettingsKeys::allSoundFiles).toBool(), true);
  QCOMPARE(stored(SettingsKeys::fileName).toString(), QString("m.flac"));
  // The next start lists everything from the first moment.
  w = std::make_unique<MainWindow>();
  QCOMPARE(sortedItems(child<QListWidget>(w.get(), "fileList")), readable);
}

void SoundFilesListTest::flacIsDescribedAndMappedAsItsWave() {
  testutil::TempDir tmp;
  QVERIFY(testutil::run("sox -D -n -r 22050 -c 2 -b 16 '" + tmp.file("tone.wav") + "' synth 0.4 sine 300 sine 500 vol 0.5"));
  QVERIFY(testutil::run("flac -s -f -o '" + tmp.file("tone.flac") + "' '" + tmp.file("tone.wav") + "'"));
  remember({{SettingsKeys::baseDir, toQ(tmp.path())}, {SettingsKeys::allSoundFiles, true}});
  auto w = std::make_unique<MainWindow>();
  auto *fileList = child<QListWidget>(w.get(), "fileList");
  auto *info = child<QTextBrowser>(w.get(), "textBrowser");
  auto *graph = child<Zeverudiv3IRiduri>(w.get(), "trivorn");

  fileList->setCurrentItem(fileList->findItems("tone.wav", Qt::MatchExactly).first());
  QVERIFY(mapSettled(w.get()));
  const QString wavText = info->toPlainText();
  const QVector<QList<double>> wavPoints = graph->soundMap.points;
  QVERIFY(!wavPoints.isEmpty());

  fileList->setCurrentItem(fileList->findItems("tone.flac", Qt::MatchExactly).first());
  QVERIFY(mapSettled(w.get()));
  const QString flacText = info->toPlainText();
  QVERIFY2(flacText.contains("sampleRate: 22050\nchans: 2\nlength: 0.400000\nsamples=8820\n"
                             "header type: Flac\nsample type: FLAC (16 bits)\n"),
           qPrintable(flacText));
  QCOMPARE(flacText.section('\n', 1, 4), wavText.section('\n', 1, 4));
  QCOMPARE(sorted(graph->soundMap.points), sorted(wavPoints));
}

int main(int argc, char *argv[]) {
  const TestHome home;
  QApplication app(argc, argv);
  SoundFilesListTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "sound_files_list_test.moc"
