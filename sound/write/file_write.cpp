/* Sample writing: sound files opened for output, samples encoded from doubles, and the header
 * kept true while the file grows.
 *
 * mus_sound_open_output writes the header of an empty file and registers the descriptor twice:
 * in the descriptor table of the readers (so that mus_file_clipping and the reading calls know
 * it) and in the writers' own table below, which holds what the header must say. mus_file_write
 * encodes blocks of doubles in the file's sample type and byte order and appends them; every few
 * seconds (and at mus_sound_close_output) the whole header is written again with the sizes and
 * peaks so far. The header says only what is already written, so a writer killed at any moment
 * leaves a file that reads as every frame up to its last header update.
 *
 * A new file is written under its own name from the start. A file that replaces another is
 * written beside it under a temporary name and renamed over it at the close, so that the old file
 * stays whole until the new one is. A write that fails removes what it wrote, never the old file.
 *
 * Threads: one descriptor is used by one thread at a time; different descriptors may be written
 * from different threads. The table is guarded by write_lock, which is never held while raising.
 */
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <vector>

#include "../mus_private.h"
#include "write_private.h"

static constexpr bool host_little_endian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

namespace {
struct write_record {
  std::string name;    /* the name the caller gave */
  std::string temp;    /* where the samples go until the close, when replacing; else empty */
  int fd = -1;
  int type = 0, srate = 0, chans = 0, sample_type = 0, bytes_per_sample = 0;
  std::string comment;
  bool rf64 = false, peaks = false;
  mus_long_t header_bytes = 0;   /* where the samples begin */
  mus_long_t data_bytes = 0;     /* samples written, in bytes */
  mus_long_t data_limit = 0;     /* most data bytes the header can state */
  mus_long_t header_framples = 0; /* what the header on disk says */
  std::vector<float> peak;
  std::vector<mus_long_t> peak_at;
  time_t stamp = 0;
  double interval = 2.0;         /* seconds between header updates; 0: only at the close */
  double last_update = 0.0;
  bool failed = false;
  std::vector<unsigned char> staging;

  const std::string &path() const { return temp.empty() ? name : temp; }
};
} // namespace

static std::mutex &write_lock()
{
  static std::mutex *lock = new std::mutex;
  return *lock;
}
static std::vector<write_record *> &write_table()
{
  static std::vector<write_record *> *table = new std::vector<write_record *>;
  return *table;
}

static write_record *find_record(int fd)
{
  std::lock_guard<std::mutex> hold(write_lock());
  auto &t = write_table();
  return fd >= 0 && (size_t)fd < t.size() ? t[fd] : nullptr;
}

static void set_record(int fd, write_record *rec)
{
  std::lock_guard<std::mutex> hold(write_lock());
  auto &t = write_table();
  if ((size_t)fd >= t.size()) t.resize((size_t)fd + 8, nullptr);
  t[fd] = rec;
}

static double monotonic_seconds()
{
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (double)ts.tv_sec + ts.tv_nsec * 1e-9;
}

/* ---------------------------------------------------------------- clipping */

/* mus_clipping and mus_set_clipping (the default) and the per-descriptor flag live with the
 * descriptor table of the readers (io.cpp), which copies the default into each registration. */

/* ---------------------------------------------------------------- plain descriptors */

int mus_file_create(const char *name)
{
  if (!name) return mus_error(MUS_NO_FILE_NAME_PROVIDED, "mus_file_create: no file name provided");
  int fd = open(name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd == -1) return mus_error(MUS_CANT_OPEN_FILE, "mus_file_create: can't create %s: %s", name, strerror(errno));
  return fd;
}

int mus_file_open_write(const char *name)
{
  if (!name) return mus_error(MUS_NO_FILE_NAME_PROVIDED, "mus_file_open_write: no file name provided");
  int fd = open(name, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd == -1) return mus_error(MUS_CANT_OPEN_FILE, "mus_file_open_write: can't open %s: %s", name, strerror(errno));
  return fd;
}

int mus_file_reopen_write(const char *name)
{
  if (!name) return mus_error(MUS_NO_FILE_NAME_PROVIDED, "mus_file_reopen_write: no file name provided");
  int fd = open(name, O_RDWR | O_CLOEXEC);
  if (fd == -1) return mus_error(MUS_CANT_OPEN_FILE, "mus_file_reopen_write: can't open %s: %s", name, strerror(errno));
  return fd;
}

/* ---------------------------------------------------------------- the header on disk */

static bool write_all_at(int fd, const unsigned char *p, size_t n, mus_long_t at, int *err)
{
  while (n > 0) {
    ssize_t put = pwrite(fd, p, n, (off_t)at);
    if (put < 0) {
      if (errno == EINTR) continue;
      *err = errno;
      return false;
    }
    if (put == 0) {
      *err = ENOSPC;
      return false;
    }
    p += put;
    n -= (size_t)put;
    at += put;
  }
  return true;
}

static void fill_facts(const write_record &r, header_facts &f)
{
  f.type = r.type;
  f.srate = r.srate;
  f.chans = r.chans;
  f.sample_type = r.sample_type;
  f.data_bytes = r.data_bytes;
  f.comment = r.comment.empty() ? nullptr : r.comment.c_str();
  f.rf64 = r.rf64;
  f.peaks = r.peaks;
  f.peak_values = r.peak.data();
  f.peak_framples = r.peak_at.data();
  f.stamp = r.stamp;
}

/* Lets go of a record whose file could not be finished: the descriptor is closed and what was
 * written is removed. */
static void abandon(write_record *rec)
{
  unlink(rec->path().c_str());
  rec->failed = true;
}

/* Writes the header with the sizes and peaks so far. */
static int update_header(write_record *rec, const char *caller)
{
  header_facts f;
  fill_facts(*rec, f);
  std::vector<unsigned char> bytes;
  if (header_build(f, bytes) != 0) return -1;
  if ((mus_long_t)bytes.size() != rec->header_bytes)
    return mus_error(MUS_HEADER_WRITE_FAILED, "%s: %s: the header changed its length", caller, rec->name.c_str());
  int err = 0;
  if (!bytes.empty() && !write_all_at(rec->fd, bytes.data(), bytes.size(), 0, &err)) {
    abandon(rec);
    return mus_error(MUS_HEADER_WRITE_FAILED, "%s: can't update the header of %s: %s", caller, rec->name.c_str(),
                     strerror(err));
  }
  rec->header_framples = rec->data_bytes / ((mus_long_t)rec->chans * rec->bytes_per_sample);
  rec->last_update = monotonic_seconds();
  if (rec->temp.empty()) mus_sound_forget(rec->name.c_str());
  return 0;
}

/* ---------------------------------------------------------------- opening for output */

static mus_long_t data_limit_of(int type, mus_long_t header_bytes)
{
  if (type == MUS_AIFF || type == MUS_AIFC) return 0xFFFFFFFFLL - (header_bytes - 8) - 1;
  return INT64_MAX / 2;
}

int mus_sound_open_output_with(const char *name, int srate, int chans, int samp_type, int header_type,
                               const char *comment, int flags)
{
  if (!name) return mus_error(MUS_NO_FILE_NAME_PROVIDED, "mus_sound_open_output: no file name provided");
  write_record probe;
  probe.type = header_type;
  probe.srate = srate;
  probe.chans = chans;
  probe.sample_type = samp_type;
  probe.comment = comment ? comment : "";
  probe.rf64 = (flags & MUS_WRITE_RF64) != 0 || header_type == MUS_RF64;
  probe.peaks = !(flags & MUS_WRITE_NO_PEAKS) && (header_type == MUS_RIFF || header_type == MUS_RF64 || header_type == MUS_AIFC);
  if (chans > 0 && chans <= 0xFFFF) { /* checked with the header below */
    probe.peak.assign((size_t)chans, 0.0f);
    probe.peak_at.assign((size_t)chans, 0);
  }
  probe.stamp = time(nullptr);
  header_facts f;
  fill_facts(probe, f);
  std::vector<unsigned char> bytes;
  if (header_build(f, bytes) != 0) return -1;
  if (comment && strlen(comment) > 0xFFFF)
    return mus_error(MUS_BAD_SIZE, "mus_sound_open_output: a comment of %zu bytes is too long", strlen(comment));

  struct stat st;
  bool exists = lstat(name, &st) == 0;
  if (exists && !(flags & MUS_WRITE_REPLACE))
    return mus_error(MUS_CANT_OPEN_FILE, "mus_sound_open_output: %s exists", name);
  if (exists && !S_ISREG(st.st_mode))
    return mus_error(MUS_CANT_OPEN_FILE, "mus_sound_open_output: %s is not a regular file", name);

  std::string temp;
  int fd;
  if (exists) {
    temp = std::string(name) + ".XXXXXX";
    fd = mkostemp(&temp[0], O_CLOEXEC);
    if (fd != -1) fchmod(fd, st.st_mode & 07777);
  } else {
    fd = open(name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  }
  if (fd == -1)
    return mus_error(MUS_CANT_OPEN_FILE, "mus_sound_open_output: can't create %s: %s", name, strerror(errno));
  const std::string &path = temp.empty() ? std::string(name) : temp;

  int err = 0;
  if (!bytes.empty() && !write_all_at(fd, bytes.data(), bytes.size(), 0, &err)) {
    unlink(path.c_str());
    close(fd);
    return mus_error(MUS_HEADER_WRITE_FAILED, "mus_sound_open_output: can't write the header of %s: %s", name,
                     strerror(err));
  }
  write_record *rec = new write_record(probe);
  rec->name = name;
  rec->temp = temp;
  rec->fd = fd;
  rec->bytes_per_sample = mus_bytes_per_sample(samp_type);
  rec->header_bytes = (mus_long_t)bytes.size();
  rec->data_limit = data_limit_of(header_type, rec->header_bytes);
  rec->last_update = monotonic_seconds();
  int status = mus_file_open_descriptors(fd, name, samp_type, rec->bytes_per_sample, rec->header_bytes, chans,
                                         header_type);
  if (status != MUS_NO_ERROR) {
    unlink(path.c_str());
    close(fd);
    delete rec;
    return mus_error(MUS_MEMORY_ALLOCATION_FAILED, "mus_sound_open_output: can't register %s", name);
  }
  set_record(fd, rec);
  mus_sound_forget(name);
  return fd;
}

int mus_sound_open_output(const char *name, int srate, int chans, int samp_type, int header_type,
                          const char *comment)
{
  return mus_sound_open_output_with(name, srate, chans, samp_type, header_type, comment, 0);
}

/* ---------------------------------------------------------------- encoding */

static inline void store16(unsigned char *p, uint16_t v, bool little)
{
  if (little != host_little_endian) v = __builtin_bswap16(v);
  memcpy(p, &v, 2);
}
static inline void store32(unsigned char *p, uint32_t v, bool little)
{
  if (little != host_little_endian) v = __builtin_bswap32(v);
  memcpy(p, &v, 4);
}
static inline void store64(unsigned char *p, uint64_t v, bool little)
{
  if (little != host_little_endian) v = __builtin_bswap64(v);
  memcpy(p, &v, 8);
}

/* v rounded to the nearest integer, ties to even (as the processor rounds by default), for
 * |v| < 2^51: adding and taking away 1.5 x 2^52 leaves no fraction bits. No library call; the
 * compiler keeps both steps, as IEEE arithmetic requires without -ffast-math. */
static inline double round_even(double v)
{
  const double magic = 6755399441055744.0;
  return (v + magic) - magic;
}

/* x scaled to an integer of `bits` bits: clipped to the encoding's range, or wrapped as the
 * encoding wraps (the low bits of the rounded value). Not-a-number is 0. */
template <bool clip>
static inline int64_t to_integer(mus_float_t x, double scale, int bits)
{
  double v = x * scale;
  if (clip) {
    const double hi = (double)((INT64_C(1) << (bits - 1)) - 1), lo = -(double)(INT64_C(1) << (bits - 1));
    v = v > hi ? hi : v;
    v = v >= lo ? v : (v != v ? 0.0 : lo);
    return (int64_t)round_even(v);
  }
  if (!(v > -2251799813685248.0 && v < 2251799813685248.0)) { /* beyond 2^51, or not a number */
    if (v != v) return 0;
    v = fmod(v, 18446744073709551616.0); /* the low 64 bits are all any width keeps */
    if (!(v > -9.2e18 && v < 9.2e18)) return 0;
    return (int64_t)(uint64_t)(int64_t)v;
  }
  uint64_t u = (uint64_t)(int64_t)round_even(v);
  const uint64_t mask = (UINT64_C(1) << bits) - 1, sign = UINT64_C(1) << (bits - 1);
  u &= mask;
  return (int64_t)((u ^ sign) - sign); /* sign-extended from `bits` */
}

/* G.711 encoders of a 16-bit linear value */
static unsigned char linear_to_mulaw(int pcm)
{
  static const int bias = 0x84, clip = 32635;
  int sign = (pcm >> 8) & 0x80;
  if (sign) pcm = -pcm;
  if (pcm > clip) pcm = clip;
  pcm += bias;
  int exponent = 7;
  for (int mask = 0x4000; (pcm & mask) == 0 && exponent > 0; exponent--, mask >>= 1) {
  }
  int mantissa = (pcm >> (exponent + 3)) & 0x0F;
  return (unsigned char)~(sign | (exponent << 4) | mantissa);
}

static unsigned char linear_to_alaw(int pcm)
{
  static const int seg_end[8] = {0x1F, 0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF};
  pcm = pcm >= 0 ? pcm >> 3 : ~((~pcm) >> 3); /* the 13 bits A-law keeps, rounded down */
  int mask = 0xD5;
  if (pcm < 0) {
    mask = 0x55;
    pcm = -pcm - 1;
  }
  int seg = 0;
  while (seg < 8 && pcm > seg_end[seg]) seg++;
  if (seg >= 8) return (unsigned char)(0x7F ^ mask);
  int a = (seg << 4) | (seg < 2 ? (pcm >> 1) & 0x0F : (pcm >> seg) & 0x0F);
  return (unsigned char)(a ^ mask);
}

/* n framples from frample `from` of bufs, encoded into out as interleaved samples. */
template <bool clip>
static void encode_block_as(int samp, int chans, mus_float_t **bufs, mus_long_t from, mus_long_t n,
                         unsigned char *out)
{
  int w = mus_bytes_per_sample(samp);
  size_t stride = (size_t)w * (size_t)chans;
  for (int c = 0; c < chans; c++) {
    const mus_float_t *in = bufs[c] + from;
    unsigned char *p = out + (size_t)c * (size_t)w;
    switch (samp) {
    case MUS_BSHORT: case MUS_LSHORT: {
      bool little = samp == MUS_LSHORT;
      for (mus_long_t i = 0; i < n; i++, p += stride) store16(p, (uint16_t)to_integer<clip>(in[i], 32768.0, 16), little);
      break;
    }
    case MUS_UBSHORT: case MUS_ULSHORT: {
      bool little = samp == MUS_ULSHORT;
      for (mus_long_t i = 0; i < n; i++, p += stride)
        store16(p, (uint16_t)(to_integer<clip>(in[i], 32768.0, 16) + 32768), little);
      break;
    }
    case MUS_BYTE:
      for (mus_long_t i = 0; i < n; i++, p += stride) *p = (unsigned char)to_integer<clip>(in[i], 128.0, 8);
      break;
    case MUS_UBYTE:
      for (mus_long_t i = 0; i < n; i++, p += stride) *p = (unsigned char)(to_integer<clip>(in[i], 128.0, 8) + 128);
      break;
    case MUS_B24INT: case MUS_L24INT: {
      bool little = samp == MUS_L24INT;
      for (mus_long_t i = 0; i < n; i++, p += stride) {
        uint32_t v = (uint32_t)to_integer<clip>(in[i], 8388608.0, 24);
        if (little) { p[0] = (unsigned char)v; p[1] = (unsigned char)(v >> 8); p[2] = (unsigned char)(v >> 16); }
        else { p[0] = (unsigned char)(v >> 16); p[1] = (unsigned char)(v >> 8); p[2] = (unsigned char)v; }
      }
      break;
    }
    case MUS_BINT: case MUS_LINT: {
      /* the library's 32-bit ints hold 2^23 to the unit, as they read */
      bool little = samp == MUS_LINT;
      for (mus_long_t i = 0; i < n; i++, p += stride) store32(p, (uint32_t)to_integer<clip>(in[i], 8388608.0, 32), little);
      break;
    }
    case MUS_BINTN: case MUS_LINTN: {
      bool little = samp == MUS_LINTN;
      for (mus_long_t i = 0; i < n; i++, p += stride)
        store32(p, (uint32_t)to_integer<clip>(in[i], 2147483648.0, 32), little);
      break;
    }
    case MUS_BFLOAT: case MUS_LFLOAT: case MUS_BFLOAT_UNSCALED: case MUS_LFLOAT_UNSCALED: {
      bool little = samp == MUS_LFLOAT || samp == MUS_LFLOAT_UNSCALED;
      double scale = (samp == MUS_BFLOAT_UNSCALED || samp == MUS_LFLOAT_UNSCALED) ? 32768.0 : 1.0;
      for (mus_long_t i = 0; i < n; i++, p += stride) {
        double v = in[i] * scale;
        if (v > 3.4028234663852886e38) v = INFINITY; /* beyond a float: infinite, as the conversion rounds */
        else if (v < -3.4028234663852886e38) v = -INFINITY;
        float f = (float)v;
        uint32_t u;
        memcpy(&u, &f, 4);
        store32(p, u, little);
      }
      break;
    }
    case MUS_BDOUBLE: case MUS_LDOUBLE: case MUS_BDOUBLE_UNSCALED: case MUS_LDOUBLE_UNSCALED: {
      bool little = samp == MUS_LDOUBLE || samp == MUS_LDOUBLE_UNSCALED;
      double scale = (samp == MUS_BDOUBLE_UNSCALED || samp == MUS_LDOUBLE_UNSCALED) ? 32768.0 : 1.0;
      for (mus_long_t i = 0; i < n; i++, p += stride) {
        double v = in[i] * scale;
        uint64_t u;
        memcpy(&u, &v, 8);
        store64(p, u, little);
      }
      break;
    }
    case MUS_MULAW:
      for (mus_long_t i = 0; i < n; i++, p += stride) *p = linear_to_mulaw((int)(int16_t)to_integer<clip>(in[i], 32768.0, 16));
      break;
    case MUS_ALAW:
      for (mus_long_t i = 0; i < n; i++, p += stride) *p = linear_to_alaw((int)(int16_t)to_integer<clip>(in[i], 32768.0, 16));
      break;
    default: break;
    }
  }
}

static void encode_block(int samp, bool clip, int chans, mus_float_t **bufs, mus_long_t from, mus_long_t n,
                         unsigned char *out)
{
  if (clip) encode_block_as<true>(samp, chans, bufs, from, n, out);
  else encode_block_as<false>(samp, chans, bufs, from, n, out);
}

static void note_peaks(write_record *rec, mus_float_t **bufs, mus_long_t from, mus_long_t n, mus_long_t first_frample)
{
  for (int c = 0; c < rec->chans; c++) {
    const mus_float_t *in = bufs[c] + from;
    float best = rec->peak[(size_t)c];
    mus_long_t at = -1;
    for (mus_long_t i = 0; i < n; i++) {
      double a = fabs(in[i]);
      if (a > best) {
        best = (float)a;
        at = i;
      }
    }
    if (at >= 0) {
      rec->peak[(size_t)c] = best;
      rec->peak_at[(size_t)c] = first_frample + at;
    }
  }
}

/* ---------------------------------------------------------------- writing samples */

mus_long_t mus_file_write(int tfd, mus_long_t beg, mus_long_t end, int chans, mus_float_t **bufs)
{
  write_record *rec = find_record(tfd);
  if (!rec) {
    const char *name = mus_file_fd_name(tfd);
    if (name) return mus_error(MUS_WRITE_ERROR, "mus_file_write: %s is open for reading", name);
    return mus_error(MUS_FILE_DESCRIPTORS_NOT_INITIALIZED, "mus_file_write: file descriptor = %d?", tfd);
  }
  if (rec->failed) return mus_error(MUS_WRITE_ERROR, "mus_file_write: %s: an earlier write failed", rec->name.c_str());
  if (end < beg) return 0;
  if (beg < 0) return mus_error(MUS_ARG_OUT_OF_RANGE, "mus_file_write: beg = %lld?", (long long)beg);
  if (chans != rec->chans)
    return mus_error(MUS_NO_SUCH_CHANNEL, "mus_file_write: %s has %d channels, not %d", rec->name.c_str(), rec->chans, chans);
  if (!bufs) return mus_error(MUS_NO_SAMPLE_OUTPUT, "mus_file_write: no samples for %s", rec->name.c_str());
  for (int c = 0; c < chans; c++)
    if (!bufs[c]) return mus_error(MUS_NO_SAMPLE_OUTPUT, "mus_file_write: no samples for channel %d of %s", c, rec->name.c_str());

  mus_long_t total = end - beg + 1;
  mus_long_t frame_bytes = (mus_long_t)rec->chans * rec->bytes_per_sample;
  if (total > (rec->data_limit - rec->data_bytes) / frame_bytes)
    return mus_error(MUS_BAD_SIZE, "mus_file_write: %s: %lld more framples are more than %s headers can state",
                     rec->name.c_str(), (long long)total, mus_header_type_name(rec->type));

  bool clip = mus_file_clipping(tfd);
  const mus_long_t block_bytes = 65536;
  mus_long_t per_block = block_bytes / frame_bytes;
  if (per_block < 1) per_block = 1;
  if (rec->staging.size() < (size_t)(per_block * frame_bytes)) rec->staging.resize((size_t)(per_block * frame_bytes));

  for (mus_long_t done = 0; done < total;) {
    mus_long_t n = total - done < per_block ? total - done : per_block;
    encode_block(rec->sample_type, clip, chans, bufs, beg + done, n, rec->staging.data());
    int err = 0;
    if (!write_all_at(rec->fd, rec->staging.data(), (size_t)(n * frame_bytes), rec->header_bytes + rec->data_bytes, &err)) {
      abandon(rec);
      return mus_error(MUS_WRITE_ERROR, "mus_file_write: can't write %s: %s", rec->name.c_str(), strerror(err));
    }
    note_peaks(rec, bufs, beg + done, n, rec->data_bytes / frame_bytes);
    rec->data_bytes += n * frame_bytes;
    done += n;
  }

  if (rec->interval > 0.0 && monotonic_seconds() - rec->last_update >= rec->interval)
    if (update_header(rec, "mus_file_write") != 0) return -1;
  return 0;
}

/* ---------------------------------------------------------------- closing */

static void forget(int fd, write_record *rec)
{
  mus_sound_forget(rec->name.c_str());
  set_record(fd, nullptr);
  delete rec;
}

int mus_sound_close_output(int fd)
{
  write_record *rec = find_record(fd);
  if (!rec) return mus_error(MUS_FILE_DESCRIPTORS_NOT_INITIALIZED, "mus_sound_close_output: file descriptor = %d?", fd);
  if (rec->failed) {
    mus_file_close(fd);
    forget(fd, rec);
    return -1; /* the failure was reported when it happened */
  }
  int result = 0;
  /* chunks of an odd size end with a pad byte */
  bool padded = rec->type == MUS_RIFF || rec->type == MUS_RF64 || rec->type == MUS_AIFF || rec->type == MUS_AIFC;
  if (padded && (rec->data_bytes & 1)) {
    unsigned char zero = 0;
    int err = 0;
    if (!write_all_at(rec->fd, &zero, 1, rec->header_bytes + rec->data_bytes, &err)) {
      abandon(rec);
      result = mus_error(MUS_WRITE_ERROR, "mus_sound_close_output: can't write %s: %s", rec->name.c_str(), strerror(err));
    }
  }
  if (result == 0) result = update_header(rec, "mus_sound_close_output");
  if (result != 0 && !rec->failed) abandon(rec);
  int closed = mus_file_close(fd);
  if (result == 0 && closed != MUS_NO_ERROR) {
    unlink(rec->path().c_str());
    result = mus_error(MUS_CANT_CLOSE_FILE, "mus_sound_close_output: can't close %s: %s", rec->name.c_str(), strerror(errno));
  }
  if (result == 0 && !rec->temp.empty() && rename(rec->temp.c_str(), rec->name.c_str()) != 0) {
    int err = errno;
    unlink(rec->temp.c_str());
    result = mus_error(MUS_CANT_CLOSE_FILE, "mus_sound_close_output: can't replace %s: %s", rec->name.c_str(), strerror(err));
  }
  forget(fd, rec);
  return result;
}

int mus_sound_cancel_output(int fd)
{
  write_record *rec = find_record(fd);
  if (!rec) return mus_error(MUS_FILE_DESCRIPTORS_NOT_INITIALIZED, "mus_sound_cancel_output: file descriptor = %d?", fd);
  unlink(rec->path().c_str());
  mus_file_close(fd);
  forget(fd, rec);
  return 0;
}

/* ---------------------------------------------------------------- questions and settings */

int mus_file_update_header(int fd)
{
  write_record *rec = find_record(fd);
  if (!rec) return mus_error(MUS_FILE_DESCRIPTORS_NOT_INITIALIZED, "mus_file_update_header: file descriptor = %d?", fd);
  if (rec->failed) return mus_error(MUS_WRITE_ERROR, "mus_file_update_header: %s: an earlier write failed", rec->name.c_str());
  return update_header(rec, "mus_file_update_header");
}

int mus_file_set_header_update_interval(int fd, double seconds)
{
  write_record *rec = find_record(fd);
  if (!rec) return MUS_FILE_DESCRIPTORS_NOT_INITIALIZED;
  rec->interval = seconds > 0.0 ? seconds : 0.0;
  return MUS_NO_ERROR;
}

mus_long_t mus_file_framples_written(int fd)
{
  write_record *rec = find_record(fd);
  return rec ? rec->data_bytes / ((mus_long_t)rec->chans * rec->bytes_per_sample) : -1;
}

mus_long_t mus_file_framples_in_header(int fd)
{
  write_record *rec = find_record(fd);
  return rec ? rec->header_framples : -1;
}

int mus_file_peaks(int fd, mus_float_t *values, mus_long_t *framples)
{
  write_record *rec = find_record(fd);
  if (!rec) return -1;
  for (int c = 0; c < rec->chans; c++) {
    if (values) values[c] = rec->peak[(size_t)c];
    if (framples) framples[c] = rec->peak_at[(size_t)c];
  }
  return rec->chans;
}
