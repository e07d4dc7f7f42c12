/* Header formats whose headers are text, or hold text fields that must be searched for.
 *
 *   "$SIGNAL_"      Comdisco SPW signal: lines of "key= value" up to "$DATA BINARY" (or ASCII)
 *   "file=sam"      snack SMP: a 1024-byte text header of "key=value" lines
 *   "PVF1"          Portable Voice Format: "PVF1\n" then "channels rate bits\n", then the samples
 *                   ("PVF2", whose samples are text, is recognised and refused)
 *   27162 at 16     ESPS: binary fields, the rate in a "record_freq" generic item
 *
 * Every scan is bounded by the bytes actually read into its buffer, and numbers are read from at
 * most 12 characters into a value that cannot overflow.
 */
#include <stdlib.h>
#include <string.h>

#include "../mus_private.h"

/* ---------------------------------------------------------------- shared steps */

static mus_long_t file_length(int fd)
{
  mus_long_t length = header_file_length(fd);
  return length < 0 ? 0 : length;
}

static bool is_blank(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

/* A decimal integer as "%12d" reads it: blanks skipped, then at most 12 characters of sign and
 * digits, all within the len bytes at p. Returns the position after it, or -1 when there is no
 * number there or it does not fit an int. */
static int scan_int12(const unsigned char *p, int len, int pos, int *value)
{
  while (pos < len && is_blank(p[pos])) pos++;
  int field_end = pos + 12 < len ? pos + 12 : len;
  bool negative = false;
  if (pos < field_end && (p[pos] == '-' || p[pos] == '+')) negative = p[pos++] == '-';
  int digits_start = pos;
  long long v = 0; /* at most 12 digits: far below the range of a long long */
  while (pos < field_end && p[pos] >= '0' && p[pos] <= '9') v = 10 * v + (p[pos++] - '0');
  if (pos == digits_start) return -1;
  if (negative) v = -v;
  if (v > 2147483647LL || v < -2147483648LL) return -1;
  *value = static_cast<int>(v);
  return pos;
}

/* The samples run from data_location to the end of the file. */
static int data_to_end(const char *name)
{
  if (hdr.data_location < 0)
    return mus_error(MUS_HEADER_READ_FAILED, "%s: data location: %lld?", name, static_cast<long long>(hdr.data_location));
  if (header_closing_checks(name, HEADER_CHECK_LOCATION, nullptr) != 0) return -1;
  hdr.data_size = hdr.true_file_length - hdr.data_location;
  return header_closing_checks(name, HEADER_CONVERT, nullptr);
}

/* ---------------------------------------------------------------- Comdisco SPW */

enum {
  COMDISCO_START = 15,        /* the first line, after "$SIGNAL_FILE " */
  COMDISCO_LINE = 256,        /* longer lines keep their first 256 characters */
  COMDISCO_MAX_HEADER = 65536 /* a header that long holds no $DATA line: the file is not one */
};

struct comdisco_state {
  int srate;
  mus_long_t count; /* -1 while no "Number of samples" line was seen */
  int sample_type;
  bool ascii;
  bool in_comment;
  mus_long_t comment_first;
};

static bool starts_with(const char *line, const char *prefix) { return strncmp(line, prefix, strlen(prefix)) == 0; }

/* One header line (zero-terminated, without its newline) that starts at file offset start;
 * next is the offset of the line after it. Returns true at the line that ends the header. */
static bool comdisco_line(comdisco_state *s, const char *line, int len, mus_long_t start, mus_long_t next)
{
  if (s->in_comment && line[0] == '$') {
    s->in_comment = false;
    if (start - 1 >= s->comment_first) {
      hdr.comment_start = s->comment_first;
      hdr.comment_end = start - 1;
    }
  }
  if (starts_with(line, "$DATA BINARY") || starts_with(line, "$DATA ASCII")) {
    s->ascii = starts_with(line, "$DATA ASCII");
    hdr.data_location = next;
    return true;
  }
  if (starts_with(line, "$USER_COMMENT")) {
    s->in_comment = true;
    s->comment_first = next;
    return false;
  }
  const char *equals = static_cast<const char *>(memchr(line, '=', static_cast<size_t>(len)));
  if (!equals) return false;
  int value_at = static_cast<int>(equals - line) + 2;
  if (value_at > len) return false;
  const unsigned char *text = reinterpret_cast<const unsigned char *>(line);
  const char *value = line + value_at;
  int value_len = len - value_at;
  if (strncmp(line, "Sampling", 8) == 0) {
    scan_int12(text, len, value_at, &s->srate);
  } else if (strncmp(line, "Number o", 8) == 0) {
    int count;
    if (scan_int12(text, len, value_at, &count) >= 0) s->count = count;
  } else if (strncmp(line, "Signal T", 8) == 0) {
    if (value_len >= 2 && value[1] == 'o') s->sample_type = MUS_BDOUBLE;
    else if (value_len >= 2 && value[1] == 'l') s->sample_type = MUS_BFLOAT;
  } else if (strncmp(line, "Fixed Po", 8) == 0) {
    if (value_len >= 2 && value[1] == '8') s->sample_type = MUS_BYTE;
  }
  return false;
}

int read_comdisco_header(const char *name, int fd)
{
  hdr.true_file_length = file_length(fd);
  hdr.chans = 1;
  comdisco_state s = {0, -1, MUS_BSHORT, false, false, 0};

  char line[COMDISCO_LINE + 1];
  int len = 0;
  mus_long_t line_start = COMDISCO_START;
  unsigned char *block = hdr.hdrbuf;
  bool done = false;
  for (mus_long_t offset = COMDISCO_START; !done; offset += HDRBUFSIZE) {
    if (offset - COMDISCO_START >= COMDISCO_MAX_HEADER)
      return mus_error(MUS_HEADER_READ_FAILED, "%s: no $DATA BINARY field?", name);
    mus_long_t got = header_read_at(fd, offset, block, HDRBUFSIZE);
    if (got <= 0) return mus_error(MUS_HEADER_READ_FAILED, "%s: no $DATA BINARY field?", name);
    for (mus_long_t i = 0; i < got && !done; i++) {
      if (block[i] != '\n') {
        if (len < COMDISCO_LINE) line[len++] = static_cast<char>(block[i]);
        continue;
      }
      line[len] = '\0';
      done = comdisco_line(&s, line, len, line_start, offset + i + 1);
      len = 0;
      line_start = offset + i + 1;
    }
    if (!done && got < HDRBUFSIZE) return mus_error(MUS_HEADER_READ_FAILED, "%s comdisco header truncated?", name);
  }

  if (s.srate <= 0) return mus_error(MUS_HEADER_READ_FAILED, "%s: srate == 0", name);
  hdr.srate = s.srate;
  /* Samples written as text cannot be decoded as numbers. */
  hdr.sample_type = s.ascii ? MUS_UNKNOWN_SAMPLE : s.sample_type;
  mus_long_t room = (hdr.true_file_length - hdr.data_location) / mus_bytes_per_sample(hdr.sample_type);
  hdr.data_size = (s.count >= 0 && s.count <= room) ? s.count : room;
  return 0;
}

/* ---------------------------------------------------------------- snack SMP */

enum { SNACK_HEADER = 1024, SNACK_TEXT = 10 };

int read_snack_smp_header(const char *name, int fd)
{
  hdr.true_file_length = file_length(fd);
  hdr.data_location = SNACK_HEADER;
  hdr.chans = 1;
  hdr.srate = 8000;
  hdr.sample_type = MUS_LSHORT;
  if (header_closing_checks(name, HEADER_CHECK_LOCATION, nullptr) != 0) return -1;

  unsigned char text[SNACK_HEADER - SNACK_TEXT];
  mus_long_t got = header_read_at(fd, SNACK_TEXT, text, static_cast<int>(sizeof(text)));
  int len = got > 0 ? static_cast<int>(got) : 0;
  for (int pos = 0; pos < len;) {
    int end = pos;
    while (end < len && text[end] != '\n') end++;
    const unsigned char *l = text + pos;
    int line_len = end - pos;
    const unsigned char *equals = static_cast<const unsigned char *>(memchr(l, '=', static_cast<size_t>(line_len)));
    int value_at = equals ? static_cast<int>(equals - l) + 1 : line_len;
    if (line_len >= 5 && memcmp(l, "sftot", 5) == 0) scan_int12(l, line_len, value_at, &hdr.srate);
    else if (line_len >= 6 && memcmp(l, "nchans", 6) == 0) scan_int12(l, line_len, value_at, &hdr.chans);
    else if (line_len >= 9 && memcmp(l, "msb", 3) == 0 && memcmp(l + 4, "first", 5) == 0) hdr.sample_type = MUS_BSHORT;
    pos = end + 1;
  }
  if (hdr.chans < 1) return mus_error(MUS_HEADER_READ_FAILED, "%s: chans = %d?", name, hdr.chans);
  return data_to_end(name);
}

/* ---------------------------------------------------------------- Portable Voice Format */

int read_pvf_header(const char *name, int fd)
{
  const unsigned char *b = hdr.hdrbuf;
  int n = hdr.hdrbuf_bytes;
  if (b[4] != '\n') return mus_error(MUS_HEADER_READ_FAILED, "PVF header messed up");
  hdr.type_specifier = mus_char_to_uninterpreted_int(b);

  int chans = 0, srate = -1, bits = 0;
  int pos = scan_int12(b, n, 5, &chans);
  if (pos >= 0) pos = scan_int12(b, n, pos, &srate);
  if (pos >= 0) scan_int12(b, n, pos, &bits);
  hdr.chans = chans < 1 ? 1 : chans;
  hdr.srate = srate < 0 ? 8000 : srate;
  if (bits < 8) bits = 8;

  int newline = 6;
  while (newline < n && b[newline] != '\n') newline++;
  if (newline >= n) return mus_error(MUS_HEADER_READ_FAILED, "%s PVF header bad data location", name);
  hdr.data_location = newline + 1;
  if (match_four_chars(b, "PVF2")) return mus_error(MUS_HEADER_READ_FAILED, "%s PVF header unknown sample type", name);
  hdr.sample_type = bits == 16 ? MUS_BSHORT : bits == 8 ? MUS_BYTE : MUS_BINT;
  hdr.true_file_length = file_length(fd);
  return data_to_end(name);
}

/* ---------------------------------------------------------------- ESPS */

enum {
  ESPS_MAGIC = 27162,
  ESPS_COUNTS = 132,            /* doubles, floats, longs, shorts, bytes per record */
  ESPS_FIELDS = 333,            /* where the generic header items begin */
  ESPS_MAX_FIELDS = 65536,      /* how far the items are searched */
  ESPS_VALUE_AFTER_NAME = 18    /* the name (12 bytes with its zero), a count (4) and a type (2) */
};

int read_esps_header(const char *name, int fd)
{
  const unsigned char *b = hdr.hdrbuf;
  bool little = mus_char_to_bint(b + 16) != ESPS_MAGIC;
  hdr.little_endian = little;
  auto word = [little](const unsigned char *p) { return little ? mus_char_to_lint(p) : mus_char_to_bint(p); };

  hdr.true_file_length = file_length(fd);
  hdr.data_location = word(b + 8);
  hdr.chans = 1;
  hdr.srate = 8000;
  hdr.sample_type = MUS_UNKNOWN_SAMPLE;
  /* The record layout: as many channels as values of the one type it holds. */
  int doubles = word(b + ESPS_COUNTS), floats = word(b + ESPS_COUNTS + 4);
  int shorts = word(b + ESPS_COUNTS + 12), bytes = word(b + ESPS_COUNTS + 16);
  if (shorts > 0) {
    hdr.sample_type = little ? MUS_LSHORT : MUS_BSHORT;
    hdr.chans = shorts;
  } else if (doubles > 0) {
    hdr.sample_type = little ? MUS_LDOUBLE_UNSCALED : MUS_BDOUBLE_UNSCALED;
    hdr.chans = doubles;
  } else if (floats > 0) {
    hdr.sample_type = little ? MUS_LFLOAT_UNSCALED : MUS_BFLOAT_UNSCALED;
    hdr.chans = floats;
  } else if (bytes > 0) {
    hdr.sample_type = MUS_BYTE;
    hdr.chans = bytes;
  }

  if (hdr.true_file_length <= ESPS_FIELDS) return mus_error(MUS_HEADER_READ_FAILED, "%s esps header: ran off end of file", name);
  mus_long_t end = hdr.data_location;
  if (end > hdr.true_file_length) end = hdr.true_file_length;
  if (end > ESPS_FIELDS + ESPS_MAX_FIELDS) end = ESPS_FIELDS + ESPS_MAX_FIELDS;
  if (end > ESPS_FIELDS) {
    int len = static_cast<int>(end - ESPS_FIELDS);
    unsigned char *fields = static_cast<unsigned char *>(malloc(static_cast<size_t>(len)));
    if (!fields) return mus_error(MUS_MEMORY_ALLOCATION_FAILED, "%s: esps header buffer allocation failed", name);
    mus_long_t got = header_read_at(fd, ESPS_FIELDS, fields, len);
    if (got <= 0) {
      free(fields);
      return mus_error(MUS_HEADER_READ_FAILED, "%s esps header: ran off end of file", name);
    }
    for (mus_long_t i = 0; i + 11 <= got; i++) {
      if (memcmp(fields + i, "record_freq", 11) != 0) continue;
      if (i + ESPS_VALUE_AFTER_NAME + 8 <= got) {
        const unsigned char *v = fields + i + ESPS_VALUE_AFTER_NAME;
        double rate = little ? mus_char_to_ldouble(v) : mus_char_to_bdouble(v);
        if (!(rate >= 0.0 && rate < 2147483648.0)) {
          free(fields);
          return mus_error(MUS_HEADER_READ_FAILED, "%s: srate = %g?", name, rate);
        }
        hdr.srate = static_cast<int>(rate);
      }
      break;
    }
    free(fields);
  }
  return data_to_end(name);
}
