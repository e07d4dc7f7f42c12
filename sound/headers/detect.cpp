/* The detection table: every header format the reader recognises, in the order its magic is tested.
 *
 * The first row whose test matches the first block decides the header type and the parser.
 * A row whose first block is shorter than min_bytes fails with its truncated message.
 * Adding a format is one row here and one parser in its family's file.
 */
#include <string.h>

#include <initializer_list>

#include "../mus_private.h"

// True only when the block's first n bytes reach offset + len and those len bytes equal magic. A
// block too short to hold the magic fails the test instead of matching bytes it never read.
static bool at(const unsigned char *buf, int n, int offset, const char *magic, int len)
{
  // The length test comes first, so memcmp compares only bytes the block holds. The magic may hold
  // zero bytes, because memcmp, unlike a string compare, does not stop at them.
  return n >= offset + len && memcmp(buf + offset, magic, len) == 0;
}

// Builds a test named fn from a string literal. The length is sizeof(text) - 1, which drops only
// the literal's closing zero. For "\0\0\0\0mdat", sizeof is 9, so all 8 bytes are compared, the 4
// leading zeros included.
#define MAGIC(fn, offset, text) \
  static bool fn(const unsigned char *buf, int n) { return at(buf, n, offset, text, sizeof(text) - 1); }

/* ---------------------------------------------------------------- containers with a form type */

static int read_riff_family(const char *name, int fd)
{
  // The form type sits after the 4-byte tag and the 4-byte size.
  const unsigned char *form = hdr.hdrbuf + 8;
  // Only "RIFX" gives a big-endian file; "RIFF" sets little_endian to true. It is set here, before
  // any parser runs, so that every parser in the family reads its fields in that order.
  hdr.little_endian = hdr.hdrbuf[3] != 'X';
  // Each branch overwrites the MUS_RIFF that header_detect_and_read stored for the row before
  // calling this, so the parser sees the specific type.
  if (match_four_chars(form, "AVI ")) { hdr.header_type = MUS_AVI; return read_avi_header(name, fd); }
  if (match_four_chars(form, "sfbk")) { hdr.header_type = MUS_SOUNDFONT; return read_soundfont_header(name, fd); }
  if (match_four_chars(form, "WAVE")) { hdr.header_type = MUS_RIFF; return read_riff_header(name, fd); }
  // Any other form type fails here; no other row in the table is tried after this.
  return mus_error(MUS_HEADER_READ_FAILED, "%s: unrecognized \"RIFF\" (i.e. 'wave') header", name);
}

// Stores the specific header type and hands the same descriptor to the matching parser. The AIFF
// and AIFC parser is given offset 0, where OMF passes 12.
static int read_form_family(const char *name, int fd)
{
  const unsigned char *form = hdr.hdrbuf + 8;
  if (match_four_chars(form, "AIFF")) { hdr.header_type = MUS_AIFF; return read_aiff_header(name, fd, 0); }
  if (match_four_chars(form, "AIFC")) { hdr.header_type = MUS_AIFC; return read_aiff_header(name, fd, 0); }
  // The 8SVX and 16SV forms share one parser and one header type; only the flag passed to the
  // parser differs.
  if (match_four_chars(form, "8SVX")) { hdr.header_type = MUS_SVX; return read_8svx_header(name, fd, true); }
  if (match_four_chars(form, "16SV")) { hdr.header_type = MUS_SVX; return read_8svx_header(name, fd, false); }
  if (match_four_chars(form, "MAUD")) { hdr.header_type = MUS_MAUD; return read_maud_header(name, fd); }
  // Unlike the other forms, this tag is tested at offset 4 rather than at the form type's offset
  // 8. It is tested last, so any form type at 8 above wins first.
  if (match_four_chars(hdr.hdrbuf + 4, "DS16")) { hdr.header_type = MUS_CSL; return read_csl_header(name, fd); }
  return mus_error(MUS_HEADER_READ_FAILED, "%s: unrecognized \"FORM\" (i.e. AIFF) header", name);
}

/* ---------------------------------------------------------------- magic tests */

static bool is_riff(const unsigned char *b, int n) { return at(b, n, 0, "RIFF", 4) || at(b, n, 0, "RIFX", 4); }
// A magic-only test. read_rf64_header needs 28 bytes, which the table row enforces with its
// min_bytes.
MAGIC(is_rf64, 0, "RF64")
MAGIC(is_form, 0, "FORM")
static bool is_next(const unsigned char *b, int n) { return at(b, n, 0, ".snd", 4) || at(b, n, 0, ".sd\0", 4); }

// Matches any of four 32-bit words, each accepted in either byte order.
static bool is_ircam(const unsigned char *b, int n)
{
  // The guard makes sure both conversions below read four bytes the block holds.
  if (n < 4) return false;
  unsigned int be = mus_char_to_ubint(b), le = mus_char_to_ulint(b);
  for (unsigned int magic : {0x0001A364u, 0x0002A364u, 0x0003A364u, 0x0004A364u})
    if (be == magic || le == magic) return true;
  return false;
}

// Either byte order of the same tag. read_sox_header later chooses big or little endian by which
// of the two matched.
static bool is_sox(const unsigned char *b, int n) { return at(b, n, 0, ".SoX", 4) || at(b, n, 0, "XoS.", 4); }
MAGIC(is_avr, 0, "2BIT")
MAGIC(is_voc, 0, "Creative")
MAGIC(is_matlab, 0, "MATLAB 5")
MAGIC(is_nist, 0, "NIST")
MAGIC(is_smp, 0, "SOUND SAMPLE")
/* "SOUN" that is not an SMP file; the parser fails unless a 'D' follows */
static bool is_sndt(const unsigned char *b, int n) { return at(b, n, 0, "SOUN", 4) && !is_smp(b, n); }
// Only the tag is tested here; the row's min_bytes of 32 turns a shorter block into the truncated
// error.
MAGIC(is_caff, 0, "caff")

static bool is_sd1(const unsigned char *b, int n) { return n >= 2 && mus_char_to_bshort(b) == 1336; }
MAGIC(is_psion, 0, "ALawSoun")
MAGIC(is_gravis, 0, "GF1PATCH")
MAGIC(is_goldwave, 0, "GOLD SAM")
MAGIC(is_comdisco, 0, "$SIGNAL_")
MAGIC(is_csre, 0, "CSRE")
MAGIC(is_diamondware, 0, "DiamondW")
MAGIC(is_srfs, 0, "SRFS")
MAGIC(is_ogg, 0, "OggS")
MAGIC(is_tta, 0, "TTA1")
MAGIC(is_shorten, 0, "ajkg")
MAGIC(is_wavpack, 0, "wvpk")
MAGIC(is_flac, 0, "fLaC")
MAGIC(is_snack_smp, 0, "file=sam")

static bool is_midi_sample_dump(const unsigned char *b, int n)
{
  // Bytes 0, 1 and 3 are tested; byte 2 may hold any value.
  return n >= 4 && b[0] == 0xF0 && b[1] == '~' && b[3] == 0x01;
}

// All four leading bytes must be 0xAA.
static bool is_mus10(const unsigned char *b, int n) { return n >= 4 && mus_char_to_ubint(b) == 0xAAAAAAAAu; }
static bool is_ieee_text(const unsigned char *b, int n) { return at(b, n, 0, "%//\n", 4) || at(b, n, 0, "%---", 4); }
static bool is_pvf(const unsigned char *b, int n) { return at(b, n, 0, "PVF1", 4) || at(b, n, 0, "PVF2", 4); }

MAGIC(is_delusion, 0, "DDSF")
MAGIC(is_tx16w, 0, "LM89")
MAGIC(is_farandole, 0, "FSM\xFE")
MAGIC(is_sample_dump, 0, "SDX:")
MAGIC(is_sbstudio, 0, "SND ")
static bool is_sy85(const unsigned char *b, int n) { return at(b, n, 0, "SY85", 4); }
// Both Sy rows share read_sy85_header, which accepts the file only when byte 4 is a space or 'A'.
static bool is_sy99(const unsigned char *b, int n) { return at(b, n, 0, "SY80", 4); }
MAGIC(is_midi, 0, "MThd")
MAGIC(is_kurzweil, 0, "PRAM")
MAGIC(is_korg, 0, "SMP1")
MAGIC(is_maui, 0, "Maui")
MAGIC(is_impulse, 0, "IMPS")
MAGIC(is_soundforge, 0, "riff")
MAGIC(is_ultratracker, 35, "UWFD")
MAGIC(is_digiplayer, 76, "SCRS")
MAGIC(is_covox, 0, "\xFFU\xFF\xAA")
static bool is_paf(const unsigned char *b, int n) { return at(b, n, 0, " paf", 4) || at(b, n, 0, "fap ", 4); }
MAGIC(is_twinvq, 0, "TWIN")
MAGIC(is_sdif, 0, "SDIF")

static bool is_esps(const unsigned char *b, int n)
{
  // The 32-bit word at offset 16, read in either byte order. Needs 20 bytes.
  return n >= 20 && (mus_char_to_bint(b + 16) == 27162 || mus_char_to_lint(b + 16) == 27162);
}
// Needs a first block of at least 254 bytes. read_sppack_header also looks at bytes 254 and 255 to
// decide whether to read the rate and encoding.
static bool is_sppack(const unsigned char *b, int n) { return n >= 254 && b[252] == 0x40 && b[253] == 0xC3; }
// Two magics, at offsets 65 and 128, must both be present, so the block needs at least 132 bytes.
static bool is_hcom(const unsigned char *b, int n) { return at(b, n, 65, "FSSD", 4) && at(b, n, 128, "HCOM", 4); }
// Four fixed bytes, two of them zero. This is why the length comes from sizeof and not from a
// string length.
MAGIC(is_adc, 0, "\x00\x08\x00\x01")
MAGIC(is_akai4, 0, "\x01\x04")
MAGIC(is_quicktime, 0, "\0\0\0\0mdat")
static bool is_omf(const unsigned char *b, int n) { return at(b, n, 0, "\xFF\xFF\xFF\xFF", 4) && at(b, n, 12, "FORM", 4); }

// The seven words must stay the same as the magic column of read_inrs_header's rate table. A word
// matched here but missing there would leave srate at 0.
static bool is_inrs(const unsigned char *b, int n)
{
  if (n < 4) return false;
  unsigned int be = mus_char_to_ubint(b), le = mus_char_to_ulint(b);
  for (unsigned int magic : {0xCB460020u, 0xD0465555u, 0xFA460000u, 0x1C470040u, 0x3B470080u, 0x7A470000u, 0x9C470040u})
    if (be == magic || le == magic) return true;
  return false;
}
// Only the first 12 bytes of the 16-byte ASF header GUID are compared.
MAGIC(is_asf, 0, "\xD1\x29\xE2\xD6\xDA\x35\xD1\x11\x90\x34\x00\xA0")

/* ---------------------------------------------------------------- the table */

static const header_format formats[] = {
  /* test               min  header type                  parser                       truncated */
  {is_riff,              12, MUS_RIFF,                    read_riff_family,            "%s RIFF header truncated? found only %lld bytes"},
  {is_rf64,              28, MUS_RF64,                    read_rf64_header,            "%s RF64 header truncated? found only %lld bytes"},
  {is_form,              12, MUS_AIFF,                    read_form_family,            "%s AIFF header truncated? found only %lld bytes"},
  {is_next,              24, MUS_NEXT,                    read_next_header,            "%s NeXT header truncated? found only %lld bytes"},
  {is_ircam,             24, MUS_IRCAM,                   read_ircam_header,           "%s IRCAM header truncated? found only %lld bytes"},
  {is_sox,                4, MUS_SOX,                     read_sox_header,             nullptr},
  {is_avr,                4, MUS_AVR,                     read_avr_header,             nullptr},
  {is_voc,               24, MUS_VOC,                     read_voc_header,             "%s VOC header truncated? found only %lld bytes"},
  {is_matlab,           128, MUS_MATLAB,                  read_matlab_5_header,        "%s Matlab header truncated? found only %lld bytes"},
  {is_nist,               4, MUS_NIST,                    read_nist_header,            nullptr},
  {is_smp,                4, MUS_SMP,                     read_smp_header,             nullptr},
  {is_sndt,               4, MUS_SNDT,                    read_sndt_header,            nullptr},
  {is_caff,              32, MUS_CAFF,                    read_caff_header,            "%s CAFF header truncated? found only %lld bytes"},
  {is_sd1,                4, MUS_SOUND_DESIGNER_1,        read_sd1_header,             nullptr},
  {is_psion,              4, MUS_PSION,                   read_psion_header,           nullptr},
  {is_gravis,             4, MUS_GRAVIS_ULTRASOUND_PATCH, read_gravis_header,          nullptr},
  {is_goldwave,           4, MUS_GOLDWAVE_SAMPLE,         read_goldwave_header,        nullptr},
  {is_comdisco,           4, MUS_COMDISCO_SPW_SIGNAL,     read_comdisco_header,        nullptr},
  {is_csre,               4, MUS_CSRE_ADF,                read_csre_adf_header,        nullptr},
  {is_diamondware,        4, MUS_DIAMONDWARE,             read_diamondware_header,     nullptr},
  {is_srfs,               4, MUS_SRFS,                    read_srfs_header,            nullptr},
  {is_ogg,                4, MUS_UNKNOWN_HEADER,          read_ogg_header,             nullptr},
  {is_tta,                4, MUS_TTA,                     nullptr,                     nullptr},
  {is_shorten,            4, MUS_SHORTEN,                 nullptr,                     nullptr},
  {is_wavpack,            4, MUS_WAVPACK,                 nullptr,                     nullptr},
  {is_flac,               4, MUS_FLAC,                    nullptr,                     nullptr},
  {is_snack_smp,          4, MUS_SNACK_SMP,               read_snack_smp_header,       nullptr},
  {is_midi_sample_dump,   4, MUS_MIDI_SAMPLE_DUMP,        read_midi_sample_dump_header, nullptr},
  {is_mus10,              4, MUS_MUS10,                   nullptr,                     nullptr},
  {is_ieee_text,          4, MUS_IEEE_TEXT,               nullptr,                     nullptr},
  {is_pvf,                4, MUS_PORTABLE_VOICE_FORMAT,   read_pvf_header,             nullptr},
  {is_delusion,           4, MUS_DELUSION,                read_delusion_header,        nullptr},
  {is_tx16w,              4, MUS_TX_16W,                  read_tx16w_header,           nullptr},
  {is_farandole,          4, MUS_FARANDOLE,               read_farandole_header,       nullptr},
  {is_sample_dump,        4, MUS_SAMPLE_DUMP,             read_sample_dump_header,     nullptr},
  {is_sbstudio,           4, MUS_SBSTUDIOII,              read_sbstudio_header,        nullptr},
  {is_sy85,               4, MUS_SY_85,                   read_sy85_header,            nullptr},
  {is_sy99,               4, MUS_SY_99,                   read_sy85_header,            nullptr},
  {is_midi,               4, MUS_MIDI,                    read_midi_header,            nullptr},
  {is_kurzweil,           4, MUS_KURZWEIL_2000,           read_kurzweil_2000_header,   nullptr},
  {is_korg,               4, MUS_KORG,                    read_korg_header,            nullptr},
  {is_maui,               4, MUS_TURTLE_BEACH,            read_maui_header,            nullptr},
  {is_impulse,            4, MUS_IMPULSE_TRACKER,         read_impulsetracker_header,  nullptr},
  {is_soundforge,         4, MUS_SOUNDFORGE,              read_soundforge_header,      nullptr},
  {is_ultratracker,       4, MUS_ULTRATRACKER,            read_ultratracker_header,    nullptr},
  {is_digiplayer,         4, MUS_DIGIPLAYER_ST3,          read_digiplayer_header,      nullptr},
  {is_covox,              4, MUS_COVOX_V8,                read_covox_header,           nullptr},
  {is_paf,                4, MUS_ENSONIQ_PARIS,           read_paf_header,             nullptr},
  {is_twinvq,             4, MUS_TWINVQ,                  read_twinvq_header,          nullptr},
  {is_sdif,               4, MUS_IRCAM_SDIF,              read_sdif_header,            nullptr},
  {is_esps,               4, MUS_ESPS,                    read_esps_header,            nullptr},
  {is_sppack,             4, MUS_SPPACK,                  read_sppack_header,          nullptr},
  {is_hcom,               4, MUS_HCOM,                    nullptr,                     nullptr},
  {is_adc,                4, MUS_ADC_OGI,                 read_adc_header,             nullptr},
  {is_akai4,              4, MUS_AKAI_4,                  read_akai4_header,           nullptr},
  {is_quicktime,          4, MUS_QUICKTIME,               read_qt_header,              nullptr},
  {is_omf,                4, MUS_OMF,                     read_omf_header,             nullptr},
  {is_inrs,               4, MUS_INRS,                    read_inrs_header,            nullptr},
  {is_asf,                4, MUS_ASF,                     read_asf_header,             nullptr},
};

// n is the count of valid bytes in hdr.hdrbuf. Returns the parser's result, 0 for a recognised
// format with no parser, or 1 when no row matches.
int header_detect_and_read(const char *name, int fd, int n)
{
  // The first matching row wins, so order decides overlaps. For example, "SOUND SAMPLE" matches
  // is_smp two rows before is_sndt. is_sndt also rules it out itself.
  for (const header_format &f : formats) {
    if (!f.test(hdr.hdrbuf, n)) continue;
    // The test has matched but the block is shorter than the row needs. The row's truncated text
    // then formats the error, with n as the byte count found.
    if (n < f.min_bytes)
      return mus_error(MUS_HEADER_READ_FAILED, f.truncated, name, (long long)n);
    // Set before the parser runs, so the RIFF and FORM family readers and read_ogg_header can
    // replace it with a more specific type.
    hdr.header_type = f.header_type;
    // Rows without a parser only name the type. The call returns 0 with channels, rate and
    // location left as they were.
    return f.read ? f.read(name, fd) : 0;
  }
  // Kept apart from 0 (read) and from the error codes, so the caller can tell an unknown file from
  // one that failed to parse.
  return 1;
}

bool header_recognised(const unsigned char *buf, int n)
{
  // Runs the same tests in the same order but skips min_bytes and the parsers, and leaves hdr
  // untouched. A block too short to read can still count as recognised.
  for (const header_format &f : formats)
    if (f.test(buf, n)) return true;
  return false;
}
