/*
 * Draws each picture of a graph video by first filling trail_ with the trail that ends at the
 * picture's sound frame, then drawing that trail. Without a spin, the trail is rendered over a map
 * that a TrailFrames object keeps. With a spin, the whole scene is redrawn from the picture's own
 * camera in a headless GL context, and the framebuffer is read back. Both helpers are made on the
 * first picture that needs them and kept for later ones. A helper whose setup fails is dropped, so
 * the next picture tries again.
 */
#include "GraphFrames.h"

#include <cmath>
#include <cstring>

#include <GL/gl.h>
#include <GL/glext.h>

#include "GraphTrail.h"
#include "HeadlessGL.h"
#include "TrailFrames.h"

namespace video {

GraphFrames::GraphFrames(const GraphScene &scene, const GraphLook &look, Sound &sound, const mapper::SoundPart &part)
    : scene_(scene), look_(look), sound_(sound), part_(part),
      windowFrames_(trail::trailFrames(look.trailMs, sound.srate)) {}

GraphFrames::~GraphFrames() = default;

GraphCamera GraphFrames::cameraOf(long long index) const {
  GraphCamera camera = look_.camera;
  if (look_.spinDegreesPerSecond != 0.0) {
    // In the camera's sixteenths of a degree, about y: the vertical of the picture.
    const double sixteenths = look_.spinDegreesPerSecond * 16.0 * static_cast<double>(index) / look_.fps;
    // fmod keeps the turn within one revolution before rounding, so llround stays small for any
    // index. Example: 30 degrees a second at 30 fps, picture 45, starting yRotation 5400:
    // 30*16*45/30 = 720, and (5400+720) % 5760 = 360.
    long long turned = (camera.yRotation + std::llround(std::fmod(sixteenths, 5760.0))) % 5760;
    // A negative spin can make the remainder negative; adding one turn brings it back into
    // 0..5759.
    if (turned < 0) turned += 5760;
    camera.yRotation = static_cast<int>(turned);
  }
  return camera;
}

void GraphFrames::readInto(QImage &image) {
  const int w = look_.size.width(), h = look_.size.height();
  // A new image is made only when the size or format differs, or when the pixels are shared with
  // another QImage, where writing scanLine would first copy them.
  if (image.size() != look_.size || image.format() != QImage::Format_RGB32 || !image.isDetached())
    image = QImage(look_.size, QImage::Format_RGB32);
  const size_t stride = static_cast<size_t>(w) * 4;
  rows_.resize(stride * static_cast<size_t>(h));
  // An alignment of 4 and a row length of 0 make GL's rows exactly w*4 bytes apart, the stride the
  // copy loop below assumes.
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  // BGRA bytes are RGB32's pixels on a little-endian machine; GL's rows run from the bottom up.
  glReadPixels(0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, rows_.data());
  for (int y = 0; y < h; y++) {
    // GL row y is the picture's row h-1-y.
    uchar *line = image.scanLine(h - 1 - y);
    memcpy(line, rows_.data() + static_cast<size_t>(y) * stride, stride);
    for (int x = 0; x < w; x++) line[4 * x + 3] = 0xff; // opaque whatever GL left in alpha
  }
}

bool GraphFrames::turning(QImage &image, long long index, std::string *error) {
  // The context is created on the first turning picture and then kept for the whole video.
  if (!gl_) {
    gl_ = std::make_unique<HeadlessGL>();
    QString why;
    if (!gl_->begin(look_.size, &why)) {
      // Dropping the failed context makes the next call try to create it again.
      gl_.reset();
      if (error) *error = "cannot draw the graph offscreen: " + why.toStdString();
      return false;
    }
  }
  // As GraphImage draws a picture: opaque black, the later of equal depths wins.
  const GraphCamera camera = cameraOf(index);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  GraphCamera::project(look_.size.width(), look_.size.height());
  camera.apply();
  scene_.draw(look_.options, -camera.zTranslation, true, 1);
  GraphTrail::draw(trail_, look_.options, 1);
  // Reads whatever the steps above drew into the current framebuffer, so it must come after the
  // draws.
  readInto(image);
  return true;
}

bool GraphFrames::picture(long long index, long long soundFrame, QImage &image, std::string *error) {
  // Both paths draw trail_, so it is filled first, whatever the spin.
  if (!trail::trailAt(sound_, part_, soundFrame, windowFrames_, trail_)) {
    if (error) *error = "the sound cannot be read for the trail";
    return false;
  }
  // A spinning look never creates still_.
  if (look_.spinDegreesPerSecond != 0.0) return turning(image, index, error);
  if (!still_) {
    still_ = std::make_unique<TrailFrames>();
    QString why;
    // The map is drawn once here, from look_.camera; later pictures only add their trail.
    if (!still_->setMap(scene_, look_.options, look_.camera, look_.size, 1, &why)) {
      still_.reset();
      if (error) *error = "cannot draw the graph offscreen: " + why.toStdString();
      return false;
    }
  }
  image = still_->render(trail_);
  // A null image from render is taken as a drawing failure.
  if (image.isNull()) {
    if (error) *error = "the graph could not be drawn offscreen";
    return false;
  }
  return true;
}

} // namespace video
