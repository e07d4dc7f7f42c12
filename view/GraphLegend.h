// The graph's colour legend: the red-to-cyan scale with the counts it stands for (the count, or the
// logarithm of the count, as the points are coloured), under a caption naming what is shown (the
// file, and whatever else the owner adds: a channel, a range, a delay).
//
// It is painted once into a small image, then laid over a corner of the graph: by the
// widget with plain GL, and over a saved image with a painter, so that both show the same pixels
// and the legend takes no room from the graph.
#pragma once

#include <vector>

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include "GraphScene.h"

struct LegendFacts {
  int maxCount = 0;                    // the map's highest count; 0: nothing to explain
  ColourBy colourBy = ColourBy::Count;
  QString caption;                     // one line or more, above the scale

  bool operator==(const LegendFacts &o) const {
    return maxCount == o.maxCount && colourBy == o.colourBy && caption == o.caption;
  }
  bool operator!=(const LegendFacts &o) const { return !(*this == o); }
};

namespace GraphLegend {

// The counts named beside the scale, from 1 up to the highest: on the count scale its half too,
// on the logarithmic one the powers of ten between (those not crowding the highest).
std::vector<int> ticks(int maxCount, ColourBy by);
// Where `count` sits on the scale, 0 (red) to 1 (cyan), as the points are coloured.
float positionOf(double count, int maxCount, ColourBy by);
// The colour a point of `count` is drawn in.
unsigned colourOf(int count, int maxCount, ColourBy by);

// The legend painted at `pixelScale` times its size on screen, on opaque black; a null image when
// there is nothing to explain.
QImage image(const LegendFacts &facts, int pixelScale = 1);
// Its top-left corner in a view of `view` pixels: the top right corner, a small margin in.
QPoint placeIn(QSize view, QSize legend, int pixelScale = 1);
// The colour bar within the legend's image: its top row is the highest count, its bottom row
// a count of one (position 0 on the count scale lies just below it).
QRect barIn(const LegendFacts &facts, int pixelScale = 1);
// The row of the bar (within the legend's image) a count is shown at.
int rowOf(const LegendFacts &facts, double count, int pixelScale = 1);

// Whether a legend of `legend` pixels has room in a view of `view` pixels: at most half its width
// and its whole height, margins included. A graph too small for it is shown without it, so the
// legend never hides the middle of the graph.
bool fitsIn(QSize view, QSize legend, int pixelScale = 1);

// Lays the legend over `target` (an image of the graph), where placeIn puts it, when it fits.
void paintOver(QImage &target, const LegendFacts &facts, int pixelScale = 1);
// Lays `legend` over the GL framebuffer in use (its viewport), where placeIn puts it, when it
// fits, with the fixed-function pipeline; every state it changes is put back.
void drawWithGL(const QImage &legend, int pixelScale = 1);

} // namespace GraphLegend
