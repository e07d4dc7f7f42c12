#include "MainWindow.h"

#include <cmath>
#include <utility>

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QInputDialog>
#include <QLocale>
#include <QMessageBox>
#include <QSettings>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTimer>

#include "FileProblem.h"
#include "Folders.h"
#include "GraphImage.h"
#include "GraphLegend.h"
#include "GraphStatus.h"
#include "RecentFiles.h"
#include "PartChooser.h"
#include "SettingsKeys.h"
#include "SoundFileNames.h"
#include "ui_MainWindow.h"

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
  // The graph's account stays in the status bar's right part; passing messages take the left.
  graphAccount = new QLabel(ui->statusBar);
  graphAccount->setObjectName(QStringLiteral("graphAccount"));
  // A long account (a part, a channel and a delay named beside the figures) is cut short where
  // the window is narrow rather than making the window wider.
  graphAccount->setMinimumWidth(1);
  ui->statusBar->addPermanentWidget(graphAccount);
  recent = new RecentFiles(ui->menurecent, this);
  connect(recent, &RecentFiles::chosen, this, &MainWindow::openPath);
  connect(&folderWatch, &QFileSystemWatcher::directoryChanged, this, &MainWindow::folderChanged);
  // File -> Save selection as..., after Save graph image...; it saves from the chosen file.
  {
    const QList<QAction *> file = ui->menuFile->actions();
    ui->menuFile->insertAction(file.value(file.indexOf(ui->actionsaveImage) + 1), saveSelection.action());
  }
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
  const std::pair<QAction *, GraphCamera::Along> presets[] = {{ui->actionalongDiagonal, GraphCamera::Along::Diagonal},
                                                             {ui->actionalongSN, GraphCamera::Along::SN},
                                                             {ui->actionalongSN1, GraphCamera::Along::SN1},
                                                             {ui->actionalongSN2, GraphCamera::Along::SN2}};
  for (const auto &preset : presets) {
    const GraphCamera::Along line = preset.second;
    connect(preset.first, &QAction::triggered, ui->trivorn, [this, line] { ui->trivorn->viewAlong(line); });
  }
  connect(ui->actionlegend, &QAction::toggled, ui->trivorn, &Zeverudiv3IRiduri::setLegendShown);
  for (QAction *a : {ui->actionaxes, ui->actiondepthCue})
    connect(a, &QAction::toggled, this, &MainWindow::applyViewOptions);
  for (QActionGroup *g : {ui->pointSizeGroup, ui->colourByGroup})
    connect(g, &QActionGroup::triggered, this, &MainWindow::applyViewOptions);

  // The part of the sound: the strip's selection, the channel and the delay; each change counts
  // the current file again.
  partChooser = new PartChooser(this, ui->menuView, {ui->dockControl, ui->dockWidget});
  connect(partChooser, &PartChooser::partChanged, this, &MainWindow::rebuildPart);
  connect(partChooser, &PartChooser::suggestRequested, this, &MainWindow::suggestDelay);
  connect(ui->timeStrip, &TimeStrip::selectionChanged, this, &MainWindow::selectRange);
  connect(&delaySuggester, &DelaySuggester::suggested, this, [this](const analysis::DelaySuggestion &s, const QString &text) {
    partChooser->offerSuggestion(s);
    statusBar()->showMessage(s.answer == analysis::DelayAnswer::Found
                                 ? tr("Suggested %1 (%2): View \u2192 Use suggested delay").arg(text, partChooser->milliseconds(s.delay))
                                 : tr("No delay to suggest: %1").arg(text));
  });
  // Playback in step with the picture: Loop after play in the tool bar, View > Trail after the
  // part's choices, the position in the status bar.
  transport = new Transport(this, ui->mainToolBar, ui->actionplay, ui->menuView, ui->statusBar, ui->timeStrip,
                            ui->trivorn, playControl);
  // Listen and Record after Loop, in the tool bar and in the File menu before About.
  listening = new Listening(this, ui->menuFile, ui->actionabout, ui->mainToolBar, transport->loopAction(), ui->menuView,
                            ui->statusBar, ui->timeStrip, ui->trivorn);
  connect(listening, &Listening::started, this, &MainWindow::listeningStarted);
  connect(listening, &Listening::stopped, this, &MainWindow::listeningStopped);
  connect(listening, &Listening::news, this, [this](const QString &message) { statusBar()->showMessage(message); });
  connect(transport, &Transport::trailChanged, listening, &Listening::setTrailMs);
  // File > Export video..., after Save selection as...: the part on show, drawn as the graph shows it.
  {
    const QList<QAction *> file = ui->menuFile->actions();
    ui->menuFile->insertAction(file.value(file.indexOf(saveSelection.action()) + 1), videoExporter.action());
  }
  videoExporter.setSource([this] {
    VideoExporter::Source source;
    source.path = chosenPath;
    source.part = chosenPart();
    source.look.options = ui->trivorn->options();
    source.look.camera = ui->trivorn->camera();
    source.look.trailMs = transport->trailMs() > 0 ? transport->trailMs() : Transport::defaultTrailMs;
    return source;
  });
  // The space bar plays and stops wherever the focus is, as in every player.
  ui->actionplay->setShortcut(QKeySequence(Qt::Key_Space));
  ui->actionplay->setShortcutContext(Qt::WindowShortcut);
  ui->actionplay->setToolTip(tr("Play the selection (the whole file without one); again to stop (Space)"));
  connect(&delaySuggester, &DelaySuggester::failed, this, [this](const QString &message) { statusBar()->showMessage(message); });
  const bool stripKnown = QSettings(SettingsKeys::organisation, SettingsKeys::application).contains(SettingsKeys::timeStrip);
  loadSettings();
  ui->timeStrip->setVisible(partChooser->timeStripAction()->isChecked());
  connect(partChooser->timeStripAction(), &QAction::toggled, this, &MainWindow::applyTimeStrip);
  // The strip's first showing takes its height from the top docks, not from the graph: once the
  // window has its first layout, the graph dock grows by the strip's height. (Later runs restore
  // the docks as they were left, strip included.)
  if (!stripKnown && ui->timeStrip->isVisibleTo(this)) {
    ui->timeStrip->hide();
    QTimer::singleShot(0, this, [this] { if (partChooser->timeStripAction()->isChecked()) applyTimeStrip(true); });
  }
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
  const QString usable = Folders::nearestListable(baseDir);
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
  threadPlay = new ThreadPlay(playControl);
  connect(threadPlay, &QThread::finished, this, [this] {
        if (threadPlay->isRunning()) return;
        ui->actionplay->setChecked(false);
        transport->stopped();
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
  watchFolder();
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
  // Playing a file ends listening: one sound at a time.
  if (listening && listening->isListening()) listening->stop();
  if (!fileOpened) {
    // The wrapper may still hold a file that failed or a folder left behind: never play that.
    ui->actionplay->setChecked(false);
    if (!failure.isEmpty())
      statusBar()->showMessage(tr("Cannot play this file: %1").arg(failure));
    else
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
  threadPlay->play(chosenPath, PlayRange{transport->selectionFrom(), transport->selectionTo()}, transport->startFrame());
  transport->started();
}

void MainWindow::listeningStarted() {
  stopPlayback();
  // The file's map makes way for the live one; it is freed on the builder's freeing thread.
  mapBuilder.cancel();
  mapBuilder.discard(ui->trivorn->takeSoundMap());
  ui->trivorn->unsetCursor();
  ui->timeStrip->clearEnvelope();
  ui->timeStrip->setPlayhead(-1);
  listening->setPart(partChooser->part());
  listening->setTrailMs(transport->trailMs());
}

void MainWindow::listeningStopped() {
  ui->timeStrip->clearEnvelope();
  ui->timeStrip->setDuration(0, 0);
  if (chosenPath.isEmpty()) {
    forgetFile(QString());
    return;
  }
  // The chosen file again, whole.
  rangeFrom = 0;
  rangeTo = -1;
  transport->setSelection(0, -1);
  readSound(chosenPath);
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
  if (transport) transport->stopped();
}

void MainWindow::ThreadPlay::play(const QString &file) { play(file, PlayRange(), 0); }

void MainWindow::ThreadPlay::play(const QString &file, const PlayRange &part, qint64 startFrame) {
  if (isRunning()) return;
  path = file;
  range = part;
  // Cleared here, before the thread runs, so that a stop asked for right after this start is
  // never lost. A start inside the range is a seek the player takes before its first block.
  control.reset();
  if (startFrame > part.from) control.requestSeek(startFrame);
  start(QThread::InheritPriority);
}

void MainWindow::ThreadPlay::stopAndWait() {
  // Blocks until the playback notices (at most one block) and has played what it queued.
  control.requestStop();
  wait();
}

void MainWindow::ThreadPlay::run() {
  why.clear();
  // The player is this thread's alone: opened, played and closed here. Only the PlayControl is
  // shared with the window (stop, seek, loop, what is heard), every member of it thread-safe.
  Player player;
  if (!player.open(path)) return;
  player.play(range, control);
  // Why it failed, for the status bar: in words where the sound system gave its reason (the
  // device and its own text), else the output's own message; both are also on standard error.
  why = QString::fromLocal8Bit(mus_audio_device_failure());
  if (why.isEmpty()) why = QString::fromLocal8Bit(mus_audio_failure());
  player.close();
}

void MainWindow::on_zoom_valueChanged(int value) {
  // The keyboard moves the camera in finer steps and the slider follows to the nearest of its
  // own: a distance already nearest this step stays as it is.
  const float now = ui->trivorn->zTranslation;
  if (std::isfinite(now) && std::lround(now) == value) return;
  ui->trivorn->setZTranslation(static_cast<float>(value));
}

void MainWindow::applyZoom() { on_zoom_valueChanged(ui->zoom->value()); }

void MainWindow::on_fileList_currentTextChanged(const QString &fn) {
  // A file chosen while listening is what the user wants to see now.
  if (listening && listening->isListening()) listening->stop();
  fileName = fn;
  // A newly chosen file starts whole; its strip comes with its first map.
  rangeFrom = 0;
  rangeTo = -1;
  if (transport) transport->setSelection(0, -1);
  delaySuggester.cancel();
  partChooser->offerSuggestion(analysis::DelaySuggestion());
  ui->timeStrip->clearEnvelope();
  ui->timeStrip->setDuration(0, 0);
  fileOpened = false;
  failure.clear();
  chosenPath.clear();
  updateTitle();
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
    failure = tr("%1 is a folder, not a sound file").arg(fn);
    forgetFile(failure);
    return;
  }
  // The file is opened on the builder's worker, never here: its info text comes when it is open.
  chosenPath = path;
  fileOpened = true;
  recent->add(QFileInfo(path).absoluteFilePath());
  readSound(path);
}

void MainWindow::forgetFile(const QString &message) {
  mapBuilder.cancel();
  ui->trivorn->unsetCursor();
  ui->textBrowser->clear();
  shownPart.clear();
  showMap(SoundMap());
  if (message.isEmpty())
    statusBar()->clearMessage();
  else
    statusBar()->showMessage(message);
}

void MainWindow::on_dirList_itemActivated(QListWidgetItem *item) {
  // A folder that cannot be read is not entered: its lists would be empty, without even "..",
  // and there would be no way back. The window stays where it was, as for a folder that has gone.
  if (!item) return;
  // Resolved the way dir itself was, so a remembered relative folder walks the same tree.
  const QString target = QFileInfo(baseDir + "/" + item->text()).absoluteFilePath();
  if (Folders::isListable(target)) dir.cd(target);
  baseDir = dir.absolutePath();
  updateFileDirList();
}

void MainWindow::readSound(const QString &path) {
  // The builder opens the file with a Sound of its own, on its own thread; the old map stays on
  // show until the new one is ready.
  const mapper::SoundPart part = chosenPart();
  mapBuilder.build(path, part);
  // File -> Save selection as... saves the part on show: its range and its channel.
  saveSelection.setPart(part.from, part.to, saving::channelOf(part));
  ui->trivorn->setCursor(Qt::BusyCursor);
  statusBar()->showMessage(tr("Mapping %1...").arg(fileName));
}

void MainWindow::mapOpened(const QString &path, const QString &info) {
  // A file the library found no header in is read all the same, with its raw defaults: said
  // plainly above the library's own account of it.
  const QString note = FileProblem::headerless(path, info);
  ui->textBrowser->setText(note.isEmpty() ? info : note + "\n\n" + info);
  if (!note.isEmpty()) statusBar()->showMessage(note);
}

void MainWindow::mapProgress(int percent) {
  showMapNews(tr("Mapping %1: %2 %").arg(fileName).arg(percent));
}

void MainWindow::mapReady(const MapBuilder::Result &result) {
  ui->trivorn->unsetCursor();
  soundRate = result.rate;
  partChooser->setSound(result.chans, result.rate);
  // A whole pass brings the envelope; a part keeps the strip of the last whole one.
  if (result.envelope) {
    ui->timeStrip->setDuration(result.soundFrames, result.rate);
    ui->timeStrip->setEnvelope(*result.envelope);
  }
  ui->timeStrip->setSelection(result.part.from, result.part.to);
  transport->setSound(result.soundFrames, result.rate);
  // The trail is drawn as the map on show is counted: its channel and delay.
  transport->setPart(result.part);
  shownPart = describePart(result);
  const std::unique_ptr<GraphScene> prepared = mapBuilder.takeScene();
  showMap(result.map, prepared.get());
  const QString note = FileProblem::headerless(result.path, result.info);
  // A map of no points is accounted for too: the file was read, it holds no triple.
  graphAccount->setText(graphStatus());
  QString news = tr("%1 mapped in %2 s").arg(fileName + shownPart).arg(result.seconds, 0, 'f', 2);
  // A part too short for a single triple (fewer than three frames, or than 2 tau + 1): said so,
  // where the whole of an empty file keeps its usual account.
  const bool wholeAsAlways = mapper::isWholeSound(result.part, result.soundFrames) && result.part.delay == 1;
  if (!wholeAsAlways && result.map.points.isEmpty())
    news = tr("%1: no points: a part of %2 frames holds no triple at delay %3")
               .arg(fileName + shownPart)
               .arg(result.frames)
               .arg(result.part.delay);
  if (!result.partNote.isEmpty()) news += QStringLiteral(" (") + result.partNote + QLatin1Char(')');
  showMapNews(note.isEmpty() ? news : note);
}

mapper::SoundPart MainWindow::chosenPart() const {
  mapper::SoundPart part = partChooser->part();
  part.from = rangeFrom;
  part.to = rangeTo;
  return part;
}

void MainWindow::rebuildPart() {
  // While listening, the channel and the delay apply to the live map.
  if (listening && listening->isListening()) {
    listening->setPart(partChooser->part());
    return;
  }
  if (chosenPath.isEmpty()) return;
  readSound(chosenPath);
}

void MainWindow::selectRange(qint64 from, qint64 to) {
  const bool whole = from <= 0 && to >= ui->timeStrip->frames();
  rangeFrom = whole ? 0 : from;
  rangeTo = whole ? -1 : to;
  // A selection made while playing is what the listener wants to hear: play goes on from its start.
  const bool playing = threadPlay && threadPlay->isRunning();
  if (playing) stopPlayback();
  transport->setSelection(rangeFrom, rangeTo);
  if (playing) {
    ui->actionplay->setChecked(true);
    play();
  }
  rebuildPart();
}

void MainWindow::suggestDelay() {
  if (chosenPath.isEmpty()) {
    statusBar()->showMessage(tr("Nothing to suggest a delay for: choose a sound file first"));
    return;
  }
  delaySuggester.suggest(chosenPath, chosenPart());
  statusBar()->showMessage(tr("Suggesting a delay for %1...").arg(fileName));
}

void MainWindow::applyTimeStrip(bool on) {
  if (ui->timeStrip->isVisibleTo(this) == on) return;
  // The strip's room comes from the top docks, not from the graph: the graph dock grows (or
  // shrinks) by whatever the graph would lose (or gain). Laid out at once to be measured.
  auto settle = [this] {
    ui->verticalLayout->activate();
    if (layout()) layout()->activate();
  };
  if (isVisible()) settle();
  const int graphHeight = ui->trivorn->height();
  ui->timeStrip->setVisible(on);
  if (!isVisible()) return;
  settle();
  const int change = graphHeight - ui->trivorn->height();
  if (change == 0) return;
  // The top area is sized through one of its docks that is on show, the graph dock beside it.
  QList<QDockWidget *> docks{ui->dockGraph};
  QList<int> heights{ui->dockGraph->height() + change};
  for (QDockWidget *top : {ui->dockControl, ui->dockWidget})
    if (top->isVisible() && dockWidgetArea(top) == Qt::TopDockWidgetArea && !top->isFloating()) {
      docks << top;
      heights << top->height() - change;
      break;
    }
  resizeDocks(docks, heights, Qt::Vertical);
}

// m:ss.s
static QString minutesSeconds(qint64 frame, int rate) {
  const double seconds = rate > 0 ? double(frame) / rate : 0.0;
  const qint64 tenths = qRound64(seconds * 10.0);
  return QStringLiteral("%1:%2.%3").arg(tenths / 600).arg(tenths / 10 % 60, 2, 10, QLatin1Char('0')).arg(tenths % 10);
}

QString MainWindow::describePart(const MapBuilder::Result &r) const {
  QStringList parts;
  if (!mapper::isWholeSound(r.part, r.soundFrames))
    parts << tr("%1\u2013%2 (frames %3\u2013%4)")
                 .arg(minutesSeconds(r.part.from, r.rate), minutesSeconds(r.part.to, r.rate))
                 .arg(r.part.from)
                 .arg(r.part.to);
  if (r.part.channels != mapper::Channels::All)
    parts << (r.part.channels == mapper::Channels::One ? tr("channel %1").arg(r.part.channel + 1)
                                                       : QString::fromStdString(mapper::channelName(r.part)));
  if (r.part.delay > 1) parts << tr("delay %1 (%2)").arg(r.part.delay).arg(partChooser->milliseconds(r.part.delay));
  return parts.isEmpty() ? QString() : QStringLiteral(", ") + parts.join(QStringLiteral(", "));
}

void MainWindow::mapFailed(const QString &path, const QString &message) {
  fileOpened = false;
  chosenPath.clear();
  // The library names the file by its whole path: its message is put as a sentence about the
  // file, once on standard error too. The builder's own words (a file that is not there) stand.
  failure = message.contains(path) ? FileProblem::unreadable(path, message) : message;
  forgetFile(failure);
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
  ui->trivorn->setCaption(fileName + shownPart);
  mapBuilder.discard(std::move(shown));
  mapShown = !map.points.isEmpty();
  showGraphStatus();
}

QString MainWindow::graphStatus() const {
  return tr("%1: %2").arg(fileName + shownPart, describeGraph(shownSummary, ui->trivorn->options().colourBy));
}

void MainWindow::showGraphStatus() {
  // The account of the graph on show stays in view whatever passing message comes and goes.
  graphAccount->setText(mapShown ? graphStatus() : QString());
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
  // The legend is on unless a clear no was stored.
  const QString legend = settings->value(SettingsKeys::legend).toString().trimmed().toLower();
  ui->actionlegend->setChecked(legend != QLatin1String("false") && legend != QLatin1String("0"));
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
  settings->setValue(SettingsKeys::legend, ui->actionlegend->isChecked());
}

bool MainWindow::saveGraphImage(const QString &path, int scale, QString *error) {
  const QSize size = ui->trivorn->size() * scale;
  QImage image = GraphImage::render(ui->trivorn->scene(), ui->trivorn->options(), ui->trivorn->camera(), size,
                                    scale, error);
  if (!image.isNull()) GraphLegend::paintOver(image, ui->trivorn->legendFacts(), scale);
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
  // No folder remembered: a first launch opens on the example sounds, when they can be found.
  if (baseDir.isEmpty()) baseDir = Folders::examples();
  if (baseDir.isEmpty()) baseDir = QDir::homePath();
  recent->load(*settings);
  fileName = settings->value(SettingsKeys::fileName).toString();
  {
    const QSignalBlocker quiet(ui->actionallSoundFiles);
    ui->actionallSoundFiles->setChecked(settings->value(SettingsKeys::allSoundFiles, false).toBool());
  }
  loadViewSettings();
  partChooser->load(*settings);
  transport->load(*settings);
  listening->load(*settings);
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
  recent->save(*settings);
  saveViewSettings();
  partChooser->save(*settings);
  transport->save(*settings);
  listening->save(*settings);
  // Deleting the object writes the store.
  delete settings;
  settings = nullptr;
}

QString MainWindow::about() {
  QFile page(":/about.html");
  if (!page.open(QIODevice::ReadOnly)) return QString();
  const QByteArray bytes = page.readAll();
  page.close();
  // Text up to the first zero byte, if any; what this build reads is told from the decoding
  // layer's own list of codecs, so that it cannot fall behind it.
  return QString::fromUtf8(bytes.constData())
      .replace(QStringLiteral("<!--reads-->"),
               tr("Trivorn reads WAVE, AIFF and AIFC, AU, CAF, W64, RF64, VOC and the other header formats of "
                  "its sound file library, and through its decoding layer %1: each is described, mapped and "
                  "played alike.")
                   .arg(FileProblem::decodedKinds().toHtmlEscaped()));
}

void MainWindow::on_actionabout_triggered() { QMessageBox::about(this, QString(), about()); }
