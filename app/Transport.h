// Transport: the window's playback in step with the picture.
//
//   where play starts   the selection's start, or the frame last clicked on the time strip while
//                       stopped (the cue, shown by the playhead while stopped)
//   Loop                the tool bar's second button (Ctrl+L): the selection repeats without a gap
//   the playhead        on the time strip, where the listener is, 30 times a second while playing;
//                       a click on the strip while playing moves playback there
//   the position        in the status bar while playing: "0:12.3 of 3:45"
//   View > Trail        off, or the last 20 to 1,000 ms heard lit over the map (100 ms at first),
//                       with the channel and delay the map is counted with
// Each choice is remembered. The playback thread and this class share only a PlayControl, whose
// every member is thread-safe: the heard position and the frames heard last come from it.
#pragma once

#include <QObject>
#include <QTimer>

#include <vector>

#include "PlayControl.h"
#include "SoundPart.h"

class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QSettings;
class QStatusBar;
class QToolBar;
class TimeStrip;
class Zeverudiv3IRiduri;

class Transport : public QObject {
  Q_OBJECT

public:
  // Adds Loop to toolBar after playAction, the Trail menu to the end of viewMenu and the
  // position label to statusBar; follows `control` while playing. The widgets outlive it.
  Transport(QObject *parent, QToolBar *toolBar, QAction *playAction, QMenu *viewMenu, QStatusBar *statusBar,
            TimeStrip *strip, Zeverudiv3IRiduri *graph, PlayControl &control);

  // The sound on show: its length and rate (the position's words, the trail's length in frames).
  void setSound(qint64 frames, int rate);
  // The selection played: [from, to), to -1 for the end. The cue goes back to its start.
  void setSelection(qint64 from, qint64 to);
  // The channel and delay the trail is drawn with (the map's).
  void setPart(const mapper::SoundPart &part);

  // Where the next play starts (within the selection) and what it plays.
  qint64 startFrame() const;
  qint64 selectionFrom() const { return from_; }
  qint64 selectionTo() const { return to_; }

  // Playback began (the thread was started with control reset) or ended: the playhead, the
  // position and the trail follow from one to the other.
  void started();
  void stopped();
  bool following() const { return timer_.isActive(); }

  QAction *loopAction() const { return loop_; }
  // The trail's length in ms, 0 when off.
  int trailMs() const { return trailMs_; }
  void setTrailMs(int ms);

  // The position as the status bar words it: "m:ss.s of m:ss".
  static QString positionText(qint64 frame, qint64 frames, int rate);

  void load(const QSettings &settings);
  void save(QSettings &settings) const;

  // The trail lengths View > Trail offers, in ms (0: off).
  static const std::vector<int> &trailChoices();
  static constexpr int defaultTrailMs = 100;

private:
  void stripClicked(qint64 frame);
  void tick();
  void showTrail(qint64 heard);

  PlayControl &control_;
  TimeStrip *strip_;
  Zeverudiv3IRiduri *graph_;
  QLabel *position_;
  QAction *loop_;
  QActionGroup *trailGroup_;
  QTimer timer_;
  qint64 frames_ = 0;
  int rate_ = 0;
  qint64 from_ = 0, to_ = -1;
  qint64 cue_ = -1; // -1: the selection's start
  mapper::SoundPart part_;
  int trailMs_ = defaultTrailMs;
  bool trailShown_ = false;
  std::vector<double> heardSamples_; // reused from tick to tick
};
