/*
 * Keeps the time strip's playhead, the status-bar position and the graph's trail in step with
 * playback. The window brackets each playback with started and stopped. These start and stop a 33
 * ms timer whose tick reads the heard frame and the recent samples from the shared PlayControl.
 * Whether that timer is active is also the meaning of following. While stopped, clicks on the
 * strip set a cue, and startFrame turns the cue and the selection into the frame the next play
 * starts from. setSound, setSelection and setPart must be called first so that the position text
 * and the trail have a length, a rate and a channel to work with. load and save keep the Loop and
 * Trail choices.
 */
#include "Transport.h"

#include <algorithm>

#include <QAction>
#include <QActionGroup>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QSettings>
#include <QStatusBar>
#include <QToolBar>

#include "SettingsKeys.h"
#include "TimeStrip.h"
#include "Trail.h"
#include "Zeverudiv3IRiduri.h"

namespace {

// 30 frames a second: the playhead and the trail move as smoothly as the graph can draw.
constexpr int tickMs = 33;

} // namespace

const std::vector<int> &Transport::trailChoices() {
  // A function-local static is built once on first use; its order is the order of the Trail menu.
  static const std::vector<int> choices = {0, 20, 50, 100, 200, 500, 1000};
  return choices;
}

Transport::Transport(QObject *parent, QToolBar *toolBar, QAction *playAction, QMenu *viewMenu, QStatusBar *statusBar,
                     TimeStrip *strip, Zeverudiv3IRiduri *graph, PlayControl &control)
    : QObject(parent), control_(control), strip_(strip), graph_(graph) {
  loop_ = new QAction(tr("Loop"), this);
  loop_->setObjectName(QStringLiteral("actionloop"));
  loop_->setCheckable(true);
  loop_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
  loop_->setIcon(QIcon(QStringLiteral(":/tarnwickQt/rsc/icons/loop.png")));
  loop_->setToolTip(tr("Loop: play the selection over and over, without a gap (Ctrl+L)"));
  const QList<QAction *> tools = toolBar->actions();
  const int at = tools.indexOf(playAction);
  // Loop goes just after Play. If Play is the last button or is not on the tool bar, the "before"
  // action is null and Loop is appended at the end.
  toolBar->insertAction(at >= 0 ? tools.value(at + 1) : nullptr, loop_);
  // A toggle reaches the control directly, but setChecked emits no toggle when the state does not
  // change, which is why load also calls setLoop itself.
  connect(loop_, &QAction::toggled, this, [this](bool on) { control_.setLoop(on); });

  QMenu *trail = viewMenu->addMenu(tr("Trail"));
  trail->setObjectName(QStringLiteral("menutrail"));
  trail->setToolTip(tr("While playing, light the points of the last moments heard over the map"));
  trailGroup_ = new QActionGroup(this);
  for (int ms : trailChoices()) {
    QAction *a = trail->addAction(ms == 0 ? tr("Off") : tr("%1 ms").arg(QLocale().toString(ms)));
    a->setCheckable(true);
    a->setData(ms);
    // At construction this checks the 100 ms entry, the default value of trailMs_.
    a->setChecked(ms == trailMs_);
    trailGroup_->addAction(a);
  }
  connect(trailGroup_, &QActionGroup::triggered, this, [this](QAction *a) { setTrailMs(a->data().toInt()); });

  // Hidden until started, and hidden again by stopped.
  position_ = new QLabel(statusBar);
  position_->setObjectName(QStringLiteral("playPosition"));
  position_->hide();
  statusBar->addPermanentWidget(position_);

  connect(strip_, &TimeStrip::clicked, this, &Transport::stripClicked);
  timer_.setInterval(tickMs);
  connect(&timer_, &QTimer::timeout, this, &Transport::tick);
}

void Transport::setSound(qint64 frames, int rate) {
  frames_ = frames;
  rate_ = rate;
}

void Transport::setSelection(qint64 from, qint64 to) {
  // A negative start is treated as the sound's start.
  from_ = std::max<qint64>(0, from);
  to_ = to;
  cue_ = -1;
  // While playing, tick goes on moving the playhead. While stopped, the old cue's playhead is
  // cleared.
  if (!following()) strip_->setPlayhead(-1);
}

void Transport::setPart(const mapper::SoundPart &part) { part_ = part; }

qint64 Transport::startFrame() const {
  // For example, with a selection from 1000 to the end of a 5000-frame sound, a cue of 3000 plays
  // from 3000, while a cue of 6000 falls outside and play starts at 1000.
  const qint64 end = to_ < 0 ? frames_ : std::min(to_, frames_);
  if (cue_ >= from_ && cue_ < end) return cue_;
  return from_;
}

void Transport::setTrailMs(int ms) {
  // Values outside 0..1000 are clamped to that range.
  trailMs_ = std::clamp(ms, 0, 1000);
  for (QAction *a : trailGroup_->actions()) a->setChecked(a->data().toInt() == trailMs_);
  // The graph is cleared only once, when the trail is turned off while one is on show.
  if (trailMs_ == 0 && trailShown_) {
    graph_->clearTrail();
    trailShown_ = false;
  }
}

// While playing, a click seeks and leaves the cue as it was.
void Transport::stripClicked(qint64 frame) {
  if (following()) {
    // Heard from there within a device period; the playhead follows once it is heard.
    control_.requestSeek(frame);
    return;
  }
  cue_ = frame;
  // The playhead marks the click only if the click lies within the selection. With a selection of
  // 1000..2000, a click at 500 gives a start of 1000, which differs, so the playhead is cleared.
  strip_->setPlayhead(startFrame() == frame ? frame : -1);
}

void Transport::started() {
  // The start position is shown at once, before the first tick.
  position_->setText(positionText(startFrame(), frames_, rate_));
  position_->show();
  timer_.start();
}

void Transport::stopped() {
  timer_.stop();
  position_->hide();
  if (trailShown_) graph_->clearTrail();
  trailShown_ = false;
  // Stopped, the strip shows where the next play starts: the frame clicked, if any.
  strip_->setPlayhead(cue_ >= 0 ? startFrame() : -1);
}

void Transport::tick() {
  const qint64 heard = control_.heardFrame();
  if (heard < 0) return; // nothing heard yet: the output is still filling
  strip_->setPlayhead(heard);
  position_->setText(positionText(heard, frames_, rate_));
  // With the trail off, no samples are fetched on a tick.
  if (trailMs_ > 0) showTrail(heard);
}

void Transport::showTrail(qint64) {
  // Without a rate there is no window length, and the later division by the rate is avoided.
  if (rate_ <= 0) return;
  const long long window = trail::trailFrames(trailMs_, rate_);
  // The trail's triples end in its window; their first samples lie up to 2 tau before it.
  const long long wanted = window + 2LL * std::max(1, part_.delay);
  int chans = 0;
  const long long got = control_.heardSamples(wanted, heardSamples_, &chans);
  if (got <= 0 || chans <= 0) return;
  // A local copy, so part_ stays exactly as the map's choice.
  mapper::SoundPart part = part_;
  // A channel the sound lacks counts every channel, as the map does.
  if ((part.channels == mapper::Channels::One && part.channel >= chans) ||
      ((part.channels == mapper::Channels::Mid || part.channels == mapper::Channels::Side) && chans < 2))
    part.channels = mapper::Channels::All;
  graph_->setTrail(trail::trailPoints(heardSamples_.data(), got, chans, part, window));
  trailShown_ = true;
}

QString Transport::positionText(qint64 frame, qint64 frames, int rate) {
  if (rate <= 0) return QString();
  auto words = [](double seconds, bool tenths) {
    seconds = std::max(0.0, seconds);
    if (tenths) {
      // Tenths rounded down, so that the last tenth before a minute never reads "0:60.0".
      const qint64 t = static_cast<qint64>(seconds * 10.0);
      return QStringLiteral("%1:%2.%3").arg(t / 600).arg(t / 10 % 60, 2, 10, QLatin1Char('0')).arg(t % 10);
    }
    // The total is rounded to the nearest second, so 224.6 s reads "3:45". A position of 59.96 s
    // gives 599 tenths and reads "0:59.9".
    const qint64 s = static_cast<qint64>(seconds + 0.5);
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
  };
  return tr("%1 of %2").arg(words(double(frame) / rate, true), words(double(frames) / rate, false));
}

void Transport::load(const QSettings &settings) {
  loop_->setChecked(settings.value(SettingsKeys::loop, false).toBool());
  control_.setLoop(loop_->isChecked());
  const int ms = settings.value(SettingsKeys::trailMs, defaultTrailMs).toInt();
  const std::vector<int> &choices = trailChoices();
  // A stored length that is not on the menu, such as 300, falls back to 100 ms.
  setTrailMs(std::find(choices.begin(), choices.end(), ms) != choices.end() ? ms : defaultTrailMs);
}

void Transport::save(QSettings &settings) const {
  settings.setValue(SettingsKeys::loop, loop_->isChecked());
  settings.setValue(SettingsKeys::trailMs, trailMs_);
}
