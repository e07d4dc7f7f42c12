/* AIFF, AIFC and 8SVX/16SV: the big-endian IFF family that starts with "FORM".
 *
 * "FORM" size "AIFF"/"AIFC" then chunks of id, 32-bit size, data and a pad byte after an odd size.
 * Sets channels, frames, width and the 80-bit rate from "COMM" (AIFC: the compression code too),
 * the samples from "SSND", markers from "MARK", base note, detune and the two loops from "INST",
 * the main comment from an "APPL" chunk signed "ZUK ", and up to four auxiliary comments from
 * "ANNO", "AUTH", "NAME" and "COMT".
 *
 * "FORM" size "8SVX"/"16SV": rate and compression from "VHDR", channels from "CHAN", the comment
 * from "ANNO"/"NAME", the samples from "BODY".
 */
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "../mus_private.h"

enum { IFF_CHUNK_READ = 32 };


/* End offset of a text chunk, never past the file's last byte. */
static mus_long_t text_end_within_file(mus_long_t offset, mus_long_t size)
{
  mus_long_t end = offset + size + 7;
  return end < hdr.true_file_length ? end : hdr.true_file_length - 1;
}

/* ---------------------------------------------------------------- COMM fields */

static int sample_type_of_width(int rounded_bits)
{
  switch (rounded_bits) {
  case 8: return MUS_BYTE;
  case 16: return MUS_BSHORT;
  case 24: return MUS_B24INT;
  case 32: return MUS_BINT;
  case 64: return MUS_BDOUBLE;
  default: return MUS_UNKNOWN_SAMPLE;
  }
}

/* The 80-bit IEEE extended sampling rate. False when it is not a number, infinite, or outside the
 * int range: such a rate has no integer value to truncate to. */
static bool extended_to_rate(const unsigned char *p, int *rate)
{
  bool negative = (p[0] & 0x80) != 0;
  int exponent = ((p[0] & 0x7F) << 8) | p[1];
  unsigned int high = mus_char_to_ubint(p + 2), low = mus_char_to_ubint(p + 6);
  if (exponent == 0 && high == 0 && low == 0) {
    *rate = 0;
    return true;
  }
  if (exponent == 0x7FFF) return false; /* infinity or not a number */
  double value = ldexp(static_cast<double>(high), exponent - 16383 - 31) +
                 ldexp(static_cast<double>(low), exponent - 16383 - 63);
  if (negative) value = -value;
  if (!(value < 2147483648.0 && value > -2147483649.0)) return false;
  *rate = static_cast<int>(value);
  return true;
}

/* The same value for a message, infinities and not-a-number included. */
static double extended_to_double(const unsigned char *p)
{
  int exponent = ((p[0] & 0x7F) << 8) | p[1];
  if (exponent == 0x7FFF) {
    bool fraction = (mus_char_to_ubint(p + 2) & 0x7FFFFFFFu) != 0 || mus_char_to_ubint(p + 6) != 0;
    if (fraction) return NAN;
    return (p[0] & 0x80) ? -INFINITY : INFINITY;
  }
  double value = ldexp(static_cast<double>(mus_char_to_ubint(p + 2)), exponent - 16383 - 31) +
                 ldexp(static_cast<double>(mus_char_to_ubint(p + 6)), exponent - 16383 - 63);
  return (p[0] & 0x80) ? -value : value;
}

/* The AIFC compression code at c (COMM offset 26) applied to the width's sample type. */
static void apply_compression(const unsigned char *c)
{
  if (match_four_chars(c, "NONE") || match_four_chars(c, "twos")) return;
  hdr.original_sample_type = mus_char_to_uninterpreted_int(c);
  if (match_four_chars(c, "ALAW") || match_four_chars(c, "alaw")) hdr.sample_type = MUS_ALAW;
  else if (match_four_chars(c, "ULAW") || match_four_chars(c, "ulaw")) hdr.sample_type = MUS_MULAW;
  else if (match_four_chars(c, "FL32") || match_four_chars(c, "fl32")) hdr.sample_type = MUS_BFLOAT;
  else if (match_four_chars(c, "fl64")) hdr.sample_type = MUS_BDOUBLE;
  else if (match_four_chars(c, "in32")) hdr.sample_type = MUS_BINT;
  else if (match_four_chars(c, "in24")) hdr.sample_type = MUS_B24INT;
  else if (match_four_chars(c, "sowt") || match_four_chars(c, "ni23")) {
    if (hdr.sample_type == MUS_BSHORT) hdr.sample_type = MUS_LSHORT;
    else if (hdr.sample_type == MUS_B24INT) hdr.sample_type = MUS_L24INT;
    else if (hdr.sample_type == MUS_BINT) hdr.sample_type = MUS_LINT;
  } else if (match_four_chars(c, "raw ")) {
    if (hdr.sample_type == MUS_BSHORT) hdr.sample_type = MUS_UBSHORT;
    else if (hdr.sample_type == MUS_BYTE) hdr.sample_type = MUS_UBYTE;
  } else if (match_four_chars(c, "ima4")) {
    hdr.block_align = 34;
    hdr.original_sample_type = 99;
  } else {
    hdr.sample_type = MUS_UNKNOWN_SAMPLE;
  }
}

/* ---------------------------------------------------------------- markers */

static void free_markers(void)
{
  free(hdr.marker_ids);
  free(hdr.marker_positions);
  hdr.marker_ids = hdr.marker_positions = nullptr;
  hdr.markers = hdr.markers_size = 0;
}

/* The MARK chunk at offset, of size bytes. Only markers whose id and position lie inside both the
 * chunk and the file are taken; `markers` counts the entries that were really read. */
static int read_markers(const char *name, int fd, mus_long_t offset, mus_long_t size, int count)
{
  if (count > hdr.markers_size) {
    int *ids = static_cast<int *>(calloc(static_cast<size_t>(count), sizeof(int)));
    int *positions = static_cast<int *>(calloc(static_cast<size_t>(count), sizeof(int)));
    if (!ids || !positions) {
      free(ids);
      free(positions);
      return mus_error(MUS_MEMORY_ALLOCATION_FAILED, "%s: can't allocate %d markers", name, count);
    }
    free(hdr.marker_ids);
    free(hdr.marker_positions);
    hdr.marker_ids = ids;
    hdr.marker_positions = positions;
    hdr.markers_size = count;
    hdr.markers = 0;
  }
  mus_long_t limit = offset + 8 + size;
  if (limit > hdr.true_file_length) limit = hdr.true_file_length;

  mus_long_t pos = offset + 10;
  int taken = 0;
  for (int i = 0; i < count && pos + 6 <= limit; i++) {
    unsigned char m[8];
    if (header_read_at(fd, pos, m, 8) < 6) continue; /* skipped; the entry stays as it was */
    hdr.marker_ids[i] = mus_char_to_bshort(m);
    hdr.marker_positions[i] = mus_char_to_bint(m + 2);
    taken = i + 1;
    pos += 6 + ((m[6] + 2) & ~1); /* the Pascal name: length byte and text, padded to even */
  }
  if (taken > hdr.markers) hdr.markers = taken;
  return 0;
}

/* ---------------------------------------------------------------- AIFF and AIFC */

int read_aiff_header(const char *name, int fd, mus_long_t form_offset)
{
  unsigned char form[12] = {0};
  if (form_offset + 12 <= hdr.hdrbuf_bytes) memcpy(form, hdr.hdrbuf + form_offset, 12);
  else header_read_at(fd, form_offset, form, 12);

  hdr.type_specifier = mus_char_to_uninterpreted_int(form + 8);
  bool aifc = match_four_chars(form + 8, "AIFC");
  hdr.update_ssnd_location = 0;
  for (int i = 0; i < 4; i++) hdr.aux_comment_start[i] = 0;
  hdr.sample_type = MUS_BSHORT;
  hdr.srate = hdr.chans = 0;
  free_markers();
  hdr.true_file_length = header_file_length(fd);
  hdr.update_form_size = mus_char_to_ubint(form + 4);

  bool got_comm = false;
  mus_long_t ssnd_bound = 0; /* bytes of sample data the SSND chunk holds */
  mus_long_t offset = form_offset + 12;
  for (;;) {
    if (offset < 0 || header_read_at(fd, offset, hdr.hdrbuf, IFF_CHUNK_READ) <= 0) {
      if (got_comm && hdr.data_location >= 1) {
        mus_print("%s, aiff header: chunks confused at %lld; will try to continue", name, static_cast<long long>(offset));
        break;
      }
      return mus_error(MUS_HEADER_READ_FAILED, "%s, aiff header: chunks confused at %lld", name, static_cast<long long>(offset));
    }
    const unsigned char *c = hdr.hdrbuf;
    mus_long_t size = mus_char_to_ubint(c + 4);
    if (size == 0 && zero_chunk_id(c)) break;

    if (match_four_chars(c, "COMM")) {
      hdr.chans = mus_char_to_bshort(c + 8);
      mus_long_t frames = mus_char_to_ubint(c + 10);
      hdr.update_framples_location = offset + 10;
      int bits = mus_char_to_bshort(c + 14);
      int rounded = bits > 0 ? ((bits + 7) / 8) * 8 : bits;
      hdr.original_sample_type = rounded;
      hdr.sample_type = sample_type_of_width(rounded);
      if (hdr.sample_type == MUS_UNKNOWN_SAMPLE)
        return mus_error(MUS_HEADER_READ_FAILED, "%s: bits per sample: %d?", name, bits);
      if (!extended_to_rate(c + 16, &hdr.srate))
        return mus_error(MUS_HEADER_READ_FAILED, "%s: srate = %.0f?", name, extended_to_double(c + 16));
      if (aifc) {
        apply_compression(c + 26);
        if (size == 18) size = c[30] + 23; /* some writers gave an AIFC COMM the plain AIFF size */
      }
      /* 64-bit product: up to 2^32 frames of 32767 channels of 8 bytes, no wrap-around. */
      mus_long_t chans = hdr.chans > 0 ? hdr.chans : 0;
      hdr.data_size = mus_bytes_per_sample(hdr.sample_type) * frames * chans;
      got_comm = true;
    } else if (match_four_chars(c, "SSND")) {
      if (hdr.data_location != 0) return mus_error(MUS_HEADER_READ_FAILED, "%s: two SSND chunks found", name);
      int data_offset = mus_char_to_bint(c + 8);
      if (data_offset < 0)
        return mus_error(MUS_HEADER_READ_FAILED, "%s: SSND data offset %d?", name, data_offset);
      hdr.update_ssnd_location = offset + 4;
      hdr.data_location = offset + 16 + data_offset;
      if (size == 0) break;
      ssnd_bound = offset + size + 8 - hdr.data_location;
      if (ssnd_bound < 0) ssnd_bound = 0; /* the samples would start past the chunk's end */
    } else if (match_four_chars(c, "MARK")) {
      if (read_markers(name, fd, offset, size, mus_char_to_ubshort(c + 8)) != 0) return -1;
    } else if (match_four_chars(c, "INST")) {
      hdr.base_note = c[8];
      hdr.base_detune = c[9];
      for (int i = 0; i < 2; i++) {
        hdr.loop_modes[i] = mus_char_to_bshort(c + 16 + 6 * i);
        hdr.loop_starts[i] = mus_char_to_bshort(c + 18 + 6 * i);
        hdr.loop_ends[i] = mus_char_to_bshort(c + 20 + 6 * i);
      }
    } else if (match_four_chars(c, "APPL")) {
      if (match_four_chars(c + 8, "ZUK ")) {
        hdr.comment_start = offset + 12;
        hdr.comment_end = text_end_within_file(offset, size);
      } else if (c[8] == 'S' && c[9] == 'U' && c[10] == '7' && (c[11] == 'M' || c[11] == 'R')) {
        mus_print("this is an SU700 ssp file?");
        hdr.data_location = 512;
        hdr.chans = 1;
      }
    } else if (match_four_chars(c, "ANNO") || match_four_chars(c, "AUTH") || match_four_chars(c, "NAME") ||
               match_four_chars(c, "COMT")) {
      int slot = 0;
      for (int i = 0; i < 4; i++)
        if (hdr.aux_comment_start[i] == 0) {
          slot = i;
          break;
        }
      /* A COMT chunk's text follows its count (2 bytes), time stamp (4), marker (2) and length (2). */
      hdr.aux_comment_start[slot] = offset + (match_four_chars(c, "COMT") ? 18 : 8);
      hdr.aux_comment_end[slot] = text_end_within_file(offset, size);
    }

    offset += size + (size & 1) + 8; /* at least 8: every step moves forward */
    if (offset >= hdr.update_form_size) break;
  }

  if (!got_comm) return mus_error(MUS_HEADER_READ_FAILED, "%s: no COMM chunk", name);
  if (hdr.data_location == 0) return mus_error(MUS_HEADER_READ_FAILED, "%s: no SSND (data) chunk", name);
  if (hdr.chans < 1) return mus_error(MUS_HEADER_READ_FAILED, "%s: chans = %d?", name, hdr.chans);
  if (header_closing_checks(name, HEADER_CLAMP_SIZE | HEADER_CHECK_LOCATION, nullptr) != 0) return -1;
  if (hdr.sample_type != MUS_UNKNOWN_SAMPLE && hdr.data_size > ssnd_bound) hdr.data_size = ssnd_bound;
  return header_closing_checks(name, HEADER_CONVERT, nullptr);
}

/* ---------------------------------------------------------------- 8SVX and 16SV */

int read_8svx_header(const char *name, int fd, bool bytewide)
{
  hdr.type_specifier = mus_char_to_uninterpreted_int(hdr.hdrbuf);
  hdr.sample_type = bytewide ? MUS_BYTE : MUS_BSHORT;
  hdr.srate = 0;
  hdr.chans = 1;
  hdr.true_file_length = header_file_length(fd);
  hdr.update_form_size = mus_char_to_ubint(hdr.hdrbuf + 4);

  mus_long_t offset = 12;
  for (;;) {
    if (header_read_at(fd, offset, hdr.hdrbuf, IFF_CHUNK_READ) <= 0)
      return mus_error(MUS_HEADER_READ_FAILED, "%s 8svx header: chunks confused at %d", name, static_cast<int>(offset));
    const unsigned char *c = hdr.hdrbuf;
    int size = mus_char_to_bint(c + 4);
    if (size < 0 || (size == 0 && zero_chunk_id(c))) break;

    if (match_four_chars(c, "VHDR")) {
      hdr.srate = mus_char_to_ubshort(c + 20);
      hdr.original_sample_type = c[23];
      if (c[23] != 0) hdr.sample_type = MUS_UNKNOWN_SAMPLE;
    } else if (match_four_chars(c, "CHAN")) {
      unsigned int mask = mus_char_to_ubint(c + 8) & 0xF;
      hdr.chans = ((mask >> 0) & 1) + ((mask >> 1) & 1) + ((mask >> 2) & 1) + ((mask >> 3) & 1);
    } else if (match_four_chars(c, "ANNO") || match_four_chars(c, "NAME")) {
      hdr.comment_start = offset + 8;
      hdr.comment_end = text_end_within_file(offset, size);
    } else if (match_four_chars(c, "BODY")) {
      hdr.data_size = size;
      /* The samples begin right after the chunk's id and size, like every IFF chunk's data. */
      hdr.data_location = offset + 8;
      break;
    }

    mus_long_t next = offset + size + (size & 1) + 8;
    if (next > 0x7FFFFFFF) /* no 8SVX chunk lies beyond the 32-bit offsets of its form */
      return mus_error(MUS_HEADER_READ_FAILED, "%s 8svx header: chunks confused at %d", name,
                       static_cast<int>(static_cast<unsigned int>(next)));
    offset = next;
  }

  if (hdr.data_location == 0) return mus_error(MUS_HEADER_READ_FAILED, "%s: no BODY chunk?", name);
  if (hdr.chans < 1) return mus_error(MUS_HEADER_READ_FAILED, "%s: chans = %d?", name, hdr.chans);
  return header_closing_checks(name, HEADER_CLAMP_SIZE | HEADER_CHECK_LOCATION | HEADER_CONVERT, nullptr);
}

/* ---------------------------------------------------------------- text chunks as one comment */

char *mus_header_aiff_aux_comment(const char *name, mus_long_t *starts, mus_long_t *ends)
{
  if (!starts || !ends || starts[0] == 0) return nullptr;
  int fd = mus_file_open_read(name);
  if (fd == -1) return nullptr;

  /* Pieces are read only as far as the file goes, whatever their chunk sizes promised. */
  mus_long_t length = header_file_length(fd);
  mus_long_t piece_start[4], piece_len[4];
  int pieces = 0;
  mus_long_t total = 0;
  for (int i = 0; i < 4; i++) {
    mus_long_t start = starts[i], end = ends[i] < length ? ends[i] : length - 1;
    if (start <= 0 || end <= start) continue;
    mus_long_t len = end - start + 1;
    if (len > 0x7FFFFFF0 - total) break;
    piece_start[pieces] = start;
    piece_len[pieces] = len;
    pieces++;
    total += len;
  }
  if (pieces == 0) {
    close(fd);
    return nullptr;
  }

  /* Each piece is followed by its newline, and the text by its terminating zero. */
  char *text = static_cast<char *>(calloc(static_cast<size_t>(total + pieces + 1), 1));
  if (!text) {
    close(fd);
    return nullptr;
  }
  char *at = text;
  for (int i = 0; i < pieces; i++) {
    int len = static_cast<int>(piece_len[i]);
    header_read_at(fd, piece_start[i], reinterpret_cast<unsigned char *>(at), len);
    for (int j = 0; j < len; j++)
      if (at[j] == '\0') at[j] = ' ';
    at[len] = '\n';
    at += len + 1;
  }
  close(fd);
  return text;
}

/* ---------------------------------------------------------------- loops for a header to be written */

void mus_header_set_aiff_loop_info(int *data)
{
  if (!data) {
    hdr.loop_modes[0] = hdr.loop_modes[1] = 0;
    return;
  }
  hdr.loop_starts[0] = data[0];
  hdr.loop_ends[0] = data[1];
  hdr.loop_starts[1] = data[2];
  hdr.loop_ends[1] = data[3];
  hdr.base_note = data[4];
  hdr.base_detune = data[5];
  hdr.loop_modes[0] = data[6];
  hdr.loop_modes[1] = data[7];
}
