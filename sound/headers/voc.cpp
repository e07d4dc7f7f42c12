/* Creative Voice (VOC) headers.
 *
 * Magic "Creative" at 0 ("Creative Voice File" and 0x1A); the first block's offset is the
 * little-endian 16-bit value at 20. Each block: type byte, 24-bit little-endian length, then
 * length bytes. Block types read:
 *   1 sound data: time constant byte, codec byte, then the samples (length - 2 bytes);
 *   9 sound data, new format: 32-bit rate, bits, channels, 16-bit codec, 4 reserved bytes,
 *     then the samples (length - 12 bytes);
 *   8 extended: 16-bit time constant, packing byte, mode byte (stereo when non-zero); it sets
 *     rate and channels for the type 1 block that follows;
 *   5 text: the comment; 0 ends the file.
 * Sets sample_type, chans, srate, original_sample_type (the codec), data_location, data_size,
 * true_file_length, comment_start/comment_end.
 */
#include <string.h>

#include "../mus_private.h"

enum {
  VOC_END = 0, VOC_SOUND = 1, VOC_TEXT = 5, VOC_EXTENDED = 8, VOC_SOUND_NEW = 9,
  VOC_BLOCK_HEADER = 4,
  VOC_SOUND_FIELDS = 2,     /* time constant, codec */
  VOC_EXTENDED_FIELDS = 4,  /* time constant (2), packing, mode */
  VOC_SOUND_NEW_FIELDS = 12 /* rate (4), bits, channels, codec (2), reserved (4) */
};

static int voc_no_data(const char *name)
{
  return mus_error(MUS_HEADER_READ_FAILED, "%s: no data(type 1 or 9) chunk?", name);
}

static int voc_ran_off(const char *name)
{
  return mus_error(MUS_HEADER_READ_FAILED, "%s voc header: ran off end of file", name);
}

/* Walks the blocks up to the first one with samples. Returns 0, or -1 after an error. */
static int read_voc_blocks(const char *name, int fd, mus_long_t offset)
{
  /* A type 8 block speaks for the type 1 block after it: the time constant of that block is
   * then only a rounded echo of the one per channel, and is not used. */
  bool extended = false;
  unsigned char block[VOC_BLOCK_HEADER + VOC_SOUND_NEW_FIELDS];
  while (true) {
    if (offset >= hdr.true_file_length) return voc_no_data(name);
    memset(block, 0, sizeof(block));
    mus_long_t got = header_read_at(fd, offset, block, (int)sizeof(block));
    if (got <= 0) return voc_ran_off(name);
    int type = block[0];
    if (type == VOC_END) return voc_no_data(name);
    if (got < VOC_BLOCK_HEADER) return voc_ran_off(name);
    mus_long_t length = mus_char_to_ulshort(block + 1) + 65536 * (mus_long_t)block[3];

    switch (type) {
      case VOC_SOUND:
        if (got < VOC_BLOCK_HEADER + VOC_SOUND_FIELDS) return voc_ran_off(name);
        hdr.data_location = offset + VOC_BLOCK_HEADER + VOC_SOUND_FIELDS;
        hdr.data_size = length - VOC_SOUND_FIELDS;
        if (!extended) hdr.srate = 1000000 / (256 - block[4]);
        hdr.original_sample_type = block[5];
        if (block[5] != 0) hdr.sample_type = MUS_UNKNOWN_SAMPLE;
        return 0;

      case VOC_SOUND_NEW: {
        if (got < VOC_BLOCK_HEADER + VOC_SOUND_NEW_FIELDS) return voc_ran_off(name);
        hdr.data_location = offset + VOC_BLOCK_HEADER + VOC_SOUND_NEW_FIELDS;
        hdr.data_size = length - VOC_SOUND_NEW_FIELDS;
        hdr.srate = mus_char_to_lint(block + 4);
        int bits = block[8];
        hdr.chans = block[9] == 0 ? 1 : block[9];
        int codec = mus_char_to_ulshort(block + 10);
        hdr.original_sample_type = codec;
        if (bits == 16)
          hdr.sample_type = MUS_LSHORT;
        else if (bits == 8)
          hdr.sample_type = codec == 7 ? MUS_MULAW : (codec == 6 ? MUS_ALAW : MUS_UBYTE);
        else
          hdr.sample_type = MUS_UNKNOWN_SAMPLE;
        return 0;
      }

      case VOC_EXTENDED: {
        if (got < VOC_BLOCK_HEADER + VOC_EXTENDED_FIELDS) return voc_ran_off(name);
        /* the time constant is 65536 - 256000000 / (channels * rate), an unsigned 16-bit value */
        int time_constant = mus_char_to_ulshort(block + 4);
        hdr.chans = block[7] != 0 ? 2 : 1;
        hdr.srate = 256000000 / (hdr.chans * (65536 - time_constant));
        if (block[6] != 0) hdr.sample_type = MUS_UNKNOWN_SAMPLE;
        extended = true;
        break;
      }

      case VOC_TEXT:
        hdr.comment_start = offset + VOC_BLOCK_HEADER;
        hdr.comment_end = offset + length + 3;
        break;

      default:
        break;
    }
    offset += VOC_BLOCK_HEADER + length;
  }
}

int read_voc_header(const char *name, int fd)
{
  hdr.sample_type = MUS_UBYTE;
  hdr.chans = 1;
  hdr.true_file_length = header_file_length(fd);
  mus_long_t first = mus_char_to_ulshort(hdr.hdrbuf + 20);
  if (first > hdr.true_file_length)
    return mus_error(MUS_HEADER_READ_FAILED, "%s: block location %lld > file length: %lld", name,
                     (long long)first, (long long)hdr.true_file_length);
  if (read_voc_blocks(name, fd, first) != 0) return -1;

  /* A size that does not fit the file, or that covers less than a tenth of it (the sound goes
   * on in further blocks), is replaced by everything from the first sample to the end. */
  if (hdr.data_size > hdr.true_file_length || hdr.data_size * 10 < hdr.true_file_length) {
    hdr.data_size = hdr.true_file_length - hdr.data_location;
    if (hdr.data_size < 0)
      return mus_error(MUS_HEADER_READ_FAILED, "%s: data_size = %lld?", name, (long long)hdr.data_size);
  }
  return header_closing_checks(name, HEADER_CONVERT, nullptr);
}
