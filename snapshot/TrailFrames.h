// Many pictures of one map with different trails over it, drawn offscreen: what a video of the
// sound playing is made of. The map (millions of points, the long part of a picture) is drawn
// once, through one camera at one size, into a colour and depth image that is kept, with the GL
// context and framebuffers, from one picture to the next; each picture copies that image back
// and draws only the trail over it, depth-tested against the map's points, exactly as
// GraphImage::render with the same trail draws it whole.
//
//   TrailFrames frames;
//   if (!frames.setMap(scene, options, camera, QSize(1280, 720), 1, &error)) ...;
//   for (each moment) {
//     trail::trailAt(sound, part, frame, windowFrames, points);
//     QImage picture = frames.render(points); // null on failure
//   }
//
// setMap again for another camera, size or map. Like GraphImage, it draws through Qt's platform
// context when a QGuiApplication offers one (then only on the thread the application runs on),
// otherwise through Mesa's surfaceless EGL. Not copyable; one thread at a time.
#pragma once

#include <memory>
#include <vector>

#include <QImage>
#include <QSize>
#include <QString>

#include "GraphScene.h"
#include "Trail.h"

class TrailFrames {
public:
  TrailFrames();
  ~TrailFrames();
  TrailFrames(const TrailFrames &) = delete;
  TrailFrames &operator=(const TrailFrames &) = delete;

  // Draws the scene through the camera into the kept image of `size` pixels (points and lines
  // pixelScale times thicker, as in GraphImage::render). False, with *error set, when no GL
  // context or framebuffer of that size can be had; nothing is kept then.
  bool setMap(const GraphScene &scene, const GraphOptions &options, const GraphCamera &camera, QSize size,
              int pixelScale, QString *error);
  bool hasMap() const;
  QSize size() const;

  // The kept map with `trail` over it, as an opaque image; null without a map or when the
  // context was lost.
  QImage render(const std::vector<trail::TrailPoint> &trail);

private:
  struct Impl;
  std::unique_ptr<Impl> d;
};
