#include "PlayControl.h"

#include <algorithm>

namespace {
// Frames the output may hold beyond what was heard (the ring, ALSA's buffer and a sound server's
// own latency), with room to spare: the history keeps them besides what the window reads back.
constexpr double queuedSeconds = 3.0;
// The history's samples stay under this many (1 GiB of doubles would be a file of thousands of
// channels): such a file keeps a shorter history.
constexpr long long mostSamples = 32LL * 1024 * 1024;
} // namespace

void PlayControl::reset()
{
  stop.store(false);
  seekTo.store(-1);
  std::lock_guard<std::mutex> hold(lock);
  playing = false;
  runs.clear();
  epochBase = timelineEnd = 0;
}

void PlayControl::begin(int channels, int srate)
{
  std::lock_guard<std::mutex> hold(lock);
  chans = std::max(1, channels);
  capacity = historyFrames(srate) + static_cast<long long>(queuedSeconds * std::max(1, srate));
  capacity = std::max(1024LL, std::min(capacity, mostSamples / chans));
  samples.assign(static_cast<size_t>(capacity * chans), 0.0);
  runs.clear();
  epochBase = timelineEnd = 0;
  playing = true;
}

void PlayControl::wrote(mus_float_t *const *channels, int n, long long fileFrame)
{
  if (n <= 0) return;
  std::lock_guard<std::mutex> hold(lock);
  for (int i = 0; i < n; i++) {
    double *to = &samples[static_cast<size_t>((timelineEnd + i) % capacity) * chans];
    for (int c = 0; c < chans; c++) to[c] = channels[c][i];
  }
  if (runs.empty() || runs.back().file + (timelineEnd - runs.back().timeline) != fileFrame)
    runs.push_back({timelineEnd, fileFrame});
  timelineEnd += n;
  // A run whose successor starts before the oldest frame kept can no longer be asked for.
  while (runs.size() > 1 && runs[1].timeline <= timelineEnd - capacity) runs.pop_front();
}

int PlayControl::discard()
{
  std::lock_guard<std::mutex> hold(lock);
  // Held while the output drops, so that nobody reads the old stream's position against the new
  // stream's start.
  const long long heardNow = std::max<long long>(0, mus_audio_position(0));
  const int status = mus_audio_discard(0);
  epochBase = std::min(timelineEnd, epochBase + heardNow);
  timelineEnd = epochBase;
  while (!runs.empty() && runs.back().timeline >= timelineEnd) runs.pop_back();
  return status;
}

void PlayControl::finish()
{
  std::lock_guard<std::mutex> hold(lock);
  playing = false;
}

long long PlayControl::heardEnd() const
{
  const long long position = mus_audio_position(0);
  return std::min(timelineEnd, epochBase + std::max<long long>(0, position));
}

long long PlayControl::fileFrameAt(long long t) const
{
  if (t < 0 || t >= timelineEnd) return -1;
  for (auto run = runs.rbegin(); run != runs.rend(); ++run)
    if (run->timeline <= t) return run->file + (t - run->timeline);
  return -1;
}

long long PlayControl::heardFrame() const
{
  std::lock_guard<std::mutex> hold(lock);
  if (!playing) return -1;
  return fileFrameAt(heardEnd() - 1);
}

long long PlayControl::heardSamples(long long frames, std::vector<double> &interleaved, int *chansOut,
                                    long long *lastFrame) const
{
  std::lock_guard<std::mutex> hold(lock);
  if (chansOut) *chansOut = chans;
  if (lastFrame) *lastFrame = -1;
  interleaved.clear();
  if (!playing || frames <= 0) return 0;
  const long long end = heardEnd();
  const long long oldest = std::max(0LL, timelineEnd - capacity);
  const long long n = std::max(0LL, std::min(frames, end - oldest));
  interleaved.resize(static_cast<size_t>(n * chans));
  for (long long i = 0; i < n; i++) {
    const double *from = &samples[static_cast<size_t>(((end - n + i) % capacity) * chans)];
    std::copy(from, from + chans, &interleaved[static_cast<size_t>(i * chans)]);
  }
  if (lastFrame && n > 0) *lastFrame = fileFrameAt(end - 1);
  return n;
}
