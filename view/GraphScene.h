// GraphScene: what the recurrence graph draws, prepared once per map and issued in a few GL
// calls: the coloured points as arrays (positions and colours in memory the scene owns), a
// smaller representative subset of them for frames drawn while the camera moves, and optionally
// the axes. It knows nothing of widgets, so the graph widget and the offscreen export draw the
// very same thing.
//
// The fixed-function pipeline throughout, as the rest of the view: the camera is applied to the
// model-view matrix before draw() is called (GraphCamera::apply does it the widget's way).
#pragma once

#include <QSurfaceFormat>

#include <cstddef>
#include <cstdint>
#include <vector>

#include <QMatrix4x4>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QString>

#include "SoundMap.h"

// How the points are coloured: the map's own count scale (red rare, cyan as frequent as the most
// frequent triple), or the logarithm of the count on the same red-to-cyan scale.
enum class ColourBy { Count, Logarithm };

// The choices the View menu offers, at their first-launch values.
struct GraphOptions {
  bool axes = false;       // the +-1 cube, the three axes with ticks at -1, 0, 1 and their names
  int pointSize = 1;       // pixels, 1 to 4
  ColourBy colourBy = ColourBy::Count;
  bool depthCue = false;   // fog towards the back

  static constexpr int minPointSize = 1;
  static constexpr int maxPointSize = 4;
  // pointSize held to 1..4.
  int clampedPointSize() const;
  bool operator==(const GraphOptions &o) const {
    return axes == o.axes && pointSize == o.pointSize && colourBy == o.colourBy && depthCue == o.depthCue;
  }
  bool operator!=(const GraphOptions &o) const { return !(*this == o); }
};

// The graph's camera: a distance along z and three angles in sixteenths of a degree, applied
// the way the widget always has: the distance, then half a turn less xRotation about x, then
// yRotation about y, zRotation about z, and a last turn of spinAngle degrees about (1, 1, 1).
struct GraphCamera {
  float zTranslation = -3.0f;
  int xRotation = 0, yRotation = 0, zRotation = 0;
  float spinAngle = 0.0f;

  // Loads the model-view matrix of this camera (the current matrix must be the model-view).
  void apply() const;
  // Loads the widget's projection for a view of w x h pixels into GL_PROJECTION (45 degrees,
  // near 1, far 1000) and leaves GL_MODELVIEW current. A side of 0 counts as one pixel.
  static void project(int w, int h);
  // Multiplies the current matrix by a perspective frustum of fovy degrees: the one way the
  // graph's projection is formed, by the widget and by pictures of the graph alike.
  static void perspective(double fovy, double aspect, double zNear, double zFar);

  // The same two matrices as numbers, for work done outside GL (which point lies under the mouse):
  // the model-view apply() loads, and the projection project() loads for a view of `view` pixels.
  QMatrix4x4 modelView() const;
  static QMatrix4x4 projection(QSize view);

  // The preset views: the camera turned so that one line through the cube points straight at the
  // viewer, at this camera's distance. Along the diagonal the triples of three equal samples all
  // fall on the centre of the view; along an axis, points that differ only in that sample do.
  enum class Along { Diagonal, SN, SN1, SN2 };
  GraphCamera along(Along line) const;
};

// Where a point of the model lands in a view of `view` pixels seen through `mvp` (projection times
// model-view): x to the right and y downwards from the top-left corner, as a widget counts, and
// the depth (-1 nearest, 1 farthest). False for a point behind the camera.
bool projectToView(const QMatrix4x4 &mvp, QSize view, float x, float y, float z, QPointF *at, float *depth = nullptr);

// A name or a tick value of the axes, laid out in the pixels of the view (top-left origin): the
// text and the box its strokes fill.
struct AxisLabel {
  QString text;
  QRectF box;
  bool name = false; // s[n], s[n+1], s[n+2]; otherwise a tick value
};
// The labels drawAxes draws for a view of `view` pixels seen through `mvp`: each name beside the
// end of its axis, away from the origin, and the tick values beside the ticks of the axes that
// are not seen end-on; all held inside the view. Their height grows with the view, never below a
// readable size (times `pixelScale` in images drawn larger than the view).
std::vector<AxisLabel> axisLabels(const QMatrix4x4 &mvp, QSize view, int pixelScale = 1);

// The surface the graph draws on, on screen and offscreen: a context that still offers the
// fixed-function pipeline (immediate mode, the matrix stack) and a 24-bit depth buffer.
QSurfaceFormat graphSurfaceFormat(QSurfaceFormat base = QSurfaceFormat());

// What the status bar tells of a map: how many triples were counted, how many distinct ones
// there are (one point each), and the highest count.
struct MapSummary {
  long long triples = 0;
  int distinct = 0;
  int maxCount = 0;
};
MapSummary summariseMap(const SoundMap &map);

class GraphScene {
public:
  // A frame drawn while the camera moves draws at most about this many points (every colour
  // class keeps at least one, so a little more is possible): enough to show the shape, few
  // enough that software OpenGL turns the graph fluidly (bench/window/graph_bench).
  static constexpr int movingBudget = 100000;

  // Takes the coloured points of `map` (x, y, z and the packed colour, most frequent first) into
  // arrays of its own, with each point's count where the map still knows it, and picks the
  // moving subset. Points with fewer than four values are left out, as the graph always did.
  void prepare(const SoundMap &map);
  // The same on a thread that builds maps and may be told to drop one (millions of points take
  // a good part of a second): asks stopNow between runs of points and, once it says yes, stops
  // with an empty scene and returns false.
  bool prepare(const SoundMap &map, const SoundMap::StopNow &stopNow);
  // The same from points that are not a SoundMap's (the map of what a live input heard last):
  // x, y, z three floats a point and each point's count, in any order, coloured on the map's
  // scales against maxCount and put in the map's order (most frequent first); no map is held.
  void prepareCounts(const std::vector<float> &xyz, const std::vector<int> &counts, int maxCount);
  // Whether the scene was prepared from these very points (their data shared, not equal): a
  // scene prepared elsewhere fits a map only then.
  bool isPreparedFrom(const QVector<QList<double> > &points) const { return source_.isSharedWith(points); }
  // What the status bar tells of the map the scene was prepared from.
  const MapSummary &summary() const { return summary_; }
  // Forgets the map: draws nothing.
  void clear();

  // Colours the points by this scale from now on (and picks the moving subset anew).
  void setColourBy(ColourBy by);
  ColourBy colourBy() const { return colourBy_; }

  int pointCount() const { return static_cast<int>(count_.size()); }
  int subsetCount() const { return static_cast<int>(subsetIndex_.size()); }
  // Whether the logarithmic colours could be worked out (the map still held its counts).
  bool hasCounts() const { return hasCounts_; }

  // The colour (0xRRGGBB) point i is drawn in under the current scale, and the indexes of the
  // points a moving frame draws, in drawing order.
  unsigned colourOf(int i) const;
  const std::vector<int> &subset() const { return subsetIndex_; }

  // Point i's place and count (0 when the map did not know it).
  void pointAt(int i, float *x, float *y, float *z) const;
  int countOf(int i) const { return count_.at(static_cast<size_t>(i)); }
  // The point drawn nearest the mouse at `at` (view pixels, top-left origin) within `radius`
  // pixels, the front-most of them when several are that close (as the eye sees the nearer);
  // -1 when none is.
  int pick(const QMatrix4x4 &mvp, QSize view, QPointF at, float radius) const;

  // Issues the scene with the camera already applied: the points (all of them, or the subset
  // when `moving`), then the axes when the options ask for them. `pixelScale` multiplies the
  // point size, for images drawn larger than the view. Leaves point size 1 and fog off behind.
  void draw(const GraphOptions &options, float cameraDistance, bool moving, int pixelScale = 1) const;

  // The axes alone: the cube's edges, the axes with their ticks and their names (axisLabels, read
  // from the GL matrices and viewport in force).
  static void drawAxes(int pixelScale = 1);

private:
  void pickSubset();
  const std::vector<std::uint32_t> &colours() const;

  std::vector<float> xyz_;                 // 3 per point
  std::vector<std::uint32_t> byCount_;     // RGBA bytes per point: the map's own colours
  std::vector<std::uint32_t> byLog_;       // RGBA bytes per point: the logarithmic colours
  std::vector<int> count_;                 // each point's count (0 when unknown)
  std::vector<int> subsetIndex_;
  std::vector<float> subsetXyz_;
  std::vector<std::uint32_t> subsetColours_;
  ColourBy colourBy_ = ColourBy::Count;
  bool hasCounts_ = false;
  QVector<QList<double> > source_; // the points prepared from, shared with their map
  MapSummary summary_;
};
