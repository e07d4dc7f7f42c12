// The containers a video may be written in, by the file name's extension, and the sizes a video
// may have: what the window and trivorn-info check before writing and the writer module uses.
#pragma once

#include <cctype>
#include <string>

namespace video {

struct Container {
  const char *extension;
  const char *format;      // libavformat's short name
  const char *videoCodec;  // an encoder's name
  const char *audioCodec;
};

inline const Container *containerFor(const std::string &path) {
  static const Container containers[] = {
      {".mp4", "mp4", "libx264", "aac"},
      {".m4v", "mp4", "libx264", "aac"},
      {".webm", "webm", "libvpx-vp9", "libopus"},
      {".mkv", "matroska", "libx264", "flac"},
  };
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return nullptr;
  std::string ext = path.substr(dot);
  for (char &c : ext) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  for (const Container &c : containers)
    if (ext == c.extension) return &c;
  return nullptr;
}

// Why a size cannot be a video's, or empty when it can.
inline std::string sizeProblem(int width, int height) {
  if (width < 2 || height < 2 || width > 8192 || height > 8192)
    return "a video's sides are 2 to 8192 pixels, not " + std::to_string(width) + "x" + std::to_string(height);
  if (width % 2 || height % 2)
    return "a video's sides must be even (its colour is stored at half the size), not " + std::to_string(width) +
           "x" + std::to_string(height);
  return std::string();
}

} // namespace video
