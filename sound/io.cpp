/* Sample file reading: descriptors and the decoding of samples to doubles.
 *
 * The sound table opens a file (mus_file_open_read) and registers the descriptor with what
 * its header said (mus_file_open_descriptors): sample type, bytes per sample, where the
 * samples begin, channels, header type. Readers then position it (mus_file_seek_frample)
 * and fetch blocks (mus_file_read), decoded to doubles in one array per channel, with
 * whatever lies past the end of the file set to 0.0. mus_file_close ends the registration.
 *
 * The descriptor table is indexed by the system's descriptor number and grows to fd + 8
 * slots; released records go to a free list and are reused, never given back.
 *
 * Threads: the playback thread reads while the main thread may open, read and close other
 * files, so the table is guarded by io_lock. The lock is held only for bookkeeping and
 * never while raising an error, because an error handler runs under the message lock and
 * may itself call in here. Each thread reads through a staging buffer of its own, and the
 * decoding tables are constants built by the compiler.
 */
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "mus.h"

#if !defined(__BYTE_ORDER__) || !defined(__ORDER_LITTLE_ENDIAN__)
#error "the byte order of the host must be known at compile time"
#endif

static constexpr bool host_little_endian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

/* ---------------------------------------------------------------- the descriptor table */

struct io_fd {
  char *name;             /* private copy of the name given at registration, or null */
  int sample_type;        /* an invalid type makes seeking and reading fail */
  int header_type;
  int bytes_per_sample;   /* size of one sample on disk */
  int chans;              /* interleaved channels in the file */
  bool clipping;          /* copied from clipping_default; only sample writing uses it */
  mus_long_t data_location; /* byte offset of the first frample */
  bool saved;             /* samples held in memory instead of read from the file */
  mus_long_t framples;    /* length of each saved array */
  mus_float_t **saved_data; /* one array per channel; owned by the sound table. Reads go to
                             * the file all the same: the file holds the same samples, and
                             * nothing in this system supplies such arrays */
  io_fd *next;            /* link on the free list */
};

static std::mutex &io_lock()
{
  static std::mutex *lock = new std::mutex; /* never destroyed: reads may run during exit */
  return *lock;
}

/* all three guarded by io_lock */
static io_fd **io_fds = nullptr;
static int io_fd_size = 0;
static io_fd *io_fd_free_list = nullptr;

static std::atomic<bool> clipping_default{false};

/* The record of tfd, or null. Called with io_lock held. */
static io_fd *registered(int tfd)
{
  if (!io_fds || tfd < 0 || tfd >= io_fd_size) return nullptr;
  return io_fds[tfd];
}

static const char *printable(const char *name) { return name ? name : "(null)"; }

int mus_file_open_read(const char *arg)
{
  if (!arg) return -1;
  /* A FIFO that nobody writes to would hold a plain open for ever (and the window with it): open
   * without waiting, then go back to ordinary reads, which find the end at once when no writer
   * is there. Regular files are the same either way. */
  int fd = open(arg, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd == -1) return -1;
  int flags = fcntl(fd, F_GETFL);
  if (flags != -1) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

bool mus_file_probe(const char *arg)
{
  return arg && access(arg, F_OK) == 0;
}

int mus_file_open_descriptors(int tfd, const char *arg, int samp_type, int size,
                              mus_long_t location, int chans, int type)
{
  if (tfd < 0 || tfd > INT_MAX - 8) {
    mus_error(MUS_ARG_OUT_OF_RANGE, "mus_file_open_descriptors: file descriptor = %d?", tfd);
    return MUS_ARG_OUT_OF_RANGE;
  }
  char *name = nullptr;
  if (arg) {
    name = strdup(arg);
    if (!name) return MUS_MEMORY_ALLOCATION_FAILED;
  }

  std::lock_guard<std::mutex> hold(io_lock());
  if (tfd >= io_fd_size) {
    int new_size = tfd + 8;
    io_fd **bigger = (io_fd **)realloc(io_fds, (size_t)new_size * sizeof(io_fd *));
    if (!bigger) {
      free(name);
      return MUS_MEMORY_ALLOCATION_FAILED;
    }
    for (int i = io_fd_size; i < new_size; i++) bigger[i] = nullptr;
    io_fds = bigger;
    io_fd_size = new_size;
  }

  io_fd *rec = io_fds[tfd];
  if (rec) {
    free(rec->name); /* registered again without a close: every field is overwritten */
  } else if (io_fd_free_list) {
    rec = io_fd_free_list;
    io_fd_free_list = rec->next;
  } else {
    rec = (io_fd *)malloc(sizeof(io_fd));
    if (!rec) {
      free(name);
      return MUS_MEMORY_ALLOCATION_FAILED;
    }
  }
  rec->name = name;
  rec->sample_type = samp_type;
  rec->header_type = type;
  rec->bytes_per_sample = size;
  rec->chans = chans;
  rec->clipping = clipping_default.load();
  rec->data_location = location;
  rec->saved = false;
  rec->framples = 0;
  rec->saved_data = nullptr;
  rec->next = nullptr;
  io_fds[tfd] = rec;
  return MUS_NO_ERROR;
}

int mus_file_close(int fd)
{
  {
    std::lock_guard<std::mutex> hold(io_lock());
    io_fd *rec = registered(fd);
    if (!rec) return MUS_FILE_DESCRIPTORS_NOT_INITIALIZED;
    free(rec->name);
    rec->name = nullptr;
    rec->saved_data = nullptr; /* the arrays belong to the sound table, which releases them */
    rec->saved = false;
    rec->next = io_fd_free_list;
    io_fd_free_list = rec;
    io_fds[fd] = nullptr;
  }
  /* the registration is gone whether or not the system manages to close */
  return close(fd) < 0 ? MUS_CANT_CLOSE_FILE : MUS_NO_ERROR;
}

void mus_file_save_data(int tfd, mus_long_t framples, mus_float_t **data)
{
  std::lock_guard<std::mutex> hold(io_lock());
  io_fd *rec = registered(tfd);
  if (!rec || rec->saved) return;
  rec->saved = true;
  rec->framples = framples;
  rec->saved_data = data;
}

void scan_io_fds_for_saved_data(mus_float_t **data)
{
  std::lock_guard<std::mutex> hold(io_lock());
  for (int i = 0; i < io_fd_size; i++) {
    io_fd *rec = io_fds[i];
    if (rec && rec->saved && rec->saved_data == data) {
      rec->saved = false;
      rec->saved_data = nullptr;
    }
  }
}

/* ---------------------------------------------------------------- accessors */

int mus_file_header_type(int tfd)
{
  std::lock_guard<std::mutex> hold(io_lock());
  io_fd *rec = registered(tfd);
  return rec ? rec->header_type : MUS_UNKNOWN_HEADER;
}

char *mus_file_fd_name(int tfd)
{
  std::lock_guard<std::mutex> hold(io_lock());
  io_fd *rec = registered(tfd);
  return rec ? rec->name : nullptr;
}

bool mus_file_clipping(int tfd)
{
  std::lock_guard<std::mutex> hold(io_lock());
  io_fd *rec = registered(tfd);
  return rec && rec->clipping;
}

int mus_file_set_header_type(int tfd, int type)
{
  std::lock_guard<std::mutex> hold(io_lock());
  io_fd *rec = registered(tfd);
  if (!rec) return MUS_FILE_DESCRIPTORS_NOT_INITIALIZED;
  rec->header_type = type;
  return MUS_NO_ERROR;
}

int mus_file_set_chans(int tfd, int chans)
{
  std::lock_guard<std::mutex> hold(io_lock());
  io_fd *rec = registered(tfd);
  if (!rec) return MUS_FILE_DESCRIPTORS_NOT_INITIALIZED;
  rec->chans = chans;
  return MUS_NO_ERROR;
}

int mus_file_set_clipping(int tfd, bool clipped)
{
  std::lock_guard<std::mutex> hold(io_lock());
  io_fd *rec = registered(tfd);
  if (!rec) return MUS_FILE_DESCRIPTORS_NOT_INITIALIZED;
  rec->clipping = clipped;
  return MUS_NO_ERROR;
}

bool mus_clipping(void) { return clipping_default.load(); }

bool mus_set_clipping(bool new_value)
{
  clipping_default.store(new_value);
  return new_value;
}

/* ---------------------------------------------------------------- looking a descriptor up */

enum lookup_result { FOUND, NO_TABLE, OUTSIDE_TABLE, NOT_REGISTERED };

/* What seeking and reading need of a record, copied under the lock so that the work itself
 * (and any error it raises) happens without holding it. */
struct io_snapshot {
  lookup_result found;
  int table_size;
  int sample_type, bytes_per_sample, chans;
  mus_long_t data_location;
};

static io_snapshot take_snapshot(int tfd)
{
  io_snapshot s = {FOUND, 0, 0, 0, 0, 0};
  std::lock_guard<std::mutex> hold(io_lock());
  s.table_size = io_fd_size;
  if (!io_fds) { s.found = NO_TABLE; return s; }
  if (tfd >= io_fd_size) { s.found = OUTSIDE_TABLE; return s; }
  io_fd *rec = registered(tfd);
  if (!rec) { s.found = NOT_REGISTERED; return s; }
  s.sample_type = rec->sample_type;
  s.bytes_per_sample = rec->bytes_per_sample;
  s.chans = rec->chans;
  s.data_location = rec->data_location;
  return s;
}

/* The record's name for a message (only on the way to an error, so the copy costs nothing
 * on the reading path). */
static std::string record_name(int tfd)
{
  std::lock_guard<std::mutex> hold(io_lock());
  io_fd *rec = registered(tfd);
  return printable(rec ? rec->name : nullptr);
}

/* ---------------------------------------------------------------- seeking */

mus_long_t mus_file_seek_frample(int tfd, mus_long_t frample)
{
  io_snapshot s = take_snapshot(tfd);
  switch (s.found) {
  case NO_TABLE:
    return mus_error(MUS_FILE_DESCRIPTORS_NOT_INITIALIZED, "mus_file_seek_frample: no file descriptors!");
  case OUTSIDE_TABLE:
    return mus_error(MUS_FILE_DESCRIPTORS_NOT_INITIALIZED,
                     "mus_file_seek_frample: file descriptors not realloc'd? (tfd: %d, io_fd_size: %d)",
                     tfd, s.table_size);
  case NOT_REGISTERED:
    return mus_error(MUS_FILE_DESCRIPTORS_NOT_INITIALIZED, "mus_file_seek_frample: file descriptor = %d?", tfd);
  case FOUND:
    break;
  }
  if (!mus_is_sample_type(s.sample_type))
    return mus_error(MUS_NOT_A_SOUND_FILE, "mus_file_seek_frample: invalid sample type for %s",
                     record_name(tfd).c_str());

  /* data location + chans x frample x bytes per sample, refused rather than overflowing */
  mus_long_t offset;
  if (__builtin_mul_overflow(frample, (mus_long_t)s.chans, &offset) ||
      __builtin_mul_overflow(offset, (mus_long_t)s.bytes_per_sample, &offset) ||
      __builtin_add_overflow(offset, s.data_location, &offset))
    return mus_error(MUS_ARG_OUT_OF_RANGE, "mus_file_seek_frample: frample %lld of %s is beyond any file offset",
                     (long long)frample, record_name(tfd).c_str());
  return lseek(tfd, (off_t)offset, SEEK_SET);
}

/* ---------------------------------------------------------------- decoding */

/* G.711 mu-law: the byte is stored inverted; 4 mantissa bits and 3 exponent bits over a
 * bias of 0x84. Result in 16-bit linear units. */
static constexpr int mulaw_to_linear(int byte)
{
  int u = ~byte & 0xFF;
  int t = (((u & 0x0F) << 3) + 0x84) << ((u & 0x70) >> 4);
  return (u & 0x80) ? (0x84 - t) : (t - 0x84);
}

/* G.711 A-law: even bits inverted (xor 0x55); segment 0 is linear, the others double. */
static constexpr int alaw_to_linear(int byte)
{
  int a = (byte ^ 0x55) & 0xFF;
  int t = (a & 0x0F) << 4;
  int seg = (a & 0x70) >> 4;
  if (seg == 0) t += 8;
  else t = (t + 0x108) << (seg - 1);
  return (a & 0x80) ? t : -t;
}

enum byte_table_kind { MULAW_TABLE, ALAW_TABLE, BYTE_TABLE, UBYTE_TABLE };

static constexpr std::array<mus_float_t, 256> make_byte_table(byte_table_kind kind)
{
  std::array<mus_float_t, 256> t{};
  for (int i = 0; i < 256; i++) {
    switch (kind) {
    case MULAW_TABLE: t[i] = mulaw_to_linear(i) / 32768.0; break;
    case ALAW_TABLE: t[i] = alaw_to_linear(i) / 32768.0; break;
    case BYTE_TABLE: t[i] = (i < 128 ? i : i - 256) / 128.0; break;
    case UBYTE_TABLE: t[i] = (i - 128) / 128.0; break;
    }
  }
  return t;
}

/* built by the compiler, so no thread ever races on building them */
static constexpr std::array<mus_float_t, 256> mus_mulaw = make_byte_table(MULAW_TABLE);
static constexpr std::array<mus_float_t, 256> mus_alaw = make_byte_table(ALAW_TABLE);
static constexpr std::array<mus_float_t, 256> mus_byte = make_byte_table(BYTE_TABLE);
static constexpr std::array<mus_float_t, 256> mus_ubyte = make_byte_table(UBYTE_TABLE);

static_assert(mulaw_to_linear(0x00) == -32124 && mulaw_to_linear(0x80) == 32124, "mu-law extremes");
static_assert(mulaw_to_linear(0x7F) == 0 && mulaw_to_linear(0xFF) == 0, "mu-law zeros");
static_assert(alaw_to_linear(0x00) == -5504 && alaw_to_linear(0xD5) == 8 && alaw_to_linear(0x55) == -8, "A-law");

static constexpr mus_float_t scale_16 = 1.0 / 32768.0;   /* 2^-15 */
static constexpr mus_float_t scale_24 = 1.0 / 8388608.0; /* 2^-23 */

/* Loads of one sample from any address; multi-byte loads go through memcpy. */
static inline uint16_t load16(const unsigned char *p) { uint16_t v; memcpy(&v, p, 2); return v; }
static inline uint32_t load32(const unsigned char *p) { uint32_t v; memcpy(&v, p, 4); return v; }
static inline uint64_t load64(const unsigned char *p) { uint64_t v; memcpy(&v, p, 8); return v; }
static inline uint16_t from_big16(uint16_t v) { return host_little_endian ? __builtin_bswap16(v) : v; }
static inline uint32_t from_big32(uint32_t v) { return host_little_endian ? __builtin_bswap32(v) : v; }
static inline uint64_t from_big64(uint64_t v) { return host_little_endian ? __builtin_bswap64(v) : v; }
static inline uint16_t from_little16(uint16_t v) { return host_little_endian ? v : __builtin_bswap16(v); }
static inline uint32_t from_little32(uint32_t v) { return host_little_endian ? v : __builtin_bswap32(v); }
static inline uint64_t from_little64(uint64_t v) { return host_little_endian ? v : __builtin_bswap64(v); }

/* two's complement patterns to values without shifting negative values */
static inline int32_t signed16(uint16_t v) { int16_t r; memcpy(&r, &v, 2); return r; }
static inline int32_t signed24(uint32_t v) { return (int32_t)((v & 0xFFFFFFu) ^ 0x800000u) - 0x800000; }
static inline int32_t signed32(uint32_t v) { int32_t r; memcpy(&r, &v, 4); return r; }
static inline float float_bits(uint32_t v) { float f; memcpy(&f, &v, 4); return f; }
static inline double double_bits(uint64_t v) { double d; memcpy(&d, &v, 8); return d; }

/* The sample types, each a width W and a load of one sample. A 24-bit sample may also be
 * loaded as four bytes (wide) when a fourth byte follows it within the block. */
#define SAMPLE_TYPE(tag, width, expr)                                              \
  struct tag {                                                                     \
    static constexpr size_t W = width;                                             \
    static constexpr bool has_wide = false;                                        \
    static inline mus_float_t load(const unsigned char *p) { return expr; }        \
    static inline mus_float_t load_wide(const unsigned char *p) { return load(p); } \
  };
SAMPLE_TYPE(s_bshort, 2, signed16(from_big16(load16(p))) * scale_16)
SAMPLE_TYPE(s_lshort, 2, signed16(from_little16(load16(p))) * scale_16)
SAMPLE_TYPE(s_ubshort, 2, ((int32_t)from_big16(load16(p)) - 32768) * scale_16)
SAMPLE_TYPE(s_ulshort, 2, ((int32_t)from_little16(load16(p)) - 32768) * scale_16)
SAMPLE_TYPE(s_mulaw, 1, mus_mulaw[*p])
SAMPLE_TYPE(s_alaw, 1, mus_alaw[*p])
SAMPLE_TYPE(s_byte, 1, mus_byte[*p])
SAMPLE_TYPE(s_ubyte, 1, mus_ubyte[*p])
SAMPLE_TYPE(s_bint, 4, signed32(from_big32(load32(p))) * scale_24)
SAMPLE_TYPE(s_lint, 4, signed32(from_little32(load32(p))) * scale_24)
/* normalised ints: the upper three bytes, the lowest one being below the resolution */
SAMPLE_TYPE(s_bintn, 4, signed24(from_big32(load32(p)) >> 8) * scale_24)
SAMPLE_TYPE(s_lintn, 4, signed24(from_little32(load32(p)) >> 8) * scale_24)
SAMPLE_TYPE(s_bfloat, 4, (mus_float_t)float_bits(from_big32(load32(p))))
SAMPLE_TYPE(s_lfloat, 4, (mus_float_t)float_bits(from_little32(load32(p))))
SAMPLE_TYPE(s_bfloat_unscaled, 4, float_bits(from_big32(load32(p))) * scale_16)
SAMPLE_TYPE(s_lfloat_unscaled, 4, float_bits(from_little32(load32(p))) * scale_16)
SAMPLE_TYPE(s_bdouble, 8, double_bits(from_big64(load64(p))))
SAMPLE_TYPE(s_ldouble, 8, double_bits(from_little64(load64(p))))
SAMPLE_TYPE(s_bdouble_unscaled, 8, double_bits(from_big64(load64(p))) * scale_16)
SAMPLE_TYPE(s_ldouble_unscaled, 8, double_bits(from_little64(load64(p))) * scale_16)
#undef SAMPLE_TYPE

struct s_b24int {
  static constexpr size_t W = 3;
  static constexpr bool has_wide = true;
  static inline mus_float_t load(const unsigned char *p)
  {
    return signed24(((uint32_t)p[0] << 16) | ((uint32_t)p[1] << 8) | p[2]) * scale_24;
  }
  static inline mus_float_t load_wide(const unsigned char *p) { return signed24(from_big32(load32(p)) >> 8) * scale_24; }
};

struct s_l24int {
  static constexpr size_t W = 3;
  static constexpr bool has_wide = true;
  static inline mus_float_t load(const unsigned char *p)
  {
    return signed24(((uint32_t)p[2] << 16) | ((uint32_t)p[1] << 8) | p[0]) * scale_24;
  }
  static inline mus_float_t load_wide(const unsigned char *p) { return signed24(from_little32(load32(p))) * scale_24; }
};

/* The loops work in chunks of a fixed number of frames with non-overlapping pointers, so
 * that the compiler turns them into vector code; the frames left over go one by one. */
enum { CHUNK = 16 };

/* One channel with a stride known at compile time (packed mono, one channel of stereo). The
 * last frame is loaded narrowly: a wide load would reach past the block. */
template <typename S, size_t STRIDE>
static void decode_fixed(const unsigned char *__restrict src, size_t k, mus_float_t *__restrict out)
{
  if (k == 0) return;
  const size_t wide_frames = S::has_wide ? k - 1 : k;
  size_t i = 0;
  for (; i + CHUNK <= wide_frames; i += CHUNK)
    for (size_t j = 0; j < CHUNK; j++) out[i + j] = S::load_wide(src + (i + j) * STRIDE);
  for (; i < k; i++) out[i] = S::load(src + i * STRIDE);
}

/* Both channels of packed stereo in one pass over the block. */
template <typename S>
static void decode_pair(const unsigned char *__restrict src, size_t k, mus_float_t *__restrict left,
                        mus_float_t *__restrict right)
{
  if (k == 0) return;
  const size_t wide_frames = S::has_wide ? k - 1 : k;
  size_t i = 0;
  for (; i + CHUNK <= wide_frames; i += CHUNK)
    for (size_t j = 0; j < CHUNK; j++) {
      left[i + j] = S::load_wide(src + (i + j) * 2 * S::W);
      right[i + j] = S::load_wide(src + (i + j) * 2 * S::W + S::W);
    }
  for (; i < k; i++) {
    left[i] = S::load(src + i * 2 * S::W);
    right[i] = S::load(src + i * 2 * S::W + S::W);
  }
}

/* Any layout: the sample of frame i starts at src + i * stride. */
template <typename S>
static void decode_strided(const unsigned char *src, size_t stride, size_t k, mus_float_t *out)
{
  if (stride == S::W) decode_fixed<S, S::W>(src, k, out);
  else if (stride == 2 * S::W) decode_fixed<S, 2 * S::W>(src, k, out);
  else
    for (size_t i = 0; i < k; i++) out[i] = S::load(src + i * stride);
}

/* k frames of chans channels, bytes_per_sample apart, into bufs[c][at ..] for every channel
 * that is wanted and has an array. bytes_per_sample is at least the type's width. */
template <typename S>
static void decode_frames_as(const unsigned char *src, size_t bytes_per_sample, int chans, size_t k,
                             mus_float_t **bufs, const bool *cm, mus_long_t at)
{
  if (chans == 2 && bytes_per_sample == S::W && (!cm || (cm[0] && cm[1])) && bufs[0] && bufs[1] &&
      bufs[0] != bufs[1]) {
    decode_pair<S>(src, k, bufs[0] + at, bufs[1] + at);
    return;
  }
  const size_t frame = bytes_per_sample * (size_t)chans;
  for (int c = 0; c < chans; c++)
    if ((!cm || cm[c]) && bufs[c]) decode_strided<S>(src + (size_t)c * bytes_per_sample, frame, k, bufs[c] + at);
}

/* One switch per block, then straight loops for the sample type. */
static void decode_frames(int samp_type, const unsigned char *src, size_t bytes_per_sample, int chans, size_t k,
                          mus_float_t **bufs, const bool *cm, mus_long_t at)
{
  switch (samp_type) {
  case MUS_BSHORT: decode_frames_as<s_bshort>(src, bytes_per_sample, chans, k, bufs, cm, at); break;
  case MUS_MULAW: decode_frames_as<s_mulaw>(src, bytes_per_sample, chans, k, bufs, cm, at); break;
  case MUS_BYTE: decode_frames_as<s_byte>(src, bytes_per_sample, chans, k, bufs, cm, at); break;
  case MUS_BFLOAT: decode_frames_as<s_bfloat>(src, bytes_per_sample, chans, k, bufs, cm, at); break;
  case MUS_BINT: decode_frames_as<s_bint>(src, bytes_per_sample, chans, k, bufs, cm, at); break;
  case MUS_ALAW: decode_frames_as<s_alaw>(src, bytes_per_sample, chans, k, bufs, cm, at); break;
  case MUS_UBYTE: decode_frames_as<s_ubyte>(src, bytes_per_sample, chans, k, bufs, cm, at); break;
  case MUS_B24INT: decode_frames_as<s_b24int>(src, bytes_per_sample, chans, k, bufs, cm, at); break;
  case MUS_BDOUBLE: decode_frames_as<s_bdouble>(src, bytes_per_sample, chans, k, bufs, cm, at); break;
  case MUS_LSHORT: decode_frames_as<s_lshort>(src, bytes_per_sample, chans, k, bufs, cm, at); break;
  case MUS_LINT: decode_frames_as<s_lint>(src, bytes_per_sample, chans, k, bufs, cm, at); break;
  case MUS_LFLOAT: decode_frames_as<s_lfloat>(src, bytes_per_sample, chans, k, bufs, cm, at); break;
  case MUS_LDOUBLE: decode_frames_as<s_ldouble>(src, bytes_per_sample, chans, k, bufs, cm, at); break;
  case MUS_UBSHORT: decode_frames_as<s_ubshort>(src, bytes_per_sample, chans, k, bufs, cm, at); break;
  case MUS_ULSHORT: decode_frames_as<s_ulshort>(src, bytes_per_sample, chans, k, bufs, cm, at); break;
  case MUS_L24INT: decode_frames_as<s_l24int>(src, bytes_per_sample, chans, k, bufs, cm, at); break;
  case MUS_BINTN: decode_frames_as<s_bintn>(src, bytes_per_sample, chans, k, bufs, cm, at); break;
  case MUS_LINTN: decode_frames_as<s_lintn>(src, bytes_per_sample, chans, k, bufs, cm, at); break;
  case MUS_BFLOAT_UNSCALED: decode_frames_as<s_bfloat_unscaled>(src, bytes_per_sample, chans, k, bufs, cm, at); break;
  case MUS_LFLOAT_UNSCALED: decode_frames_as<s_lfloat_unscaled>(src, bytes_per_sample, chans, k, bufs, cm, at); break;
  case MUS_BDOUBLE_UNSCALED: decode_frames_as<s_bdouble_unscaled>(src, bytes_per_sample, chans, k, bufs, cm, at); break;
  case MUS_LDOUBLE_UNSCALED: decode_frames_as<s_ldouble_unscaled>(src, bytes_per_sample, chans, k, bufs, cm, at); break;
  default: break; /* callers check the type first */
  }
}

/* ---------------------------------------------------------------- the staging buffer */

enum { STAGING_BYTES = 65536, MAX_FRAME_BYTES = 1 << 26 };

struct free_deleter {
  void operator()(unsigned char *p) const { free(p); }
};

/* One per thread: the playback thread and the main thread never share it. Allocated on the
 * thread's first read and kept until the thread ends. */
static unsigned char *staging_buffer()
{
  thread_local std::unique_ptr<unsigned char, free_deleter> buffer;
  if (!buffer) buffer.reset((unsigned char *)malloc(STAGING_BYTES));
  return buffer.get();
}

/* read() that resumes after a signal; other failures and the end of the file give <= 0. */
static ssize_t read_bytes(int fd, unsigned char *buf, size_t bytes)
{
  ssize_t got;
  do {
    got = read(fd, buf, bytes);
  } while (got < 0 && errno == EINTR);
  return got;
}

static bool wanted(const bool *cm, int c) { return !cm || cm[c]; }

/* Sets bufs[c][from .. num - 1] to 0.0 for every channel that is wanted and has an array. */
static void zero_tail(int chans, mus_float_t **bufs, const bool *cm, mus_long_t from, mus_long_t num)
{
  if (from >= num) return;
  for (int c = 0; c < chans; c++)
    if (wanted(cm, c) && bufs[c]) memset(bufs[c] + from, 0, (size_t)(num - from) * sizeof(mus_float_t));
}

/* ---------------------------------------------------------------- the engine */

/* Mono little-endian doubles are already what the caller wants: read them straight into its
 * array. Returns the whole samples that arrived; the rest of the request is zeroed. */
static mus_long_t read_ldouble_mono(int fd, mus_long_t num, mus_float_t *out)
{
  /* one read for any sensible request; a huge one goes in pieces, stopping at a short piece */
  const mus_long_t piece = (mus_long_t)1 << 27; /* samples: 1 GiB */
  mus_long_t n = 0;
  while (n < num) {
    mus_long_t want = num - n < piece ? num - n : piece;
    ssize_t got = read_bytes(fd, (unsigned char *)(out + n), (size_t)want * 8);
    if (got <= 0) break;
    n += got / 8;
    if (got < want * 8) break;
  }
  if (n < num) memset(out + n, 0, (size_t)(num - n) * sizeof(mus_float_t));
  return n;
}

/* The frame-by-frame path: blocks of whole frames through the staging buffer. */
static mus_long_t read_frames(int fd, int samp_type, int bytes_per_sample, int chans, mus_long_t num,
                              mus_float_t **bufs, const bool *cm)
{
  const mus_long_t frame = (mus_long_t)bytes_per_sample * chans;
  unsigned char *buf;
  unsigned char *own = nullptr;
  mus_long_t block;
  if (frame <= STAGING_BYTES) {
    block = (STAGING_BYTES / frame) * frame; /* the largest multiple of the frame that fits */
    buf = staging_buffer();
  } else {
    /* A frame larger than the staging buffer is read one frame at a time through a buffer of
     * its own. Beyond MAX_FRAME_BYTES the sizes can only come from a damaged header. */
    if (frame > MAX_FRAME_BYTES)
      return mus_error(MUS_BAD_SIZE, "mus_read: %lld bytes per frame (%d channels of %d bytes) in %s is too many",
                       (long long)frame, chans, bytes_per_sample, record_name(fd).c_str());
    block = frame;
    buf = own = (unsigned char *)malloc((size_t)frame);
  }
  if (!buf)
    return mus_error(MUS_MEMORY_ALLOCATION_FAILED, "mus_read: can't allocate %lld bytes to read %s",
                     (long long)block, record_name(fd).c_str());

  const mus_long_t frames_per_block = block / frame;
  mus_long_t left = num, n = 0;
  while (left > 0) {
    mus_long_t frames = left < frames_per_block ? left : frames_per_block;
    left -= frames; /* whatever arrives */
    ssize_t got = read_bytes(fd, buf, (size_t)(frames * frame));
    if (got <= 0) break;
    mus_long_t k = got / frame; /* a trailing part of a frame is dropped */
    decode_frames(samp_type, buf, (size_t)bytes_per_sample, chans, (size_t)k, bufs, cm, n);
    n += k;
  }
  free(own);
  zero_tail(chans, bufs, cm, n, num);
  return n;
}

/* Checks shared by file and buffer reads; raises and returns false when the request cannot be
 * carried out. */
static bool request_is_sound(int chans, mus_float_t **bufs, const char *what)
{
  if (chans < 1) {
    mus_error(MUS_ARG_OUT_OF_RANGE, "mus_read: chans %d for %s?", chans, what);
    return false;
  }
  if (!bufs) {
    mus_error(MUS_ARG_OUT_OF_RANGE, "mus_read: no sample arrays for %s", what);
    return false;
  }
  return true;
}

/* The engine behind every read. With inbuf it decodes from the caller's bytes, and tfd is
 * then the sample type. beg is not used: file reads start at the descriptor's position. */
static mus_long_t mus_read_any_1(int tfd, mus_long_t beg, int chans, mus_long_t nints, mus_float_t **bufs,
                                 const bool *cm, char *inbuf)
{
  (void)beg;
  if (nints < 1) return 0;

  if (inbuf) {
    int samp_type = tfd;
    if (!mus_is_sample_type(samp_type))
      return mus_error(MUS_FILE_CLOSED, "mus_read: invalid sample type %d for a buffer", samp_type);
    if (!request_is_sound(chans, bufs, "a buffer")) return -1;
    const size_t width = (size_t)mus_bytes_per_sample(samp_type);
    const size_t frame = width * (size_t)chans;
    if ((uint64_t)nints > SIZE_MAX / frame)
      return mus_error(MUS_ARG_OUT_OF_RANGE, "mus_read: %lld framples are more than any buffer holds",
                       (long long)nints);
    decode_frames(samp_type, (const unsigned char *)inbuf, width, chans, (size_t)nints, bufs, cm, 0);
    return nints;
  }

  io_snapshot s = take_snapshot(tfd);
  if (s.found != FOUND)
    return mus_error(MUS_FILE_DESCRIPTORS_NOT_INITIALIZED, "mus_read: no file descriptors!");
  if (!mus_is_sample_type(s.sample_type))
    return mus_error(MUS_FILE_CLOSED, "mus_read: invalid sample type for %s", record_name(tfd).c_str());
  if ((chans < 1 || !bufs) && !request_is_sound(chans, bufs, record_name(tfd).c_str())) return -1;
  if (s.bytes_per_sample < mus_bytes_per_sample(s.sample_type))
    /* samples narrower than their type would be decoded from bytes of the next sample */
    return mus_error(MUS_BAD_SIZE, "mus_read: %d bytes per sample is too few for %s in %s", s.bytes_per_sample,
                     mus_sample_type_name(s.sample_type), record_name(tfd).c_str());

  if (host_little_endian && chans == 1 && s.sample_type == MUS_LDOUBLE && s.bytes_per_sample == 8 &&
      wanted(cm, 0) && bufs[0])
    return read_ldouble_mono(tfd, nints, bufs[0]);

  return read_frames(tfd, s.sample_type, s.bytes_per_sample, chans, nints, bufs, cm);
}

/* ---------------------------------------------------------------- reading */

mus_long_t mus_file_read_any(int tfd, mus_long_t beg, int chans, mus_long_t nints, mus_float_t **bufs,
                             const bool *cm)
{
  return mus_read_any_1(tfd, beg, chans, nints, bufs, cm, nullptr);
}

mus_long_t mus_file_read_file(int tfd, mus_long_t beg, int chans, mus_long_t nints, mus_float_t **bufs)
{
  return mus_read_any_1(tfd, beg, chans, nints, bufs, nullptr, nullptr);
}

mus_long_t mus_file_read_buffer(int charbuf_sample_type, mus_long_t beg, int chans, mus_long_t nints,
                                mus_float_t **bufs, char *charbuf)
{
  if (nints < 1) return 0;
  if (!charbuf) return mus_error(MUS_ARG_OUT_OF_RANGE, "mus_read: no buffer to decode");
  return mus_read_any_1(charbuf_sample_type, beg, chans, nints, bufs, nullptr, charbuf);
}

/* The whole request is always delivered: what the file lacks is 0.0. The caller knows from
 * the file's frample count where the data end. */
mus_long_t mus_file_read_chans(int fd, mus_long_t beg, mus_long_t num, int chans, mus_float_t **bufs,
                               const bool *cm)
{
  if (num < 1) return 0;
  mus_long_t r = mus_read_any_1(fd, beg, chans, num, bufs, cm, nullptr);
  if (r == -1) return -1;
  zero_tail(chans, bufs, cm, r, num);
  return num;
}

mus_long_t mus_file_read(int fd, mus_long_t beg, mus_long_t num, int chans, mus_float_t **bufs)
{
  return mus_file_read_chans(fd, beg, num, chans, bufs, nullptr);
}
