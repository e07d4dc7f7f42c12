#include "MainWindow.h"

#include <vector>

#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QMessageBox>
#include <QSettings>
#include <QSignalBlocker>

#include "SettingsKeys.h"
#include "SoundFileNames.h"
#include "ui_MainWindow.h"

namespace {

// A folder the window can enter and list: it exists, and its entries can be read and reached.
bool isListableFolder(const QString &path) {
  const QFileInfo info(path);
  return info.isDir() && info.isReadable() && info.isExecutable();
}

// The folder to browse when the remembered one cannot be: the nearest parent that can be
// listed, or the home folder when there is none. A remembered folder that can be listed is
// kept exactly as it was written.
QString nearestListableFolder(const QString &path) {
  if (isListableFolder(path)) return path;
  QString p = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
  for (;;) {
    const QString parent = QFileInfo(p).path();
    if (parent == p) break;
    p = parent;
    if (isListableFolder(p)) return p;
  }
  return QDir::homePath();
}

} // namespace

MainWindow::MainWindow(QWidget *parent, const QString &startPath)
    : QMainWindow(parent),
      ui(new Ui_MainWindow),
      sound(),
      fileName(),
      baseDir(),
      dir(QString()),
      soundMap(),
      settings(nullptr),
      threadPlay(nullptr) {
  ui->setupUi(this);
  // The three docks share the whole window.
  ui->centralWidget->hide();
  loadSettings();
  // A place named at start replaces the remembered one, and is remembered in its turn.
  if (!startPath.isEmpty()) {
    const QFileInfo start(startPath);
    baseDir = start.isDir() ? start.absoluteFilePath() : start.absolutePath();
    fileName = start.isDir() ? QString() : start.fileName();
  }

  // A remembered folder that is gone, or can no longer be read, would leave both lists empty
  // without even "..", a dead end at every start: browse its nearest listable parent instead.
  // The remembered file lived in that folder, so it is not looked for elsewhere.
  const QString usable = nearestListableFolder(baseDir);
  if (usable != baseDir) {
    baseDir = usable;
    fileName.clear();
  }

  dir.setPath(baseDir);
  updateFileDirList();
  // A file named at start is shown chosen in the list (when the list offers it); it is opened
  // once, just below, as a remembered file is.
  if (!startPath.isEmpty()) markChosen(fileName);
  if (!fileName.isEmpty()) on_fileList_currentTextChanged(fileName);

  // The play action unchecks itself when the playback thread ends, for whatever reason: on the
  // GUI thread, and not when a new playback has started meanwhile. An output that could not be
  // opened, or was lost, is told in the status bar.
  threadPlay = new ThreadPlay(&sound);
  connect(threadPlay, &QThread::finished, this, [this] {
        if (threadPlay->isRunning()) return;
        ui->actionplay->setChecked(false);
        showPlaybackFailure(threadPlay->failure());
      }, Qt::QueuedConnection);
}

MainWindow::~MainWindow() {
  saveSettings();
  // A running playback ends after its current block and the output it queued.
  stopPlayback();
  delete threadPlay;
  delete ui;
}

void MainWindow::updateFileDirList() {
  ui->dirList->clear();
  ui->fileList->clear();
  ui->dirList->addItems(dir.entryList(QDir::AllDirs | QDir::NoDot, QDir::NoSort));
  const QStringList names = ui->actionallSoundFiles->isChecked() ? SoundFileNames::all() : SoundFileNames::standard();
  ui->fileList->addItems(dir.entryList(names, QDir::NoFilter, QDir::NoSort));
  ui->baseDir->setText(baseDir);
}

void MainWindow::markChosen(const QString &name) {
  if (name.isEmpty()) return;
  const QSignalBlocker quiet(ui->fileList);
  const QList<QListWidgetItem *> found = ui->fileList->findItems(name, Qt::MatchExactly);
  if (!found.isEmpty()) ui->fileList->setCurrentItem(found.first());
}

void MainWindow::on_actionplay_triggered() {
  if (ui->actionplay->isChecked()) {
    play();
  } else {
    stopPlayback();
  }
}

void MainWindow::play() {
  if (threadPlay->isRunning()) return;
  // Cleared here, before the thread runs, so that a stop asked for right after this start is
  // never lost.
  sound.stop = false;
  // A failure told about an earlier playback no longer holds.
  if (!playbackFailure.isEmpty() && ui->statusBar->currentMessage() == playbackFailure) ui->statusBar->clearMessage();
  playbackFailure.clear();
  threadPlay->start(QThread::InheritPriority);
}

void MainWindow::showPlaybackFailure(const QString &message) {
  if (message.isEmpty()) return;
  playbackFailure = message;
  ui->statusBar->showMessage(message);
}

void MainWindow::stopPlayback() {
  if (!threadPlay) return;  // not yet created while the constructor opens the remembered file
  // Blocks until the playback notices (at most one block) and has played what it queued.
  sound.stop = true;
  threadPlay->wait();
  ui->actionplay->setChecked(false);
}

void MainWindow::ThreadPlay::run() {
  why.clear();
  if (sound->open()) {
    sound->play();
    // The output's own message, also on standard error; in the status bar it tells the user.
    why = QString::fromLocal8Bit(mus_audio_failure());
    sound->close();
  }
}

void MainWindow::on_zoom_valueChanged(int value) {
  // The graph's own frame timer shows the new distance.
  ui->trivorn->zTranslation = static_cast<float>(value);
}

void MainWindow::on_fileList_currentTextChanged(const QString &fn) {
  fileName = fn;
  // The playback thread uses this same Sound and the library's process-wide state (sound
  // table, header reader, descriptors): it ends before the new file is opened.
  stopPlayback();
  if (sound.open(baseDir + "/" + fn)) {
    ui->textBrowser->setText(sound.asString());
    readSound();
    sound.close();
  }
}

void MainWindow::on_dirList_itemClicked(QListWidgetItem *item) {
  // A folder that cannot be read is not entered: its lists would be empty, without even "..",
  // and there would be no way back. The window stays where it was, as for a folder that has gone.
  if (!item) return;
  // Resolved the way dir itself was, so a remembered relative folder walks the same tree.
  const QString target = QFileInfo(baseDir + "/" + item->text()).absoluteFilePath();
  if (isListableFolder(target)) dir.cd(target);
  baseDir = dir.absolutePath();
  updateFileDirList();
}

void MainWindow::readSound() {
  if (!sound.isOk()) return;
  soundMap.counts.clear();
  // Nothing reads the counts before genColor: counted aside and put into the map in one pass.
  soundMap.beginBatch();
  std::vector<double> staging(Sound::blockFrames);
  for (long long frame = 0; frame < sound.frames; frame += Sound::blockFrames) {
    sound.read(frame);
    // Channel after channel: no block mixes channels, all of them count in the one map.
    for (int c = 0; c < sound.chans; c++) {
      for (int i = 0; i < Sound::blockFrames; i++) staging[i] = sound.buffers[c][i];
      soundMap.addBuffer(staging.data(), Sound::blockFrames);
    }
  }
  soundMap.genColor();
  // The graph keeps its own copy and draws it at its next timer-driven repaint.
  ui->trivorn->soundMap = soundMap;
}

void MainWindow::loadSettings() {
  settings = new QSettings(SettingsKeys::organisation, SettingsKeys::application);
  // The docks' arrangement first, then the window's geometry.
  restoreState(settings->value(SettingsKeys::windowState).toByteArray(), 0);
  restoreGeometry(settings->value(SettingsKeys::geometry).toByteArray());
  // The slider cannot make 0, so a stored 0 means nothing was stored; the slider keeps any
  // other value within its range.
  const int zoom = settings->value(SettingsKeys::zoom).toInt();
  if (zoom != 0) ui->zoom->setValue(zoom);
  baseDir = settings->value(SettingsKeys::baseDir).toString();
  if (baseDir.isEmpty()) baseDir = QDir::homePath();
  fileName = settings->value(SettingsKeys::fileName).toString();
  const QSignalBlocker quiet(ui->actionallSoundFiles);
  ui->actionallSoundFiles->setChecked(settings->value(SettingsKeys::allSoundFiles, false).toBool());
}

void MainWindow::on_actionallSoundFiles_toggled(bool) {
  // The same folder listed again: the chosen file stays chosen (and is not opened again) while
  // it is listed; the info and the graph stay as they are either way.
  const QString chosen = fileName;
  {
    const QSignalBlocker quiet(ui->fileList);
    updateFileDirList();
    markChosen(chosen);
  }
  fileName = chosen;
}

void MainWindow::saveSettings() {
  if (!settings) return;
  settings->setValue(SettingsKeys::geometry, saveGeometry());
  settings->setValue(SettingsKeys::windowState, saveState(0));
  settings->setValue(SettingsKeys::zoom, ui->zoom->value());
  settings->setValue(SettingsKeys::baseDir, baseDir);
  settings->setValue(SettingsKeys::fileName, fileName);
  settings->setValue(SettingsKeys::allSoundFiles, ui->actionallSoundFiles->isChecked());
  // Deleting the object writes the store.
  delete settings;
  settings = nullptr;
}

QString MainWindow::about() {
  QFile page(":/about.html");
  if (!page.open(QIODevice::ReadOnly)) return QString();
  const QByteArray bytes = page.readAll();
  page.close();
  // Text up to the first zero byte, if any.
  return QString::fromUtf8(bytes.constData());
}

void MainWindow::on_actionabout_triggered() { QMessageBox::about(this, QString(), about()); }
