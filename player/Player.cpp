#include "Player.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "mus.h"

bool Player::open(const QString &path) { return sound.open(path); }

bool Player::play()
{
  if (!sound.isOk()) return false;
  sound.play(stop);
  return true;
}

// At the range's end the output stays open while more than endMargin of it is still to be heard,
// so that a seek, or the loop chosen now, is heard as it would be earlier; the last moments are
// played out by the close. Waiting longer would let the device run dry before the close drains it.
static const double endMargin = 0.05;

bool Player::waitAtEnd(int line, long long streamFrames, bool &ending, std::chrono::steady_clock::time_point &giveUp)
{
  const auto now = std::chrono::steady_clock::now();
  if (!ending) {
    if (mus_audio_flush(line) != 0) return false;
    ending = true;
    // A device that stops moving is not waited for beyond the time its queue takes, and a second.
    const long long queued = streamFrames - std::max<mus_long_t>(0, mus_audio_position(line));
    giveUp = now + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                       std::chrono::duration<double>(1.0 + static_cast<double>(queued) / sound.srate));
  }
  const long long left = streamFrames - std::max<mus_long_t>(0, mus_audio_position(line));
  if (left <= endMargin * sound.srate || now >= giveUp) return false;
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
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
  long long next = from;       // the next frame to write
  long long filePos = -1;      // where the library's descriptor stands
  long long streamFrames = 0;  // frames written since the output opened or last discarded
  bool ending = false;         // the range's end is written and handed to the device
  std::chrono::steady_clock::time_point giveUp;
  while (!control.stopRequested()) {
    long long seek = control.takeSeek();
    if (seek >= 0) {
      seek = std::min(std::max(seek, from), to - 1);
      // What is queued is of the old place: dropped, so the new one is heard within a period.
      if (line != -1 && control.discard() != 0) break;
      next = seek;
      streamFrames = 0;
      ending = false;
    }
    if (next >= to && control.loop()) {
      next = from; // the range's start follows its end in the same stream: no gap
      ending = false;
    }
    if (next >= to) {
      if (line == -1 || !waitAtEnd(line, streamFrames, ending, giveUp)) break;
      continue;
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
    streamFrames += n;
  }

  // The end of the range plays out what is queued; a stop falls silent at once.
  if (line != -1) {
    if (control.stopRequested()) mus_audio_drop(line);
    mus_audio_close(line);
  }
  control.finish();
  return true;
}
