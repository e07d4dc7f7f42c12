/*
 * Creates a desktop OpenGL context on Mesa's surfaceless EGL platform and gives it a
 * colour-and-depth framebuffer object to draw into. begin must come first: it opens the display,
 * makes the context current, fills the file-wide table of framebuffer calls and makes the
 * framebuffer. read, keep, restore and makeCurrent work only while that context lives. keep and
 * restore copy colour and depth to and from a second framebuffer so that a background is drawn
 * once. release, which runs from begin, finish, every failure and the destructor, deletes the GL
 * objects, then the context, then the display.
 */
#include "HeadlessGL.h"

#include <cstring>
#include <vector>

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>

namespace {

// The framebuffer object entry points, which <GL/gl.h> does not declare: looked up once a
// context is current.
struct FramebufferCalls {
  PFNGLGENFRAMEBUFFERSPROC genFramebuffers = nullptr;
  PFNGLBINDFRAMEBUFFERPROC bindFramebuffer = nullptr;
  PFNGLDELETEFRAMEBUFFERSPROC deleteFramebuffers = nullptr;
  PFNGLGENRENDERBUFFERSPROC genRenderbuffers = nullptr;
  PFNGLBINDRENDERBUFFERPROC bindRenderbuffer = nullptr;
  PFNGLDELETERENDERBUFFERSPROC deleteRenderbuffers = nullptr;
  PFNGLRENDERBUFFERSTORAGEPROC renderbufferStorage = nullptr;
  PFNGLFRAMEBUFFERRENDERBUFFERPROC framebufferRenderbuffer = nullptr;
  PFNGLCHECKFRAMEBUFFERSTATUSPROC checkFramebufferStatus = nullptr;
  PFNGLBLITFRAMEBUFFERPROC blitFramebuffer = nullptr;

  // blitFramebuffer is left out of the check below, so begin succeeds without it; keep tests for
  // it itself and fails instead.
  bool load() {
    auto get = [](const char *name) { return eglGetProcAddress(name); };
    genFramebuffers = reinterpret_cast<PFNGLGENFRAMEBUFFERSPROC>(get("glGenFramebuffers"));
    bindFramebuffer = reinterpret_cast<PFNGLBINDFRAMEBUFFERPROC>(get("glBindFramebuffer"));
    deleteFramebuffers = reinterpret_cast<PFNGLDELETEFRAMEBUFFERSPROC>(get("glDeleteFramebuffers"));
    genRenderbuffers = reinterpret_cast<PFNGLGENRENDERBUFFERSPROC>(get("glGenRenderbuffers"));
    bindRenderbuffer = reinterpret_cast<PFNGLBINDRENDERBUFFERPROC>(get("glBindRenderbuffer"));
    deleteRenderbuffers = reinterpret_cast<PFNGLDELETERENDERBUFFERSPROC>(get("glDeleteRenderbuffers"));
    renderbufferStorage = reinterpret_cast<PFNGLRENDERBUFFERSTORAGEPROC>(get("glRenderbufferStorage"));
    framebufferRenderbuffer = reinterpret_cast<PFNGLFRAMEBUFFERRENDERBUFFERPROC>(get("glFramebufferRenderbuffer"));
    checkFramebufferStatus = reinterpret_cast<PFNGLCHECKFRAMEBUFFERSTATUSPROC>(get("glCheckFramebufferStatus"));
    blitFramebuffer = reinterpret_cast<PFNGLBLITFRAMEBUFFERPROC>(get("glBlitFramebuffer"));
    return genFramebuffers && bindFramebuffer && deleteFramebuffers && genRenderbuffers && bindRenderbuffer &&
           deleteRenderbuffers && renderbufferStorage && framebufferRenderbuffer && checkFramebufferStatus;
  }
};

// One table for the whole program, filled again by every successful begin once its context is
// current.
FramebufferCalls fbo;

// A colour and depth framebuffer of w x h, bound; false when OpenGL cannot make it.
bool makeFramebuffer(int w, int h, unsigned &framebuffer, unsigned &colour, unsigned &depth) {
  // Names are written into the caller's fields even when the status check fails, so release can
  // still delete them.
  fbo.genFramebuffers(1, &framebuffer);
  fbo.bindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  fbo.genRenderbuffers(1, &colour);
  fbo.bindRenderbuffer(GL_RENDERBUFFER, colour);
  fbo.renderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
  fbo.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
  fbo.genRenderbuffers(1, &depth);
  fbo.bindRenderbuffer(GL_RENDERBUFFER, depth);
  fbo.renderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
  fbo.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
  return fbo.checkFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

// Colour and depth of one framebuffer into another of the same size; `to` is left bound.
void copyFramebuffer(unsigned from, unsigned to, QSize size) {
  // Source and destination rectangles are equal, so pixels copy one to one; a blit that includes
  // depth allows only GL_NEAREST.
  fbo.bindFramebuffer(GL_READ_FRAMEBUFFER, from);
  fbo.bindFramebuffer(GL_DRAW_FRAMEBUFFER, to);
  fbo.blitFramebuffer(0, 0, size.width(), size.height(), 0, 0, size.width(), size.height(),
                      GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT, GL_NEAREST);
  // Binding GL_FRAMEBUFFER sets both the read and the draw target to `to`, undoing the split
  // binding above.
  fbo.bindFramebuffer(GL_FRAMEBUFFER, to);
}

} // namespace

HeadlessGL::~HeadlessGL() { release(); }

bool HeadlessGL::begin(QSize size, QString *error) {
  // Calling begin on an object already begun first tears down the earlier context and
  // framebuffers.
  release();
  size_ = size;
  auto fail = [this, error](const char *why) {
    if (error) *error = QString::fromLatin1(why);
    release();
    return false;
  };
  // Queried with EGL_NO_DISPLAY, this lists EGL's client extensions, or gives null when EGL has no
  // client extensions.
  const char *clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  if (!clientExtensions || !strstr(clientExtensions, "EGL_MESA_platform_surfaceless"))
    return fail("no display, and no surfaceless EGL platform to draw without one");
  auto getPlatformDisplay =
      reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (!getPlatformDisplay) return fail("EGL cannot open a platform display");
  EGLDisplay dpy = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  EGLint major = 0, minor = 0;
  if (dpy == EGL_NO_DISPLAY || !eglInitialize(dpy, &major, &minor)) return fail("the surfaceless EGL display cannot be opened");
  // Stored as soon as it is initialized, so that fail's release terminates it.
  display = dpy;
  // Selects desktop OpenGL rather than OpenGL ES, which the fixed-function drawing needs.
  if (!eglBindAPI(EGL_OPENGL_API)) return fail("EGL offers no desktop OpenGL");
  // Any surface type: the context draws into its own framebuffer object, never a surface.
  const EGLint configAttributes[] = {EGL_SURFACE_TYPE, EGL_DONT_CARE, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
  EGLConfig config = nullptr;
  EGLint configs = 0;
  if (!eglChooseConfig(dpy, configAttributes, &config, 1, &configs) || configs < 1)
    return fail("EGL has no OpenGL configuration");
  // A context of no particular version: the compatibility profile, fixed-function pipeline and all.
  EGLContext ctx = eglCreateContext(dpy, config, EGL_NO_CONTEXT, nullptr);
  if (ctx == EGL_NO_CONTEXT) return fail("EGL cannot create an OpenGL context");
  context = ctx;
  // There is no surface for drawing or reading, so nothing can be drawn until makeFramebuffer
  // binds a framebuffer.
  if (!eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, ctx)) return fail("the EGL context cannot be made current");
  // load runs only after makeCurrent, so the lookups are made with this context current.
  if (!fbo.load()) return fail("OpenGL has no framebuffer objects");

  if (!makeFramebuffer(size.width(), size.height(), framebuffer, colour, depth))
    return fail("OpenGL cannot make a framebuffer of that size");
  // Both the drawing and glReadPixels use the colour attachment.
  glDrawBuffer(GL_COLOR_ATTACHMENT0);
  glReadBuffer(GL_COLOR_ATTACHMENT0);
  return true;
}

QImage HeadlessGL::finish() {
  // Reads before release, because release destroys the context that holds the pixels.
  const QImage image = read();
  release();
  return image;
}

bool HeadlessGL::makeCurrent() {
  return context && eglMakeCurrent(static_cast<EGLDisplay>(display), EGL_NO_SURFACE, EGL_NO_SURFACE,
                                   static_cast<EGLContext>(context));
}

bool HeadlessGL::keep() {
  if (!context || !fbo.blitFramebuffer) return false;
  if (!keptFramebuffer) {
    // The second framebuffer is made once, on the first keep, and reused. makeFramebuffer leaves
    // it bound, so the line after rebinds the drawing framebuffer whether or not it was made.
    const bool made = makeFramebuffer(size_.width(), size_.height(), keptFramebuffer, keptColour, keptDepth);
    fbo.bindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    if (!made) return false;
  }
  copyFramebuffer(framebuffer, keptFramebuffer, size_);
  // copyFramebuffer left the kept framebuffer bound; later drawing must go into the drawing
  // framebuffer.
  fbo.bindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  return true;
}

bool HeadlessGL::restore() {
  if (!context || !keptFramebuffer) return false;
  // Leaves the drawing framebuffer bound, ready for drawing over the copied background.
  copyFramebuffer(keptFramebuffer, framebuffer, size_);
  return true;
}

QImage HeadlessGL::read() const {
  if (!context) return QImage();
  glFinish();
  QImage image(size_, QImage::Format_RGBA8888);
  // These settings make rows tightly packed at width*4 bytes, matching stride: 100 pixels give
  // 400-byte rows.
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  // GL's rows run from the bottom up.
  std::vector<unsigned char> rows(static_cast<size_t>(size_.width()) * size_.height() * 4);
  glReadPixels(0, 0, size_.width(), size_.height(), GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
  const size_t stride = static_cast<size_t>(size_.width()) * 4;
  // GL row y, counted from the bottom, goes to scanline height-1-y; with a height of 3, GL row 0
  // becomes scanline 2.
  for (int y = 0; y < size_.height(); y++)
    memcpy(image.scanLine(size_.height() - 1 - y), rows.data() + static_cast<size_t>(y) * stride, stride);
  // RGB32 sets every pixel's alpha to 255, so the image is opaque.
  return image.convertToFormat(QImage::Format_RGB32);
}

void HeadlessGL::release() {
  // Each name is zeroed after deletion, so a second release (the destructor after finish) deletes
  // nothing twice.
  if (context) {
    if (framebuffer) fbo.deleteFramebuffers(1, &framebuffer);
    if (colour) fbo.deleteRenderbuffers(1, &colour);
    if (depth) fbo.deleteRenderbuffers(1, &depth);
    if (keptFramebuffer) fbo.deleteFramebuffers(1, &keptFramebuffer);
    if (keptColour) fbo.deleteRenderbuffers(1, &keptColour);
    if (keptDepth) fbo.deleteRenderbuffers(1, &keptDepth);
    framebuffer = colour = depth = 0;
    keptFramebuffer = keptColour = keptDepth = 0;
    eglMakeCurrent(static_cast<EGLDisplay>(display), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(static_cast<EGLDisplay>(display), static_cast<EGLContext>(context));
    context = nullptr;
  }
  // The display is terminated even when no context was ever made after eglInitialize.
  if (display) {
    eglTerminate(static_cast<EGLDisplay>(display));
    display = nullptr;
  }
}
