#include "MainWindow.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QListWidget>
#include <QInputDialog>
#include <QLocale>
#include <QMessageBox>
#include <QSettings>
#include <QSignalBlocker>
#include <QStatusBar>

#include "GraphImage.h"
#include "GraphStatus.h"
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
      fileName(),
      baseDir(),
      dir(QString()),
      settings(nullptr),
      threadPlay(nullptr),
      mapBuilder(this) {
  mapBuilder.setObjectName(QStringLiteral("mapBuilder"));
  ui->setupUi(this);
  // File -> Save selection as..., after Save graph image...; it saves from the chosen file.
  ui->menuFile->insertAction(ui->menuFile->actions().value(1), saveSelection.action());
  saveSelection.setSource([this] { return chosenPath; });
  // The three docks share the whole window.
  ui->centralWidget->hide();

  connect(&mapBuilder, &MapBuilder::opened, this, &MainWindow::mapOpened);
  connect(&mapBuilder, &MapBuilder::progress, this, &MainWindow::mapProgress);
  connect(&mapBuilder, &MapBuilder::ready, this, &MainWindow::mapReady);
  connect(&mapBuilder, &MapBuilder::failed, this, &MainWindow::mapFailed);
  // The graph sets its own starting distance when its GL context comes up, after all of this:
  // the slider's value is given to it again then (its first resize follows its set-up at once,
  // before its first frame), so the view starts where the slider says.
  connect(ui->trivorn, &QOpenGLWidget::resized, this, &MainWindow::applyZoom);

  // The graph's own moves of the camera distance (wheel, reset) move the slider with them, which
  // then sets the same distance.
  ui->trivorn->onZoomStep = [this](int step) { ui->zoom->setValue(step); };
  connect(ui->actionresetView, &QAction::triggered, ui->trivorn, [this] { ui->trivorn->resetView(); });
  for (QAction *a : {ui->actionaxes, ui->actiondepthCue})
    connect(a, &QAction::toggled, this, &MainWindow::applyViewOptions);
  for (QActionGroup *g : {ui->pointSizeGroup, ui->colourByGroup})
    connect(g, &QActionGroup::triggered, this, &MainWindow::applyViewOptions);
  loadSettings();
  // A place named at start replaces the remembered one, and is remembered in its turn.
  if (!startPath.isEmpty()) {
    const QFileInfo start(startPath);
    baseDir = start.isDir() ? start.absoluteFilePath() : start.absolutePath();
    fileName = start.isDir() ? QString() : start.fileName();
  }
  applyZoom();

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
  threadPlay = new ThreadPlay;
  connect(threadPlay, &QThread::finished, this, [this] {
        if (threadPlay->isRunning()) return;
        ui->actionplay->setChecked(false);
        showPlaybackFailure(threadPlay->failure());
      }, Qt::QueuedConnection);
}

MainWindow::~MainWindow() {
  // A build still running stops at its next block; the builder's thread ends with the window.
  mapBuilder.cancel();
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
  if (!fileOpened) {
    // The wrapper may still hold a file that failed or a folder left behind: never play that.
    ui->actionplay->setChecked(false);
    statusBar()->showMessage(tr("Nothing to play: choose a sound file first"));
    return;
  }
  // A failure told about an earlier playback no longer holds.
  // The status bar goes back to its account of the graph.
  if (!playbackFailure.isEmpty() && ui->statusBar->currentMessage() == playbackFailure) {
    ui->statusBar->clearMessage();
    showGraphStatus();
  }
  playbackFailure.clear();
  threadPlay->play(chosenPath);
}

void MainWindow::showPlaybackFailure(const QString &message) {
  if (message.isEmpty()) return;
  playbackFailure = message;
  ui->statusBar->showMessage(message);
}

void MainWindow::stopPlayback() {
  if (!threadPlay) return;  // not yet created while the constructor opens the remembered file
  threadPlay->stopAndWait();
  ui->actionplay->setChecked(false);
}

void MainWindow::ThreadPlay::play(const QString &file) {
  if (isRunning()) return;
  path = file;
  // Cleared here, before the thread runs, so that a stop asked for right after this start is
  // never lost.
  stop = false;
  start(QThread::InheritPriority);
}

void MainWindow::ThreadPlay::stopAndWait() {
  // Blocks until the playback notices (at most one block) and has played what it queued.
  stop = true;
  wait();
}

void MainWindow::ThreadPlay::run() {
  why.clear();
  // The player is this thread's alone: opened, played and closed here. Only its stop flag is the
  // window's to set.
  Player player(stop);
  if (!player.open(path)) return;
  player.play();
  // The output's own message, also on standard error; in the status bar it tells the user.
  why = QString::fromLocal8Bit(mus_audio_failure());
  player.close();
}

void MainWindow::on_zoom_valueChanged(int value) { ui->trivorn->setZTranslation(static_cast<float>(value)); }

void MainWindow::applyZoom() { on_zoom_valueChanged(ui->zoom->value()); }

void MainWindow::on_fileList_currentTextChanged(const QString &fn) {
  fileName = fn;
  fileOpened = false;
  chosenPath.clear();
  // A playback of the file chosen before ends with that choice.
  stopPlayback();
  if (fn.isEmpty()) {
    // The list was emptied (a folder change): no file is current any more.
    forgetFile(QString());
    return;
  }
  const QString path = baseDir + "/" + fn;
  if (QFileInfo(path).isDir()) {
    // A folder whose name looks like a sound file's is listed with the files; it is no sound.
    forgetFile(tr("%1 is a folder, not a sound file").arg(fn));
    return;
  }
  // The file is opened on the builder's worker, never here: its info text comes when it is open.
  chosenPath = path;
  fileOpened = true;
  readSound(path);
}

void MainWindow::forgetFile(const QString &message) {
  mapBuilder.cancel();
  ui->trivorn->unsetCursor();
  ui->textBrowser->clear();
  showMap(SoundMap());
  if (message.isEmpty())
    statusBar()->clearMessage();
  else
    statusBar()->showMessage(message);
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

void MainWindow::readSound(const QString &path) {
  // The builder opens the file with a Sound of its own, on its own thread; the old map stays on
  // show until the new one is ready.
  mapBuilder.build(path);
  ui->trivorn->setCursor(Qt::BusyCursor);
  statusBar()->showMessage(tr("Mapping %1...").arg(fileName));
}

void MainWindow::mapOpened(const QString &path, const QString &info) {
  Q_UNUSED(path);  // the builder tells only of the current choice
  ui->textBrowser->setText(info);
}

void MainWindow::mapProgress(int percent) {
  showMapNews(tr("Mapping %1: %2 %").arg(fileName).arg(percent));
}

void MainWindow::mapReady(const MapBuilder::Result &result) {
  ui->trivorn->unsetCursor();
  showMap(result.map, result.scene.get());
  showMapNews(tr("%1, mapped in %2 s").arg(graphStatus()).arg(result.seconds, 0, 'f', 2));
}

void MainWindow::mapFailed(const QString &path, const QString &message) {
  Q_UNUSED(path);  // the builder tells only of the current choice
  fileOpened = false;
  chosenPath.clear();
  forgetFile(message);
}

void MainWindow::showMap(const SoundMap &map, GraphScene *prepared) {
  // The graph lets go of the map and of the points it drew last, so that the builder's freeing
  // thread holds the old map alone and frees it there, not here.
  SoundMap shown = ui->trivorn->takeSoundMap();
  // What the status bar tells of it: the builder's summary, or one walk over the counts here.
  shownSummary = prepared && prepared->isPreparedFrom(map.points) ? prepared->summary() : summariseMap(map);
  // With the scene the builder prepared, so that the graph need not; drawn at once. Copies share
  // the map's data: nothing is copied here.
  ui->trivorn->setSoundMap(map, prepared);
  mapBuilder.discard(std::move(shown));
  mapShown = !map.points.isEmpty();
  showGraphStatus();
}

QString MainWindow::graphStatus() const {
  return tr("%1: %2").arg(fileName, describeGraph(shownSummary, ui->trivorn->options().colourBy));
}

void MainWindow::showGraphStatus() {
  if (!mapShown) return;
  showMapNews(graphStatus());
}

void MainWindow::showMapNews(const QString &message) {
  // A playback that failed while the map was still being built is the newer and weightier news:
  // it stays in view until the next playback or the next choice.
  if (!playbackFailure.isEmpty() && ui->statusBar->currentMessage() == playbackFailure) return;
  ui->statusBar->showMessage(message);
}

GraphOptions MainWindow::chosenOptions() const {
  GraphOptions o;
  o.axes = ui->actionaxes->isChecked();
  if (const QAction *size = ui->pointSizeGroup->checkedAction()) o.pointSize = size->data().toInt();
  o.colourBy = ui->actioncolourLog->isChecked() ? ColourBy::Logarithm : ColourBy::Count;
  o.depthCue = ui->actiondepthCue->isChecked();
  return o;
}

void MainWindow::applyViewOptions() {
  ui->trivorn->setOptions(chosenOptions());
  showGraphStatus();
}

// A remembered on/off choice; anything but a clear yes or no (absent, or written by something
// else) leaves it off, as at the first launch.
static bool storedSwitch(const QSettings &settings, const char *key) {
  const QString text = settings.value(key).toString().trimmed().toLower();
  return text == QLatin1String("true") || text == QLatin1String("1");
}

void MainWindow::loadViewSettings() {
  // Each choice keeps its first-launch value when its key is absent or holds nothing usable.
  ui->actionaxes->setChecked(storedSwitch(*settings, SettingsKeys::axes));
  const int size = settings->value(SettingsKeys::pointSize, 1).toInt();
  for (QAction *a : ui->pointSizeGroup->actions())
    if (a->data().toInt() == size) a->setChecked(true);
  if (settings->value(SettingsKeys::colourBy).toString() == QLatin1String(SettingsKeys::colourByLogarithm))
    ui->actioncolourLog->setChecked(true);
  ui->actiondepthCue->setChecked(storedSwitch(*settings, SettingsKeys::depthCue));
  applyViewOptions();
}

void MainWindow::saveViewSettings() {
  const GraphOptions o = chosenOptions();
  settings->setValue(SettingsKeys::axes, o.axes);
  settings->setValue(SettingsKeys::pointSize, o.pointSize);
  settings->setValue(SettingsKeys::colourBy, QLatin1String(o.colourBy == ColourBy::Logarithm
                                                               ? SettingsKeys::colourByLogarithm
                                                               : SettingsKeys::colourByCount));
  settings->setValue(SettingsKeys::depthCue, o.depthCue);
}

bool MainWindow::saveGraphImage(const QString &path, int scale, QString *error) {
  const QSize size = ui->trivorn->size() * scale;
  const QImage image = GraphImage::render(ui->trivorn->scene(), ui->trivorn->options(), ui->trivorn->camera(), size,
                                          scale, error);
  return !image.isNull() && GraphImage::savePng(image, path, error);
}

void MainWindow::on_actionsaveImage_triggered() {
  const QString suggested =
      QDir(baseDir).filePath(fileName.isEmpty() ? QStringLiteral("graph.png") : QFileInfo(fileName).completeBaseName() + ".png");
  const QString path = QFileDialog::getSaveFileName(this, tr("Save graph image"), suggested, tr("PNG images (*.png)"));
  if (path.isEmpty()) return;
  // The graph's size or larger, points and lines thickened alike, within what GL can draw.
  const QSize view = ui->trivorn->size();
  QStringList sizes;
  for (int scale = 1; scale <= 4; scale++) {
    const QSize s = view * scale;
    if (scale > 1 && (s.width() > GraphImage::maxSide || s.height() > GraphImage::maxSide)) break;
    sizes << tr("%1 x %2 pixels").arg(s.width()).arg(s.height());
  }
  bool ok = false;
  const QString chosen = QInputDialog::getItem(this, tr("Save graph image"), tr("Image size:"), sizes, 0, false, &ok);
  if (!ok) return;
  QString error;
  if (!saveGraphImage(path, sizes.indexOf(chosen) + 1, &error))
    QMessageBox::warning(this, tr("Save graph image"), tr("%1 could not be saved: %2").arg(path, error));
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
  {
    const QSignalBlocker quiet(ui->actionallSoundFiles);
    ui->actionallSoundFiles->setChecked(settings->value(SettingsKeys::allSoundFiles, false).toBool());
  }
  loadViewSettings();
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
  saveViewSettings();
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
