/*
 * Builds the View menu's part and display choices on the window given to its constructor, and
 * holds the chosen channel and delay that part() hands out together. The channel entries, the
 * delay dialog, setChannel and setDelay emit partChanged only when the value actually changes;
 * Suggest delay emits suggestRequested. setSound passes in the current file's channel count and
 * rate, which decide which channel entries are enabled and how a delay reads in milliseconds.
 * offerSuggestion arms or disarms Use suggested delay. load and save carry the choices and the
 * three toggles through QSettings, and load does it without emitting partChanged.
 */
#include "PartChooser.h"

#include <QActionGroup>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QSettings>
#include <QSpinBox>
#include <QVBoxLayout>

#include "SettingsKeys.h"

// Every action is added to viewMenu in this order, and the object owns the group and lambdas,
// parented to the window.
PartChooser::PartChooser(QMainWindow *window, QMenu *viewMenu, QList<QWidget *> topDocks)
    : QObject(window), window_(window), topDocks_(topDocks) {
  viewMenu->addSeparator();
  timeStrip_ = viewMenu->addAction(tr("Time strip"));
  timeStrip_->setObjectName(QStringLiteral("actiontimeStrip"));
  timeStrip_->setCheckable(true);
  timeStrip_->setChecked(true);
  timeStrip_->setToolTip(tr("Show each channel's envelope over time; drag on it to map a part of the sound"));

  channelMenu_ = viewMenu->addMenu(tr("Channel"));
  channelMenu_->setObjectName(QStringLiteral("menuchannel"));
  channelMenu_->menuAction()->setToolTip(tr("Which channel the map counts: all, one, their mid or their side"));
  channelGroup_ = new QActionGroup(this);
  // The group has checked the entry already: the menu stays as it is (rebuilding it here would
  // delete the very action that is being triggered).
  connect(channelGroup_, &QActionGroup::triggered, this, [this](QAction *a) {
    mapper::SoundPart p;
    if (!mapper::parseChannel(a->data().toString().toStdString(), p)) return;
    // Both the mode and the index are compared, so picking the already chosen entry again emits
    // nothing.
    const bool changed = p.channels != channel_.channels || p.channel != channel_.channel;
    channel_.channels = p.channels;
    channel_.channel = p.channel;
    if (changed) emit partChanged();
  });
  rebuildChannelMenu();

  delayAction_ = viewMenu->addAction(QString());
  delayAction_->setObjectName(QStringLiteral("actiondelay"));
  delayAction_->setToolTip(tr("The delay between a point's three samples, s[n], s[n+d], s[n+2d]"));
  connect(delayAction_, &QAction::triggered, this, &PartChooser::askDelay);
  suggest_ = viewMenu->addAction(tr("Suggest delay"));
  suggest_->setObjectName(QStringLiteral("actionsuggestDelay"));
  suggest_->setToolTip(tr("Find the first minimum of the mutual information between s[n] and s[n+d] over the part shown"));
  connect(suggest_, &QAction::triggered, this, &PartChooser::suggestRequested);
  useSuggested_ = viewMenu->addAction(tr("Use suggested delay"));
  useSuggested_->setObjectName(QStringLiteral("actionuseSuggestedDelay"));
  useSuggested_->setToolTip(tr("Map with the delay the last suggestion found"));
  useSuggested_->setEnabled(false);
  // suggested_ is 0 when the last suggestion found nothing, so this does nothing then, even if the
  // entry was still enabled.
  connect(useSuggested_, &QAction::triggered, this, [this] {
    if (suggested_ > 0) setDelay(suggested_);
  });

  viewMenu->addSeparator();
  graphOnly_ = viewMenu->addAction(tr("Graph only"));
  graphOnly_->setObjectName(QStringLiteral("actiongraphOnly"));
  graphOnly_->setToolTip(tr("Hide the folder and info panels so that the graph gets the window"));
  graphOnly_->setCheckable(true);
  connect(graphOnly_, &QAction::toggled, this, &PartChooser::applyGraphOnly);
  fullScreen_ = viewMenu->addAction(tr("Full screen"));
  fullScreen_->setObjectName(QStringLiteral("actionfullScreen"));
  fullScreen_->setToolTip(tr("Show the window on the whole screen (F11)"));
  fullScreen_->setCheckable(true);
  fullScreen_->setShortcut(QKeySequence(Qt::Key_F11));
  // Reached from anywhere in the window, the menu bar hidden or not.
  fullScreen_->setShortcutContext(Qt::ApplicationShortcut);
  window_->addAction(fullScreen_);
  connect(fullScreen_, &QAction::toggled, this, &PartChooser::applyFullScreen);
  // This gives the delay action its text; nothing outside can be connected to partChanged yet, so
  // any emission here goes unheard.
  setDelay(1);
}

mapper::SoundPart PartChooser::part() const {
  mapper::SoundPart p = channel_;
  p.delay = delay_;
  return p;
}

void PartChooser::setChannel(const mapper::SoundPart &c) {
  // The index counts only in One mode, and it is stored as 0 otherwise, so switching from mid to
  // mid with a stale index emits nothing.
  const bool changed = c.channels != channel_.channels || (c.channels == mapper::Channels::One && c.channel != channel_.channel);
  channel_.channels = c.channels;
  channel_.channel = c.channels == mapper::Channels::One ? c.channel : 0;
  rebuildChannelMenu();
  if (changed) emit partChanged();
}

void PartChooser::setDelay(int delay) {
  // Out-of-range input is clamped, not refused: 0 becomes 1 and anything above kMaxDelay becomes
  // kMaxDelay, and the clamped value is what is compared.
  delay = qBound(1, delay, mapper::kMaxDelay);
  const bool changed = delay != delay_;
  delay_ = delay;
  delayAction_->setText(tr("Delay: %1 (%2)\u2026").arg(delay_).arg(milliseconds(delay_)));
  if (changed) emit partChanged();
}

void PartChooser::setSound(int chans, int rate) {
  chans_ = chans;
  rate_ = rate;
  rebuildChannelMenu();
  // The label is redrawn because the millisecond value depends on the new rate; the delay in
  // samples stays the same.
  delayAction_->setText(tr("Delay: %1 (%2)\u2026").arg(delay_).arg(milliseconds(delay_)));
}

QString PartChooser::milliseconds(int delay) const {
  // Before any file is known (rate_ 0), 44100 is assumed, so a delay of 441 reads "10.00 ms"; at
  // 48000, a delay of 48 reads "1.00 ms".
  const int rate = rate_ > 0 ? rate_ : 44100;
  return tr("%1 ms").arg(1000.0 * delay / rate, 0, 'f', 2);
}

void PartChooser::offerSuggestion(const analysis::DelaySuggestion &s) {
  // Any answer other than Found clears the offer, which disables the entry and restores its bare
  // text.
  suggested_ = s.answer == analysis::DelayAnswer::Found ? s.delay : 0;
  useSuggested_->setEnabled(suggested_ > 0);
  useSuggested_->setText(suggested_ > 0 ? tr("Use suggested delay: %1 (%2)").arg(suggested_).arg(milliseconds(suggested_))
                                        : tr("Use suggested delay"));
}

void PartChooser::rebuildChannelMenu() {
  // The actions are taken out of the group before they are deleted; deleting a QAction also
  // removes it from the menu.
  for (QAction *a : channelGroup_->actions()) {
    channelGroup_->removeAction(a);
    delete a;
  }
  const QString chosen = QString::fromStdString(mapper::channelName(channel_));
  auto add = [this, &chosen](const QString &text, const QString &name, bool enabled) {
    QAction *a = channelMenu_->addAction(text);
    a->setData(name);
    a->setToolTip(tr("Count %1 in the map").arg(text));
    a->setObjectName(QStringLiteral("actionchannel_") + name);
    a->setCheckable(true);
    a->setChecked(name == chosen);
    // The checked entry stays enabled even when the file lacks it, so the choice stays visible and
    // selectable.
    a->setEnabled(enabled || name == chosen);
    channelGroup_->addAction(a);
  };
  add(tr("All (each channel counted apart, in one map)"), QStringLiteral("all"), true);
  // Entries run up to the larger of the file's channels and the chosen channel: with chans_ 2 and
  // channel index 4 chosen, Channels 1 to 5 are listed, and 3 to 5 are marked as not in this file
  // and disabled unless checked.
  const int shown = qMax(chans_, channel_.channels == mapper::Channels::One ? channel_.channel + 1 : 0);
  for (int c = 1; c <= qMin(shown, 64); c++)
    add(c <= chans_ || chans_ == 0 ? tr("Channel %1").arg(c) : tr("Channel %1 (not in this file: all counted)").arg(c),
        QString::number(c), c <= chans_);
  // Only 64 numbered entries are made, so a chosen channel past them gets one extra entry of its
  // own.
  if (shown > 64 && channel_.channels == mapper::Channels::One && channel_.channel >= 64)
    add(tr("Channel %1").arg(channel_.channel + 1), chosen, channel_.channel < chans_);
  // With chans_ 0, no file's count is known, so mid and side stay enabled and the numbered labels
  // carry no note.
  add(tr("Mid (L+R)/2"), QStringLiteral("mid"), chans_ >= 2 || chans_ == 0);
  add(tr("Side (L\u2212R)/2"), QStringLiteral("side"), chans_ >= 2 || chans_ == 0);
}

void PartChooser::askDelay() {
  QDialog dialog(window_);
  dialog.setWindowTitle(tr("Delay"));
  auto *layout = new QVBoxLayout(&dialog);
  layout->addWidget(new QLabel(tr("Points (s[n], s[n+\u03c4], s[n+2\u03c4]), \u03c4 in samples:"), &dialog));
  auto *spin = new QSpinBox(&dialog);
  spin->setObjectName(QStringLiteral("delaySpin"));
  spin->setRange(1, mapper::kMaxDelay);
  spin->setValue(delay_);
  layout->addWidget(spin);
  auto *ms = new QLabel(&dialog);
  // The label shows milliseconds at the current rate while the value is spun; the connection ends
  // with the dialog.
  auto showMs = [this, ms](int v) { ms->setText(milliseconds(v)); };
  showMs(delay_);
  connect(spin, QOverload<int>::of(&QSpinBox::valueChanged), &dialog, showMs);
  layout->addWidget(ms);
  auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(buttons);
  // Cancel keeps the old delay; on OK, setDelay clamps the value and emits only if it changed.
  if (dialog.exec() == QDialog::Accepted) setDelay(spin->value());
}

void PartChooser::applyGraphOnly(bool on) {
  // Graph only hides every dock passed to the constructor and shows them again when turned off.
  for (QWidget *dock : topDocks_) dock->setVisible(!on);
}

void PartChooser::applyFullScreen(bool on) {
  // Only the full-screen bit is set or cleared, so a maximized state survives leaving full screen.
  if (on)
    window_->setWindowState(window_->windowState() | Qt::WindowFullScreen);
  else
    window_->setWindowState(window_->windowState() & ~Qt::WindowFullScreen);
}

// A remembered on/off choice: a clear yes or no, else the first launch's.
static bool storedBool(const QSettings &settings, const char *key, bool absent) {
  // A stored value is read as text, so "True " counts as true, while "yes", an empty string or a
  // missing key gives the absent default.
  const QString text = settings.value(key).toString().trimmed().toLower();
  if (text == QLatin1String("true") || text == QLatin1String("1")) return true;
  if (text == QLatin1String("false") || text == QLatin1String("0")) return false;
  return absent;
}

void PartChooser::load(const QSettings &settings) {
  // Only this object's signals are blocked: partChanged stays silent, but the actions' toggled
  // signals still run applyGraphOnly and applyFullScreen.
  const QSignalBlocker quiet(this);
  mapper::SoundPart c;
  if (mapper::parseChannel(settings.value(SettingsKeys::channel).toString().toStdString(), c)) setChannel(c);
  bool ok = false;
  const int d = settings.value(SettingsKeys::delay).toInt(&ok);
  // A missing or non-numeric delay keeps the current one.
  if (ok) setDelay(d);
  timeStrip_->setChecked(storedBool(settings, SettingsKeys::timeStrip, true));
  graphOnly_->setChecked(storedBool(settings, SettingsKeys::graphOnly, false));
  fullScreen_->setChecked(storedBool(settings, SettingsKeys::fullScreen, false));
}

void PartChooser::save(QSettings &settings) const {
  // The channel is written as channelName's text, which load reads back through parseChannel.
  settings.setValue(SettingsKeys::channel, QString::fromStdString(mapper::channelName(channel_)));
  settings.setValue(SettingsKeys::delay, delay_);
  settings.setValue(SettingsKeys::timeStrip, timeStrip_->isChecked());
  settings.setValue(SettingsKeys::graphOnly, graphOnly_->isChecked());
  settings.setValue(SettingsKeys::fullScreen, fullScreen_->isChecked());
}
