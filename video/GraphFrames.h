// The pictures of a video of the graph, drawn offscreen (Mesa's surfaceless EGL: no window
// system needed) in one GL context kept for the whole video. Without a turn the map is drawn
// once and every picture starts from that image; turning, each picture draws the map from its
// own angle, and a map larger than the representative subset is drawn as that subset (at most
// about 100,000 points, every colour kept), as the window draws while the camera moves.
#pragma once

#include <memory>
#include <string>

#include <QImage>
#include <QSize>

#include "GraphScene.h"
#include "VideoExport.h"

class HeadlessGL;

namespace video {

struct GraphLook {
  QSize size{1280, 720};
  GraphOptions options;
  GraphCamera camera;
  double spinDegreesPerSecond = 0.0; // about the vertical axis, from the camera's own angle
  int fps = 30;
};

class GraphFrames : public FrameSource {
public:
  GraphFrames(const GraphScene &scene, const GraphLook &look);
  ~GraphFrames() override;
  bool picture(long long index, long long soundFrame, QImage &image, std::string *error) override;

  // The camera of picture `index`.
  GraphCamera cameraOf(long long index) const;

private:
  bool begin(std::string *error);
  void drawMap(const GraphCamera &camera, bool subset);
  void readInto(QImage &image);

  const GraphScene &scene_;
  GraphLook look_;
  std::unique_ptr<HeadlessGL> gl_;
  QImage still_; // the map without a turn, drawn once
  std::vector<unsigned char> rows_;
};

} // namespace video
