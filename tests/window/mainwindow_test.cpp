// The main window: its layout, the slots bound by name, folder walking, zoom, settings, the
// road of one file from the file list to the graph, the About box and the resource collection.
#include "MainWindow.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QDir>
#include <QDockWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMetaMethod>
#include <QProcess>
#include <QResource>
#include <QSettings>
#include <QSlider>
#include <QStatusBar>
#include <QTextBrowser>
#include <QToolBar>
#include <QVBoxLayout>
#include <QtEndian>
#include <QtTest>

#include "MapBuild.h"
#include "MapBuilder.h"
#include "SettingsKeys.h"
#include "Sound.h"
#include "Zeverudiv3IRiduri.h"
#include "test_home.h"
#include "window_util.h"

namespace {

using namespace windowutil;

// Messages Qt prints while a window is built, to catch connectSlotsByName's complaints.
QStringList *capturedMessages = nullptr;
QtMessageHandler previousHandler = nullptr;
void captureMessage(QtMsgType type, const QMessageLogContext &context, const QString &message) {
  if (capturedMessages) capturedMessages->append(message);
  previousHandler(type, context, message);
}

// A 16-bit WAV made by sox from interleaved samples.
bool writeWav(const std::string &path, const std::vector<qint16> &samples, int chans, int rate) {
  const std::string raw = path + ".raw";
  std::string bytes(samples.size() * 2, '\0');
  for (size_t i = 0; i < samples.size(); i++) qToLittleEndian<qint16>(samples[i], &bytes[2 * i]);
  testutil::write_file(raw, bytes);
  const bool ok = testutil::run("sox -t raw -r " + std::to_string(rate) + " -e signed -b 16 -c " +
                                std::to_string(chans) + " -L '" + raw + "' '" + path + "'");
  unlink(raw.c_str());
  return ok;
}

// 300 frames, two channels: left at 0.5, right at -0.25.
std::vector<qint16> twoLevels() {
  std::vector<qint16> s;
  for (int i = 0; i < 300; i++) {
    s.push_back(16384);
    s.push_back(-8192);
  }
  return s;
}

QString writeDateText(const std::string &path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return QString();
  char text[64] = {0};
  const time_t when = st.st_mtime;
  strftime(text, sizeof text, "%a %d-%b-%Y %H:%M %Z", localtime(&when));
  return QString::fromUtf8(text);
}

// Library messages raised on any thread while it lives, by way of the process-wide handler.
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

// The map of the file at path, built on this thread the plain way: the window's must equal it.
SoundMap mapOfFile(const std::string &path) {
  Sound sound;
  SoundMap map;
  if (sound.open(toQ(path))) mapper::buildSoundMap(sound, map);
  return map;
}

// White noise, 16-bit stereo: many distinct points, so its map takes a while to build.
bool writeNoise(const std::string &path, int seconds) {
  return testutil::run("sox -D -r 44100 -c 2 -n -b 16 '" + path + "' synth " + std::to_string(seconds) +
                       " whitenoise vol 0.9");
}

} // namespace

class MainWindowTest : public QObject {
  Q_OBJECT

public:
  explicit MainWindowTest(const std::string &home) : home_(toQ(home) + "/home") {}

private slots:
  void init();

  void layout();
  void layoutTexts_data();
  void layoutTexts();
  void layoutMargins_data();
  void layoutMargins();
  void slotsAreBoundByName();
  void firstRun();
  void listsSoundFilesAndFolders();
  void dotDotListsTheParent();
  void entersSubFolder();
  void relativeFolderWalksSameTree();
  void vanishedFolderGivesWayToParent_data();
  void vanishedFolderGivesWayToParent();
  void unreadableFolderIsNotEntered();
  void zoomReachesCamera();
  void storedZoom_data();
  void storedZoom();
  void settingsRoundTrip();
  void selectingFileShowsInfoAndGraph();
  void failedOpenClearsFile_data();
  void failedOpenClearsFile();
  void newerChoiceWins();
  void keyboardWalkBuildsOnlyTheLast();
  void closingDuringBuild();
  void fileWithoutFramesEmptiesGraph();
  void folderChangeForgetsFile();
  void aboutBoxShowsPage();
  void resources_data();
  void resources();
  void logoIsIcns();
  void seedingFirstLaunch();

private:
  std::unique_ptr<MainWindow> window() { return std::make_unique<MainWindow>(); }

  QString home_;
};

void MainWindowTest::init() { remember({}); }

void MainWindowTest::layout() {
  auto w = window();
  QCOMPARE(w->objectName(), QString("MainWindow"));
  QCOMPARE(w->size(), QSize(593, 612));

  QWidget *central = child<QWidget>(w.get(), "centralWidget");
  QVERIFY(central);
  QCOMPARE(w->centralWidget(), central);
  QVERIFY(central->isHidden());

  // Each member is its own object name, of its class, under the parent the form gives it.
  struct Member {
    const char *name;
    const char *className;
    const char *parent;
  };
  const Member members[] = {
      {"actionplay", "QAction", "MainWindow"},
      {"actionabout", "QAction", "MainWindow"},
      {"menuBar", "QMenuBar", "MainWindow"},
      {"menuFile", "QMenu", "menuBar"},
      {"menuView", "QMenu", "menuBar"},
      {"mainToolBar", "QToolBar", "MainWindow"},
      {"statusBar", "QStatusBar", "MainWindow"},
      {"dockControl", "QDockWidget", "MainWindow"},
      {"dockWidgetContents", "QWidget", "dockControl"},
      {"baseDir", "QLabel", "dockWidgetContents"},
      {"dirList", "QListWidget", "dockWidgetContents"},
      {"fileList", "QListWidget", "dockWidgetContents"},
      {"dockGraph", "QDockWidget", "MainWindow"},
      {"dockWidgetContents_2", "QWidget", "dockGraph"},
      {"zoom", "QSlider", "dockWidgetContents_2"},
      {"trivorn", "Renderer", "dockWidgetContents_2"},
      {"dockWidget", "QDockWidget", "MainWindow"},
      {"dockWidgetContents_3", "QWidget", "dockWidget"},
      {"textBrowser", "QTextBrowser", "dockWidgetContents_3"},
  };
  for (const Member &m : members) {
    QObject *o = child<QObject>(w.get(), m.name);
    QVERIFY2(o, m.name);
    QCOMPARE(o->metaObject()->className(), m.className);
    QObject *parent = o->parent();
    // A dock keeps its contents through an internal layout widget in some styles: walk up.
    while (parent && parent->objectName().isEmpty()) parent = parent->parent();
    QVERIFY2(parent, m.name);
    QCOMPARE(parent->objectName(), QString(m.parent));
  }
  QVERIFY(dynamic_cast<Zeverudiv3IRiduri *>(child<QWidget>(w.get(), "trivorn")));

  // The browser and the info dock can be closed, nothing more; the graph dock nothing at all,
  // and it lives in the bottom area only.
  auto *dockControl = child<QDockWidget>(w.get(), "dockControl");
  auto *dockGraph = child<QDockWidget>(w.get(), "dockGraph");
  auto *dockInfo = child<QDockWidget>(w.get(), "dockWidget");
  QCOMPARE(dockControl->features(), QDockWidget::DockWidgetClosable);
  QCOMPARE(dockInfo->features(), QDockWidget::DockWidgetClosable);
  QCOMPARE(dockGraph->features(), QDockWidget::NoDockWidgetFeatures);
  QCOMPARE(dockGraph->allowedAreas(), Qt::BottomDockWidgetArea);
  QCOMPARE(w->dockWidgetArea(dockControl), Qt::TopDockWidgetArea);
  QCOMPARE(w->dockWidgetArea(dockInfo), Qt::TopDockWidgetArea);
  QCOMPARE(w->dockWidgetArea(dockGraph), Qt::BottomDockWidgetArea);

  auto *zoom = child<QSlider>(w.get(), "zoom");
  QCOMPARE(zoom->minimum(), -8);
  QCOMPARE(zoom->maximum(), -1);
  QCOMPARE(zoom->value(), -3);
  QCOMPARE(zoom->orientation(), Qt::Horizontal);

  const QFont font = child<QTextBrowser>(w.get(), "textBrowser")->font();
  QCOMPARE(font.family(), QString("Courier New"));
  QCOMPARE(font.pointSize(), 12);

  // File holds Open, Open folder and Recent, "Save graph image...", "about" and Quit, View
  // follows it; the play action, checkable
  // with a play and a stop picture, is reachable from the tool bar.
  auto *actionplay = child<QAction>(w.get(), "actionplay");
  auto *actionabout = child<QAction>(w.get(), "actionabout");
  auto *menuFile = child<QMenu>(w.get(), "menuFile");
  auto *menuView = child<QMenu>(w.get(), "menuView");
  QCOMPARE(child<QMenuBar>(w.get(), "menuBar")->actions(),
           (QList<QAction *>{menuFile->menuAction(), menuView->menuAction()}));
  const QList<QAction *> file = menuFile->actions();
  QCOMPARE(file.size(), 17);
  QCOMPARE(file.at(0), child<QAction>(w.get(), "actionopen"));
  QCOMPARE(file.at(1), child<QAction>(w.get(), "actionopenFolder"));
  QCOMPARE(file.at(2), child<QMenu>(w.get(), "menurecent")->menuAction());
  QCOMPARE(file.at(4), child<QAction>(w.get(), "actionsaveImage"));
  QCOMPARE(file.at(5), child<QAction>(w.get(), "actionsaveSelection"));
  QCOMPARE(file.at(6), child<QAction>(w.get(), "actionexportVideo"));
  QCOMPARE(file.at(8), child<QAction>(w.get(), "actionlisten"));
  QCOMPARE(file.at(9), child<QAction>(w.get(), "actionrecord"));
  QCOMPARE(file.at(10), child<QMenu>(w.get(), "menuinput")->menuAction());
  QCOMPARE(file.at(11), child<QAction>(w.get(), "actionrecordingsFolder"));
  QCOMPARE(file.at(12), child<QMenu>(w.get(), "menurecordingFormat")->menuAction());
  QCOMPARE(file.at(14), actionabout);
  QCOMPARE(file.at(16), child<QAction>(w.get(), "actionquit"));
  for (int separator : {3, 7, 13, 15}) QVERIFY(file.at(separator)->isSeparator());
  // The tool bar: play first, then what plays beside it.
  const QList<QAction *> tools = child<QToolBar>(w.get(), "mainToolBar")->actions();
  QCOMPARE(tools.size(), 4);
  QCOMPARE(tools.at(0), actionplay);
  QCOMPARE(tools.at(1), child<QAction>(w.get(), "actionloop"));
  QCOMPARE(tools.at(2), child<QAction>(w.get(), "actionlisten"));
  QCOMPARE(tools.at(3), child<QAction>(w.get(), "actionrecord"));
  QCOMPARE(w->toolBarArea(child<QToolBar>(w.get(), "mainToolBar")), Qt::TopToolBarArea);
  QVERIFY(actionplay->isCheckable());
  QVERIFY(!actionplay->isChecked());
  QVERIFY(!actionabout->isCheckable());
  QVERIFY(actionabout->icon().isNull());
  const QIcon icon = actionplay->icon();
  const QImage off = icon.pixmap(32, QIcon::Normal, QIcon::Off).toImage();
  const QImage on = icon.pixmap(32, QIcon::Normal, QIcon::On).toImage();
  QVERIFY(!off.isNull() && !on.isNull());
  QVERIFY(off != on);
  QCOMPARE(off, QIcon(":/tarnwickQt/rsc/icons/play.png").pixmap(32).toImage());
  QCOMPARE(on, QIcon(":/tarnwickQt/rsc/icons/stop.png").pixmap(32).toImage());

  // Shown, the two top docks stand side by side, the browser first.
  w->show();
  QVERIFY(QTest::qWaitForWindowExposed(w.get()));
  QVERIFY(dockControl->isVisible() && dockInfo->isVisible() && dockGraph->isVisible());
  QVERIFY(dockControl->geometry().right() < dockInfo->geometry().left());
  QVERIFY(dockControl->geometry().bottom() < dockGraph->geometry().top());
}

void MainWindowTest::layoutTexts_data() {
  QTest::addColumn<QString>("object");
  QTest::addColumn<QString>("property");
  QTest::addColumn<QString>("text");
  QTest::newRow("window") << "MainWindow" << "windowTitle" << "Trivorn";
  QTest::newRow("play") << "actionplay" << "text" << "play";
  QTest::newRow("about") << "actionabout" << "text" << "about";
  QTest::newRow("menu") << "menuFile" << "title" << "File";
  QTest::newRow("view menu") << "menuView" << "title" << "View";
  QTest::newRow("browser dock") << "dockControl" << "windowTitle" << "sound files";
  QTest::newRow("dir list") << "dirList" << "toolTip" << "dir list";
  QTest::newRow("file list") << "fileList" << "toolTip" << "file list, select to process sound file";
  QTest::newRow("graph dock") << "dockGraph" << "windowTitle" << "3d recurrent graph";
  QTest::newRow("zoom") << "zoom" << "toolTip" << "zoom";
  QTest::newRow("info dock") << "dockWidget" << "windowTitle" << "info";
  QTest::newRow("info") << "textBrowser" << "toolTip" << "sound file info";
}

void MainWindowTest::layoutTexts() {
  QFETCH(QString, object);
  QFETCH(QString, property);
  QFETCH(QString, text);
  auto w = window();
  QObject *o = object == "MainWindow" ? w.get() : w->findChild<QObject *>(object);
  QVERIFY(o);
  QCOMPARE(o->property(property.toLatin1()).toString(), text);
}

void MainWindowTest::layoutMargins_data() {
  QTest::addColumn<QString>("layout");
  QTest::addColumn<int>("bottom");  // -1: the style's default
  QTest::addColumn<int>("right");
  QTest::addColumn<int>("items");
  QTest::newRow("central") << "verticalLayout_2" << 11 << 11 << 0;
  QTest::newRow("browser") << "horizontalLayout_2" << 11 << 11 << 1;
  QTest::newRow("browser, inner") << "horizontalLayout" << 0 << -1 << 1;
  QTest::newRow("browser, lists") << "verticalLayout_3" << -1 << 0 << 3;
  QTest::newRow("graph") << "verticalLayout" << 11 << 11 << 3; // slider, time strip, graph
  QTest::newRow("info") << "horizontalLayout_3" << 11 << 11 << 1;
}

void MainWindowTest::layoutMargins() {
  QFETCH(QString, layout);
  QFETCH(int, bottom);
  QFETCH(int, right);
  QFETCH(int, items);
  auto w = window();
  auto *l = w->findChild<QLayout *>(layout);
  QVERIFY(l);
  QCOMPARE(l->spacing(), 6);
  QCOMPARE(l->count(), items);
  const QMargins m = l->contentsMargins();
  if (bottom >= 0) QCOMPARE(m.bottom(), bottom);
  if (right >= 0) QCOMPARE(m.right(), right);
  if (bottom == 11) QCOMPARE(m, QMargins(11, 11, 11, 11));
}

void MainWindowTest::slotsAreBoundByName() {
  // connectSlotsByName only warns about a slot it cannot bind; here every one must be bound.
  QStringList messages;
  capturedMessages = &messages;
  previousHandler = qInstallMessageHandler(captureMessage);
  auto w = window();
  qInstallMessageHandler(previousHandler);
  capturedMessages = nullptr;
  for (const QString &m : messages) QVERIFY2(!m.contains("connectSlotsByName"), qPrintable(m));

  const QMetaObject &mo = MainWindow::staticMetaObject;
  QStringList slotNames;
  for (int i = mo.methodOffset(); i < mo.methodCount(); i++) {
    const QMetaMethod slot = mo.method(i);
    QCOMPARE(slot.methodType(), QMetaMethod::Slot);
    const QString signature = QString::fromLatin1(slot.methodSignature());
    slotNames << signature;
    QVERIFY(signature.startsWith("on_"));
    // "on_<object>_<signal>": the object names hold no further underscore here.
    const int split = signature.indexOf('_', 3);
    const QString objectName = signature.mid(3, split - 3);
    const QByteArray signalSignature = signature.mid(split + 1).toLatin1();
    QObject *sender = w->findChild<QObject *>(objectName);
    QVERIFY2(sender, qPrintable(signature));
    const int signalIndex = sender->metaObject()->indexOfSignal(signalSignature);
    QVERIFY2(signalIndex >= 0, qPrintable(signature));
    // Disconnecting succeeds only for a connection that exists.
    QVERIFY2(QObject::disconnect(sender, sender->metaObject()->method(signalIndex), w.get(), slot),
             qPrintable(signature));
  }
  QCOMPARE(slotNames, QStringList({"on_actionplay_triggered()", "on_zoom_valueChanged(int)",
                                   "on_fileList_currentTextChanged(QString)",
                                   "on_dirList_itemActivated(QListWidgetItem*)", "on_actionabout_triggered()",
                                   "on_actionallSoundFiles_toggled(bool)",
                                   "on_actionsaveImage_triggered()", "on_actionopen_triggered()",
                                   "on_actionopenFolder_triggered()", "on_actionquit_triggered()"}));
}

void MainWindowTest::firstRun() {
  // No folder remembered: the window opens on the example sounds, not on an empty home folder.
  auto w = window();
  QCOMPARE(w->size(), QSize(593, 612));
  QCOMPARE(child<QSlider>(w.get(), "zoom")->value(), -3);
  // The installed examples when the package is there, else the source tree's.
  const QString examples = child<QLabel>(w.get(), "baseDir")->text();
  QVERIFY2(examples == "/usr/share/trivorn/examples" ||
               examples == QDir(QString::fromLocal8Bit(qgetenv("TRIVORN_SOURCE_DIR")) + "/examples").absolutePath(),
           qPrintable(examples));
  const QStringList listed = items(child<QListWidget>(w.get(), "fileList"));
  for (const char *example : {"chord.wav", "voice.wav", "sweep.aiff"}) QVERIFY2(listed.contains(example), example);
  QVERIFY(child<QTextBrowser>(w.get(), "textBrowser")->toPlainText().isEmpty());
  QVERIFY(child<Zeverudiv3IRiduri>(w.get(), "trivorn")->soundMap.points.isEmpty());
  // The graph gets a real share of the first window, not a strip left over by the top docks.
  w->show();
  QVERIFY(QTest::qWaitForWindowExposed(w.get()));
  QVERIFY(child<Zeverudiv3IRiduri>(w.get(), "trivorn")->height() >= 100);
  w.reset();
  QCOMPARE(stored(SettingsKeys::baseDir).toString(), examples);
  QCOMPARE(stored(SettingsKeys::fileName).toString(), QString());
}

void MainWindowTest::listsSoundFilesAndFolders() {
  testutil::TempDir tmp;
  for (const char *name : {"A.WAV", "b.aiff", "c.aif", "d.mp3", ".hidden.wav"}) testutil::write_file(tmp.file(name), "");
  mkdir(tmp.file("x.wav").c_str(), 0755);
  mkdir(tmp.file(".git").c_str(), 0755);
  remember({{SettingsKeys::baseDir, toQ(tmp.path())}});
  auto w = window();
  QCOMPARE(items(child<QListWidget>(w.get(), "fileList")), QStringList({"A.WAV", "b.aiff", "x.wav"}));
  QCOMPARE(items(child<QListWidget>(w.get(), "dirList")), QStringList({"..", "x.wav"}));
  QCOMPARE(child<QLabel>(w.get(), "baseDir")->text(), toQ(tmp.path()));
}

void MainWindowTest::dotDotListsTheParent() {
  testutil::TempDir tmp;
  mkdir(tmp.file("inner").c_str(), 0755);
  mkdir(tmp.file("inner/deeper").c_str(), 0755);
  testutil::write_file(tmp.file("up.aiff"), "");
  remember({{SettingsKeys::baseDir, toQ(tmp.file("inner"))}});
  auto w = window();
  auto *dirList = child<QListWidget>(w.get(), "dirList");
  QCOMPARE(items(dirList), QStringList({"..", "deeper"}));
  emit dirList->itemActivated(itemNamed(dirList, ".."));
  QCOMPARE(child<QLabel>(w.get(), "baseDir")->text(), toQ(tmp.path()));
  QCOMPARE(items(dirList), QStringList({"..", "inner"}));
  QCOMPARE(items(child<QListWidget>(w.get(), "fileList")), QStringList({"up.aiff"}));
  w.reset();
  QCOMPARE(stored(SettingsKeys::baseDir).toString(), toQ(tmp.path()));
}

void MainWindowTest::entersSubFolder() {
  testutil::TempDir tmp;
  mkdir(tmp.file("sub").c_str(), 0755);
  testutil::write_file(tmp.file("sub/s.wav"), "");
  remember({{SettingsKeys::baseDir, toQ(tmp.path())}});
  auto w = window();
  auto *dirList = child<QListWidget>(w.get(), "dirList");
  emit dirList->itemActivated(itemNamed(dirList, "sub"));
  QCOMPARE(child<QLabel>(w.get(), "baseDir")->text(), toQ(tmp.file("sub")));
  QCOMPARE(items(dirList), QStringList({".."}));
  QCOMPARE(items(child<QListWidget>(w.get(), "fileList")), QStringList({"s.wav"}));

  // A folder removed since it was listed cannot be entered: the window stays and relists.
  mkdir(tmp.file("sub/gone").c_str(), 0755);
  emit dirList->itemActivated(itemNamed(dirList, ".."));
  emit dirList->itemActivated(itemNamed(dirList, "sub"));
  QCOMPARE(items(dirList), QStringList({"..", "gone"}));
  rmdir(tmp.file("sub/gone").c_str());
  emit dirList->itemActivated(itemNamed(dirList, "gone"));
  QCOMPARE(child<QLabel>(w.get(), "baseDir")->text(), toQ(tmp.file("sub")));
  QCOMPARE(items(dirList), QStringList({".."}));
}

void MainWindowTest::relativeFolderWalksSameTree() {
  // A folder remembered as a relative path (written by hand) is taken from the working folder,
  // for listing and for walking alike.
  testutil::TempDir tmp;
  mkdir(tmp.file("rel").c_str(), 0755);
  mkdir(tmp.file("rel/sub").c_str(), 0755);
  const QString previous = QDir::currentPath();
  QVERIFY(QDir::setCurrent(toQ(tmp.path())));
  remember({{SettingsKeys::baseDir, "rel"}});
  auto w = window();
  auto *dirList = child<QListWidget>(w.get(), "dirList");
  QCOMPARE(items(dirList), QStringList({"..", "sub"}));
  emit dirList->itemActivated(itemNamed(dirList, "sub"));
  QCOMPARE(child<QLabel>(w.get(), "baseDir")->text(), toQ(tmp.file("rel/sub")));
  QDir::setCurrent(previous);
}

void MainWindowTest::vanishedFolderGivesWayToParent_data() {
  QTest::addColumn<QString>("remembered");  // relative to the fixture
  QTest::addColumn<QString>("shown");
  QTest::newRow("folder gone") << "kept/gone" << "kept";
  QTest::newRow("folder and its parent gone") << "kept/gone/deeper" << "kept";
  QTest::newRow("a file where the folder was") << "kept/plain.wav" << "kept";
}

void MainWindowTest::vanishedFolderGivesWayToParent() {
  QFETCH(QString, remembered);
  QFETCH(QString, shown);
  testutil::TempDir tmp;
  mkdir(tmp.file("kept").c_str(), 0755);
  testutil::write_file(tmp.file("kept/plain.wav"), "");
  remember({{SettingsKeys::baseDir, toQ(tmp.path()) + "/" + remembered}, {SettingsKeys::fileName, "plain.wav"}});
  auto w = window();
  QCOMPARE(child<QLabel>(w.get(), "baseDir")->text(), toQ(tmp.path()) + "/" + shown);
  QCOMPARE(items(child<QListWidget>(w.get(), "dirList")), QStringList({".."}));
  QCOMPARE(items(child<QListWidget>(w.get(), "fileList")), QStringList({"plain.wav"}));
  // The remembered file lived in the folder that went: it is not opened from elsewhere.
  QVERIFY(child<QTextBrowser>(w.get(), "textBrowser")->toPlainText().isEmpty());
  w.reset();
  QCOMPARE(stored(SettingsKeys::baseDir).toString(), toQ(tmp.path()) + "/" + shown);
  QCOMPARE(stored(SettingsKeys::fileName).toString(), QString());
}

void MainWindowTest::unreadableFolderIsNotEntered() {
  if (geteuid() == 0) QSKIP("root reads every folder");
  testutil::TempDir tmp;
  mkdir(tmp.file("locked").c_str(), 0755);
  testutil::write_file(tmp.file("here.wav"), "");
  chmod(tmp.file("locked").c_str(), 0);
  remember({{SettingsKeys::baseDir, toQ(tmp.path())}});
  {
    auto w = window();
    auto *dirList = child<QListWidget>(w.get(), "dirList");
    QCOMPARE(items(dirList), QStringList({"..", "locked"}));
    emit dirList->itemActivated(itemNamed(dirList, "locked"));
    QCOMPARE(child<QLabel>(w.get(), "baseDir")->text(), toQ(tmp.path()));
    QCOMPARE(items(dirList), QStringList({"..", "locked"}));
    QCOMPARE(items(child<QListWidget>(w.get(), "fileList")), QStringList({"here.wav"}));
  }
  // Remembered, it gives way to its parent like a folder that has gone.
  remember({{SettingsKeys::baseDir, toQ(tmp.file("locked"))}});
  {
    auto w = window();
    QCOMPARE(child<QLabel>(w.get(), "baseDir")->text(), toQ(tmp.path()));
  }
  chmod(tmp.file("locked").c_str(), 0755);
}

void MainWindowTest::zoomReachesCamera() {
  auto w = window();
  auto *graph = child<Zeverudiv3IRiduri>(w.get(), "trivorn");
  w->show();
  QVERIFY(QTest::qWaitForWindowExposed(w.get()));
  graph->grabFramebuffer();
  // The view starts where the slider says, its GL set-up notwithstanding.
  QCOMPARE(graph->zTranslation, -3.0f);
  child<QSlider>(w.get(), "zoom")->setValue(-5);
  QCOMPARE(graph->zTranslation, -5.0f);
  child<QSlider>(w.get(), "zoom")->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  QCOMPARE(graph->zTranslation, -4.0f);
}

void MainWindowTest::storedZoom_data() {
  QTest::addColumn<QVariant>("zoom");
  QTest::addColumn<int>("slider");
  QTest::newRow("absent") << QVariant() << -3;
  QTest::newRow("0 counts as absent") << QVariant(0) << -3;
  QTest::newRow("-5") << QVariant(-5) << -5;
  QTest::newRow("below the range") << QVariant(-20) << -8;
  QTest::newRow("above the range") << QVariant(7) << -1;
  QTest::newRow("not a number") << QVariant("far") << -3;
}

void MainWindowTest::storedZoom() {
  QFETCH(QVariant, zoom);
  QFETCH(int, slider);
  QVariantMap values;
  if (zoom.isValid()) values[SettingsKeys::zoom] = zoom;
  remember(values);
  auto w = window();
  QCOMPARE(child<QSlider>(w.get(), "zoom")->value(), slider);
  auto *graph = child<Zeverudiv3IRiduri>(w.get(), "trivorn");
  QCOMPARE(graph->zTranslation, float(slider));
  // And still once the graph has set up its GL context and drawn its first frame.
  w->show();
  QVERIFY(QTest::qWaitForWindowExposed(w.get()));
  graph->grabFramebuffer();
  QCOMPARE(graph->zTranslation, float(slider));
}

void MainWindowTest::settingsRoundTrip() {
  testutil::TempDir tmp;
  QVERIFY(writeWav(tmp.file("levels.wav"), twoLevels(), 2, 8000));
  remember({{SettingsKeys::baseDir, toQ(tmp.path())}});
  QString info;
  QVector<QList<double>> points;
  {
    auto w = window();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    child<QDockWidget>(w.get(), "dockWidget")->close();
    w->resize(700, 650);
    child<QSlider>(w.get(), "zoom")->setValue(-5);
    child<QListWidget>(w.get(), "fileList")->setCurrentRow(0);
    QVERIFY(mapSettled(w.get()));
    info = child<QTextBrowser>(w.get(), "textBrowser")->toPlainText();
    points = child<Zeverudiv3IRiduri>(w.get(), "trivorn")->soundMap.points;
    QVERIFY(!info.isEmpty());
    QVERIFY(!points.isEmpty());
  }
  QCOMPARE(stored(SettingsKeys::zoom).toInt(), -5);
  QCOMPARE(stored(SettingsKeys::baseDir).toString(), toQ(tmp.path()));
  QCOMPARE(stored(SettingsKeys::fileName).toString(), QString("levels.wav"));
  QVERIFY(!stored(SettingsKeys::geometry).toByteArray().isEmpty());
  QVERIFY(!stored(SettingsKeys::windowState).toByteArray().isEmpty());

  auto w = window();
  QCOMPARE(child<QSlider>(w.get(), "zoom")->value(), -5);
  QCOMPARE(child<QLabel>(w.get(), "baseDir")->text(), toQ(tmp.path()));
  QCOMPARE(w->size(), QSize(700, 650));
  QVERIFY(child<QDockWidget>(w.get(), "dockWidget")->isHidden());
  QVERIFY(!child<QDockWidget>(w.get(), "dockControl")->isHidden());
  // The remembered file is opened on the builder's worker and drawn when its map is ready, with
  // no list entry selected.
  QVERIFY(mapSettled(w.get()));
  QCOMPARE(child<QTextBrowser>(w.get(), "textBrowser")->toPlainText(), info);
  QCOMPARE(sorted(child<Zeverudiv3IRiduri>(w.get(), "trivorn")->soundMap.points), sorted(points));
  QVERIFY(child<QListWidget>(w.get(), "fileList")->currentItem() == nullptr);
}

void MainWindowTest::selectingFileShowsInfoAndGraph() {
  testutil::TempDir tmp;
  QVERIFY(writeWav(tmp.file("levels.wav"), twoLevels(), 2, 8000));
  remember({{SettingsKeys::baseDir, toQ(tmp.path())}});
  auto w = window();
  auto *fileList = child<QListWidget>(w.get(), "fileList");
  QCOMPARE(items(fileList), QStringList({"levels.wav"}));
  fileList->setCurrentRow(0);

  const QString expected = toQ(tmp.file("levels.wav")) +
                           ":\nsampleRate: 8000\nchans: 2\nlength: 0.037500\nsamples=300\n"
                           "header type: RIFF\nsample type: little endian short (16 bits)\n"
                           "written: " + writeDateText(tmp.file("levels.wav")) + "\n";
  // The info comes from the worker as soon as it has opened the file; the map follows.
  QTRY_COMPARE(child<QTextBrowser>(w.get(), "textBrowser")->toPlainText(), expected);
  QVERIFY(mapSettled(w.get()));
  // The account names the counted triples and the points (the distinct triples) alike.
  qint64 counted = 0;
  const SoundMap &shownMap = child<Zeverudiv3IRiduri>(w.get(), "trivorn")->soundMap;
  for (auto it = shownMap.counts.constBegin(); it != shownMap.counts.constEnd(); ++it) counted += it.value();
  QCOMPARE(child<QLabel>(w.get(), "graphAccount")->text(),
           QString("levels.wav: %1 triples counted, 2 points (distinct triples), highest count 294, colour by count")
               .arg(QLocale().toString(counted)));

  // Blocks of 256 frames, each channel counted on its own, the second block with its 44 real
  // frames only: 253 + 41 triples of each level, and no silent triple the file does not have.
  const QVector<QList<double>> &points = child<Zeverudiv3IRiduri>(w.get(), "trivorn")->soundMap.points;
  QCOMPARE(points.size(), 2);
  QVector<QList<double>> triples;
  for (const QList<double> &p : points) triples << p.mid(0, 3);
  QCOMPARE(sorted(triples), sorted({{0.5, 0.5, 0.5}, {-0.25, -0.25, -0.25}}));

  // The same map, built here straight from the samples, block by block and channel by channel.
  SoundMap reference;
  for (int block = 0; block < 300; block += 256) {
    for (double level : {0.5, -0.25}) {
      double samples[256] = {0};
      const int n = std::min(256, 300 - block);
      for (int i = 0; i < n; i++) samples[i] = level;
      reference.addBuffer(samples, n);
    }
  }
  reference.genColor();
  QCOMPARE(sorted(points), sorted(reference.points));

  // The window closed the file again after reading it.
  QVERIFY(testutil::run("test -z \"$(ls -l /proc/" + std::to_string(getpid()) + "/fd | grep levels.wav)\""));
}

void MainWindowTest::failedOpenClearsFile_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("why");         // what the status bar says
  QTest::addColumn<bool>("libraryAsked");   // whether the sound file library was asked at all
  QTest::newRow("missing") << "missing.wav" << "Cannot open missing.wav: no such file" << true;
  QTest::newRow("a folder") << "folder.wav" << "folder.wav is a folder, not a sound file" << false;
  QTest::newRow("text, not sound") << "text.aiff" << "" << true;
}

void MainWindowTest::failedOpenClearsFile() {
  QFETCH(QString, name);
  QFETCH(QString, why);
  QFETCH(bool, libraryAsked);
  testutil::TempDir tmp;
  QVERIFY(writeWav(tmp.file("levels.wav"), twoLevels(), 2, 8000));
  mkdir(tmp.file("folder.wav").c_str(), 0755);
  testutil::write_file(tmp.file("text.aiff"), "FORM? no, just a few words of text\n");
  remember({{SettingsKeys::baseDir, toQ(tmp.path())}, {SettingsKeys::fileName, "levels.wav"}});
  auto w = window();
  auto *info = child<QTextBrowser>(w.get(), "textBrowser");
  auto *graph = child<Zeverudiv3IRiduri>(w.get(), "trivorn");
  QVERIFY(mapSettled(w.get()));
  QVERIFY(info->toPlainText().startsWith(toQ(tmp.file("levels.wav"))));
  QVERIFY(!graph->soundMap.points.isEmpty());

  LibraryMessages messages;
  auto *fileList = child<QListWidget>(w.get(), "fileList");
  if (QListWidgetItem *item = itemNamed(fileList, name)) {
    fileList->setCurrentItem(item);
  } else {
    QVERIFY(QMetaObject::invokeMethod(w.get(), "on_fileList_currentTextChanged", Q_ARG(QString, name)));
  }
  // Once the worker has tried it, nothing of the previous file is left on show, and the status
  // bar tells why.
  QVERIFY(mapSettled(w.get()));
  QVERIFY(info->toPlainText().isEmpty());
  QVERIFY(graph->soundMap.points.isEmpty());
  const QString shown = w->statusBar()->currentMessage();
  if (!why.isEmpty()) {
    QCOMPARE(shown, why);
  } else {
    // The library's own words, its last message about the file, put as a sentence about it.
    QVERIFY(!messages.taken().isEmpty());
    QVERIFY2(messages.taken().last().contains(toQ(tmp.file(name.toStdString()))), qPrintable(messages.taken().last()));
    QVERIFY2(shown.startsWith("cannot read " + name + ": "), qPrintable(shown));
  }
  if (!libraryAsked) QCOMPARE(messages.taken(), QStringList());

  // There is nothing to play, and the window says why instead of starting a playback that fails.
  auto *play = child<QAction>(w.get(), "actionplay");
  play->trigger();
  QVERIFY(!play->isChecked());
  QCOMPARE(w->statusBar()->currentMessage(), "Cannot play this file: " + shown);
  w.reset();
  QCOMPARE(stored(SettingsKeys::fileName).toString(), name);  // the choice is kept all the same
}

void MainWindowTest::fileWithoutFramesEmptiesGraph() {
  testutil::TempDir tmp;
  QVERIFY(writeWav(tmp.file("levels.wav"), twoLevels(), 2, 8000));
  QVERIFY(writeWav(tmp.file("silent.wav"), {}, 1, 8000));
  remember({{SettingsKeys::baseDir, toQ(tmp.path())}, {SettingsKeys::fileName, "levels.wav"}});
  auto w = window();
  auto *graph = child<Zeverudiv3IRiduri>(w.get(), "trivorn");
  QVERIFY(mapSettled(w.get()));
  QVERIFY(!graph->soundMap.points.isEmpty());
  auto *fileList = child<QListWidget>(w.get(), "fileList");
  fileList->setCurrentItem(itemNamed(fileList, "silent.wav"));
  QVERIFY(mapSettled(w.get()));
  QVERIFY(child<QTextBrowser>(w.get(), "textBrowser")->toPlainText().contains("samples=0\n"));
  QVERIFY(graph->soundMap.points.isEmpty());
  QCOMPARE(child<QLabel>(w.get(), "graphAccount")->text(), QString("silent.wav: no points"));
}

void MainWindowTest::folderChangeForgetsFile() {
  testutil::TempDir tmp;
  QVERIFY(writeWav(tmp.file("levels.wav"), twoLevels(), 2, 8000));
  mkdir(tmp.file("sub").c_str(), 0755);
  remember({{SettingsKeys::baseDir, toQ(tmp.path())}});
  auto w = window();
  child<QListWidget>(w.get(), "fileList")->setCurrentRow(0);
  QVERIFY(mapSettled(w.get()));
  QVERIFY(!child<Zeverudiv3IRiduri>(w.get(), "trivorn")->soundMap.points.isEmpty());
  LibraryMessages messages;
  auto *dirList = child<QListWidget>(w.get(), "dirList");
  emit dirList->itemActivated(itemNamed(dirList, "sub"));
  // No file is chosen any more: nothing of the old one is shown, and no folder is opened as a
  // sound (the library is not asked, so it has nothing to complain about).
  QVERIFY(child<QTextBrowser>(w.get(), "textBrowser")->toPlainText().isEmpty());
  QVERIFY(mapSettled(w.get()));
  QVERIFY(child<Zeverudiv3IRiduri>(w.get(), "trivorn")->soundMap.points.isEmpty());
  QCOMPARE(messages.taken(), QStringList());
  auto *play = child<QAction>(w.get(), "actionplay");
  play->trigger();
  QVERIFY(!play->isChecked());
  QCOMPARE(w->statusBar()->currentMessage(), QString("Nothing to play: choose a sound file first"));
  w.reset();
  QCOMPARE(stored(SettingsKeys::fileName).toString(), QString());
}

void MainWindowTest::newerChoiceWins() {
  testutil::TempDir tmp;
  QVERIFY(writeNoise(tmp.file("a-noise.wav"), 20));
  QVERIFY(writeWav(tmp.file("b-levels.wav"), twoLevels(), 2, 8000));
  remember({{SettingsKeys::baseDir, toQ(tmp.path())}});
  auto w = window();
  w->show();
  QVERIFY(QTest::qWaitForWindowExposed(w.get()));
  auto *graph = child<Zeverudiv3IRiduri>(w.get(), "trivorn");
  auto *builder = w->findChild<MapBuilder *>(QStringLiteral("mapBuilder"));
  QSignalSpy progress(builder, &MapBuilder::progress);
  QSignalSpy ready(builder, &MapBuilder::ready);
  auto *fileList = child<QListWidget>(w.get(), "fileList");

  // The noise builds in the background: a busy cursor over the graph, progress in the status bar.
  fileList->setCurrentItem(itemNamed(fileList, "a-noise.wav"));
  QTRY_VERIFY(child<QTextBrowser>(w.get(), "textBrowser")->toPlainText().contains("a-noise.wav:"));
  QCOMPARE(graph->cursor().shape(), Qt::BusyCursor);
  QTRY_VERIFY_WITH_TIMEOUT(progress.count() >= 2, 60000);
  QVERIFY2(w->statusBar()->currentMessage().startsWith("Mapping a-noise.wav: "),
           qPrintable(w->statusBar()->currentMessage()));

  // Another choice meanwhile: only its map is ever shown, however late the noise would be.
  fileList->setCurrentItem(itemNamed(fileList, "b-levels.wav"));
  QVERIFY(mapSettled(w.get()));
  QCOMPARE(ready.count(), 1);
  QCOMPARE(ready.at(0).at(0).value<MapBuilder::Result>().path, toQ(tmp.file("b-levels.wav")));
  QTest::qWait(300);
  QCOMPARE(ready.count(), 1);
  QCOMPARE(sorted(graph->soundMap.points), sorted(mapOfFile(tmp.file("b-levels.wav")).points));
  QVERIFY(!graph->testAttribute(Qt::WA_SetCursor));

  // Left to finish, the noise reports rising percentages up to 100, and its map is exactly the
  // plain one.
  progress.clear();
  fileList->setCurrentItem(itemNamed(fileList, "a-noise.wav"));
  QVERIFY(mapSettled(w.get()));
  QVERIFY(progress.count() >= 2);
  for (int i = 1; i < progress.count(); i++)
    QVERIFY(progress.at(i).at(0).toInt() > progress.at(i - 1).at(0).toInt());
  QCOMPARE(progress.last().at(0).toInt(), 100);
  const SoundMap plain = mapOfFile(tmp.file("a-noise.wav"));
  QCOMPARE(graph->soundMap.points.size(), plain.points.size());
  QCOMPARE(sorted(graph->soundMap.points), sorted(plain.points));
  QCOMPARE(graph->soundMap.maxCount, plain.maxCount);
}

void MainWindowTest::keyboardWalkBuildsOnlyTheLast() {
  testutil::TempDir tmp;
  for (const char *name : {"1.wav", "2.wav", "3.wav", "4.wav", "5.wav", "6.wav"})
    QVERIFY(writeNoise(tmp.file(name), 4));
  remember({{SettingsKeys::baseDir, toQ(tmp.path())}});
  auto w = window();
  w->show();
  QVERIFY(QTest::qWaitForWindowExposed(w.get()));
  auto *builder = w->findChild<MapBuilder *>(QStringLiteral("mapBuilder"));
  QSignalSpy ready(builder, &MapBuilder::ready);
  auto *fileList = child<QListWidget>(w.get(), "fileList");
  fileList->setFocus();
  fileList->setCurrentRow(0);
  for (int i = 1; i < 6; i++) QTest::keyClick(fileList, Qt::Key_Down);
  QCOMPARE(fileList->currentItem()->text(), QString("6.wav"));
  QVERIFY(mapSettled(w.get()));
  // The files passed over were dropped, not queued: one map arrives, the last file's.
  QCOMPARE(ready.count(), 1);
  QCOMPARE(ready.at(0).at(0).value<MapBuilder::Result>().path, toQ(tmp.file("6.wav")));
  QCOMPARE(sorted(child<Zeverudiv3IRiduri>(w.get(), "trivorn")->soundMap.points),
           sorted(mapOfFile(tmp.file("6.wav")).points));
}

void MainWindowTest::closingDuringBuild() {
  testutil::TempDir tmp;
  QVERIFY(writeNoise(tmp.file("noise.wav"), 30));
  remember({{SettingsKeys::baseDir, toQ(tmp.path())}, {SettingsKeys::fileName, "noise.wav"}});
  auto w = window();
  auto *builder = w->findChild<MapBuilder *>(QStringLiteral("mapBuilder"));
  QVERIFY(builder->isBuilding());
  QSignalSpy progress(builder, &MapBuilder::progress);
  QTRY_VERIFY_WITH_TIMEOUT(progress.count() >= 1, 60000);
  // The build stops at its next block and the window goes; nothing is delivered to it later.
  w.reset();
  QTest::qWait(100);
  QCOMPARE(stored(SettingsKeys::fileName).toString(), QString("noise.wav"));
}

void MainWindowTest::aboutBoxShowsPage() {
  QFile page(":/about.html");
  QVERIFY(page.open(QIODevice::ReadOnly));
  const QString html = QString::fromUtf8(page.readAll());
  auto w = window();
  QString title = "not shown";
  QString text;
  QWidget *parent = nullptr;
  QTimer::singleShot(0, [&] {
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    if (!box) return;
    title = box->windowTitle();
    text = box->text();
    parent = box->parentWidget();
    box->accept();
  });
  child<QAction>(w.get(), "actionabout")->trigger();
  QCOMPARE(title, QString());
  QCOMPARE(parent, static_cast<QWidget *>(w.get()));
  // The page as it is stored, with what this build reads told where it leaves room for it: every
  // codec of the decoding layer, MP3 among them.
  const int room = html.indexOf("<!--reads-->");
  QVERIFY(room > 0);
  QCOMPARE(text.left(room), html.left(room));
  QVERIFY(text.endsWith(html.mid(room + int(strlen("<!--reads-->")))));
  for (const char *kind : {"WAVE", "AIFF", "FLAC", "Vorbis", "Opus", "MPEG audio (MP3)", "described, mapped and played"})
    QVERIFY2(text.contains(kind), kind);
  QVERIFY(!text.contains("mp3 is not", Qt::CaseInsensitive));
}

void MainWindowTest::resources_data() {
  QTest::addColumn<QString>("path");
  QTest::addColumn<QByteArray>("starts");
  QTest::newRow("about page") << ":/about.html"
                              << QByteArray("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\"");
  QTest::newRow("play") << ":/tarnwickQt/rsc/icons/play.png" << QByteArray("\x89PNG");
  QTest::newRow("stop") << ":/tarnwickQt/rsc/icons/stop.png" << QByteArray("\x89PNG");
  QTest::newRow("open") << ":/tarnwickQt/rsc/icons/open.png" << QByteArray("\x89PNG");
  QTest::newRow("logo") << ":/tarnwickQt/rsc/tarnwick-logo.icns" << QByteArray("icns");
}

void MainWindowTest::resources() {
  QFETCH(QString, path);
  QFETCH(QByteArray, starts);
  QResource resource(path);
  QVERIFY(resource.isValid());
  QCOMPARE(resource.compressionAlgorithm(), QResource::NoCompression);
  QFile file(path);
  QVERIFY(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  QVERIFY(bytes.startsWith(starts));
  if (path.endsWith(".png")) QVERIFY(!QImage(path).isNull());
  if (path.endsWith(".html")) {
    // The page's fixed structure: title heading, the maker's two links, the Qt credit.
    const QString html = QString::fromUtf8(bytes);
    for (const char *part : {"<h1>Trivorn graph</h1>", "bgcolor=\"#d3d3d3\"", "color: #ff0000", "color: #008000",
                             "font-family: verdana", "font-size: 11pt", ">e-mail</a>", "href=\"mailto:",
                             "coded w/ <a href=\"https://www.qt.io/\">Qt</a>", "<!--reads-->"})
      QVERIFY2(html.contains(QString::fromUtf8(part)), part);
  }
}

void MainWindowTest::logoIsIcns() {
  QFile file(":/tarnwickQt/rsc/tarnwick-logo.icns");
  QVERIFY(file.open(QIODevice::ReadOnly));
  const QByteArray icns = file.readAll();
  QVERIFY(icns.size() > 16);
  QCOMPARE(icns.left(4), QByteArray("icns"));
  QCOMPARE(qFromBigEndian<quint32>(icns.constData() + 4), quint32(icns.size()));
  QCOMPARE(icns.mid(8, 4), QByteArray("ic07"));
  QCOMPARE(qFromBigEndian<quint32>(icns.constData() + 12), quint32(icns.size() - 8));
  const QImage logo = QImage::fromData(icns.mid(16), "PNG");
  QCOMPARE(logo.size(), QSize(128, 128));
}

void MainWindowTest::seedingFirstLaunch() {
  // scripts/run's first-launch step: it fills an empty store and never changes one that holds a
  // folder. It runs in a settings store of its own.
  const QString seed = qEnvironmentVariable("TRIVORN_BINARY_DIR") + "/app/trivorn-seed-settings";
  if (!QFileInfo(seed).isExecutable()) QSKIP("trivorn-seed-settings is not built");
  testutil::TempDir config;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("XDG_CONFIG_HOME", toQ(config.path()));
  auto runSeed = [&](const QStringList &args) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(seed, args);
    return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  };
  const QString conf = toQ(config.path()) + "/tarnwick/Trivorn.conf";
  QCOMPARE(runSeed({toQ(config.path()), "chord.wav"}), 0);
  {
    QSettings s(conf, QSettings::IniFormat);
    QCOMPARE(s.value(SettingsKeys::baseDir).toString(), toQ(config.path()));
    QCOMPARE(s.value(SettingsKeys::fileName).toString(), QString("chord.wav"));
    s.setValue(SettingsKeys::fileName, "mine.wav");
    s.setValue(SettingsKeys::zoom, -4);
  }
  QCOMPARE(runSeed({"/elsewhere", "other.wav"}), 0);
  QSettings s(conf, QSettings::IniFormat);
  QCOMPARE(s.value(SettingsKeys::baseDir).toString(), toQ(config.path()));
  QCOMPARE(s.value(SettingsKeys::fileName).toString(), QString("mine.wav"));
  QCOMPARE(s.value(SettingsKeys::zoom).toInt(), -4);
  QCOMPARE(runSeed({}), 2);
}

int main(int argc, char *argv[]) {
  const TestHome home;
  QApplication app(argc, argv);
  MainWindowTest test(home.path());
  return QTest::qExec(&test, argc, argv);
}

#include "mainwindow_test.moc"
