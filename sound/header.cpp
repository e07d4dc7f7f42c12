/* The header reader: the process-wide header state, its accessors, the read entry point with its
 * error capture, the fall-back to raw files, and the helpers every format parser shares.
 *
 * mus_header_read opens the file, reads its first 256 bytes into hdr.hdrbuf and hands the file to
 * the detection table (headers/detect.cpp), whose row picks the parser. A file that no row claims
 * is raw: the raw defaults (44100 Hz, 2 channels, big-endian shorts unless changed) describe it.
 *
 * Threads: the record, its flags and the raw defaults are process-wide; the read and every
 * accessor hold the library lock (mus_private.h). While a header is read its errors are
 * captured on the reading thread alone, so a message another thread raises meanwhile still
 * reaches that thread's handler.
 */
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <initializer_list>

#include "mus_private.h"

unsigned char header_buffer[HDRBUFSIZE];
header_state hdr;

static bool header_initialized = false; /* cleared by mus_reset_headers_c */
static bool header_buffers_ready = false; /* the buffers exist: never cleared again */

static int raw_header_srate = 44100;
static int raw_header_chans = 2;
static int raw_header_sample_type = MUS_BSHORT;

/* ---------------------------------------------------------------- parser helpers */

bool zero_chunk_id(const unsigned char *p) { return p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 0; }

bool match_four_chars(const unsigned char *p, const char *magic)
{
  return memcmp(p, magic, 4) == 0;
}

mus_long_t header_file_length(int fd)
{
  off_t here = lseek(fd, 0, SEEK_CUR);
  off_t end = lseek(fd, 0, SEEK_END);
  if (here >= 0) lseek(fd, here, SEEK_SET);
  return end < 0 ? -1 : static_cast<mus_long_t>(end);
}

/* read(2) until the request is met, the file ends or an error other than an interruption comes. */
static mus_long_t read_fully(int fd, unsigned char *buf, mus_long_t bytes)
{
  mus_long_t got = 0;
  while (got < bytes) {
    ssize_t r = read(fd, buf + got, static_cast<size_t>(bytes - got));
    if (r < 0) {
      if (errno == EINTR) continue;
      return got > 0 ? got : -1;
    }
    if (r == 0) break;
    got += r;
  }
  return got;
}

mus_long_t header_read_at(int fd, mus_long_t offset, unsigned char *buf, int bytes)
{
  if (offset < 0 || bytes < 0) return -1;
  if (lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0) return -1;
  errno = 0;
  mus_long_t got = read_fully(fd, buf, bytes);
  if (got < bytes) {
    int err = errno;
    /* What did not arrive reads as zeros, never as bytes left over from an earlier chunk. */
    mus_long_t kept = got > 0 ? got : 0;
    memset(buf + kept, 0, static_cast<size_t>(bytes - kept));
    mus_error(MUS_READ_ERROR, "header_read: read %lld of %d bytes, %s",
              static_cast<long long>(got), bytes, err ? strerror(err) : "unknown error?");
  }
  return got;
}

int header_closing_checks(const char *name, int checks, const char *no_data_message)
{
  if ((checks & HEADER_CHECK_DATA) && hdr.data_location == 0)
    return mus_error(MUS_HEADER_READ_FAILED, no_data_message, name);
  if (checks & HEADER_CLAMP_SIZE) {
    if (hdr.data_size > hdr.true_file_length) hdr.data_size = hdr.true_file_length - hdr.data_location;
    if (hdr.data_size < 0)
      return mus_error(MUS_HEADER_READ_FAILED, "%s: data_size = %lld?", name, static_cast<long long>(hdr.data_size));
  }
  if ((checks & HEADER_CHECK_LOCATION) && hdr.data_location > hdr.true_file_length)
    return mus_error(MUS_HEADER_READ_FAILED, "%s: data_location %lld > file length: %lld", name,
                     static_cast<long long>(hdr.data_location), static_cast<long long>(hdr.true_file_length));
  if (checks & HEADER_CONVERT) hdr.data_size = mus_bytes_to_samples(hdr.sample_type, hdr.data_size);
  return 0;
}

/* ---------------------------------------------------------------- initialisation */

int mus_header_initialize(void)
{
  library_guard hold;
  if (header_initialized) return 0;
  header_initialized = true;
  /* The buffers are static, so there is nothing that could fail to allocate; a fresh
   * initialisation after mus_reset_headers_c starts from zeroed buffers all the same. */
  memset(hdr.hdrbuf, 0, HDRBUFSIZE);
  hdr.hdrbuf_bytes = 0;
  for (int i = 0; i < 4; i++) hdr.aux_comment_start[i] = hdr.aux_comment_end[i] = 0;
  for (int i = 0; i < 2; i++) hdr.loop_modes[i] = hdr.loop_starts[i] = hdr.loop_ends[i] = 0;
  header_buffers_ready = true;
  return 0;
}

void mus_reset_headers_c(void)
{
  library_guard hold;
  header_initialized = false;
  hdr.markers = 0;
}

/* ---------------------------------------------------------------- raw files */

static void set_raw_facts(void)
{
  hdr.header_type = MUS_RAW;
  hdr.srate = raw_header_srate;
  hdr.chans = raw_header_chans;
  hdr.sample_type = raw_header_sample_type;
  hdr.data_location = 0;
}

/* A raw file of some bytes: every byte is sample data. */
static int read_raw(int fd)
{
  set_raw_facts();
  hdr.true_file_length = header_file_length(fd);
  if (hdr.true_file_length < 0) hdr.true_file_length = 0;
  hdr.data_size = mus_bytes_to_samples(hdr.sample_type, hdr.true_file_length);
  return 0;
}

void mus_header_set_raw_defaults(int sr, int chn, int samp_type)
{
  library_guard hold;
  if (sr > 0) raw_header_srate = sr;
  if (chn > 0) raw_header_chans = chn;
  if (mus_is_sample_type(samp_type)) raw_header_sample_type = samp_type;
}

void mus_header_raw_defaults(int *sr, int *chn, int *samp_type)
{
  library_guard hold;
  if (sr) *sr = raw_header_srate;
  if (chn) *chn = raw_header_chans;
  if (samp_type) *samp_type = raw_header_sample_type;
}

/* ---------------------------------------------------------------- reading one header */

static bool ends_in_mp3(const char *name)
{
  size_t len = strlen(name);
  return len >= 5 && strcmp(name + len - 4, ".mp3") == 0;
}

static int mus_header_read_1(const char *name, int fd)
{
  hdr.header_type = MUS_UNKNOWN_HEADER;
  hdr.sample_type = MUS_UNKNOWN_SAMPLE;
  hdr.comment_start = hdr.comment_end = 0;
  hdr.data_size = 0;
  hdr.data_location = 0;
  hdr.loop_modes[0] = hdr.loop_modes[1] = 0;
  /* Formats recognised only by name or magic set none of these; the previous file's values
   * must not pass for this file's. */
  hdr.chans = 0;
  hdr.srate = 0;
  hdr.true_file_length = 0;
  hdr.type_specifier = 0;
  hdr.bits_per_sample = 0;
  hdr.fact_samples = 0;
  hdr.block_align = 0;
  hdr.original_sample_type = 0;
  hdr.soundfont_entries = 0; /* only a SoundFont lists samples */

  errno = 0;
  mus_long_t n = read_fully(fd, hdr.hdrbuf, HDRBUFSIZE);
  if (n < 0)
    return mus_error(MUS_HEADER_READ_FAILED, "%s: %s", name, errno ? strerror(errno) : "bytes read < 0?");
  /* Bytes past the first block are zero, never what an earlier file left there. */
  memset(hdr.hdrbuf + n, 0, static_cast<size_t>(HDRBUFSIZE - n));
  hdr.hdrbuf_bytes = static_cast<int>(n);

  if (n == 0) {
    set_raw_facts();
    hdr.true_file_length = 0;
    return 0;
  }
  if (n < 4) return read_raw(fd);

  int result = header_detect_and_read(name, fd, static_cast<int>(n));
  if (result != 1) return result;

  if (ends_in_mp3(name)) {
    hdr.header_type = MUS_MPEG;
    return 0;
  }
  return read_raw(fd);
}

bool header_reads_as_raw(const char *name, int fd)
{
  unsigned char buf[HDRBUFSIZE];
  mus_long_t n = read_fully(fd, buf, HDRBUFSIZE);
  if (n < 0) return false;
  if (n < 4) return true;
  return !header_recognised(buf, static_cast<int>(n)) && !ends_in_mp3(name);
}

/* While one header is read, its errors are captured here, on the reading thread; only the last
 * one of a failed read reaches the caller's handler, and nothing of a read that succeeds in the
 * end. */
static thread_local int local_error_type = MUS_NO_ERROR;
static thread_local char *local_error_msg = nullptr;

static void local_mus_error(int type, char *msg)
{
  local_error_type = type;
  free(local_error_msg);
  local_error_msg = msg ? mus_strdup(msg) : nullptr;
}

int mus_header_read(const char *name)
{
  if (!name) return mus_error(MUS_CANT_OPEN_FILE, "can't open %s: %s", "(null)", strerror(EINVAL));
  library_guard hold;
  if (!header_initialized && mus_header_initialize() != 0) return -1;

  int fd = mus_file_open_read(name);
  if (fd == -1) return mus_error(MUS_CANT_OPEN_FILE, "can't open %s: %s", name, strerror(errno));

  local_error_type = MUS_NO_ERROR;
  free(local_error_msg);
  local_error_msg = nullptr;
  mus_error_handler_t *old_error_handler = mus_error_set_thread_handler(local_mus_error);
  int result = mus_header_read_1(name, fd);
  close(fd);
  mus_error_set_thread_handler(old_error_handler);

  if (result == 0) {
    /* A read that succeeded in the end says nothing; what it captured on the way is let go here,
     * not left to the thread's next read (a thread that reads no more would keep it for good). */
    free(local_error_msg);
    local_error_msg = nullptr;
    return 0;
  }
  if (local_error_msg) {
    int raised = mus_error(local_error_type, "%s", local_error_msg);
    free(local_error_msg);
    local_error_msg = nullptr;
    return raised;
  }
  return mus_error(local_error_type == MUS_NO_ERROR ? MUS_HEADER_READ_FAILED : local_error_type,
                   "%s: header read failed", name);
}

/* ---------------------------------------------------------------- is there any header at all? */

bool mus_header_no_header(const char *name)
{
  int fd = mus_file_open_read(name);
  if (fd == -1) {
    mus_error(MUS_CANT_OPEN_FILE, "mus_header: can't open %s: %s", name ? name : "(null)", strerror(errno));
    return true;
  }
  /* A buffer of its own: asking about a file must not disturb the header last read. */
  unsigned char buf[HDRBUFSIZE] = {0};
  mus_long_t n = read_fully(fd, buf, HDRBUFSIZE);
  close(fd);
  if (n < 5) return true;

  static const char *const magics[] = {
    ".snd", ".sd\0", "FORM", "RIFF", "RIFX", "RF64", "caff", "2BIT", "Crea", "NIST", "SOUN",
    "$SIG", "ALaw", "CSRE", "Diam", "GF1P", "GOLD", "SRFS", "file", "%//\n", "%---", "PVF1",
    "PVF2", "SND ", "SY85", "SY80", "LM89", "FSM\xFE", "DDSF", "MThd", "PRAM", "riff", " paf",
    "fap ", "IMPS", "TWIN", "\xFFU\xFF\xAA", "SMP1", "Maui", "SDIF", "ajkg",
  };
  for (const char *magic : magics)
    if (match_four_chars(buf, magic)) return false;

  unsigned int be = mus_char_to_ubint(buf), le = mus_char_to_ulint(buf);
  for (unsigned int magic : {0x0001A364u, 0x0002A364u, 0x0003A364u, 0x0004A364u})
    if (be == magic || le == magic) return false;
  if (mus_char_to_bshort(buf) == 1336) return false;
  if (buf[0] == 0xF0 && buf[1] == '~' && buf[3] == 0x01) return false;
  if (n >= 20 && (mus_char_to_bint(buf + 16) == 27162 || mus_char_to_lint(buf + 16) == 27162)) return false;
  if (n >= 39 && match_four_chars(buf + 35, "UWFD")) return false;
  if (n >= 80 && match_four_chars(buf + 76, "SCRS")) return false;
  return true;
}

/* ---------------------------------------------------------------- accessors */

mus_long_t mus_header_samples(void)
{
  library_guard hold;
  return hdr.data_size;
}
mus_long_t mus_header_data_location(void)
{
  library_guard hold;
  return hdr.data_location;
}
int mus_header_chans(void)
{
  library_guard hold;
  return hdr.chans;
}
int mus_header_srate(void)
{
  library_guard hold;
  return hdr.srate;
}
int mus_header_type(void)
{
  library_guard hold;
  return hdr.header_type;
}
int mus_header_sample_type(void)
{
  library_guard hold;
  return hdr.sample_type;
}
mus_long_t mus_header_comment_start(void)
{
  library_guard hold;
  return hdr.comment_start;
}
mus_long_t mus_header_comment_end(void)
{
  library_guard hold;
  return hdr.comment_end;
}
int mus_header_type_specifier(void)
{
  library_guard hold;
  return hdr.type_specifier;
}
int mus_header_bits_per_sample(void)
{
  library_guard hold;
  return hdr.bits_per_sample;
}
int mus_header_fact_samples(void)
{
  library_guard hold;
  return hdr.fact_samples;
}
int mus_header_block_align(void)
{
  library_guard hold;
  return hdr.block_align;
}
int mus_header_original_sample_type(void)
{
  library_guard hold;
  return hdr.original_sample_type;
}
mus_long_t mus_header_true_length(void)
{
  library_guard hold;
  return hdr.true_file_length;
}
int mus_header_base_note(void)
{
  library_guard hold;
  return hdr.base_note;
}
int mus_header_base_detune(void)
{
  library_guard hold;
  return hdr.base_detune;
}

mus_long_t mus_header_aux_comment_start(int n)
{
  library_guard hold;
  return header_buffers_ready && n >= 0 && n < 4 ? hdr.aux_comment_start[n] : -1;
}

mus_long_t mus_header_aux_comment_end(int n)
{
  library_guard hold;
  return header_buffers_ready && n >= 0 && n < 4 ? hdr.aux_comment_end[n] : -1;
}

int mus_header_loop_mode(int which)
{
  library_guard hold;
  return header_buffers_ready && which >= 0 && which < 2 ? hdr.loop_modes[which] : -1;
}

int mus_header_loop_start(int which)
{
  library_guard hold;
  return header_buffers_ready && which >= 0 && which < 2 ? hdr.loop_starts[which] : -1;
}

int mus_header_loop_end(int which)
{
  library_guard hold;
  return header_buffers_ready && which >= 0 && which < 2 ? hdr.loop_ends[which] : -1;
}

int mus_header_mark_position(int id)
{
  library_guard hold;
  if (!hdr.marker_ids || !hdr.marker_positions) return -1;
  for (int i = 0; i < hdr.markers; i++)
    if (hdr.marker_ids[i] == id) return hdr.marker_positions[i];
  return -1;
}

int mus_header_mark_info(int **marker_ids, int **marker_positions)
{
  library_guard hold;
  if (marker_ids) *marker_ids = hdr.marker_ids;
  if (marker_positions) *marker_positions = hdr.marker_positions;
  return hdr.markers;
}

int mus_header_sf2_entries(void)
{
  library_guard hold;
  return hdr.soundfont_entries;
}

static bool sf2_index_ok(int n, const void *array)
{
  if (!array || n < 0 || n >= hdr.soundfont_entries) return false;
  return hdr.soundfont_size <= 0 || n < hdr.soundfont_size;
}

/* The entry's field, or the fallback when there is no such entry. */
template <typename T> static T sf2_field(int n, T *header_state::*array, T fallback)
{
  library_guard hold;
  return sf2_index_ok(n, hdr.*array) ? (hdr.*array)[n] : fallback;
}

char *mus_header_sf2_name(int n) { return sf2_field<char *>(n, &header_state::soundfont_names, nullptr); }
int mus_header_sf2_start(int n) { return sf2_field(n, &header_state::soundfont_starts, -1); }
int mus_header_sf2_end(int n) { return sf2_field(n, &header_state::soundfont_ends, -1); }
int mus_header_sf2_loop_start(int n) { return sf2_field(n, &header_state::soundfont_loop_starts, -1); }
int mus_header_sf2_loop_end(int n) { return sf2_field(n, &header_state::soundfont_loop_ends, -1); }
