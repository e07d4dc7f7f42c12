/* Audio output: interleaved 32-bit floats played on the default output device through a ring of
 * four buffers.
 *
 * The player's thread (the writing side) converts what it is given into the ring buffer it is
 * filling (`in_buf`); the device's callback, on the device's own thread, copies one whole ring
 * buffer (`out_buf`) into each block the device asks for. The device is reached only through a
 * table of device operations (mus_private.h): ALSA for the program, a virtual device for tests.
 *
 * Life of an output: open (device found, stream chosen, ring ready) -> priming (the first four
 * buffers fill while the device is still stopped) -> running (the fourth full buffer starts the
 * device; writes then follow it around the ring) -> draining (close plays what is queued,
 * including the last, partly filled buffer) -> closed. Everything is process-wide: one output
 * at a time.
 *
 * Threads. The writing side and the callback share only the atomics below, each marked with
 * who writes and who reads it. The ring buffers themselves are handed over by `queued`: the
 * writing side fills a buffer, then counts it in (release); the callback copies a buffer only
 * while `queued` says it is full (acquire), and counts it out after the copy (release), which is
 * what lets the writing side refill it (acquire). Every wait of the writing side polls the device
 * and gives up when the device stops running or stops taking buffers, so a removed device ends
 * a playback instead of hanging it.
 */
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "mus_private.h"

enum {
  RING_BUFFERS = 4,
  DEFAULT_BUFSIZE = 4096,             /* what bufsize holds until the device answers */
  MAX_BUFSIZE = 16 * 1024 * 1024,     /* a device reporting more is not believed */
  MAX_CHANS = 65536                   /* keeps every frame size well inside 32 bits */
};

/* A wait gives up when the device took no buffer for this many of its block periods, and never
 * sooner than STALL_MIN_SECONDS (a real device may need a moment to get going). */
static const double STALL_PERIODS = 8.0;
static const double STALL_MIN_SECONDS = 1.0;

/* ---------------------------------------------------------------- state */

/* Backend for the next open: written by whoever selects a device (tests), read by the open. */
static std::atomic<const audio_device_ops *> selected_ops{&audio_alsa_ops};

/* Writing side only. */
static const audio_device_ops *ops = &audio_alsa_ops; /* the open output's backend */
static uint32_t device = 0;                            /* 0 after a close */
static uint32_t current_bufsize = 0;                   /* size the ring was allocated with */
static uint32_t fill_point = 0;                        /* bytes filled in bufs[in_buf] */
static bool writing = false;                           /* the device runs with the writer */
static bool open_for_input = false;                    /* never true on the output path */
static bool device_lost = false;                       /* a wait found the device gone */
static double block_seconds = 0.0;                     /* one device block at its rate */
static int dac_out_chans = 0, dac_out_srate = 0;
static int incoming_out_chans = 0, incoming_out_srate = 0;
static int conversion_choice = 0;
static float conversion_multiplier = 1.0f;

/* Whether opening tries to set the device to the caller's stream: written by
 * mus_audio_output_properties_mutable (any thread), read by the open. */
static std::atomic<bool> match_dac_to_sound{true};

/* The ring. Written by the writing side only while the device is stopped (open); the device's
 * start orders them before the callback reads them. */
static std::atomic<uint32_t> bufsize{DEFAULT_BUFSIZE}; /* bytes per ring buffer */
static std::atomic<unsigned char *> bufs[RING_BUFFERS];

/* The buffer the writing side fills: written and read by the writing side; published with
 * release when it moves on (the callback has no need of it: it follows `queued`). */
static std::atomic<uint32_t> in_buf{0};
/* The buffer the callback copies next: written by the callback (release, after its copy) and by
 * the open while the device is stopped; read by the writing side (acquire). */
static std::atomic<uint32_t> out_buf{0};
/* Full buffers waiting for the device, 0 to 4: the writing side adds one (release) when it
 * completes a buffer, the callback takes one away (release) after copying it; each side reads
 * it with acquire. 4 with fill_point 0 is the full ring; 0 means the callback has nothing. */
static std::atomic<uint32_t> queued{0};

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

/* ---------------------------------------------------------------- the callback */

/* Runs on the device's thread for each block: one copy and one index step. A block larger than
 * a ring buffer gets silence beyond it; with nothing queued (the writing side fell behind, or the
 * drain is over) the whole block is silence and the ring stays where it is. */
static void writer(unsigned char *out, uint32_t bytes)
{
  uint32_t size = bufsize.load(std::memory_order_relaxed);
  if (queued.load(std::memory_order_acquire) == 0) {
    memset(out, 0, bytes);
    return;
  }
  uint32_t k = out_buf.load(std::memory_order_relaxed);
  uint32_t n = bytes < size ? bytes : size;
  memcpy(out, bufs[k].load(std::memory_order_relaxed), n);
  if (bytes > n) memset(out + n, 0, bytes - n);
  out_buf.store((k + 1) % RING_BUFFERS, std::memory_order_release);
  queued.fetch_sub(1, std::memory_order_release);
}

/* ---------------------------------------------------------------- waiting */

/* Polls the device until `done` holds. Gives up (false, and the output counts as lost) when the
 * device says it no longer runs, or took no buffer for a few of its block periods. */
template <typename Done>
static bool wait_for_device(Done done)
{
  using clock = std::chrono::steady_clock;
  double limit = std::max(STALL_MIN_SECONDS, STALL_PERIODS * block_seconds);
  auto last_progress = clock::now();
  uint32_t last_queued = queued.load(std::memory_order_acquire);
  while (!done()) {
    bool running = false;
    int status = ops->poll(device, &running);
    if (done()) break;
    if (status != 0 || !running) {
      device_lost = true;
      return false;
    }
    uint32_t q = queued.load(std::memory_order_acquire);
    auto now = clock::now();
    if (q != last_queued) {
      last_queued = q;
      last_progress = now;
    } else if (std::chrono::duration<double>(now - last_progress).count() > limit) {
      device_lost = true;
      return false;
    }
  }
  return true;
}

static bool ring_full(void)
{
  return queued.load(std::memory_order_acquire) >= RING_BUFFERS;
}

static bool ring_empty(void)
{
  return queued.load(std::memory_order_acquire) == 0;
}

/* ---------------------------------------------------------------- conversion */

static void put_float(unsigned char *p, float f) { memcpy(p, &f, 4); }

/* Converts n_in incoming bytes into n_out ring bytes at out, by conversion_choice. Only whole
 * frames are converted, and never more than fit in n_out; whatever of the n_out bytes is left
 * over (a partial frame) becomes silence, so no stale bytes of an earlier playback are heard. */
static void convert(const unsigned char *in, uint32_t n_in, unsigned char *out, uint32_t n_out)
{
  uint32_t done = 0;
  if (conversion_choice == 0) {
    done = std::min(n_in, n_out);
    memcpy(out, in, done);
  } else {
    uint32_t in_chans = static_cast<uint32_t>(incoming_out_chans);
    uint32_t dev_chans = static_cast<uint32_t>(dac_out_chans);
    uint32_t in_frame = 4 * in_chans;
    uint32_t out_frame, copies;
    switch (conversion_choice) {
    case 1: out_frame = in_frame; copies = 2; break;  /* each frame twice */
    case 2: out_frame = 8; copies = 1; in_frame = 4; in_chans = 1; break;  /* s -> (s, 0) */
    case 3: out_frame = 8; copies = 2; in_frame = 4; in_chans = 1; break;  /* s -> (s, 0) (s, 0) */
    case 4: out_frame = 4 * dev_chans; copies = 1; break;
    default: out_frame = 4 * dev_chans; copies = 2; break;
    }
    uint32_t out_chans = out_frame / 4;
    uint32_t kept = std::min(in_chans, out_chans);
    uint32_t frames = std::min(n_in / in_frame, n_out / (out_frame * copies));
    unsigned char *o = out;
    for (uint32_t f = 0; f < frames; f++) {
      const unsigned char *i = in + static_cast<size_t>(f) * in_frame;
      unsigned char *first = o;
      memcpy(o, i, 4 * kept);
      for (uint32_t c = kept; c < out_chans; c++) put_float(o + 4 * c, 0.0f);
      o += out_frame;
      for (uint32_t copy = 1; copy < copies; copy++) {
        memcpy(o, first, out_frame);
        o += out_frame;
      }
    }
    done = static_cast<uint32_t>(o - out);
  }
  if (done < n_out) memset(out + done, 0, n_out - done);
}

/* ---------------------------------------------------------------- device steps */

/* Registers the writer and starts the device: 0, or the failing status. */
static int start_device(void)
{
  int status = ops->set_callback(device, writer);
  if (status == 0) status = ops->start(device);
  if (status == 0) writing = true;
  return status;
}

/* Back to closed: the device let go and every index at its start; the ring stays allocated. */
static void forget_device(void)
{
  device = 0;
  writing = false;
  device_lost = false;
  fill_point = 0;
  in_buf.store(0, std::memory_order_relaxed);
  out_buf.store(0, std::memory_order_relaxed);
  queued.store(0, std::memory_order_relaxed);
}

static void release_device(void)
{
  ops->release(device);
  forget_device();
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
  if (ops->set_format(device, &tried) == 0) {
    f = tried;
    return;
  }
  /* Mono often fails where stereo works, and 22050 where 44100 works: the conversion then
   * doubles channels or frames. */
  set_stream(tried, chans == 1 ? 2 : chans, srate == 22050 ? 44100.0 : srate);
  if (ops->set_format(device, &tried) == 0) {
    audio_format now;
    f = (ops->get_format(device, &now) == 0) ? now : tried;
    return;
  }
  audio_format matched = tried;
  if (ops->match_format && ops->match_format(device, &matched) == 0 &&
      ops->set_format(device, &matched) == 0) {
    f = matched;
    return;
  }
  /* Nothing we asked for took: the device keeps the stream it had, and that is what the
   * conversion must produce, not the stream we last tried. */
  audio_format now;
  if (ops->get_format(device, &now) == 0) f = now;
}

static void choose_conversion(int chans, int srate)
{
  bool same_chans = dac_out_chans == chans, same_rate = dac_out_srate == srate;
  if (same_chans) {
    conversion_choice = same_rate ? 0 : 1;
    conversion_multiplier = same_rate ? 1.0f : 2.0f;
  } else if (dac_out_chans == 2 && chans == 1) {
    conversion_choice = same_rate ? 2 : 3;
    conversion_multiplier = same_rate ? 2.0f : 4.0f;
  } else {
    float ratio = static_cast<float>(dac_out_chans) / static_cast<float>(chans);
    conversion_choice = same_rate ? 4 : 5;
    conversion_multiplier = same_rate ? ratio : 2.0f * ratio;
  }
}

/* Four buffers of bufsize bytes: the old ones when they are big enough (contents untouched). */
static bool prepare_ring(uint32_t size)
{
  if (bufs[0].load() && size <= current_bufsize) return true;
  unsigned char *fresh[RING_BUFFERS] = {};
  for (int k = 0; k < RING_BUFFERS; k++) {
    fresh[k] = static_cast<unsigned char *>(calloc(size, 1));
    if (!fresh[k]) {
      for (int j = 0; j < k; j++) free(fresh[j]);
      return false;
    }
  }
  for (int k = 0; k < RING_BUFFERS; k++) {
    free(bufs[k].load());
    bufs[k].store(fresh[k]);
  }
  current_bufsize = size;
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
  if (device != 0) mus_audio_close(0); /* one output at a time */

  ops = selected_ops.load();
  device = 0;
  uint32_t found = 0, block = DEFAULT_BUFSIZE;
  int status = ops->find_output(&found);
  if (status == 0 && found == 0) status = AUDIO_BAD_DEVICE;
  if (status == 0) {
    device = found;
    status = ops->block_size(device, &block);
    if (status == 0 && (block == 0 || block > MAX_BUFSIZE)) status = AUDIO_BAD_PROPERTY;
  }
  if (status != 0) {
    fprintf(stderr, "open audio output err: %d %s\n", status, audio_status_text(status));
    if (device != 0) release_device();
    return -1;
  }

  audio_format format;
  status = ops->get_format(device, &format);
  if (status == 0 && !usable_format(format)) status = AUDIO_BAD_STREAM;
  if (status != 0) {
    fprintf(stderr, "open audio output (get device format) err: %d %s\n", status, audio_status_text(status));
    release_device();
    return -1;
  }

  bool matching = match_dac_to_sound.load();
  if (matching && (format.chans != chans || static_cast<int>(format.srate) != srate)) {
    match_device_to(format, chans, srate);
    if (!usable_format(format)) {
      fprintf(stderr, "open audio output (get device format) err: %d %s\n", AUDIO_BAD_STREAM,
              audio_status_text(AUDIO_BAD_STREAM));
      release_device();
      return -1;
    }
  }
  dac_out_chans = format.chans;
  dac_out_srate = static_cast<int>(format.srate);
  open_for_input = false;
  block_seconds = block / (4.0 * dac_out_chans) / dac_out_srate;

  if (!prepare_ring(block)) {
    release_device();
    return mus_error(MUS_MEMORY_ALLOCATION_FAILED, "mus_audio_open_output: can't allocate 4 buffers of %u bytes",
                     static_cast<unsigned>(block));
  }
  bufsize.store(block);
  forget_device();
  device = found;

  if (!matching) {
    incoming_out_chans = dac_out_chans;
    incoming_out_srate = dac_out_srate;
    conversion_choice = 0;
    conversion_multiplier = 1.0f;
  } else {
    incoming_out_chans = chans;
    incoming_out_srate = srate;
    choose_conversion(chans, srate);
  }
  return 0;
}

/* ---------------------------------------------------------------- writing */

/* Completes bufs[in_buf]: counts it in for the callback and moves to the next buffer. */
static void queue_buffer(void)
{
  fill_point = 0;
  in_buf.store((in_buf.load(std::memory_order_relaxed) + 1) % RING_BUFFERS, std::memory_order_release);
  queued.fetch_add(1, std::memory_order_release);
}

int mus_audio_write(int line, char *buf, int bytes)
{
  (void)line;
  if (device == 0)
    return mus_error(MUS_CANT_WRITE_AUDIO, "mus_audio_write: no audio output is open");
  if (!buf || bytes < 0)
    return mus_error(MUS_AUDIO_WRITE_ERROR, "mus_audio_write: %d bytes at %p?", bytes, static_cast<void *>(buf));
  if (device_lost) return -1;
  /* A ring that filled while starting failed: try the start again before anything is added. */
  if (!writing && ring_full() && start_device() != 0) return -1;

  uint32_t size = bufsize.load(std::memory_order_relaxed);
  uint32_t space = size - fill_point;
  /* The write is cut to the space left in the current ring buffer: a caller writes blocks whose
   * converted size fits (the player's 256-frame blocks do). */
  float wanted = static_cast<float>(bytes) * conversion_multiplier;
  uint32_t n_out = wanted >= static_cast<float>(space) ? space : static_cast<uint32_t>(wanted);
  float back = static_cast<float>(n_out) / conversion_multiplier;
  uint32_t n_in = back >= static_cast<float>(bytes) ? static_cast<uint32_t>(bytes) : static_cast<uint32_t>(back);
  const unsigned char *in = reinterpret_cast<const unsigned char *>(buf);

  if (writing) {
    uint32_t k = in_buf.load(std::memory_order_relaxed);
    if (fill_point == 0) {
      if (ring_full() && !wait_for_device([] { return !ring_full(); })) return -1;
      memset(bufs[k].load(std::memory_order_relaxed), 0, size);
    }
    convert(in, n_in, bufs[k].load(std::memory_order_relaxed) + fill_point, n_out);
    fill_point += n_out;
    if (fill_point >= size) queue_buffer();
    return 0;
  }

  /* Priming: the device starts once all four buffers are full. */
  uint32_t k = in_buf.load(std::memory_order_relaxed);
  convert(in, n_in, bufs[k].load(std::memory_order_relaxed) + fill_point, n_out);
  fill_point += n_out;
  if (fill_point >= size) {
    queue_buffer();
    if (in_buf.load(std::memory_order_relaxed) == 0 && start_device() != 0) return -1;
  }
  return 0;
}

/* ---------------------------------------------------------------- closing */

int mus_audio_close(int line)
{
  (void)line;
  if (device == 0) return 0;

  /* The last buffer is played too, padded with silence: without it the end of every sound would
   * be cut off, and a sound shorter than one buffer would not be heard at all. */
  if (!device_lost && fill_point > 0) {
    uint32_t size = bufsize.load(std::memory_order_relaxed);
    memset(bufs[in_buf.load(std::memory_order_relaxed)].load(std::memory_order_relaxed) + fill_point, 0,
           size - fill_point);
    queue_buffer();
  }

  if (!writing) {
    if (device_lost || ring_empty()) { /* nothing to play */
      release_device();
      return 0;
    }
    if (start_device() != 0) {
      release_device();
      return -1;
    }
  }

  bool drained = !device_lost && wait_for_device(ring_empty);
  int stopped = ops->stop(device);
  int released = stopped == 0 ? ops->release(device) : 0;
  forget_device();
  return (stopped != 0 || released != 0 || !drained) ? -1 : 0;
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
