// The video writer's FFmpeg side, a module of its own (trivorn-video.so, in ffmpeg/): FFmpeg's
// libraries are loaded only when a video is written, not at every start of the programs
// (modules.h says why). VideoWriter hands each call on to it; both are built together.
#pragma once

#include <cstdint>
#include <string>

#include "VideoWriter.h"

namespace video {

class VideoWriterBackend {
public:
  virtual ~VideoWriterBackend() = default;
  virtual bool open(const std::string &path, const VideoSettings &settings, std::string *error) = 0;
  virtual bool writePicture(const std::uint8_t *pixels, int stride, std::string *error) = 0;
  virtual bool writeSound(const double *const *channels, int frames, std::string *error) = 0;
  virtual bool finish(std::string *error) = 0;
  virtual void cancel() = 0;
  virtual long long picturesWritten() const = 0;
};

// Raised whenever VideoWriterBackend or VideoSettings change shape.
enum { VideoWriterBackendVersion = 1 };

} // namespace video

// The module's one entry point: a new writer, or null for a program of another version.
#define VIDEO_WRITER_ENTRY "video_writer_backend"
extern "C" video::VideoWriterBackend *video_writer_backend(int version);
