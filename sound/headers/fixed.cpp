/* Header formats read from a handful of fixed fields, and formats recognised by their magic alone.
 *
 * Each parser runs after its magic matched in the detection table (detect.cpp), with the file's
 * first block in hdr.hdrbuf (zero past hdr.hdrbuf_bytes, so every field inside the 256 bytes can be
 * read whatever the file's length) and hdr.header_type already set. It sets channels, rate, sample
 * type, where the samples begin and how many there are.
 *
 *   ".SoX" / "XoS."        Sox native: 32-bit samples, rate as a double, comment after the fields
 *   "2BIT"                 AVR (Audio Visual Research)
 *   "MATLAB 5"             Matlab 5 MAT-file: the first numeric matrix (after an optional
 *                          "samplerate" scalar) is the sound
 *   "SOUND SAMPLE"         SMP (Samplevision), rate from the trailer after the samples
 *   "SOUND" 0x1A           SNDT (SoundTool)
 *   0x0538                 Sound Designer 1
 *   "ALawSoundFile**"      Psion A-law
 *   "GOLD SAM"             Goldwave sample
 *   "CSRE40"               CSRE adf
 *   "DiamondW"             DiamondWare
 *   "SRFS"                 SRFS
 *   " paf" / "fap "        Ensoniq Paris
 *   0xFF 'U' 0xFF 0xAA     Covox V8
 *   "TWIN"                 TwinVQ (compressed: recognised, not decoded)
 *   0x40 0xC3 at 252       SPPACK
 *   00 08 00 01            ADC/OGI
 *   4 zero bytes "mdat"    Quicktime (raw 8-bit)
 *   FF FF FF FF "FORM"     OMF: an AIFF form at offset 12
 *   INRS rate words        INRS
 *   ASF header GUID        asf (the audio stream's format only; the packets are not decoded)
 *   "OggS"                 Ogg Vorbis / Speex (recognised only)
 *   "SDIF"                 IRCAM sdif (analysis data, never samples: the read fails)
 *   "MThd"                 MIDI (no samples: the read fails)
 * Tracker and game samples (Gravis patch, Delusion, Farandole, Ultratracker, Digiplayer ST3,
 * Impulse Tracker, SBStudioII) and sampler dumps (MIDI sample dump, TX-16W, Sample dump, Sy-85/99,
 * Kurzweil 2000, Korg, Turtle Beach, AKAI 4) have their own sections below.
 */
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "../mus_private.h"

/* ---------------------------------------------------------------- shared steps */

static mus_long_t file_length(int fd)
{
  mus_long_t length = header_file_length(fd);
  return length < 0 ? 0 : length;
}

/* The comment from first to last (file offsets), kept short of limit: a length field cannot make
 * it reach into the samples or past the end of the file. */
static void set_comment(mus_long_t first, mus_long_t last, mus_long_t limit)
{
  if (last >= limit) last = limit - 1;
  if (first <= 0 || last < first) {
    hdr.comment_start = hdr.comment_end = 0;
    return;
  }
  hdr.comment_start = first;
  hdr.comment_end = last;
}

static int check_chans(const char *name)
{
  if (hdr.chans < 1) return mus_error(MUS_HEADER_READ_FAILED, "%s: chans = %d?", name, hdr.chans);
  return 0;
}

/* A rate stored as a floating-point number is truncated; NaN, infinities, negative values and
 * values beyond an int fail rather than reach an undefined conversion. */
static int set_rate_from_double(const char *name, double rate)
{
  if (!(rate >= 0.0 && rate < 2147483648.0)) return mus_error(MUS_HEADER_READ_FAILED, "%s: srate = %g?", name, rate);
  hdr.srate = static_cast<int>(rate);
  return 0;
}

/* The samples must start inside the file (at its very end there are none). */
static int check_location(const char *name)
{
  if (hdr.data_location < 0)
    return mus_error(MUS_HEADER_READ_FAILED, "%s: data location: %lld?", name, static_cast<long long>(hdr.data_location));
  return header_closing_checks(name, HEADER_CHECK_LOCATION, nullptr);
}

/* Formats without a size field: every byte from data_location to the end of the file is a sample. */
static int data_to_end(const char *name)
{
  if (check_location(name) != 0) return -1;
  hdr.data_size = hdr.true_file_length - hdr.data_location;
  return header_closing_checks(name, HEADER_CONVERT, nullptr);
}

/* A size in bytes from the header: cut to the file, then counted in samples. */
static int data_of_size(const char *name)
{
  if (hdr.data_location < 0)
    return mus_error(MUS_HEADER_READ_FAILED, "%s: data location: %lld?", name, static_cast<long long>(hdr.data_location));
  return header_closing_checks(name, HEADER_CLAMP_SIZE | HEADER_CHECK_LOCATION | HEADER_CONVERT, nullptr);
}

/* The fields every fixed-position format sets. */
static void fixed_format(int fd, int chans, int srate, int sample_type, mus_long_t data_location)
{
  hdr.chans = chans;
  hdr.srate = srate;
  hdr.sample_type = sample_type;
  hdr.data_location = data_location;
  hdr.true_file_length = file_length(fd);
}

/* ---------------------------------------------------------------- Sox native */

int read_sox_header(const char *name, int fd)
{
  const unsigned char *b = hdr.hdrbuf;
  bool little = match_four_chars(b, ".SoX");
  hdr.little_endian = little;
  mus_long_t header_size = little ? mus_char_to_ulint(b + 4) : mus_char_to_ubint(b + 4);
  mus_long_t count = little ? mus_char_to_llong(b + 8) : mus_char_to_blong(b + 8);
  double rate = little ? mus_char_to_ldouble(b + 16) : mus_char_to_bdouble(b + 16);
  int chans = little ? mus_char_to_lint(b + 24) : mus_char_to_bint(b + 24);
  mus_long_t comment_length = little ? mus_char_to_ulint(b + 28) : mus_char_to_ubint(b + 28);

  fixed_format(fd, chans, 0, little ? MUS_LINTN : MUS_BINTN, header_size + 4);
  if (set_rate_from_double(name, rate) != 0 || check_chans(name) != 0 || check_location(name) != 0) return -1;
  set_comment(32, 31 + comment_length, hdr.data_location);
  /* The count may promise more than the file holds (a file cut short while written). */
  mus_long_t room = (hdr.true_file_length - hdr.data_location) / 4;
  hdr.data_size = (count >= 0 && count < room) ? count : room;
  return 0;
}

/* ---------------------------------------------------------------- AVR */

int read_avr_header(const char *name, int fd)
{
  const unsigned char *b = hdr.hdrbuf;
  int mono = mus_char_to_ubshort(b + 12);
  int chans;
  if (mono == 0) chans = 1;
  else if (mono == 0xFFFF) chans = 2;
  else return mus_error(MUS_HEADER_READ_FAILED, "%s chans: %d", name, mono);

  int bits = mus_char_to_bshort(b + 14);
  bool is_signed = mus_char_to_bshort(b + 16) != 0;
  int sample_type;
  if (bits == 8) sample_type = is_signed ? MUS_BYTE : MUS_UBYTE;
  else if (bits == 16) sample_type = is_signed ? MUS_BSHORT : MUS_UBSHORT;
  else return mus_error(MUS_HEADER_READ_FAILED, "%s: unknown sample type", name);

  /* The rate is the low three bytes of the word at 22; the top byte is the Atari's replay-rate
   * code, and a 16-bit read would turn 96000 into 30464. */
  fixed_format(fd, chans, static_cast<int>(mus_char_to_ubint(b + 22) & 0xFFFFFF), sample_type, 128);
  /* The size counts sample frames, as every writer of the format stores it. */
  mus_long_t frames = mus_char_to_ubint(b + 26);
  hdr.data_size = frames * chans * mus_bytes_per_sample(sample_type);

  if (hdr.hdrbuf_bytes <= 64) return mus_error(MUS_HEADER_READ_FAILED, "%s avr header: ran off end of file", name);
  int end = 64;
  while (end < hdr.hdrbuf_bytes && end < 128 && b[end] != 0) end++;
  set_comment(64, end - 1, 128);
  return data_of_size(name);
}

/* ---------------------------------------------------------------- Matlab 5 */

enum {
  MAT_INT8 = 1, MAT_UINT8 = 2, MAT_INT16 = 3, MAT_UINT16 = 4, MAT_INT32 = 5, MAT_UINT32 = 6,
  MAT_SINGLE = 7, MAT_DOUBLE = 9, MAT_MATRIX = 14
};

struct mat_element {
  int type;
  mus_long_t size; /* bytes of data */
  mus_long_t data; /* file offset of the data */
  mus_long_t next; /* file offset of the element after this one */
};

/* The tag at offset: type and byte count in two words, or the short form that packs the count
 * into the upper half of the first word and keeps up to four bytes of data in the second. */
static bool mat_tag(int fd, mus_long_t offset, bool little, mat_element *e)
{
  unsigned char t[8];
  if (header_read_at(fd, offset, t, 8) != 8) return false;
  unsigned int first = little ? mus_char_to_ulint(t) : mus_char_to_ubint(t);
  if (first > 0xFFFF) {
    e->type = static_cast<int>(first & 0xFFFF);
    e->size = first / 0x10000;
    e->data = offset + 4;
    e->next = offset + 8;
  } else {
    e->type = static_cast<int>(first);
    e->size = little ? mus_char_to_ulint(t + 4) : mus_char_to_ubint(t + 4);
    e->data = offset + 8;
    e->next = offset + 8 + (e->size + 7) / 8 * 8;
  }
  return true;
}

struct mat_matrix {
  mus_long_t rows, cols;
  char name[12]; /* enough to tell "samplerate" from other names */
  mat_element real;
};

/* A matrix element's sub-elements: flags, dimensions, name, real part. */
static bool mat_matrix_read(int fd, const mat_element *m, bool little, mat_matrix *x)
{
  mat_element flags, dims, label;
  if (!mat_tag(fd, m->data, little, &flags)) return false;
  if (!mat_tag(fd, flags.next, little, &dims) || dims.size < 8) return false;
  unsigned char d[8];
  if (header_read_at(fd, dims.data, d, 8) != 8) return false;
  x->rows = little ? mus_char_to_ulint(d) : mus_char_to_ubint(d);
  x->cols = little ? mus_char_to_ulint(d + 4) : mus_char_to_ubint(d + 4);
  if (!mat_tag(fd, dims.next, little, &label)) return false;
  memset(x->name, 0, sizeof(x->name));
  int name_bytes = label.size < 11 ? static_cast<int>(label.size) : 11;
  if (name_bytes > 0 && header_read_at(fd, label.data, reinterpret_cast<unsigned char *>(x->name), name_bytes) != name_bytes)
    return false;
  return mat_tag(fd, label.next, little, &x->real);
}

static int mat_sample_type(int type, bool little)
{
  switch (type) {
  case MAT_DOUBLE: return little ? MUS_LDOUBLE : MUS_BDOUBLE;
  case MAT_SINGLE: return little ? MUS_LFLOAT : MUS_BFLOAT;
  case MAT_INT16: return little ? MUS_LSHORT : MUS_BSHORT;
  case MAT_UINT16: return little ? MUS_ULSHORT : MUS_UBSHORT;
  case MAT_INT32: return little ? MUS_LINTN : MUS_BINTN;
  case MAT_INT8: return MUS_BYTE;
  case MAT_UINT8: return MUS_UBYTE;
  default: return MUS_UNKNOWN_SAMPLE; /* 64-bit integers and the like */
  }
}

/* The value of a 1x1 matrix, or NaN when its type is not a plain number. */
static double mat_scalar(int fd, const mat_element *e, bool little)
{
  unsigned char v[8] = {0};
  if (header_read_at(fd, e->data, v, 8) < 1) return NAN;
  switch (e->type) {
  case MAT_INT8: return static_cast<signed char>(v[0]);
  case MAT_UINT8: return v[0];
  case MAT_INT16: return little ? mus_char_to_lshort(v) : mus_char_to_bshort(v);
  case MAT_UINT16: return little ? mus_char_to_ulshort(v) : mus_char_to_ubshort(v);
  case MAT_INT32: return little ? mus_char_to_lint(v) : mus_char_to_bint(v);
  case MAT_UINT32: return little ? mus_char_to_ulint(v) : mus_char_to_ubint(v);
  case MAT_SINGLE: return little ? mus_char_to_lfloat(v) : mus_char_to_bfloat(v);
  case MAT_DOUBLE: return little ? mus_char_to_ldouble(v) : mus_char_to_bdouble(v);
  default: return NAN;
  }
}

int read_matlab_5_header(const char *name, int fd)
{
  const unsigned char *b = hdr.hdrbuf;
  int text_end = 0;
  while (text_end < 124 && b[text_end] != 0) text_end++;
  hdr.comment_start = 0;
  hdr.comment_end = text_end > 0 ? text_end - 1 : 0;
  /* "IM" is the endian mark as a little-endian machine writes it; "MI" marks a big-endian file. */
  bool little = !(b[126] == 'M' && b[127] == 'I');
  hdr.little_endian = little;
  fixed_format(fd, 1, 44100, MUS_UNKNOWN_SAMPLE, 0);

  /* libsndfile writes the rate as a 1x1 matrix named "samplerate" ahead of the sound; other
   * scalars ahead of it are stepped over the same way. */
  mus_long_t offset = 128;
  mat_matrix x = {};
  for (int element = 0;; element++) {
    mat_element m = {0, 0, 0, 0};
    if (!mat_tag(fd, offset, little, &m) || m.type != MAT_MATRIX)
      return mus_error(MUS_HEADER_READ_FAILED, "%s: unknown Matlab sample type (%d)", name, m.type);
    if (!mat_matrix_read(fd, &m, little, &x))
      return mus_error(MUS_HEADER_READ_FAILED, "%s: Matlab array header truncated?", name);
    if (x.rows != 1 || x.cols != 1 || element >= 8) break;
    if (strcmp(x.name, "samplerate") == 0 && set_rate_from_double(name, mat_scalar(fd, &x.real, little)) != 0) return -1;
    offset = m.next;
  }

  hdr.sample_type = mat_sample_type(x.real.type, little);
  hdr.original_sample_type = x.real.type;
  /* libsndfile stores channels x frames, whose column-major order is interleaved frames; a
   * frames x channels matrix holds one channel after the other and reads as one channel. */
  if (x.rows > 1 && x.rows <= x.cols && x.rows < 0x7FFFFFFF) hdr.chans = static_cast<int>(x.rows);
  hdr.data_location = x.real.data;
  hdr.data_size = x.real.size;
  return data_of_size(name);
}

/* ---------------------------------------------------------------- SMP (Samplevision) */

enum { SMP_TRAILER_RATE = 203 }; /* after a reserved word, 8 loops, 8 markers and the MIDI note */

int read_smp_header(const char *name, int fd)
{
  if (hdr.hdrbuf_bytes < 116) return mus_error(MUS_HEADER_READ_FAILED, "%s: SMP header truncated?", name);
  fixed_format(fd, 1, 8000, MUS_LSHORT, 116);
  set_comment(22, 81, 116);
  mus_long_t count = mus_char_to_lint(hdr.hdrbuf + 112);
  if (count < 0 || 2 * count > hdr.true_file_length) count = (hdr.true_file_length - 116) / 2;
  hdr.data_size = count;

  /* The rate lives in the trailer that follows the samples; 8000 only when there is none. */
  mus_long_t rate_at = 116 + 2 * count + SMP_TRAILER_RATE;
  unsigned char r[4];
  if (rate_at + 4 <= hdr.true_file_length && header_read_at(fd, rate_at, r, 4) == 4 && mus_char_to_lint(r) > 0)
    hdr.srate = mus_char_to_lint(r);
  return 0;
}

/* ---------------------------------------------------------------- SNDT (SoundTool) */

int read_sndt_header(const char *name, int fd)
{
  const unsigned char *b = hdr.hdrbuf;
  if (b[4] != 'D') return mus_error(MUS_HEADER_READ_FAILED, "%s: SNDT[4] != 'D'", name);
  fixed_format(fd, 1, mus_char_to_ulshort(b + 20), MUS_UBYTE, 126);
  /* Some writers put the fields two bytes later; a size or rate that makes no sense here is
   * looked for there. */
  hdr.data_size = mus_char_to_lint(b + 8);
  if (hdr.data_size < 0) hdr.data_size = mus_char_to_lint(b + 10);
  if (hdr.srate < 2) hdr.srate = mus_char_to_ulshort(b + 22);
  /* Writers that end the header at 124 (sox among them) leave no room for doubt: the size at 8
   * then accounts for every byte after 124, so the samples start there, not two bytes later. */
  const mus_long_t size_at_8 = mus_char_to_lint(b + 8);
  if (size_at_8 >= 0 && 124 + size_at_8 == hdr.true_file_length) hdr.data_location = 124;
  return data_of_size(name);
}

/* ---------------------------------------------------------------- Sound Designer 1 */

int read_sd1_header(const char *name, int fd)
{
  fixed_format(fd, 1, 0, MUS_BYTE, 1336);
  unsigned char s[64];
  if (header_read_at(fd, 1020, s, 64) != 64)
    return mus_error(MUS_HEADER_READ_FAILED, "%s Sound Designer I header truncated?", name);
  hdr.srate = mus_char_to_bint(s);
  if (mus_char_to_bshort(s + 8) == 16) hdr.sample_type = MUS_BSHORT;
  set_comment(1064, 1063 + mus_char_to_ubshort(s + 44), 1336);
  return data_to_end(name);
}

/* ---------------------------------------------------------------- Psion A-law */

int read_psion_header(const char *name, int fd)
{
  const unsigned char *b = hdr.hdrbuf;
  if (b[13] != '*' || b[14] != '*') return mus_error(MUS_HEADER_READ_FAILED, "%s: PSION[13, 14] != '*'", name);
  fixed_format(fd, 1, 8000, MUS_ALAW, 32);
  /* The sample count is big-endian, as the Psion and every writer of its files store it; read
   * little-endian, a count of 65536 would come out as 256. */
  hdr.data_size = mus_char_to_ubint(b + 18);
  return data_of_size(name);
}

/* ---------------------------------------------------------------- Goldwave sample */

int read_goldwave_header(const char *name, int fd)
{
  const unsigned char *b = hdr.hdrbuf;
  fixed_format(fd, 1, mus_char_to_lint(b + 18), MUS_LSHORT, 28);
  if (check_location(name) != 0) return -1;
  mus_long_t size = mus_char_to_lint(b + 22);
  if (size < 25 || size > hdr.true_file_length) size = hdr.true_file_length - 28;
  hdr.data_size = size;
  return header_closing_checks(name, HEADER_CONVERT, nullptr);
}

/* ---------------------------------------------------------------- CSRE adf */

int read_csre_adf_header(const char *name, int fd)
{
  const unsigned char *b = hdr.hdrbuf;
  if (b[4] != '4' || b[5] != '0') return mus_error(MUS_HEADER_READ_FAILED, "%s csre header bad magic number", name);
  if (hdr.hdrbuf_bytes < 30) return mus_error(MUS_HEADER_READ_FAILED, "%s csre header truncated?", name);
  int bits = mus_char_to_lshort(b + 18);
  int sample_type = MUS_UNKNOWN_SAMPLE;
  if (bits == 12 || bits == 16) sample_type = mus_char_to_lshort(b + 20) != 0 ? MUS_ULSHORT : MUS_LSHORT;
  fixed_format(fd, 1, 0, sample_type, 512);
  /* The rate is stored in kHz. */
  if (set_rate_from_double(name, 1000.0 * mus_char_to_lfloat(b + 22)) != 0) return -1;
  hdr.data_size = mus_char_to_lint(b + 8);
  return data_of_size(name);
}

/* ---------------------------------------------------------------- DiamondWare */

int read_diamondware_header(const char *name, int fd)
{
  const unsigned char *b = hdr.hdrbuf;
  if (b[31] != 0) return mus_error(MUS_HEADER_READ_FAILED, "%s unknown sample type", name);
  fixed_format(fd, b[34], mus_char_to_ulshort(b + 32), b[35] == 8 ? MUS_BYTE : MUS_LSHORT, mus_char_to_lint(b + 46));
  if (check_chans(name) != 0 || check_location(name) != 0) return -1;
  hdr.data_size = mus_char_to_lint(b + 38);
  return data_of_size(name);
}

/* ---------------------------------------------------------------- SRFS */

int read_srfs_header(const char *name, int fd)
{
  fixed_format(fd, 1, mus_char_to_lint(hdr.hdrbuf + 6), MUS_LSHORT, 32);
  return data_to_end(name);
}

/* ---------------------------------------------------------------- Ensoniq Paris */

int read_paf_header(const char *name, int fd)
{
  const unsigned char *b = hdr.hdrbuf;
  bool little = mus_char_to_bint(b + 8) != 0;
  hdr.little_endian = little;
  int format = little ? mus_char_to_lint(b + 16) : mus_char_to_bint(b + 16);
  int sample_type = MUS_UNKNOWN_SAMPLE; /* 24-bit Paris samples come packed in blocks */
  if (format == 0) sample_type = little ? MUS_LSHORT : MUS_BSHORT;
  else if (format == 2) sample_type = MUS_BYTE;
  fixed_format(fd, little ? mus_char_to_lint(b + 20) : mus_char_to_bint(b + 20),
               little ? mus_char_to_lint(b + 12) : mus_char_to_bint(b + 12), sample_type, 2048);
  if (check_chans(name) != 0) return -1;
  if (sample_type == MUS_UNKNOWN_SAMPLE) {
    hdr.data_size = 0;
    return check_location(name);
  }
  return data_to_end(name);
}

/* ---------------------------------------------------------------- Covox V8 */

int read_covox_header(const char *name, int fd)
{
  fixed_format(fd, 1, 8000, MUS_UBYTE, 16);
  return data_to_end(name);
}

/* ---------------------------------------------------------------- TwinVQ */

int read_twinvq_header(const char *name, int fd)
{
  const unsigned char *b = hdr.hdrbuf;
  mus_long_t chans = static_cast<mus_long_t>(mus_char_to_bint(b + 24)) + 1;
  int code = mus_char_to_bint(b + 32);
  int srate = code == 44 ? 44100 : code == 22 ? 22050 : code == 11 ? 11025 : 48000;
  fixed_format(fd, chans > 0x7FFFFFFF ? 0 : static_cast<int>(chans), srate, MUS_UNKNOWN_SAMPLE,
               static_cast<mus_long_t>(mus_char_to_bint(b + 12)) + 24);
  if (check_chans(name) != 0) return -1;
  return data_to_end(name);
}

/* ---------------------------------------------------------------- SPPACK */

int read_sppack_header(const char *name, int fd)
{
  /* The second magic lies in the last two bytes of the first block; look before reusing it. */
  bool tagged = hdr.hdrbuf[254] == 0xFC && hdr.hdrbuf[255] == 0x0E;
  fixed_format(fd, 1, 0, MUS_UNKNOWN_SAMPLE, 512);
  unsigned char s[22];
  if (header_read_at(fd, 240, s, 22) != 22) return mus_error(MUS_HEADER_READ_FAILED, "%s SPPACK header truncated?", name);
  if (mus_char_to_bshort(s) == 1 && tagged) {
    if (set_rate_from_double(name, mus_char_to_bfloat(s + 4)) != 0) return -1;
    int encoding = mus_char_to_bshort(s + 18);
    if (encoding == 3) hdr.sample_type = MUS_MULAW;
    else if (encoding == 2) hdr.sample_type = MUS_ALAW;
    else if (encoding == 1) hdr.sample_type = mus_char_to_bshort(s + 16) == 16 ? MUS_BSHORT : MUS_BYTE;
  }
  return data_to_end(name);
}

/* ---------------------------------------------------------------- ADC/OGI */

int read_adc_header(const char *name, int fd)
{
  const unsigned char *b = hdr.hdrbuf;
  int period = mus_char_to_ubshort(b + 6); /* in ticks of a 4 MHz clock */
  if (period == 0) return mus_error(MUS_HEADER_READ_FAILED, "%s: sample period 0?", name);
  bool little = mus_char_to_bint(b + 12) != 0;
  fixed_format(fd, mus_char_to_bshort(b + 4), 4000000 / period, little ? MUS_LSHORT : MUS_BSHORT, 16);
  if (check_chans(name) != 0) return -1;
  hdr.data_size = 2 * static_cast<mus_long_t>(mus_char_to_bint(b + 8));
  return data_of_size(name);
}

/* ---------------------------------------------------------------- Quicktime */

int read_qt_header(const char *name, int fd)
{
  fixed_format(fd, 1, 11025, MUS_UBYTE, 12);
  return data_to_end(name);
}

/* ---------------------------------------------------------------- OMF */

int read_omf_header(const char *name, int fd)
{
  return read_aiff_header(name, fd, 12);
}

/* ---------------------------------------------------------------- INRS */

int read_inrs_header(const char *name, int fd)
{
  static const struct {
    unsigned int magic;
    int srate;
  } rates[] = {
    {0xCB460020u, 6500}, {0xD0465555u, 6667}, {0xFA460000u, 8000}, {0x1C470040u, 10000},
    {0x3B470080u, 12000}, {0x7A470000u, 16000}, {0x9C470040u, 20000},
  };
  unsigned int be = mus_char_to_ubint(hdr.hdrbuf), le = mus_char_to_ulint(hdr.hdrbuf);
  int srate = 0;
  for (const auto &r : rates)
    if (be == r.magic || le == r.magic) srate = r.srate;
  fixed_format(fd, 1, srate, MUS_LSHORT, 512);
  set_comment(6, 25, 512);
  return data_to_end(name);
}

/* ---------------------------------------------------------------- asf */

/* Objects are a 16-byte GUID and a 64-bit little-endian size that covers the whole object. */
static const unsigned char asf_stream_properties[16] = {0x91, 0x07, 0xDC, 0xB7, 0xB7, 0xA9, 0xCF, 0x11,
                                                        0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
static const unsigned char asf_audio_media[16] = {0x40, 0x9E, 0x69, 0xF8, 0x4D, 0x5B, 0xCF, 0x11,
                                                  0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B};
enum { ASF_OBJECT_HEADER = 24, ASF_FIRST_OBJECT = 30, ASF_MAX_OBJECTS = 256 };

/* The samples come in packets that are not decoded; the audio stream's format is noted so that
 * the file can be described. */
int read_asf_header(const char *name, int fd)
{
  (void)name;
  fixed_format(fd, 0, 0, MUS_UNKNOWN_SAMPLE, 0);
  mus_long_t end = mus_char_to_llong(hdr.hdrbuf + 16);
  if (end < 0 || end > hdr.true_file_length) end = hdr.true_file_length;

  mus_long_t offset = ASF_FIRST_OBJECT;
  for (int i = 0; i < ASF_MAX_OBJECTS && offset + ASF_OBJECT_HEADER <= end; i++) {
    unsigned char *o = hdr.hdrbuf;
    if (header_read_at(fd, offset, o, 100) < ASF_OBJECT_HEADER) break;
    mus_long_t size = mus_char_to_llong(o + 16);
    if (size < ASF_OBJECT_HEADER || size > end - offset) break; /* an object of size 0 would never move on */
    if (memcmp(o, asf_stream_properties, 16) == 0 && memcmp(o + 24, asf_audio_media, 16) == 0) {
      const unsigned char *format = o + 78; /* the stream's WAVEFORMATEX */
      hdr.original_sample_type = mus_char_to_ulshort(format);
      hdr.chans = mus_char_to_ulshort(format + 2);
      hdr.srate = mus_char_to_lint(format + 4);
      hdr.bits_per_sample = mus_char_to_ulshort(format + 14);
      break;
    }
    offset += size;
  }
  return 0;
}

/* ---------------------------------------------------------------- Ogg */

/* The codec's name follows the page header and the first packet's type byte. */
int read_ogg_header(const char *name, int fd)
{
  (void)name;
  (void)fd;
  if (memcmp(hdr.hdrbuf + 29, "vor", 3) == 0) hdr.header_type = MUS_OGG_VORBIS;
  else if (memcmp(hdr.hdrbuf + 28, "Spe", 3) == 0) hdr.header_type = MUS_SPEEX;
  return 0;
}

/* ---------------------------------------------------------------- files without samples */

int read_sdif_header(const char *name, int fd)
{
  unsigned char *f = hdr.hdrbuf;
  if (header_read_at(fd, 16, f, 32) <= 0)
    return mus_error(MUS_HEADER_READ_FAILED, "%s, sdif header: chunks confused at %d", name, 16);
  if (match_four_chars(f, "1TDS"))
    return mus_error(MUS_HEADER_READ_FAILED, "%s: SDIF time-domain sample frames (1TDS) are not read", name);

  static const struct {
    const char *frame, *kind;
  } kinds[] = {
    {"1FQ0", "fundamental frequency"}, {"1STF", "FFT"}, {"1PIC", "spectral peak"},
    {"1TRC", "sinusoidal track"}, {"1HRM", "harmonic track"}, {"1RES", "resonance"},
  };
  const char *kind = "unknown";
  for (const auto &k : kinds)
    if (match_four_chars(f, k.frame)) kind = k.kind;
  return mus_error(MUS_HEADER_READ_FAILED, "this SDIF file contains %s data, not sampled sound", kind);
}

int read_midi_header(const char *name, int fd)
{
  (void)fd;
  return mus_error(MUS_NOT_A_SOUND_FILE, "%s is a MIDI file, not sampled sound", name);
}

/* ================================================================ tracker and game samples */

/* ---------------------------------------------------------------- Gravis Ultrasound patch */

enum { GRAVIS_WAVE = 239, GRAVIS_DATA = 337 };

int read_gravis_header(const char *name, int fd)
{
  const unsigned char *b = hdr.hdrbuf;
  fixed_format(fd, b[84] != 0 ? b[84] : 1, 0, MUS_BYTE, GRAVIS_DATA);
  set_comment(22, 81, GRAVIS_WAVE);
  unsigned char *w = hdr.hdrbuf; /* the wave header replaces the first block */
  header_read_at(fd, GRAVIS_WAVE, w, 128);
  hdr.srate = mus_char_to_ulshort(w + 20);
  /* The wave's size is a 32-bit field; its low half alone would lose every sample past 64 KB. */
  hdr.data_size = mus_char_to_ulint(w + 8);
  int mode = w[55];
  bool wide = (mode & 1) != 0, is_unsigned = (mode & 2) != 0;
  if (wide) hdr.sample_type = is_unsigned ? MUS_ULSHORT : MUS_LSHORT;
  else hdr.sample_type = is_unsigned ? MUS_UBYTE : MUS_BYTE;
  return data_of_size(name);
}

/* ---------------------------------------------------------------- Delusion */

int read_delusion_header(const char *name, int fd)
{
  const unsigned char *b = hdr.hdrbuf;
  if (b[4] != 1 || b[5] > 128 || b[6] > 128 || b[7] > 128)
    return mus_error(MUS_HEADER_READ_FAILED, "%s DDSF name bogus", name);
  fixed_format(fd, 1, 8000, MUS_LSHORT, 55);
  return data_to_end(name);
}

/* ---------------------------------------------------------------- Farandole */

int read_farandole_header(const char *name, int fd)
{
  fixed_format(fd, 1, 8000, hdr.hdrbuf[49] != 0 ? MUS_LSHORT : MUS_BYTE, 51);
  return data_to_end(name);
}

/* ---------------------------------------------------------------- Ultratracker */

int read_ultratracker_header(const char *name, int fd)
{
  fixed_format(fd, 1, 8000, MUS_LSHORT, 64);
  return data_to_end(name);
}

/* ---------------------------------------------------------------- Digiplayer ST3 instrument */

/* Byte 30 says whether the sample is packed, byte 31 holds the flags (1 loop, 2 stereo, 4 16-bit),
 * and the rate (C2Spd) follows at 32. */
int read_digiplayer_header(const char *name, int fd)
{
  const unsigned char *b = hdr.hdrbuf;
  int packed = b[30], flags = b[31];
  int sample_type = packed != 0 ? MUS_UNKNOWN_SAMPLE : (flags & 4) ? MUS_ULSHORT : MUS_UBYTE;
  int srate = mus_char_to_lint(b + 32);
  fixed_format(fd, (flags & 2) ? 2 : 1, srate > 0 ? srate : 8000, sample_type, 80);
  return data_to_end(name);
}

/* ---------------------------------------------------------------- Impulse Tracker sample */

int read_impulsetracker_header(const char *name, int fd)
{
  const unsigned char *b = hdr.hdrbuf;
  int flags = b[18];
  fixed_format(fd, (flags & 4) ? 2 : 1, mus_char_to_lint(b + 60), (flags & 2) ? MUS_LSHORT : MUS_BYTE, mus_char_to_lint(b + 72));
  return data_to_end(name);
}

/* ---------------------------------------------------------------- SBStudioII */

/* Sub-blocks are searched byte by byte inside the first block; "SNDT" holds the samples. */
int read_sbstudio_header(const char *name, int fd)
{
  const unsigned char *b = hdr.hdrbuf;
  int n = hdr.hdrbuf_bytes;
  int sample_type = MUS_UNKNOWN_SAMPLE;
  bool found = false;
  fixed_format(fd, 1, 8000, MUS_UNKNOWN_SAMPLE, 0);
  /* Every field read below lies inside the 256-byte buffer; each step moves forward. */
  mus_long_t i = 8;
  while (i + 8 <= n) {
    const unsigned char *p = b + i;
    if (match_four_chars(p, "SNNA")) {
      mus_long_t size = mus_char_to_lint(p + 4);
      i += size > 0 ? size : 1;
    } else if (match_four_chars(p, "SNIN")) {
      int flags = i + 17 <= HDRBUFSIZE ? mus_char_to_lshort(p + 15) : 0;
      sample_type = (flags & 1) == 0 ? MUS_UNKNOWN_SAMPLE : (flags & 2) ? MUS_LSHORT : MUS_BYTE;
      i += 26;
    } else if (match_four_chars(p, "SNDT")) {
      hdr.data_size = mus_char_to_lint(p + 4);
      hdr.data_location = i + 8;
      found = true;
      break;
    } else {
      i++;
    }
  }
  if (!found) return mus_error(MUS_HEADER_READ_FAILED, "%s: no SNDT chunk?", name);
  if (hdr.data_size == 0 || sample_type == MUS_UNKNOWN_SAMPLE)
    return mus_error(MUS_HEADER_READ_FAILED, "%s: data size or sample type bogus", name);
  hdr.sample_type = sample_type;
  return data_of_size(name);
}

/* ================================================================ sampler and synthesizer dumps */

/* ---------------------------------------------------------------- MIDI sample dump */

/* Three 7-bit bytes, lowest first. */
static int seven_bit_21(const unsigned char *p)
{
  return (p[0] & 0x7F) + 128 * (p[1] & 0x7F) + 16384 * (p[2] & 0x7F);
}

/* The samples travel in 7-bit MIDI packets, which are not decoded; rate and length are read. */
int read_midi_sample_dump_header(const char *name, int fd)
{
  const unsigned char *b = hdr.hdrbuf;
  int period = seven_bit_21(b + 7); /* nanoseconds per sample */
  if (period == 0) return mus_error(MUS_HEADER_READ_FAILED, "%s: sample period 0?", name);
  fixed_format(fd, 1, 1000000000 / period, MUS_UNKNOWN_SAMPLE, 0);
  hdr.data_size = seven_bit_21(b + 10);
  return 0;
}

/* ---------------------------------------------------------------- TX-16W */

/* 17 bits: two bytes and bit 0 of a third, lowest first. */
static int seventeen_bits(const unsigned char *p)
{
  return p[0] + 256 * p[1] + 65536 * (p[2] & 1);
}

int read_tx16w_header(const char *name, int fd)
{
  const unsigned char *b = hdr.hdrbuf;
  if (b[4] != '5' || b[5] != '3') return mus_error(MUS_HEADER_READ_FAILED, "%s TX16 magic number bogus", name);
  int srate = 16000;
  if (b[23] == 1) srate = 33000;
  else if (b[23] == 2) srate = 50000;
  else if (b[23] == 0) {
    int code = b[26] & 0xFE;
    if (code == 0x10) srate = 50000;
    else if (code == 0x06) srate = 33000;
  }
  /* 12-bit samples packed two in three bytes: counted, not decoded. */
  fixed_format(fd, 1, srate, MUS_UNKNOWN_SAMPLE, 32);
  hdr.original_sample_type = 0;
  if (b[22] == 'I') {
    hdr.loop_modes[0] = 1;
    hdr.loop_starts[0] = seventeen_bits(b + 24);
    hdr.loop_ends[0] = hdr.loop_starts[0] + seventeen_bits(b + 27);
  }
  if (check_location(name) != 0) return -1;
  hdr.data_size = (hdr.true_file_length - 32) * 2 / 3;
  return 0;
}

/* ---------------------------------------------------------------- Sample dump */

enum { SDX_END_OF_TITLE = 26 };

int read_sample_dump_header(const char *name, int fd)
{
  const unsigned char *b = hdr.hdrbuf;
  int title_end = 4;
  while (title_end < hdr.hdrbuf_bytes && b[title_end] != SDX_END_OF_TITLE) title_end++;
  if (title_end + 2 >= hdr.hdrbuf_bytes) return mus_error(MUS_HEADER_READ_FAILED, "%s sample dump header truncated?", name);
  int comment_length = b[title_end + 2];
  mus_long_t start = title_end + 3 + comment_length;
  fixed_format(fd, 1, 8000, MUS_UNKNOWN_SAMPLE, start + 23);
  set_comment(title_end + 3, start - 1, hdr.true_file_length);

  unsigned char *h = hdr.hdrbuf;
  header_read_at(fd, start, h, HDRBUFSIZE);
  int srate = mus_char_to_lint(h + 5);
  if (srate >= 100 && srate <= 100000) hdr.srate = srate;
  if (h[21] == 0) {
    hdr.loop_modes[0] = 1;
    hdr.loop_starts[0] = mus_char_to_lint(h + 13);
    hdr.loop_ends[0] = mus_char_to_lint(h + 17);
  }
  if (h[0] == 0) hdr.sample_type = MUS_ULSHORT;
  return data_to_end(name);
}

/* ---------------------------------------------------------------- Sy-85 and Sy-99 */

int read_sy85_header(const char *name, int fd)
{
  if (hdr.hdrbuf[4] != ' ' && hdr.hdrbuf[4] != 'A') return mus_error(MUS_HEADER_READ_FAILED, "%s: unknown magic number", name);
  fixed_format(fd, 1, 8000, MUS_BSHORT, 1024);
  return data_to_end(name);
}

/* ---------------------------------------------------------------- Kurzweil 2000 */

int read_kurzweil_2000_header(const char *name, int fd)
{
  fixed_format(fd, 1, 44100, MUS_BSHORT, mus_char_to_bint(hdr.hdrbuf + 4));
  return data_to_end(name);
}

/* ---------------------------------------------------------------- Korg */

int read_korg_header(const char *name, int fd)
{
  fixed_format(fd, 1, mus_char_to_bint(hdr.hdrbuf + 48), MUS_BSHORT, 70);
  return data_to_end(name);
}

/* ---------------------------------------------------------------- Turtle Beach (Maui) */

int read_maui_header(const char *name, int fd)
{
  fixed_format(fd, 1, 0, MUS_LSHORT, 776);
  unsigned char *m = hdr.hdrbuf;
  if (header_read_at(fd, 420, m, 64) != 64) return mus_error(MUS_HEADER_READ_FAILED, "%s truncated maui header?", name);
  hdr.srate = mus_char_to_lint(m);
  if (check_location(name) != 0) return -1;
  mus_long_t count = mus_char_to_lint(m + 8);
  if (count < 0 || 2 * count > hdr.true_file_length) count = (hdr.true_file_length - 776) / 2;
  hdr.data_size = count;
  return 0;
}

/* ---------------------------------------------------------------- AKAI 4 */

int read_akai4_header(const char *name, int fd)
{
  fixed_format(fd, hdr.hdrbuf[21] + 1, mus_char_to_ulshort(hdr.hdrbuf + 40), MUS_LSHORT, 42);
  return data_to_end(name);
}
