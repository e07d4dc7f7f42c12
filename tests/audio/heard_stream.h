// What a listener heard of a sound, from the stream a device or a sound server received: the
// sound's frames found in order, the holes (runs of silence inserted between them) and anything
// else. Leading and trailing silence are not holes. The sounds the tests play never have an
// all-zero frame, so silence can never be mistaken for the sound.
#pragma once

#include <cstddef>
#include <cstring>
#include <ostream>
#include <vector>

namespace audiotest {

struct Heard {
  size_t frames = 0;     // frames of the sound heard, from its first on, in order
  size_t holes = 0;      // runs of silence inside the sound
  size_t wrong = 0;      // frames that were neither the sound's next frame nor silence
  size_t extra = 0;      // sounding frames after the sound's end
  size_t first = 0;      // index of the first sounding frame in the stream
  size_t last = 0;       // one past the last sounding frame in the stream
};

inline std::ostream &operator<<(std::ostream &os, const Heard &h) {
  return os << h.frames << " frames heard in order, " << h.holes << " holes, " << h.wrong << " wrong, " << h.extra
            << " after the end";
}

// Under the sanitizers every thread runs several times slower than the sound plays: a player that
// truly falls behind is heard as a hole there, which says nothing about the build that users run.
// Those builds check everything else (every frame, in order, nothing wrong) and report the holes.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool instrumented = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool instrumented = true;
#else
constexpr bool instrumented = false;
#endif
#else
constexpr bool instrumented = false;
#endif

inline size_t holes_that_count(size_t holes) { return instrumented ? 0 : holes; }

inline bool silent(const float *frame, int chans) {
  for (int c = 0; c < chans; c++)
    if (frame[c] != 0.0f) return false;
  return true;
}

// Compares the stream (interleaved, `chans` channels) with the sound, frame by frame, exactly.
// After a wrong frame the rest is only counted, not matched.
inline Heard hear(const std::vector<float> &stream, const std::vector<float> &sound, int chans) {
  Heard h;
  const size_t n = stream.size() / chans, want = sound.size() / chans;
  size_t i = 0;
  while (i < n && silent(&stream[i * chans], chans)) i++;
  h.first = i;
  for (size_t k = n; k > i; k--)
    if (!silent(&stream[(k - 1) * chans], chans)) {
      h.last = k;
      break;
    }
  size_t j = 0;
  while (i < h.last) {
    const float *f = &stream[i * chans];
    if (j < want && memcmp(f, &sound[j * chans], sizeof(float) * chans) == 0) {
      i++;
      j++;
    } else if (silent(f, chans)) {
      while (i < h.last && silent(&stream[i * chans], chans)) i++;
      h.holes++;
    } else if (j >= want) {
      h.extra++;
      i++;
    } else {
      h.wrong++;
      i++;
    }
  }
  h.frames = j;
  return h;
}

// Runs of silence between the first and the last sounding frame: the holes of a stream that
// cannot be compared frame by frame (resampled on its way).
inline size_t silent_runs(const std::vector<float> &stream, int chans, size_t first, size_t last) {
  size_t runs = 0;
  for (size_t i = first; i < last; i++)
    if (silent(&stream[i * chans], chans) && (i == first || !silent(&stream[(i - 1) * chans], chans))) runs++;
  return runs;
}

} // namespace audiotest
