// The window explains itself: Home resets the graph wherever the focus is, the first view is the
// reset view, one activation enters one folder, files that are not sound or have a damaged header
// are told as such, the graph's account stays in the status bar, the lists follow the folder,
// and the ways to files beyond the lists (Open, Open folder, Recent), the docks, Quit, tool tips
// and the title.
#include "MainWindow.h"

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QSlider>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTextBrowser>
#include <QTimer>
#include <QToolBar>
#include <QtTest>

#include "FileProblem.h"
#include "SettingsKeys.h"
#include "Zeverudiv3IRiduri.h"
#include "test_home.h"
#include "window_util.h"

namespace {

using namespace windowutil;

QString examples() { return QDir(qEnvironmentVariable("TRIVORN_SOURCE_DIR") + "/examples").absolutePath(); }

// A WAVE header whose format chunk gives -36 channels, followed by random bytes.
std::string damagedWave() {
  const unsigned char head[] = {'R', 'I', 'F', 'F', 0x24, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                                0x10, 0, 0, 0, 0x01, 0x00, 0xdc, 0xff, 0x44, 0xac, 0, 0};
  std::string bytes(reinterpret_cast<const char *>(head), sizeof head);
  for (int i = 0; i < 40; i++) bytes += char((i * 73 + 19) & 0xff);
  return bytes;
}

// Library messages raised on any thread while it lives.
class LibraryMessages {
public:
  LibraryMessages() { previous_ = mus_error_set_handler(&LibraryMessages::record); texts().clear(); }
  ~LibraryMessages() { mus_error_set_handler(previous_); }
  QStringList taken() const { return texts(); }

private:
  static QStringList &texts() { static QStringList t; return t; }
  static void record(int, char *message) { texts() << QString::fromLocal8Bit(message); }
  mus_error_handler_t *previous_;
};

// Answers the next modal file dialog with path (typed into it, as a user may), or cancels it;
// what it offered is kept.
struct DialogAnswer {
  QStringList filters;
  QString objectName;
  void answerWith(const QString &path) {
    QTimer::singleShot(0, [this, path] {
      auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
      if (!dialog) return;
      filters = dialog->nameFilters();
      objectName = dialog->objectName();
      if (path.isEmpty()) {
        dialog->reject();
        return;
      }
      dialog->selectFile(path);
      static_cast<QDialog *>(dialog)->accept();  // QFileDialog's own, as its Open button does
    });
  }
};

void showAndSettle(QWidget *w) {
  w->show();
  QVERIFY(QTest::qWaitForWindowExposed(w));
  w->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(w));
}

// Every action a person can reach: the menus' (their sub-menus' too) and the tool bar's.
QList<QAction *> reachableActions(QMainWindow *w) {
  QList<QAction *> found;
  QList<QMenu *> menus;
  for (QAction *a : w->menuBar()->actions())
    if (a->menu()) menus << a->menu();
  while (!menus.isEmpty()) {
    QMenu *menu = menus.takeFirst();
    for (QAction *a : menu->actions()) {
      if (a->isSeparator() || !a->isEnabled()) continue;
      if (a->menu()) menus << a->menu();
      else found << a;
    }
  }
  for (QToolBar *bar : w->findChildren<QToolBar *>()) found << bar->actions();
  return found;
}

} // namespace

class ExplainWindowTest : public QObject {
  Q_OBJECT

private slots:
  void init() { remember({}); }
  void homeResetsWhereverTheFocusIs_data();
  void homeResetsWhereverTheFocusIs();
  void firstViewIsTheResetView();
  void oneActivationEntersOneFolder_data();
  void oneActivationEntersOneFolder();
  void fileThatIsNotSoundIsToldSo_data();
  void fileThatIsNotSoundIsToldSo();
  void damagedHeaderIsASentence();
  void damagedHeaderIsOneLineOnStandardError();
  void libraryMessagesBecomeSentences_data();
  void libraryMessagesBecomeSentences();
  void accountStaysInTheStatusBar();
  void listsFollowTheFolder();
  void openDialogOpensAFile();
  void openFolderTakesATypedFolder();
  void recentFilesAreRemembered();
  void topDocksComeBackFromTheViewMenu();
  void quitClosesTheWindow();
  void everyActionHasATip();
  void titleNamesTheFile();
};

void ExplainWindowTest::homeResetsWhereverTheFocusIs_data() {
  QTest::addColumn<QString>("focus");
  for (const char *name : {"trivorn", "fileList", "dirList", "zoom", "textBrowser"}) QTest::newRow(name) << name;
}

void ExplainWindowTest::homeResetsWhereverTheFocusIs() {
  QFETCH(QString, focus);
  remember({{SettingsKeys::baseDir, examples()}});
  MainWindow w;
  showAndSettle(&w);
  auto *graph = child<Zeverudiv3IRiduri>(&w, "trivorn");
  auto *zoom = child<QSlider>(&w, "zoom");
  auto *fileList = child<QListWidget>(&w, "fileList");
  fileList->setCurrentItem(itemNamed(fileList, "voice.wav"));
  QVERIFY(mapSettled(&w));
  QTRY_VERIFY(graph->isValid());
  graph->grabFramebuffer();
  graph->setXRotation(300);
  graph->setYRotation(500);
  zoom->setValue(-6);
  const QString chosen = fileList->currentItem()->text();
  auto *target = child<QWidget>(&w, focus.toLatin1().constData());
  target->setFocus(Qt::MouseFocusReason);
  QTRY_VERIFY(target->hasFocus());
  QTest::keyClick(target, Qt::Key_Home);
  QCOMPARE(graph->xRotation, 0);
  QCOMPARE(graph->yRotation, 0);
  QCOMPARE(graph->zTranslation, -3.0f);
  QCOMPARE(zoom->value(), -3);
  // The list kept its choice: Home opened no other file.
  QCOMPARE(fileList->currentItem()->text(), chosen);
  QVERIFY(!child<MapBuilder>(&w, "mapBuilder")->isBuilding());
}

void ExplainWindowTest::firstViewIsTheResetView() {
  MainWindow w;
  showAndSettle(&w);
  auto *graph = child<Zeverudiv3IRiduri>(&w, "trivorn");
  QTRY_VERIFY(graph->isValid());
  graph->grabFramebuffer();
  const int slider = child<QSlider>(&w, "zoom")->value();
  const float distance = graph->zTranslation;
  QCOMPARE(distance, Zeverudiv3IRiduri::startDistance);
  child<QAction>(&w, "actionresetView")->trigger();
  QCOMPARE(child<QSlider>(&w, "zoom")->value(), slider);
  QCOMPARE(graph->zTranslation, distance);
}

void ExplainWindowTest::oneActivationEntersOneFolder_data() {
  QTest::addColumn<QString>("entry");
  QTest::addColumn<bool>("byKey");  // Return on the chosen entry, else a double-click
  QTest::addColumn<QString>("lands"); // below the temporary folder
  QTest::newRow("double-click ..") << ".." << false << "one";
  QTest::newRow("double-click a folder") << "three" << false << "one/two/three";
  QTest::newRow("Return on ..") << ".." << true << "one";
  QTest::newRow("Return on a folder") << "three" << true << "one/two/three";
}

void ExplainWindowTest::oneActivationEntersOneFolder() {
  QFETCH(QString, entry);
  QFETCH(bool, byKey);
  QFETCH(QString, lands);
  testutil::TempDir tmp;
  // Each folder holds one of the same name below it, so that a second entry lies where the
  // first was.
  QVERIFY(testutil::run("mkdir -p '" + tmp.path() + "/one/two/three/four'"));
  remember({{SettingsKeys::baseDir, toQ(tmp.file("one/two"))}});
  MainWindow w;
  showAndSettle(&w);
  auto *dirList = child<QListWidget>(&w, "dirList");
  QCOMPARE(items(dirList), QStringList({"..", "three"}));
  QListWidgetItem *item = itemNamed(dirList, entry);
  if (byKey) {
    dirList->setFocus();
    dirList->setCurrentItem(item);
    QTest::keyClick(dirList, Qt::Key_Return);
  } else {
    // A double-click as the window gets it from the pointer: a click, then a second press that is
    // also a double-click, and its release, all at the same place.
    const QPoint at = dirList->visualItemRect(item).center();
    QTest::mouseClick(dirList->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mousePress(dirList->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(dirList->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(dirList->viewport(), Qt::LeftButton, Qt::NoModifier, at);
  }
  QCOMPARE(child<QLabel>(&w, "baseDir")->text(), toQ(tmp.path()) + "/" + lands);
}

void ExplainWindowTest::fileThatIsNotSoundIsToldSo_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QByteArray>("bytes");
  QByteArray noise;
  for (int i = 0; i < 4096; i++) noise += char((i * 2654435761u) >> 13);
  QTest::newRow("0 bytes") << "empty.wav" << QByteArray();
  QTest::newRow("3 bytes named .mp3") << "fake.mp3" << QByteArray("abc");
  QTest::newRow("random bytes named .wav") << "noise.wav" << noise;
}

void ExplainWindowTest::fileThatIsNotSoundIsToldSo() {
  QFETCH(QString, name);
  QFETCH(QByteArray, bytes);
  testutil::TempDir tmp;
  testutil::write_file(tmp.file(name.toStdString()), bytes.toStdString());
  remember({{SettingsKeys::baseDir, toQ(tmp.path())}, {SettingsKeys::allSoundFiles, true}});
  MainWindow w;
  auto *fileList = child<QListWidget>(&w, "fileList");
  fileList->setCurrentItem(itemNamed(fileList, name));
  QVERIFY(mapSettled(&w));
  const QString said = QString("No header was recognised in %1: its bytes are read as raw 16-bit big-endian "
                               "stereo at 44.1 kHz.").arg(name);
  const QString info = child<QTextBrowser>(&w, "textBrowser")->toPlainText();
  // Said first, then the library's own answers, as they are.
  QVERIFY2(info.startsWith(said + "\n\n" + toQ(tmp.file(name.toStdString())) + ":\n"), qPrintable(info));
  QVERIFY2(info.contains("\nheader type: raw (no header)\n"), qPrintable(info));
  QVERIFY2(info.contains("\nsampleRate: 44100\nchans: 2\n"), qPrintable(info));
  QCOMPARE(w.statusBar()->currentMessage(), said);
}

void ExplainWindowTest::damagedHeaderIsASentence() {
  testutil::TempDir tmp;
  testutil::write_file(tmp.file("badfmt.wav"), damagedWave());
  remember({{SettingsKeys::baseDir, toQ(tmp.path())}});
  MainWindow w;
  LibraryMessages messages;
  auto *fileList = child<QListWidget>(&w, "fileList");
  fileList->setCurrentItem(itemNamed(fileList, "badfmt.wav"));
  QVERIFY(mapSettled(&w));
  const QString sentence = "cannot read badfmt.wav: its header gives -36 channels";
  QCOMPARE(w.statusBar()->currentMessage(), sentence);
  // The library's answer stays its own, and is given once.
  QCOMPARE(messages.taken(), QStringList{toQ(tmp.file("badfmt.wav")) + ": chans = -36?"});
  // Play says why it cannot play the file that is chosen.
  auto *play = child<QAction>(&w, "actionplay");
  play->trigger();
  QVERIFY(!play->isChecked());
  QCOMPARE(w.statusBar()->currentMessage(), "Cannot play this file: " + sentence);
}

void ExplainWindowTest::damagedHeaderIsOneLineOnStandardError() {
  // The program itself, started on the file: the library's message is one line of its own.
  testutil::TempDir tmp;
  testutil::write_file(tmp.file("badfmt.wav"), damagedWave());
  QProcess trivorn;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("XDG_CONFIG_HOME", toQ(tmp.file("config")));
  trivorn.setProcessEnvironment(env);
  trivorn.start(qEnvironmentVariable("TRIVORN_BINARY_DIR") + "/app/trivorn", {toQ(tmp.file("badfmt.wav"))});
  QVERIFY(trivorn.waitForStarted());
  QByteArray err;
  while (!err.contains("chans = -36?\n") && trivorn.state() == QProcess::Running) {
    trivorn.waitForReadyRead(1000);
    err += trivorn.readAllStandardError();
  }
  trivorn.kill();
  trivorn.waitForFinished();
  err += trivorn.readAllStandardError();
  QByteArrayList lines;
  for (const QByteArray &line : err.split('\n'))
    if (line.contains("badfmt.wav")) lines << line;
  QCOMPARE(lines, QByteArrayList{QByteArray("trivorn: ") + tmp.file("badfmt.wav").c_str() + ": chans = -36?"});
}

void ExplainWindowTest::libraryMessagesBecomeSentences_data() {
  QTest::addColumn<QString>("message");
  QTest::addColumn<QString>("sentence");
  const QString f = "/music/take 2.wav";
  QTest::newRow("channels") << f + ": chans = -36?" << "cannot read take 2.wav: its header gives -36 channels";
  QTest::newRow("channels, after the function") << "mus_sound_open_input: " + f + ": header gives 0 channels"
                                                 << "cannot read take 2.wav: its header gives 0 channels";
  QTest::newRow("rate") << f + ": srate = -8000?" << "cannot read take 2.wav: its header gives a sample rate of -8000";
  QTest::newRow("no rate") << f + ": srate == 0" << "cannot read take 2.wav: its header gives a sample rate of 0";
  QTest::newRow("no chunk") << f + ": no fmt chunk?" << "cannot read take 2.wav: its header has no fmt chunk";
  // Anything else is kept whole, the file named once.
  QTest::newRow("other, naming the file") << f + " 8svx header: chunks confused at 12"
                                          << "cannot read take 2.wav: 8svx header: chunks confused at 12";
  QTest::newRow("not naming the file") << "PVF header messed up" << "cannot read take 2.wav: PVF header messed up";
}

void ExplainWindowTest::libraryMessagesBecomeSentences() {
  QFETCH(QString, message);
  QFETCH(QString, sentence);
  QCOMPARE(FileProblem::unreadable("/music/take 2.wav", message), sentence);
}

void ExplainWindowTest::accountStaysInTheStatusBar() {
  remember({{SettingsKeys::baseDir, examples()}, {SettingsKeys::fileName, "chord.wav"}});
  MainWindow w;
  showAndSettle(&w);
  QVERIFY(mapSettled(&w));
  auto *account = child<QLabel>(&w, "graphAccount");
  const QString told = account->text();
  QVERIFY2(told.startsWith("chord.wav: ") && told.contains(" triples counted, ") &&
               told.contains(" points (distinct triples), highest count "),
           qPrintable(told));
  // A menu's status tip, as when the pointer passes over View -> All sound files, and the tool
  // bar's context menu: the account stays in view.
  QStatusTipEvent tip(QString("List every kind of sound file"));
  QApplication::sendEvent(&w, &tip);
  QStatusTipEvent cleared{QString()};
  QApplication::sendEvent(&w, &cleared);
  std::unique_ptr<QMenu> context(w.createPopupMenu());
  context->popup(w.mapToGlobal(QPoint(10, 10)));
  QVERIFY(QTest::qWaitForWindowExposed(context.get()));
  context->close();
  QCOMPARE(account->text(), told);
  QVERIFY(account->isVisible());
}

void ExplainWindowTest::listsFollowTheFolder() {
  testutil::TempDir tmp;
  QVERIFY(testutil::run("cp '" + examples().toStdString() + "/chord.wav' '" + tmp.path() + "/'"));
  testutil::write_file(tmp.file("gone.wav"), "");
  remember({{SettingsKeys::baseDir, toQ(tmp.path())}, {SettingsKeys::fileName, "chord.wav"}});
  MainWindow w;
  QVERIFY(mapSettled(&w));
  auto *fileList = child<QListWidget>(&w, "fileList");
  auto *dirList = child<QListWidget>(&w, "dirList");
  QCOMPARE(items(fileList), QStringList({"chord.wav", "gone.wav"}));
  unlink(tmp.file("gone.wav").c_str());
  testutil::write_file(tmp.file("new.aiff"), "");
  mkdir(tmp.file("sub").c_str(), 0755);
  QTRY_COMPARE(items(fileList), QStringList({"chord.wav", "new.aiff"}));
  QTRY_COMPARE(items(dirList), QStringList({"..", "sub"}));
  // The chosen file stays chosen and was not opened again.
  QCOMPARE(fileList->currentItem()->text(), QString("chord.wav"));
  QVERIFY(!child<MapBuilder>(&w, "mapBuilder")->isBuilding());
  QVERIFY(!child<Zeverudiv3IRiduri>(&w, "trivorn")->soundMap.points.isEmpty());
  // The folder itself gone: its parent is listed.
  QVERIFY(testutil::run("rm -r '" + tmp.path() + "'"));
  QTRY_COMPARE(child<QLabel>(&w, "baseDir")->text(), QFileInfo(toQ(tmp.path())).absolutePath());
}

void ExplainWindowTest::openDialogOpensAFile() {
  testutil::TempDir tmp;
  MainWindow w;
  DialogAnswer answer;
  answer.answerWith(examples() + "/voice.wav");
  child<QAction>(&w, "actionopen")->trigger();
  QCOMPARE(answer.objectName, QString("openDialog"));
  // The kinds the file list shows first, then every kind Trivorn reads, then anything.
  QCOMPARE(answer.filters.size(), 3);
  QVERIFY2(answer.filters.at(0).endsWith("(*.wav *.aiff)"), qPrintable(answer.filters.at(0)));
  QVERIFY2(answer.filters.at(1).contains("*.mp3") && answer.filters.at(1).contains("*.flac"),
           qPrintable(answer.filters.at(1)));
  QCOMPARE(child<QLabel>(&w, "baseDir")->text(), examples());
  QCOMPARE(child<QListWidget>(&w, "fileList")->currentItem()->text(), QString("voice.wav"));
  QVERIFY(mapSettled(&w));
  QVERIFY(!child<Zeverudiv3IRiduri>(&w, "trivorn")->soundMap.points.isEmpty());
  // With every kind listed, the first filter is every kind.
  child<QAction>(&w, "actionallSoundFiles")->trigger();
  answer.answerWith(QString());
  child<QAction>(&w, "actionopen")->trigger();
  QCOMPARE(answer.filters.size(), 2);
  QVERIFY(answer.filters.at(0).contains("*.opus"));
}

void ExplainWindowTest::openFolderTakesATypedFolder() {
  testutil::TempDir tmp;
  mkdir(tmp.file("typed").c_str(), 0755);
  testutil::write_file(tmp.file("typed/here.wav"), "");
  MainWindow w;
  DialogAnswer answer;
  answer.answerWith(toQ(tmp.file("typed")));
  child<QAction>(&w, "actionopenFolder")->trigger();
  QCOMPARE(answer.objectName, QString("openFolderDialog"));
  QCOMPARE(child<QLabel>(&w, "baseDir")->text(), toQ(tmp.file("typed")));
  QCOMPARE(items(child<QListWidget>(&w, "fileList")), QStringList({"here.wav"}));
}

void ExplainWindowTest::recentFilesAreRemembered() {
  testutil::TempDir tmp;
  QVERIFY(testutil::run("cp '" + examples().toStdString() + "/chord.wav' '" + tmp.path() + "/'"));
  {
    MainWindow w;
    w.openPath(examples() + "/voice.wav");
    w.openPath(toQ(tmp.file("chord.wav")));
    w.openPath(examples() + "/voice.wav");
    QVERIFY(mapSettled(&w));
  }
  // Newest first, each once, under a key of its own.
  const QStringList expected{examples() + "/voice.wav", toQ(tmp.file("chord.wav"))};
  QCOMPARE(stored(SettingsKeys::recentFiles).toStringList(), expected);
  QVERIFY(testutil::run("rm '" + tmp.file("chord.wav") + "'"));
  MainWindow w;
  auto *recent = child<QMenu>(&w, "menurecent");
  QStringList offered;
  for (QAction *a : recent->actions()) offered << a->data().toString();
  QCOMPARE(offered, expected);
  // A file gone since is said so and no longer offered.
  recent->actions().at(1)->trigger();
  QCOMPARE(w.statusBar()->currentMessage(), toQ(tmp.file("chord.wav")) + " is no longer there");
  QCOMPARE(recent->actions().size(), 1);
  recent->actions().at(0)->trigger();
  QCOMPARE(child<QLabel>(&w, "baseDir")->text(), examples());
  QCOMPARE(child<QListWidget>(&w, "fileList")->currentItem()->text(), QString("voice.wav"));
  QVERIFY(mapSettled(&w));
}

void ExplainWindowTest::topDocksComeBackFromTheViewMenu() {
  MainWindow w;
  showAndSettle(&w);
  auto *menuView = child<QMenu>(&w, "menuView");
  for (const char *name : {"dockControl", "dockWidget"}) {
    auto *dock = child<QDockWidget>(&w, name);
    QAction *toggle = dock->toggleViewAction();
    QVERIFY2(menuView->actions().contains(toggle), name);
    QVERIFY(toggle->isCheckable() && toggle->isChecked());
    dock->close();
    QVERIFY(!toggle->isChecked());
    toggle->trigger();
    QTRY_VERIFY(dock->isVisible());
    QVERIFY(toggle->isChecked());
  }
  // The tool bar's context menu names every entry.
  std::unique_ptr<QMenu> context(w.createPopupMenu());
  for (QAction *a : context->actions())
    if (!a->isSeparator()) QVERIFY2(!a->text().isEmpty(), "an entry with no label");
}

void ExplainWindowTest::quitClosesTheWindow() {
  MainWindow w;
  showAndSettle(&w);
  QCOMPARE(child<QAction>(&w, "actionquit")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
  child<QListWidget>(&w, "fileList")->setFocus();
  QTest::keyClick(child<QListWidget>(&w, "fileList"), Qt::Key_Q, Qt::ControlModifier);
  QTRY_VERIFY(!w.isVisible());
}

void ExplainWindowTest::everyActionHasATip() {
  MainWindow w;
  const QList<QAction *> actions = reachableActions(&w);
  QVERIFY(actions.size() > 10);
  for (QAction *a : actions) {
    // Qt makes the text the tip when none is set: a tip says more than the name.
    const QString name = QString(a->text()).remove('&').remove(QChar(0x2026));
    QVERIFY2(!a->toolTip().isEmpty() && a->toolTip() != name, qPrintable(name));
  }
}

void ExplainWindowTest::titleNamesTheFile() {
  remember({{SettingsKeys::baseDir, examples()}});
  MainWindow w;
  QCOMPARE(w.windowTitle(), QString("Trivorn"));
  auto *fileList = child<QListWidget>(&w, "fileList");
  fileList->setCurrentItem(itemNamed(fileList, "voice.wav"));
  QCOMPARE(w.windowTitle(), QString::fromUtf8("voice.wav \u2014 Trivorn"));
  QVERIFY(mapSettled(&w));
}

int main(int argc, char **argv) {
  TestHome home;
  QApplication app(argc, argv);
  ExplainWindowTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "explain_window_test.moc"
