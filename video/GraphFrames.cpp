#include "GraphFrames.h"

#include <cmath>
#include <cstring>

#include <GL/gl.h>
#include <GL/glext.h>

#include "HeadlessGL.h"

namespace video {

GraphFrames::GraphFrames(const GraphScene &scene, const GraphLook &look) : scene_(scene), look_(look) {}

GraphFrames::~GraphFrames() = default;

GraphCamera GraphFrames::cameraOf(long long index) const {
  GraphCamera camera = look_.camera;
  if (look_.spinDegreesPerSecond != 0.0) {
    // In the camera's sixteenths of a degree, about y: the vertical of the picture.
    const double sixteenths = look_.spinDegreesPerSecond * 16.0 * static_cast<double>(index) / look_.fps;
    long long turned = (camera.yRotation + std::llround(std::fmod(sixteenths, 5760.0))) % 5760;
    if (turned < 0) turned += 5760;
    camera.yRotation = static_cast<int>(turned);
  }
  return camera;
}

bool GraphFrames::begin(std::string *error) {
  if (gl_) return true;
  gl_ = std::make_unique<HeadlessGL>();
  QString why;
  if (!gl_->begin(look_.size, &why)) {
    gl_.reset();
    if (error) *error = "cannot draw the graph offscreen: " + why.toStdString();
    return false;
  }
  return true;
}

void GraphFrames::drawMap(const GraphCamera &camera, bool subset) {
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  GraphCamera::project(look_.size.width(), look_.size.height());
  camera.apply();
  scene_.draw(look_.options, -camera.zTranslation, subset, 1);
}

void GraphFrames::readInto(QImage &image) {
  const int w = look_.size.width(), h = look_.size.height();
  if (image.size() != look_.size || image.format() != QImage::Format_RGB32 || !image.isDetached())
    image = QImage(look_.size, QImage::Format_RGB32);
  const size_t stride = static_cast<size_t>(w) * 4;
  rows_.resize(stride * static_cast<size_t>(h));
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  // BGRA bytes are RGB32's pixels on a little-endian machine; GL's rows run from the bottom up.
  glReadPixels(0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, rows_.data());
  for (int y = 0; y < h; y++) {
    uchar *line = image.scanLine(h - 1 - y);
    memcpy(line, rows_.data() + static_cast<size_t>(y) * stride, stride);
    // Opaque whatever GL left in alpha.
    for (int x = 0; x < w; x++) line[4 * x + 3] = 0xff;
  }
}

bool GraphFrames::picture(long long index, long long soundFrame, QImage &image, std::string *error) {
  (void)soundFrame;
  if (!begin(error)) return false;
  if (look_.spinDegreesPerSecond == 0.0) {
    if (still_.isNull()) {
      drawMap(look_.camera, false);
      readInto(still_);
    }
    image = still_;
    return true;
  }
  drawMap(cameraOf(index), true);
  readInto(image);
  return true;
}

} // namespace video
