/* The ALSA backend of the audio output: the "default" PCM, interleaved 32-bit floats.
 *
 * The device is opened by find_output and let go by release. Its block is a fixed number of
 * bytes (ALSA_BLOCK_BYTES), and the ALSA period is set to as near that many bytes as the stream
 * allows. The stream is chosen with exact settings (set_format), and the closest stream ALSA
 * offers is found with its `_near` calls (match_format). Once started, a thread of ours asks the
 * callback for one block at a time and writes it with snd_pcm_writei, recovering from underruns;
 * a frame cut by the block's end waits for the next block, so any channel count plays whole
 * frames. Without ALSA at build time, every open fails as on a machine without sound.
 */
#include "mus_private.h"

#if defined(TRIVORN_HAVE_ALSA)

#include <alsa/asoundlib.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstring>
#include <thread>
#include <vector>

enum {
  ALSA_DEVICE_ID = 1,
  /* 256 frames x 4 bytes x 12: whole 256-frame blocks of the player for 1, 2, 3, 4 and 6
   * channels and for the mono doublings; 35 ms of stereo at 44100 Hz. */
  ALSA_BLOCK_BYTES = 12288,
  ALSA_PERIODS = 4,
  ALSA_WAIT_MS = 100 /* longest sleep of the audio thread before it looks at `quit` again */
};

/* The open PCM and its stream: written by the player's thread (find_output, set_format,
 * release) only while our audio thread is not running; the thread gets copies when started. */
static snd_pcm_t *pcm = nullptr;
static int stream_chans = 2;
static unsigned int stream_rate = 44100;
static bool stream_installed = false; /* the hardware parameters of the stream are set */
static audio_callback_t *callback = nullptr;
static std::thread audio_thread;

/* Written by the player's thread (stop), read by the audio thread: end the loop. */
static std::atomic<bool> quit{false};
/* Written by the audio thread (false when ALSA gives up), read by the player's thread (poll). */
static std::atomic<bool> running{false};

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

static int status_of(int err, int otherwise)
{
  switch (-err) {
  case ENOENT: case ENODEV: case ENXIO: return AUDIO_BAD_DEVICE;
  case EACCES: case EPERM: case EBUSY: return AUDIO_DEVICE_PERMISSIONS;
  case EPIPE: case ESTRPIPE: case EBADFD: return AUDIO_NOT_RUNNING;
  case EINVAL: return otherwise;
  default: return AUDIO_UNSPECIFIED_ERROR;
  }
}

/* Hardware parameters with our access and sample format; 0 or an ALSA error. */
static int float_params(snd_pcm_hw_params_t *hw)
{
  int err = snd_pcm_hw_params_any(pcm, hw);
  if (err >= 0) err = snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED);
  if (err >= 0) err = snd_pcm_hw_params_set_format(pcm, hw, SND_PCM_FORMAT_FLOAT_LE);
  return err < 0 ? err : 0;
}

/* Sets the stream exactly (chans, rate) with a period of about one block; 0 or an ALSA error. */
static int install_stream(int chans, unsigned int rate)
{
  snd_pcm_hw_params_t *hw;
  snd_pcm_hw_params_alloca(&hw);
  int err = float_params(hw);
  if (err >= 0) err = snd_pcm_hw_params_set_channels(pcm, hw, static_cast<unsigned int>(chans));
  if (err >= 0) err = snd_pcm_hw_params_set_rate(pcm, hw, rate, 0);
  snd_pcm_uframes_t period = ALSA_BLOCK_BYTES / (4u * static_cast<unsigned int>(chans));
  if (period < 1) period = 1;
  snd_pcm_uframes_t buffer = period * ALSA_PERIODS;
  if (err >= 0) snd_pcm_hw_params_set_period_size_near(pcm, hw, &period, nullptr);
  if (err >= 0) snd_pcm_hw_params_set_buffer_size_near(pcm, hw, &buffer);
  if (err >= 0) err = snd_pcm_hw_params(pcm, hw);
  if (err < 0) return err;

  snd_pcm_sw_params_t *sw;
  snd_pcm_sw_params_alloca(&sw);
  if (snd_pcm_sw_params_current(pcm, sw) >= 0) {
    snd_pcm_hw_params_get_period_size(hw, &period, nullptr);
    snd_pcm_sw_params_set_start_threshold(pcm, sw, period);
    snd_pcm_sw_params_set_avail_min(pcm, sw, period);
    snd_pcm_sw_params(pcm, sw);
  }
  stream_chans = chans;
  stream_rate = rate;
  stream_installed = true;
  return 0;
}

/* The audio thread: one block from the callback, then as many whole frames of it as ALSA takes. */
static void play_blocks(snd_pcm_t *out, audio_callback_t *fill, uint32_t block, uint32_t frame_bytes)
{
  std::vector<unsigned char> stage(block + frame_bytes);
  uint32_t carry = 0;
  while (!quit.load(std::memory_order_acquire)) {
    fill(stage.data() + carry, block);
    uint32_t total = carry + block;
    snd_pcm_uframes_t left = total / frame_bytes;
    unsigned char *p = stage.data();
    while (left > 0 && !quit.load(std::memory_order_acquire)) {
      snd_pcm_sframes_t n = snd_pcm_writei(out, p, left);
      if (n == -EAGAIN) {
        snd_pcm_wait(out, ALSA_WAIT_MS);
        continue;
      }
      if (n < 0) {
        if (snd_pcm_recover(out, static_cast<int>(n), 1) < 0) {
          running.store(false, std::memory_order_release);
          return;
        }
        continue;
      }
      p += static_cast<size_t>(n) * frame_bytes;
      left -= static_cast<snd_pcm_uframes_t>(n);
    }
    uint32_t used = (total / frame_bytes) * frame_bytes;
    carry = total - used;
    memmove(stage.data(), stage.data() + used, carry);
  }
}

/* Lets what ALSA still holds play out (bounded), then drops the rest. */
static void play_out(void)
{
  snd_pcm_sframes_t delay = 0;
  if (snd_pcm_state(pcm) == SND_PCM_STATE_PREPARED && snd_pcm_delay(pcm, &delay) == 0 && delay > 0)
    snd_pcm_start(pcm);
  auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(500) +
                 std::chrono::microseconds(1000000LL * ALSA_PERIODS * ALSA_BLOCK_BYTES /
                                           (4LL * stream_chans * (stream_rate ? stream_rate : 1)));
  while (snd_pcm_state(pcm) == SND_PCM_STATE_RUNNING && snd_pcm_delay(pcm, &delay) == 0 && delay > 0 &&
         std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  snd_pcm_drop(pcm);
}

/* ---------------------------------------------------------------- device operations */

static int alsa_release(uint32_t device);

static int alsa_find_output(uint32_t *device)
{
  silence_alsa_messages();
  if (pcm) alsa_release(ALSA_DEVICE_ID);
  int err = snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
  if (err < 0) {
    pcm = nullptr;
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

static int alsa_block_size(uint32_t device, uint32_t *bytes)
{
  if (device != ALSA_DEVICE_ID || !pcm) return AUDIO_BAD_DEVICE;
  *bytes = ALSA_BLOCK_BYTES;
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
  int err = install_stream(format->chans, static_cast<unsigned int>(format->srate));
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
  if (err < 0) return status_of(err, AUDIO_BAD_STREAM);
  quit.store(false);
  running.store(true);
  audio_thread = std::thread(play_blocks, pcm, callback, static_cast<uint32_t>(ALSA_BLOCK_BYTES),
                             static_cast<uint32_t>(4 * stream_chans));
  return 0;
}

static int alsa_stop(uint32_t device)
{
  if (device != ALSA_DEVICE_ID || !pcm) return AUDIO_BAD_DEVICE;
  if (!audio_thread.joinable()) return 0;
  quit.store(true, std::memory_order_release);
  audio_thread.join();
  bool was_running = running.exchange(false);
  play_out();
  return was_running ? 0 : AUDIO_NOT_RUNNING;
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
  return 0;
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
  alsa_release,
  alsa_poll,
};

#else /* no ALSA at build time: no device to find */

static int none_find_output(uint32_t *) { return AUDIO_BAD_DEVICE; }
static int none_block_size(uint32_t, uint32_t *) { return AUDIO_BAD_DEVICE; }
static int none_get_format(uint32_t, audio_format *) { return AUDIO_BAD_DEVICE; }
static int none_set_format(uint32_t, const audio_format *) { return AUDIO_BAD_DEVICE; }
static int none_set_callback(uint32_t, audio_callback_t *) { return AUDIO_BAD_DEVICE; }
static int none_device_step(uint32_t) { return AUDIO_BAD_DEVICE; }
static int none_poll(uint32_t, bool *running_now)
{
  *running_now = false;
  return AUDIO_BAD_DEVICE;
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
  none_poll,
};

#endif
