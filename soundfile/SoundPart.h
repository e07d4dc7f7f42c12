// The part of a sound that a map is counted from: a range of frames, a channel (every channel
// as always, one channel, or the mid or side of the first two) and the delay between the three
// samples of a point. The default part is the whole sound, every channel, delay 1: the map
// Trivorn has always drawn.
#pragma once

#include <string>
#include <vector>

#include "Sound.h"

namespace mapper {

enum class Channels {
  All,  // every channel counted apart, all in the one map
  One,  // the channel numbered `channel` (from 0)
  Mid,  // (first + second) / 2, in double
  Side, // (first - second) / 2, in double
};

// The largest delay a map is counted with, in samples (over two seconds at 44.1 kHz).
constexpr int kMaxDelay = 100000;

struct SoundPart {
  long long from = 0; // first frame
  long long to = -1;  // the frame after the last; negative: the end of the sound
  Channels channels = Channels::All;
  int channel = 0; // Channels::One: the channel, from 0
  int delay = 1;   // tau, 1 to kMaxDelay: points (s[n], s[n+tau], s[n+2 tau])

  bool operator==(const SoundPart &o) const {
    return from == o.from && to == o.to && channels == o.channels && (channels != Channels::One || channel == o.channel) &&
           delay == o.delay;
  }
  bool operator!=(const SoundPart &o) const { return !(*this == o); }
};

// The part as a sound of `frames` frames and `chans` channels can give it: the range within the
// sound (an end before the start is an empty range at the start), a channel the sound lacks, or
// mid and side of fewer than two channels, become every channel, and *note (when given) then
// says so ("channel 3 of a 2-channel sound: every channel counted"); empty otherwise.
SoundPart resolvePart(const SoundPart &part, long long frames, int chans, std::string *note = nullptr);

// True when the part is the whole of a sound of that many frames.
inline bool isWholeSound(const SoundPart &resolved, long long frames) {
  return resolved.from <= 0 && resolved.to >= frames;
}

// "all", "mid", "side" or the channel's number counted from 1; parseChannel reads the same
// spellings (numbers 1 to Sound::maxChans) and is false for anything else.
std::string channelName(const SoundPart &part);
bool parseChannel(const std::string &text, SoundPart &part);

// The frames of the range [from, to) as seconds given on a command line: round(seconds x rate).
long long frameAtSeconds(double seconds, int rate);

// The samples of the resolved part's one stretch that a delay is suggested from: the chosen
// channel, or mid for every channel of a sound with two or more (the sum of the first two that
// a listener hears), the only channel of a mono sound; at most maxSamples of them, taken from
// the middle of the range. False when the sound is not open or a block cannot be read.
bool readSuggestionSamples(Sound &sound, const SoundPart &resolved, std::size_t maxSamples, std::vector<double> &out);

// The most samples a delay is suggested from: about a minute and a half at 44.1 kHz, 32 MB of
// doubles.
constexpr std::size_t kSuggestionSamples = std::size_t(1) << 22;

} // namespace mapper
