#include "Zeverudiv3IRiduri.h"

#include <algorithm>
#include <cmath>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimerEvent>
#include <QWheelEvent>

Zeverudiv3IRiduri::Zeverudiv3IRiduri(QWidget *parent) : Renderer(parent) {
  // Focus on a click, so that Home reaches the view.
  setFocusPolicy(Qt::ClickFocus);
}

Zeverudiv3IRiduri::~Zeverudiv3IRiduri() = default;

void Zeverudiv3IRiduri::init() {
  // The construction-time frame timer keeps running; this one only joins it, stopped.
  setFPS(0.0f);
  zTranslation = startDistance;
}

bool Zeverudiv3IRiduri::mapChanged() const {
  const QVector<QList<double> > &points = soundMap.points;
  return !points.isSharedWith(drawnPoints) && !(points.isEmpty() && drawnPoints.isEmpty());
}

bool Zeverudiv3IRiduri::sceneChanged() const {
  return mapChanged() || options_ != drawnOptions || isMoving() != drawnMoving;
}

void Zeverudiv3IRiduri::hideEvent(QHideEvent *event) {
  // A hidden view keeps no map alive; shown again, it draws afresh.
  forgetDrawn();
  Renderer::hideEvent(event);
}

void Zeverudiv3IRiduri::forgetDrawn() {
  drawnPoints = QVector<QList<double> >();
  scene_.clear();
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
  // which is the one seen less or equally often.
  s.draw(options_, -zTranslation, drawnMoving);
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

void Zeverudiv3IRiduri::mouseMoveEvent(QMouseEvent *event) {
  if (event->buttons() & (Qt::LeftButton | Qt::RightButton)) moved();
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
