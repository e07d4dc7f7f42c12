/*
 * Adds live listening and recording to the main window. The constructor puts Listen, Record, an
 * input menu, a recordings-folder action and a format menu into the file menu and toolbar, and a
 * window-length menu into the view menu. Listening runs through live::Listener: toggled() starts
 * and stops it, show() takes each update it signals and hands on the scene, trail, strip outline
 * and status text, and ended() cleans up when the input goes away. The device, window length, part
 * and trail length are kept here and bundled by settings(). They are pushed to the listener only
 * while listening, and showing_ keeps toggled() from acting twice in one direction.
 */
#include "Listening.h"

#include <algorithm>
#include <cmath>

#include <QAction>
#include <QActionGroup>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLocale>
#include <QMainWindow>
#include <QMenu>
#include <QSettings>
#include <QStandardPaths>
#include <QStatusBar>
#include <QToolBar>

#include "Envelope.h"
#include "GraphScene.h"
#include "SettingsKeys.h"
#include "TimeStrip.h"
#include "Trail.h"
#include "Zeverudiv3IRiduri.h"
#include "mus.h"

// Window lengths in seconds offered in the view menu. 5 is checked at first, and load() falls back
// to 5 for a stored value not in this list.
const std::vector<int> &Listening::windowChoices() {
  static const std::vector<int> choices = {1, 2, 5, 10, 20, 30, 60};
  return choices;
}

// Recording formats. An entry's index is its action's data and the value of format_, its key is
// what save() stores, and entry 0 is the default.
const std::vector<Listening::Format> &Listening::formats() {
  static const std::vector<Format> all = {
      {QT_TRANSLATE_NOOP("Listening", "WAVE 24-bit"), "wav24", MUS_RIFF, MUS_L24INT},
      {QT_TRANSLATE_NOOP("Listening", "WAVE 16-bit"), "wav16", MUS_RIFF, MUS_LSHORT},
      {QT_TRANSLATE_NOOP("Listening", "WAVE 32-bit float"), "wavf32", MUS_RIFF, MUS_LFLOAT},
      {QT_TRANSLATE_NOOP("Listening", "AIFF 24-bit"), "aiff24", MUS_AIFF, MUS_B24INT},
      {QT_TRANSLATE_NOOP("Listening", "CAF 32-bit float"), "caff32", MUS_CAFF, MUS_BFLOAT},
  };
  return all;
}

// The actions go into the file menu just before `before`, and into the toolbar just after `after`.
// When `after` is absent or is the last tool, next is null and they are appended. Record stays
// disabled until listening starts.
Listening::Listening(QMainWindow *window, QMenu *fileMenu, QAction *before, QToolBar *toolBar, QAction *after,
                     QMenu *viewMenu, QStatusBar *statusBar, TimeStrip *strip, Zeverudiv3IRiduri *graph)
    : QObject(window), window_(window), strip_(strip), graph_(graph) {
  listen_ = new QAction(QIcon(QStringLiteral(":/tarnwickQt/rsc/icons/listen.png")), tr("Listen"), this);
  listen_->setObjectName(QStringLiteral("actionlisten"));
  listen_->setCheckable(true);
  listen_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
  listen_->setToolTip(tr("Listen: the graph of what the input hears, live (Ctrl+I); again to stop"));
  record_ = new QAction(QIcon(QStringLiteral(":/tarnwickQt/rsc/icons/record.png")), tr("Record"), this);
  record_->setObjectName(QStringLiteral("actionrecord"));
  record_->setCheckable(true);
  record_->setEnabled(false);
  record_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
  record_->setToolTip(tr("Record what is heard to a new WAVE file in the recordings folder (Ctrl+R); again to stop"));
  inputMenu_ = new QMenu(tr("Input"), window);
  inputMenu_->setObjectName(QStringLiteral("menuinput"));
  inputMenu_->menuAction()->setToolTip(tr("The capture device listened to"));
  inputGroup_ = new QActionGroup(this);
  folderAction_ = new QAction(tr("Recordings folder\u2026"), this);
  folderAction_->setObjectName(QStringLiteral("actionrecordingsFolder"));
  folderAction_->setToolTip(tr("Where Record puts its files"));

  fileMenu->insertAction(before, listen_);
  fileMenu->insertAction(before, record_);
  fileMenu->insertMenu(before, inputMenu_);
  fileMenu->insertAction(before, folderAction_);
  QMenu *formatMenu = new QMenu(tr("Recording format"), window);
  formatMenu->setObjectName(QStringLiteral("menurecordingFormat"));
  formatMenu->menuAction()->setToolTip(tr("The type and encoding of the files Record writes"));
  formatGroup_ = new QActionGroup(this);
  for (size_t i = 0; i < formats().size(); i++) {
    QAction *a = formatMenu->addAction(tr(formats()[i].name));
    a->setCheckable(true);
    a->setChecked(i == 0);
    a->setData(static_cast<int>(i));
    a->setToolTip(tr("Record as %1").arg(tr(formats()[i].name)));
    formatGroup_->addAction(a);
  }
  // format_ follows only a user's trigger; load() sets it and the checks itself.
  connect(formatGroup_, &QActionGroup::triggered, this, [this](QAction *a) { format_ = a->data().toInt(); });
  fileMenu->insertMenu(before, formatMenu);
  fileMenu->insertSeparator(before);
  const QList<QAction *> tools = toolBar->actions();
  const int at = tools.indexOf(after);
  QAction *next = at >= 0 ? tools.value(at + 1) : nullptr;
  toolBar->insertAction(next, listen_);
  toolBar->insertAction(next, record_);

  QMenu *windowMenu = viewMenu->addMenu(tr("Window"));
  windowMenu->setObjectName(QStringLiteral("menuwindow"));
  windowMenu->menuAction()->setToolTip(tr("While listening, how many of the last seconds heard the graph counts"));
  windowGroup_ = new QActionGroup(this);
  for (int s : windowChoices()) {
    QAction *a = windowMenu->addAction(tr("%1 s").arg(s));
    a->setCheckable(true);
    a->setData(s);
    a->setChecked(s == 5);
    a->setToolTip(tr("Count the last %1 s heard").arg(s));
    windowGroup_->addAction(a);
  }
  // A new window length reaches a running listener at once; otherwise the next start reads it
  // through settings().
  connect(windowGroup_, &QActionGroup::triggered, this, [this](QAction *a) {
    windowSeconds_ = a->data().toInt();
    if (isListening()) listener_.setSettings(settings());
  });

  status_ = new QLabel(statusBar);
  status_->setObjectName(QStringLiteral("listenStatus"));
  status_->hide();
  statusBar->addPermanentWidget(status_);

  // The default recordings folder, replaced by load() when one was saved.
  folder_ = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
  if (folder_.isEmpty()) folder_ = QDir::homePath();

  connect(listen_, &QAction::toggled, this, &Listening::toggled);
  connect(record_, &QAction::toggled, this, &Listening::recordToggled);
  connect(folderAction_, &QAction::triggered, this, &Listening::chooseFolder);
  connect(inputMenu_, &QMenu::aboutToShow, this, &Listening::fillInputs);
  connect(&listener_, &live::Listener::updated, this, &Listening::show);
  connect(&listener_, &live::Listener::ended, this, &Listening::ended);
}

// The listener is stopped before this object's members are destroyed.
Listening::~Listening() { listener_.stop(); }

live::ListenerSettings Listening::settings() const {
  live::ListenerSettings s;
  s.device = device_.toStdString();
  s.windowSeconds = windowSeconds_;
  s.part = part_;
  s.trailMs = trailMs_;
  return s;
}

void Listening::setPart(const mapper::SoundPart &part) {
  part_ = part;
  if (isListening()) listener_.setSettings(settings());
}

void Listening::setTrailMs(int ms) {
  trailMs_ = ms;
  if (isListening()) listener_.setSettings(settings());
}

// Checking an already checked action emits no toggled signal, so toggled() is called directly; it
// does nothing while already showing.
void Listening::start() {
  if (!listen_->isChecked()) listen_->setChecked(true);
  else toggled(true);
}

void Listening::stop() { listen_->setChecked(false); }

void Listening::toggled(bool on) {
  // The guard is showing_, not the action's state, so a call in the current direction changes
  // nothing.
  if (on == showing_) return;
  if (on) {
    // started is emitted before the listener starts, so a failed start answers it with stopped.
    emit started();
    QString why;
    if (!listener_.start(settings(), &why)) {
      // Signals are blocked so that unchecking does not re-enter toggled(false).
      const QSignalBlocker quiet(listen_);
      listen_->setChecked(false);
      emit stopped();
      emit news(why.isEmpty() ? tr("No input to listen to") : tr("Cannot listen: %1").arg(why));
      return;
    }
    showing_ = true;
    // Live from now on: an empty graph until the first of what is heard comes.
    graph_->showLiveScene(GraphScene());
    record_->setEnabled(true);
    status_->setText(tr("Listening\u2026"));
    status_->show();
    emit news(tr("Listening to %1").arg(device_.isEmpty() ? QStringLiteral("default") : device_));
    return;
  }
  {
    // Unchecked with signals blocked so that recordToggled() does not run; the listener is stopped
    // just after.
    const QSignalBlocker quiet(record_);
    record_->setChecked(false);
  }
  record_->setEnabled(false);
  listener_.stop();
  showing_ = false;
  status_->hide();
  graph_->clearTrail();
  graph_->endLive();
  emit stopped();
}

void Listening::recordToggled(bool on) {
  if (!on) {
    // The reported path is update_.recordingPath from the last update show() took; nothing is said
    // when it is empty.
    listener_.stopRecording();
    if (!update_.recordingPath.isEmpty())
      emit news(tr("Recorded %1").arg(QDir::toNativeSeparators(update_.recordingPath)));
    return;
  }
  QString path, why;
  live::RecordFormat format;
  format.headerType = formats()[static_cast<size_t>(format_)].headerType;
  format.sampleType = formats()[static_cast<size_t>(format_)].sampleType;
  // mkpath creates the folder and any missing parents first. On failure the action is unchecked
  // without re-entering this method.
  if (!QDir().mkpath(folder_) || !listener_.startRecording(folder_, &path, &why, format)) {
    const QSignalBlocker quiet(record_);
    record_->setChecked(false);
    emit news(tr("Cannot record to %1: %2").arg(QDir::toNativeSeparators(folder_), why));
    return;
  }
  emit news(tr("Recording to %1").arg(QDir::toNativeSeparators(path)));
}

void Listening::show() {
  // takeUpdate fills update_ in place; an update that arrives after stopping is dropped by the
  // showing_ check.
  if (!listener_.takeUpdate(update_) || !showing_) return;
  live::ListenerUpdate &u = update_;
  // The scene is moved out, so update_.scene is not read again after this.
  graph_->showLiveScene(std::move(u.scene));
  if (trailMs_ > 0 && u.chans > 0 && !u.recent.empty()) {
    // recent is interleaved, so frames is its length divided by the channel count.
    const long long frames = static_cast<long long>(u.recent.size()) / u.chans;
    graph_->setTrail(trail::trailPoints(u.recent.data(), frames, u.chans, part_, trail::trailFrames(trailMs_, u.rate)));
  } else {
    graph_->clearTrail();
  }
  // The strip scrolls: the window's outline, the newest at its right edge.
  if (u.chans > 0) {
    const std::int64_t frames = static_cast<std::int64_t>(u.outline.size()) / u.chans;
    // outline is interleaved too: with 2 channels and 6 values, frames is 3 and channel 0 gets
    // values 0, 2 and 4. The envelope has at least one frame, so an empty outline still gives one
    // empty bucket per channel.
    analysis::Envelope envelope(u.chans, std::max<std::int64_t>(1, frames));
    std::vector<double> channel(static_cast<size_t>(frames));
    for (int c = 0; c < u.chans; c++) {
      for (std::int64_t i = 0; i < frames; i++) channel[static_cast<size_t>(i)] = u.outline[static_cast<size_t>(i * u.chans + c)];
      if (frames > 0) envelope.add(c, 0, channel.data(), frames);
    }
    strip_->setDuration(std::max<std::int64_t>(1, frames), live::ListenerUpdate::stripRate);
    strip_->setEnvelope(envelope);
  }
  status_->setText(statusText(u));
}

QString Listening::statusText(const live::ListenerUpdate &u) const {
  const QLocale locale;
  // A peak that is not finite reads as silent.
  const QString level = std::isfinite(u.peakDbfs) ? tr("%1 dBFS").arg(locale.toString(u.peakDbfs, 'f', 1)) : tr("silent");
  QString text = tr("%1, %2 Hz, %3 ch: %4, %5 overruns, %6 points")
                     .arg(u.device.isEmpty() ? QStringLiteral("default") : u.device)
                     .arg(u.rate)
                     .arg(u.chans)
                     .arg(level)
                     .arg(locale.toString(static_cast<qlonglong>(u.overruns)))
                     .arg(locale.toString(static_cast<qulonglong>(u.counts.size())));
  if (u.recording) {
    const qint64 s = static_cast<qint64>(u.secondsRecorded);
    // Seconds are shown as minutes and two-digit seconds: 75 gives 1:15 and 5 gives 0:05.
    text += tr("; recording %1:%2 to %3")
                .arg(s / 60)
                .arg(s % 60, 2, 10, QLatin1Char('0'))
                .arg(QDir::toNativeSeparators(folder_));
  }
  return text;
}

void Listening::ended(const QString &message) {
  // The listener is stopped and the action unchecked quietly. Then toggled(false) does the rest of
  // the stopping once, as for a user's stop.
  listener_.stop();
  {
    const QSignalBlocker quiet(listen_);
    listen_->setChecked(false);
  }
  toggled(false);
  emit news(message.isEmpty() ? tr("Listening ended: the input went away") : tr("Listening ended: %1").arg(message));
}

// Rebuilt each time the menu is about to show: the previous actions are removed and deleted first.
// Then come Default (empty name) and each device whose name is neither empty nor "default",
// labelled by the first line of its description.
void Listening::fillInputs() {
  for (QAction *a : inputGroup_->actions()) {
    inputGroup_->removeAction(a);
    delete a;
  }
  inputMenu_->clear();
  auto add = [this](const QString &name, const QString &text) {
    QAction *a = inputMenu_->addAction(text);
    a->setCheckable(true);
    a->setData(name);
    a->setToolTip(name.isEmpty() ? tr("ALSA's default capture device") : name);
    a->setChecked(name == device_);
    inputGroup_->addAction(a);
    // Choosing an input while listening restarts it: showing_ is cleared so that toggled(true)
    // passes its guard, and listen_ stays checked.
    connect(a, &QAction::triggered, this, [this, name] {
      device_ = name;
      // A new input is listened to at once.
      if (isListening()) {
        listener_.stop();
        showing_ = false;
        toggled(true);
      }
    });
  };
  add(QString(), tr("Default"));
  const int n = mus_audio_input_device_count();
  // listed starts true for the empty device name, since Default is always added.
  bool listed = device_.isEmpty();
  for (int i = 0; i < n; i++) {
    const QString name = QString::fromLocal8Bit(mus_audio_input_device_name(i));
    if (name.isEmpty() || name == QLatin1String("default")) continue;
    const QString description = QString::fromLocal8Bit(mus_audio_input_device_description(i)).split('\n').value(0);
    add(name, description.isEmpty() ? name : QStringLiteral("%1 (%2)").arg(description, name));
    listed = listed || name == device_;
  }
  // A remembered device that is not there now stays chosen, and says so.
  if (!listed) add(device_, tr("%1 (not found now)").arg(device_));
}

void Listening::chooseFolder() {
  // A cancelled dialog returns an empty string and leaves the folder unchanged.
  const QString chosen = QFileDialog::getExistingDirectory(window_, tr("Recordings folder"), folder_);
  if (!chosen.isEmpty()) setFolder(chosen);
}

void Listening::setFolder(const QString &folder) { folder_ = folder; }

// An empty saved folder keeps the current one. setChecked does not trigger the groups, so
// windowSeconds_ and format_ are set here and the checks brought in line with them. An unknown
// format key gives entry 0.
void Listening::load(const QSettings &settings) {
  device_ = settings.value(SettingsKeys::inputDevice).toString();
  const QString folder = settings.value(SettingsKeys::recordingsFolder).toString();
  if (!folder.isEmpty()) folder_ = folder;
  const int seconds = settings.value(SettingsKeys::listenWindow, 5).toInt();
  const std::vector<int> &choices = windowChoices();
  windowSeconds_ = std::find(choices.begin(), choices.end(), seconds) != choices.end() ? seconds : 5;
  for (QAction *a : windowGroup_->actions()) a->setChecked(a->data().toInt() == static_cast<int>(windowSeconds_));
  const QString format = settings.value(SettingsKeys::recordingFormat).toString();
  format_ = 0;
  for (size_t i = 0; i < formats().size(); i++)
    if (format == QLatin1String(formats()[i].key)) format_ = static_cast<int>(i);
  for (QAction *a : formatGroup_->actions()) a->setChecked(a->data().toInt() == format_);
}

void Listening::save(QSettings &settings) const {
  // The format is stored by key, so load() finds it by key even if the list's order changes.
  settings.setValue(SettingsKeys::inputDevice, device_);
  settings.setValue(SettingsKeys::recordingsFolder, folder_);
  settings.setValue(SettingsKeys::listenWindow, static_cast<int>(windowSeconds_));
  settings.setValue(SettingsKeys::recordingFormat, QString::fromLatin1(formats()[static_cast<size_t>(format_)].key));
}
