/* Apple Core Audio Format (CAFF) headers.
 *
 * Magic "caff" at 0, then chunks from 8, all big-endian: 4-byte type, 64-bit size, the body.
 *   "desc": 12 sampling rate (64-bit float), 20 format id ("lpcm", "ulaw", "alaw"),
 *           24 format flags (bit 0 float, bit 1 little-endian), 36 channels, 40 bits per channel.
 *   "data": a 4-byte edit count at 12, then the samples from 16; a size of -1 means "to the end".
 * Sets srate, chans, sample_type, original_sample_type (the format id as 4 raw bytes),
 * data_location, data_size, update_framples_location, true_file_length.
 */
#include "../mus_private.h"

enum {
  CAFF_FIRST_CHUNK = 8,
  CAFF_CHUNK_HEADER = 12,
  CAFF_DESC_BYTES = 44,   /* chunk header and the description up to the bits per channel */
  CAFF_EDIT_COUNT = 4,    /* precedes the samples inside the data chunk */
  CAFF_FLOAT = 1,
  CAFF_LITTLE_ENDIAN = 2
};

/* The sample type of an "lpcm" description, or 0 when it is not one we decode. */
static int caff_lpcm_sample_type(int flags, int bits)
{
  bool little = (flags & CAFF_LITTLE_ENDIAN) != 0;
  if (flags & CAFF_FLOAT) {
    switch (bits) {
      case 32: return little ? MUS_LFLOAT : MUS_BFLOAT;
      case 64: return little ? MUS_LDOUBLE : MUS_BDOUBLE;
      default: return MUS_UNKNOWN_SAMPLE;
    }
  }
  switch (bits) {
    case 8:  return MUS_BYTE;
    case 16: return little ? MUS_LSHORT : MUS_BSHORT;
    case 24: return little ? MUS_L24INT : MUS_B24INT;
    case 32: return little ? MUS_LINTN : MUS_BINTN;
    default: return MUS_UNKNOWN_SAMPLE;
  }
}

static int read_caff_desc(const char *name, const unsigned char *desc)
{
  /* The rate is a double: only what an int can hold becomes a rate. */
  double rate = mus_char_to_bdouble(desc + 12);
  if (!(rate >= 0.0 && rate < 2147483648.0))
    return mus_error(MUS_HEADER_READ_FAILED, "%s: srate = %g?", name, rate);
  hdr.srate = (int)rate;
  hdr.original_sample_type = mus_char_to_uninterpreted_int(desc + 20);
  int flags = mus_char_to_bint(desc + 24);
  hdr.chans = mus_char_to_bint(desc + 36);
  int bits = mus_char_to_bint(desc + 40);

  if (match_four_chars(desc + 20, "alaw"))
    hdr.sample_type = MUS_ALAW;
  else if (match_four_chars(desc + 20, "ulaw"))
    hdr.sample_type = MUS_MULAW;
  else if (match_four_chars(desc + 20, "lpcm"))
    hdr.sample_type = caff_lpcm_sample_type(flags, bits);
  else
    hdr.sample_type = MUS_UNKNOWN_SAMPLE;
  if (hdr.sample_type == MUS_UNKNOWN_SAMPLE)
    return mus_error(MUS_UNKNOWN_SAMPLE_TYPE, "%s: unknown sample type", name);
  if (hdr.chans < 1)
    return mus_error(MUS_HEADER_READ_FAILED, "%s: chans = %d?", name, hdr.chans);
  return 0;
}

int read_caff_header(const char *name, int fd)
{
  hdr.sample_type = MUS_UNKNOWN_SAMPLE;
  hdr.srate = 0;
  hdr.chans = 0;
  hdr.data_size = 0;
  hdr.true_file_length = header_file_length(fd);
  bool have_desc = false;

  unsigned char chunk[CAFF_DESC_BYTES];
  mus_long_t offset = CAFF_FIRST_CHUNK;
  while (true) {
    mus_long_t got = header_read_at(fd, offset, chunk, CAFF_CHUNK_HEADER);
    if (got != CAFF_CHUNK_HEADER) break;
    mus_long_t size = mus_char_to_blong(chunk + 4);
    if (match_four_chars(chunk, "data")) {
      hdr.data_location = offset + CAFF_CHUNK_HEADER + CAFF_EDIT_COUNT;
      hdr.update_framples_location = offset + 4;
      /* The chunk size counts the edit count too; below 1 it is unknown (a stream): the samples
       * then run to the end of the file. */
      if (size < 1)
        hdr.data_size = hdr.true_file_length - hdr.data_location;
      else
        hdr.data_size = size < CAFF_EDIT_COUNT ? 0 : size - CAFF_EDIT_COUNT;
      break;
    }
    if (size < 0) break;
    if (match_four_chars(chunk, "desc")) {
      if (header_read_at(fd, offset, chunk, CAFF_DESC_BYTES) != CAFF_DESC_BYTES) break;
      if (read_caff_desc(name, chunk) != 0) return -1;
      have_desc = true;
    }
    /* the next chunk must lie within the file; a size that would pass its end stops the walk
     * before the sum can overflow */
    if (size >= hdr.true_file_length - offset - CAFF_CHUNK_HEADER) break;
    offset += size + CAFF_CHUNK_HEADER;
  }

  /* without a description the samples cannot be decoded */
  if (!have_desc)
    return mus_error(MUS_UNKNOWN_SAMPLE_TYPE, "%s: unknown sample type", name);
  return header_closing_checks(name, HEADER_CLAMP_SIZE | HEADER_CHECK_LOCATION | HEADER_CONVERT, nullptr);
}
