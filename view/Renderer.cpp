#include "Renderer.h"

#include <cstring>

#include <QMouseEvent>
#include <QTimer>

#include <GL/gl.h>

#include "QtCompat.h"

namespace {

constexpr int fullTurn = 360 * 16;  // sixteenths of a degree

// Floats are compared bit for bit, so that a NaN written into the camera asks for one frame
// rather than for one at every write.
bool sameFloat(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

} // namespace

Renderer::Renderer(QWidget *parent) : QOpenGLWidget(parent) {
  setFormat(graphSurfaceFormat());
  setFPS(15.0f);
}

Renderer::~Renderer() = default;

void Renderer::setFPS(float fps) {
  // No rate, no timer.
  if (fps == 0.0f) return;
  // A frame rate so small (or negative, or not a number) that its interval does not fit a timer
  // repaints as slowly as a timer can.
  const double interval = 1000.0 / static_cast<double>(fps);
  const int maxInterval = 0x7fffffff;
  int ms = maxInterval;
  if (interval >= 0.0 && interval < static_cast<double>(maxInterval)) ms = static_cast<int>(interval);
  auto *timer = new QTimer(this);
  connect(timer, &QTimer::timeout, this, &Renderer::repaint);
  timer->start(ms);
}

QSize Renderer::minimumSizeHint() const { return QSize(50, 50); }

QSize Renderer::sizeHint() const { return QSize(400, 300); }

void Renderer::repaint() {
  if (!frameShown || sceneChanged()) update();
}

bool Renderer::sceneChanged() const { return false; }

void Renderer::hideEvent(QHideEvent *event) {
  // Shown again, the view draws afresh.
  frameShown = false;
  QOpenGLWidget::hideEvent(event);
}

GraphCamera Renderer::camera() const {
  GraphCamera c;
  c.zTranslation = zTranslation_;
  c.xRotation = xRotation_;
  c.yRotation = yRotation_;
  c.zRotation = zRotation_;
  c.spinAngle = spinAngle_;
  return c;
}

void Renderer::setZTranslation(float distance) {
  if (sameFloat(distance, zTranslation_)) return;
  zTranslation_ = distance;
  update();
}

void Renderer::setSpinAngle(float degrees) {
  if (sameFloat(degrees, spinAngle_)) return;
  spinAngle_ = degrees;
  update();
}

void Renderer::setApplyTransform(bool apply) {
  if (apply == applyTransform_) return;
  applyTransform_ = apply;
  update();
}

int Renderer::normalizeAngle(long long angle) {
  // Closed form of "while below 0 add a turn; while above a turn subtract one".
  if (angle < 0) {
    angle %= fullTurn;
    if (angle < 0) angle += fullTurn;
  } else if (angle > fullTurn) {
    angle = (angle - 1) % fullTurn + 1;
  }
  return static_cast<int>(angle);
}

void Renderer::setXRotation(int angle) {
  angle = normalizeAngle(angle);
  if (angle != xRotation_) {
    xRotation_ = angle;
    emit xRotationChanged(angle);
    update();
  }
}

void Renderer::setYRotation(int angle) {
  angle = normalizeAngle(angle);
  if (angle != yRotation_) {
    yRotation_ = angle;
    emit yRotationChanged(angle);
    update();
  }
}

void Renderer::setZRotation(int angle) {
  angle = normalizeAngle(angle);
  if (angle != zRotation_) {
    zRotation_ = angle;
    emit zRotationChanged(angle);
    update();
  }
}

void Renderer::mousePressEvent(QMouseEvent *event) {
  lastPos_ = QtCompat::eventPos(event);
  emit clicked(event);
}

void Renderer::mouseDoubleClickEvent(QMouseEvent *event) { emit doubleClicked(event); }

void Renderer::mouseMoveEvent(QMouseEvent *event) {
  // Half a degree per pixel of drag. Worked in 64 bits and normalised before it reaches the
  // setters, so no drag, however far, can overflow.
  const QPoint pos = QtCompat::eventPos(event);
  const long long dx = static_cast<long long>(pos.x()) - lastPos_.x();
  const long long dy = static_cast<long long>(pos.y()) - lastPos_.y();
  if (event->buttons() & Qt::LeftButton) {
    setXRotation(normalizeAngle(xRotation_ + 8 * dy));
    setYRotation(normalizeAngle(yRotation_ + 8 * dx));
  } else if (event->buttons() & Qt::RightButton) {
    setXRotation(normalizeAngle(xRotation_ + 8 * dy));
    setZRotation(normalizeAngle(zRotation_ + 8 * dx));
  }
  lastPos_ = pos;
}

void Renderer::initializeGL() {
  // A new context starts without any frame of ours.
  frameShown = false;
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glHint(GL_LINE_SMOOTH_HINT, GL_DONT_CARE);
  init();
}

void Renderer::resizeGL(int w, int h) { GraphCamera::project(w, h); }

void Renderer::paintGL() {
  frameShown = true;
  // QOpenGLWidget may hand over a framebuffer whose contents were merely discarded, not
  // cleared, so every frame starts from the clear colour (opaque black) and an empty depth buffer.
  if (applyTransform_) glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (applyTransform_) camera().apply();
  draw();
}
