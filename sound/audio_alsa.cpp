/* The ALSA backend of the audio output: the "default" PCM, interleaved 32-bit floats.
 *
 * The device is opened by find_output and let go by release. The stream is set exactly
 * (set_format) with ALSA's resampling allowed, so the "default" and "plug" devices convert any
 * rate and channel count the hardware lacks; a PCM that still refuses is reopened behind ALSA's
 * plug layer. The closest stream ALSA offers is found with its `_near` calls (match_format).
 *
 * Latency. ALSA's buffer holds ALSA_PERIODS periods of ALSA_PERIOD_MS (250 ms), and the
 * output's ring four blocks of RING_BLOCK_MS (20 ms). A player's usual 100 ms is not enough on a
 * machine whose processors are kept busy by other work: its threads may wait longer than that for
 * a turn, and the listener hears a gap. A quarter of a second rides that out, costs nothing at
 * the start (the player fills it far faster than it plays) and nothing at a stop either: a
 * listener who stops the sound has what is still queued dropped (drop), so silence follows at
 * once; only a sound that ends plays out in full.
 *
 * Once started, a thread of ours keeps ALSA's buffer fed: when ALSA has room for a period, it
 * takes what the ring holds (whole frames) and writes all of it. It hands ALSA only what the
 * player wrote: when the ring is empty it waits for the player rather than writing silence, so
 * silence is heard only when the player truly falls behind (ALSA's own underrun). Told to stop,
 * it first writes everything it already took; the stop then lets ALSA play out what it holds
 * (play_out: drained, bounded) and drops the rest. ALSA's state and error codes tell a slow
 * device (the writes wait) from a gone one (an error ALSA cannot recover from ends the thread,
 * and the output counts as lost). Without ALSA at build time, every open fails as on a machine
 * without sound.
 *
 * Where the listener is. The audio thread is the one thread that calls into the PCM while it runs,
 * so it is also the one that asks ALSA's delay: after each write and each wait it publishes the
 * frames it has written and the delay, with the moment it asked (position_*). Its waits for room
 * are cut into slices of ALSA_POSITION_MS so that the published delay is never older than that,
 * and so that a drop (a seek's discard) is answered within a slice.
 *
 * Failures in words. The output's own messages carry a status code; a person wants to know which
 * device failed and why. Where ALSA gives up (the open, the start, a lost stream), the backend
 * also says so in words, with the device's name and ALSA's own text (snd_strerror), on standard
 * error and for mus_audio_device_failure.
 */
#include "mus_private.h"

#if defined(TRIVORN_HAVE_ALSA)

#include <alsa/asoundlib.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sched.h>

enum {
  ALSA_DEVICE_ID = 1,
  ALSA_PERIOD_MS = 50,
  ALSA_PERIODS = 5,
  RING_BLOCK_MS = 5,   /* one ring buffer: four of them are 20 ms */
  ALSA_WAIT_MS = 50,   /* longest wait of the audio thread for room in ALSA's buffer */
  ALSA_POSITION_MS = 10, /* the slices of that wait: how old the published delay may be */
  PLAY_OUT_MARGIN_MS = 2000 /* a stop waits this long beyond the buffer for ALSA to play out */
};

/* The open PCM and its stream: written by the player's thread (find_output, set_format,
 * release) only while our audio thread is not running; the thread gets copies when started. */
static snd_pcm_t *pcm = nullptr;
static bool behind_plug = false; /* pcm is the "default" device behind ALSA's plug layer */
static int stream_chans = 2;
static unsigned int stream_rate = 44100;
static bool stream_installed = false; /* the hardware parameters of the stream are set */
static snd_pcm_uframes_t period_frames = 0, buffer_frames = 0;
static audio_callback_t *callback = nullptr;
static std::thread audio_thread;

/* Written by the player's thread (stop), read by the audio thread: the ring is drained, end the
 * loop once everything taken from it is written. */
static std::atomic<bool> quit{false};
/* Written by the player's thread with `quit`: past this moment (steady clock, nanoseconds) the
 * audio thread stops waiting for a device that takes nothing, and drops what it still holds. */
static std::atomic<int64_t> give_up_at{0};
/* Written by the audio thread (false when ALSA gives up), read by the player's thread (poll). */
static std::atomic<bool> running{false};
/* The ALSA error that ended the thread (negative), or 0: written by the audio thread before it
 * clears `running`, read after. */
static std::atomic<int> fatal_error{0};

/* What the listener has heard, as the audio thread last saw it: a sequence lock over three values,
 * all written by the audio thread (and by alsa_start before the thread exists), read by any thread
 * through alsa_position. `position_seq` is odd while the values change. */
static std::atomic<uint32_t> position_seq{0};
static std::atomic<int64_t> position_written{0}; /* frames written to ALSA since the start */
static std::atomic<int64_t> position_delay{0};   /* ALSA's delay then: written but not yet heard */
static std::atomic<int64_t> position_stamp{0};   /* when the delay was asked (steady clock, ns) */
static std::atomic<bool> position_playing{false}; /* the stream was running then */
static std::atomic<uint32_t> position_rate{0};   /* the stream's rate, for the extrapolation */

/* The name of the PCM we open: ALSA's default output, the one the desktop's sound server sets. */
static const char DEVICE_NAME[] = "default";

/* Why ALSA failed on this thread, in words (mus_audio_device_failure): per thread, like the
 * output's own message, and cleared by each open. */
static thread_local char device_failure[256];

static void quiet_alsa(const char *, int, const char *, int, const char *, ...) {}

/* ALSA's own messages would repeat on standard error what the open message already says. */
static void silence_alsa_messages(void)
{
  static bool done = false;
  if (!done) {
    snd_lib_error_set_handler(quiet_alsa);
    done = true;
  }
}

/* Says in words what failed ("Sound output \"default\" could not be opened") and ALSA's reason
 * for it, on standard error and for mus_audio_device_failure. */
static void tell_failure(const char *what, int err)
{
  snprintf(device_failure, sizeof device_failure, "Sound output \"%s\" %s: %s", DEVICE_NAME, what, snd_strerror(err));
  fprintf(stderr, "%s\n", device_failure);
}

static int status_of(int err, int otherwise)
{
  switch (-err) {
  case ENOENT: case ENODEV: case ENXIO: return AUDIO_BAD_DEVICE;
  case EACCES: case EPERM: case EBUSY: return AUDIO_DEVICE_PERMISSIONS;
  case EPIPE: case ESTRPIPE: case EBADFD: case EIO: case ECONNREFUSED: case ECONNRESET: return AUDIO_NOT_RUNNING;
  case EINVAL: return otherwise;
  default: return AUDIO_UNSPECIFIED_ERROR;
  }
}

/* Hardware parameters with our access and sample format; 0 or an ALSA error. */
static int float_params(snd_pcm_hw_params_t *hw)
{
  int err = snd_pcm_hw_params_any(pcm, hw);
  if (err >= 0) err = snd_pcm_hw_params_set_rate_resample(pcm, hw, 1);
  if (err >= 0) err = snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED);
  if (err >= 0) err = snd_pcm_hw_params_set_format(pcm, hw, SND_PCM_FORMAT_FLOAT_LE);
  return err < 0 ? err : 0;
}

/* Sets the stream exactly (chans, rate) with our period and buffer; 0 or an ALSA error. */
static int install_stream(int chans, unsigned int rate)
{
  snd_pcm_hw_params_t *hw;
  snd_pcm_hw_params_alloca(&hw);
  int err = float_params(hw);
  if (err >= 0) err = snd_pcm_hw_params_set_channels(pcm, hw, static_cast<unsigned int>(chans));
  if (err >= 0) err = snd_pcm_hw_params_set_rate(pcm, hw, rate, 0);
  unsigned int period_us = 1000u * ALSA_PERIOD_MS, buffer_us = 1000u * ALSA_PERIOD_MS * ALSA_PERIODS;
  if (err >= 0) snd_pcm_hw_params_set_buffer_time_near(pcm, hw, &buffer_us, nullptr);
  if (err >= 0) snd_pcm_hw_params_set_period_time_near(pcm, hw, &period_us, nullptr);
  if (err >= 0) err = snd_pcm_hw_params(pcm, hw);
  if (err < 0) return err;

  snd_pcm_uframes_t period = 0, buffer = 0;
  snd_pcm_hw_params_get_period_size(hw, &period, nullptr);
  snd_pcm_hw_params_get_buffer_size(hw, &buffer);
  if (period < 1) period = 1;
  if (buffer < period) buffer = period;
  snd_pcm_sw_params_t *sw;
  snd_pcm_sw_params_alloca(&sw);
  if (snd_pcm_sw_params_current(pcm, sw) >= 0) {
    /* Playing starts once half the buffer is queued, so the first period is not already short;
     * a sound shorter than that is started by the stop. */
    snd_pcm_sw_params_set_start_threshold(pcm, sw, buffer / 2 > period ? buffer / 2 : period);
    snd_pcm_sw_params_set_avail_min(pcm, sw, period);
    snd_pcm_sw_params(pcm, sw);
  }
  period_frames = period;
  buffer_frames = buffer;
  stream_chans = chans;
  stream_rate = rate;
  stream_installed = true;
  return 0;
}

static int64_t now_ns(void)
{
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

static void publish_position(int64_t written, int64_t delay, bool playing)
{
  position_seq.fetch_add(1, std::memory_order_acq_rel);
  position_written.store(written, std::memory_order_relaxed);
  position_delay.store(delay, std::memory_order_relaxed);
  position_stamp.store(now_ns(), std::memory_order_relaxed);
  position_playing.store(playing, std::memory_order_relaxed);
  position_seq.fetch_add(1, std::memory_order_release);
}

/* Audio thread: asks ALSA how much of what was written it still holds, and publishes it. A delay
 * ALSA cannot give (an underrun: everything was played) counts as nothing held. */
static void sample_position(snd_pcm_t *out, int64_t written)
{
  snd_pcm_sframes_t delay = 0;
  const snd_pcm_state_t state = snd_pcm_state(out);
  if (snd_pcm_delay(out, &delay) < 0 || delay < 0) delay = 0;
  if (delay > written) delay = written;
  publish_position(written, delay, state == SND_PCM_STATE_RUNNING || state == SND_PCM_STATE_DRAINING);
}

/* A stop was asked for and its time to play out is over. */
static bool past_give_up(void)
{
  return quit.load(std::memory_order_acquire) && now_ns() > give_up_at.load(std::memory_order_relaxed);
}

/* Waits (bounded) until ALSA can take more or has news; a negative ALSA error when it failed. */
static int wait_for_room(snd_pcm_t *out, int64_t written)
{
  for (int waited = 0; waited < ALSA_WAIT_MS; waited += ALSA_POSITION_MS) {
    int err = snd_pcm_wait(out, ALSA_POSITION_MS);
    if (err < 0) return err;
    sample_position(out, written);
    if (err > 0 || quit.load(std::memory_order_acquire)) break;
  }
  return 0;
}

/* The audio thread: takes what the ring holds when ALSA has room, and writes all of it. */
static void play_blocks(snd_pcm_t *out, audio_callback_t *fill, uint32_t frame_bytes, snd_pcm_uframes_t period,
                        snd_pcm_uframes_t buffer)
{
  std::vector<unsigned char> stage(static_cast<size_t>(buffer) * frame_bytes);
  /* Like the sound server itself, the thread that feeds it asks for real-time scheduling where the
   * system grants it, at the lowest real-time priority: on a busy machine it then moves the ring
   * into ALSA on time, and the player's thread has all of the latency to catch up in. It never
   * spins (it waits in ALSA or sleeps); where the request is refused it runs as it is. */
  sched_param param{};
  param.sched_priority = sched_get_priority_min(SCHED_RR);
  pthread_setschedparam(pthread_self(), SCHED_RR, &param);
  auto fail = [](int err) {
    fatal_error.store(err, std::memory_order_relaxed);
    running.store(false, std::memory_order_release);
  };
  /* ALSA recovers an underrun by preparing the stream again; a plugin whose server is gone may
   * accept that and report the underrun again at once, for ever (PipeWire's does). A stream that
   * needed recovering this many times in a row without taking a frame in between is gone. */
  const int most_recoveries = 4;
  int recoveries = 0;
  int64_t written = 0; /* frames handed to ALSA since the start, for the position */
  auto recover = [&](int err) {
    if (++recoveries > most_recoveries || snd_pcm_recover(out, err, 1) < 0) {
      fail(err);
      return false;
    }
    return true;
  };
  for (;;) {
    if (past_give_up()) return;
    snd_pcm_sframes_t room = snd_pcm_avail_update(out);
    if (room < 0) {
      if (!recover(static_cast<int>(room))) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    if (static_cast<snd_pcm_uframes_t>(room) < period && snd_pcm_state(out) == SND_PCM_STATE_RUNNING) {
      int err = wait_for_room(out, written);
      if (err < 0 && !recover(err)) return;
      continue;
    }
    bool last_call = quit.load(std::memory_order_acquire); /* the ring was drained before this */
    snd_pcm_uframes_t want = static_cast<snd_pcm_uframes_t>(room) < buffer ? static_cast<snd_pcm_uframes_t>(room) : buffer;
    uint32_t got = fill(stage.data(), static_cast<uint32_t>(want * frame_bytes));
    snd_pcm_uframes_t left = got / frame_bytes;
    if (left == 0) {
      if (last_call) return;
      /* The player has not written more yet: wait for it, not with silence. */
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    unsigned char *p = stage.data();
    while (left > 0 && !past_give_up()) {
      snd_pcm_sframes_t n = snd_pcm_writei(out, p, left);
      if (n == -EAGAIN) {
        int err = wait_for_room(out, written);
        if (err < 0 && !recover(err)) return;
        continue;
      }
      if (n < 0) {
        if (!recover(static_cast<int>(n))) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        continue;
      }
      recoveries = 0;
      p += static_cast<size_t>(n) * frame_bytes;
      left -= static_cast<snd_pcm_uframes_t>(n);
      written += n;
      sample_position(out, written);
    }
  }
}

/* Lets what ALSA still holds play out, bounded, then drops whatever is left.
 *
 * ALSA's delay alone does not say when the sound has been heard: a sound server may hold the last,
 * partly filled piece of its cycle until its client drains, while the plugin in front of it already
 * reports that piece as played (PipeWire's pulse server does); a drop then loses it. Only a drain
 * makes every road play out to the last frame. But a drain waits as long as the device takes, and
 * inside a plugin it cannot be interrupted: so it is asked for only once the device has shown that
 * it plays, by its delay falling to a period or less within the length of ALSA's buffer and a
 * margin (PLAY_OUT_MARGIN_MS). A device that did not in that time is dropped, as is one that failed;
 * a drain ALSA does not block in (a card opened non-blocking) is waited for within the same limit. */
static void play_out(void)
{
  if (snd_pcm_state(pcm) == SND_PCM_STATE_PREPARED) snd_pcm_start(pcm); /* shorter than the start threshold */
  using clock = std::chrono::steady_clock;
  const auto give_up = clock::now() + std::chrono::milliseconds(PLAY_OUT_MARGIN_MS + ALSA_PERIOD_MS * ALSA_PERIODS);
  bool playing = false;
  for (;;) {
    snd_pcm_sframes_t delay = 0;
    if (snd_pcm_state(pcm) != SND_PCM_STATE_RUNNING || snd_pcm_avail_update(pcm) < 0 ||
        snd_pcm_delay(pcm, &delay) < 0)
      break; /* ended (an underrun: everything was played) or failed: nothing is left to drain */
    if (delay <= static_cast<snd_pcm_sframes_t>(period_frames)) {
      playing = true;
      break;
    }
    if (clock::now() >= give_up) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (playing && snd_pcm_drain(pcm) == -EAGAIN) {
    while (snd_pcm_state(pcm) == SND_PCM_STATE_DRAINING && clock::now() < give_up)
      snd_pcm_wait(pcm, ALSA_WAIT_MS);
  }
  snd_pcm_drop(pcm);
}

/* ---------------------------------------------------------------- device operations */

/* The audio thread ended on an error ALSA could not recover from: said once per playback. */
static void tell_lost(void)
{
  int err = fatal_error.load();
  if (err < 0 && device_failure[0] == '\0') tell_failure("stopped playing", err);
}

static int alsa_release(uint32_t device);

/* Opens the default device, or the same behind ALSA's plug layer; 0 or an ALSA error. */
static int open_default(bool plug)
{
  const std::string name = plug ? std::string("plug:") + DEVICE_NAME : std::string(DEVICE_NAME);
  int err = snd_pcm_open(&pcm, name.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
  if (err < 0) pcm = nullptr;
  behind_plug = plug && err >= 0;
  stream_installed = false;
  return err;
}

static int alsa_find_output(uint32_t *device)
{
  silence_alsa_messages();
  device_failure[0] = '\0';
  if (pcm) alsa_release(ALSA_DEVICE_ID);
  int err = open_default(false);
  if (err < 0) {
    tell_failure("could not be opened", err);
    return status_of(err, AUDIO_BAD_DEVICE);
  }
  /* The stream it would run if nobody asked for another: the nearest to stereo at 44100 Hz. */
  snd_pcm_hw_params_t *hw;
  snd_pcm_hw_params_alloca(&hw);
  unsigned int chans = 2, rate = 44100;
  err = float_params(hw);
  if (err >= 0) err = snd_pcm_hw_params_set_channels_near(pcm, hw, &chans);
  if (err >= 0) err = snd_pcm_hw_params_set_rate_near(pcm, hw, &rate, nullptr);
  if (err < 0) {
    tell_failure("offers no stream of 32-bit floats", err);
    snd_pcm_close(pcm);
    pcm = nullptr;
    return status_of(err, AUDIO_UNSUPPORTED_SAMPLE_TYPE);
  }
  stream_chans = static_cast<int>(chans);
  stream_rate = rate;
  stream_installed = false;
  *device = ALSA_DEVICE_ID;
  return 0;
}

/* One ring buffer: RING_BLOCK_MS of the current stream, in whole frames. */
static int alsa_block_size(uint32_t device, uint32_t *bytes)
{
  if (device != ALSA_DEVICE_ID || !pcm) return AUDIO_BAD_DEVICE;
  uint32_t frames = stream_rate * RING_BLOCK_MS / 1000u;
  *bytes = (frames > 0 ? frames : 1) * 4u * static_cast<uint32_t>(stream_chans);
  return 0;
}

static int alsa_get_format(uint32_t device, audio_format *format)
{
  if (device != ALSA_DEVICE_ID || !pcm) return AUDIO_BAD_DEVICE;
  format->srate = stream_rate;
  format->chans = stream_chans;
  format->bytes_per_frame = 4 * stream_chans;
  format->bytes_per_packet = 4 * stream_chans;
  return 0;
}

static int alsa_set_format(uint32_t device, const audio_format *format)
{
  if (device != ALSA_DEVICE_ID || !pcm) return AUDIO_BAD_DEVICE;
  if (audio_thread.joinable()) return AUDIO_ILLEGAL_OPERATION;
  if (format->chans < 1 || format->bytes_per_frame != 4 * format->chans || !(format->srate >= 1.0) ||
      format->srate >= 4294967295.0)
    return AUDIO_UNSUPPORTED_SAMPLE_TYPE;
  unsigned int rate = static_cast<unsigned int>(format->srate);
  int err = install_stream(format->chans, rate);
  if (err < 0 && !behind_plug) {
    /* A raw device without this rate or channel count: ALSA's plug layer converts for it, at
     * the right speed and on every speaker, where the output's own fallbacks could not. */
    snd_pcm_t *raw = pcm;
    int old_chans = stream_chans;
    unsigned int old_rate = stream_rate;
    if (open_default(true) >= 0 && install_stream(format->chans, rate) >= 0) {
      snd_pcm_close(raw);
      return 0;
    }
    if (pcm) snd_pcm_close(pcm);
    pcm = raw;
    behind_plug = false;
    stream_chans = old_chans;
    stream_rate = old_rate;
  }
  return err < 0 ? status_of(err, AUDIO_UNSUPPORTED_SAMPLE_TYPE) : 0;
}

static int alsa_match_format(uint32_t device, audio_format *format)
{
  if (device != ALSA_DEVICE_ID || !pcm) return AUDIO_BAD_DEVICE;
  snd_pcm_hw_params_t *hw;
  snd_pcm_hw_params_alloca(&hw);
  unsigned int chans = format->chans > 0 ? static_cast<unsigned int>(format->chans) : 1;
  unsigned int rate = (format->srate >= 1.0 && format->srate < 4294967295.0)
                          ? static_cast<unsigned int>(format->srate) : 44100;
  int err = float_params(hw);
  if (err >= 0) err = snd_pcm_hw_params_set_channels_near(pcm, hw, &chans);
  if (err >= 0) err = snd_pcm_hw_params_set_rate_near(pcm, hw, &rate, nullptr);
  if (err < 0) return status_of(err, AUDIO_UNSUPPORTED_SAMPLE_TYPE);
  format->chans = static_cast<int>(chans);
  format->srate = rate;
  format->bytes_per_frame = 4 * format->chans;
  format->bytes_per_packet = 4 * format->chans;
  return 0;
}

static int alsa_set_callback(uint32_t device, audio_callback_t *cb)
{
  if (device != ALSA_DEVICE_ID || !pcm) return AUDIO_BAD_DEVICE;
  callback = cb;
  return 0;
}

static int alsa_start(uint32_t device)
{
  if (device != ALSA_DEVICE_ID || !pcm) return AUDIO_BAD_DEVICE;
  if (!callback || audio_thread.joinable()) return AUDIO_ILLEGAL_OPERATION;
  int err = stream_installed ? 0 : install_stream(stream_chans, stream_rate);
  if (err >= 0) err = snd_pcm_prepare(pcm);
  if (err < 0) {
    tell_failure("could not be started", err);
    return status_of(err, AUDIO_BAD_STREAM);
  }
  quit.store(false);
  fatal_error.store(0);
  running.store(true);
  position_rate.store(stream_rate, std::memory_order_relaxed);
  publish_position(0, 0, false);
  audio_thread = std::thread(play_blocks, pcm, callback, static_cast<uint32_t>(4 * stream_chans), period_frames,
                             buffer_frames);
  return 0;
}

static int alsa_stop(uint32_t device)
{
  if (device != ALSA_DEVICE_ID || !pcm) return AUDIO_BAD_DEVICE;
  if (!audio_thread.joinable()) return 0;
  give_up_at.store(now_ns() + 1000000LL * (PLAY_OUT_MARGIN_MS + ALSA_PERIOD_MS * ALSA_PERIODS),
                   std::memory_order_relaxed);
  quit.store(true, std::memory_order_release);
  audio_thread.join();
  bool was_running = running.exchange(false);
  if (!was_running) {
    snd_pcm_drop(pcm);
    tell_lost();
    return status_of(fatal_error.load(), AUDIO_NOT_RUNNING);
  }
  play_out();
  return 0;
}

/* Ends the audio thread at once and drops what ALSA holds. */
static int alsa_drop(uint32_t device)
{
  if (device != ALSA_DEVICE_ID || !pcm) return AUDIO_BAD_DEVICE;
  if (!audio_thread.joinable()) return 0;
  give_up_at.store(now_ns(), std::memory_order_relaxed);
  quit.store(true, std::memory_order_release);
  audio_thread.join();
  bool was_running = running.exchange(false);
  snd_pcm_drop(pcm);
  if (was_running) return 0;
  tell_lost();
  return status_of(fatal_error.load(), AUDIO_NOT_RUNNING);
}

static int alsa_release(uint32_t device)
{
  if (device != ALSA_DEVICE_ID) return AUDIO_BAD_DEVICE;
  if (!pcm) return 0;
  if (audio_thread.joinable()) alsa_stop(device);
  snd_pcm_close(pcm);
  pcm = nullptr;
  callback = nullptr;
  stream_installed = false;
  return 0;
}

static int alsa_poll(uint32_t device, bool *running_now)
{
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
  *running_now = device == ALSA_DEVICE_ID && pcm && audio_thread.joinable() && running.load(std::memory_order_acquire);
  if (!*running_now && fatal_error.load() < 0) {
    tell_lost();
    return status_of(fatal_error.load(), AUDIO_NOT_RUNNING);
  }
  return 0;
}

const char *mus_audio_device_failure(void)
{
  return device_failure;
}

/* Any thread: what the audio thread last published, read whole (retried while it changes). */
static int alsa_position(uint32_t device, audio_device_position *where)
{
  if (device != ALSA_DEVICE_ID) return AUDIO_BAD_DEVICE;
  for (;;) {
    uint32_t before = position_seq.load(std::memory_order_acquire);
    if (before & 1u) {
      std::this_thread::yield();
      continue;
    }
    where->taken = position_written.load(std::memory_order_relaxed);
    where->held = position_delay.load(std::memory_order_relaxed);
    where->stamp_ns = position_stamp.load(std::memory_order_relaxed);
    where->rate = position_playing.load(std::memory_order_relaxed) ? position_rate.load(std::memory_order_relaxed) : 0.0;
    std::atomic_thread_fence(std::memory_order_acquire);
    if (position_seq.load(std::memory_order_relaxed) == before) return 0;
  }
}

const audio_device_ops audio_alsa_ops = {
  "ALSA",
  alsa_find_output,
  alsa_block_size,
  alsa_get_format,
  alsa_set_format,
  alsa_match_format,
  alsa_set_callback,
  alsa_start,
  alsa_stop,
  alsa_drop,
  alsa_release,
  alsa_poll,
  alsa_position,
};

#else /* no ALSA at build time: no device to find */

static int none_find_output(uint32_t *) { return AUDIO_BAD_DEVICE; }
static int none_block_size(uint32_t, uint32_t *) { return AUDIO_BAD_DEVICE; }
static int none_get_format(uint32_t, audio_format *) { return AUDIO_BAD_DEVICE; }
static int none_set_format(uint32_t, const audio_format *) { return AUDIO_BAD_DEVICE; }
static int none_set_callback(uint32_t, audio_callback_t *) { return AUDIO_BAD_DEVICE; }
static int none_device_step(uint32_t) { return AUDIO_BAD_DEVICE; }
static int none_position(uint32_t, audio_device_position *) { return AUDIO_BAD_DEVICE; }
static int none_poll(uint32_t, bool *running_now)
{
  *running_now = false;
  return AUDIO_BAD_DEVICE;
}

const char *mus_audio_device_failure(void)
{
  return "";
}

const audio_device_ops audio_alsa_ops = {
  "none",
  none_find_output,
  none_block_size,
  none_get_format,
  none_set_format,
  nullptr, /* no closest-match query */
  none_set_callback,
  none_device_step,
  none_device_step,
  none_device_step,
  none_device_step,
  none_poll,
  none_position,
};

#endif
