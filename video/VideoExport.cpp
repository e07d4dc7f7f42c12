/*
 * Writes a whole export: exportVideo walks the range picture by picture. Before each picture it
 * hands the writer the sound up to that picture's end, and after the last picture it writes the
 * sound that remains. pictureCount and soundFrameOf convert between sound frames and pictures
 * using whole numbers, rounding half up. settingsFor fills VideoSettings from a Sound. Every
 * failure goes through one lambda that cancels the writer before returning.
 */
#include "VideoExport.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "mus.h"

namespace video {

VideoSettings settingsFor(const Sound &sound, int width, int height, int fps) {
  VideoSettings settings;
  settings.width = width;
  settings.height = height;
  settings.fps = fps;
  settings.sampleRate = sound.srate;
  settings.channels = sound.chans;
  // A decoded sound is judged by its decoded bits, a file-backed one by its sample size: 3-byte
  // PCM gives 24, 2-byte PCM gives 16.
  settings.losslessBits = sound.isDecoded() ? (sound.decodedBits() > 16 ? 24 : 16)
                                            : (mus_bytes_per_sample(sound.sampleType) > 2 ? 24 : 16);
  return settings;
}

long long pictureCount(long long frames, int rate, int fps) {
  if (frames <= 0 || rate <= 0 || fps <= 0) return 0;
  // Whole numbers throughout: frames x fps against rate, as one picture lasts rate / fps frames.
  const long long scaled = frames * fps;
  // A range of less than one picture gives 0, even when rounding would give 1.
  if (scaled < rate) return 0;
  // (2*scaled + rate) / (2*rate) rounds scaled/rate half up. Example: 2205 frames at 44100 Hz and
  // 30 fps: scaled = 66150, (132300+44100)/88200 = 2.
  return (2 * scaled + rate) / (2 * static_cast<long long>(rate));
}

long long soundFrameOf(long long index, int rate, int fps) {
  // This is index*rate/fps rounded half up. Example: picture 1 at 44100 Hz and 24 fps:
  // (88200+24)/48 = 1838, for an exact value of 1837.5.
  return (2 * index * rate + fps) / (2 * static_cast<long long>(fps));
}

ExportResult exportVideo(Sound &sound, const mapper::SoundPart &resolved, const ExportRequest &request) {
  ExportResult result;
  VideoWriter &writer = *request.writer;
  const long long from = std::max(0LL, resolved.from);
  // A negative `to` means the end of the sound; any `to` is clipped to the sound's length.
  long long to = resolved.to < 0 ? sound.frames : std::min<long long>(resolved.to, sound.frames);
  const long long total = pictureCount(to - from, sound.srate, request.fps);
  // Copies result with the reason filled in; sourceFailed tells a read failure apart from a writer
  // or drawing failure.
  auto abandon = [&](const std::string &why, bool sourceFailed) {
    writer.cancel();
    result.message = why;
    result.sourceFailed = sourceFailed;
    return result;
  };
  if (total < 1) return abandon("the range is shorter than one picture", false);

  // At least one buffer exists, so into.data() points at something even for a sound with 0
  // channels.
  const int chans = std::max(1, sound.chans);
  const long long block = 4096;
  std::vector<std::vector<mus_float_t>> buffers(static_cast<size_t>(chans), std::vector<mus_float_t>(block));
  std::vector<mus_float_t *> into(static_cast<size_t>(chans));
  for (int c = 0; c < chans; c++) into[static_cast<size_t>(c)] = buffers[static_cast<size_t>(c)].data();
  // A sound that is not decoded has its file positioned at the range's first frame before the
  // first read.
  if (!sound.isDecoded() && from < to) mus_file_seek_frample(sound.fd, from);

  long long soundAt = from; // the next sound frame to read
  QImage image;
  std::string why;
  for (long long i = 0; i < total; i++) {
    if (request.cancel && request.cancel->load()) {
      writer.cancel();
      result.cancelled = true;
      result.message = "cancelled";
      return result;
    }
    // The sound up to the end of this picture's time goes in first, so that the muxer holds
    // little of either stream.
    const long long soundUntil = std::min(to, from + soundFrameOf(i + 1, sound.srate, request.fps));
    while (soundAt < soundUntil) {
      // Blocks of at most 4096 frames fit the buffers allocated above.
      const long long n = std::min(block, soundUntil - soundAt);
      if (sound.readFrames(soundAt, n, into.data()) < 0) return abandon("the sound cannot be read", true);
      if (!writer.writeSound(into.data(), static_cast<int>(n), &why)) return abandon(why, false);
      soundAt += n;
    }
    // The frame source is given an absolute frame: the range's start plus the picture's offset.
    if (!request.frames->picture(i, from + soundFrameOf(i, sound.srate, request.fps), image, &why))
      return abandon(why, false);
    const VideoSettings &settings = writer.settings();
    // The writer's pictures must all match its own settings, so any other size ends the export.
    if (image.width() != settings.width || image.height() != settings.height)
      return abandon("a picture of the wrong size was drawn", false);
    // The writer takes only RGB32 pixels, so other formats are converted.
    if (image.format() != QImage::Format_RGB32) image = image.convertToFormat(QImage::Format_RGB32);
    if (!writer.writePicture(image.constBits(), static_cast<int>(image.bytesPerLine()), &why)) return abandon(why, false);
    result.pictures = i + 1;
    if (request.progress) request.progress(i + 1, total);
  }
  // The sound after the last picture's start: the track lasts as long as the range.
  while (soundAt < to) {
    // This loop covers the sound between the last picture's end and `to`.
    const long long n = std::min(block, to - soundAt);
    if (sound.readFrames(soundAt, n, into.data()) < 0) return abandon("the sound cannot be read", true);
    if (!writer.writeSound(into.data(), static_cast<int>(n), &why)) return abandon(why, false);
    soundAt += n;
  }
  // A finish failure also cancels, so no partial file is left.
  if (!writer.finish(&why)) return abandon(why, false);
  result.ok = true;
  return result;
}

} // namespace video
