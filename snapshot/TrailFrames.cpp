/*
 * Draws one map once, then draws many trails over it, each on a fresh copy of the map. setMap
 * checks the size, then makes either a Qt offscreen context with two framebuffer objects or,
 * failing that, a HeadlessGL context. It draws the scene and copies its colour and depth aside.
 * render copies that copy back, sets up the camera again and draws only the trail before reading
 * the image. Whether d->context is set tells which path is live.
 */
#include "TrailFrames.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>

#include <GL/gl.h>

#include "GraphImage.h"
#include "GraphTrail.h"
#include "HeadlessGL.h"

struct TrailFrames::Impl {
  // Through Qt: a context on an offscreen surface, a framebuffer drawn into and one kept.
  std::unique_ptr<QOpenGLContext> context;
  std::unique_ptr<QOffscreenSurface> surface;
  std::unique_ptr<QOpenGLFramebufferObject> frame, kept;
  // Without Qt's GL: Mesa's surfaceless EGL, which keeps its own second framebuffer.
  std::unique_ptr<HeadlessGL> headless;

  QSize size;
  GraphCamera camera;
  GraphOptions options;
  int pixelScale = 1;
  bool ready = false;

  void releaseQt() {
    if (context && surface && context->makeCurrent(surface.get())) {
      frame.reset();
      kept.reset();
      context->doneCurrent();
    } else {
      // A context that cannot be made current has taken its framebuffers with it.
      frame.release();
      kept.release();
    }
    context.reset();
    surface.reset();
  }
  // ready is cleared first, so hasMap, size and render treat the object as empty from here on.
  void release() {
    ready = false;
    releaseQt();
    headless.reset();
  }

  bool beginQt(QString &why) {
    context = std::make_unique<QOpenGLContext>();
    context->setFormat(graphSurfaceFormat());
    if (!context->create()) {
      why = QStringLiteral("no OpenGL context on the \"%1\" platform").arg(QGuiApplication::platformName());
      return false;
    }
    surface = std::make_unique<QOffscreenSurface>();
    surface->setFormat(context->format());
    surface->create();
    if (!surface->isValid() || !context->makeCurrent(surface.get())) {
      why = QStringLiteral("no offscreen surface to draw on with the \"%1\" platform")
                .arg(QGuiApplication::platformName());
      return false;
    }
    QOpenGLFramebufferObjectFormat format;
    format.setAttachment(QOpenGLFramebufferObject::Depth);
    frame = std::make_unique<QOpenGLFramebufferObject>(size, format);
    // kept has the same size and format as frame, so the blits between them need no scaling.
    kept = std::make_unique<QOpenGLFramebufferObject>(size, format);
    // frame is left bound, so the scene drawn in setMap goes into it.
    if (!frame->isValid() || !kept->isValid() || !frame->bind()) {
      why = QStringLiteral("no %1x%2 framebuffer from OpenGL").arg(size.width()).arg(size.height());
      return false;
    }
    return true;
  }

  // The camera's projection and model-view over the framebuffer bound, as the view sets them up.
  void setUp() const {
    glViewport(0, 0, size.width(), size.height());
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    GraphCamera::project(size.width(), size.height());
    camera.apply();
  }
};

TrailFrames::TrailFrames() : d(std::make_unique<Impl>()) {}

TrailFrames::~TrailFrames() { d->release(); }

bool TrailFrames::hasMap() const { return d->ready; }

QSize TrailFrames::size() const { return d->ready ? d->size : QSize(); }

bool TrailFrames::setMap(const GraphScene &scene, const GraphOptions &options, const GraphCamera &camera, QSize size,
                         int pixelScale, QString *error) {
  QString ignored;
  QString &why = error ? *error : ignored;
  // Any earlier map is released first, so a failing setMap leaves hasMap false.
  d->release();
  if (size.width() < 1 || size.height() < 1 || size.width() > GraphImage::maxSide ||
      size.height() > GraphImage::maxSide) {
    why = QStringLiteral("image size %1x%2 is outside 1x1 to %3x%3")
              .arg(size.width())
              .arg(size.height())
              .arg(GraphImage::maxSide);
    return false;
  }
  d->size = size;
  d->camera = camera;
  d->options = options;
  d->pixelScale = pixelScale;
  QString qtWhy = QStringLiteral("no GUI application");
  // Because of &&, beginQt runs only in a GUI application; otherwise qtWhy keeps "no GUI
  // application".
  const bool qt = qobject_cast<QGuiApplication *>(QCoreApplication::instance()) && d->beginQt(qtWhy);
  if (!qt) {
    // Discards whatever beginQt made before it failed, for example a context without a valid
    // surface.
    d->releaseQt();
    d->headless = std::make_unique<HeadlessGL>();
    QString eglWhy;
    if (!d->headless->begin(size, &eglWhy)) {
      why = qtWhy + QStringLiteral("; ") + eglWhy;
      d->release();
      return false;
    }
  }
  // The background is cleared only here; render never clears, it copies this map back instead.
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  d->setUp();
  scene.draw(options, -camera.zTranslation, false, pixelScale);
  glFinish();
  // Colour and depth kept aside, to be copied back under every trail.
  bool kept = false;
  if (qt) {
    // Qt's static blit takes the target first: kept receives frame's colour and depth.
    QOpenGLFramebufferObject::blitFramebuffer(d->kept.get(), d->frame.get(),
                                              GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT, GL_NEAREST);
    // frame is bound again so that later drawing goes into it; a failed bind counts as not kept.
    kept = d->frame->bind();
  } else {
    kept = d->headless->keep();
  }
  if (!kept) {
    why = QStringLiteral("OpenGL cannot keep a copy of the %1x%2 framebuffer").arg(size.width()).arg(size.height());
    d->release();
    return false;
  }
  // Set only once both the map and its copy exist.
  d->ready = true;
  return true;
}

QImage TrailFrames::render(const std::vector<trail::TrailPoint> &trail) {
  if (!d->ready) return QImage();
  QImage image;
  if (d->context) {
    // Made current on every call, since another context may have been current since the last one.
    if (!d->context->makeCurrent(d->surface.get())) return QImage();
    // Copying depth as well as colour wipes the previous trail and lets the new one be
    // depth-tested against the map's points.
    QOpenGLFramebufferObject::blitFramebuffer(d->frame.get(), d->kept.get(),
                                              GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT, GL_NEAREST);
    if (!d->frame->bind()) return QImage();
    d->setUp();
    GraphTrail::draw(trail, d->options, d->pixelScale);
    image = d->frame->toImage().convertToFormat(QImage::Format_RGB32);
  } else {
    // restore leaves the drawing framebuffer bound for the trail.
    if (!d->headless->makeCurrent() || !d->headless->restore()) return QImage();
    d->setUp();
    GraphTrail::draw(trail, d->options, d->pixelScale);
    // read, unlike finish, keeps the context and both framebuffers for the next render.
    image = d->headless->read();
  }
  return image;
}
