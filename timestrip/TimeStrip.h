// The time strip: each channel's envelope over the whole sound as a filled band (the smallest
// to the largest sample under each pixel column), channels stacked from the first at the top,
// a time axis in m:ss below them, the selection shaded and a playhead.
//
// Frames and pixels: the strip's full width shows frames 0 .. frames(); pixel column x starts
// at frame x * frames() / width() (frameAt), and a drag between two x positions selects
// frameAt(left) up to, not including, frameAt(right). Dragging selects and emits
// selectionChanged when the button is let go; a click without a drag emits clicked instead
// (room for "a click sets the play position"); a double-click or Escape selects the whole sound
// again and says so. setSelection shows a selection without a signal: the owner's own choice.
#pragma once

#include <QWidget>

#include <vector>

#include "Envelope.h"

class TimeStrip : public QWidget {
  Q_OBJECT

public:
  explicit TimeStrip(QWidget *parent = nullptr);

  // The envelope drawn (copied; a few hundred kilobytes at most); an empty one draws no bands.
  void setEnvelope(const analysis::Envelope &envelope);
  void clearEnvelope();
  const analysis::Envelope &envelope() const { return envelope_; }

  // The length shown and the rate its axis is labelled in. Sets the selection to the whole.
  void setDuration(qint64 frames, int rate);
  qint64 frames() const { return frames_; }
  int rate() const { return rate_; }

  // Shows [from, to) as the selection (clamped, ordered), with no signal. The whole sound is
  // shown unshaded.
  void setSelection(qint64 from, qint64 to);
  qint64 selectionFrom() const { return from_; }
  qint64 selectionTo() const { return to_; }
  bool wholeSelected() const { return from_ <= 0 && to_ >= frames_; }

  // The playhead at frame, or hidden with -1.
  void setPlayhead(qint64 frame);
  qint64 playhead() const { return playhead_; }

  // The frame at the left edge of pixel column x (x from 0 to width(), clamped).
  qint64 frameAt(int x) const;
  // The pixel column that shows frame.
  int xAt(qint64 frame) const;
  // Where channel's band is drawn (its lane: the band spans its height at full scale).
  QRect laneRect(int channel) const;

  // The spacing of the axis's ticks, in seconds, for a sound of `seconds` shown over `width`
  // pixels, a whole-second label being `labelWidth` wide: the smallest of 1, 2, 5, 10, 15, 30 s,
  // 1, 2, 5, 10, 15, 30 min, 1, 2, 5, 10 h (and 0.5 s down to 0.01 s, whose labels are wider by
  // their decimals) that leaves a label and a gap between ticks; 0 when none up to the length
  // of the sound fits.
  static double tickStep(double seconds, int width, int labelWidth);
  // A tick's label: m:ss, h:mm:ss from an hour, with the tenths or hundredths a step needs.
  static QString timeLabel(double seconds, double step);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

signals:
  void selectionChanged(qint64 fromFrame, qint64 toFrame);
  void clicked(qint64 frame);

protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;

private:
  int axisHeight() const;
  void selectWhole();
  void dropColumns() { columns_.clear(); }

  analysis::Envelope envelope_;
  qint64 frames_ = 0;
  int rate_ = 0;
  qint64 from_ = 0, to_ = 0;
  qint64 playhead_ = -1;

  // The mouse: where the button went down, and whether it has moved far enough to be a drag.
  enum class Press { None, Down, Dragging, AfterDoubleClick };
  Press press_ = Press::None;
  int pressX_ = 0;
  int dragX_ = 0;

  // Each channel's columns for the current width, made when first drawn.
  std::vector<std::vector<analysis::MinMax>> columns_;
};
