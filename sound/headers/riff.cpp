/* RIFF/WAVE, RIFX and RF64.
 *
 * "RIFF" size "WAVE" (little-endian), "RIFX" size "WAVE" (the same layout big-endian) and
 * "RF64" 0xFFFFFFFF "WAVE" (little-endian, the real sizes in a "ds64" chunk), then chunks of
 * id, 32-bit size, data and a pad byte after an odd size. Sets the format from "fmt " (tag,
 * channels, rate, block align, bits), the samples from "data" (RF64: size from "ds64"), the
 * sample count of "fact", a comment from "zuk ", the position of a LIST/INFO block as auxiliary
 * comment 0, base note and detune from "inst".
 *
 * Also here: the names of encodings the library does not decode itself
 * (mus_header_original_sample_type_name) and the text of a LIST/INFO block.
 */
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "../mus_private.h"

enum { RIFF_CHUNK_READ = 64 };

/* ---------------------------------------------------------------- the fmt tag and width rule */

int riff_sample_type(int format_tag, int bits, bool little)
{
  switch (format_tag) {
  case 1: /* PCM: only the exact widths 16, 24 and 32 have a type of their own */
    if (bits == 16) return little ? MUS_LSHORT : MUS_BSHORT;
    if (bits == 24) return little ? MUS_L24INT : MUS_B24INT;
    if (bits == 32) return little ? MUS_LINT : MUS_BINT;
    return MUS_UBYTE;
  case 3: /* IEEE float */
    if (bits == 64) return little ? MUS_LDOUBLE : MUS_BDOUBLE;
    return little ? MUS_LFLOAT : MUS_BFLOAT;
  case 6: return bits == 8 ? MUS_ALAW : MUS_UNKNOWN_SAMPLE;
  case 7: return bits == 8 ? MUS_MULAW : MUS_UNKNOWN_SAMPLE;
  case 0x101: return MUS_MULAW;
  case 0x102: return MUS_ALAW;
  default: return MUS_UNKNOWN_SAMPLE;
  }
}

/* ---------------------------------------------------------------- chunk fields */

static int riff_int(const unsigned char *p) { return hdr.little_endian ? mus_char_to_lint(p) : mus_char_to_bint(p); }
static unsigned int riff_uint(const unsigned char *p) { return hdr.little_endian ? mus_char_to_ulint(p) : mus_char_to_ubint(p); }


void riff_decode_fmt_fields(const unsigned char *f, bool little)
{
  auto field16 = [little](const unsigned char *p) { return little ? mus_char_to_lshort(p) : mus_char_to_bshort(p); };
  auto field32 = [little](const unsigned char *p) { return little ? mus_char_to_lint(p) : mus_char_to_bint(p); };
  int tag = field16(f);
  hdr.chans = field16(f + 2);
  hdr.srate = field32(f + 4);
  hdr.block_align = field16(f + 12);
  hdr.bits_per_sample = field16(f + 14);
  if (tag == static_cast<short>(0xFFFE)) tag = field16(f + 24); /* extensible: the sub-format's tag */
  hdr.original_sample_type = tag;
  hdr.sample_type = riff_sample_type(tag, hdr.bits_per_sample, little);
}

/* The "fmt " chunk in hdrbuf, at file offset `offset`. Every field comes from this one chunk, so a
 * later fmt chunk replaces the whole format, never a part of it. */
static void decode_fmt_chunk(mus_long_t offset)
{
  riff_decode_fmt_fields(hdr.hdrbuf + 8, hdr.little_endian);
  hdr.update_framples_location = offset + 12;
}

/* End offset of a comment chunk's text, never past the file's last byte. */
static mus_long_t comment_end_within_file(mus_long_t offset, mus_long_t size)
{
  mus_long_t end = offset + size + 7;
  return end < hdr.true_file_length ? end : hdr.true_file_length - 1;
}

static void note_info_list(mus_long_t offset, mus_long_t size)
{
  if (!match_four_chars(hdr.hdrbuf + 8, "INFO")) return;
  hdr.aux_comment_start[0] = offset + 8;
  hdr.aux_comment_end[0] = comment_end_within_file(offset, size);
}

static void riff_resets(int fd)
{
  hdr.type_specifier = mus_char_to_uninterpreted_int(hdr.hdrbuf + 8);
  hdr.sample_type = MUS_UNKNOWN_SAMPLE;
  hdr.srate = hdr.chans = 0;
  hdr.fact_samples = hdr.bits_per_sample = 0;
  for (int i = 0; i < 4; i++) hdr.aux_comment_start[i] = 0;
  hdr.true_file_length = header_file_length(fd);
}

/* The checks after a walk; the format must have channels before samples can be read. */
static int riff_closing(const char *name)
{
  if (hdr.chans < 1) return mus_error(MUS_HEADER_READ_FAILED, "%s: chans = %d?", name, hdr.chans);
  /* A data chunk whose header is the file's last bytes would put the samples past its end. */
  return header_closing_checks(name, HEADER_CLOSING_CHECKS | HEADER_CHECK_LOCATION, "%s: no data chunk?");
}

/* ---------------------------------------------------------------- RIFF and RIFX */

int read_riff_header(const char *name, int fd)
{
  hdr.header_type = MUS_RIFF;
  riff_resets(fd);
  hdr.update_form_size = riff_int(hdr.hdrbuf + 4);
  if (hdr.true_file_length < 13) return mus_error(MUS_HEADER_READ_FAILED, "%s: no fmt chunk?", name);

  bool got_fmt = false, got_data = false;
  /* Offsets are 64-bit and sizes unsigned, so every step moves forward by at least 8 bytes
   * (a size near 4 GB cannot wrap back onto the same chunk) and the walk ends at the file's end. */
  mus_long_t offset = 12;
  while (offset < hdr.true_file_length) {
    if (header_read_at(fd, offset, hdr.hdrbuf, RIFF_CHUNK_READ) <= 0) break;
    const unsigned char *c = hdr.hdrbuf;
    mus_long_t size = riff_uint(c + 4);
    if (size == 0 && zero_chunk_id(c)) break;

    if (match_four_chars(c, "fmt ")) {
      decode_fmt_chunk(offset);
      got_fmt = true;
    } else if (match_four_chars(c, "data")) {
      if (!got_data) {
        got_data = true;
        hdr.data_location = offset + 8;
        hdr.update_ssnd_location = offset + 4;
        hdr.data_size = size;
        if (size == 0) break;
      }
    } else if (match_four_chars(c, "fact")) {
      hdr.fact_samples = riff_int(c + 8);
    } else if (match_four_chars(c, "LIST")) {
      note_info_list(offset, size);
    } else if (match_four_chars(c, "zuk ")) {
      hdr.comment_start = offset + 8;
      hdr.comment_end = comment_end_within_file(offset, size);
    } else if (match_four_chars(c, "inst")) {
      hdr.base_note = c[8];
      hdr.base_detune = c[9];
    } else if (match_four_chars(c, "JUNK")) {
      hdr.update_rf64_location = offset;
    }
    offset += size + (size & 1) + 8;
  }

  if (!got_fmt) return mus_error(MUS_HEADER_READ_FAILED, "%s: no fmt chunk?", name);
  return riff_closing(name);
}

/* ---------------------------------------------------------------- RF64 */

int read_rf64_header(const char *name, int fd)
{
  if (hdr.hdrbuf_bytes < 28)
    return mus_error(MUS_HEADER_READ_FAILED, "%s RF64 header truncated? found only %lld bytes", name,
                     static_cast<long long>(hdr.hdrbuf_bytes));
  if (mus_char_to_ulint(hdr.hdrbuf + 4) != 0xFFFFFFFFu || !match_four_chars(hdr.hdrbuf + 8, "WAVE"))
    return mus_error(MUS_HEADER_READ_FAILED, "%s: messed up RF64 header", name);

  hdr.header_type = MUS_RF64;
  hdr.little_endian = true;
  riff_resets(fd);
  hdr.update_form_size = -1;
  if (hdr.true_file_length < 13) return mus_error(MUS_HEADER_READ_FAILED, "%s: no fmt chunk?", name);

  bool got_fmt = false, got_data = false, got_ds64 = false;
  mus_long_t offset = 12;
  while (offset < hdr.true_file_length) {
    if (header_read_at(fd, offset, hdr.hdrbuf, RIFF_CHUNK_READ) <= 0) break;
    const unsigned char *c = hdr.hdrbuf;
    mus_long_t size = mus_char_to_lint(c + 4);
    if (size < -1) break;
    if (size == 0 && zero_chunk_id(c)) break;
    /* -1 is the placeholder of a size that lives in ds64; the step below still moves forward. */
    mus_long_t step = size + (size % 2) + 8;

    if (match_four_chars(c, "fmt ")) {
      decode_fmt_chunk(offset);
      got_fmt = true;
    } else if (match_four_chars(c, "data")) {
      if (!got_data) {
        got_data = true;
        hdr.data_location = offset + 8;
        hdr.update_ssnd_location = offset + 4;
        if (hdr.data_size < 1) break;
        /* A ds64 size beyond the file leaves nothing after the data to walk to. */
        if (hdr.data_size >= hdr.true_file_length - offset) break;
        step = hdr.data_size + (hdr.data_size % 2) + 8;
      }
    } else if (match_four_chars(c, "ds64")) {
      hdr.update_form_size = mus_char_to_llong(c + 8);
      hdr.data_size = mus_char_to_llong(c + 16);
      hdr.fact_samples = mus_char_to_lint(c + 24); /* the count's low 32 bits */
      hdr.update_rf64_location = offset + 8;
      got_ds64 = true;
    } else if (match_four_chars(c, "LIST")) {
      if (size > 0) note_info_list(offset, size);
    } else if (match_four_chars(c, "zuk ")) {
      if (size >= 0) {
        hdr.comment_start = offset + 8;
        hdr.comment_end = comment_end_within_file(offset, size);
      }
    }
    offset += step;
  }

  if (!got_fmt) return mus_error(MUS_HEADER_READ_FAILED, "%s: no fmt chunk?", name);
  if (!got_ds64) return mus_error(MUS_HEADER_READ_FAILED, "%s: no ds64 chunk?", name);
  return riff_closing(name);
}

/* ---------------------------------------------------------------- LIST/INFO as text */

char *mus_header_riff_aux_comment(const char *name, mus_long_t *starts, mus_long_t *ends)
{
  if (!starts || !ends || starts[0] == 0) return nullptr;
  int fd = mus_file_open_read(name);
  if (fd == -1) return nullptr;

  mus_long_t start = starts[0], end = ends[0];
  /* The block is read only as far as the file goes; what a size promises beyond it is not there. */
  mus_long_t length = header_file_length(fd);
  if (end >= length) end = length - 1;
  mus_long_t len = end - start + 1;
  if (start < 0 || len < 4 || len > 0x7FFFFFF0) {
    close(fd);
    return nullptr;
  }
  /* INFO sizes follow the file's byte order: big-endian in a RIFX file. */
  unsigned char magic[4] = {0};
  bool big = header_read_at(fd, 0, magic, 4) == 4 && match_four_chars(magic, "RIFX");

  size_t capacity = static_cast<size_t>(len) + 2;
  char *text = static_cast<char *>(calloc(capacity, 1));
  unsigned char *block = static_cast<unsigned char *>(calloc(capacity, 1));
  if (!text || !block) {
    free(text);
    free(block);
    close(fd);
    return nullptr;
  }
  header_read_at(fd, start, block, static_cast<int>(len));
  close(fd);

  /* Each entry becomes "id: value\n"; the text never takes more than capacity - 1 bytes, so the
   * last byte always stays zero whatever the sizes inside the block claim. */
  size_t used = 0;
  auto append = [&](const unsigned char *bytes, size_t count, bool skip_zeros) {
    for (size_t i = 0; i < count && used + 1 < capacity; i++)
      if (!skip_zeros || bytes[i] != 0) text[used++] = static_cast<char>(bytes[i]);
  };

  mus_long_t pos = 4; /* past "INFO", relative to start */
  while (start + pos < end && pos + 8 <= len) {
    const unsigned char *entry = block + pos;
    mus_long_t size = big ? mus_char_to_bint(entry + 4) : mus_char_to_lint(entry + 4);
    if (size < 1 || size > end) break;
    mus_long_t available = len - (pos + 8);
    append(entry, 4, false);
    append(reinterpret_cast<const unsigned char *>(": "), 2, false);
    append(entry + 8, static_cast<size_t>(size < available ? size : available), true);
    append(reinterpret_cast<const unsigned char *>("\n"), 1, false);
    pos += size + (size & 1) + 8;
  }
  free(block);
  return text;
}

/* ---------------------------------------------------------------- names of foreign encodings */

struct tag_name {
  int tag;
  const char *name;
};

/* WAVE format tags the library does not decode itself; the blanks ending some names belong to them. */
static const tag_name riff_tag_names[] = {
  {0x0002, "ADPCM"}, {0x0004, "VSELP"}, {0x0005, "IBM_CVSD"}, {0x0010, "OKI_ADPCM"},
  {0x0011, "DVI_ADPCM"}, {0x0012, "MediaSpace_ADPCM"}, {0x0013, "Sierra_ADPCM"},
  {0x0014, "G723_ADPCM"}, {0x0015, "DIGISTD"}, {0x0016, "DIGIFIX"}, {0x0017, "Dialogic ADPCM"},
  {0x0018, "Mediavision ADPCM"}, {0x0019, "HP cu codec"}, {0x0020, "Yamaha_ADPCM"},
  {0x0021, "SONARC"}, {0x0022, "DSPGroup_TrueSpeech"}, {0x0023, "EchoSC1"},
  {0x0024, "AudioFile_AF36"}, {0x0025, "APTX"}, {0x0026, "AudioFile_AF10"},
  {0x0027, "prosody 1612"}, {0x0028, "lrc"}, {0x0030, "Dolby_Ac2"}, {0x0031, "GSM610"},
  {0x0032, "MSN audio codec"}, {0x0033, "Antext_ADPCM"}, {0x0034, "Control_res_vqlpc"},
  {0x0035, "DIGIREAL"}, {0x0036, "DIGIADPCM"}, {0x0037, "Control_res_cr10"},
  {0x0038, "NMS_VBXADPCM"}, {0x0039, "oland rdac"}, {0x003A, "echo sc3"},
  {0x003B, "Rockwell adpcm"}, {0x003C, "Rockwell digitalk codec"}, {0x003D, "Xebec"},
  {0x0040, "G721_ADPCM"}, {0x0041, "G728 CELP"}, {0x0042, "MS G723"}, {0x0050, "MPEG"},
  {0x0052, "RT24"}, {0x0053, "PAC"}, {0x0055, "Mpeg layer 3"}, {0x0059, "Lucent G723"},
  {0x0060, "Cirrus"}, {0x0061, "ESS Tech pcm"}, {0x0062, "voxware "}, {0x0063, "canopus atrac"},
  {0x0064, "G726"}, {0x0065, "G722"}, {0x0066, "DSAT"}, {0x0067, "DSAT display"},
  {0x0069, "voxware "}, {0x0070, "voxware ac8 "}, {0x0071, "voxware ac10 "},
  {0x0072, "voxware ac16"}, {0x0073, "voxware ac20"}, {0x0074, "voxware rt24"},
  {0x0075, "voxware rt29"}, {0x0076, "voxware rt29hw"}, {0x0077, "voxware vr12 "},
  {0x0078, "voxware vr18"}, {0x0079, "voxware tq40"}, {0x0080, "softsound"},
  {0x0081, "voxware tq60 "}, {0x0082, "MS RT24"}, {0x0083, "G729A"}, {0x0084, "MVI_MVI2"},
  {0x0085, "DF G726"}, {0x0086, "DF GSM610"}, {0x0088, "isaudio"}, {0x0089, "onlive"},
  {0x0091, "sbc24"}, {0x0092, "dolby ac3 spdif"}, {0x0097, "zyxel adpcm"},
  {0x0098, "philips lpcbb"}, {0x0099, "packed"}, {0x0100, "rhetorex adpcm"}, {0x0101, "Irat"},
  {0x0102, "IBM_alaw?"}, {0x0103, "IBM_ADPCM?"}, {0x0111, "vivo G723"}, {0x0112, "vivo siren"},
  {0x0123, "digital g273"}, {0x0200, "Creative_ADPCM"}, {0x0202, "Creative fastspeech 8"},
  {0x0203, "Creative fastspeech 10"}, {0x0220, "quarterdeck"}, {0x0300, "FM_TOWNS_SND"},
  {0x0400, "BTV digital"}, {0x0680, "VME vmpcm"}, {0x1000, "OLIGSM"}, {0x1001, "OLIADPCM"},
  {0x1002, "OLICELP"}, {0x1003, "OLISBC"}, {0x1004, "OLIOPR"}, {0x1100, "LH codec"},
  {0x1400, "Norris"}, {0x1401, "isaudio"}, {0x1500, "Soundspace musicompression"},
  {0x2000, "DVM"},
};
static_assert(sizeof(riff_tag_names) / sizeof(riff_tag_names[0]) == 101, "one row per WAVE tag name");

/* NeXT/Sun encodings 0 to 29. */
static const char *const next_encoding_names[] = {
  "unspecified", "unknown", "unknown", "unknown", "unknown", "unknown", "unknown", "unknown",
  "indirect", "nested", "dsp_core", "dsp_data_8", "dsp_data_16", "dsp_data_24", "dsp_data_32",
  "unknown", "display", "mulaw_squelch", "emphasized", "compressed", "compressed_emphasized",
  "dsp_commands", "dsp_commands_samples", "adpcm_g721", "adpcm_g722", "adpcm_g723",
  "adpcm_g723_5", "unknown", "aes", "delat_mulaw_8",
};
static_assert(sizeof(next_encoding_names) / sizeof(next_encoding_names[0]) == 30, "NeXT encodings 0 to 29");

const char *mus_header_original_sample_type_name(int samp_type, int type)
{
  if (type < 1 || type > 60) return "unknown";
  switch (type) {
  case MUS_NEXT:
    return samp_type >= 0 && samp_type < 30 ? next_encoding_names[samp_type] : "unknown";
  case MUS_AIFC:
  case MUS_CAFF:
    /* The code's four bytes as they stood in the file (the int holds them in host order). */
    memcpy(hdr.aifc_format, &samp_type, 4);
    hdr.aifc_format[4] = '\0';
    return hdr.aifc_format;
  case MUS_RIFF:
  case MUS_RF64:
    for (const tag_name &t : riff_tag_names)
      if (t.tag == samp_type) return t.name;
    return "unknown";
  case MUS_PORTABLE_VOICE_FORMAT:
    return match_four_chars(reinterpret_cast<const unsigned char *>(&hdr.type_specifier), "PVF2") ? "ascii text" : "unknown";
  default:
    return "unknown";
  }
}
