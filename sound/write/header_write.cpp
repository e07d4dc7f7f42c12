/* Header writing: the headers of the formats people and tools exchange, built in memory.
 *
 * WAVE (and RF64), Wave64, AIFF and AIFC, NeXT/Sun, CAF, IRCAM, NIST and raw. Each header says
 * what the reader of that format will take back: the sample types a format accepts are exactly
 * those its reader decodes to the same type, so a file written with a sample type reads back
 * with that type and the same samples.
 *
 * A header's length depends only on the type, the channels, the sample type, the comment and
 * whether it holds peaks, never on the sizes: the file writer rewrites the whole header in place
 * whenever it puts the sizes right. WAVE keeps a "JUNK" chunk of the size of RF64's "ds64", so
 * that a WAVE file whose data pass 4 GB becomes RF64 without moving its samples.
 */
#include <errno.h>
#include <fcntl.h>
#include <math.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "../mus_private.h"
#include "write_private.h"

// The 16-byte identifiers Wave64 writes where RIFF writes four-character ids. They are declared
// extern in write_private.h, and build_wave writes them byte for byte.
const unsigned char w64_riff_guid[16] = {'r', 'i', 'f', 'f', 0x2E, 0x91, 0xCF, 0x11,
                                         0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00};
const unsigned char w64_wave_guid[16] = {'w', 'a', 'v', 'e', 0xF3, 0xAC, 0xD3, 0x11,
                                         0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A};
const unsigned char w64_fmt_guid[16] = {'f', 'm', 't', ' ', 0xF3, 0xAC, 0xD3, 0x11,
                                        0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A};
const unsigned char w64_data_guid[16] = {'d', 'a', 't', 'a', 0xF3, 0xAC, 0xD3, 0x11,
                                         0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A};

/* the tail of the GUID of an extensible WAVE's sub-format, after its 16-bit format tag */
static const unsigned char wave_subformat_tail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                      0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// The largest value a 32-bit size field holds. It caps the RIFF, fact, AIFF frame and NeXT size
// fields, and it is the default limit in header_needs_rf64.
static const mus_long_t four_gb = 0xFFFFFFFFLL;
// Zero means "use four_gb". Loads and stores are atomic, so a test changing the limit never leaves
// a half-written value for a concurrent build.
static std::atomic<mus_long_t> rf64_limit{0};

// Zero or negative values store 0, which restores the 4 GB default.
void header_set_rf64_limit(mus_long_t bytes) { rf64_limit.store(bytes > 0 ? bytes : 0); }

// The RIFF size counts everything after its own first 8 bytes, plus the data, plus a pad byte when
// the data length is odd. For example, with the limit set to 100, an 80-byte header and 29 data
// bytes give 72 + 29 + 1 = 102, so the result is true.
bool header_needs_rf64(mus_long_t header_bytes, mus_long_t data_bytes)
{
  mus_long_t limit = rf64_limit.load();
  if (limit <= 0) limit = four_gb;
  return header_bytes - 8 + data_bytes + (data_bytes & 1) > limit;
}

/* ---------------------------------------------------------------- which header holds what */

enum wave_tag { WAVE_PCM = 1, WAVE_FLOAT = 3, WAVE_ALAW = 6, WAVE_MULAW = 7 };

// The WAVE format tag for a sample type, or 0 when WAVE cannot hold it; mus_header_writable relies
// on that 0. Only little-endian or single-byte types map to a tag.
static int wave_tag_of(int samp)
{
  switch (samp) {
  case MUS_UBYTE: case MUS_LSHORT: case MUS_L24INT: case MUS_LINT: return WAVE_PCM;
  case MUS_LFLOAT: case MUS_LDOUBLE: return WAVE_FLOAT;
  case MUS_ALAW: return WAVE_ALAW;
  case MUS_MULAW: return WAVE_MULAW;
  default: return 0;
  }
}

// The NeXT encoding code, or 0 when NeXT cannot hold the type. Every multi-byte type accepted here
// is big-endian, since the header has no byte-order field.
static int next_encoding_of(int samp)
{
  switch (samp) {
  case MUS_MULAW: return 1;
  case MUS_BYTE: return 2;
  case MUS_BSHORT: return 3;
  case MUS_B24INT: return 4;
  case MUS_BINT: return 5;
  case MUS_BFLOAT: return 6;
  case MUS_BDOUBLE: return 7;
  case MUS_ALAW: return 27;
  default: return 0;
  }
}

/* AIFC: the compression code, or null when AIFC cannot hold the type */
static const char *aifc_compression_of(int samp, const char **label)
{
  // Also sets *label, the text build_aiff writes as a length-prefixed string after the code.
  // Little-endian integers take "sowt" with an empty label. On a null return *label is left
  // untouched.
  switch (samp) {
  case MUS_BYTE: case MUS_BSHORT: case MUS_B24INT: case MUS_BINT: *label = "not compressed"; return "NONE";
  case MUS_LSHORT: case MUS_L24INT: case MUS_LINT: *label = ""; return "sowt";
  case MUS_BFLOAT: *label = "32-bit floating point"; return "fl32";
  case MUS_BDOUBLE: *label = "64-bit floating point"; return "fl64";
  case MUS_MULAW: *label = "\xB5law 2:1"; return "ulaw";
  case MUS_ALAW: *label = "Alaw 2:1"; return "alaw";
  default: return nullptr;
  }
}

static bool caf_holds(int samp)
{
  switch (samp) {
  case MUS_BYTE: case MUS_BSHORT: case MUS_LSHORT: case MUS_B24INT: case MUS_L24INT: case MUS_BINTN:
  case MUS_LINTN: case MUS_BFLOAT: case MUS_LFLOAT: case MUS_BDOUBLE: case MUS_LDOUBLE: case MUS_MULAW:
  case MUS_ALAW:
    return true;
  default: return false;
  }
}

// Both byte orders share one code, because build_ircam records the order in the magic number it
// picks. A return of 0 means IRCAM cannot hold the type.
static int ircam_encoding_of(int samp)
{
  switch (samp) {
  case MUS_BYTE: return 1;
  case MUS_BSHORT: case MUS_LSHORT: return 2;
  case MUS_B24INT: case MUS_L24INT: return 3;
  case MUS_BFLOAT: case MUS_LFLOAT: return 4;
  case MUS_BDOUBLE: case MUS_LDOUBLE: return 8;
  case MUS_ALAW: return 0x10001;
  case MUS_MULAW: return 0x20001;
  case MUS_BINT: case MUS_LINT: return 0x40004;
  default: return 0;
  }
}

// Decides the byte order that CAF's flags, the IRCAM magic and NIST's sample_byte_format state.
static bool little_endian_type(int samp)
{
  switch (samp) {
  case MUS_LSHORT: case MUS_LINT: case MUS_LFLOAT: case MUS_LDOUBLE: case MUS_ULSHORT: case MUS_L24INT:
  case MUS_LINTN: case MUS_LFLOAT_UNSCALED: case MUS_LDOUBLE_UNSCALED:
    return true;
  default: return false;
  }
}

static bool nist_holds(int samp)
{
  switch (samp) {
  case MUS_BYTE: case MUS_MULAW: case MUS_ALAW: case MUS_BSHORT: case MUS_LSHORT: case MUS_B24INT:
  case MUS_L24INT: case MUS_BINT: case MUS_LINT:
    return true;
  default: return false;
  }
}

// header_build checks this first, so any other type fails with MUS_UNKNOWN_HEADER_TYPE before
// anything else is checked.
static bool written_type(int type)
{
  switch (type) {
  case MUS_RIFF: case MUS_RF64: case MUS_SOUNDFORGE: case MUS_AIFF: case MUS_AIFC: case MUS_NEXT:
  case MUS_CAFF: case MUS_IRCAM: case MUS_NIST: case MUS_RAW:
    return true;
  default: return false;
  }
}

// Any valid sample type is writable as RAW, since RAW writes no header at all. Plain AIFF accepts
// only big-endian integers; everything else goes through AIFC's compression codes.
bool mus_header_writable(int type, int samp_type)
{
  if (!mus_is_sample_type(samp_type)) return false;
  const char *label;
  switch (type) {
  case MUS_RIFF: case MUS_RF64: case MUS_SOUNDFORGE: return wave_tag_of(samp_type) != 0;
  case MUS_AIFF: return samp_type == MUS_BYTE || samp_type == MUS_BSHORT || samp_type == MUS_B24INT || samp_type == MUS_BINT;
  case MUS_AIFC: return aifc_compression_of(samp_type, &label) != nullptr;
  case MUS_NEXT: return next_encoding_of(samp_type) != 0;
  case MUS_CAFF: return caf_holds(samp_type);
  case MUS_IRCAM: return ircam_encoding_of(samp_type) != 0;
  case MUS_NIST: return nist_holds(samp_type);
  case MUS_RAW: return true;
  default: return false;
  }
}

/* ---------------------------------------------------------------- byte appenders */

namespace {
// Appends to a vector it holds by reference. b* writes big-endian and l* writes little-endian.
// put_l32 and put_b32 overwrite four bytes already written, so sizes can be patched after the rest
// of the header is laid out; the caller must keep at + 4 within size().
struct bytes_out {
  std::vector<unsigned char> &v;
  void raw(const void *p, size_t n) { v.insert(v.end(), (const unsigned char *)p, (const unsigned char *)p + n); }
  void id(const char *four) { raw(four, 4); }
  void zeros(size_t n) { v.insert(v.end(), n, 0); }
  void b16(unsigned x) { unsigned char b[2] = {(unsigned char)(x >> 8), (unsigned char)x}; raw(b, 2); }
  void l16(unsigned x) { unsigned char b[2] = {(unsigned char)x, (unsigned char)(x >> 8)}; raw(b, 2); }
  void b32(uint32_t x) { unsigned char b[4]; for (int i = 0; i < 4; i++) b[i] = (unsigned char)(x >> (24 - 8 * i)); raw(b, 4); }
  void l32(uint32_t x) { unsigned char b[4]; for (int i = 0; i < 4; i++) b[i] = (unsigned char)(x >> (8 * i)); raw(b, 4); }
  // The 64-bit writers compose two 32-bit halves: the high half first for big-endian, the low half
  // first for little-endian.
  void b64(uint64_t x) { b32((uint32_t)(x >> 32)); b32((uint32_t)x); }
  void l64(uint64_t x) { l32((uint32_t)x); l32((uint32_t)(x >> 32)); }
  // memcpy takes the float's IEEE bits as an integer without breaking aliasing rules, and the
  // integer is then written in the chosen byte order.
  void bf32(float f) { uint32_t u; memcpy(&u, &f, 4); b32(u); }
  void lf32(float f) { uint32_t u; memcpy(&u, &f, 4); l32(u); }
  void bf64(double d) { uint64_t u; memcpy(&u, &d, 8); b64(u); }
  size_t size() const { return v.size(); }
  void put_l32(size_t at, uint32_t x) { for (int i = 0; i < 4; i++) v[at + i] = (unsigned char)(x >> (8 * i)); }
  void put_b32(size_t at, uint32_t x) { for (int i = 0; i < 4; i++) v[at + i] = (unsigned char)(x >> (24 - 8 * i)); }
};
} // namespace

// A null comment and an empty one both give 0, so neither writes a comment chunk or field.
static size_t comment_length(const char *comment) { return comment ? strlen(comment) : 0; }

/* The peak of channel c as the PEAK chunk states it */
static float peak_value(const header_facts &f, int c) { return f.peak_values ? f.peak_values[c] : 0.0f; }
// With null arrays every channel's peak is 0.0 at frame 0. The position is cut to the 32-bit field
// the PEAK chunk holds.
static uint32_t peak_frame(const header_facts &f, int c)
{
  return f.peak_framples ? (uint32_t)f.peak_framples[c] : 0;
}

/* ---------------------------------------------------------------- WAVE, RF64 and Wave64 */

static uint32_t wave_channel_mask(int chans)
{
  // Indexed by channel count. Counts above 8 get a mask of 0.
  static const uint32_t masks[9] = {0, 0x4, 0x3, 0x7, 0x33, 0x37, 0x3F, 0x13F, 0x63F};
  return chans <= 8 ? masks[chans] : 0;
}

/* The body of a "fmt " chunk (without its id and size). Wave64 keeps the extensible form for
 * PCM: its readers know float and the G.711 codes only by their plain tags. */
static void wave_fmt_body(const header_facts &f, bytes_out &o, bool w64)
{
  // Example: 24-bit stereo PCM takes the extensible form (tag 0xFFFE), a body of 16 + 2 + 22 = 40
  // bytes. Plain float or a law type takes 16 bytes plus a 2-byte zero extension size, 18 bytes.
  // Plain 16-bit PCM takes 16 bytes.
  int tag = wave_tag_of(f.sample_type);
  int bytes = mus_bytes_per_sample(f.sample_type);
  int bits = bytes * 8;
  bool extensible = (f.chans > 2 || (tag == WAVE_PCM && bits > 16)) && (!w64 || tag == WAVE_PCM);
  o.l16(extensible ? 0xFFFE : (unsigned)tag);
  o.l16((unsigned)f.chans);
  o.l32((uint32_t)f.srate);
  // Computed in 64 bits before truncating. For example, 44100 Hz, 2 channels, 2 bytes gives 176400
  // bytes per second.
  o.l32((uint32_t)((uint64_t)f.srate * (uint64_t)f.chans * (uint64_t)bytes));
  o.l16((unsigned)(f.chans * bytes));
  o.l16((unsigned)bits);
  if (extensible) {
    o.l16(22);
    o.l16((unsigned)bits); /* every bit is valid */
    o.l32(wave_channel_mask(f.chans));
    o.l16((unsigned)tag);
    o.raw(wave_subformat_tail, sizeof wave_subformat_tail);
  } else if (tag != WAVE_PCM) {
    o.l16(0); /* the extension's size, which every format but plain PCM carries */
  }
}

static int build_wave(const header_facts &f, bytes_out &o, bool w64)
{
  // Whole frames only; a trailing partial frame is dropped. header_build has already checked that
  // chans >= 1.
  mus_long_t framples = f.data_bytes / ((mus_long_t)f.chans * mus_bytes_per_sample(f.sample_type));
  bool needs_fact = wave_tag_of(f.sample_type) != WAVE_PCM;
  size_t cl = comment_length(f.comment);

  // In Wave64, chunk sizes are 64-bit and include the chunk's own 24-byte GUID and size. Chunks
  // are padded to 8 bytes. For example, an 18-byte fmt body gets the size 42 and 6 zero bytes. No
  // fact, PEAK or comment chunk is written here.
  if (w64) {
    o.raw(w64_riff_guid, 16);
    o.l64(0); /* whole file, below */
    o.raw(w64_wave_guid, 16);
    std::vector<unsigned char> fmt;
    bytes_out fb{fmt};
    wave_fmt_body(f, fb, true);
    o.raw(w64_fmt_guid, 16);
    o.l64(24 + fmt.size());
    o.raw(fmt.data(), fmt.size());
    o.zeros((8 - fmt.size() % 8) % 8);
    o.raw(w64_data_guid, 16);
    o.l64((uint64_t)(24 + f.data_bytes));
    uint64_t total = o.size() + (uint64_t)f.data_bytes;
    // Patches the file size, 8 little-endian bytes right after the riff GUID, to the header length
    // plus the data bytes.
    for (int i = 0; i < 8; i++) o.v[16 + i] = (unsigned char)(total >> (8 * i));
    return 0;
  }

  o.id("RIFF");
  o.l32(0); /* the RIFF size, below */
  o.id("WAVE");
  // The offset of the JUNK chunk (12), kept so the chunk can be renamed "ds64" in place.
  size_t ds64 = o.size();
  o.id("JUNK"); /* room for "ds64", should the data pass 4 GB */
  // 28 bytes is exactly the ds64 body written below: three 64-bit sizes and a 32-bit table count,
  // 8 + 8 + 8 + 4. Going RF64 therefore never changes the header's length.
  o.l32(28);
  o.zeros(28);

  std::vector<unsigned char> fmt;
  bytes_out fb{fmt};
  wave_fmt_body(f, fb, false);
  o.id("fmt ");
  o.l32((uint32_t)fmt.size());
  o.raw(fmt.data(), fmt.size());

  if (needs_fact) {
    o.id("fact");
    o.l32(4);
    // The frame count is capped at the 32-bit limit; RF64's ds64 carries the full count.
    o.l32((uint32_t)(framples > four_gb ? four_gb : framples));
  }
  if (f.peaks) {
    o.id("PEAK");
    // The chunk size is 8 bytes of version and time stamp plus 8 per channel (a float peak and a
    // 32-bit frame). Stereo gives 24.
    o.l32((uint32_t)(8 + 8 * f.chans));
    o.l32(1); /* version */
    o.l32((uint32_t)f.stamp);
    for (int c = 0; c < f.chans; c++) {
      o.lf32(peak_value(f, c));
      o.l32(peak_frame(f, c));
    }
  }
  if (cl > 0) {
    // ICMT's size counts the text and its zero; the chunk is padded to even. "ab": text 3, padded
    // 4, two zeros written, LIST size 16. "abc": text 4, padded 4, one zero written.
    size_t text = cl + 1; /* with its terminating zero */
    size_t padded = text + (text & 1);
    o.id("LIST");
    o.l32((uint32_t)(4 + 8 + padded));
    o.id("INFO");
    o.id("ICMT");
    o.l32((uint32_t)text);
    o.raw(f.comment, cl);
    o.zeros(padded - cl);
  }
  o.id("data");
  size_t data_size_at = o.size();
  o.l32(0);

  // Decided only now, when o.size() is the full header length, so the test sees exactly the bytes
  // the RIFF size will count.
  bool rf64 = f.rf64 || header_needs_rf64((mus_long_t)o.size(), f.data_bytes);
  mus_long_t riff_size = (mus_long_t)o.size() - 8 + f.data_bytes + (f.data_bytes & 1);
  // Turns the same bytes into RF64. The id becomes RF64, the RIFF and data sizes become all ones,
  // and the JUNK chunk becomes ds64 holding the real 64-bit sizes. Nothing moves, so samples
  // already written stay where they are.
  if (rf64) {
    memcpy(&o.v[0], "RF64", 4);
    o.put_l32(4, 0xFFFFFFFFu);
    memcpy(&o.v[ds64], "ds64", 4);
    std::vector<unsigned char> body;
    bytes_out b{body};
    b.l64((uint64_t)riff_size);
    b.l64((uint64_t)f.data_bytes);
    b.l64((uint64_t)framples);
    b.l32(0); /* no table */
    // Copies exactly the 28 bytes the JUNK chunk reserved.
    memcpy(&o.v[ds64 + 8], body.data(), 28);
    o.put_l32(data_size_at, 0xFFFFFFFFu);
  } else {
    // Plain WAVE: both 32-bit sizes hold real values, which header_needs_rf64 has just shown fit
    // the limit.
    o.put_l32(4, (uint32_t)riff_size);
    o.put_l32(data_size_at, (uint32_t)f.data_bytes);
  }
  return 0;
}

/* ---------------------------------------------------------------- AIFF and AIFC */

/* An integer rate as the 80-bit IEEE extended number of the COMM chunk. */
static void extended_rate(bytes_out &o, int srate)
{
  // Zero or negative rates write ten zero bytes. This also keeps __builtin_clzll below from seeing
  // 0, for which it is undefined.
  if (srate <= 0) {
    o.zeros(10);
    return;
  }
  uint64_t m = (uint64_t)srate;
  // e is the position of the highest set bit, and the mantissa is shifted so that bit lands in bit
  // 63, as the explicit integer bit of the extended format. For example, 44100 (0xAC44) has e =
  // 15, giving the exponent field 16398 and the mantissa 0xAC44 followed by twelve zero hex
  // digits.
  int e = 63 - __builtin_clzll(m);
  o.b16((unsigned)(16383 + e));
  o.b64(m << (63 - e));
}

static int build_aiff(const header_facts &f, bytes_out &o, mus_long_t *bad_size)
{
  bool aifc = f.type == MUS_AIFC;
  mus_long_t framples = f.data_bytes / ((mus_long_t)f.chans * mus_bytes_per_sample(f.sample_type));
  o.id("FORM");
  o.b32(0); /* below */
  o.id(aifc ? "AIFC" : "AIFF");
  if (aifc) {
    o.id("FVER");
    o.b32(4);
    o.b32(0xA2805140u);
  }
  const char *label = "";
  const char *compression = aifc ? aifc_compression_of(f.sample_type, &label) : nullptr;
  int bits = mus_bytes_per_sample(f.sample_type) * 8;
  // The law types store 8-bit samples but state 16 bits, the width they decode to.
  if (f.sample_type == MUS_MULAW || f.sample_type == MUS_ALAW) bits = 16; /* the decoded width */
  // The label is written as a count byte plus text, rounded to even. COMM's size is 18 for AIFF;
  // AIFC adds the 4-byte code and the label bytes. For example, "fl32" with its 21-character label
  // gives 18 + 4 + 22 = 44. "sowt" with an empty label gives 24, written as a zero count byte and
  // a pad.
  size_t label_bytes = 1 + strlen(label);
  label_bytes += label_bytes & 1;
  o.id("COMM");
  o.b32((uint32_t)(aifc ? 22 + label_bytes : 18));
  o.b16((unsigned)f.chans);
  o.b32((uint32_t)(framples > four_gb ? four_gb : framples));
  o.b16((unsigned)bits);
  extended_rate(o, f.srate);
  if (aifc) {
    o.id(compression);
    size_t ll = strlen(label);
    unsigned char len = (unsigned char)ll;
    o.raw(&len, 1);
    o.raw(label, ll);
    if (((1 + ll) & 1) != 0) o.zeros(1);
  }
  // Only AIFC carries PEAK here, with big-endian floats.
  if (f.peaks && aifc) {
    o.id("PEAK");
    o.b32((uint32_t)(8 + 8 * f.chans));
    o.b32(1);
    o.b32((uint32_t)f.stamp);
    for (int c = 0; c < f.chans; c++) {
      o.bf32(peak_value(f, c));
      o.b32(peak_frame(f, c));
    }
  }
  size_t cl = comment_length(f.comment);
  // ANNO holds the text without a terminating zero, plus a pad byte when its length is odd.
  if (cl > 0) {
    o.id("ANNO");
    o.b32((uint32_t)cl);
    o.raw(f.comment, cl);
    if (cl & 1) o.zeros(1);
  }
  o.id("SSND");
  o.b32(0); /* below */
  // The offset of the SSND size just written, patched once the total is known.
  size_t ssnd_size_at = o.size() - 4;
  o.b32(0); /* offset */
  o.b32(0); /* block size */
  // SSND's size covers its 8 bytes of offset and block size plus the data. FORM covers everything
  // after its first 8 bytes plus the data and a pad byte when the data length is odd.
  mus_long_t ssnd = 8 + f.data_bytes;
  mus_long_t form = (mus_long_t)o.size() - 8 + f.data_bytes + (f.data_bytes & 1);
  // AIFF has no 64-bit form. Past 4 GB the data length goes to *bad_size, and header_build reports
  // it as MUS_BAD_SIZE.
  if (form > four_gb) {
    *bad_size = f.data_bytes;
    return -1;
  }
  o.put_b32(ssnd_size_at, (uint32_t)ssnd);
  o.put_b32(4, (uint32_t)form);
  return 0;
}

/* ---------------------------------------------------------------- NeXT, CAF, IRCAM, NIST */

static int build_next(const header_facts &f, bytes_out &o)
{
  size_t cl = comment_length(f.comment);
  // The comment field is at least 4 bytes and always ends in a zero: (cl + 4) rounded down to a
  // multiple of 4. cl 0 → 4; cl 3 → 4 with one zero; cl 5 → 8 with three zeros. The data offset is
  // 24 plus this.
  size_t text = cl < 4 ? 4 : (cl + 4) & ~(size_t)3; /* at least four bytes, ending in a zero */
  o.id(".snd");
  o.b32((uint32_t)(24 + text));
  // Sizes of four_gb or more are written as all ones, the value meaning "to the end of the file".
  o.b32(f.data_bytes > four_gb - 1 ? 0xFFFFFFFFu : (uint32_t)f.data_bytes); /* all ones: "to the end" */
  o.b32((uint32_t)next_encoding_of(f.sample_type));
  o.b32((uint32_t)f.srate);
  o.b32((uint32_t)f.chans);
  if (cl) o.raw(f.comment, cl);
  o.zeros(text - cl);
  return 0;
}

// The header is always 68 bytes: an 8-byte file header, a 12-byte desc chunk header, a 32-byte
// desc body, a 12-byte data chunk header and the 4-byte edit count. The data chunk's size counts
// the edit count as well as the samples.
static int build_caf(const header_facts &f, bytes_out &o)
{
  int samp = f.sample_type;
  int bytes = mus_bytes_per_sample(samp);
  o.id("caff");
  o.b16(1);
  o.b16(0);
  o.id("desc");
  o.b64(32);
  o.bf64((double)f.srate);
  uint32_t flags = 0;
  if (samp == MUS_MULAW) o.id("ulaw");
  else if (samp == MUS_ALAW) o.id("alaw");
  else {
    o.id("lpcm");
    // Flag bit 1 marks float types and bit 2 little-endian types. The law ids carry no flags.
    if (samp == MUS_BFLOAT || samp == MUS_LFLOAT || samp == MUS_BDOUBLE || samp == MUS_LDOUBLE) flags |= 1;
    if (little_endian_type(samp)) flags |= 2;
  }
  o.b32(flags);
  o.b32((uint32_t)(bytes * f.chans)); /* bytes per packet */
  o.b32(1);                           /* framples per packet */
  o.b32((uint32_t)f.chans);
  o.b32((uint32_t)(bytes * 8));
  o.id("data");
  o.b64((uint64_t)(4 + f.data_bytes));
  o.b32(0); /* edit count */
  return 0;
}

// Writes a 1024-byte header whose fields all follow the samples' byte order. The rate is stored as
// a float's bits. A comment becomes a record of code 2, a length and the text.
static int build_ircam(const header_facts &f, bytes_out &o)
{
  bool little = little_endian_type(f.sample_type);
  /* little-endian: the MIPS magic, whose floats are ordinary ones (the VAX magic's are not);
   * big-endian: the first magic in big-endian order, the one other programs take for big-endian */
  uint32_t magic = little ? 0x0003A364u : 0x0001A364u;
  // The byte order is chosen once, so every field below follows it.
  auto w32 = [&](uint32_t x) { little ? o.l32(x) : o.b32(x); };
  auto w16 = [&](unsigned x) { little ? o.l16(x) : o.b16(x); };
  w32(magic);
  float rate = (float)f.srate;
  uint32_t ru;
  memcpy(&ru, &rate, 4);
  w32(ru);
  w32((uint32_t)f.chans);
  w32((uint32_t)ircam_encoding_of(f.sample_type));
  size_t cl = comment_length(f.comment);
  // Caps the text at 1000 bytes, so the 16 fixed bytes, the 4-byte record head and the text fit
  // inside 1024 with zeros after them.
  if (cl > 1024 - 16 - 8) cl = 1024 - 16 - 8;
  if (cl > 0) {
    w16(2);
    w16((unsigned)cl);
    o.raw(f.comment, cl);
  }
  o.zeros(1024 - o.size());
  return 0;
}

// Writes a text header: the magic line, its own length and "key -type value" lines. It is padded
// with spaces to exactly 1024, so its length stays the same whatever digits the sample count
// takes.
static int build_nist(const header_facts &f, bytes_out &o)
{
  int samp = f.sample_type;
  int bytes = mus_bytes_per_sample(samp);
  mus_long_t framples = f.data_bytes / ((mus_long_t)f.chans * bytes);
  std::string h = "NIST_1A\n   1024\n";
  h += "channel_count -i " + std::to_string(f.chans) + "\n";
  h += "sample_rate -i " + std::to_string(f.srate) + "\n";
  h += "sample_count -i " + std::to_string(framples) + "\n";
  h += "sample_n_bytes -i " + std::to_string(bytes) + "\n";
  if (samp == MUS_MULAW) h += "sample_coding -s4 ulaw\n";
  else if (samp == MUS_ALAW) h += "sample_coding -s4 alaw\n";
  else {
    h += "sample_coding -s3 pcm\n";
    h += "sample_sig_bits -i " + std::to_string(bytes * 8) + "\n";
    // "01" for little-endian samples, "10" for big-endian. Single-byte samples state no byte
    // order.
    if (bytes > 1) h += std::string("sample_byte_format -s2 ") + (little_endian_type(samp) ? "01" : "10") + "\n";
  }
  h += "end_head\n";
  o.raw(h.data(), h.size());
  o.v.insert(o.v.end(), 1024 - h.size(), ' ');
  return 0;
}

/* ---------------------------------------------------------------- the whole header */

int header_build(const header_facts &f, std::vector<unsigned char> &out)
{
  // Cleared first, so every early error return leaves out empty.
  out.clear();
  if (!written_type(f.type))
    return mus_error(MUS_UNKNOWN_HEADER_TYPE, "mus_header_write: can't write %s headers", mus_header_type_name(f.type));
  if (!mus_is_sample_type(f.sample_type))
    return mus_error(MUS_UNKNOWN_SAMPLE_TYPE, "mus_header_write: sample type %d?", f.sample_type);
  if (!mus_header_writable(f.type, f.sample_type))
    return mus_error(MUS_UNKNOWN_SAMPLE_TYPE, "mus_header_write: %s headers can't hold %s samples",
                     mus_header_type_name(f.type), mus_sample_type_name(f.sample_type));
  // The channel count must fit the 16-bit channel fields of WAVE and AIFF.
  if (f.chans < 1 || f.chans > 0xFFFF)
    return mus_error(MUS_BAD_SIZE, "mus_header_write: chans = %d?", f.chans);
  if (f.srate < 1)
    return mus_error(MUS_BAD_SIZE, "mus_header_write: srate = %d?", f.srate);
  if (f.data_bytes < 0)
    return mus_error(MUS_BAD_SIZE, "mus_header_write: data size = %lld?", (long long)f.data_bytes);

  bytes_out o{out};
  mus_long_t bad = 0;
  int r = 0;
  switch (f.type) {
  case MUS_RIFF: r = build_wave(f, o, false); break;
  case MUS_RF64: {
    // f is const, so the RF64 request is set on a copy; build_wave then writes RF64 even for small
    // data.
    header_facts g = f;
    g.rf64 = true;
    r = build_wave(g, o, false);
    break;
  }
  // MUS_SOUNDFORGE is written as Wave64.
  case MUS_SOUNDFORGE: r = build_wave(f, o, true); break;
  case MUS_AIFF: case MUS_AIFC: r = build_aiff(f, o, &bad); break;
  case MUS_NEXT: r = build_next(f, o); break;
  case MUS_CAFF: r = build_caf(f, o); break;
  case MUS_IRCAM: r = build_ircam(f, o); break;
  case MUS_NIST: r = build_nist(f, o); break;
  // RAW writes nothing, so out stays empty and the file holds only samples.
  case MUS_RAW: break;
  }
  // Only build_aiff returns nonzero, and it sets bad first.
  if (r != 0)
    return mus_error(MUS_BAD_SIZE, "mus_header_write: %lld bytes of samples are more than %s headers can state",
                     (long long)bad, mus_header_type_name(f.type));
  return 0;
}

/* ---------------------------------------------------------------- header-only files */

int mus_header_write(const char *name, int type, int srate, int chans, mus_long_t framples, int samp_type,
                     const char *comment)
{
  // Creates or truncates the file and writes only a header stating framples frames' worth of data
  // bytes.
  if (!name) return mus_error(MUS_NO_FILE_NAME_PROVIDED, "mus_header_write: no file name provided");
  header_facts f;
  f.type = type;
  f.srate = srate;
  f.chans = chans;
  f.sample_type = samp_type;
  f.comment = comment;
  // The bound leaves room for a factor of 8 bytes per sample, keeping data_bytes within 64 bits.
  if (framples < 0 || (chans > 0 && framples > INT64_MAX / 8 / chans))
    return mus_error(MUS_BAD_SIZE, "mus_header_write: framples = %lld?", (long long)framples);
  // With chans of 0 or less the product uses 1, so header_build reports the channel count rather
  // than a size.
  f.data_bytes = framples * (chans > 0 ? chans : 1) * mus_bytes_per_sample(samp_type);
  std::vector<unsigned char> bytes;
  if (header_build(f, bytes) != 0) return -1;
  int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd == -1) return mus_error(MUS_CANT_OPEN_FILE, "mus_header_write: can't create %s: %s", name, strerror(errno));
  // RAW's empty header writes nothing, which leaves an empty file. errno is saved at once, before
  // close can change it.
  ssize_t put = bytes.empty() ? 0 : write(fd, bytes.data(), bytes.size());
  int err = errno;
  // A close failure counts as an error only when the write itself was complete; otherwise the
  // write's own error is reported.
  if (close(fd) != 0 && put == (ssize_t)bytes.size()) {
    put = -1;
    err = errno;
  }
  // Any shortfall removes the file, so no partial header is left behind.
  if (put != (ssize_t)bytes.size()) {
    unlink(name);
    return mus_error(MUS_HEADER_WRITE_FAILED, "mus_header_write: %s: %s", name, put < 0 ? strerror(err) : "short write");
  }
  return 0;
}
