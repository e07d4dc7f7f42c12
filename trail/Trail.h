// The trail: what is heard now, as points of the recurrence graph. The triples of the last
// stretch of frames before a moment of the sound (the last N milliseconds heard), counted with
// the part's channel and delay and rounded to hundredths exactly as the map rounds them, so that
// each lands on a point the map has. Each carries its age within the stretch, so that whoever
// draws it can make the newest brightest.
//
// Unlike the map, which counts delay-1 triples inside blocks of 256 frames, the trail takes
// every triple of the stretch: it follows the sound as heard, not the blocks it was read in.
#pragma once

#include <vector>

#include "Sound.h"
#include "SoundPart.h"

namespace trail {

struct TrailPoint {
  float x, y, z;
  float age; // 0: the newest triple, 1: the oldest
};

// The triples (s[n], s[n+d], s[n+2d]) of a stretch of consecutive frames (interleaved doubles,
// `chans` channels, `frames` frames, oldest first) whose last sample s[n+2d] lies in the
// stretch's last `windowFrames` frames, with the part's channel choice and delay d (the part's
// range is not looked at: the stretch is what is drawn). Every channel: each channel's triples,
// all channels' triples of one moment together; One: that channel; Mid and Side: (L+R)/2 and
// (L-R)/2 of the first two, in double, as the map counts them. A channel the stretch lacks, or
// mid and side of one channel, give every channel, as the map does. Newest last; the age runs
// from 1 for a last sample at the window's first frame to 0 at its last frame.
std::vector<TrailPoint> trailPoints(const double *interleaved, long long frames, int chans,
                                    const mapper::SoundPart &part, long long windowFrames);

// Frames in `ms` milliseconds at `rate` frames a second, rounded, and at least 1.
long long trailFrames(int ms, int rate);

// The trail at file frame `atFrame` of an open Sound: the triples whose last sample lies in the
// windowFrames frames before atFrame (fewer near the start), read with one seek as the
// windowFrames + 2d frames before it. What a still image or a video frame of the sound at that
// moment draws. False, with `out` empty, when the sound is not open, atFrame lies outside
// 0 .. its frames, or a block cannot be read.
bool trailAt(Sound &sound, const mapper::SoundPart &part, long long atFrame, long long windowFrames,
             std::vector<TrailPoint> &out);

} // namespace trail
