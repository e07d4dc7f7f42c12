/* IRCAM (Berkeley/IRCAM/CARL) headers.
 *
 * Magic 0x0001A364, 0x0002A364, 0x0003A364 or 0x0004A364 in either byte order at 0. The header
 * is little-endian when its magic reads 0x0001A364 (VAX) or 0x0003A364 (MIPS) little-endian:
 *   4 sampling rate (32-bit float), 8 channels, 12 encoding, 16 the code blocks (code 2 is the
 *   comment); the header is always 1024 bytes and the samples fill the rest of the file.
 * Sets little_endian, type_specifier, data_location, data_size, srate, chans,
 * original_sample_type, sample_type, true_file_length, comment_start/comment_end.
 */
#include "../mus_private.h"

enum { IRCAM_HEADER_BYTES = 1024, IRCAM_BLOCKS = 16, IRCAM_COMMENT = 2 };

static int ircam_sample_type(int encoding, bool little, unsigned int magic)
{
  switch (encoding) {
    case 1:       return MUS_BYTE;
    case 2:       return little ? MUS_LSHORT : MUS_BSHORT;
    case 3:       return little ? MUS_L24INT : MUS_B24INT;
    /* VAX files keep their floats in the range of shorts */
    case 4:       return little ? (magic == 0x0001A364 ? MUS_LFLOAT_UNSCALED : MUS_LFLOAT) : MUS_BFLOAT;
    case 8:       return little ? MUS_LDOUBLE : MUS_BDOUBLE;
    case 0x10001: return MUS_ALAW;
    case 0x20001: return MUS_MULAW;
    case 0x40004: return little ? MUS_LINT : MUS_BINT;
    default:      return MUS_UNKNOWN_SAMPLE;
  }
}

/* The code blocks between 16 and 1024: a 16-bit code, a 16-bit total size, then the block.
 * The walk reads the header once and steps through it; a block size of at least 1 makes
 * every step advance, and the walk stops at the end of the header. */
static int read_ircam_blocks(const char *name, int fd)
{
  unsigned char header[IRCAM_HEADER_BYTES];
  mus_long_t got = header_read_at(fd, 0, header, IRCAM_HEADER_BYTES);
  int offset = IRCAM_BLOCKS;
  while (true) {
    if (got < offset + 4)
      return mus_error(MUS_HEADER_READ_FAILED, "%s ircam header: chunks confused at %d", name, offset);
    int code = hdr.little_endian ? mus_char_to_lshort(header + offset) : mus_char_to_bshort(header + offset);
    int size = hdr.little_endian ? mus_char_to_lshort(header + offset + 2) : mus_char_to_bshort(header + offset + 2);
    if (code == IRCAM_COMMENT) {
      hdr.comment_start = offset + 4;
      hdr.comment_end = offset + size + 3;
      /* a comment cannot reach into the samples */
      if (hdr.comment_end >= IRCAM_HEADER_BYTES) hdr.comment_end = IRCAM_HEADER_BYTES - 1;
      return 0;
    }
    if (code <= 0 || size <= 0 || offset + size >= IRCAM_HEADER_BYTES) return 0;
    offset += size;
  }
}

int read_ircam_header(const char *name, int fd)
{
  const unsigned char *buf = hdr.hdrbuf;
  unsigned int magic = mus_char_to_ulint(buf);
  hdr.little_endian = magic == 0x0001A364 || magic == 0x0003A364;
  bool little = hdr.little_endian;
  hdr.type_specifier = mus_char_to_uninterpreted_int(buf);
  hdr.data_location = IRCAM_HEADER_BYTES;
  hdr.true_file_length = header_file_length(fd);
  hdr.data_size = hdr.true_file_length - IRCAM_HEADER_BYTES;

  /* The rate is a float: only what an int can hold becomes a rate. */
  float rate = little ? mus_char_to_lfloat(buf + 4) : mus_char_to_bfloat(buf + 4);
  if (!(rate >= 0.0f && rate < 2147483648.0f))
    return mus_error(MUS_HEADER_READ_FAILED, "%s: srate = %g?", name, (double)rate);
  hdr.srate = (int)rate;
  hdr.chans = little ? mus_char_to_lint(buf + 8) : mus_char_to_bint(buf + 8);
  hdr.original_sample_type = little ? mus_char_to_lint(buf + 12) : mus_char_to_bint(buf + 12);
  hdr.sample_type = ircam_sample_type(hdr.original_sample_type, little, magic);

  if (read_ircam_blocks(name, fd) != 0) return -1;
  if (hdr.chans < 1)
    return mus_error(MUS_HEADER_READ_FAILED, "%s: chans = %d?", name, hdr.chans);
  /* a file shorter than its 1024-byte header holds no samples at all */
  return header_closing_checks(name, HEADER_CHECK_LOCATION | HEADER_CONVERT, nullptr);
}
