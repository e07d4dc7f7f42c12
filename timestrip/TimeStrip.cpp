/*
 * Draws each channel's min/max band from the envelope, shades the selection, labels a time axis
 * and marks the playhead, all mapped between frames and pixel columns by frameAt and xAt. The
 * per-column min/max vectors in columns_ are built lazily on paint for the current width.
 * setEnvelope, setDuration and resizes drop them so the next paint rebuilds them. Mouse input runs
 * through press_: a left press becomes Down, then Dragging once it moves startDragDistance, and
 * the release turns it into selectionChanged or clicked. A double-click sets AfterDoubleClick so
 * that the release Qt sends after it is ignored.
 */
#include "TimeStrip.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "QtCompat.h"

namespace {

// Room between one tick's label and the next, in pixels.
constexpr int kLabelGap = 16;
// Length of a tick below the bands.
constexpr int kTick = 3;

} // namespace

TimeStrip::TimeStrip(QWidget *parent) : QWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void TimeStrip::setEnvelope(const analysis::Envelope &envelope) {
  envelope_ = envelope;
  dropColumns();
  update();
}

void TimeStrip::clearEnvelope() { setEnvelope(analysis::Envelope()); }

// Resets the selection to the whole, hides a playhead beyond the new length and cancels any press.
// The cached columns depend on frames_, so they are dropped too.
void TimeStrip::setDuration(qint64 frames, int rate) {
  frames_ = std::max<qint64>(frames, 0);
  rate_ = std::max(rate, 0);
  from_ = 0;
  to_ = frames_;
  if (playhead_ > frames_) playhead_ = -1;
  press_ = Press::None;
  dropColumns();
  update();
}

// For example (500, 100) with 300 frames becomes [100, 300).
void TimeStrip::setSelection(qint64 from, qint64 to) {
  if (from > to) std::swap(from, to);
  from_ = std::clamp<qint64>(from, 0, frames_);
  to_ = std::clamp<qint64>(to, 0, frames_);
  update();
}

// Returns before update() when nothing changes, so a player calling this often repaints only on
// real moves.
void TimeStrip::setPlayhead(qint64 frame) {
  frame = frame < 0 ? -1 : std::min(frame, frames_);
  if (frame == playhead_) return;
  playhead_ = frame;
  update();
}

// Truncates, so with 1000 frames over 400 pixels column 1 starts at frame 2 (2.5 rounded down),
// and x == width gives frames_.
qint64 TimeStrip::frameAt(int x) const {
  const int w = std::max(width(), 1);
  x = std::clamp(x, 0, w);
  return static_cast<qint64>(x) * frames_ / w;
}

int TimeStrip::xAt(qint64 frame) const {
  if (frames_ <= 0) return 0;
  frame = std::clamp<qint64>(frame, 0, frames_);
  // The column whose frames hold frame: the largest x with frameAt(x) <= frame.
  const qint64 w = std::max(width(), 1);
  // With 1000 frames over 400 pixels, frame 2 gives (3 * 400 - 1) / 1000 = 1, and frameAt(1) = 2
  // <= 2 < frameAt(2) = 5. Frame 1000 would give 400, which the min keeps at column 399.
  return static_cast<int>(std::min<qint64>(((frame + 1) * w - 1) / frames_, w - 1));
}

int TimeStrip::axisHeight() const {
  const int h = fontMetrics().height() + kTick + 1;
  // A strip too low for both keeps its bands.
  return height() >= h + 16 ? h : 0;
}

QRect TimeStrip::laneRect(int channel) const {
  const int chans = envelope_.chans();
  if (channel < 0 || channel >= chans) return {};
  const int bands = height() - axisHeight();
  // Integer division spreads the remainder: 100 pixels over 3 channels gives lanes at 0, 33 and
  // 66, the last one 34 high.
  const int top = bands * channel / chans, bottom = bands * (channel + 1) / chans;
  return QRect(0, top, width(), bottom - top);
}

double TimeStrip::tickStep(double seconds, int width, int labelWidth) {
  static const double steps[] = {0.01, 0.02, 0.05, 0.1,  0.2,  0.5,  1,    2,    5,     10,    15,
                                 30,   60,   120,  300,  600,  900,  1800, 3600, 7200,  18000, 36000};
  if (!(seconds > 0) || width <= 0) return 0;
  for (double step : steps) {
    if (step > seconds) break; // a 0 alone says nothing
    // Labels with decimals are wider: "0:01.5", "0:00.25".
    const int label = step < 0.1 ? labelWidth * 7 / 4 : step < 1 ? labelWidth * 3 / 2 : labelWidth;
    // For 60 s over 400 pixels with 30-pixel labels, step 5 is 33.3 pixels apart, short of the 46
    // needed, and step 10 is 66.7 pixels apart, so 10 is returned.
    if (step * width / seconds >= label + kLabelGap) return step;
  }
  return 0;
}

QString TimeStrip::timeLabel(double seconds, double step) {
  const int decimals = step < 0.1 ? 2 : step < 1 ? 1 : 0;
  const qint64 scale = decimals == 2 ? 100 : decimals == 1 ? 10 : 1;
  // Rounding to whole units before splitting carries into the seconds. For example 59.996 s at
  // step 0.05 gives 6000 units and "1:00.00", not "0:59.100".
  const qint64 units = std::llround(std::max(seconds, 0.0) * scale);
  const qint64 whole = units / scale, part = units % scale;
  const qint64 h = whole / 3600, m = whole / 60 % 60, s = whole % 60;
  QString text = h > 0 ? QString("%1:%2:%3").arg(h).arg(m, 2, 10, QChar('0')).arg(s, 2, 10, QChar('0'))
                       : QString("%1:%2").arg(m).arg(s, 2, 10, QChar('0'));
  if (decimals > 0) text += QString(".%1").arg(part, decimals, 10, QChar('0'));
  return text;
}

QSize TimeStrip::sizeHint() const { return QSize(400, 80); }

QSize TimeStrip::minimumSizeHint() const { return QSize(32, 60); }

void TimeStrip::resizeEvent(QResizeEvent *event) {
  // The columns were made for the old width.
  dropColumns();
  QWidget::resizeEvent(event);
}

void TimeStrip::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  const int w = width(), h = height();
  painter.fillRect(rect(), palette().color(QPalette::Base));
  if (w <= 0 || h <= 0) return;
  const int axis = axisHeight();
  const int bandsHeight = h - axis;

  // The bands: for each pixel column the smallest to the largest sample, at least one pixel
  // (silence is a line through the lane's middle).
  const int chans = envelope_.chans();
  if (frames_ > 0 && chans > 0) {
    // An empty cache (dropped) has a size that differs from chans, so this rebuilds one vector per
    // channel at the current width.
    if (columns_.size() != static_cast<size_t>(chans)) {
      columns_.resize(static_cast<size_t>(chans));
      for (int c = 0; c < chans; c++) columns_[static_cast<size_t>(c)] = envelope_.columns(c, 0, frames_, w);
    }
    const QColor band = palette().color(QPalette::Text);
    for (int c = 0; c < chans; c++) {
      const QRect lane = laneRect(c);
      if (lane.height() <= 0) continue;
      const double middle = lane.top() + lane.height() / 2.0, half = lane.height() / 2.0;
      const std::vector<analysis::MinMax> &cols = columns_[static_cast<size_t>(c)];
      // Stops at the shorter of the width and what the envelope returned.
      for (int x = 0; x < w && x < static_cast<int>(cols.size()); x++) {
        const analysis::MinMax &m = cols[static_cast<size_t>(x)];
        if (m.empty()) continue;
        const double hi = std::clamp<double>(m.max, -1.0, 1.0), lo = std::clamp<double>(m.min, -1.0, 1.0);
        int top = static_cast<int>(std::floor(middle - hi * half));
        int bottom = static_cast<int>(std::ceil(middle - lo * half));
        top = std::clamp(top, lane.top(), lane.bottom());
        // For a lane at 0 that is 40 high, max 0.5 and min -0.5 give rows 10 to 30. Keeping bottom
        // at least top + 1 makes silence a one-pixel line.
        bottom = std::clamp(bottom, top + 1, lane.bottom() + 1);
        painter.fillRect(QRect(x, top, 1, bottom - top), band);
      }
    }
  }

  // The selection, shaded over the bands while it is a part of the sound (or being dragged).
  if (frames_ > 0 && (press_ == Press::Dragging || !wholeSelected())) {
    qint64 from = from_, to = to_;
    // While dragging, the shade follows the mouse, not the stored selection.
    if (press_ == Press::Dragging) {
      from = frameAt(std::min(pressX_, dragX_));
      to = frameAt(std::max(pressX_, dragX_));
    }
    // The columns whose first frame lies in the selection: a drag from x0 to x1 shades x0 up
    // to x1 - 1 (and one column at least).
    const qint64 w64 = w;
    // Rounds up to the first column whose first frame is in the selection: from 5 of 1000 frames
    // over 400 pixels gives (2000 + 999) / 1000 = 2.
    const int left = static_cast<int>((from * w64 + frames_ - 1) / frames_);
    const int right = std::max(left, static_cast<int>((to * w64 + frames_ - 1) / frames_) - 1);
    QColor shade = palette().color(QPalette::Highlight);
    shade.setAlpha(90);
    painter.fillRect(QRect(left, 0, right - left + 1, bandsHeight), shade);
  }

  // The axis: a line under the bands, ticks and their times.
  if (axis > 0 && frames_ > 0 && rate_ > 0) {
    const QColor ink = palette().color(QPalette::WindowText);
    painter.setPen(ink);
    painter.drawLine(0, bandsHeight, w - 1, bandsHeight);
    const double seconds = static_cast<double>(frames_) / rate_;
    const QFontMetrics fm = fontMetrics();
    // The width of the full length as a whole-second label stands for all labels; tickStep widens
    // it for steps that show decimals.
    const int labelWidth = fm.horizontalAdvance(timeLabel(seconds, 1.0));
    const double step = tickStep(seconds, w, labelWidth);
    if (step > 0) {
      for (qint64 i = 0;; i++) {
        const double t = static_cast<double>(i) * step;
        if (t > seconds) break;
        // A tick at the very end would land at x == w, so it is kept on the last column.
        const int x = std::min(static_cast<int>(std::lround(t / seconds * w)), w - 1);
        painter.drawLine(x, bandsHeight, x, bandsHeight + kTick);
        const QString label = timeLabel(t, step);
        const int lw = fm.horizontalAdvance(label);
        // Centred on its tick, but kept inside the strip; one that would run off the right
        // edge is left out.
        const int lx = std::max(0, x - lw / 2);
        if (lx + lw > w) continue;
        painter.drawText(QRect(lx, bandsHeight + kTick, lw, h - bandsHeight - kTick), Qt::AlignLeft | Qt::AlignVCenter, label);
      }
    }
  }

  // The playhead, over everything.
  if (playhead_ >= 0 && frames_ > 0) {
    const int x = xAt(playhead_);
    painter.fillRect(QRect(x, 0, 1, h), palette().color(QPalette::Highlight));
  }
}

void TimeStrip::mousePressEvent(QMouseEvent *event) {
  // Right clicks and presses on an empty strip go to QWidget, and press_ stays as it was.
  if (event->button() != Qt::LeftButton || frames_ <= 0) {
    QWidget::mousePressEvent(event);
    return;
  }
  press_ = Press::Down;
  pressX_ = dragX_ = QtCompat::eventPos(event).x();
}

void TimeStrip::mouseMoveEvent(QMouseEvent *event) {
  if (press_ != Press::Down && press_ != Press::Dragging) return;
  dragX_ = QtCompat::eventPos(event).x();
  // Once Dragging, the state stays Dragging even if the mouse comes back within the distance.
  if (press_ == Press::Down && std::abs(dragX_ - pressX_) >= QApplication::startDragDistance()) press_ = Press::Dragging;
  if (press_ == Press::Dragging) update();
}

void TimeStrip::mouseReleaseEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton) return;
  const Press was = press_;
  press_ = Press::None;
  // AfterDoubleClick lands here, so the release that ends a double-click neither clicks nor
  // selects.
  if (was != Press::Down && was != Press::Dragging) return; // the end of a double-click, or none
  const int x = QtCompat::eventPos(event).x();
  const qint64 from = frameAt(std::min(pressX_, x)), to = frameAt(std::max(pressX_, x));
  // The release position is checked again in case no move event crossed the distance. A drag that
  // covers no whole frame (to == from) falls through to a click.
  const bool drag = was == Press::Dragging || std::abs(x - pressX_) >= QApplication::startDragDistance();
  if (drag && to > from) {
    from_ = from;
    to_ = to;
    update();
    emit selectionChanged(from_, to_);
    return;
  }
  update();
  // The click reports the frame where the button went down, not where it was let go.
  emit clicked(frameAt(pressX_));
}

void TimeStrip::mouseDoubleClickEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton) return;
  // selectWhole repaints, which also clears any drag shading.
  press_ = Press::AfterDoubleClick;
  selectWhole();
}

void TimeStrip::keyPressEvent(QKeyEvent *event) {
  if (event->key() != Qt::Key_Escape) {
    QWidget::keyPressEvent(event);
    return;
  }
  press_ = Press::None;
  selectWhole();
}

// Repaints even when nothing changes, to clear a drag's shading. The signal is emitted only when
// the selection really changes.
void TimeStrip::selectWhole() {
  update();
  if (wholeSelected()) return;
  from_ = 0;
  to_ = frames_;
  emit selectionChanged(from_, to_);
}
