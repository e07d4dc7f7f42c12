/* The virtual audio device: the audio output's device operations played into memory.
 *
 * One process-wide device. Its thread calls the registered callback once per block, paced by
 * the block's duration at the device's rate (divided by the pace), and appends every block to
 * a recording. Tests steer what it accepts and can remove or hang it (audio_virtual.h).
 *
 * Where the listener is: the block a callback filled is taken to be heard from that moment over one
 * block period (the device holds nothing else), so the device publishes, after each block, the
 * frames it has taken, the block's frames as those it still holds, and the moment of the callback.
 *
 * Threads: the configuration and the recording are guarded by `lock`; the device thread takes
 * it only between callbacks, never around one, so the callback runs as on real hardware.
 */
#include "audio_virtual.h"

#include <chrono>
#include <condition_variable>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "mus_private.h"

namespace {

enum { VIRTUAL_DEVICE_ID = 1 };

struct virtual_device {
  /* what it is */
  int missing_status = 0;
  int chans = 2;
  double srate = 44100.0;
  std::vector<int> accepted_chans, accepted_srates; /* empty: any */
  uint32_t reported_bytes = 4096;
  uint32_t asked_bytes = 0; /* 0: reported_bytes */
  double pace = 1.0;
  bool match_offered = true;
  bool irregular = false;   /* callbacks early and late, sometimes two at once */

  /* what happens to it */
  audio_callback_t *callback = nullptr;
  bool started = false; /* between start and stop */
  bool quit = false;    /* the thread is asked to end */
  bool removed = false; /* no more callbacks; reports not running */
  bool stalled = false; /* no more callbacks; still reports running */
  std::chrono::steady_clock::time_point stalled_until{}; /* a passing stall ends then */
  long blocks = 0;
  long starved = 0;  /* short blocks not yet followed by sound */
  long underruns = 0; /* short blocks with sound after them: the player fell behind */
  std::vector<float> recording;
  std::vector<int64_t> stamps; /* when each recorded block was called for (steady clock, ns) */
  /* What the listener has heard (see audio_device_position), since the last start. */
  int64_t taken = 0, held = 0, stamp_ns = 0;
  std::thread thread;
};

} // namespace

static std::mutex lock;
static std::condition_variable wake; /* quit, remove and stall changes */
static virtual_device dev;

static uint32_t asked_bytes_locked(void)
{
  return dev.asked_bytes ? dev.asked_bytes : dev.reported_bytes;
}

/* Seconds between two blocks at the current stream and pace. */
static double block_period_locked(void)
{
  double frame_bytes = 4.0 * (dev.chans > 0 ? dev.chans : 1);
  double rate = dev.srate > 0.0 ? dev.srate : 44100.0;
  double pace = dev.pace > 0.0 ? dev.pace : 1.0;
  return asked_bytes_locked() / frame_bytes / rate / pace;
}

/* Irregular timing: the next block comes between a fifth and nine fifths of a period after the
 * last one (the average stays one period), from a small fixed generator so runs repeat. */
static double next_jitter(uint32_t &state)
{
  state = state * 1664525u + 1013904223u;
  return 0.2 + 1.6 * ((state >> 8) & 0xffff) / 65535.0;
}

static void device_thread(audio_callback_t *callback, uint32_t bytes)
{
  std::vector<unsigned char> block(bytes);
  std::vector<float> as_floats(bytes / 4);
  auto next = std::chrono::steady_clock::now();
  uint32_t jitter_state = 12345u;
  for (;;) {
    {
      std::unique_lock<std::mutex> hold(lock);
      double period = block_period_locked();
      next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(period));
      auto due = next;
      if (dev.irregular)
        due = next + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                         std::chrono::duration<double>(period * (next_jitter(jitter_state) - 1.0)));
      wake.wait_until(hold, due, [] { return dev.quit; });
      for (;;) {
        if (dev.quit) return;
        if (dev.removed || (dev.stalled && dev.stalled_until == std::chrono::steady_clock::time_point{})) {
          wake.wait(hold);
        } else if (dev.stalled) {
          if (std::chrono::steady_clock::now() >= dev.stalled_until) {
            dev.stalled = false;
            next = std::chrono::steady_clock::now(); /* a card that stalled does not catch up in a burst */
          } else {
            wake.wait_until(hold, dev.stalled_until);
          }
        } else {
          break;
        }
      }
    }
    const int64_t called = std::chrono::duration_cast<std::chrono::nanoseconds>(
                               std::chrono::steady_clock::now().time_since_epoch()).count();
    uint32_t got = callback(block.data(), bytes);
    memcpy(as_floats.data(), block.data(), as_floats.size() * 4);
    std::lock_guard<std::mutex> hold(lock);
    const int64_t got_frames = got / (4 * static_cast<int64_t>(dev.chans > 0 ? dev.chans : 1));
    dev.taken += got_frames;
    dev.held = got_frames;
    dev.stamp_ns = called;
    dev.stamps.push_back(called);
    if (got > 0) {
      dev.underruns += dev.starved;
      dev.starved = 0;
    }
    if (got < bytes) dev.starved++;
    dev.recording.insert(dev.recording.end(), as_floats.begin(), as_floats.end());
    dev.blocks++;
  }
}

/* Ends the device thread if one runs; called without the lock held. */
static void join_device_thread(void)
{
  std::thread ending;
  {
    std::lock_guard<std::mutex> hold(lock);
    if (!dev.thread.joinable()) return;
    dev.quit = true;
    ending = std::move(dev.thread);
  }
  wake.notify_all();
  ending.join();
  std::lock_guard<std::mutex> hold(lock);
  dev.started = false;
  dev.quit = false;
}

static bool accepts(const std::vector<int> &values, int v)
{
  if (values.empty()) return true;
  for (int x : values)
    if (x == v) return true;
  return false;
}

static int closest(const std::vector<int> &values, int v)
{
  if (values.empty() || accepts(values, v)) return v;
  int best = values[0];
  for (int x : values)
    if (std::llabs(static_cast<long long>(x) - v) < std::llabs(static_cast<long long>(best) - v)) best = x;
  return best;
}

/* A rate as an int, for the accepted lists; nonsense rates become 0, which nothing accepts. */
static int rate_as_int(double srate)
{
  return (srate >= 1.0 && srate < 2147483647.0) ? static_cast<int>(srate) : 0;
}

/* ---------------------------------------------------------------- device operations */

static int virtual_find_output(uint32_t *device)
{
  std::lock_guard<std::mutex> hold(lock);
  if (dev.missing_status != 0) return dev.missing_status;
  if (dev.removed) return AUDIO_BAD_DEVICE;
  *device = VIRTUAL_DEVICE_ID;
  return 0;
}

static int virtual_block_size(uint32_t device, uint32_t *bytes)
{
  if (device != VIRTUAL_DEVICE_ID) return AUDIO_BAD_DEVICE;
  std::lock_guard<std::mutex> hold(lock);
  *bytes = dev.reported_bytes;
  return 0;
}

static int virtual_get_format(uint32_t device, audio_format *format)
{
  if (device != VIRTUAL_DEVICE_ID) return AUDIO_BAD_DEVICE;
  std::lock_guard<std::mutex> hold(lock);
  format->srate = dev.srate;
  format->chans = dev.chans;
  format->bytes_per_frame = 4 * dev.chans;
  format->bytes_per_packet = 4 * dev.chans;
  return 0;
}

static int virtual_set_format(uint32_t device, const audio_format *format)
{
  if (device != VIRTUAL_DEVICE_ID) return AUDIO_BAD_DEVICE;
  std::lock_guard<std::mutex> hold(lock);
  if (dev.started) return AUDIO_ILLEGAL_OPERATION;
  int rate = rate_as_int(format->srate);
  if (format->chans < 1 || rate < 1 || format->bytes_per_frame != 4 * format->chans ||
      !accepts(dev.accepted_chans, format->chans) || !accepts(dev.accepted_srates, rate))
    return AUDIO_UNSUPPORTED_SAMPLE_TYPE;
  dev.chans = format->chans;
  dev.srate = format->srate;
  return 0;
}

static int virtual_match_format(uint32_t device, audio_format *format)
{
  if (device != VIRTUAL_DEVICE_ID) return AUDIO_BAD_DEVICE;
  std::lock_guard<std::mutex> hold(lock);
  if (!dev.match_offered) return AUDIO_UNKNOWN_PROPERTY;
  format->chans = closest(dev.accepted_chans, format->chans < 1 ? 1 : format->chans);
  format->srate = closest(dev.accepted_srates, rate_as_int(format->srate));
  format->bytes_per_frame = 4 * format->chans;
  format->bytes_per_packet = 4 * format->chans;
  return 0;
}

static int virtual_set_callback(uint32_t device, audio_callback_t *callback)
{
  if (device != VIRTUAL_DEVICE_ID) return AUDIO_BAD_DEVICE;
  std::lock_guard<std::mutex> hold(lock);
  dev.callback = callback;
  return 0;
}

static int virtual_start(uint32_t device)
{
  if (device != VIRTUAL_DEVICE_ID) return AUDIO_BAD_DEVICE;
  std::lock_guard<std::mutex> hold(lock);
  if (dev.removed) return AUDIO_NOT_RUNNING;
  if (!dev.callback || dev.started) return AUDIO_ILLEGAL_OPERATION;
  dev.started = true;
  dev.quit = false;
  dev.taken = dev.held = dev.stamp_ns = 0;
  dev.thread = std::thread(device_thread, dev.callback, asked_bytes_locked());
  return 0;
}

static int virtual_stop(uint32_t device)
{
  if (device != VIRTUAL_DEVICE_ID) return AUDIO_BAD_DEVICE;
  join_device_thread();
  return 0;
}

static int virtual_release(uint32_t device)
{
  if (device != VIRTUAL_DEVICE_ID) return AUDIO_BAD_DEVICE;
  join_device_thread();
  std::lock_guard<std::mutex> hold(lock);
  dev.callback = nullptr;
  return 0;
}

static int virtual_poll(uint32_t device, bool *running)
{
  if (device != VIRTUAL_DEVICE_ID) {
    *running = false;
    return AUDIO_BAD_DEVICE;
  }
  std::this_thread::sleep_for(std::chrono::microseconds(200));
  std::lock_guard<std::mutex> hold(lock);
  *running = dev.started && !dev.removed;
  return 0;
}

static int virtual_position(uint32_t device, audio_device_position *where)
{
  if (device != VIRTUAL_DEVICE_ID) return AUDIO_BAD_DEVICE;
  std::lock_guard<std::mutex> hold(lock);
  where->taken = dev.taken;
  where->held = dev.held;
  where->stamp_ns = dev.stamp_ns;
  const bool playing = dev.started && !dev.removed && !dev.stalled;
  where->rate = playing ? dev.srate * (dev.pace > 0.0 ? dev.pace : 1.0) : 0.0;
  return 0;
}

const audio_device_ops audio_virtual_ops = {
  "virtual",
  virtual_find_output,
  virtual_block_size,
  virtual_get_format,
  virtual_set_format,
  virtual_match_format,
  virtual_set_callback,
  virtual_start,
  virtual_stop,
  virtual_stop, /* drop: a virtual device holds nothing beyond the block it is playing */
  virtual_release,
  virtual_poll,
  virtual_position,
};

/* ---------------------------------------------------------------- what tests steer */

void mus_audio_virtual_use(bool on)
{
  audio_use_device(on ? &audio_virtual_ops : &audio_alsa_ops);
}

void mus_audio_virtual_reset(void)
{
  join_device_thread();
  std::lock_guard<std::mutex> hold(lock);
  virtual_device fresh;
  dev.missing_status = fresh.missing_status;
  dev.chans = fresh.chans;
  dev.srate = fresh.srate;
  dev.accepted_chans.clear();
  dev.accepted_srates.clear();
  dev.reported_bytes = fresh.reported_bytes;
  dev.asked_bytes = fresh.asked_bytes;
  dev.pace = fresh.pace;
  dev.match_offered = fresh.match_offered;
  dev.irregular = fresh.irregular;
  dev.stalled_until = fresh.stalled_until;
  dev.callback = nullptr;
  dev.removed = false;
  dev.stalled = false;
  dev.blocks = 0;
  dev.starved = 0;
  dev.underruns = 0;
  dev.recording.clear();
  dev.stamps.clear();
  dev.taken = dev.held = dev.stamp_ns = 0;
  audio_set_stall_limit(0.0);
}

void mus_audio_virtual_set_format(int chans, int srate)
{
  std::lock_guard<std::mutex> hold(lock);
  if (chans > 0) dev.chans = chans;
  if (srate > 0) dev.srate = srate;
}

void mus_audio_virtual_accept(const int *chans, int n_chans, const int *srates, int n_srates)
{
  std::lock_guard<std::mutex> hold(lock);
  dev.accepted_chans.assign(chans, chans + (chans && n_chans > 0 ? n_chans : 0));
  dev.accepted_srates.assign(srates, srates + (srates && n_srates > 0 ? n_srates : 0));
}

void mus_audio_virtual_set_block(uint32_t reported_bytes, uint32_t asked_bytes)
{
  std::lock_guard<std::mutex> hold(lock);
  dev.reported_bytes = reported_bytes;
  dev.asked_bytes = asked_bytes;
}

void mus_audio_virtual_set_pace(double pace)
{
  std::lock_guard<std::mutex> hold(lock);
  dev.pace = (pace > 0.0 && std::isfinite(pace)) ? pace : 1.0;
}

void mus_audio_virtual_set_match(bool offered)
{
  std::lock_guard<std::mutex> hold(lock);
  dev.match_offered = offered;
}

void mus_audio_virtual_set_missing(int status)
{
  std::lock_guard<std::mutex> hold(lock);
  dev.missing_status = status;
}

void mus_audio_virtual_remove(void)
{
  {
    std::lock_guard<std::mutex> hold(lock);
    dev.removed = true;
  }
  wake.notify_all();
}

void mus_audio_virtual_stall(void)
{
  {
    std::lock_guard<std::mutex> hold(lock);
    dev.stalled = true;
    dev.stalled_until = std::chrono::steady_clock::time_point{};
  }
  wake.notify_all();
}

void mus_audio_virtual_stall_for(double seconds)
{
  {
    std::lock_guard<std::mutex> hold(lock);
    dev.stalled = true;
    dev.stalled_until = std::chrono::steady_clock::now() +
                        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                            std::chrono::duration<double>(seconds > 0.0 ? seconds : 0.0));
  }
  wake.notify_all();
}

void mus_audio_virtual_set_irregular(bool on)
{
  std::lock_guard<std::mutex> hold(lock);
  dev.irregular = on;
}

void mus_audio_virtual_set_patience(double seconds)
{
  audio_set_stall_limit(seconds);
}

int mus_audio_virtual_channels(void)
{
  std::lock_guard<std::mutex> hold(lock);
  return dev.chans;
}

int mus_audio_virtual_srate(void)
{
  std::lock_guard<std::mutex> hold(lock);
  return rate_as_int(dev.srate);
}

bool mus_audio_virtual_running(void)
{
  std::lock_guard<std::mutex> hold(lock);
  return dev.started && !dev.removed && !dev.stalled;
}

long mus_audio_virtual_blocks(void)
{
  std::lock_guard<std::mutex> hold(lock);
  return dev.blocks;
}

long mus_audio_virtual_underruns(void)
{
  std::lock_guard<std::mutex> hold(lock);
  return dev.underruns;
}

uint32_t mus_audio_virtual_block_bytes(void)
{
  std::lock_guard<std::mutex> hold(lock);
  return asked_bytes_locked();
}

mus_long_t mus_audio_virtual_recorded(float *out, mus_long_t max)
{
  std::lock_guard<std::mutex> hold(lock);
  mus_long_t n = static_cast<mus_long_t>(dev.recording.size());
  if (out && max > 0) memcpy(out, dev.recording.data(), static_cast<size_t>(max < n ? max : n) * sizeof(float));
  return n;
}

long mus_audio_virtual_block_stamps(int64_t *out, long max)
{
  std::lock_guard<std::mutex> hold(lock);
  long n = static_cast<long>(dev.stamps.size());
  if (out && max > 0) memcpy(out, dev.stamps.data(), static_cast<size_t>(max < n ? max : n) * sizeof(int64_t));
  return n;
}
