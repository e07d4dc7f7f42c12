/* Audio input: interleaved 32-bit floats from an ALSA capture device ("default", which on a
 * desktop reaches PulseAudio or PipeWire, or one named by the caller).
 *
 * On the output's pattern, the other way round: a capture thread of ours reads ALSA a period at a
 * time and puts the frames into a ring; mus_audio_read takes them out on the caller's thread,
 * waiting while the ring is empty. The ring has one writer (the capture thread) and one reader
 * (the caller); its two positions are atomics that only ever grow, so each side sees what the
 * other has finished with.
 *
 * Nothing is lost in silence. When the reader falls so far behind that the ring is full, the
 * frames that do not fit are dropped and counted; so are ALSA's own overruns (its buffer filled
 * before the thread came back to it). The next read reports the frames lost so far through
 * mus_print, and mus_audio_input_overruns tells them at any time. When the device fails (the
 * sound server went away, the device was unplugged), the thread ends; reads deliver what the ring
 * still holds and then fail with MUS_AUDIO_READ_ERROR and ALSA's reason.
 *
 * A device may also stop answering altogether: ALSA's pulse plugin, when the server dies while
 * the plugin holds part of a fragment the server sent, waits for a lock that its own client thread
 * holds while that thread waits for the fragment to be given back, for ever. The capture thread
 * tells that it is alive at every turn of its loop (at least every 100 ms); a reader that sees it
 * silent for INPUT_STUCK_MS takes the input as lost ("Connection timed out"), and a close that
 * cannot end the thread lets it go: the line is then freed by the thread itself if it ever comes
 * back, and otherwise left to the end of the process.
 *
 * Up to INPUT_LINES inputs may be open at once, each with a line number of its own.
 */
#include <errno.h>
#include <string.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../mus_private.h"

#if defined(TRIVORN_HAVE_ALSA)
#include <alsa/asoundlib.h>
#endif

enum {
  INPUT_LINES = 8,
  INPUT_PERIOD_MS = 20,
  INPUT_PERIODS = 10, /* ALSA's buffer: 200 ms */
  INPUT_STUCK_MS = 3000,
  INPUT_CLOSE_WAIT_MS = 1000
};

static int64_t now_ms()
{
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

namespace {
struct input_line {
#if defined(TRIVORN_HAVE_ALSA)
  snd_pcm_t *pcm = nullptr;
#endif
  int chans = 0;
  size_t frame_bytes = 0;
  size_t period_frames = 0;

  std::vector<unsigned char> ring;   /* capacity in whole frames */
  std::atomic<uint64_t> written{0};  /* bytes put in, ever (capture thread) */
  std::atomic<uint64_t> taken{0};    /* bytes taken out, ever (reader) */

  std::atomic<bool> quit{false};
  std::atomic<bool> failed{false};
  std::atomic<int> alsa_error{0};
  std::atomic<int64_t> lost_framples{0}; /* dropped because the ring was full, or by ALSA */
  int64_t reported_lost = 0;             /* the reader's: what it has already told */

  std::mutex lock; /* only for waiting: the ring itself needs none */
  std::condition_variable arrived;
  std::thread thread;
  std::atomic<int64_t> alive_ms{0}; /* the capture thread's last turn */
  bool finished = false;            /* under lock: the capture thread has ended */
  bool abandoned = false;           /* under lock: closed without it; it frees the line itself */
};
} // namespace

static input_line *lines[INPUT_LINES];
static std::mutex lines_lock;

static input_line *line_of(int line)
{
  std::lock_guard<std::mutex> hold(lines_lock);
  return line >= 1 && line <= INPUT_LINES ? lines[line - 1] : nullptr;
}

#if defined(TRIVORN_HAVE_ALSA)

static void quiet_alsa(const char *, int, const char *, int, const char *, ...) {}

/* Puts n bytes into the ring, as many whole frames as fit; counts the rest as lost. */
static void put(input_line *in, const unsigned char *p, size_t n)
{
  const uint64_t cap = in->ring.size();
  uint64_t w = in->written.load(std::memory_order_relaxed);
  uint64_t room = cap - (w - in->taken.load(std::memory_order_acquire));
  size_t fits = n < room ? n : (size_t)room;
  fits -= fits % in->frame_bytes;
  for (size_t done = 0; done < fits;) {
    size_t at = (size_t)((w + done) % cap);
    size_t chunk = fits - done < cap - at ? fits - done : cap - at;
    memcpy(&in->ring[at], p + done, chunk);
    done += chunk;
  }
  in->written.store(w + fits, std::memory_order_release);
  if (fits < n) in->lost_framples.fetch_add((int64_t)((n - fits) / in->frame_bytes));
  {
    std::lock_guard<std::mutex> hold(in->lock);
  }
  in->arrived.notify_all();
}

static void fail(input_line *in, int err)
{
  in->alsa_error.store(err);
  {
    std::lock_guard<std::mutex> hold(in->lock);
    in->failed.store(true);
  }
  in->arrived.notify_all();
}

/* The capture thread: a period at a time from ALSA into the ring, until told to stop or ALSA
 * fails for good. */
static void capture(input_line *in)
{
  std::vector<unsigned char> block(in->period_frames * in->frame_bytes);
  while (!in->quit.load()) {
    in->alive_ms.store(now_ms());
    /* a bounded wait, so that a stop is seen within one wait even if no frame comes */
    int ready = snd_pcm_wait(in->pcm, 100);
    if (in->quit.load()) break;
    if (ready < 0) {
      if (ready == -EPIPE) in->lost_framples.fetch_add((int64_t)in->period_frames); /* at least */
      if (snd_pcm_recover(in->pcm, ready, 1) < 0) return fail(in, ready);
      snd_pcm_start(in->pcm);
      continue;
    }
    if (ready == 0) {
      /* nothing in 100 ms: a device that stopped, or only a quiet source that sends nothing */
      snd_pcm_state_t state = snd_pcm_state(in->pcm);
      if (state == SND_PCM_STATE_DISCONNECTED || state == SND_PCM_STATE_SUSPENDED)
        return fail(in, -ENODEV);
      continue;
    }
    snd_pcm_sframes_t got = snd_pcm_readi(in->pcm, block.data(), in->period_frames);
    if (got == -EAGAIN) continue;
    if (got < 0) {
      if (got == -EPIPE) in->lost_framples.fetch_add((int64_t)in->period_frames);
      if (snd_pcm_recover(in->pcm, (int)got, 1) < 0) return fail(in, (int)got);
      snd_pcm_start(in->pcm);
      continue;
    }
    if (got > 0) put(in, block.data(), (size_t)got * in->frame_bytes);
  }
}

/* The capture thread's whole life: when the line was closed without it (it did not answer), it
 * frees what is left itself. */
static void run_capture(input_line *in)
{
  capture(in);
  bool self_free;
  {
    std::lock_guard<std::mutex> hold(in->lock);
    in->finished = true;
    self_free = in->abandoned;
  }
  in->arrived.notify_all();
  if (self_free) {
    snd_pcm_close(in->pcm);
    delete in;
  }
}

static int open_alsa(input_line *in, const char *device, int srate, int chans, std::string *why)
{
  /* ALSA's own messages would repeat on standard error what the open's error says */
  static std::once_flag quiet;
  std::call_once(quiet, [] { snd_lib_error_set_handler(quiet_alsa); });
  int err = snd_pcm_open(&in->pcm, device, SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK);
  if (err < 0) {
    *why = snd_strerror(err);
    in->pcm = nullptr;
    return -1;
  }
  snd_pcm_hw_params_t *hw;
  snd_pcm_hw_params_alloca(&hw);
  unsigned int buffer_us = INPUT_PERIOD_MS * INPUT_PERIODS * 1000, period_us = INPUT_PERIOD_MS * 1000;
  err = snd_pcm_hw_params_any(in->pcm, hw);
  if (err >= 0) err = snd_pcm_hw_params_set_rate_resample(in->pcm, hw, 1);
  if (err >= 0) err = snd_pcm_hw_params_set_access(in->pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED);
  if (err >= 0) err = snd_pcm_hw_params_set_format(in->pcm, hw, SND_PCM_FORMAT_FLOAT_LE);
  if (err >= 0) err = snd_pcm_hw_params_set_channels(in->pcm, hw, (unsigned int)chans);
  if (err >= 0) err = snd_pcm_hw_params_set_rate(in->pcm, hw, (unsigned int)srate, 0);
  if (err >= 0) snd_pcm_hw_params_set_buffer_time_near(in->pcm, hw, &buffer_us, nullptr);
  if (err >= 0) snd_pcm_hw_params_set_period_time_near(in->pcm, hw, &period_us, nullptr);
  if (err >= 0) err = snd_pcm_hw_params(in->pcm, hw);
  snd_pcm_uframes_t period = 0;
  if (err >= 0) err = snd_pcm_hw_params_get_period_size(hw, &period, nullptr);
  if (err >= 0) err = snd_pcm_prepare(in->pcm);
  if (err >= 0) err = snd_pcm_start(in->pcm);
  if (err < 0) {
    *why = snd_strerror(err);
    snd_pcm_close(in->pcm);
    in->pcm = nullptr;
    return -1;
  }
  in->period_frames = period > 0 ? period : (snd_pcm_uframes_t)(srate / 50 + 1);
  return 0;
}

#endif

int mus_audio_open_input_device(const char *device, int srate, int chans, int samp_type, int size)
{
  const char *name = device && *device ? device : "default";
  if (samp_type != MUS_LFLOAT)
    return mus_error(MUS_AUDIO_SAMPLE_TYPE_NOT_AVAILABLE, "mus_audio_open_input: %s: only %s samples, not %s", name,
                     mus_sample_type_name(MUS_LFLOAT), mus_sample_type_name(samp_type));
  if (chans < 1 || chans > 64)
    return mus_error(MUS_AUDIO_CHANNELS_NOT_AVAILABLE, "mus_audio_open_input: %s: chans = %d?", name, chans);
  if (srate < 1 || srate > 1000000)
    return mus_error(MUS_AUDIO_SRATE_NOT_AVAILABLE, "mus_audio_open_input: %s: srate = %d?", name, srate);
#if defined(TRIVORN_HAVE_ALSA)
  int slot = -1;
  {
    std::lock_guard<std::mutex> hold(lines_lock);
    for (int i = 0; i < INPUT_LINES && slot < 0; i++)
      if (!lines[i]) slot = i;
  }
  if (slot < 0) return mus_error(MUS_NO_AUDIO_INPUT_AVAILABLE, "mus_audio_open_input: %d inputs are open already", INPUT_LINES);
  input_line *in = new input_line;
  in->chans = chans;
  in->frame_bytes = (size_t)chans * 4;
  size_t ring_framples = size > 0 ? (size_t)size / in->frame_bytes : (size_t)srate; /* one second */
  if (ring_framples < 16) ring_framples = 16;
  in->ring.assign(ring_framples * in->frame_bytes, 0);
  std::string why;
  if (open_alsa(in, name, srate, chans, &why) != 0) {
    delete in;
    return mus_error(MUS_NO_AUDIO_INPUT_AVAILABLE, "mus_audio_open_input: can't open %s: %s", name, why.c_str());
  }
  {
    std::lock_guard<std::mutex> hold(lines_lock);
    if (lines[slot]) { /* taken meanwhile by another thread's open */
      slot = -1;
      for (int i = 0; i < INPUT_LINES && slot < 0; i++)
        if (!lines[i]) slot = i;
    }
    if (slot >= 0) lines[slot] = in;
  }
  if (slot < 0) {
    snd_pcm_close(in->pcm);
    delete in;
    return mus_error(MUS_NO_AUDIO_INPUT_AVAILABLE, "mus_audio_open_input: %d inputs are open already", INPUT_LINES);
  }
  in->alive_ms.store(now_ms());
  in->thread = std::thread(run_capture, in);
  return slot + 1;
#else
  (void)size;
  return mus_error(MUS_NO_AUDIO_INPUT_AVAILABLE, "mus_audio_open_input: can't open %s: built without ALSA", name);
#endif
}

int mus_audio_open_input(int dev, int srate, int chans, int samp_type, int size)
{
  (void)dev; /* the default device */
  return mus_audio_open_input_device(nullptr, srate, chans, samp_type, size);
}

/* A capture thread silent for INPUT_STUCK_MS is taken for a device that no longer answers. */
static void check_alive(input_line *in)
{
#if defined(TRIVORN_HAVE_ALSA)
  if (in->failed.load() || now_ms() - in->alive_ms.load() < INPUT_STUCK_MS) return;
  fail(in, -ETIMEDOUT);
#else
  (void)in;
#endif
}

/* Why the input was lost, for the message of the call that finds it. */
static const char *loss_reason(const input_line *in)
{
  const int err = in->alsa_error.load();
#if defined(TRIVORN_HAVE_ALSA)
  return snd_strerror(err);
#else
  return strerror(-err);
#endif
}

/* Bytes waiting as an int, whole frames, at most INT32_MAX. */
static int bytes_waiting(const input_line *in, uint64_t there)
{
  return (int)(there > INT32_MAX ? INT32_MAX - INT32_MAX % in->frame_bytes : there);
}

int mus_audio_read(int line, char *buf, int bytes)
{
  input_line *in = line_of(line);
  if (!in) return mus_error(MUS_CANT_READ_AUDIO, "mus_audio_read: line %d is not open", line);
  if (bytes < 0 || (size_t)bytes % in->frame_bytes != 0)
    return mus_error(MUS_AUDIO_SIZE_NOT_AVAILABLE, "mus_audio_read: %d bytes are not whole frames of %d channels", bytes,
                     in->chans);
  if (!buf && bytes > 0) return mus_error(MUS_AUDIO_READ_ERROR, "mus_audio_read: no buffer");

  int64_t lost = in->lost_framples.load();
  if (lost != in->reported_lost) {
    mus_print("audio input overrun: %lld frames lost so far\n", (long long)lost);
    in->reported_lost = lost;
  }

  const uint64_t cap = in->ring.size();
  size_t done = 0;
  while (done < (size_t)bytes) {
    uint64_t t = in->taken.load(std::memory_order_relaxed);
    uint64_t there = in->written.load(std::memory_order_acquire) - t;
    if (there == 0) {
      check_alive(in);
      if (in->failed.load()) {
        if (done > 0) break; /* what came before the failure first; the next read fails */
        return mus_error(MUS_AUDIO_READ_ERROR, "mus_audio_read: audio input lost: %s", loss_reason(in));
      }
      std::unique_lock<std::mutex> hold(in->lock);
      in->arrived.wait_for(hold, std::chrono::milliseconds(100), [&] {
        return in->written.load(std::memory_order_acquire) != t || in->failed.load();
      });
      continue;
    }
    size_t want = (size_t)bytes - done;
    size_t n = there < want ? (size_t)there : want;
    size_t at = (size_t)(t % cap);
    if (n > cap - at) n = cap - at;
    memcpy(buf + done, &in->ring[at], n);
    in->taken.store(t + n, std::memory_order_release);
    done += n;
  }
  return (int)done;
}

int mus_audio_input_available(int line)
{
  input_line *in = line_of(line);
  if (!in) return -1;
  uint64_t there = in->written.load(std::memory_order_acquire) - in->taken.load(std::memory_order_relaxed);
  return bytes_waiting(in, there);
}

int mus_audio_input_wait(int line, int milliseconds)
{
  input_line *in = line_of(line);
  if (!in) return mus_error(MUS_CANT_READ_AUDIO, "mus_audio_input_wait: line %d is not open", line);
  auto there = [in] {
    return in->written.load(std::memory_order_acquire) - in->taken.load(std::memory_order_relaxed);
  };
  if (there() == 0) check_alive(in);
  if (there() == 0 && !in->failed.load()) {
    std::unique_lock<std::mutex> hold(in->lock);
    in->arrived.wait_for(hold, std::chrono::milliseconds(milliseconds > 0 ? milliseconds : 0),
                         [&] { return there() != 0 || in->failed.load(); });
  }
  uint64_t n = there();
  if (n == 0) check_alive(in);
  if (n == 0 && in->failed.load())
    return mus_error(MUS_AUDIO_READ_ERROR, "mus_audio_input_wait: audio input lost: %s", loss_reason(in));
  return bytes_waiting(in, n);
}

mus_long_t mus_audio_input_overruns(int line)
{
  input_line *in = line_of(line);
  return in ? in->lost_framples.load() : -1;
}

int mus_audio_close_input(int line)
{
  input_line *in;
  {
    std::lock_guard<std::mutex> hold(lines_lock);
    in = line >= 1 && line <= INPUT_LINES ? lines[line - 1] : nullptr;
    if (in) lines[line - 1] = nullptr;
  }
  if (!in) return mus_error(MUS_CANT_CLOSE_AUDIO, "mus_audio_close_input: line %d is not open", line);
  in->quit.store(true);
#if defined(TRIVORN_HAVE_ALSA)
  {
    /* the thread sees the stop within one wait of 100 ms, unless the device no longer answers */
    std::unique_lock<std::mutex> hold(in->lock);
    if (!in->arrived.wait_for(hold, std::chrono::milliseconds(INPUT_CLOSE_WAIT_MS), [in] { return in->finished; })) {
      in->abandoned = true;
      in->thread.detach();
      return mus_error(MUS_CANT_CLOSE_AUDIO, "mus_audio_close_input: line %d: the device does not answer; let go", line);
    }
  }
#endif
  if (in->thread.joinable()) in->thread.join();
#if defined(TRIVORN_HAVE_ALSA)
  int err = 0;
  if (in->pcm) {
    snd_pcm_drop(in->pcm);
    err = snd_pcm_close(in->pcm);
  }
  delete in;
  return err < 0 ? mus_error(MUS_CANT_CLOSE_AUDIO, "mus_audio_close_input: %s", snd_strerror(err)) : 0;
#else
  delete in;
  return 0;
#endif
}
