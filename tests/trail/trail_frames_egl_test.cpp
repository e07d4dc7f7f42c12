// TrailFrames with no GUI application at all, so that it draws through Mesa's surfaceless EGL
// (its second framebuffer keeping the map): each frame equals the whole picture drawn at once by
// GraphImage::render with the same trail, also with pictures of other maps made in between.
#include <gtest/gtest.h>

#include <vector>

#include <QCoreApplication>

#include "GraphImage.h"
#include "GraphScene.h"
#include "MapBuild.h"
#include "Trail.h"
#include "TrailFrames.h"
#include "test_home.h"

namespace {

QString example(const char *name) {
  return QString::fromLocal8Bit(qgetenv("TRIVORN_SOURCE_DIR")) + "/examples/" + name;
}

bool samePicture(const QImage &a, const QImage &b) {
  return a.size() == b.size() && a.convertToFormat(QImage::Format_RGB32) == b.convertToFormat(QImage::Format_RGB32);
}

TEST(TrailFramesWithoutWindowSystem, EachFrameEqualsTheWholePicture) {
  // A home of its own, and Mesa's driver kept loaded for the leak check at exit.
  const TestHome home;
  ASSERT_EQ(QCoreApplication::instance(), nullptr);
  Sound sound;
  ASSERT_TRUE(sound.open(example("voice.wav")));
  mapper::SoundPart part;
  part.delay = 4;
  SoundMap map;
  ASSERT_TRUE(mapper::buildSoundMap(sound, map, part));
  GraphScene scene;
  scene.prepare(map);
  GraphOptions options;
  options.pointSize = 2;
  options.depthCue = true;
  GraphCamera camera;
  camera.xRotation = 15 * 16;
  camera.yRotation = 200 * 16;
  const QSize size(300, 200);

  TrailFrames frames;
  QString error;
  ASSERT_TRUE(frames.setMap(scene, options, camera, size, 1, &error)) << error.toStdString();
  for (double seconds : {0.3, 0.31, 1.2}) {
    std::vector<trail::TrailPoint> trail;
    ASSERT_TRUE(trail::trailAt(sound, part, mapper::frameAtSeconds(seconds, sound.srate),
                               trail::trailFrames(80, sound.srate), trail));
    ASSERT_FALSE(trail.empty());
    const QImage frame = frames.render(trail);
    ASSERT_FALSE(frame.isNull());
    const QImage whole = GraphImage::render(scene, options, camera, size, 1, trail, &error);
    ASSERT_FALSE(whole.isNull()) << error.toStdString();
    EXPECT_TRUE(samePicture(frame, whole)) << "at " << seconds << " s";
    EXPECT_FALSE(samePicture(frame, GraphImage::render(scene, options, camera, size, 1, &error)));
  }
}

} // namespace
