/* Audio output: interleaved 32-bit floats played on the default output device through a ring of
 * four buffers.
 *
 * The player's thread (the writing side) converts what it is given into the ring buffer it is
 * filling (`in_buf`); the device's callback, on the device's own thread, copies the queued ring
 * buffers, oldest first, into the blocks the device asks for. A block and a ring buffer need not
 * be the same size: the callback reads the ring as one stream of bytes, so every byte written is
 * heard once, in order, whatever block sizes the device asks for. The device is reached only
 * through a table of device operations (mus_private.h): ALSA for the program, a virtual device
 * for tests.
 *
 * Life of an output: open (device found, stream chosen, ring ready) -> priming (the first four
 * buffers fill while the device is still stopped) -> running (the fourth full buffer starts the
 * device; writes then follow it around the ring) -> draining (close plays what is queued,
 * including the last, partly filled buffer) -> closed. Everything is process-wide: one output
 * at a time.
 *
 * Every ring buffer holds whole device frames, and a write lands in the ring in full, spanning as
 * many buffers as it needs, so no channel count or block size loses or shifts a sample.
 *
 * State. Three structs, each with one owner: the device (`out`) and the conversion (`conv`) are
 * the writing side's alone; the ring (`ring`) is what the writing side and the callback share.
 *
 * Threads. The writing side and the callback share only the ring's atomics, each marked with
 * who writes and who reads it. The ring buffers themselves (and their lengths) are handed over
 * by `queued`: the writing side fills a buffer, then counts it in (release); the callback reads
 * a buffer only while `queued` says it is full (acquire), and counts it out once it has read all
 * of it (release), which is what lets the writing side refill it (acquire).
 *
 * Where the listener is. mus_audio_position answers from any thread: the device publishes what it
 * has taken and what it still holds (its own operation, read without touching the device), and
 * the output turns that into the caller's frames through the conversion's ratio. mus_audio_discard
 * drops everything queued without closing the device: the next write primes the ring and starts
 * the device again, as after the open.
 *
 * Waiting. A wait of the writing side polls the device. It gives up at once when the device says
 * it no longer runs (removed, its server gone: the backend's own state and errors tell), and
 * otherwise rides out a device that is merely slow: only a device that took nothing for
 * `stall_limit` seconds (far longer than the stalls of a busy sound server) is declared lost.
 */
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "mus_private.h"

enum {
  RING_BUFFERS = 4,
  DEFAULT_BUFSIZE = 4096,             /* what bufsize holds until the device answers */
  MAX_BUFSIZE = 16 * 1024 * 1024,     /* a device reporting more is not believed */
  MAX_CHANS = 65536,                  /* keeps every frame size well inside 32 bits */
  FAILURE_SIZE = 256
};

/* A device that takes nothing for this long while it still says it runs is taken for gone. */
static const double DEFAULT_STALL_SECONDS = 10.0;

/* ---------------------------------------------------------------- state */

/* Backend for the next open: written by whoever selects a device (tests), read by the open. */
static std::atomic<const audio_device_ops *> selected_ops{&audio_alsa_ops};
/* Patience with a device that stops taking buffers; tests shorten it. */
static std::atomic<double> stall_limit{DEFAULT_STALL_SECONDS};
/* Whether opening tries to set the device to the caller's stream: written by
 * mus_audio_output_properties_mutable (any thread), read by the open. */
static std::atomic<bool> match_dac_to_sound{true};

/* The open output's device. Writing side only; forget_device puts all of it back as a whole. */
struct output_device {
  const audio_device_ops *ops = &audio_alsa_ops; /* its backend */
  uint32_t id = 0;                               /* 0: no output is open */
  bool writing = false;                          /* the device runs with the writer */
  bool lost = false;                             /* a wait found the device gone */
};
static output_device out;

/* The ring of four buffers between the writing side and the callback. The buffers stay allocated
 * from one output to the next; the positions go back to the start whenever the device is
 * forgotten (reset, with the device stopped). */
struct output_ring {
  /* Written by the writing side only while the device is stopped (open); the device's start
   * orders them before the callback reads them. */
  std::atomic<uint32_t> size{DEFAULT_BUFSIZE}; /* bytes per ring buffer */
  std::atomic<unsigned char *> bufs[RING_BUFFERS] = {};
  /* Writing side only: the size the buffers were allocated with. */
  uint32_t allocated = 0;
  /* Bytes of each queued buffer to be played: size, or less for the last one. Written by the
   * writing side before it counts the buffer in, read by the callback after it saw it counted. */
  uint32_t lengths[RING_BUFFERS] = {};
  /* Writing side only: bytes filled in bufs[in_buf]. */
  uint32_t fill_point = 0;
  /* The buffer the writing side fills: written and read by the writing side; published with
   * release when it moves on (the callback has no need of it: it follows `queued`). */
  std::atomic<uint32_t> in_buf{0};
  /* The buffer the callback reads next, and how far it has read into it: written by the callback
   * (release, after its copy) and by the reset while the device is stopped; read by the writing
   * side (acquire). */
  std::atomic<uint32_t> out_buf{0};
  std::atomic<uint32_t> read_point{0};
  /* Full buffers waiting for the device, 0 to 4: the writing side adds one (release) when it
   * completes a buffer, the callback takes one away (release) after reading all of it; each side
   * reads it with acquire. 4 is the full ring; 0 means the callback has nothing. */
  std::atomic<uint32_t> queued{0};

  /* Every position at its start; the buffers, their size and the lengths (each written before its
   * buffer is counted in) stay. Only while no callback runs. */
  void reset()
  {
    fill_point = 0;
    in_buf.store(0, std::memory_order_relaxed);
    out_buf.store(0, std::memory_order_relaxed);
    read_point.store(0, std::memory_order_relaxed);
    queued.store(0, std::memory_order_relaxed);
  }
};
static output_ring ring;

/* How incoming frames become device frames, decided once at open (writing side only). Rates: the
 * same, an exact doubling (each frame twice), or any other ratio, by linear interpolation between
 * two incoming frames, so that every sound plays at its own speed. Channels: those the two
 * share are copied, a mono sound is heard on both of the first two device channels, any other
 * device channel is silent. */
struct output_conversion {
  uint32_t in_chans = 0, out_chans = 0;
  uint32_t in_frame_bytes = 0, out_frame_bytes = 0;
  bool passthrough = true;    /* same channels, same rate: the bytes go to the ring as they come */
  int copies = 1;             /* device frames per incoming frame when not resampling */
  double resample_step = 0.0; /* incoming frames per device frame; 0: not resampling */
  /* The interpolation's place: where the next device frame falls after `previous`. */
  double resample_pos = 0.0;
  bool have_previous = false;
  std::vector<float> previous; /* the last incoming frame, then the current one */
  std::vector<float> between;  /* one interpolated incoming frame */
  std::vector<float> mixed;    /* one device frame */
};
static output_conversion conv;

/* What mus_audio_position answers from, guarded by position_lock: the writing side sets it at the
 * open, the device's start, a discard and the close; any thread reads it. The device's own
 * operation is called under the lock too (it only reads what the device published), so that an
 * answer never mixes a device that was discarded with the count of a new stream. */
struct output_heard {
  const audio_device_ops *ops = nullptr; /* null: no output is open */
  uint32_t id = 0;
  bool started = false;  /* the device runs since the open or the last discard */
  double scale = 1.0;    /* caller frames per device frame: 1, 0.5 (doubled), or the resampling step */
  int64_t last = 0;      /* the last answer: the next is never smaller */
};
static std::mutex position_lock;
static output_heard heard;
/* Caller frames written since the open or the last discard: written by the writing side (it alone
 * adds to it, and the open and the discard set it to 0), read by mus_audio_position for its bound. */
static std::atomic<int64_t> written_frames{0};

/* Why the last output played from this thread failed, or "": per thread, so that a new playback
 * thread never finds the message of an earlier one. */
static thread_local char failure[FAILURE_SIZE];

/* ---------------------------------------------------------------- status texts */

const char *audio_status_text(int status)
{
  switch (status) {
  case AUDIO_NO_ERROR: return "no error";
  case AUDIO_UNSUPPORTED_SAMPLE_TYPE: return "unsupported sample type";
  case AUDIO_BAD_DEVICE: return "bad device";
  case AUDIO_DEVICE_PERMISSIONS: return "device permissions error";
  case AUDIO_BAD_PROPERTY: return "bad property";
  case AUDIO_BAD_STREAM: return "bad stream";
  case AUDIO_ILLEGAL_OPERATION: return "illegal operation";
  case AUDIO_NOT_RUNNING: return "audio hardware not running";
  case AUDIO_UNSPECIFIED_ERROR: return "unspecified audio hardware error";
  case AUDIO_UNKNOWN_PROPERTY: return "unknown property";
  default: return "unknown error";
  }
}

void audio_use_device(const audio_device_ops *new_ops)
{
  selected_ops.store(new_ops ? new_ops : &audio_alsa_ops);
}

void audio_set_stall_limit(double seconds)
{
  stall_limit.store(seconds > 0.0 ? seconds : DEFAULT_STALL_SECONDS);
}

/* The output's own messages: on standard error, as they always were, and kept for
 * mus_audio_failure so that a program can show why its sound did not play. */
static void report(const char *format, ...)
{
  va_list ap;
  va_start(ap, format);
  vsnprintf(failure, sizeof failure, format, ap);
  va_end(ap);
  fprintf(stderr, "%s\n", failure);
}

const char *mus_audio_failure(void)
{
  return failure;
}

/* ---------------------------------------------------------------- the callback */

/* Runs on the device's thread for each block: copies the queued bytes, oldest first, across as
 * many ring buffers as the block needs. What the ring cannot fill (the writing side fell behind,
 * or the drain is over) is silence. Returns the bytes that came from the ring. */
static uint32_t writer(unsigned char *to, uint32_t bytes)
{
  uint32_t done = 0;
  while (done < bytes && ring.queued.load(std::memory_order_acquire) > 0) {
    uint32_t k = ring.out_buf.load(std::memory_order_relaxed);
    uint32_t at = ring.read_point.load(std::memory_order_relaxed);
    uint32_t n = std::min(bytes - done, ring.lengths[k] - at);
    memcpy(to + done, ring.bufs[k].load(std::memory_order_relaxed) + at, n);
    done += n;
    at += n;
    if (at >= ring.lengths[k]) {
      ring.read_point.store(0, std::memory_order_relaxed);
      ring.out_buf.store((k + 1) % RING_BUFFERS, std::memory_order_release);
      ring.queued.fetch_sub(1, std::memory_order_release);
    } else {
      ring.read_point.store(at, std::memory_order_relaxed);
    }
  }
  if (done < bytes) memset(to + done, 0, bytes - done);
  return done;
}

/* ---------------------------------------------------------------- waiting */

/* How far the callback has read: changes whenever it takes bytes from the ring. */
static uint64_t progress(void)
{
  return (static_cast<uint64_t>(ring.queued.load(std::memory_order_acquire)) << 32) |
         ring.read_point.load(std::memory_order_relaxed);
}

/* Polls the device until `done` holds. Gives up (false, and the output counts as lost) when the
 * device says it no longer runs, or took nothing for stall_limit seconds. */
template <typename Done>
static bool wait_for_device(Done done)
{
  using clock = std::chrono::steady_clock;
  double limit = stall_limit.load();
  auto last_progress = clock::now();
  uint64_t last_read = progress();
  while (!done()) {
    bool running = false;
    int status = out.ops->poll(out.id, &running);
    if (done()) break;
    if (status != 0 || !running) {
      out.lost = true;
      if (status == 0) status = AUDIO_NOT_RUNNING;
      report("audio output lost: %d %s", status, audio_status_text(status));
      return false;
    }
    uint64_t now_read = progress();
    auto now = clock::now();
    if (now_read != last_read) {
      last_read = now_read;
      last_progress = now;
    } else if (std::chrono::duration<double>(now - last_progress).count() > limit) {
      out.lost = true;
      report("audio output lost: %d %s", AUDIO_NOT_RUNNING, audio_status_text(AUDIO_NOT_RUNNING));
      return false;
    }
  }
  return true;
}

static bool ring_full(void)
{
  return ring.queued.load(std::memory_order_acquire) >= RING_BUFFERS;
}

static bool ring_empty(void)
{
  return ring.queued.load(std::memory_order_acquire) == 0;
}

/* ---------------------------------------------------------------- device steps */

/* Registers the writer and starts the device: 0, or the failing status. */
static int start_device(void)
{
  int status = out.ops->set_callback(out.id, writer);
  if (status == 0) status = out.ops->start(out.id);
  if (status == 0) {
    out.writing = true;
    std::lock_guard<std::mutex> hold(position_lock);
    heard.started = true;
  }
  else report("audio output can't start: %d %s", status, audio_status_text(status));
  return status;
}

/* Back to closed: the device let go and the ring's positions at their start; the ring's buffers
 * stay allocated. The backend stays chosen, for the next open to replace. */
static void forget_device(void)
{
  const audio_device_ops *ops = out.ops;
  out = output_device();
  out.ops = ops;
  ring.reset();
  std::lock_guard<std::mutex> hold(position_lock);
  heard = output_heard();
}

static void release_device(void)
{
  out.ops->release(out.id);
  forget_device();
}

/* ---------------------------------------------------------------- writing into the ring */

/* Completes bufs[in_buf] with `length` bytes: counts it in for the callback and moves on. */
static void queue_buffer(uint32_t length)
{
  uint32_t k = ring.in_buf.load(std::memory_order_relaxed);
  ring.lengths[k] = length;
  ring.fill_point = 0;
  ring.in_buf.store((k + 1) % RING_BUFFERS, std::memory_order_release);
  ring.queued.fetch_add(1, std::memory_order_release);
}

/* Makes bufs[in_buf] ready to take bytes: a new buffer may have to wait until the device has
 * read the one it replaces; while priming, the fourth full buffer starts the device. 0, or -1
 * when the device is gone or cannot be started. */
static int make_room(void)
{
  if (ring.fill_point != 0 || !ring_full()) return 0;
  if (!out.writing && start_device() != 0) return -1;
  return wait_for_device([] { return !ring_full(); }) ? 0 : -1;
}

/* Puts n bytes of whole device frames into the ring, across as many buffers as they need. */
static int put_bytes(const unsigned char *from, uint32_t n)
{
  uint32_t size = ring.size.load(std::memory_order_relaxed);
  while (n > 0) {
    if (make_room() != 0) return -1;
    uint32_t k = ring.in_buf.load(std::memory_order_relaxed);
    uint32_t m = std::min(n, size - ring.fill_point);
    memcpy(ring.bufs[k].load(std::memory_order_relaxed) + ring.fill_point, from, m);
    ring.fill_point += m;
    from += m;
    n -= m;
    if (ring.fill_point >= size) {
      queue_buffer(size);
      /* The device starts once all four buffers are full. */
      if (!out.writing && ring_full() && start_device() != 0) return -1;
    }
  }
  return 0;
}

/* One device frame (conv.mixed) from one incoming frame. */
static void map_channels(const float *in)
{
  for (uint32_t c = 0; c < conv.out_chans; c++) {
    if (c < conv.in_chans) conv.mixed[c] = in[c];
    else if (conv.in_chans == 1 && c == 1) conv.mixed[c] = in[0];
    else conv.mixed[c] = 0.0f;
  }
}

static int put_mixed(void)
{
  return put_bytes(reinterpret_cast<const unsigned char *>(conv.mixed.data()), conv.out_frame_bytes);
}

/* Converts and writes whole incoming frames, as the open decided. */
static int convert_frames(const unsigned char *in, uint32_t frames)
{
  float *prev = conv.previous.data(), *cur = conv.previous.data() + conv.in_chans;
  for (uint32_t f = 0; f < frames; f++) {
    memcpy(cur, in + static_cast<size_t>(f) * conv.in_frame_bytes, conv.in_frame_bytes);
    if (conv.resample_step == 0.0) {
      map_channels(cur);
      for (int k = 0; k < conv.copies; k++)
        if (put_mixed() != 0) return -1;
      continue;
    }
    /* Linear interpolation: device frames fall every resample_step incoming frames. */
    if (!conv.have_previous) {
      memcpy(prev, cur, conv.in_frame_bytes);
      conv.have_previous = true;
      conv.resample_pos = 1.0;
    }
    while (conv.resample_pos <= 1.0) {
      float t = static_cast<float>(conv.resample_pos);
      for (uint32_t c = 0; c < conv.in_chans; c++) conv.between[c] = prev[c] + (cur[c] - prev[c]) * t;
      map_channels(conv.between.data());
      if (put_mixed() != 0) return -1;
      conv.resample_pos += conv.resample_step;
    }
    conv.resample_pos -= 1.0;
    memcpy(prev, cur, conv.in_frame_bytes);
  }
  return 0;
}

/* ---------------------------------------------------------------- opening */

static bool usable_format(const audio_format &f)
{
  return f.chans >= 1 && f.chans <= MAX_CHANS && f.srate >= 1.0 && f.srate < 2147483647.0;
}

static void set_stream(audio_format &f, int chans, double srate)
{
  f.chans = chans;
  f.srate = srate;
  f.bytes_per_frame = 4 * chans;
  f.bytes_per_packet = 4 * chans;
}

/* Tries to bring the device to the caller's stream, with the fallbacks; `f` ends as the stream
 * the device runs, as far as the device tells. */
static void match_device_to(audio_format &f, int chans, int srate)
{
  audio_format tried = f;
  set_stream(tried, chans, srate);
  if (out.ops->set_format(out.id, &tried) == 0) {
    f = tried;
    return;
  }
  /* Mono often fails where stereo works, and 22050 where 44100 works: the conversion then
   * spreads the channel or doubles the frames. */
  set_stream(tried, chans == 1 ? 2 : chans, srate == 22050 ? 44100.0 : srate);
  if (out.ops->set_format(out.id, &tried) == 0) {
    audio_format now;
    f = (out.ops->get_format(out.id, &now) == 0) ? now : tried;
    return;
  }
  audio_format matched = tried;
  if (out.ops->match_format && out.ops->match_format(out.id, &matched) == 0 &&
      out.ops->set_format(out.id, &matched) == 0) {
    f = matched;
    return;
  }
  /* Nothing we asked for took: the device keeps the stream it had, and that is what the
   * conversion must produce, not the stream we last tried. */
  audio_format now;
  if (out.ops->get_format(out.id, &now) == 0) f = now;
}

/* The conversion from the caller's stream (chans, srate) to the device's: frame doubling is the
 * right speed only for a device at exactly twice the sound's rate; any other ratio is resampled. */
static void choose_conversion(int chans, int srate, int dac_chans, int dac_srate)
{
  conv = output_conversion();
  conv.in_chans = static_cast<uint32_t>(chans);
  conv.out_chans = static_cast<uint32_t>(dac_chans);
  conv.in_frame_bytes = 4u * conv.in_chans;
  conv.out_frame_bytes = 4u * conv.out_chans;
  const bool same_rate = dac_srate == srate;
  const bool doubled = !same_rate && static_cast<long long>(dac_srate) == 2LL * srate;
  conv.copies = doubled ? 2 : 1;
  conv.resample_step = (same_rate || doubled) ? 0.0 : static_cast<double>(srate) / dac_srate;
  conv.passthrough = chans == dac_chans && same_rate;
  conv.previous.assign(2 * static_cast<size_t>(conv.in_chans), 0.0f);
  conv.between.assign(static_cast<size_t>(conv.in_chans), 0.0f);
  conv.mixed.assign(static_cast<size_t>(conv.out_chans), 0.0f);
}

/* Four buffers of `size` bytes: the old ones when they are big enough (contents untouched). */
static bool prepare_ring(uint32_t size)
{
  if (ring.bufs[0].load() && size <= ring.allocated) return true;
  unsigned char *fresh[RING_BUFFERS] = {};
  for (int k = 0; k < RING_BUFFERS; k++) {
    fresh[k] = static_cast<unsigned char *>(calloc(size, 1));
    if (!fresh[k]) {
      for (int j = 0; j < k; j++) free(fresh[j]);
      return false;
    }
  }
  for (int k = 0; k < RING_BUFFERS; k++) {
    free(ring.bufs[k].load());
    ring.bufs[k].store(fresh[k]);
  }
  ring.allocated = size;
  return true;
}

int mus_audio_open_output(int dev, int srate, int chans, int samp_type, int size)
{
  (void)dev;       /* always the default output device */
  (void)samp_type; /* always 32-bit floats */
  (void)size;      /* the device decides the block size */
  if (chans < 1 || chans > MAX_CHANS)
    return mus_error(MUS_AUDIO_CHANNELS_NOT_AVAILABLE, "mus_audio_open_output: can't play %d channels", chans);
  if (srate < 1)
    return mus_error(MUS_AUDIO_SRATE_NOT_AVAILABLE, "mus_audio_open_output: can't play at %d Hz", srate);
  if (out.id != 0) mus_audio_close(0); /* one output at a time */
  failure[0] = '\0';

  out.ops = selected_ops.load();
  out.id = 0;
  uint32_t found = 0, block = DEFAULT_BUFSIZE;
  int status = out.ops->find_output(&found);
  if (status == 0 && found == 0) status = AUDIO_BAD_DEVICE;
  if (status == 0) {
    out.id = found;
    status = out.ops->block_size(out.id, &block);
    if (status == 0 && (block == 0 || block > MAX_BUFSIZE)) status = AUDIO_BAD_PROPERTY;
  }
  if (status != 0) {
    report("open audio output err: %d %s", status, audio_status_text(status));
    if (out.id != 0) release_device();
    return -1;
  }

  audio_format format;
  status = out.ops->get_format(out.id, &format);
  if (status == 0 && !usable_format(format)) status = AUDIO_BAD_STREAM;
  if (status != 0) {
    report("open audio output (get device format) err: %d %s", status, audio_status_text(status));
    release_device();
    return -1;
  }

  bool matching = match_dac_to_sound.load();
  if (matching && (format.chans != chans || static_cast<int>(format.srate) != srate)) {
    match_device_to(format, chans, srate);
    if (!usable_format(format)) {
      report("open audio output (get device format) err: %d %s", AUDIO_BAD_STREAM, audio_status_text(AUDIO_BAD_STREAM));
      release_device();
      return -1;
    }
    /* The block the device asks for may follow its stream: ask again now that it is chosen. */
    uint32_t again = 0;
    if (out.ops->block_size(out.id, &again) == 0 && again > 0 && again <= MAX_BUFSIZE) block = again;
  }
  const int dac_chans = format.chans, dac_srate = static_cast<int>(format.srate);
  /* Not matching, the caller writes the device's own stream. */
  if (matching) choose_conversion(chans, srate, dac_chans, dac_srate);
  else choose_conversion(dac_chans, dac_srate, dac_chans, dac_srate);
  /* Whole device frames in every ring buffer, so that no frame is split between two of them. */
  block = std::max(conv.out_frame_bytes, block / conv.out_frame_bytes * conv.out_frame_bytes);

  if (!prepare_ring(block)) {
    release_device();
    return mus_error(MUS_MEMORY_ALLOCATION_FAILED, "mus_audio_open_output: can't allocate 4 buffers of %u bytes",
                     static_cast<unsigned>(block));
  }
  ring.size.store(block);
  forget_device();
  out.id = found;
  written_frames.store(0, std::memory_order_relaxed);
  std::lock_guard<std::mutex> hold(position_lock);
  heard.ops = out.ops;
  heard.id = found;
  heard.scale = conv.resample_step > 0.0 ? conv.resample_step : 1.0 / conv.copies;
  return 0;
}

/* ---------------------------------------------------------------- writing */

int mus_audio_write(int line, char *buf, int bytes)
{
  (void)line;
  if (out.id == 0)
    return mus_error(MUS_CANT_WRITE_AUDIO, "mus_audio_write: no audio output is open");
  if (!buf || bytes < 0)
    return mus_error(MUS_AUDIO_WRITE_ERROR, "mus_audio_write: %d bytes at %p?", bytes, static_cast<void *>(buf));
  if (out.lost) return -1;
  /* A ring that filled while starting failed: try the start again before anything is added. */
  if (!out.writing && ring_full() && start_device() != 0) return -1;

  /* Whole frames only: a caller writes interleaved frames of the channel count it opened with. */
  const unsigned char *in = reinterpret_cast<const unsigned char *>(buf);
  uint32_t frames = static_cast<uint32_t>(bytes) / conv.in_frame_bytes;
  /* Counted before they are queued: the position's bound must never lag what the device took. */
  written_frames.fetch_add(frames, std::memory_order_relaxed);
  if (conv.passthrough) return put_bytes(in, frames * conv.in_frame_bytes);
  return convert_frames(in, frames);
}

/* ---------------------------------------------------------------- where the listener is */

mus_long_t mus_audio_position(int line)
{
  (void)line;
  std::lock_guard<std::mutex> hold(position_lock);
  if (!heard.ops) return -1;
  if (!heard.started) return heard.last;
  audio_device_position where{};
  if (heard.ops->position(heard.id, &where) != 0) return heard.last;
  double device_frames = static_cast<double>(where.taken - where.held);
  if (where.rate > 0.0 && where.stamp_ns > 0) {
    const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::steady_clock::now().time_since_epoch()).count();
    if (now > where.stamp_ns) device_frames += (now - where.stamp_ns) * 1e-9 * where.rate;
  }
  device_frames = std::min(device_frames, static_cast<double>(where.taken));
  int64_t frames = static_cast<int64_t>(std::max(0.0, device_frames) * heard.scale);
  frames = std::min(frames, written_frames.load(std::memory_order_relaxed));
  heard.last = std::max(heard.last, frames);
  return heard.last;
}

int mus_audio_discard(int line)
{
  (void)line;
  if (out.id == 0) return mus_error(MUS_CANT_WRITE_AUDIO, "mus_audio_discard: no audio output is open");
  if (out.lost) return -1;
  /* The device stops at once and lets go of what it holds; no callback runs after the drop, so the
   * ring can go back to its start. */
  int dropped = out.writing ? out.ops->drop(out.id) : 0;
  out.writing = false;
  ring.reset();
  conv.have_previous = false;
  conv.resample_pos = 0.0;
  written_frames.store(0, std::memory_order_relaxed);
  {
    std::lock_guard<std::mutex> hold(position_lock);
    heard.started = false;
    heard.last = 0;
  }
  if (dropped != 0) {
    out.lost = true;
    report("audio output lost: %d %s", dropped, audio_status_text(dropped));
    return -1;
  }
  return 0;
}

/* ---------------------------------------------------------------- closing */

int mus_audio_close(int line)
{
  (void)line;
  if (out.id == 0) return 0;

  /* The last, partly filled buffer is played too, for just the bytes it holds: without it the
   * end of every sound would be cut off, and a sound shorter than one buffer not heard at all. */
  if (!out.lost && ring.fill_point > 0) {
    if (make_room() == 0) queue_buffer(ring.fill_point);
  }

  if (!out.writing) {
    if (out.lost || ring_empty()) { /* nothing to play */
      bool lost = out.lost;
      release_device();
      return lost ? -1 : 0;
    }
    if (start_device() != 0) {
      release_device();
      return -1;
    }
  }

  bool drained = !out.lost && wait_for_device(ring_empty);
  int stopped = out.ops->stop(out.id);
  int released = stopped == 0 ? out.ops->release(out.id) : 0;
  if (stopped != 0 && drained) {
    /* The device took every buffer but could not play them out: it went away at the end. */
    report("audio output lost: %d %s", stopped, audio_status_text(stopped));
  }
  forget_device();
  return (stopped != 0 || released != 0 || !drained) ? -1 : 0;
}

int mus_audio_drop(int line)
{
  (void)line;
  if (out.id == 0) return 0;
  int dropped = out.writing ? out.ops->drop(out.id) : 0;
  int released = out.ops->release(out.id);
  forget_device();
  return (dropped != 0 || released != 0) ? -1 : 0;
}

/* ---------------------------------------------------------------- properties */

bool mus_audio_output_properties_mutable(bool mut)
{
  match_dac_to_sound.store(mut);
  return mut;
}

const char *mus_audio_moniker(void)
{
  return selected_ops.load()->name;
}

int mus_audio_compatible_sample_type(int dev)
{
  (void)dev;
  return MUS_LFLOAT;
}

int mus_audio_device_sample_type(int dev)
{
  (void)dev;
  return MUS_LFLOAT;
}

int mus_audio_device_channels(int dev)
{
  (void)dev;
  return 2;
}

/* The output opens its device when it is first asked to play: nothing to prepare here. */
int mus_audio_initialize(void)
{
  return 0;
}
