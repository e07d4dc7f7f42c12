// trivorn-info --png FILE OUT.png: the graph of the file's map drawn offscreen, without a window,
// with the trail of a moment over it when asked (--at S [--trail MS]).
// First: its member named `slots` must not meet Qt's macro of that name.
#include "SoundMap.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>

#include "Arguments.h"
#include "GraphImage.h"
#include "GraphLegend.h"
#include "GraphScene.h"
#include "MapBuild.h"
#include "Trail.h"
#include "Verbs.h"

namespace info {

// What --png was asked for.
struct PngRequest {
  const char *file = nullptr;
  const char *out = nullptr;
  QSize size{800, 600};
  GraphOptions options;
  GraphCamera camera;
  bool legend = false; // the colour legend in the top right corner, captioned with the file's name
  PartOptions part;
  // The trail at a moment: the triples of the last trailMs milliseconds before `at` seconds.
  bool hasAt = false, hasTrail = false;
  double at = 0.0;
  int trailMs = 100;
  const char *atText = nullptr;
};

// "W x H" with both in 1..limit.
static bool parseSize(const char *text, QSize &size)
{
  int w = 0, h = 0;
  char end = 0;
  if (sscanf(text, "%dx%d%c", &w, &h, &end) != 2) return false;
  if (w < 1 || h < 1 || w > GraphImage::maxSide || h > GraphImage::maxSide) return false;
  size = QSize(w, h);
  return true;
}

// Three angles in degrees, "X,Y,Z", into the camera's sixteenths.
static bool parseTurn(const char *text, GraphCamera &camera)
{
  double a[3];
  char end = 0;
  if (sscanf(text, "%lf,%lf,%lf%c", &a[0], &a[1], &a[2], &end) != 3) return false;
  int *angles[3] = {&camera.xRotation, &camera.yRotation, &camera.zRotation};
  for (int i = 0; i < 3; i++) {
    if (!std::isfinite(a[i]) || std::fabs(a[i]) > 1e6) return false;
    const long long sixteenths = std::llround(a[i] * 16.0) % 5760;
    *angles[i] = static_cast<int>(sixteenths < 0 ? sixteenths + 5760 : sixteenths);
  }
  return true;
}

void addDrawingOptions(Arguments &arguments, QSize &size, GraphOptions &options, GraphCamera &camera)
{
  arguments.value("--size", "--size takes WxH, each side 1 to 8192 pixels",
                  [&size](const char *value) { return parseSize(value, size); });
  arguments.value("--zoom", "--zoom takes a distance of 1 to 8", [&camera](const char *value) {
    int distance = 0;
    if (!wholeNumberIn(value, 1, 8, distance)) return false;
    camera.zTranslation = -static_cast<float>(distance);
    return true;
  });
  arguments.value("--turn", "--turn takes three angles in degrees, X,Y,Z",
                  [&camera](const char *value) { return parseTurn(value, camera); });
  arguments.whole("--point-size", 1, 4, options.pointSize, "--point-size takes 1 to 4");
  arguments.flag("--axes", [&options] { options.axes = true; });
  arguments.flag("--log", [&options] { options.colourBy = ColourBy::Logarithm; });
  arguments.flag("--depth-cue", [&options] { options.depthCue = true; });
}

// argv[first] is "--png": the file, the image, then the options in any order.
static int parsePng(int argc, char **argv, int first, PngRequest &request)
{
  Arguments arguments("unknown option ", " for --png");
  arguments.withoutEndOfOptions();
  arguments.expectNames(2, "--png takes a sound file and an image file");
  addPartOptions(arguments, request.part);
  addDrawingOptions(arguments, request.size, request.options, request.camera);
  arguments.flag("--legend", [&request] { request.legend = true; });
  arguments.value("--at", "--at takes a time in seconds within the sound", [&request](const char *value) {
    if (!numberIn(value, 0.0, std::numeric_limits<double>::infinity(), request.at)) return false;
    request.hasAt = true;
    request.atText = value;
    return true;
  });
  arguments.value("--trail", "--trail takes 20 to 1000 milliseconds", [&request](const char *value) {
    if (!wholeNumberIn(value, 20, 1000, request.trailMs)) return false;
    request.hasTrail = true;
    return true;
  });
  const int walked = arguments.walk(argc, argv, first + 1);
  if (walked != Arguments::walkOn) return walked;
  if (request.hasTrail && !request.hasAt) return usageError("--trail goes with --at");
  request.file = arguments.names()[0];
  request.out = arguments.names()[1];
  return 0;
}

// trivorn-info --png: the map built as --map builds it, drawn offscreen and written as PNG.
int writePng(int argc, char **argv, int first)
{
  PngRequest request;
  if (const int status = parsePng(argc, argv, first, request)) return status;
  // With a display (or a platform asked for by name) Qt's platform gives the GL context. Without
  // one, Qt would stop the program for want of a platform: the image is then drawn through
  // Mesa's surfaceless EGL instead, with no GUI application at all.
  int appArgc = 1;
  char *appArgv[] = {argv[0], nullptr};
  std::unique_ptr<QGuiApplication> app;
  if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY") ||
      !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
    app = std::make_unique<QGuiApplication>(appArgc, appArgv);
  } else if (request.legend) {
    // The legend's text needs fonts, which only a GUI application offers: Qt's offscreen
    // platform gives one without any window system (the graph is still drawn through EGL).
    qputenv("QT_QPA_PLATFORM", "offscreen");
    app = std::make_unique<QGuiApplication>(appArgc, appArgv);
  }

  Sound sound;
  collectMessages();
  static SoundMap *const kept = new SoundMap; // freed with the process, as for --map
  SoundMap &map = *kept;
  if (!openFile(sound, request.file)) {
    reportFailure(request.file);
    return 1;
  }
  const mapper::SoundPart part = partOf(request.part, sound, request.file);
  // The moment of the trail: a frame of the sound, its very end included (all of it heard).
  long long atFrame = 0;
  if (request.hasAt) {
    atFrame = mapper::frameAtSeconds(request.at, sound.srate);
    if (atFrame > sound.frames) {
      sound.close();
      return usageError((std::string("--at ") + request.atText + " is past the end of " + request.file).c_str());
    }
  }
  std::vector<trail::TrailPoint> trail;
  const bool built = mapper::buildSoundMap(sound, map, part, mapper::KeepGoing(), mapper::OnUnreadable::Stop) &&
                     (!request.hasAt ||
                      trail::trailAt(sound, part, atFrame, trail::trailFrames(request.trailMs, sound.srate), trail));
  sound.close();
  if (!built) {
    reportFailure(request.file);
    return 1;
  }
  // A stream that ended before its stated length is drawn as what it holds; the library said so.
  printMessages(request.file);

  GraphScene scene;
  scene.prepare(map);
  scene.setColourBy(request.options.colourBy);
  QString error;
  QImage image = GraphImage::render(scene, request.options, request.camera, request.size, 1, trail, &error);
  if (!image.isNull() && request.legend) {
    LegendFacts facts;
    facts.maxCount = scene.summary().maxCount;
    facts.colourBy = scene.hasCounts() ? request.options.colourBy : ColourBy::Count;
    facts.caption = QFileInfo(QFile::decodeName(request.file)).fileName();
    // Its size on screen up to about 500 pixels a side, larger in larger pictures.
    const int scale = std::max(1, std::min(request.size.width(), request.size.height()) / 500);
    GraphLegend::paintOver(image, facts, scale);
  }
  if (image.isNull() || !GraphImage::savePng(image, QFile::decodeName(request.out), &error)) {
    fprintf(stderr, "trivorn-info: %s: %s\n", request.out, error.toLocal8Bit().constData());
    return 1;
  }
  return 0;
}

} // namespace info
