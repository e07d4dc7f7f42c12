// trivorn-info --video FILE OUT: a video of the graph moving with the sound, and the sound of the
// range as its sound track, drawn offscreen and written through FFmpeg's libraries.
// First: its member named `slots` must not meet Qt's macro of that name.
#include "SoundMap.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include "Arguments.h"
#include "GraphFrames.h"
#include "GraphScene.h"
#include "MapBuild.h"
#include "mus.h"
#include "Verbs.h"
#include "VideoExport.h"
#include "VideoWriter.h"

namespace info {

namespace {

// What --video was asked for.
struct VideoRequest {
  const char *file = nullptr;
  const char *out = nullptr;
  QSize size{1280, 720};
  int fps = 30;
  int trailMs = 100;       // the trail of the last trailMs milliseconds heard, as --png draws it
  double spin = 0.0;       // degrees a second about the vertical
  GraphOptions options;
  GraphCamera camera;
  PartOptions part;
};

// A whole number within [low, high], written as any number may be ("30", "30.0", "3e1").
bool wholeValueIn(const char *text, double low, double high, int &value) {
  double v = 0.0;
  if (!numberIn(text, low, high, v) || v != std::floor(v)) return false;
  value = static_cast<int>(v);
  return true;
}

int parseVideo(int argc, char **argv, int first, VideoRequest &request) {
  Arguments arguments("unknown option ", " for --video");
  arguments.withoutEndOfOptions();
  arguments.expectNames(2, "--video takes a sound file and a video file");
  addPartOptions(arguments, request.part);
  addDrawingOptions(arguments, request.size, request.options, request.camera);
  arguments.value("--fps", "--fps takes a whole number of pictures a second, 1 to 240",
                  [&request](const char *value) { return wholeValueIn(value, 1, 240, request.fps); });
  arguments.value("--trail", "--trail takes 20 to 1000 milliseconds",
                  [&request](const char *value) { return wholeValueIn(value, 20, 1000, request.trailMs); });
  arguments.value("--spin", "--spin takes degrees a second, -3600 to 3600",
                  [&request](const char *value) { return numberIn(value, -3600, 3600, request.spin); });
  const int walked = arguments.walk(argc, argv, first + 1);
  if (walked != Arguments::walkOn) return walked;
  request.file = arguments.names()[0];
  request.out = arguments.names()[1];
  if (!video::containerOf(request.out))
    return usageError((std::string(request.out) + ": a video's name ends in .mp4, .m4v, .webm or .mkv").c_str());
  const std::string size = video::sizeProblem(request.size.width(), request.size.height());
  if (!size.empty()) return usageError(("--size: " + size).c_str());
  return 0;
}

} // namespace

int writeVideo(int argc, char **argv, int first) {
  VideoRequest request;
  if (const int status = parseVideo(argc, argv, first, request)) return status;

  Sound sound;
  collectMessages();
  if (!openFile(sound, request.file)) {
    reportFailure(request.file);
    return 1;
  }
  const mapper::SoundPart part = partOf(request.part, sound, request.file);
  const long long frames = std::min<long long>(part.to, sound.frames) - part.from;
  if (video::pictureCount(frames, sound.srate, request.fps) < 1) {
    fprintf(stderr, "trivorn-info: %s: the range (%lld frames at %d Hz) is shorter than one picture at %d a second\n",
            request.file, std::max(0LL, frames), sound.srate, request.fps);
    return 1;
  }

  // The file is made first, so that a name that cannot be written is told before the map is built.
  const video::VideoSettings settings = video::settingsFor(sound, request.size.width(), request.size.height(), request.fps);
  video::VideoWriter writer;
  std::string why;
  if (!writer.open(request.out, settings, &why)) {
    fprintf(stderr, "trivorn-info: %s\n", why.c_str());
    return 1;
  }

  static SoundMap *const kept = new SoundMap; // freed with the process, as for --map
  SoundMap &map = *kept;
  if (!mapper::buildSoundMap(sound, map, part, mapper::KeepGoing(), mapper::OnUnreadable::Stop)) {
    writer.cancel();
    reportFailure(request.file);
    return 1;
  }
  printMessages(request.file);
  GraphScene scene;
  scene.prepare(map);
  scene.setColourBy(request.options.colourBy);

  // The sound is read again from the range's start for the sound track (a compressed stream is
  // opened afresh), and once more for the trail, which seeks back before every picture.
  sound.close();
  Sound heard;
  if (!openFile(sound, request.file) || !openFile(heard, request.file)) {
    writer.cancel();
    reportFailure(request.file);
    return 1;
  }
  video::GraphLook look;
  look.size = request.size;
  look.options = request.options;
  look.camera = request.camera;
  look.spinDegreesPerSecond = request.spin;
  look.fps = request.fps;
  look.trailMs = request.trailMs;
  video::GraphFrames pictures(scene, look, heard, part);

  video::ExportRequest exportRequest;
  exportRequest.writer = &writer;
  exportRequest.frames = &pictures;
  exportRequest.fps = request.fps;
  const video::ExportResult result = video::exportVideo(sound, part, exportRequest);
  sound.close();
  heard.close();
  if (!result.ok) {
    if (result.sourceFailed)
      reportFailure(request.file);
    else
      fprintf(stderr, "trivorn-info: %s: %s\n", request.out, result.message.c_str());
    return 1;
  }
  printMessages(request.file);
  return 0;
}

} // namespace info
