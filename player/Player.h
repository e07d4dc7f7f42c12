// Player: plays a sound file on the default audio output, block by block, from its first frame
// to its end or until it is asked to stop. It reads through a Sound of its own, opened from the
// path on the thread that plays; nothing of it but the stop flag (or the PlayControl of a
// playback of a range) is for another thread.
#ifndef TRIVORN_PLAYER_H
#define TRIVORN_PLAYER_H

#include <atomic>

#include <QString>

#include "PlayControl.h"
#include "Sound.h"

class Player
{
public:
  Player() : stop(ownStop) {}
  // A player whose stop flag is stopFlag, which outlives it (the playback thread's, set by the
  // window while this player exists only on that thread).
  explicit Player(std::atomic<bool> &stopFlag) : stop(stopFlag) {}
  Player(const Player &) = delete;
  Player &operator=(const Player &) = delete;

  // Opens the file at path for playing, as Sound::open does; false (the library's message
  // said why) when it cannot be read.
  bool open(const QString &path);
  bool isOk() const { return sound.isOk(); }
  // Plays the open file from its first frame until its end or until `stop` is set; returns
  // whether a file was open. A stop set before the first block opens no output at all.
  bool play();
  // Plays [range.from, range.to) of the open file (to -1 or past the end: the end) and stops at
  // its end, or, while control.loop() holds, goes on at `from` with no gap (the stream carries the
  // range's last frame followed by its first, nothing between). A seek asked of `control` is heard
  // within one device period (one outside the range is held to it); a stop ends it at once, with
  // what is queued dropped. Returns whether a file was open. `control` tells the window what the
  // listener hears meanwhile; `stop` plays no part here.
  bool play(const PlayRange &range, PlayControl &control);
  // Closes the file; the facts stay.
  bool close() { return sound.close(); }

  // Request to end playback, read before each block: the one member another thread may touch.
  // play() never clears it: whoever starts a playback clears it first, so that a stop asked
  // for between that start and the first block is not lost.
  std::atomic<bool> &stop;

private:
  std::atomic<bool> ownStop{false};
  Sound sound;
};

#endif
