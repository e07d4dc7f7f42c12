/* The virtual audio device: an output that plays into memory, for tests.
 *
 * It calls the audio output's callback from a thread of its own, one block every
 * block frames / rate seconds (divided by its pace), and records every block it was given.
 * Tests choose what it accepts (channel counts, rates, a closest-match answer), how big its
 * blocks are, and can take it away in the middle of a playback. The program never selects it.
 */
#ifndef TRIVORN_AUDIO_VIRTUAL_H
#define TRIVORN_AUDIO_VIRTUAL_H

#include <stdint.h>

#include "mus.h"

/* Plays the next opened outputs on the virtual device (true) or on the system's default one. */
void mus_audio_virtual_use(bool on);

/* Back to a present stereo 44100 Hz device that accepts every stream, with blocks of 4096 bytes,
 * real-time regular pace and a closest-match query, and the output's default patience; forgets
 * the recording. Call while no output is open. */
void mus_audio_virtual_reset(void);

/* The device's current stream. */
void mus_audio_virtual_set_format(int chans, int srate);
/* The streams it agrees to switch to: each list of n values, or any value when n is 0. */
void mus_audio_virtual_accept(const int *chans, int n_chans, const int *srates, int n_srates);
/* The block size it reports, and the size of the blocks it actually asks for (0: the same). */
void mus_audio_virtual_set_block(uint32_t reported_bytes, uint32_t asked_bytes);
/* Blocks come `pace` times faster than real time. */
void mus_audio_virtual_set_pace(double pace);
/* Whether it answers the closest-match query. */
void mus_audio_virtual_set_match(bool offered);
/* Finding the device fails with this status (0: the device is there). */
void mus_audio_virtual_set_missing(int status);

/* Takes the device away: it stops calling back and reports that it no longer runs. */
void mus_audio_virtual_remove(void);
/* Hangs the device: it stops calling back but still reports that it runs. */
void mus_audio_virtual_stall(void);
/* Stalls the device for a while, as a busy sound server does: no callbacks, still running; then
 * it goes on at its pace. */
void mus_audio_virtual_stall_for(double seconds);
/* Irregular callback timing: blocks come early and late around the device's pace. */
void mus_audio_virtual_set_irregular(bool on);
/* How long the output bears a device that runs but takes nothing before it counts as lost
 * (the output's own patience; the reset brings back its default). */
void mus_audio_virtual_set_patience(double seconds);

/* The stream it runs now. */
int mus_audio_virtual_channels(void);
int mus_audio_virtual_srate(void);
/* Whether it is calling back now. */
bool mus_audio_virtual_running(void);
/* Blocks it asked for since the reset, and the block size in bytes it asks for. */
long mus_audio_virtual_blocks(void);
uint32_t mus_audio_virtual_block_bytes(void);
/* Blocks since the reset that the output could not fill although more sound came after them:
 * the times the player truly fell behind, the only times silence may be heard inside a sound. */
long mus_audio_virtual_underruns(void);
/* Every block it was given since the reset, as floats: copies up to max of them into out (out may
 * be null) and returns how many there are. */
mus_long_t mus_audio_virtual_recorded(float *out, mus_long_t max);

/* When each recorded block was called for (steady clock, nanoseconds since its epoch): block k of
 * the recording is heard from stamps[k] over one block period. Copies up to max of them into out
 * (out may be null) and returns how many there are. */
long mus_audio_virtual_block_stamps(int64_t *out, long max);

#endif
