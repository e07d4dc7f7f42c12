// A video file written through FFmpeg's libraries: the picture frame by frame, the sound beside
// it, muxed in step. The container comes from the file name:
//   .mp4, .m4v  H.264 (libx264, preset veryfast, CRF 20, 4:2:0) and AAC at 192 kb/s
//   .webm       VP9 (libvpx, CRF 32, realtime deadline, cpu-used 8, row threads) and Opus at 128 kb/s
//   .mkv        H.264 as for .mp4, and FLAC: the sound bit for bit
// The file is written under a hidden temporary name beside the target and renamed over it only
// once it is complete, so that a cancel or a failure leaves nothing under the chosen name (and
// an existing file there stays whole until then).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "VideoContainers.h" // sizeProblem

namespace video {

// What a video holds.
struct VideoSettings {
  int width = 1280, height = 720; // even, 2 to 8192
  int fps = 30;
  int sampleRate = 0;   // of the sound handed to writeSound
  int channels = 0;     // of the sound handed to writeSound; 0: no sound track
  int losslessBits = 16; // FLAC's sample width (16 or 24)
};

// The container a file name asks for, or null when its extension names none of the above.
const char *containerOf(const std::string &path);


class VideoWriter {
public:
  VideoWriter();
  ~VideoWriter(); // a writer not finished is cancelled
  VideoWriter(const VideoWriter &) = delete;
  VideoWriter &operator=(const VideoWriter &) = delete;

  // Creates the temporary file beside path and sets up the encoders; false with *error set.
  bool open(const std::string &path, const VideoSettings &settings, std::string *error);
  // The next picture: width x height pixels of 32 bits, 0xffRRGGBB in native order (QImage's
  // RGB32), rows `stride` bytes apart, top row first.
  bool writePicture(const std::uint8_t *pixels, int stride, std::string *error);
  // The next `frames` frames of sound, one array per channel, samples in [-1, 1].
  bool writeSound(const double *const *channels, int frames, std::string *error);
  // Ends both streams, completes the file and gives it its name.
  bool finish(std::string *error);
  // Stops and removes the temporary file; nothing is left. Safe at any time.
  void cancel();

  long long picturesWritten() const;
  const VideoSettings &settings() const;

private:
  struct Impl;
  std::unique_ptr<Impl> d;
};

} // namespace video
