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
};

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

  // Issues the scene with the camera already applied: the points (all of them, or the subset
  // when `moving`), then the axes when the options ask for them. `pixelScale` multiplies the
  // point size, for images drawn larger than the view. Leaves point size 1 and fog off behind.
  void draw(const GraphOptions &options, float cameraDistance, bool moving, int pixelScale = 1) const;

  // The axes alone: the cube's edges, the axes with their ticks and their names.
  static void drawAxes();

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
