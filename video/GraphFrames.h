// The pictures of a video of the graph, each the map with the trail of the moment over it, drawn
// offscreen (through Mesa's surfaceless EGL when no GUI application offers a GL context: no
// window system needed).
//
// Without a turn the map is drawn once (TrailFrames keeps its colour and depth) and each picture
// draws only its trail over it: exactly the picture GraphImage::render draws with that trail.
// Turning, each picture draws the map from its own angle in a GL context kept for the whole
// video, and a map larger than the representative subset is drawn as that subset (at most about
// 100,000 points, every colour kept), as the window draws while the camera moves: drawing all of
// a map of millions of points for every picture would cost seconds a picture in software OpenGL.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QImage>
#include <QSize>

#include "GraphScene.h"
#include "Sound.h"
#include "SoundPart.h"
#include "Trail.h"
#include "VideoExport.h"

class HeadlessGL;
class TrailFrames;

namespace video {

struct GraphLook {
  QSize size{1280, 720};
  GraphOptions options;
  GraphCamera camera;
  double spinDegreesPerSecond = 0.0; // about the vertical axis, from the camera's own angle
  int fps = 30;
  int trailMs = 100; // the trail of the last trailMs milliseconds heard
};

class GraphFrames : public FrameSource {
public:
  // The trail is read from `sound` (open; a Sound of its own, since the trail seeks), with the
  // part's channel and delay.
  GraphFrames(const GraphScene &scene, const GraphLook &look, Sound &sound, const mapper::SoundPart &part);
  ~GraphFrames() override;
  bool picture(long long index, long long soundFrame, QImage &image, std::string *error) override;

  // The camera of picture `index`.
  GraphCamera cameraOf(long long index) const;

private:
  bool turning(QImage &image, long long index, std::string *error);
  void readInto(QImage &image);

  const GraphScene &scene_;
  GraphLook look_;
  Sound &sound_;
  mapper::SoundPart part_;
  long long windowFrames_;
  std::vector<trail::TrailPoint> trail_;
  std::unique_ptr<TrailFrames> still_; // without a turn: the kept map
  std::unique_ptr<HeadlessGL> gl_;     // turning: the context kept for every picture
  std::vector<unsigned char> rows_;
};

} // namespace video
