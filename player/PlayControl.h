// PlayControl: what the window and the playback thread share while a file plays. The window asks
// for a stop, a seek or a loop and reads where the listener is; the playback thread (Player) keeps
// a history of what it wrote, so that the frame being heard, and the frames heard last, can be told
// from the audio output's position whatever loops and seeks came between.
#ifndef TRIVORN_PLAY_CONTROL_H
#define TRIVORN_PLAY_CONTROL_H

#include <atomic>
#include <deque>
#include <mutex>
#include <vector>

#include "mus.h"

// Every member is thread-safe.
class PlayControl
{
public:
  PlayControl() = default;
  PlayControl(const PlayControl &) = delete;
  PlayControl &operator=(const PlayControl &) = delete;

  void requestStop() { stop.store(true); }
  bool stopRequested() const { return stop.load(); }
  // A file frame: the player moves there within one device period (held to the range it plays).
  void requestSeek(long long frame) { seekTo.store(frame < 0 ? 0 : frame); }
  // May change while playing: at the range's end the player goes on at its start while it holds.
  void setLoop(bool on) { looping.store(on); }
  bool loop() const { return looping.load(); }

  // The file frame the listener hears now; -1 before the first frame is heard, and after the end.
  long long heardFrame() const;
  // Up to `frames` of the frames heard last, in the order heard (a loop's end followed by its
  // start, a seek's jump included), oldest first, each frame's channels interleaved as doubles
  // exactly as Sound reads them; returns how many were given (fewer at the start, 0 when nothing
  // plays), *chans the channel count. With lastFrame, also the file frame of the last one given
  // (-1 with none), taken at the same moment.
  long long heardSamples(long long frames, std::vector<double> &interleaved, int *chans,
                         long long *lastFrame = nullptr) const;
  // Before a new playback: no stop, no seek, no history (the loop choice stays).
  void reset();

  // Frames of history kept beyond those still queued in the output: the longest trail (1 s) and
  // two of the largest delays (2 x 100,000 frames), which the window's trail reads back.
  static long long historyFrames(int srate) { return 200000LL + srate; }

private:
  friend class Player;

  // The playing side (Player::play, on its thread).
  void begin(int chans, int srate);
  // The seek asked for since the last call, or -1.
  long long takeSeek() { return seekTo.exchange(-1); }
  // n frames, read from the file at fileFrame, are about to be written to the output.
  void wrote(mus_float_t *const *channels, int n, long long fileFrame);
  // Drops what the output has queued (mus_audio_discard) and the history of it, which nobody heard.
  int discard();
  // The playback is over: nothing is heard any more.
  void finish();

  long long fileFrameAt(long long t) const; // under lock
  long long heardEnd() const;               // under lock: timeline index one past the last heard frame

  std::atomic<bool> stop{false};
  std::atomic<bool> looping{false};
  std::atomic<long long> seekTo{-1};

  // The history, guarded by `lock`. Frames are numbered along a timeline of everything written
  // since begin() less what a discard dropped unheard: the output's stream since its open or its
  // last discard starts at epochBase. Each frame's samples sit at (index % capacity).
  struct Run { long long timeline, file; }; // from `timeline` on, file frames follow one by one
  mutable std::mutex lock;
  bool playing = false;
  int chans = 0;
  long long capacity = 0;
  std::vector<double> samples;
  std::deque<Run> runs;
  long long epochBase = 0;
  long long timelineEnd = 0;
};

// A part of a file to play: the frames [from, to); to -1 (or past the end) is the end.
struct PlayRange {
  long long from = 0;
  long long to = -1;
};

#endif
