/* NIST SPHERE headers.
 *
 * Magic "NIST" at 0 ("NIST_1A\n"), then the header size as decimal text in bytes 8 to 15
 * (always 1024), then lines "name -type value" from 16 up to "end_head" or byte 1024.
 * The samples start at 1024. Fields used: sample_rate, channel_count, sample_count (per
 * channel), sample_n_bytes, sample_sig_bits, sample_byte_format ("01" little-endian, "10"
 * big-endian, "shortpack..." packed) and sample_coding (pcm, ulaw, alaw for 1-byte samples).
 * Sets data_location, data_size, srate, chans, sample_type, original_sample_type (2 for packed
 * files), true_file_length, comment_start/comment_end (the header text).
 */
#include <limits.h>
#include <string.h>

#include "../mus_private.h"

enum {
  NIST_HEADER_BYTES = 1024,
  NIST_FIELDS = 16,
  NIST_NAME_MAX = 79,  /* longest field name */
  NIST_VALUE_MAX = 79, /* a value must start within this many characters of its line */
  NIST_PACKED = 2      /* byte format of the packed ("shortpack") files */
};

static bool is_word(const unsigned char *p, int len, const char *word)
{
  return (size_t)len == strlen(word) && memcmp(p, word, len) == 0;
}

/* Where a line's value starts: after the '-' that begins the type and the blank that ends it;
 * -1 when the line has no value within its first 79 characters. */
static int nist_value_start(const unsigned char *line, int len)
{
  int i = 0;
  while (i < len && line[i] != '-') i++;
  while (i < len && line[i] != ' ') i++;
  while (i < len && line[i] == ' ') i++;
  return (i >= len || i > NIST_VALUE_MAX) ? -1 : i;
}

/* A field's value as a number: the decimal text after the type; 2 for the packed formats,
 * whose value is a word starting with 's'; 0 when there is none. Huge numbers saturate. */
static mus_long_t decode_nist_value(const unsigned char *line, int len)
{
  int i = nist_value_start(line, len);
  if (i < 0) return 0;
  if (line[i] == 's') return NIST_PACKED;
  bool negative = line[i] == '-';
  if (line[i] == '-' || line[i] == '+') i++;
  mus_long_t value = 0;
  for (; i < len && line[i] >= '0' && line[i] <= '9'; i++) {
    if (value > (INT64_MAX - 9) / 10) { value = INT64_MAX; break; }
    value = value * 10 + (line[i] - '0');
  }
  return negative ? -value : value;
}

static int clamp_to_int(mus_long_t value)
{
  return value > INT_MAX ? INT_MAX : (value < INT_MIN ? INT_MIN : (int)value);
}

/* The header size in bytes 8 to 15, as decimal text after blanks; 0 when there is none. */
static int nist_header_size(void)
{
  int end = hdr.hdrbuf_bytes < 16 ? hdr.hdrbuf_bytes : 16;
  int i = 8;
  while (i < end && (hdr.hdrbuf[i] == ' ' || hdr.hdrbuf[i] == '\t')) i++;
  int value = 0;
  for (; i < end && hdr.hdrbuf[i] >= '0' && hdr.hdrbuf[i] <= '9'; i++)
    value = value * 10 + (hdr.hdrbuf[i] - '0'); /* at most 8 digits: no overflow */
  return value;
}

int read_nist_header(const char *name, int fd)
{
  int size = nist_header_size();
  if (size != NIST_HEADER_BYTES)
    return mus_error(MUS_HEADER_READ_FAILED, "%s NIST data location: %d?", name, size);
  hdr.data_location = NIST_HEADER_BYTES;
  hdr.srate = 0;
  hdr.chans = 0;
  hdr.comment_start = NIST_FIELDS;
  hdr.comment_end = NIST_FIELDS;
  hdr.true_file_length = header_file_length(fd);

  /* The whole header at once: the first block is already here, the rest follows it. */
  unsigned char header[NIST_HEADER_BYTES];
  int got = hdr.hdrbuf_bytes;
  memcpy(header, hdr.hdrbuf, got);
  if (got == HDRBUFSIZE) {
    mus_long_t more = header_read_at(fd, HDRBUFSIZE, header + HDRBUFSIZE, NIST_HEADER_BYTES - HDRBUFSIZE);
    if (more > 0) got += (int)more;
  }

  mus_long_t samples_per_chan = 0;
  int bytes = 0, byte_format = 0;
  bool have_chans = false, linear_bytes = false, alaw = false;
  int pos = NIST_FIELDS;
  while (pos < NIST_HEADER_BYTES) {
    if (pos >= got) return mus_error(MUS_HEADER_READ_FAILED, "%s NIST header truncated?", name);
    const unsigned char *line = header + pos;
    int word = 0;
    while (pos + word < got && pos + word < NIST_HEADER_BYTES && line[word] != ' ' && line[word] != '\n' && line[word] != 0)
      word++;
    if (word > NIST_NAME_MAX) {
      hdr.header_type = MUS_RAW;
      hdr.sample_type = MUS_UNKNOWN_SAMPLE;
      return mus_error(MUS_UNKNOWN_HEADER_TYPE, "%s nist header: unreadable field (length = %d)?", name, word);
    }
    if (is_word(line, word, "end_head")) {
      hdr.comment_end = pos;
      break;
    }
    int len = word;
    while (pos + len < got && pos + len < NIST_HEADER_BYTES && line[len] != '\n') len++;
    if (pos + len >= got && got < NIST_HEADER_BYTES)
      return mus_error(MUS_HEADER_READ_FAILED, "%s NIST header truncated?", name);

    if (is_word(line, word, "sample_rate"))
      hdr.srate = clamp_to_int(decode_nist_value(line, len));
    else if (is_word(line, word, "channel_count")) {
      hdr.chans = clamp_to_int(decode_nist_value(line, len));
      have_chans = true;
    } else if (is_word(line, word, "sample_count"))
      samples_per_chan = decode_nist_value(line, len);
    else if (is_word(line, word, "sample_n_bytes"))
      bytes = clamp_to_int(decode_nist_value(line, len));
    else if (is_word(line, word, "sample_sig_bits")) {
      if (bytes == 0) bytes = clamp_to_int(decode_nist_value(line, len) / 8);
    } else if (is_word(line, word, "sample_byte_format"))
      byte_format = clamp_to_int(decode_nist_value(line, len));
    else if (is_word(line, word, "sample_coding")) {
      /* one-byte samples are μ-law unless the coding says linear or A-law */
      int v = nist_value_start(line, len);
      linear_bytes = v >= 0 && len - v >= 3 && memcmp(line + v, "pcm", 3) == 0;
      alaw = v >= 0 && len - v >= 4 && memcmp(line + v, "alaw", 4) == 0;
    }
    pos += len + 1;
  }

  /* A header without a channel count describes one channel; a stated count must be usable. */
  if (!have_chans) hdr.chans = 1;
  if (hdr.chans < 1)
    return mus_error(MUS_HEADER_READ_FAILED, "%s: chans = %d?", name, hdr.chans);

  /* sample_count counts the samples of one channel: the data hold that many for every channel.
   * A negative or overflowing product says nothing usable: the samples then run to the end. */
  mus_long_t data_size;
  if (samples_per_chan < 0 || bytes < 0 ||
      __builtin_mul_overflow(samples_per_chan, (mus_long_t)hdr.chans, &data_size) ||
      __builtin_mul_overflow(data_size, (mus_long_t)bytes, &data_size))
    data_size = hdr.true_file_length - hdr.data_location;
  hdr.data_size = data_size;

  if (byte_format == NIST_PACKED) {
    hdr.sample_type = MUS_UNKNOWN_SAMPLE;
    hdr.original_sample_type = NIST_PACKED;
    /* packed data are shorter than the samples they stand for: their size is not clamped */
    return header_closing_checks(name, HEADER_CHECK_LOCATION | HEADER_CONVERT, nullptr);
  }
  bool big = byte_format == 10;
  switch (bytes) {
    case 1: hdr.sample_type = linear_bytes ? MUS_BYTE : (alaw ? MUS_ALAW : MUS_MULAW); break;
    case 2: hdr.sample_type = big ? MUS_BSHORT : MUS_LSHORT; break;
    case 3: hdr.sample_type = big ? MUS_B24INT : MUS_L24INT; break;
    case 4: hdr.sample_type = big ? MUS_BINT : MUS_LINT; break;
    default: hdr.sample_type = MUS_BYTE; break;
  }
  return header_closing_checks(name, HEADER_CLAMP_SIZE | HEADER_CHECK_LOCATION | HEADER_CONVERT, nullptr);
}
