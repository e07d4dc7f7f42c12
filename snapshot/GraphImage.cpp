/*
 * Renders a graph scene into an image without a window. It tries a Qt OpenGL context first, when a
 * QGuiApplication exists, and HeadlessGL's surfaceless EGL context when that gives no image. Both
 * paths share drawInto, which clears, sets up depth and the camera and draws the scene and then
 * the trail into whatever framebuffer is bound. When both paths fail, the error joins their two
 * reasons, Qt's first.
 */
#include "GraphImage.h"

#include "GraphTrail.h"
#include "HeadlessGL.h"

#include <memory>

#include <QGuiApplication>
#include <QImageWriter>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QSurfaceFormat>

#include <GL/gl.h>

namespace GraphImage {

namespace {

// The view's own set-up, then the scene through the camera, into the framebuffer bound.
void drawInto(QSize size, const GraphScene &scene, const GraphOptions &options, const GraphCamera &camera,
              int pixelScale, const std::vector<trail::TrailPoint> &trail) {
  // Opaque black, and a depth test where the later of equal depths wins.
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  GraphCamera::project(size.width(), size.height());
  camera.apply();
  scene.draw(options, -camera.zTranslation, false, pixelScale);
  GraphTrail::draw(trail, options, pixelScale);
  // Drawing is complete before the caller reads the bound framebuffer back.
  glFinish();
}

// Through Qt: its platform's context on an offscreen surface, into a framebuffer object.
QImage renderWithQt(const GraphScene &scene, const GraphOptions &options, const GraphCamera &camera, QSize size,
                    int pixelScale, const std::vector<trail::TrailPoint> &trail, QString &why) {
  // The fixed-function pipeline, as the view itself draws.
  const QSurfaceFormat format = graphSurfaceFormat();

  QOpenGLContext context;
  context.setFormat(format);
  if (!context.create()) {
    why = QStringLiteral("no OpenGL context on the \"%1\" platform").arg(QGuiApplication::platformName());
    return QImage();
  }
  QOffscreenSurface surface;
  // The surface takes the format the context actually got, which may differ from the one asked
  // for.
  surface.setFormat(context.format());
  surface.create();
  if (!surface.isValid() || !context.makeCurrent(&surface)) {
    why = QStringLiteral("no offscreen surface to draw on with the \"%1\" platform")
              .arg(QGuiApplication::platformName());
    return QImage();
  }
  QImage image;
  {
    QOpenGLFramebufferObjectFormat fboFormat;
    fboFormat.setAttachment(QOpenGLFramebufferObject::Depth);
    QOpenGLFramebufferObject fbo(size, fboFormat);
    if (fbo.isValid() && fbo.bind()) {
      drawInto(size, scene, options, camera, pixelScale, trail);
      // Read back while still bound and converted to RGB32, so this path gives an opaque image
      // like the headless one.
      image = fbo.toImage().convertToFormat(QImage::Format_RGB32);
      fbo.release();
    }
  }
  context.doneCurrent();
  // A null image here means the framebuffer object was invalid, could not be bound or read back
  // nothing.
  if (image.isNull()) why = QStringLiteral("no %1x%2 framebuffer from OpenGL").arg(size.width()).arg(size.height());
  return image;
}

} // namespace

QImage render(const GraphScene &scene, const GraphOptions &options, const GraphCamera &camera, QSize size,
              int pixelScale, QString *error) {
  // The overload without a trail passes an empty trail vector to the full render.
  return render(scene, options, camera, size, pixelScale, std::vector<trail::TrailPoint>(), error);
}

QImage render(const GraphScene &scene, const GraphOptions &options, const GraphCamera &camera, QSize size,
              int pixelScale, const std::vector<trail::TrailPoint> &trail, QString *error) {
  QString ignored;
  // why refers to the caller's string or to a local one, so the code below can assign to it
  // without checking error.
  QString &why = error ? *error : ignored;
  // For example 8193x100 fails here, before any context is made.
  if (size.width() < 1 || size.height() < 1 || size.width() > maxSide || size.height() > maxSide) {
    why = QStringLiteral("image size %1x%2 is outside 1x1 to %3x%3")
              .arg(size.width())
              .arg(size.height())
              .arg(maxSide);
    return QImage();
  }
  // qtWhy keeps this text when there is no QGuiApplication, so the joined message says why Qt was
  // not tried.
  QString qtWhy = QStringLiteral("no GUI application");
  if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
    const QImage image = renderWithQt(scene, options, camera, size, pixelScale, trail, qtWhy);
    if (!image.isNull()) return image;
  }
  // Where Qt's platform has no OpenGL (its offscreen platform without an X server), Mesa can
  // still draw without any window system.
  HeadlessGL headless;
  QString eglWhy;
  if (!headless.begin(size, &eglWhy)) {
    // For example "no GUI application; no display, and no surfaceless EGL platform to draw without
    // one".
    why = qtWhy + QStringLiteral("; ") + eglWhy;
    return QImage();
  }
  drawInto(size, scene, options, camera, pixelScale, trail);
  const QImage image = headless.finish();
  if (image.isNull()) why = QStringLiteral("the framebuffer could not be read back");
  return image;
}

bool savePng(const QImage &image, const QString &path, QString *error) {
  QImageWriter writer(path, "png");
  if (writer.write(image)) return true;
  if (error) *error = writer.errorString();
  return false;
}

} // namespace GraphImage
