// The video writer as the programs see it: the checks that need no encoder here, every other call
// handed on to the FFmpeg module (VideoWriterBackend.h), loaded with the first writer.
#include "VideoWriter.h"

#include <mutex>

#include "VideoContainers.h"
#include "VideoWriterBackend.h"
#include "modules.h"

namespace video {

namespace {

// The module's entry, looked for once; null with *why when it cannot be had.
decltype(&video_writer_backend) backendEntry(std::string *why) {
  static std::once_flag once;
  static decltype(&video_writer_backend) entry = nullptr;
  static std::string reason;
  std::call_once(once, [] {
    entry = reinterpret_cast<decltype(&video_writer_backend)>(
        module_entry("trivorn-video.so", TRIVORN_VIDEO_MODULE_BUILT, VIDEO_WRITER_ENTRY, &reason));
  });
  *why = reason;
  return entry;
}

bool fail(std::string *error, const std::string &why) {
  if (error) *error = why;
  return false;
}

} // namespace

const char *containerOf(const std::string &path) {
  const Container *c = containerFor(path);
  return c ? c->format : nullptr;
}

struct VideoWriter::Impl {
  std::unique_ptr<VideoWriterBackend> backend;
  std::string why; // why there is no backend
  VideoSettings settings;
};

VideoWriter::VideoWriter() : d(new Impl) {
  if (auto entry = backendEntry(&d->why)) {
    d->backend.reset(entry(VideoWriterBackendVersion));
    if (!d->backend) d->why = "trivorn-video.so is of another build of Trivorn";
  }
}

VideoWriter::~VideoWriter() { cancel(); }

long long VideoWriter::picturesWritten() const { return d->backend ? d->backend->picturesWritten() : 0; }

const VideoSettings &VideoWriter::settings() const { return d->settings; }

bool VideoWriter::open(const std::string &path, const VideoSettings &settings, std::string *error) {
  d->settings = settings;
  if (!d->backend) return fail(error, "FFmpeg's libraries cannot be loaded (" + d->why + "): no video can be written");
  return d->backend->open(path, settings, error);
}

bool VideoWriter::writePicture(const std::uint8_t *pixels, int stride, std::string *error) {
  return d->backend ? d->backend->writePicture(pixels, stride, error) : fail(error, "no video is open");
}

bool VideoWriter::writeSound(const double *const *channels, int frames, std::string *error) {
  return d->backend ? d->backend->writeSound(channels, frames, error) : fail(error, "no video is open");
}

bool VideoWriter::finish(std::string *error) {
  return d->backend ? d->backend->finish(error) : fail(error, "no video is open");
}

void VideoWriter::cancel() {
  if (d && d->backend) d->backend->cancel();
}

} // namespace video
