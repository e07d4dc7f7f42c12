#include "Zeverudiv3IRiduri.h"

#include <algorithm>
#include <cmath>

#include <cstring>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFramebufferObject>
#include <QMouseEvent>
#include <QLocale>
#include <QTimerEvent>
#include <QToolTip>
#include <QWheelEvent>

#include "GraphTrail.h"
#include "QtCompat.h"

Zeverudiv3IRiduri::Zeverudiv3IRiduri(QWidget *parent) : Renderer(parent) {
  // Focus on a click, so that Home reaches the view.
  setFocusPolicy(Qt::ClickFocus);
  // Hovering tells a point's facts.
  setMouseTracking(true);
}

Zeverudiv3IRiduri::~Zeverudiv3IRiduri() { releaseKeptImage(); }

void Zeverudiv3IRiduri::init() {
  // The construction-time frame timer keeps running; this one only joins it, stopped.
  setFPS(0.0f);
  zTranslation = startDistance;
  // The kept image belongs to the context: it goes with it (the widget moved to another window).
  connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, [this] { releaseKeptImage(); });
}

bool Zeverudiv3IRiduri::mapChanged() const {
  const QVector<QList<double> > &points = soundMap.points;
  return !points.isSharedWith(drawnPoints) && !(points.isEmpty() && drawnPoints.isEmpty());
}

bool Zeverudiv3IRiduri::sceneChanged() const {
  return mapChanged() || options_ != drawnOptions || isMoving() != drawnMoving || legendFacts() != drawnLegend;
}

void Zeverudiv3IRiduri::hideEvent(QHideEvent *event) {
  // A hidden view keeps no map alive; shown again, it draws afresh.
  forgetDrawn();
  Renderer::hideEvent(event);
}

void Zeverudiv3IRiduri::forgetDrawn() {
  drawnPoints = QVector<QList<double> >();
  scene_.clear();
  keptPoints = QVector<QList<double> >();
  keptValid = false;
}

void Zeverudiv3IRiduri::setTrail(std::vector<trail::TrailPoint> points) {
  trail_ = std::move(points);
  update();
}

void Zeverudiv3IRiduri::clearTrail() {
  trail_.clear();
  trail_.shrink_to_fit();
  releaseKeptImage();
  update();
}

void Zeverudiv3IRiduri::setKeepMapImage(bool keep) {
  if (keep == keepMapImage_) return;
  keepMapImage_ = keep;
  if (!keep) releaseKeptImage();
  update();
}

void Zeverudiv3IRiduri::releaseKeptImage() {
  keptValid = false;
  keptPoints = QVector<QList<double> >();
  if (!kept_) return;
  // The framebuffer object is freed in its own context.
  QOpenGLContext *own = context();
  const bool current = own && QOpenGLContext::currentContext() == own;
  if (own && !current) makeCurrent();
  kept_.reset();
  if (own && !current) doneCurrent();
}

namespace {

// Floats bit for bit, as the frame timer compares the camera.
bool sameFloat(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool sameCamera(const GraphCamera &a, const GraphCamera &b) {
  return a.xRotation == b.xRotation && a.yRotation == b.yRotation && a.zRotation == b.zRotation &&
         sameFloat(a.zTranslation, b.zTranslation) && sameFloat(a.spinAngle, b.spinAngle);
}

} // namespace

bool Zeverudiv3IRiduri::drawFromKeptImage(const GraphScene &s) {
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  const QSize size(viewport[2], viewport[3]);
  if (size.isEmpty()) return false;
  const GraphCamera now = camera();
  const QVector<QList<double> > &points = soundMap.points;
  const bool samePoints = points.isSharedWith(keptPoints) || (points.isEmpty() && keptPoints.isEmpty());
  if (!kept_ || kept_->size() != size) {
    keptValid = false;
    kept_.reset();
    // Depth and stencil together, as the widget's own framebuffer has them: a copy of the depth
    // needs the same format on both sides.
    kept_ = std::make_unique<QOpenGLFramebufferObject>(size, QOpenGLFramebufferObject::CombinedDepthStencil);
    if (!kept_->isValid()) {
      kept_.reset();
      return false;
    }
  }
  QOpenGLExtraFunctions *gl = context()->extraFunctions();
  if (!keptValid || !samePoints || !sameCamera(now, keptCamera) || options_ != keptOptions) {
    kept_->bind();
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    s.draw(options_, -zTranslation, false);
    keptCamera = now;
    keptOptions = options_;
    keptPoints = points;
    keptValid = true;
    mapImageDraws_++;
  }
  gl->glBindFramebuffer(GL_READ_FRAMEBUFFER, kept_->handle());
  gl->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, defaultFramebufferObject());
  gl->glBlitFramebuffer(0, 0, size.width(), size.height(), 0, 0, size.width(), size.height(),
                        GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT, GL_NEAREST);
  gl->glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebufferObject());
  return true;
}

const GraphScene &Zeverudiv3IRiduri::scene() {
  if (mapChanged() || (scene_.pointCount() == 0 && !soundMap.points.isEmpty())) {
    // Read through a const reference only: a non-const access would detach the points from the
    // window's map (and from drawnPoints), copying them all.
    const QVector<QList<double> > &points = soundMap.points;
    drawnPoints = points;
    if (!scene_.isPreparedFrom(points)) scene_.prepare(soundMap);
  }
  scene_.setColourBy(options_.colourBy);
  return scene_;
}

void Zeverudiv3IRiduri::adoptScene(GraphScene &&prepared) {
  const QVector<QList<double> > &points = soundMap.points;
  if (points.isEmpty() || !prepared.isPreparedFrom(points)) return;
  scene_ = std::move(prepared);
}

void Zeverudiv3IRiduri::setSoundMap(const SoundMap &map, GraphScene *prepared) {
  soundMap = map;
  if (prepared) adoptScene(std::move(*prepared));
  update();
}

SoundMap Zeverudiv3IRiduri::takeSoundMap() {
  SoundMap shown = std::move(soundMap);
  soundMap = SoundMap();
  forgetDrawn();
  update();
  return shown;
}

void Zeverudiv3IRiduri::setOptions(const GraphOptions &options) {
  options_ = options;
  options_.pointSize = options.clampedPointSize();
  update();
}

void Zeverudiv3IRiduri::draw() {
  const GraphScene &s = scene();
  drawnOptions = options_;
  drawnMoving = isMoving();
  // No blending: where points share a pixel the depth test (GL_LEQUAL) lets the later one win,
  // which is the one seen less or equally often. Under a trail a still camera draws the map from
  // its kept image; a moving one draws the subset straight, as without a trail.
  const bool fromKept = !trail_.empty() && keepMapImage_ && !drawnMoving && drawFromKeptImage(s);
  if (!fromKept) s.draw(options_, -zTranslation, drawnMoving);
  GraphTrail::draw(trail_, options_);
  const LegendFacts facts = legendFacts();
  if (facts != drawnLegend || (legendImage.isNull() && facts.maxCount > 0)) {
    drawnLegend = facts;
    legendImage = GraphLegend::image(facts);
  }
  GraphLegend::drawWithGL(legendImage);
}

LegendFacts Zeverudiv3IRiduri::legendFacts() const {
  LegendFacts facts;
  if (!legendShown_ || soundMap.points.isEmpty()) return facts;
  // The scene's own count when prepared, else the map's: both tell the same highest count.
  facts.maxCount = scene_.pointCount() > 0 ? scene_.summary().maxCount : soundMap.maxCount;
  facts.colourBy = options_.colourBy == ColourBy::Logarithm && (scene_.pointCount() == 0 || scene_.hasCounts())
                       ? ColourBy::Logarithm
                       : ColourBy::Count;
  facts.caption = caption_;
  return facts;
}

void Zeverudiv3IRiduri::setLegendShown(bool shown) {
  if (shown == legendShown_) return;
  legendShown_ = shown;
  update();
}

void Zeverudiv3IRiduri::setCaption(const QString &caption) {
  if (caption == caption_) return;
  caption_ = caption;
  update();
}

QString Zeverudiv3IRiduri::pointFactsAt(const QPoint &pos) {
  const GraphScene &s = scene();
  if (s.pointCount() == 0) return QString();
  // Widget pixels to the framebuffer's, as the points were drawn.
  const qreal ratio = devicePixelRatioF();
  const QSize view(qRound(width() * ratio), qRound(height() * ratio));
  const QMatrix4x4 mvp = GraphCamera::projection(view) * camera().modelView();
  const int i = s.pick(mvp, view, QPointF(pos) * ratio, pickRadius * static_cast<float>(ratio));
  if (i < 0) return QString();
  float x, y, z;
  s.pointAt(i, &x, &y, &z);
  const QLocale locale;
  QString facts = QCoreApplication::translate("Zeverudiv3IRiduri", "s[n] %1, s[n+1] %2, s[n+2] %3")
                      .arg(locale.toString(x, 'f', 2), locale.toString(y, 'f', 2), locale.toString(z, 'f', 2));
  const int count = s.countOf(i);
  if (count == 1)
    facts += QCoreApplication::translate("Zeverudiv3IRiduri", ": seen once");
  else if (count > 1)
    facts += QCoreApplication::translate("Zeverudiv3IRiduri", ": seen %1 times").arg(locale.toString(count));
  return facts;
}

void Zeverudiv3IRiduri::showFactsAt(const QPoint &pos) {
  const QString facts = pointFactsAt(pos);
  if (facts.isEmpty())
    QToolTip::hideText();
  else
    QToolTip::showText(mapToGlobal(pos), facts, this);
}

void Zeverudiv3IRiduri::viewAlong(GraphCamera::Along line) {
  settle.stop();
  const GraphCamera c = camera().along(line);
  setXRotation(c.xRotation);
  setYRotation(c.yRotation);
  setZRotation(c.zRotation);
  spinAngle = c.spinAngle;
  update();
}

void Zeverudiv3IRiduri::zoomBy(float units) {
  const float current = std::isfinite(zTranslation) ? zTranslation : startDistance;
  const float to = std::min(std::max(current + units, float(farthestStep)), float(nearestStep));
  if (to == zTranslation) return;
  moved();
  setZTranslation(to);
  // The slider follows to its nearest step; the window leaves the finer distance alone.
  if (onZoomStep) onZoomStep(static_cast<int>(std::lround(to)));
}

void Zeverudiv3IRiduri::resetView() {
  settle.stop();
  wheelAngle = 0;
  setXRotation(0);
  setYRotation(0);
  setZRotation(0);
  zTranslation = startDistance;
  update();
  if (onZoomStep) onZoomStep(static_cast<int>(startDistance));
}

void Zeverudiv3IRiduri::moved() {
  settle.start(settleMs, this);
}

void Zeverudiv3IRiduri::timerEvent(QTimerEvent *event) {
  if (event->timerId() != settle.timerId()) {
    Renderer::timerEvent(event);
    return;
  }
  // The camera has stopped: the next tick draws the whole map again.
  settle.stop();
  update();
}

void Zeverudiv3IRiduri::mousePressEvent(QMouseEvent *event) {
  Renderer::mousePressEvent(event);
  // A click tells the facts of the point under it too, where hovering shows no tool tip.
  if (event->button() == Qt::LeftButton) showFactsAt(QtCompat::eventPos(event));
}

void Zeverudiv3IRiduri::mouseMoveEvent(QMouseEvent *event) {
  if (event->buttons() & (Qt::LeftButton | Qt::RightButton)) moved();
  else showFactsAt(QtCompat::eventPos(event));
  Renderer::mouseMoveEvent(event);
}

void Zeverudiv3IRiduri::mouseReleaseEvent(QMouseEvent *event) {
  // Let go: the whole map at once, not a settle time later.
  if (settle.isActive()) {
    settle.stop();
    update();
  }
  Renderer::mouseReleaseEvent(event);
}

void Zeverudiv3IRiduri::mouseDoubleClickEvent(QMouseEvent *event) {
  Renderer::mouseDoubleClickEvent(event);
  resetView();
}

void Zeverudiv3IRiduri::keyPressEvent(QKeyEvent *event) {
  if (event->key() == Qt::Key_Home && event->modifiers() == Qt::NoModifier) {
    resetView();
    return;
  }
  const bool shift = event->modifiers() & Qt::ShiftModifier;
  switch (event->key()) {
  case Qt::Key_Left:
  case Qt::Key_Right: {
    const int by = event->key() == Qt::Key_Left ? -keyTurn : keyTurn;
    moved();
    if (shift)
      setZRotation(normalizeAngle(static_cast<long long>(zRotation) + by));
    else
      setYRotation(normalizeAngle(static_cast<long long>(yRotation) + by));
    return;
  }
  case Qt::Key_Up:
  case Qt::Key_Down:
    moved();
    setXRotation(normalizeAngle(static_cast<long long>(xRotation) + (event->key() == Qt::Key_Up ? -keyTurn : keyTurn)));
    return;
  case Qt::Key_Plus:
  case Qt::Key_Equal: // + without Shift on most keyboards
    zoomBy(keyZoom);
    return;
  case Qt::Key_Minus:
    zoomBy(-keyZoom);
    return;
  default:
    break;
  }
  Renderer::keyPressEvent(event);
}

void Zeverudiv3IRiduri::wheelEvent(QWheelEvent *event) {
  // A notch of a common wheel is 120 eighths of a degree; finer wheels and touch pads add up
  // to whole notches. Forward (away from the user) comes nearer.
  wheelAngle += event->angleDelta().y();
  const int steps = wheelAngle / 120;
  wheelAngle -= steps * 120;
  event->accept();
  if (steps == 0) return;
  const float current = std::isfinite(zTranslation) ? std::round(zTranslation) : startDistance;
  const int step = static_cast<int>(std::min(std::max(current + static_cast<float>(steps), float(farthestStep)),
                                             float(nearestStep)));
  if (static_cast<float>(step) == zTranslation) return;
  zTranslation = static_cast<float>(step);
  moved();
  update();
  if (onZoomStep) onZoomStep(step);
}
