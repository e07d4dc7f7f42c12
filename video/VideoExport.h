// A video of a part of a sound: its pictures from a frame source, its sound read from the range,
// in step to the picture: picture i shows the moment i / fps after the range's first frame, and
// the sound track starts at that first frame.
#pragma once

#include <atomic>
#include <functional>
#include <string>

#include <QImage>

#include "Sound.h"
#include "SoundPart.h"
#include "VideoWriter.h"

namespace video {

// What gives the pictures: the picture `index` of the video, showing the sound as heard up to
// (not including) `soundFrame`, as an image of the video's size. False with *error set when it
// cannot be drawn.
class FrameSource {
public:
  virtual ~FrameSource() = default;
  virtual bool picture(long long index, long long soundFrame, QImage &image, std::string *error) = 0;
};

// The number of pictures of a range of `frames` sound frames at `rate`: the range's duration
// times fps, rounded; 0 when the range lasts less than one picture.
long long pictureCount(long long frames, int rate, int fps);
// The sound frame, counted from the range's first, at which picture `index` is shown.
long long soundFrameOf(long long index, int rate, int fps);

// The settings of a video of `size` at `fps` whose sound track is `sound`'s: its rate and channels,
// and the lossless track's width (24 bits where the source holds more than 16).
VideoSettings settingsFor(const Sound &sound, int width, int height, int fps);

struct ExportRequest {
  VideoWriter *writer = nullptr; // open, with the sound's rate and channels
  FrameSource *frames = nullptr;
  int fps = 30;
  const std::atomic<bool> *cancel = nullptr;            // asked before each picture
  std::function<void(long long done, long long total)> progress; // after each picture
};

struct ExportResult {
  bool ok = false;
  bool cancelled = false;
  bool sourceFailed = false; // the sound could not be read
  std::string message;       // why it failed
  long long pictures = 0;
};

// Writes the pictures and the sound of the resolved part's range of the open `sound` through
// request.writer and finishes the file; on failure or cancel the writer is cancelled and no file
// is left.
ExportResult exportVideo(Sound &sound, const mapper::SoundPart &resolved, const ExportRequest &request);

} // namespace video
