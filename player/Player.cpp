#include "Player.h"

#include <cstdlib>

#include "mus.h"

bool Player::open(const QString &path) { return sound.open(path); }

bool Player::play()
{
  if (!sound.isOk()) return false;
  const int playChans = sound.chans;
  const mus_long_t playFrames = sound.frames;
  const int blockFrames = Sound::blockFrames;
  if (playFrames < 1 || playChans < 1 || !sound.buffers) return true;

  // Frame i, channel k at i x chans + k: the output's interleaved 32-bit floats.
  float *interleaved = static_cast<float *>(calloc(static_cast<size_t>(playChans) * blockFrames, sizeof(float)));
  if (!interleaved) {
    mus_error(MUS_MEMORY_ALLOCATION_FAILED, "Player::play: no memory to play %s",
              sound.fileName ? sound.fileName : "");
    return true;
  }
  const int frameBytes = playChans * sound.bytesPerSample;

  // The output opens once the first block is read, so a stop before it opens nothing.
  int line = -1;
  mus_long_t position = 0;
  do {
    if (stop.load()) break;
    const int n = playFrames - position < blockFrames ? static_cast<int>(playFrames - position) : blockFrames;
    // Sequential reads: the open left the descriptor at the first sample, and playback never seeks.
    sound.readFrames(position, n, sound.buffers);
    for (int i = 0; i < n; i++)
      for (int k = 0; k < playChans; k++)
        interleaved[static_cast<size_t>(i) * playChans + k] = static_cast<float>(sound.buffers[k][i]);
    if (line == -1) {
      line = mus_audio_open_output(0, sound.srate, playChans, MUS_LFLOAT, blockFrames * frameBytes);
      if (line == -1) break; // no output: nothing is played
    }
    mus_audio_write(line, reinterpret_cast<char *>(interleaved), n * frameBytes);
    position += blockFrames;
  } while (position < sound.frames);

  // A sound that ended plays out what is queued, the last partial buffer included, before the
  // output is released; a stopped one falls silent at once.
  if (line != -1) {
    if (stop.load()) mus_audio_drop(line);
    mus_audio_close(line);
  }
  free(interleaved);
  return true;
}
