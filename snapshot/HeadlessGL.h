// An OpenGL context with no window system at all: Mesa's surfaceless EGL platform, drawing into a
// framebuffer object of its own that is read back into an image. The way to draw graph images on
// a machine without an X server (a build machine, a batch job), where Qt's platforms have no GL.
#pragma once

#include <QImage>
#include <QSize>
#include <QString>

class HeadlessGL {
public:
  HeadlessGL() = default;
  ~HeadlessGL();
  HeadlessGL(const HeadlessGL &) = delete;
  HeadlessGL &operator=(const HeadlessGL &) = delete;

  // Makes a compatibility context current with a size.width() x size.height() colour and depth
  // framebuffer bound. False, with *error set, when the machine offers none.
  bool begin(QSize size, QString *error);
  // Reads the framebuffer back as an opaque image (top row first) and releases everything.
  QImage finish();

  // For many pictures over one background: read() reads the framebuffer back and keeps
  // everything; keep() copies the framebuffer's colour and depth into a second framebuffer of the
  // same size, restore() copies them back. makeCurrent() makes the context current again after
  // another context was. False (a null image) when the context is gone or the copy cannot be made.
  QImage read() const;
  bool keep();
  bool restore();
  bool makeCurrent();

private:
  void release();

  void *display = nullptr;
  void *context = nullptr;
  unsigned framebuffer = 0, colour = 0, depth = 0;
  unsigned keptFramebuffer = 0, keptColour = 0, keptDepth = 0;
  QSize size_;
};
