#include "MapBuild.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "mus.h"

namespace mapper {

namespace {

bool isOpen(const Sound &sound) { return sound.isOk() && (sound.fd >= 0 || sound.isDecoded()); }

// The triples (b[n], b[n+d], b[n+2d]) of a stretch, every one of them: the triples of one
// residue n mod d are the neighbouring triples of the samples of that residue, handed to
// addBuffer as such (with one more sample, which addBuffer never reads, since it leaves its
// buffer's last triple out).
void countDelayed(SoundMap &map, const double *b, std::size_t length, int d, std::vector<double> &gather) {
  if (length < static_cast<std::size_t>(2 * d) + 1) return;
  for (int r = 0; r < d; r++) {
    gather.clear();
    for (std::size_t i = r; i < length; i += d) gather.push_back(b[i]);
    if (gather.size() < 3) continue;
    gather.push_back(0.0);
    map.addBuffer(gather.data(), static_cast<int>(gather.size()));
  }
}

// One channel of a delayed count: its samples pile up and are counted a stretch at a time; the
// last 2d samples stay for the next stretch, so that every triple is counted once, with its last
// sample in the stretch that counts it.
struct DelayedTrack {
  std::vector<double> samples;
  std::size_t kept = 0; // samples at the start already ending triples counted before
};

} // namespace

BlockWalk forEachBlock(Sound &sound, const BlockSink &sink, const KeepGoing &keepGoing, OnUnreadable unreadable) {
  if (!isOpen(sound)) return BlockWalk::Unreadable;
  std::vector<double> staging(Sound::blockFrames);
  for (long long frame = 0; frame < sound.frames; frame += Sound::blockFrames) {
    if (keepGoing && !keepGoing(frame)) return BlockWalk::Stopped;
    if (sound.read(frame) < 0 && unreadable == OnUnreadable::Stop) return BlockWalk::Unreadable;
    const int n = static_cast<int>(std::min<long long>(Sound::blockFrames, sound.frames - frame));
    // Channel after channel: no block mixes channels. The sink gets a copy, free to change it.
    for (int c = 0; c < sound.chans; c++) {
      memcpy(staging.data(), sound.buffers[c], sizeof(double) * n);
      sink(staging.data(), n);
    }
  }
  return BlockWalk::Done;
}

bool buildSoundMap(Sound &sound, SoundMap &map, const KeepGoing &keepGoing, OnUnreadable unreadable) {
  return buildSoundMap(sound, map, SoundPart(), keepGoing, unreadable);
}

bool buildSoundMap(Sound &sound, SoundMap &map, const SoundPart &asked, const KeepGoing &keepGoing,
                   OnUnreadable unreadable, analysis::Envelope *envelope) {
  if (!isOpen(sound)) return false;
  const SoundPart part = resolvePart(asked, sound.frames, sound.chans);
  const int d = part.delay;
  // The channels counted: every one, or one made from the sound's (one, mid, side).
  const int tracks = part.channels == Channels::All ? sound.chans : 1;
  std::vector<DelayedTrack> delayed;
  std::size_t stretch = 0;
  if (d > 1) {
    // A stretch of several times the samples kept, so that the kept ones are read again seldom;
    // refused when that would not fit in memory for so many channels.
    stretch = std::max<std::size_t>(65536, 8 * static_cast<std::size_t>(d));
    const double bytes = static_cast<double>(tracks) * static_cast<double>(stretch + 2 * d) * sizeof(double);
    if (bytes > 1024.0 * 1024.0 * 1024.0) {
      mus_error(MUS_ARG_OUT_OF_RANGE, "delay %d is too large for %d channels at once", d, tracks);
      return false;
    }
    delayed.resize(tracks);
  }
  const bool gather = envelope && isWholeSound(part, sound.frames);
  if (gather) envelope->reset(sound.chans, sound.frames);

  map.counts.clear();
  // Nothing reads the counts before they are coloured: counted aside, put into the map in one pass.
  map.beginBatch();
  std::vector<double> staging(Sound::blockFrames);
  std::vector<double> gathered;
  auto flush = [&](DelayedTrack &t) {
    // Triples whose last sample is past the kept ones: all of them once the stretch is complete.
    countDelayed(map, t.samples.data(), t.samples.size(), d, gathered);
    const std::size_t keep = std::min(t.samples.size(), static_cast<std::size_t>(2 * d));
    t.samples.erase(t.samples.begin(), t.samples.end() - static_cast<std::ptrdiff_t>(keep));
    t.kept = keep;
  };
  auto count = [&](int track, const double *samples, int n) {
    if (d == 1) {
      memcpy(staging.data(), samples, sizeof(double) * n);
      map.addBuffer(staging.data(), n);
      return;
    }
    DelayedTrack &t = delayed[track];
    t.samples.insert(t.samples.end(), samples, samples + n);
    if (t.samples.size() >= t.kept + stretch) flush(t);
  };

  const long long length = part.to - part.from;
  for (long long frame = part.from; frame < part.to; frame += Sound::blockFrames) {
    if (keepGoing && !keepGoing(frame - part.from)) return false;
    if (sound.read(frame) < 0 && unreadable == OnUnreadable::Stop) return false;
    const int n = static_cast<int>(std::min<long long>(Sound::blockFrames, part.to - frame));
    if (gather)
      for (int c = 0; c < sound.chans; c++) envelope->add(c, frame, sound.buffers[c], n);
    switch (part.channels) {
    case Channels::All:
      // Channel after channel: no block mixes channels.
      for (int c = 0; c < sound.chans; c++) count(c, sound.buffers[c], n);
      break;
    case Channels::One:
      count(0, sound.buffers[part.channel], n);
      break;
    case Channels::Mid:
    case Channels::Side: {
      const double sign = part.channels == Channels::Mid ? 1.0 : -1.0;
      const double *a = sound.buffers[0], *b = sound.buffers[1];
      double mixed[Sound::blockFrames];
      for (int i = 0; i < n; i++) mixed[i] = (a[i] + sign * b[i]) / 2.0;
      count(0, mixed, n);
      break;
    }
    }
  }
  // What is left of each channel's last stretch: a part of it may hold no triple (kept only).
  for (DelayedTrack &t : delayed)
    if (t.samples.size() > t.kept) flush(t);

  // Ending the batch and colouring take a while for millions of points: asked along the way too.
  if (!keepGoing) {
    map.genColor();
    return true;
  }
  return map.genColor([&] { return !keepGoing(length); });
}

} // namespace mapper
