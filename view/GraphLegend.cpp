/*
 * Paints the colour legend into a QImage: caption lines, a red-to-cyan bar, and tick marks with
 * counts in the locale's format. barIn and rowOf derive the bar's place and each count's row from
 * the font metrics and pixelScale, so image() and any caller agree on the geometry. ticks picks
 * which counts to name, and positionOf maps a count to 0..1 along the bar. paintOver and
 * drawWithGL both consult fitsIn and placeIn, so a saved image and the widget show the legend in
 * the same corner, or not at all.
 */
#include "GraphLegend.h"

#include <algorithm>
#include <cmath>

#include <QFont>
#include <QFontMetrics>
#include <QLocale>
#include <QPainter>
#include <QStringList>

#include <GL/gl.h>

#include "ColorScale.h"
#include "LogScale.h"

namespace GraphLegend {

namespace {

// Sizes on screen, in pixels (times pixelScale in a larger image).
constexpr int kPad = 6;
constexpr int kFontPixels = 11;
constexpr int kBarWidth = 12;
constexpr int kBarHeight = 72;
constexpr int kTickLength = 4;
constexpr int kMargin = 6;

// Scaling the pixel size by `scale` keeps the text in proportion in a larger image.
QFont legendFont(int scale) {
  QFont font;
  font.setPixelSize(kFontPixels * scale);
  return font;
}

QString scaleName(ColourBy by) {
  return by == ColourBy::Logarithm ? QStringLiteral("log of count") : QStringLiteral("count");
}

// The scale's name is always the last line, so even an empty caption yields one line.
QStringList textLines(const LegendFacts &facts) {
  QStringList lines;
  if (!facts.caption.isEmpty()) lines = facts.caption.split(QLatin1Char('\n'));
  lines << scaleName(facts.colourBy);
  return lines;
}

// The widest a caption line grows before it is cut short with an ellipsis.
constexpr int kMaxTextWidth = 240;

} // namespace

// Count, maxCount 10: half 5 gives {1, 5, 10}. Log, maxCount 150: 10 sits at about 0.46 and is
// kept, while 100 sits at about 0.92 and is dropped, giving {1, 10, 150}. With maxCount 1 the
// result is just {1}.
std::vector<int> ticks(int maxCount, ColourBy by) {
  std::vector<int> t;
  if (maxCount < 1) return t;
  t.push_back(1);
  if (by == ColourBy::Count) {
    const int half = (maxCount + 1) / 2;
    if (half > 1 && half < maxCount) t.push_back(half);
  } else {
    // `p` is a long long so that multiplying by ten cannot overflow an int when maxCount is near
    // its top.
    for (long long p = 10; p < maxCount; p *= 10)
      // A power of ten too near the top would print over it.
      if (positionOf(static_cast<double>(p), maxCount, by) < 0.8f) t.push_back(static_cast<int>(p));
  }
  if (maxCount > 1) t.push_back(maxCount);
  return t;
}

float positionOf(double count, int maxCount, ColourBy by) {
  // With a highest count of 1 or less, every count sits at the top of the scale.
  if (maxCount <= 1) return 1.0f;
  if (by == ColourBy::Logarithm) {
    if (count <= 1.0) return 0.0f;
    // log(count) / log(maxCount): with maxCount 1000, a count of 10 sits at 1/3.
    return static_cast<float>(std::min(1.0, std::log(count) / std::log(static_cast<double>(maxCount))));
  }
  return static_cast<float>(std::min(1.0, std::max(0.0, count / maxCount)));
}

unsigned colourOf(int count, int maxCount, ColourBy by) {
  // The very functions the map and the scene colour points with.
  if (by == ColourBy::Logarithm) return LogScaleColor(count, maxCount);
  return ColorScaleRGB(0xFF0000, 0x00FFFF, static_cast<float>(count) / static_cast<float>(maxCount));
}

QRect barIn(const LegendFacts &facts, int pixelScale) {
  const int s = std::max(pixelScale, 1);
  const QFontMetrics metrics(legendFont(s));
  const int lines = textLines(facts).size();
  // Half a line of room above the bar for its top label.
  const int top = kPad * s + lines * metrics.lineSpacing() + metrics.height() / 2;
  return QRect(kPad * s, top, kBarWidth * s, kBarHeight * s);
}

int rowOf(const LegendFacts &facts, double count, int pixelScale) {
  const QRect bar = barIn(facts, pixelScale);
  const float p = positionOf(count, facts.maxCount, facts.colourBy);
  // Position 1 maps to bar.top() and 0 to bar.bottom(). With a 72-row bar, 0.5 gives round(35.5) =
  // 36 rows above the bottom.
  return bar.bottom() - static_cast<int>(std::lround(p * static_cast<float>(bar.height() - 1)));
}

QImage image(const LegendFacts &facts, int pixelScale) {
  if (facts.maxCount < 1) return QImage();
  const int s = std::max(pixelScale, 1);
  const QFont font = legendFont(s);
  const QFontMetrics metrics(font);
  const QStringList lines = textLines(facts);
  const QRect bar = barIn(facts, s);
  const std::vector<int> counts = ticks(facts.maxCount, facts.colourBy);
  QStringList labels;
  int labelWidth = 0;
  for (int c : counts) {
    labels << QLocale().toString(c);
    // Every label starts at barRight, so the column is as wide as its widest label.
    labelWidth = std::max(labelWidth, metrics.horizontalAdvance(labels.back()));
  }
  int textWidth = 0;
  QStringList shown;
  for (const QString &line : lines) {
    // A line wider than kMaxTextWidth * s is shortened in the middle.
    shown << metrics.elidedText(line, Qt::ElideMiddle, kMaxTextWidth * s);
    textWidth = std::max(textWidth, metrics.horizontalAdvance(shown.back()));
  }
  // The label column starts one pixel past the bar, after the tick and a gap of 2 * s.
  const int barRight = bar.right() + 1 + kTickLength * s + 2 * s;
  // The image is wide enough for both the label column and the widest caption line.
  const int width = std::max(barRight + labelWidth, kPad * s + textWidth) + kPad * s;
  // Half a line below the bar leaves room for the lowest label, which is centred on its row.
  const int height = bar.bottom() + 1 + metrics.height() / 2 + kPad * s;

  QImage out(width, height, QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&out);
  painter.setRenderHint(QPainter::Antialiasing, false);
  // An opaque ground, the graph's own black: the text reads over any points behind it, and the
  // widget (with GL) and a saved image (with a painter) lay the very same pixels down.
  out.fill(Qt::black);
  // The scale, one row per position: the top row is the highest count.
  for (int y = bar.top(); y <= bar.bottom(); y++) {
    // The max() keeps a one-row bar from dividing by zero.
    const float p = static_cast<float>(bar.bottom() - y) / static_cast<float>(std::max(bar.height() - 1, 1));
    // Both scales run from red to cyan; they differ in the counts placed along them.
    const unsigned rgb = ColorScaleRGB(0xFF0000, 0x00FFFF, facts.maxCount <= 1 ? 1.0f : p);
    painter.fillRect(QRect(bar.left(), y, bar.width(), 1), QColor::fromRgb(rgb));
  }
  painter.setFont(font);
  painter.setPen(QColor(230, 230, 230));
  int y = kPad * s;
  for (const QString &line : shown) {
    painter.drawText(QRect(kPad * s, y, width - 2 * kPad * s, metrics.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter,
                     line);
    y += metrics.lineSpacing();
  }
  for (size_t i = 0; i < counts.size(); i++) {
    const int row = rowOf(facts, counts[i], s);
    // The tick is s pixels thick, from the bar's right edge outwards.
    painter.fillRect(QRect(bar.right() + 1, row, kTickLength * s, s), QColor(230, 230, 230));
    const QRect box(barRight, row - metrics.height() / 2, labelWidth, metrics.height());
    painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, labels[static_cast<int>(i)]);
  }
  painter.end();
  return out;
}

QPoint placeIn(QSize view, QSize legend, int pixelScale) {
  const int margin = kMargin * std::max(pixelScale, 1);
  // x keeps the margin from the right edge but never goes below 0. y is the margin unless the view
  // is too short, in which case the legend moves up to fit.
  return QPoint(std::max(0, view.width() - legend.width() - margin), std::min(margin, std::max(0, view.height() - legend.height())));
}

bool fitsIn(QSize view, QSize legend, int pixelScale) {
  const int margin = kMargin * std::max(pixelScale, 1);
  // The legend plus both margins must fit within half the view's width.
  return !legend.isEmpty() && legend.width() + 2 * margin <= view.width() / 2 &&
         legend.height() + 2 * margin <= view.height();
}

void paintOver(QImage &target, const LegendFacts &facts, int pixelScale) {
  const QImage legend = image(facts, pixelScale);
  if (legend.isNull() || !fitsIn(target.size(), legend.size(), pixelScale)) return;
  QPainter painter(&target);
  painter.drawImage(placeIn(target.size(), legend.size(), pixelScale), legend);
}

void drawWithGL(const QImage &legend, int pixelScale) {
  if (legend.isNull()) return;
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  const QSize view(viewport[2], viewport[3]);
  if (!fitsIn(view, legend.size(), pixelScale)) return;
  const QPoint at = placeIn(view, legend.size(), pixelScale);
  // GL counts rows upwards; RGBA bytes, premultiplied, as glDrawPixels reads them.
  const QImage rows = legend.convertToFormat(QImage::Format_RGBA8888_Premultiplied).mirrored();
  const GLboolean depth = glIsEnabled(GL_DEPTH_TEST);
  const GLboolean fog = glIsEnabled(GL_FOG);
  const GLboolean blend = glIsEnabled(GL_BLEND);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_FOG);
  glEnable(GL_BLEND);
  // This is the blend for premultiplied alpha. On the legend's opaque black ground it simply
  // replaces the pixels.
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  // Bottom-left origin in pixels, so the raster position below is in window rows counted upwards.
  glOrtho(0.0, view.width(), 0.0, view.height(), -1.0, 1.0);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  // This turns the top-left y into the y of the legend's bottom row, counted from the bottom of
  // the view.
  glRasterPos2i(at.x(), view.height() - at.y() - rows.height());
  glDrawPixels(rows.width(), rows.height(), GL_RGBA, GL_UNSIGNED_BYTE, rows.constBits());
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  // The enables go back to the states found on entry.
  if (!blend) glDisable(GL_BLEND);
  if (depth) glEnable(GL_DEPTH_TEST);
  if (fog) glEnable(GL_FOG);
}

} // namespace GraphLegend
