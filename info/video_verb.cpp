// trivorn-info --video FILE OUT: a video of the graph moving with the sound, and the sound of the
// range as its sound track, drawn offscreen and written through FFmpeg's libraries.
// First: its member named `slots` must not meet Qt's macro of that name.
#include "SoundMap.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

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

// A number within [low, high].
bool parseNumber(const char *text, double low, double high, double &value) {
  char *end = nullptr;
  errno = 0;
  const double v = strtod(text, &end);
  if (errno != 0 || end == text || *end != '\0' || !std::isfinite(v) || v < low || v > high) return false;
  value = v;
  return true;
}

int parseVideo(int argc, char **argv, int first, VideoRequest &request) {
  std::vector<const char *> names;
  for (int i = first + 1; i < argc; i++) {
    const char *arg = argv[i];
    const bool hasValue = i + 1 < argc;
    double v = 0.0;
    if (const int taken = takePartOption(argc, argv, i, request.part)) {
      if (taken == 2) return 2;
    } else if (const int drawing = takeDrawingOption(argc, argv, i, request.size, request.options, request.camera)) {
      if (drawing == 2) return 2;
    } else if (strcmp(arg, "--fps") == 0) {
      if (!hasValue || !parseNumber(argv[++i], 1, 240, v) || v != std::floor(v))
        return usageError("--fps takes a whole number of pictures a second, 1 to 240");
      request.fps = static_cast<int>(v);
    } else if (strcmp(arg, "--trail") == 0) {
      if (!hasValue || !parseNumber(argv[++i], 20, 1000, v) || v != std::floor(v))
        return usageError("--trail takes 20 to 1000 milliseconds");
      request.trailMs = static_cast<int>(v);
    } else if (strcmp(arg, "--spin") == 0) {
      if (!hasValue || !parseNumber(argv[++i], -3600, 3600, request.spin))
        return usageError("--spin takes degrees a second, -3600 to 3600");
    } else if (arg[0] == '-' && arg[1] != '\0') {
      return usageError((std::string("unknown option ") + arg + " for --video").c_str());
    } else {
      names.push_back(arg);
    }
  }
  if (names.size() != 2) return usageError("--video takes a sound file and a video file");
  request.file = names[0];
  request.out = names[1];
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
