#include "GraphScene.h"

#include <algorithm>
#include <cmath>

#include <GL/gl.h>

#include <QSurfaceFormat>
#include <QVector4D>

#include "ColorScale.h"
#include "LogScale.h"

namespace {

// A packed 0xRRGGBB colour as the four bytes R, G, B, A that glColorPointer reads, opaque.
std::uint32_t rgbaBytes(unsigned rgb) {
  const unsigned char bytes[4] = {static_cast<unsigned char>(rgb >> 16), static_cast<unsigned char>(rgb >> 8),
                                  static_cast<unsigned char>(rgb), 0xFF};
  std::uint32_t v;
  std::copy(bytes, bytes + 4, reinterpret_cast<unsigned char *>(&v));
  return v;
}

unsigned rgbOf(std::uint32_t bytes) {
  const unsigned char *b = reinterpret_cast<const unsigned char *>(&bytes);
  return (unsigned(b[0]) << 16) | (unsigned(b[1]) << 8) | unsigned(b[2]);
}

// A coloured point keeps its packed colour as a double; truncating it gives the colour back.
// Anything outside the unsigned 32-bit range (never made by SoundMap) draws black.
unsigned packedColour(double packed) {
  if (!(packed >= 0.0 && packed < 4294967296.0)) return 0;
  return static_cast<unsigned>(packed) & 0xFFFFFFu;
}

} // namespace

int GraphOptions::clampedPointSize() const { return std::min(std::max(pointSize, minPointSize), maxPointSize); }

void GraphCamera::apply() const {
  glLoadIdentity();
  glTranslatef(0.0f, 0.0f, zTranslation);
  glRotatef(180.0f - static_cast<float>(xRotation) * 0.0625f, 1.0f, 0.0f, 0.0f);
  glRotatef(static_cast<float>(yRotation) * 0.0625f, 0.0f, 1.0f, 0.0f);
  glRotatef(static_cast<float>(zRotation) * 0.0625f, 0.0f, 0.0f, 1.0f);
  glRotatef(spinAngle, 1.0f, 1.0f, 1.0f);
}

void GraphCamera::project(int w, int h) {
  glViewport(0, 0, w, h);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // A view squeezed to no height (or no width) still gets a proper frustum: the aspect is taken
  // as if the lacking side were one pixel, never infinite, zero or not a number.
  const float aspect = static_cast<float>(w > 0 ? w : 1) / static_cast<float>(h > 0 ? h : 1);
  perspective(45.0, aspect, 1.0, 1000.0);
  glMatrixMode(GL_MODELVIEW);
}

QMatrix4x4 GraphCamera::modelView() const {
  // QMatrix4x4's turns are glRotatef's, applied in the same order.
  QMatrix4x4 m;
  m.translate(0.0f, 0.0f, zTranslation);
  m.rotate(180.0f - static_cast<float>(xRotation) * 0.0625f, 1.0f, 0.0f, 0.0f);
  m.rotate(static_cast<float>(yRotation) * 0.0625f, 0.0f, 1.0f, 0.0f);
  m.rotate(static_cast<float>(zRotation) * 0.0625f, 0.0f, 0.0f, 1.0f);
  m.rotate(spinAngle, 1.0f, 1.0f, 1.0f);
  return m;
}

QMatrix4x4 GraphCamera::projection(QSize view) {
  const int w = view.width() > 0 ? view.width() : 1;
  const int h = view.height() > 0 ? view.height() : 1;
  const float aspect = static_cast<float>(w) / static_cast<float>(h);
  const double fH = std::tan(45.0 / 360.0 * 3.141592653589793);
  const double fW = fH * aspect;
  QMatrix4x4 p;
  p.frustum(static_cast<float>(-fW), static_cast<float>(fW), static_cast<float>(-fH), static_cast<float>(fH), 1.0f,
            1000.0f);
  return p;
}

GraphCamera GraphCamera::along(Along line) const {
  GraphCamera c;
  c.zTranslation = zTranslation;
  switch (line) {
  case Along::SN2: // at rest the view looks down the z axis already
    break;
  case Along::SN:  // a quarter turn about y brings x to the viewer
    c.yRotation = 90 * 16;
    break;
  case Along::SN1: // a quarter turn about x brings y to the viewer
    c.xRotation = 90 * 16;
    break;
  case Along::Diagonal:
    // An eighth of a turn about z takes (1, 1, 1) to (0, sqrt 2, 1); turning that about x by
    // atan(sqrt 2), 54.7356 degrees, points it at the viewer. The camera turns by 180 degrees less
    // its xRotation, to the nearest sixteenth of a degree.
    c.zRotation = 45 * 16;
    c.xRotation = 2004; // (180 - 54.7356) * 16
    break;
  }
  return c;
}

bool projectToView(const QMatrix4x4 &mvp, QSize view, float x, float y, float z, QPointF *at, float *depth) {
  const QVector4D clip = mvp * QVector4D(x, y, z, 1.0f);
  if (!(clip.w() > 0.0f)) return false;
  const float nx = clip.x() / clip.w(), ny = clip.y() / clip.w();
  if (at) *at = QPointF((nx + 1.0f) / 2.0f * view.width(), (1.0f - ny) / 2.0f * view.height());
  if (depth) *depth = clip.z() / clip.w();
  return true;
}

void GraphCamera::perspective(double fovy, double aspect, double zNear, double zFar) {
  const double pi = 3.141592653589793;
  const double fH = std::tan(fovy / 360.0 * pi) * zNear;
  const double fW = fH * aspect;
  glFrustum(-fW, fW, -fH, fH, zNear, zFar);
}

QSurfaceFormat graphSurfaceFormat(QSurfaceFormat base) {
  base.setRenderableType(QSurfaceFormat::OpenGL);
  base.setProfile(QSurfaceFormat::CompatibilityProfile);
  base.setDepthBufferSize(24);
  return base;
}

MapSummary summariseMap(const SoundMap &map) {
  MapSummary s;
  s.distinct = map.points.size();
  s.maxCount = map.maxCount;
  const QMap<QList<double>, int> &counts = map.counts;
  for (auto it = counts.constBegin(); it != counts.constEnd(); ++it) s.triples += it.value();
  return s;
}

namespace {

// Every this many points a preparation that may be dropped asks whether to go on.
const size_t kPointsBetweenQuestions = 65536;

bool stopAt(size_t i, const SoundMap::StopNow &stopNow) {
  return stopNow && i % kPointsBetweenQuestions == kPointsBetweenQuestions - 1 && stopNow();
}

} // namespace

void GraphScene::clear() {
  xyz_ = {};
  byCount_ = {};
  byLog_ = {};
  count_ = {};
  subsetIndex_ = {};
  subsetXyz_ = {};
  subsetColours_ = {};
  hasCounts_ = false;
  source_ = {};
  summary_ = {};
}

void GraphScene::prepare(const SoundMap &map) { prepare(map, SoundMap::StopNow()); }

bool GraphScene::prepare(const SoundMap &map, const SoundMap::StopNow &stopNow) {
  clear();
  // Read through const references only: a non-const access would detach the map's containers
  // from the window's copy, copying them all.
  const QVector<QList<double> > &points = map.points;
  const int n = points.size();
  // The order of a freshly coloured map names each point's entry in the counts, point for point.
  // A map whose counts changed since (or points set by hand) has no counts to tell.
  const bool counted = map.order.size() == n && map.counts.size() == n && n > 0;
  const QMap<QList<double>, int>::iterator *order = map.order.constData();
  xyz_.reserve(3 * static_cast<size_t>(n));
  byCount_.reserve(static_cast<size_t>(n));
  count_.reserve(static_cast<size_t>(n));
  long long triples = 0;
  for (int i = 0; i < n; i++) {
    if (stopAt(static_cast<size_t>(i), stopNow)) {
      clear();
      return false;
    }
    if (counted) triples += order[i].value();
    const QList<double> &p = points.at(i);
    if (p.size() < 4) continue;
    xyz_.push_back(static_cast<float>(p.at(0)));
    xyz_.push_back(static_cast<float>(p.at(1)));
    xyz_.push_back(static_cast<float>(p.at(2)));
    byCount_.push_back(rgbaBytes(packedColour(p.at(3))));
    count_.push_back(counted ? order[i].value() : 0);
  }
  hasCounts_ = counted;
  source_ = points;
  if (!counted) summary_ = summariseMap(map);
  if (counted) {
    // Counted afresh, the order names every entry of the counts once: their sum is at hand.
    summary_.distinct = n;
    summary_.maxCount = map.maxCount;
    summary_.triples = triples;
    const int top = map.maxCount;
    byLog_.resize(count_.size());
    // Equal counts are next to each other (most frequent first): one logarithm per run.
    int last = -1;
    std::uint32_t colour = 0;
    for (size_t i = 0; i < count_.size(); i++) {
      if (stopAt(i, stopNow)) {
        clear();
        return false;
      }
      if (count_[i] != last) {
        last = count_[i];
        colour = rgbaBytes(LogScaleColor(last, top));
      }
      byLog_[i] = colour;
    }
  }
  pickSubset();
  return true;
}

void GraphScene::prepareCounts(const std::vector<float> &xyz, const std::vector<int> &counts, int maxCount) {
  clear();
  const size_t n = std::min(xyz.size() / 3, counts.size());
  // In the map's order, most frequent first: the rarer point drawn later wins a shared pixel, and
  // the moving subset's runs of one colour are runs (a counting sort: counts are small).
  std::vector<size_t> order(n);
  if (maxCount >= 0 && maxCount <= 65536) {
    std::vector<size_t> start(static_cast<size_t>(maxCount) + 2, 0);
    for (size_t i = 0; i < n; i++) start[static_cast<size_t>(maxCount - std::clamp(counts[i], 0, maxCount)) + 1]++;
    for (size_t k = 1; k < start.size(); k++) start[k] += start[k - 1];
    for (size_t i = 0; i < n; i++) order[start[static_cast<size_t>(maxCount - std::clamp(counts[i], 0, maxCount))]++] = i;
  } else {
    for (size_t i = 0; i < n; i++) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return counts[a] > counts[b]; });
  }
  xyz_.resize(3 * n);
  count_.resize(n);
  for (size_t k = 0; k < n; k++) {
    const size_t i = order[k];
    std::copy(xyz.begin() + static_cast<std::ptrdiff_t>(3 * i), xyz.begin() + static_cast<std::ptrdiff_t>(3 * i + 3),
              xyz_.begin() + static_cast<std::ptrdiff_t>(3 * k));
    count_[k] = counts[i];
  }
  byCount_.resize(n);
  byLog_.resize(n);
  long long triples = 0;
  // The map's own scales: red to cyan by count over the highest, and by its logarithm: each
  // count's two colours worked out once, in a table up to the highest count (a live map's is
  // small; a larger one is worked out per run of equal counts).
  const bool table = maxCount > 0 && maxCount <= 65536;
  std::vector<std::uint32_t> linearOf, logOf;
  if (table) {
    linearOf.resize(static_cast<size_t>(maxCount) + 1);
    logOf.resize(static_cast<size_t>(maxCount) + 1);
    for (int c = 0; c <= maxCount; c++) {
      linearOf[static_cast<size_t>(c)] = rgbaBytes(ColorScaleRGB(0xFF0000, 0x00FFFF, float(c) / float(maxCount)));
      logOf[static_cast<size_t>(c)] = rgbaBytes(LogScaleColor(c, maxCount));
    }
  }
  int last = -1;
  std::uint32_t linear = 0, log = 0;
  for (size_t i = 0; i < n; i++) {
    const int c = count_[i];
    triples += c;
    if (table && c >= 0 && c <= maxCount) {
      byCount_[i] = linearOf[static_cast<size_t>(c)];
      byLog_[i] = logOf[static_cast<size_t>(c)];
      continue;
    }
    if (c != last) {
      last = c;
      linear = rgbaBytes(ColorScaleRGB(0xFF0000, 0x00FFFF, maxCount != 0 ? float(c) / float(maxCount) : 0.0f));
      log = rgbaBytes(LogScaleColor(c, maxCount));
    }
    byCount_[i] = linear;
    byLog_[i] = log;
  }
  hasCounts_ = n > 0;
  summary_.distinct = static_cast<int>(n);
  summary_.maxCount = maxCount;
  summary_.triples = triples;
  pickSubset();
}

void GraphScene::setColourBy(ColourBy by) {
  if (by == colourBy_) return;
  colourBy_ = by;
  pickSubset();
}

const std::vector<std::uint32_t> &GraphScene::colours() const {
  // Without counts there is no logarithm to take: the map's own colours stand.
  return colourBy_ == ColourBy::Logarithm && hasCounts_ ? byLog_ : byCount_;
}

unsigned GraphScene::colourOf(int i) const { return rgbOf(colours().at(static_cast<size_t>(i))); }

void GraphScene::pickSubset() {
  subsetIndex_.clear();
  subsetXyz_.clear();
  subsetColours_.clear();
  const std::vector<std::uint32_t> &all = colours();
  const size_t n = all.size();
  if (n == 0) return;
  // Every k-th point, in the map's order (most frequent first, so all counts are sampled alike),
  // and the first point of every run of one colour, so that no colour class, however small,
  // goes missing while the graph turns. The drawing order stays the map's: where points share
  // a pixel the rarer one still wins the tie.
  const size_t step = (n + movingBudget - 1) / movingBudget;
  for (size_t i = 0; i < n; i++)
    if (i % step == 0 || all[i] != all[i - 1]) subsetIndex_.push_back(static_cast<int>(i));
  subsetXyz_.reserve(3 * subsetIndex_.size());
  subsetColours_.reserve(subsetIndex_.size());
  for (int i : subsetIndex_) {
    subsetXyz_.insert(subsetXyz_.end(), xyz_.begin() + 3 * i, xyz_.begin() + 3 * i + 3);
    subsetColours_.push_back(all[static_cast<size_t>(i)]);
  }
}

void GraphScene::pointAt(int i, float *x, float *y, float *z) const {
  const size_t at = 3 * static_cast<size_t>(i);
  *x = xyz_.at(at);
  *y = xyz_.at(at + 1);
  *z = xyz_.at(at + 2);
}

int GraphScene::pick(const QMatrix4x4 &mvp, QSize view, QPointF at, float radius) const {
  int best = -1;
  float bestDepth = 0.0f;
  double bestDistance = 0.0;
  const double r2 = static_cast<double>(radius) * radius;
  const size_t n = count_.size();
  for (size_t i = 0; i < n; i++) {
    QPointF p;
    float depth = 0.0f;
    if (!projectToView(mvp, view, xyz_[3 * i], xyz_[3 * i + 1], xyz_[3 * i + 2], &p, &depth)) continue;
    if (depth < -1.0f || depth > 1.0f) continue; // outside the near and far planes: not drawn
    const double dx = p.x() - at.x(), dy = p.y() - at.y();
    const double d2 = dx * dx + dy * dy;
    if (d2 > r2) continue;
    // The front-most wins; of points as deep, the nearer the mouse, then the later drawn (the
    // depth test lets the later of equal depths win).
    if (best < 0 || depth < bestDepth || (depth == bestDepth && d2 <= bestDistance)) {
      best = static_cast<int>(i);
      bestDepth = depth;
      bestDistance = d2;
    }
  }
  return best;
}

void GraphScene::draw(const GraphOptions &options, float cameraDistance, bool moving, int pixelScale) const {
  const bool sub = moving && subsetIndex_.size() < count_.size();
  const float *xyz = sub ? subsetXyz_.data() : xyz_.data();
  const std::uint32_t *rgba = sub ? subsetColours_.data() : colours().data();
  const GLsizei n = static_cast<GLsizei>(sub ? subsetIndex_.size() : count_.size());

  glPointSize(static_cast<GLfloat>(options.clampedPointSize() * std::max(pixelScale, 1)));
  if (options.depthCue) {
    // Linear fog over the cube's depth seen from the camera: its nearest corner at full colour,
    // its farthest at about a third of it, so the back recedes yet stays visible.
    const float radius = 1.7320508f;
    const GLfloat black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    glEnable(GL_FOG);
    glFogi(GL_FOG_MODE, GL_LINEAR);
    glFogfv(GL_FOG_COLOR, black);
    glFogf(GL_FOG_START, cameraDistance - radius);
    glFogf(GL_FOG_END, cameraDistance + 2.0f * radius);
  }
  if (n > 0) {
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, xyz);
    glColorPointer(4, GL_UNSIGNED_BYTE, 0, rgba);
    glDrawArrays(GL_POINTS, 0, n);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
  }
  glPointSize(1.0f);
  if (options.axes) {
    glLineWidth(static_cast<GLfloat>(std::max(pixelScale, 1)));
    drawAxes(std::max(pixelScale, 1));
    glLineWidth(1.0f);
  }
  glDisable(GL_FOG);
}
