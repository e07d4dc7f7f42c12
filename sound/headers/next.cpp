/* NeXT/Sun ".snd" headers, and BICSF headers that hide inside them.
 *
 * Magic ".snd" (or ".sd" and a zero byte) at 0; every field is big-endian:
 *   4 data location, 8 data size in bytes, 12 encoding, 16 sampling rate, 20 channels,
 *   24 up to the data: a text comment.
 * BICSF: the same first 28 bytes, then the IRCAM magic 0x0001A364 at 28, the samples at 1024,
 *   the encoding again at 40 and a chain of tagged blocks from 44 ("COMM" is the comment).
 * Sets type_specifier, data_location, data_size, original_sample_type, sample_type, srate, chans,
 * true_file_length, comment_start/comment_end; header_type becomes MUS_BICSF for the variant.
 */
#include "../mus_private.h"

enum { NEXT_MIN_LOCATION = 24, BICSF_MAGIC = 0x0001A364, BICSF_LOCATION = 1024 };

/* Files this long have outgrown the 32-bit size field, whatever it says. */
static const mus_long_t NEXT_SIZE_UNRELIABLE = 2147483649LL;

static int next_sample_type(int encoding)
{
  switch (encoding) {
    case 1:  return MUS_MULAW;
    case 2:  return MUS_BYTE;
    case 3:  return MUS_BSHORT;
    case 4:  return MUS_B24INT;
    case 5:  return MUS_BINT;
    case 6:  return MUS_BFLOAT;
    case 7:  return MUS_BDOUBLE;
    case 18: return MUS_BSHORT; /* emphasized: the samples are plain shorts */
    case 27: return MUS_ALAW;
    /* 30 to 43 are this library's own additions to the NeXT set */
    case 30: return MUS_LINT;
    case 31: return MUS_LFLOAT;
    case 32: return MUS_BINTN;
    case 33: return MUS_LINTN;
    case 34: return MUS_LDOUBLE;
    case 35: return MUS_ULSHORT;
    case 36: return MUS_UBSHORT;
    case 37: return MUS_LFLOAT_UNSCALED;
    case 38: return MUS_BFLOAT_UNSCALED;
    case 39: return MUS_LDOUBLE_UNSCALED;
    case 40: return MUS_BDOUBLE_UNSCALED;
    case 41: return MUS_LSHORT;
    case 42: return MUS_L24INT;
    case 43: return MUS_UBYTE;
    default: return MUS_UNKNOWN_SAMPLE;
  }
}

/* The text between the fixed fields and the samples: it starts at the first non-blank byte
 * and runs to the byte before the samples. Only the first block is scanned. */
static void read_next_comment(void)
{
  mus_long_t last = hdr.data_location - 1;
  if (last < 25) return;
  for (mus_long_t i = NEXT_MIN_LOCATION; i <= last && i < hdr.hdrbuf_bytes; i++) {
    if (hdr.hdrbuf[i] == ' ') continue;
    if (hdr.hdrbuf[i] != 0) {
      hdr.comment_start = i;
      hdr.comment_end = last;
    }
    return;
  }
}

/* The BICSF block chain between 44 and the samples: 4-byte id, 32-bit size, then size bytes.
 * Every step moves forward by at least 9 bytes, so the chain ends within the header. */
static int read_bicsf_chain(const char *name, int fd)
{
  unsigned char block[8];
  for (mus_long_t offset = 44; offset < hdr.data_location;) {
    if (header_read_at(fd, offset, block, 8) != 8)
      return mus_error(MUS_HEADER_READ_FAILED, "%s bicsf header: chunks confused at %d", name, (int)offset);
    int size = mus_char_to_bint(block + 4);
    if (size <= 0 || mus_char_to_uninterpreted_int(block) == 0) break;
    if (match_four_chars(block, "COMM")) {
      hdr.comment_start = offset + 8;
      hdr.comment_end = offset + size + 7;
      /* a comment that claims more than the header holds stops where the samples begin */
      if (hdr.comment_end >= hdr.data_location) hdr.comment_end = hdr.data_location - 1;
      break;
    }
    offset += (mus_long_t)size + 8;
  }
  return 0;
}

int read_next_header(const char *name, int fd)
{
  const unsigned char *buf = hdr.hdrbuf;
  hdr.type_specifier = mus_char_to_uninterpreted_int(buf);
  mus_long_t location = mus_char_to_ubint(buf + 4);
  if (location < NEXT_MIN_LOCATION)
    return mus_error(MUS_HEADER_READ_FAILED, "%s: data location: %lld?", name, (long long)location);
  hdr.data_location = location;

  bool bicsf = hdr.hdrbuf_bytes >= 32 && mus_char_to_ubint(buf + 28) == BICSF_MAGIC;
  if (bicsf) {
    hdr.header_type = MUS_BICSF;
    hdr.type_specifier = mus_char_to_uninterpreted_int(buf + 28);
    hdr.data_location = BICSF_LOCATION;
  }

  hdr.original_sample_type = mus_char_to_bint(buf + 12);
  hdr.sample_type = next_sample_type(hdr.original_sample_type);
  hdr.srate = mus_char_to_bint(buf + 16);
  hdr.chans = mus_char_to_bint(buf + 20);
  hdr.true_file_length = header_file_length(fd);

  /* A size that is absent (0), unknown (0xFFFFFFFF) or beyond the file means "to the end".
   * The end is counted from where the samples really start, which for BICSF is 1024. */
  mus_long_t size = mus_char_to_ubint(buf + 8);
  if (size < 25 || size > hdr.true_file_length || hdr.true_file_length >= NEXT_SIZE_UNRELIABLE)
    size = hdr.true_file_length - hdr.data_location;
  hdr.data_size = size;

  if (bicsf) {
    if (hdr.hdrbuf_bytes >= 44) {
      hdr.original_sample_type = mus_char_to_bint(buf + 40);
      switch (hdr.original_sample_type) {
        case 8: hdr.sample_type = MUS_BDOUBLE; break;
        case 4: hdr.sample_type = MUS_BFLOAT; break;
        case 2: hdr.sample_type = MUS_BSHORT; break;
        default: break; /* the sample type of the NeXT encoding stands */
      }
    }
    if (read_bicsf_chain(name, fd) != 0) return -1;
  } else {
    read_next_comment();
  }

  if (hdr.chans < 1)
    return mus_error(MUS_HEADER_READ_FAILED, "%s: chans = %d?", name, hdr.chans);
  return header_closing_checks(name, HEADER_CHECK_LOCATION | HEADER_CONVERT, nullptr);
}
