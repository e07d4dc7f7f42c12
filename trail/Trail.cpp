#include "Trail.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace trail {

namespace {

// A sample rounded to hundredths the map's way: rint(v * 100) / 100, ties to even, so that a
// trail point lands exactly on the map's point and not one hundredth beside it.
inline float rounded(double v) { return static_cast<float>(std::rint(v * 100.0) / 100.0); }

// The most samples trailAt gathers at once (512 MB of doubles): a window longer than that, over
// that many channels, is not a trail anyone can see.
constexpr long long kMostSamples = 1LL << 26;

} // namespace

std::vector<TrailPoint> trailPoints(const double *interleaved, long long frames, int chans,
                                    const mapper::SoundPart &part, long long windowFrames) {
  std::vector<TrailPoint> points;
  if (!interleaved || frames <= 0 || chans <= 0 || windowFrames <= 0) return points;
  // The channel choice and the delay as the map would take them for such a stretch; its range
  // plays no part here.
  const mapper::SoundPart p = mapper::resolvePart(part, frames, chans);
  const long long d = p.delay;
  const long long window = std::min(windowFrames, frames);
  const long long first = std::max(frames - window, 2 * d); // the first last sample s[n+2d]
  if (first >= frames) return points;
  const int tracks = p.channels == mapper::Channels::All ? chans : 1;
  points.reserve(static_cast<std::size_t>((frames - first) * tracks));
  const double sign = p.channels == mapper::Channels::Side ? -1.0 : 1.0;
  auto sample = [&](long long frame, int track) -> double {
    const double *f = interleaved + frame * chans;
    switch (p.channels) {
    case mapper::Channels::All:
      return f[track];
    case mapper::Channels::One:
      return f[p.channel];
    case mapper::Channels::Mid:
    case mapper::Channels::Side:
      break;
    }
    return (f[0] + sign * f[1]) / 2.0;
  };
  const double span = window > 1 ? static_cast<double>(window - 1) : 1.0;
  for (long long j = first; j < frames; j++) {
    const float age = static_cast<float>(static_cast<double>(frames - 1 - j) / span);
    const long long n = j - 2 * d;
    for (int t = 0; t < tracks; t++)
      points.push_back({rounded(sample(n, t)), rounded(sample(n + d, t)), rounded(sample(j, t)), age});
  }
  return points;
}

long long trailFrames(int ms, int rate) {
  const double frames = std::round(static_cast<double>(ms) * static_cast<double>(rate) / 1000.0);
  if (!(frames > 1.0)) return 1;
  return frames >= 9.0e18 ? static_cast<long long>(9.0e18) : static_cast<long long>(frames);
}

bool trailAt(Sound &sound, const mapper::SoundPart &part, long long atFrame, long long windowFrames,
             std::vector<TrailPoint> &out) {
  out.clear();
  if (!sound.isOk() || (sound.fd < 0 && !sound.isDecoded()) || sound.chans <= 0) return false;
  if (atFrame < 0 || atFrame > sound.frames || windowFrames <= 0) return false;
  const mapper::SoundPart p = mapper::resolvePart(part, sound.frames, sound.chans);
  const long long d = p.delay;
  const long long window = std::min(windowFrames, atFrame);
  const long long from = std::max(0LL, atFrame - window - 2 * d);
  const long long length = atFrame - from;
  if (length <= 0) return true;

  // Only the channels the trail is made of are gathered: every one, the one chosen, or the two
  // that mid and side are made of.
  std::vector<int> taken;
  mapper::SoundPart local = p;
  switch (p.channels) {
  case mapper::Channels::All:
    for (int c = 0; c < sound.chans; c++) taken.push_back(c);
    break;
  case mapper::Channels::One:
    taken.push_back(p.channel);
    local.channels = mapper::Channels::All;
    local.channel = 0;
    break;
  case mapper::Channels::Mid:
  case mapper::Channels::Side:
    taken = {0, 1};
    break;
  }
  const int chans = static_cast<int>(taken.size());
  if (length > kMostSamples / chans) return false;
  std::vector<double> stretch(static_cast<std::size_t>(length * chans));
  for (long long frame = from; frame < atFrame; frame += Sound::blockFrames) {
    if (sound.read(frame) < 0) return false;
    const long long n = std::min<long long>(Sound::blockFrames, atFrame - frame);
    double *to = stretch.data() + (frame - from) * chans;
    for (long long i = 0; i < n; i++)
      for (int c = 0; c < chans; c++) to[i * chans + c] = sound.buffers[taken[static_cast<std::size_t>(c)]][i];
  }
  out = trailPoints(stretch.data(), length, chans, local, window);
  return true;
}

} // namespace trail
