#include "Renderer.h"

#include <cmath>
#include <cstring>

#include <QMouseEvent>
#include <QSurfaceFormat>
#include <QTimer>

#include <GL/gl.h>

#include "QtCompat.h"

namespace {

constexpr int fullTurn = 360 * 16;  // sixteenths of a degree

} // namespace

Renderer::Renderer(QWidget *parent)
    : QOpenGLWidget(parent),
      spinAngle(0.0f),
      applyTransform(true),
      zTranslation(-6.0f),
      lastPos(0, 0),
      xRotation(0),
      yRotation(0),
      zRotation(0) {
  // The view draws in immediate mode with the matrix stack, so it needs a context that still
  // offers the fixed-function pipeline.
  setFormat(graphSurfaceFormat(format()));
  setFPS(15.0f);
}

Renderer::~Renderer() = default;

void Renderer::setFPS(float fps) {
  auto *timer = new QTimer(this);
  if (fps == 0.0f) {
    timer->stop();
    return;
  }
  // A frame rate so small (or negative, or not a number) that its interval does not fit a timer
  // repaints as slowly as a timer can.
  const double interval = 1000.0 / static_cast<double>(fps);
  const int maxInterval = 0x7fffffff;
  int ms = maxInterval;
  if (interval >= 0.0 && interval < static_cast<double>(maxInterval)) ms = static_cast<int>(interval);
  timer->start(ms);
  connect(timer, &QTimer::timeout, this, &Renderer::repaint);
}

void Renderer::setZTranslation(float distance) {
  if (zTranslation == distance) return;
  zTranslation = distance;
  update();
}

QSize Renderer::minimumSizeHint() const { return QSize(50, 50); }

QSize Renderer::sizeHint() const { return QSize(400, 300); }

void Renderer::_init() { setFPS(15.0f); }

void Renderer::repaint() {
  if (frameOutdated()) update();
}

bool Renderer::sceneChanged() const { return false; }

Renderer::Frame Renderer::currentFrame() const {
  Frame f;
  f.drawn = true;
  f.camera = camera();
  f.applyTransform = applyTransform;
  f.size = size();
  return f;
}

// Floats are compared bit for bit, so that a NaN written into the camera asks for one frame
// rather than for a frame at every tick.
static bool sameFloat(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool Renderer::frameOutdated() const {
  const Frame now = currentFrame();
  const Frame &last = lastFrame;
  const GraphCamera &c = now.camera, &l = last.camera;
  return !last.drawn || c.xRotation != l.xRotation || c.yRotation != l.yRotation || c.zRotation != l.zRotation ||
         !sameFloat(c.zTranslation, l.zTranslation) || !sameFloat(c.spinAngle, l.spinAngle) ||
         now.applyTransform != last.applyTransform || now.size != last.size || sceneChanged();
}

void Renderer::hideEvent(QHideEvent *event) {
  // Shown again, the view draws afresh.
  lastFrame.drawn = false;
  QOpenGLWidget::hideEvent(event);
}

GraphCamera Renderer::camera() const {
  GraphCamera c;
  c.zTranslation = zTranslation;
  c.xRotation = xRotation;
  c.yRotation = yRotation;
  c.zRotation = zRotation;
  c.spinAngle = spinAngle;
  return c;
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
  if (angle != xRotation) {
    xRotation = angle;
    emit xRotationChanged(angle);
    update();
  }
}

void Renderer::setYRotation(int angle) {
  angle = normalizeAngle(angle);
  if (angle != yRotation) {
    yRotation = angle;
    emit yRotationChanged(angle);
    update();
  }
}

void Renderer::setZRotation(int angle) {
  angle = normalizeAngle(angle);
  if (angle != zRotation) {
    zRotation = angle;
    emit zRotationChanged(angle);
    update();
  }
}

void Renderer::mousePressEvent(QMouseEvent *event) {
  lastPos = QtCompat::eventPos(event);
  emit clicked(event);
}

void Renderer::mouseDoubleClickEvent(QMouseEvent *event) { emit doubleClicked(event); }

void Renderer::mouseMoveEvent(QMouseEvent *event) {
  // Half a degree per pixel of drag. Worked in 64 bits and normalised before it reaches the
  // setters, so no drag, however far, can overflow.
  const QPoint pos = QtCompat::eventPos(event);
  const long long dx = static_cast<long long>(pos.x()) - lastPos.x();
  const long long dy = static_cast<long long>(pos.y()) - lastPos.y();
  if (event->buttons() & Qt::LeftButton) {
    setXRotation(normalizeAngle(xRotation + 8 * dy));
    setYRotation(normalizeAngle(yRotation + 8 * dx));
  } else if (event->buttons() & Qt::RightButton) {
    setXRotation(normalizeAngle(xRotation + 8 * dy));
    setZRotation(normalizeAngle(zRotation + 8 * dx));
  }
  lastPos = pos;
}

void Renderer::perspectiveGL(double fovy, double aspect, double zNear, double zFar) {
  GraphCamera::perspective(fovy, aspect, zNear, zFar);
}

void Renderer::initializeGL() {
  // A new context starts without any frame of ours.
  lastFrame.drawn = false;
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glHint(GL_LINE_SMOOTH_HINT, GL_DONT_CARE);
  init();
}

void Renderer::resizeGL(int w, int h) { GraphCamera::project(w, h); }

void Renderer::paintGL() {
  lastFrame = currentFrame();
  // QOpenGLWidget may hand over a framebuffer whose contents were merely discarded, not
  // cleared, so every frame starts from the clear colour (opaque black) and an empty depth buffer.
  if (applyTransform) glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (applyTransform) camera().apply();
  draw();
}
