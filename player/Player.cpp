#include "Player.h"

#include <algorithm>
#include <vector>

#include "mus.h"

bool Player::open(const QString &path) { return sound.open(path); }

bool Player::play()
{
  if (!sound.isOk()) return false;
  sound.play(stop);
  return true;
}

bool Player::play(const PlayRange &range, PlayControl &control)
{
  if (!sound.isOk()) return false;
  const long long total = sound.frames;
  const int chans = sound.chans;
  if (total < 1 || chans < 1 || !sound.buffers) return true;
  const long long from = std::min(std::max(0LL, range.from), total - 1);
  const long long to = (range.to < 0 || range.to > total) ? total : range.to;
  if (to <= from) return true;

  control.begin(chans, sound.srate);
  const int blockFrames = Sound::blockFrames;
  const int frameBytes = chans * static_cast<int>(sizeof(float));
  std::vector<float> interleaved(static_cast<size_t>(chans) * blockFrames);
  int line = -1;
  long long next = from;  // the next frame to write
  long long filePos = -1; // where the library's descriptor stands
  while (!control.stopRequested()) {
    long long seek = control.takeSeek();
    if (seek >= 0) {
      seek = std::min(std::max(seek, from), to - 1);
      // What is queued is of the old place: dropped, so the new one is heard within a period.
      if (line != -1 && control.discard() != 0) break;
      next = seek;
    }
    if (next >= to) {
      if (!control.loop()) break;
      next = from; // the range's start follows its end in the same stream: no gap
    }
    const int n = static_cast<int>(std::min<long long>(blockFrames, to - next));
    // The library reads on from its descriptor's position, which a loop or a seek moves; a
    // decoded file moves its own stream when asked for another frame.
    if (next != filePos && !sound.isDecoded()) mus_file_seek_frample(sound.fd, next);
    sound.readFrames(next, n, sound.buffers);
    filePos = next + n;
    for (int i = 0; i < n; i++)
      for (int k = 0; k < chans; k++)
        interleaved[static_cast<size_t>(i) * chans + k] = static_cast<float>(sound.buffers[k][i]);
    // Told before it is written: the output may play it at once.
    control.wrote(sound.buffers, n, next);
    if (line == -1) {
      line = mus_audio_open_output(0, sound.srate, chans, MUS_LFLOAT, blockFrames * frameBytes);
      if (line == -1) break; // no output: nothing is played
    }
    if (mus_audio_write(line, reinterpret_cast<char *>(interleaved.data()), n * frameBytes) != 0) break;
    next += n;
  }

  // The end of the range plays out what is queued; a stop falls silent at once.
  if (line != -1) {
    if (control.stopRequested()) mus_audio_drop(line);
    mus_audio_close(line);
  }
  control.finish();
  return true;
}
