/*
 * Fits a requested part of a sound to what the open sound can give, converts its channel choice to
 * and from text, turns command-line seconds into frames, and reads the samples a delay is
 * suggested from. readSuggestionSamples reads block by block through Sound::read and expects a
 * part already passed through resolvePart for that sound.
 */
#include "SoundPart.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace mapper {

SoundPart resolvePart(const SoundPart &part, long long frames, int chans, std::string *note) {
  SoundPart r = part;
  if (note) note->clear();
  // Example: from -5 and to 100 on a 50-frame sound give 0 to 50; a negative to also gives 50.
  frames = std::max(0LL, frames);
  r.from = std::min(std::max(0LL, part.from), frames);
  r.to = part.to < 0 ? frames : std::min(part.to, frames);
  if (r.to < r.from) r.to = r.from;
  // A delay of 0 or less becomes 1; one above kMaxDelay becomes kMaxDelay.
  r.delay = std::min(std::max(1, part.delay), kMaxDelay);
  std::string why;
  if (part.channels == Channels::One && (part.channel < 0 || part.channel >= chans))
    why = "channel " + std::to_string(part.channel + 1) + " of a " + std::to_string(chans) + "-channel sound";
  else if ((part.channels == Channels::Mid || part.channels == Channels::Side) && chans < 2)
    why = channelName(part) + " of a " + std::to_string(chans) + "-channel sound";
  if (!why.empty()) {
    r.channels = Channels::All;
    r.channel = 0;
    if (note) *note = why + ": every channel counted";
  }
  return r;
}

std::string channelName(const SoundPart &part) {
  switch (part.channels) {
  case Channels::All:
    return "all";
  case Channels::Mid:
    return "mid";
  case Channels::Side:
    return "side";
  case Channels::One:
    break;
  }
  // Only Channels::One gets here: channel 2 (from 0) reads "3".
  return std::to_string(part.channel + 1);
}

bool parseChannel(const std::string &text, SoundPart &part) {
  if (text == "all" || text == "mid" || text == "side") {
    part.channels = text == "all" ? Channels::All : text == "mid" ? Channels::Mid : Channels::Side;
    part.channel = 0;
    return true;
  }
  // At most six digits keeps the number within strtol's range; signs, spaces and letters fail. "3"
  // sets channel 2.
  if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  const long n = std::strtol(text.c_str(), nullptr, 10);
  if (n < 1 || n > Sound::maxChans) return false;
  part.channels = Channels::One;
  part.channel = static_cast<int>(n - 1);
  return true;
}

long long frameAtSeconds(double seconds, int rate) {
  const double f = std::round(seconds * rate);
  // NaN, zero and negatives give frame 0; 1.5 s at 44100 Hz gives 66150.
  if (!(f > 0)) return 0;
  return f >= 9.0e18 ? static_cast<long long>(9.0e18) : static_cast<long long>(f);
}

bool readSuggestionSamples(Sound &sound, const SoundPart &part, std::size_t maxSamples, std::vector<double> &out) {
  out.clear();
  if (!sound.isOk() || (sound.fd < 0 && !sound.isDecoded())) return false;
  const long long length = part.to - part.from;
  if (length <= 0) return true;
  const long long take = std::min<long long>(length, static_cast<long long>(maxSamples));
  // Takes the centre of the range: a length of 10 and a take of 4 start 3 frames in.
  const long long from = part.from + (length - take) / 2;
  out.reserve(static_cast<std::size_t>(take));
  // With two or more channels, All, Mid and Side mix the first two, halved; Side subtracts the
  // second. Mono copies channel 0.
  const bool mix = part.channels != Channels::One && sound.chans >= 2;
  const double sign = part.channels == Channels::Side ? -1.0 : 1.0;
  const int c = part.channels == Channels::One ? part.channel : 0;
  for (long long frame = from; frame < from + take; frame += Sound::blockFrames) {
    if (sound.read(frame) < 0) return false;
    // Each read fills 256 frames; the last block keeps only the frames still wanted.
    const int n = static_cast<int>(std::min<long long>(Sound::blockFrames, from + take - frame));
    const double *a = sound.buffers[c];
    if (mix) {
      const double *b = sound.buffers[1];
      for (int i = 0; i < n; i++) out.push_back((a[i] + sign * b[i]) / 2.0);
    } else {
      out.insert(out.end(), a, a + n);
    }
  }
  return true;
}

} // namespace mapper
