// Pictures of the recurrence graph drawn without a window: an offscreen GL context renders the
// graph's scene through a camera into a framebuffer object, which is read back as an image.
// The window saves its graph this way at any size, and trivorn-info renders maps in batch.
//
// Needs a QGuiApplication whose platform offers OpenGL: the X server's (xcb, also under Xvfb),
// or Qt's offscreen platform where Mesa gives it a GL context. A platform without OpenGL gives an
// error, never a crash.
#pragma once

#include <vector>

#include <QImage>
#include <QSize>
#include <QString>

#include "GraphScene.h"
#include "Trail.h"

namespace GraphImage {

// The largest side of an image: what every Mesa driver can render into.
constexpr int maxSide = 8192;

// Renders `scene` through `camera` into an opaque image of `size` pixels, the points and lines
// `pixelScale` times as thick as in the view (an image twice the view's size looks like the view
// at pixelScale 2). On failure returns a null image and says why in *error.
QImage render(const GraphScene &scene, const GraphOptions &options, const GraphCamera &camera, QSize size,
              int pixelScale, QString *error);

// The same with a trail over the map (GraphTrail: newest brightest, depth-tested against the
// map's points), as the graph widget shows it while the sound plays. For many pictures of one map
// with different trails (a video), TrailFrames draws the map once and only the trails after it.
QImage render(const GraphScene &scene, const GraphOptions &options, const GraphCamera &camera, QSize size,
              int pixelScale, const std::vector<trail::TrailPoint> &trail, QString *error);

// Writes `image` as a PNG file; false with *error set when it cannot.
bool savePng(const QImage &image, const QString &path, QString *error);

} // namespace GraphImage
