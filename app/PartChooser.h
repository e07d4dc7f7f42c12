// PartChooser: the window's choices of the part of the sound a map is counted from and of how
// much room the graph gets, with their View menu entries and their settings:
//   Time strip        the strip of the sound's envelope in the graph dock (on at first)
//   Channel           all (every channel, as always), 1..N, and mid and side for two or more
//   Delay...          tau, 1 to mapper::kMaxDelay samples, shown also in milliseconds
//   Suggest delay     the first minimum of the mutual information over the selection's
//                     channel (mid for every channel of a stereo sound), offered as
//                     "Use suggested delay" and told in the status bar
//   Graph only        the two top docks hidden, so that the graph gets the window
//   Full screen (F11)
// The range itself is the time strip's selection, which the window holds.
#pragma once

#include <QObject>
#include <QString>

#include "DelaySuggestion.h"
#include "SoundPart.h"

class QAction;
class QActionGroup;
class QMainWindow;
class QMenu;
class QSettings;
class QWidget;

class PartChooser : public QObject {
  Q_OBJECT

public:
  // Adds its entries to the end of viewMenu. topDocks are hidden by Graph only.
  PartChooser(QMainWindow *window, QMenu *viewMenu, QList<QWidget *> topDocks);

  // The channel and the delay chosen (the range is left whole: the window's to set).
  mapper::SoundPart part() const;
  // Chooses them as the menu would, with partChanged when they change.
  void setChannel(const mapper::SoundPart &channel);
  void setDelay(int delay);
  int delay() const { return delay_; }

  // The current file's channel count and rate: the Channel menu offers 1..chans (mid and side
  // from two), the delay's milliseconds are at that rate.
  void setSound(int chans, int rate);

  // A delay suggested for the current selection: offered in the menu until the next request.
  void offerSuggestion(const analysis::DelaySuggestion &suggestion);

  QAction *timeStripAction() const { return timeStrip_; }
  QAction *suggestAction() const { return suggest_; }
  QAction *useSuggestedAction() const { return useSuggested_; }
  QAction *graphOnlyAction() const { return graphOnly_; }
  QAction *fullScreenAction() const { return fullScreen_; }
  QMenu *channelMenu() const { return channelMenu_; }

  // "1.23 ms" for a delay at the current rate (44.1 kHz before any sound).
  QString milliseconds(int delay) const;

  // Under the settings keys of SettingsKeys.h; absent keys keep the first launch's choices.
  void load(const QSettings &settings);
  void save(QSettings &settings) const;

signals:
  // The channel or the delay changed: the map is to be counted again.
  void partChanged();
  // Suggest delay was chosen.
  void suggestRequested();

private:
  void rebuildChannelMenu();
  void askDelay();
  void applyGraphOnly(bool on);
  void applyFullScreen(bool on);

  QMainWindow *window_;
  QList<QWidget *> topDocks_;
  mapper::SoundPart channel_; // channels and channel only
  int delay_ = 1;
  int chans_ = 0;
  int rate_ = 0;
  int suggested_ = 0;

  QAction *timeStrip_;
  QMenu *channelMenu_;
  QActionGroup *channelGroup_;
  QAction *delayAction_;
  QAction *suggest_;
  QAction *useSuggested_;
  QAction *graphOnly_;
  QAction *fullScreen_;
};
