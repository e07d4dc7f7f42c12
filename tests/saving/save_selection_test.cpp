// File -> Save selection as... in the real window under Xvfb: its two dialogs driven as a person
// would, the part and channel set as the selection will set them, cancel and failure; every
// written file judged by sox against its reading of the source.
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include "MainWindow.h"
#include "test_home.h"
#include "window_util.h"
#include "write_util.h"

using namespace windowutil;
using writetest::Channels;
using writetest::Judged;
using writetest::sox_read;

namespace {

bool exists(const QString &path)
{
  struct stat st;
  return stat(QFile::encodeName(path).constData(), &st) == 0;
}

std::vector<double> slice(const std::vector<double> &v, long long from, long long to)
{
  return std::vector<double>(v.begin() + from, v.begin() + to);
}

} // namespace

class SaveSelectionTest : public QObject {
  Q_OBJECT

public:
  explicit SaveSelectionTest(const std::string &home) : folder(QString::fromStdString(home + "/home/music")) {}

private slots:
  void initTestCase();
  void init() { remember({}); }
  void dialogsSaveTheWholeFileInTheChosenEncoding();
  void thePartAndChannelSetAreSaved_data();
  void thePartAndChannelSetAreSaved();
  void cancelAndFailureLeaveNothing();

private:
  // A window opened on the source, its map built.
  std::unique_ptr<MainWindow> window()
  {
    auto w = std::make_unique<MainWindow>(nullptr, source);
    w->show();
    mapSettled(w.get());
    return w;
  }
  // Waits for the save the window runs; its status bar message afterwards.
  static QString awaitSave(MainWindow &w, QSignalSpy &ended)
  {
    if (ended.isEmpty()) ended.wait(60000);
    return child<QStatusBar>(&w, "statusBar")->currentMessage();
  }

  QString folder, source;
  Judged whole;  // sox's reading of the source
};

void SaveSelectionTest::initTestCase()
{
  source = folder + "/two.wav";
  // Two channels of 16-bit samples, which every encoding from 16 bits up holds exactly.
  QVERIFY(testutil::run("sox -D -n -r 8000 -c 2 -b 16 '" + source.toStdString() +
                        "' synth 1 sine 300 sine 1234 vol 0.9 2>/dev/null"));
  whole = sox_read(source.toStdString());
  QVERIFY(whole.ok);
  QCOMPARE(whole.framples, 8000LL);
}

void SaveSelectionTest::dialogsSaveTheWholeFileInTheChosenEncoding()
{
  auto w = window();
  auto *action = child<QAction>(w.get(), "actionsaveSelection");
  QVERIFY(action);
  // In the File menu, after the graph image.
  const QList<QAction *> entries = child<QMenu>(w.get(), "menuFile")->actions();
  QCOMPARE(entries.indexOf(action), entries.indexOf(child<QAction>(w.get(), "actionsaveImage")) + 1);
  QCOMPARE(action->text(), QString("Save selection as\u2026"));

  const QString out = folder + "/saved.aifc";
  QString offered;  // the encoding the second dialog offered first
  // Each dialog as it comes up: a name in the file dialog, 32-bit float in the encoding one.
  QTimer driver;
  connect(&driver, &QTimer::timeout, [&] {
    QWidget *modal = QApplication::activeModalWidget();
    if (auto *files = qobject_cast<QFileDialog *>(modal)) {
      // Typed into the name field, as a person would.
      auto *name = files->findChild<QLineEdit *>("fileNameEdit");
      if (!name) return;
      name->setText(out);
      QTest::keyClick(name, Qt::Key_Return);
    } else if (auto *encoding = modal ? modal->findChild<QComboBox *>("encoding") : nullptr) {
      offered = encoding->currentText();
      encoding->setCurrentIndex(encoding->findText("32-bit float"));
      static_cast<QDialog *>(modal)->accept();
    }
  });
  driver.start(20);
  QSignalSpy ended(&w->selectionSaver(), &SaveSelection::finished);
  action->trigger();
  driver.stop();
  const QString said = awaitSave(*w, ended);
  QCOMPARE(ended.count(), 1);
  QVERIFY2(ended.first().first().toBool(), qPrintable(said));
  QCOMPARE(offered, QString("16-bit (the source's)"));
  QVERIFY2(said.startsWith("Saved saved.aifc: 8000 frames, 2 channel(s), AIFC, big endian float (32 bits)"), qPrintable(said));
  QCOMPARE(mus_sound_header_type(out.toLocal8Bit().constData()), int(MUS_AIFC));
  const Judged got = sox_read(out.toStdString());
  QVERIFY(got.ok);
  QCOMPARE(got.srate, 8000);
  QVERIFY(got.data == whole.data);
}

void SaveSelectionTest::thePartAndChannelSetAreSaved_data()
{
  QTest::addColumn<qlonglong>("from");
  QTest::addColumn<qlonglong>("to");
  QTest::addColumn<int>("kind");
  QTest::addColumn<int>("index");
  QTest::addColumn<QString>("name");
  QTest::newRow("all, a range") << 1000LL << 3000LL << int(saving::ChannelChoice::All) << 0 << "range.wav";
  QTest::newRow("channel 2, past the end") << 7000LL << 9000LL << int(saving::ChannelChoice::One) << 1 << "right.caf";
  QTest::newRow("mid") << 0LL << -1LL << int(saving::ChannelChoice::Mid) << 0 << "mid.au";
  QTest::newRow("side") << 4000LL << 4100LL << int(saving::ChannelChoice::Side) << 0 << "side.w64";
}

void SaveSelectionTest::thePartAndChannelSetAreSaved()
{
  QFETCH(qlonglong, from);
  QFETCH(qlonglong, to);
  QFETCH(int, kind);
  QFETCH(int, index);
  QFETCH(QString, name);
  auto w = window();
  saving::ChannelChoice channel;
  channel.kind = saving::ChannelChoice::Kind(kind);
  channel.index = index;
  w->selectionSaver().setPart(from, to, channel);
  QSignalSpy ended(&w->selectionSaver(), &SaveSelection::finished);
  const QString out = folder + "/" + name;
  // 64-bit floats: (L+R)/2 and (L-R)/2 of 16-bit samples are exact.
  QVERIFY(w->selectionSaver().save(out, saving::F64));
  const QString said = awaitSave(*w, ended);
  QVERIFY2(ended.count() == 1 && ended.first().first().toBool(), qPrintable(said));

  const long long end = to < 0 || to > whole.framples ? whole.framples : to;
  Channels want;
  if (channel.kind == saving::ChannelChoice::All)
    want = {slice(whole.data[0], from, end), slice(whole.data[1], from, end)};
  else if (channel.kind == saving::ChannelChoice::One)
    want = {slice(whole.data[size_t(index)], from, end)};
  else {
    std::vector<double> made;
    for (long long i = from; i < end; i++)
      made.push_back(channel.kind == saving::ChannelChoice::Mid ? (whole.data[0][i] + whole.data[1][i]) / 2
                                                                : (whole.data[0][i] - whole.data[1][i]) / 2);
    want = {made};
  }
  // sox reads CAF and Wave64 through libsndfile, floats as integers: their 64-bit floats are
  // judged by libsndfile alone.
  const Judged got = name.endsWith(".w64") || name.endsWith(".caf") ? writetest::sndfile_read(out.toStdString()) : sox_read(out.toStdString());
  QVERIFY(got.ok);
  QCOMPARE(got.chans, int(want.size()));
  QCOMPARE(got.framples, end - from);
  QVERIFY(got.data == want);
}

void SaveSelectionTest::cancelAndFailureLeaveNothing()
{
  // Cancelled as soon as it has started, long before the last of its minute of sound is
  // written: nothing is left.
  const QString longer = folder + "/minute.wav";
  QVERIFY(testutil::run("sox -D -n -r 44100 -c 2 -b 16 '" + longer.toStdString() + "' synth 60 sine 300 2>/dev/null"));
  auto w = std::make_unique<MainWindow>(nullptr, longer);
  w->show();
  mapSettled(w.get());
  SaveSelection &saver = w->selectionSaver();
  QStatusBar *status = child<QStatusBar>(w.get(), "statusBar");
  QSignalSpy ended(&saver, &SaveSelection::finished);
  const QString cancelled = folder + "/cancelled.wav";
  QVERIFY(saver.save(cancelled));
  auto *cancel = child<QPushButton>(w.get(), "cancelSave");
  QVERIFY(cancel && cancel->isVisible());
  QVERIFY(!child<QAction>(w.get(), "actionsaveSelection")->isEnabled());
  QVERIFY(!saver.save(folder + "/second.wav"));  // one save at a time
  QTest::mouseClick(cancel, Qt::LeftButton);
  QString said = awaitSave(*w, ended);
  QCOMPARE(said, QString("Saving cancelled.wav cancelled: nothing was written"));
  QVERIFY(!exists(cancelled));
  QVERIFY(!cancel->isVisible());
  QVERIFY(child<QAction>(w.get(), "actionsaveSelection")->isEnabled());

  // Failures, in the library's words, and nothing left behind; a name that exists stays whole.
  const QString existing = folder + "/existing.wav";
  testutil::write_file(existing.toStdString(), std::string("keep me"));
  struct Case {
    QString out;
    int encoding;
    const char *said;
  } cases[] = {
      {"/nonexistent-folder/x.wav", -1, "x.wav could not be saved: mus_sound_open_output: can't create"},
      {existing, -1, "existing.wav could not be saved: mus_sound_open_output: "},
      {folder + "/u8.aiff", saving::U8, "u8.aiff could not be saved: mus_header_write: AIFF headers can't hold"},
  };
  for (const Case &c : cases) {
    ended.clear();
    QVERIFY(saver.save(c.out, c.encoding));
    said = awaitSave(*w, ended);
    QVERIFY2(said.startsWith(c.said), qPrintable(said));
    QCOMPARE(ended.first().first().toBool(), false);
    if (c.out != existing) QVERIFY(!exists(c.out));
  }
  QCOMPARE(testutil::read_file(existing.toStdString()).size(), size_t(7));
  // A name whose type cannot be told is not even started.
  QVERIFY(!saver.save(folder + "/notes.txt"));
  QVERIFY2(status->currentMessage().contains("notes.txt was not saved"), qPrintable(status->currentMessage()));
}

int main(int argc, char *argv[])
{
  const TestHome home;
  QApplication app(argc, argv);
  SaveSelectionTest test(home.path());
  return QTest::qExec(&test, argc, argv);
}

#include "save_selection_test.moc"
