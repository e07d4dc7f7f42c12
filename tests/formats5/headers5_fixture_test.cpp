// NeXT/Sun (with BICSF), IRCAM, NIST, CAFF and VOC headers from hand-made bytes: one table of
// files, each with the facts the header reader must find or the one error it must raise.
#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixture_bytes.h"
#include "mus.h"
#include "test_util.h"

using fixture::Bytes;

namespace {

// Sentinel for the optional facts: a field left at LLONG_MIN is skipped by the test, so a case
// asserts comments or the original sample type only when it sets them.
const long long NOT_CHECKED = LLONG_MIN;

// Values a successful read must report. The six leading fields have no defaults and are always
// compared. The three trailing ones default to NOT_CHECKED, so a brace list of six values such as
// {MUS_NEXT, 8000, 1, MUS_BYTE, 24, 100} asserts nothing about comments or the original type.
struct Facts {
  int header_type;
  int srate;
  int chans;
  int sample_type;
  // Byte offset where the samples begin.
  long long location;
  // Counted over all channels: nist_stereo_short has 80 samples per channel and 2 channels, and
  // expects 160.
  long long samples;
  // with_comment sets this and comment_end together, and they are compared only when this one is
  // set. The end is the inclusive last byte: the BICSF text at 52..61 is 10 bytes. (0, 0) is the
  // expectation for a header where no comment is found.
  long long comment_start = NOT_CHECKED;
  long long comment_end = NOT_CHECKED;
  // The sample-type code as the header gave it before mapping, such as NeXT encoding 3 or VOC
  // codec 4.
  long long original = NOT_CHECKED;
};

// One fixture file and what reading it must give. label names both the temporary file and the test
// instance, so it must be unique and made only of letters, digits and underscores.
struct Case {
  std::string label;
  // Written to disk unchanged; its size is also the true length a passing read must report.
  std::vector<unsigned char> bytes;
  bool ok;
  Facts facts;         // when ok
  int code;            // when not ok
  std::string message; // when not ok; "NAME" stands for the file's path
};

// Builds a passing case; code and message are not read for it, so they get 0 and "".
Case ok(const std::string &label, const Bytes &bytes, Facts facts)
{
  // The Bytes argument turns into the byte vector through its conversion operator.
  return {label, bytes, true, facts, 0, ""};
}

// Builds a failing case; facts are value-initialized and never compared, because ok is false.
Case fails(const std::string &label, const Bytes &bytes, int code, const std::string &message)
{
  return {label, bytes, false, Facts{}, code, message};
}

// Takes the Facts by value so a brace-initialized literal can be amended inside a case list;
// with_original works the same way, and the two can nest.
Facts with_comment(Facts f, long long start, long long end)
{
  f.comment_start = start;
  f.comment_end = end;
  return f;
}

Facts with_original(Facts f, long long original)
{
  f.original = original;
  return f;
}

// ---------------------------------------------------------------- NeXT/Sun and BICSF

Bytes next_header(uint32_t location, uint32_t size, uint32_t encoding, uint32_t rate, uint32_t chans)
{
  // A 24-byte header: ".snd" and then five big-endian words for location, size, encoding, rate and
  // chans. The caller appends anything that follows.
  return Bytes().str(".snd").be32(location).be32(size).be32(encoding).be32(rate).be32(chans);
}

// A BICSF header: a NeXT header with the IRCAM magic at 28, the encoding again at 40 and
// the block chain from 44; the samples start at 1024.
Bytes bicsf_header(uint32_t size, uint32_t next_encoding, uint32_t bicsf_encoding, const Bytes &chain)
{
  // next_header fills 0..23 and zeros 24..27, so the magic lands at 28..31. Eight zeros cover
  // 32..39, the BICSF encoding goes to 40..43 and the chain starts at 44.
  Bytes b = next_header(1024, size, next_encoding, 44100, 1).zeros(4).be32(0x0001A364).zeros(8).be32(bicsf_encoding);
  // Bytes has no way to append another Bytes, so the chain is copied out as a vector and appended
  // byte by byte.
  std::vector<unsigned char> c = chain;
  for (unsigned char x : c) b.u8(x);
  // The padding puts the samples at the declared 1024 only while the chain fits in 980 bytes; a
  // longer chain would run past that location.
  return b.pad_to(1024);
}

std::vector<Case> next_cases()
{
  // next_bshort has 1000 data bytes of encoding 3, expected as big-endian shorts, so 500 samples.
  // next_location_beyond_file is 24 + 100 = 124 bytes, the length its message quotes, and
  // next_truncated is 4 + 19 = 23 bytes. In next_comment, bytes 24..39 hold two spaces and then
  // text, and the comment is expected to run from 26 to 39, the byte before the data.
  // bicsf_chain_past_file has no padding, so the file ends at 44, just where the chain should
  // start.
  return {
    ok("next_bshort", next_header(28, 1000, 3, 8000, 2).zeros(4).zeros(1000),
       with_original({MUS_NEXT, 8000, 2, MUS_BSHORT, 28, 500}, 3)),
    ok("next_short_magic", Bytes().str(".sd").u8(0).be32(24).be32(100).be32(2).be32(8000).be32(1).zeros(100),
       {MUS_NEXT, 8000, 1, MUS_BYTE, 24, 100}),
    // 0xFFFFFFFF is the "size unknown" marker: the samples run to the end of the file
    ok("next_size_unknown", next_header(24, 0xFFFFFFFF, 3, 8000, 1).zeros(300), {MUS_NEXT, 8000, 1, MUS_BSHORT, 24, 150}),
    ok("next_size_beyond_file", next_header(24, 5000, 2, 8000, 1).zeros(300), {MUS_NEXT, 8000, 1, MUS_BYTE, 24, 300}),
    ok("next_size_below_25", next_header(24, 10, 2, 8000, 1).zeros(300), {MUS_NEXT, 8000, 1, MUS_BYTE, 24, 300}),
    // G.721 ADPCM is not decoded: sample type 0, the size stays in bytes
    ok("next_adpcm", next_header(24, 100, 23, 8000, 1).zeros(100), with_original({MUS_NEXT, 8000, 1, 0, 24, 100}, 23)),
    ok("next_library_encoding", next_header(24, 400, 33, 44100, 2).zeros(400), {MUS_NEXT, 44100, 2, MUS_LINTN, 24, 100}),
    ok("next_comment", next_header(40, 100, 2, 8000, 1).str("  a comment").pad_to(40).zeros(100),
       with_comment({MUS_NEXT, 8000, 1, MUS_BYTE, 40, 100}, 26, 39)),
    ok("next_comment_empty", next_header(40, 100, 2, 8000, 1).str("  ").pad_to(40).zeros(100),
       with_comment({MUS_NEXT, 8000, 1, MUS_BYTE, 40, 100}, 0, 0)),
    ok("next_no_comment_room", next_header(25, 100, 2, 8000, 1).str("x").zeros(100),
       with_comment({MUS_NEXT, 8000, 1, MUS_BYTE, 25, 100}, 0, 0)),
    ok("next_empty_data", next_header(24, 0, 3, 8000, 1), {MUS_NEXT, 8000, 1, MUS_BSHORT, 24, 0}),
    fails("next_location_20", next_header(20, 100, 3, 8000, 1).zeros(100), MUS_HEADER_READ_FAILED,
          "NAME: data location: 20?"),
    fails("next_truncated", Bytes().str(".snd").zeros(19), MUS_HEADER_READ_FAILED,
          "NAME NeXT header truncated? found only 23 bytes"),
    fails("next_no_chans", next_header(24, 100, 3, 8000, 0).zeros(100), MUS_HEADER_READ_FAILED, "NAME: chans = 0?"),
    fails("next_negative_chans", next_header(24, 100, 3, 8000, 0xFFFFFFFF).zeros(100), MUS_HEADER_READ_FAILED,
          "NAME: chans = -1?"),
    // a location far beyond the file would give a negative sample count
    fails("next_location_beyond_file", next_header(0xF0000000, 100, 3, 8000, 1).zeros(100), MUS_HEADER_READ_FAILED,
          "NAME: data_location 4026531840 > file length: 124"),

    ok("bicsf_comment", bicsf_header(0, 3, 4, Bytes().str("COMM").be32(10).str("bicsf text")).zeros(400),
       with_original(with_comment({MUS_BICSF, 44100, 1, MUS_BFLOAT, 1024, 100}, 52, 61), 4)),
    ok("bicsf_chain_skips_blocks",
       bicsf_header(0, 3, 2, Bytes().str("CODE").be32(12).zeros(12).str("COMM").be32(4).str("note")).zeros(200),
       with_comment({MUS_BICSF, 44100, 1, MUS_BSHORT, 1024, 100}, 72, 75)),
    // the NeXT encoding stands when the BICSF one is not one of 2, 4 and 8
    ok("bicsf_next_encoding", bicsf_header(0, 2, 77, Bytes()).zeros(50),
       with_original(with_comment({MUS_BICSF, 44100, 1, MUS_BYTE, 1024, 50}, 0, 0), 77)),
    ok("bicsf_zero_size_block_ends_chain", bicsf_header(0, 3, 2, Bytes().str("CODE").be32(0).str("COMM").be32(4)).zeros(20),
       with_comment({MUS_BICSF, 44100, 1, MUS_BSHORT, 1024, 10}, 0, 0)),
    ok("bicsf_negative_size_ends_chain", bicsf_header(0, 3, 2, Bytes().str("CODE").be32(0x80000000)).zeros(20),
       with_comment({MUS_BICSF, 44100, 1, MUS_BSHORT, 1024, 10}, 0, 0)),
    // a comment that claims more than the header holds stops where the samples start
    ok("bicsf_comment_too_long", bicsf_header(0, 3, 2, Bytes().str("COMM").be32(5000).str("long")).zeros(20),
       with_comment({MUS_BICSF, 44100, 1, MUS_BSHORT, 1024, 10}, 52, 1023)),
    fails("bicsf_chain_past_file", next_header(1024, 0, 3, 44100, 1).zeros(4).be32(0x0001A364).zeros(8).be32(2),
          MUS_HEADER_READ_FAILED, "NAME bicsf header: chunks confused at 44"),
  };
}

// ---------------------------------------------------------------- IRCAM

// A little-endian header with the given magic low byte (1 VAX, 3 MIPS).
Bytes ircam_le(unsigned magic, float rate, uint32_t chans, uint32_t encoding)
{
  // Writes 16 bytes: two magic bytes, the given magic byte and a zero, then rate, channels and
  // encoding, all little-endian. ircam_be writes the same four magic bytes in reverse and the
  // fields big-endian. Callers pad to 1024, where the samples start.
  return Bytes().u8(0x64).u8(0xA3).u8(magic).u8(0).lfloat(rate).le32(chans).le32(encoding);
}

Bytes ircam_be(unsigned magic, float rate, uint32_t chans, uint32_t encoding)
{
  return Bytes().u8(0).u8(magic).u8(0xA3).u8(0x64).bfloat(rate).be32(chans).be32(encoding);
}

std::vector<Case> ircam_cases()
{
  // Infinity for ircam_infinite_rate; the NaN case builds its value with std::nanf instead.
  const float inf = std::numeric_limits<float>::infinity();
  // In ircam_blocks_past_file the block at 16 has size 250, so the next block is at 266. Its size
  // of 100 points to 366, in a file of 300 bytes, and that offset is the one the error quotes. In
  // ircam_comment_clamped a first block of 984 leads to 1000, and the 500-byte comment there is
  // expected to stop at 1023. ircam_truncated is 16 + 7 = 23 bytes.
  return {
    // VAX files keep floats in the range of shorts
    ok("ircam_vax_float", ircam_le(1, 8000.0f, 1, 4).pad_to(1024).zeros(40),
       with_original({MUS_IRCAM, 8000, 1, MUS_LFLOAT_UNSCALED, 1024, 10}, 4)),
    ok("ircam_mips_float", ircam_le(3, 8000.0f, 1, 4).pad_to(1024).zeros(40), {MUS_IRCAM, 8000, 1, MUS_LFLOAT, 1024, 10}),
    ok("ircam_sun_short", ircam_be(2, 22050.0f, 2, 2).pad_to(1024).zeros(40), {MUS_IRCAM, 22050, 2, MUS_BSHORT, 1024, 20}),
    ok("ircam_next_int", ircam_be(4, 44100.0f, 1, 0x40004).pad_to(1024).zeros(40), {MUS_IRCAM, 44100, 1, MUS_BINT, 1024, 10}),
    ok("ircam_le_int", ircam_le(3, 44100.0f, 1, 0x40004).pad_to(1024).zeros(40), {MUS_IRCAM, 44100, 1, MUS_LINT, 1024, 10}),
    ok("ircam_alaw", ircam_le(1, 8000.0f, 1, 0x10001).pad_to(1024).zeros(40), {MUS_IRCAM, 8000, 1, MUS_ALAW, 1024, 40}),
    ok("ircam_mulaw", ircam_be(2, 8000.0f, 1, 0x20001).pad_to(1024).zeros(40), {MUS_IRCAM, 8000, 1, MUS_MULAW, 1024, 40}),
    ok("ircam_unknown_encoding", ircam_le(1, 8000.0f, 1, 77).pad_to(1024).zeros(40), {MUS_IRCAM, 8000, 1, 0, 1024, 40}),
    // the rate is truncated to an integer
    ok("ircam_fractional_rate", ircam_le(1, 22050.9f, 1, 2).pad_to(1024).zeros(40), {MUS_IRCAM, 22050, 1, MUS_LSHORT, 1024, 20}),
    ok("ircam_comment", ircam_le(1, 8000.0f, 1, 2).le16(2).le16(20).str("a comment").pad_to(1024).zeros(4),
       with_comment({MUS_IRCAM, 8000, 1, MUS_LSHORT, 1024, 2}, 20, 39)),
    ok("ircam_comment_after_block", ircam_be(2, 8000.0f, 1, 2).be16(1).be16(8).zeros(4).be16(2).be16(12).str("text").pad_to(1024),
       with_comment({MUS_IRCAM, 8000, 1, MUS_BSHORT, 1024, 0}, 28, 39)),
    // a comment cannot reach into the samples
    ok("ircam_comment_clamped", ircam_le(1, 8000.0f, 1, 2).le16(1).le16(984).pad_to(1000).le16(2).le16(500).pad_to(1024).zeros(8),
       with_comment({MUS_IRCAM, 8000, 1, MUS_LSHORT, 1024, 4}, 1004, 1023)),
    // a block of size 0 ends the walk instead of repeating it
    ok("ircam_zero_size_block", ircam_le(1, 8000.0f, 1, 2).le16(1).le16(0).pad_to(1024),
       with_comment({MUS_IRCAM, 8000, 1, MUS_LSHORT, 1024, 0}, 0, 0)),
    fails("ircam_truncated", ircam_le(1, 8000.0f, 1, 2).zeros(7), MUS_HEADER_READ_FAILED,
          "NAME IRCAM header truncated? found only 23 bytes"),
    fails("ircam_nan_rate", ircam_le(1, std::nanf(""), 1, 2).pad_to(1100), MUS_HEADER_READ_FAILED, "NAME: srate = nan?"),
    fails("ircam_infinite_rate", ircam_be(2, inf, 1, 2).pad_to(1100), MUS_HEADER_READ_FAILED, "NAME: srate = inf?"),
    fails("ircam_huge_rate", ircam_le(3, 1e20f, 1, 2).pad_to(1100), MUS_HEADER_READ_FAILED, "NAME: srate = 1e+20?"),
    fails("ircam_negative_rate", ircam_le(3, -8000.0f, 1, 2).pad_to(1100), MUS_HEADER_READ_FAILED, "NAME: srate = -8000?"),
    fails("ircam_no_chans", ircam_le(3, 8000.0f, 0, 2).pad_to(1100), MUS_HEADER_READ_FAILED, "NAME: chans = 0?"),
    // shorter than its 1024-byte header: no samples at all, not a negative count
    fails("ircam_shorter_than_header", ircam_le(3, 8000.0f, 1, 2).pad_to(256), MUS_HEADER_READ_FAILED,
          "NAME: data_location 1024 > file length: 256"),
    fails("ircam_blocks_past_file", ircam_le(3, 8000.0f, 1, 2).le16(1).le16(250).pad_to(266).le16(1).le16(100).pad_to(300),
          MUS_HEADER_READ_FAILED, "NAME ircam header: chunks confused at 366"),
  };
}

// ---------------------------------------------------------------- NIST

Bytes nist(const std::string &lines, size_t data_bytes)
{
  // "NIST_1A\n   1024\n" is 16 bytes, so the header lines begin at offset 16, and padding to 1024
  // puts data_bytes of samples right after them. The lines must fit in 1008 bytes.
  return Bytes().str("NIST_1A\n   1024\n").str(lines).pad_to(1024).zeros(data_bytes);
}

std::vector<Case> nist_cases()
{
  // A shared header for two channels of 16-bit little-endian PCM (byte format 01) with 80 samples
  // per channel; its last 9 bytes are "end_head\n".
  const std::string stereo16 = "sample_count -i 80\nsample_n_bytes -i 2\nchannel_count -i 2\n"
                               "sample_byte_format -s2 01\nsample_rate -i 8000\nsample_coding -s3 pcm\nend_head\n";
  // In nist_stereo_short the comment is expected from 16, where the lines start, to 16 + size - 9,
  // the offset where end_head begins. nist_shortpack expects 2000 samples, 1000 times two bytes,
  // even though only 100 bytes follow. nist_count_beyond_file and nist_count_overflow fall back to
  // the bytes present: 20 / 2 and 40 / 4 both give 10.
  return {
    // sample_count counts the samples of one channel
    ok("nist_stereo_short", nist(stereo16, 320),
       with_comment({MUS_NIST, 8000, 2, MUS_LSHORT, 1024, 160}, 16, 16 + (long long)stereo16.size() - 9)),
    ok("nist_big_24", nist("sample_count -i 10\nsample_n_bytes -i 3\nchannel_count -i 1\nsample_byte_format -s2 10\n"
                           "sample_rate -i 16000\nend_head\n", 30),
       {MUS_NIST, 16000, 1, MUS_B24INT, 1024, 10}),
    ok("nist_big_int", nist("sample_count -i 10\nsample_n_bytes -i 4\nchannel_count -i 1\nsample_byte_format -s2 10\nend_head\n", 40),
       {MUS_NIST, 0, 1, MUS_BINT, 1024, 10}),
    ok("nist_little_int", nist("sample_count -i 10\nsample_n_bytes -i 4\nchannel_count -i 1\nsample_byte_format -s2 01\nend_head\n", 40),
       {MUS_NIST, 0, 1, MUS_LINT, 1024, 10}),
    // one-byte samples are μ-law unless the coding says otherwise
    ok("nist_byte_mulaw", nist("sample_count -i 10\nsample_n_bytes -i 1\nchannel_count -i 1\nend_head\n", 10),
       {MUS_NIST, 0, 1, MUS_MULAW, 1024, 10}),
    ok("nist_byte_pcm", nist("sample_count -i 10\nsample_n_bytes -i 1\nchannel_count -i 1\nsample_coding -s3 pcm\nend_head\n", 10),
       {MUS_NIST, 0, 1, MUS_BYTE, 1024, 10}),
    ok("nist_byte_alaw", nist("sample_count -i 10\nsample_n_bytes -s1 1\nchannel_count -i 1\nsample_coding -s4 alaw\nend_head\n", 10),
       {MUS_NIST, 0, 1, MUS_ALAW, 1024, 10}),
    // the bits say the width only while no byte count is known
    ok("nist_sig_bits", nist("sample_count -i 10\nsample_sig_bits -i 16\nchannel_count -i 1\nend_head\n", 20),
       {MUS_NIST, 0, 1, MUS_LSHORT, 1024, 10}),
    ok("nist_bytes_before_bits", nist("sample_count -i 10\nsample_n_bytes -i 2\nsample_sig_bits -i 8\nend_head\n", 20),
       {MUS_NIST, 0, 1, MUS_LSHORT, 1024, 10}),
    // packed samples are longer than their bytes in the file: neither decoded nor clamped
    ok("nist_shortpack", nist("sample_count -i 1000\nsample_n_bytes -i 2\nchannel_count -i 1\n"
                              "sample_byte_format -s12 shortpack-v0\nend_head\n", 100),
       with_original({MUS_NIST, 0, 1, 0, 1024, 2000}, 2)),
    // a header without a channel count describes one channel
    ok("nist_no_channel_count", nist("sample_count -i 10\nsample_n_bytes -i 2\nsample_rate -i 8000\nend_head\n", 20),
       {MUS_NIST, 8000, 1, MUS_LSHORT, 1024, 10}),
    ok("nist_count_beyond_file", nist("sample_count -i 100000\nsample_n_bytes -i 2\nchannel_count -i 1\nend_head\n", 20),
       {MUS_NIST, 0, 1, MUS_LSHORT, 1024, 10}),
    // a count whose byte size overflows 64 bits means "to the end"
    ok("nist_count_overflow", nist("sample_count -i 99999999999999999999999\nsample_n_bytes -i 4\nchannel_count -i 2000000000\nend_head\n", 40),
       {MUS_NIST, 0, 2000000000, MUS_LINT, 1024, 10}),
    ok("nist_negative_count", nist("sample_count -i -5\nsample_n_bytes -i 2\nchannel_count -i 1\nend_head\n", 20),
       {MUS_NIST, 0, 1, MUS_LSHORT, 1024, 10}),
    // a value that would start beyond 79 characters of its line reads as 0
    ok("nist_value_too_far", nist("sample_rate" + std::string(75, ' ') + "-i 8000\nchannel_count -i 1\nend_head\n", 0),
       {MUS_NIST, 0, 1, MUS_BYTE, 1024, 0}),
    // without end_head the header ends at 1024
    ok("nist_no_end_head", nist("sample_count -i 4\nsample_n_bytes -i 2\nchannel_count -i 1\n", 8),
       with_comment({MUS_NIST, 0, 1, MUS_LSHORT, 1024, 4}, 16, 16)),
    ok("nist_blank_padding", Bytes().str("NIST_1A\n   1024\nsample_count -i 4\nsample_n_bytes -i 2\n").fill(900, ' ').pad_to(1024).zeros(8),
       {MUS_NIST, 0, 1, MUS_LSHORT, 1024, 4}),
    fails("nist_location_512", Bytes().str("NIST_1A\n    512\nend_head\n").pad_to(1100), MUS_HEADER_READ_FAILED,
          "NAME NIST data location: 512?"),
    fails("nist_no_location", Bytes().str("NIST_1A\n"), MUS_HEADER_READ_FAILED, "NAME NIST data location: 0?"),
    fails("nist_long_name", nist(std::string(80, 'x') + " -i 3\nend_head\n", 0), MUS_UNKNOWN_HEADER_TYPE,
          "NAME nist header: unreadable field (length = 80)?"),
    fails("nist_truncated", Bytes().str("NIST_1A\n   1024\nsample_count -i 4\nsample_n_bytes -i 2\n").pad_to(200),
          MUS_HEADER_READ_FAILED, "NAME NIST header truncated?"),
    fails("nist_truncated_line", Bytes().str("NIST_1A\n   1024\nsample_count -i 4\nsample_n_"), MUS_HEADER_READ_FAILED,
          "NAME NIST header truncated?"),
    fails("nist_header_only_partly_there", Bytes().str("NIST_1A\n   1024\nchannel_count -i 1\nend_head\n").pad_to(300),
          MUS_HEADER_READ_FAILED, "NAME: data_location 1024 > file length: 300"),
    fails("nist_no_chans", nist("sample_count -i 4\nsample_n_bytes -i 2\nchannel_count -i 0\nend_head\n", 8),
          MUS_HEADER_READ_FAILED, "NAME: chans = 0?"),
  };
}

// ---------------------------------------------------------------- CAFF

Bytes caff_desc(double rate, const char *format, uint32_t flags, uint32_t chans, uint32_t bits)
{
  // An 8-byte file header is followed by "desc" with a 64-bit size of 32. The 32 bytes of
  // description hold a big-endian double rate, the four-character format, flags, bytes per packet
  // as chans * bits / 8, one frame per packet, channels and bits. That makes 52 bytes in all.
  return Bytes().str("caff").be16(1).be16(0).str("desc").be64(32).bdouble(rate).str(format).be32(flags)
      .be32(chans * bits / 8).be32(1).be32(chans).be32(bits);
}

// The data chunk's size counts its 4-byte edit count.
Bytes caff_data(Bytes b, uint64_t chunk_size, size_t sample_bytes)
{
  // After the 52-byte description, "data" and its 64-bit size take 12 bytes and the edit count 4
  // more, so samples start at 68. A size that agrees with the samples is sample_bytes + 4, such as
  // 404 for 400.
  return b.str("data").be64(chunk_size).be32(0).zeros(sample_bytes);
}

std::vector<Case> caff_cases()
{
  // The NaN written as the rate in caff_nan_rate.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Flag bits as the cases combine them. flt alone expects big-endian floats, and flt | little
  // expects little-endian ones. lpcm is 0, so it sets neither bit, and integers read as
  // big-endian.
  const uint32_t lpcm = 0, flt = 1, little = 2;
  // caff_skips_chunks adds a 12-byte free chunk and a 16-byte info chunk, which moves the samples
  // from 68 to 96. caff_huge_chunk has no data chunk after its enormous free chunk, so location
  // and samples are expected to be 0. The original type in caff_little_short packs the format's
  // four characters with the first one in the low byte. caff_truncated is 4 + 27 = 31 bytes.
  return {
    ok("caff_little_short", caff_data(caff_desc(44100, "lpcm", little, 2, 16), 404, 400),
       with_original({MUS_CAFF, 44100, 2, MUS_LSHORT, 68, 200}, 'l' | 'p' << 8 | 'c' << 16 | 'm' << 24)),
    ok("caff_big_short", caff_data(caff_desc(8000, "lpcm", lpcm, 1, 16), 24, 20), {MUS_CAFF, 8000, 1, MUS_BSHORT, 68, 10}),
    ok("caff_byte", caff_data(caff_desc(8000, "lpcm", little, 1, 8), 24, 20), {MUS_CAFF, 8000, 1, MUS_BYTE, 68, 20}),
    ok("caff_big_24", caff_data(caff_desc(8000, "lpcm", lpcm, 1, 24), 34, 30), {MUS_CAFF, 8000, 1, MUS_B24INT, 68, 10}),
    ok("caff_little_24", caff_data(caff_desc(8000, "lpcm", little, 1, 24), 34, 30), {MUS_CAFF, 8000, 1, MUS_L24INT, 68, 10}),
    ok("caff_big_int", caff_data(caff_desc(8000, "lpcm", lpcm, 1, 32), 44, 40), {MUS_CAFF, 8000, 1, MUS_BINTN, 68, 10}),
    ok("caff_little_int", caff_data(caff_desc(8000, "lpcm", little, 1, 32), 44, 40), {MUS_CAFF, 8000, 1, MUS_LINTN, 68, 10}),
    ok("caff_big_float", caff_data(caff_desc(8000, "lpcm", flt, 1, 32), 44, 40), {MUS_CAFF, 8000, 1, MUS_BFLOAT, 68, 10}),
    ok("caff_little_float", caff_data(caff_desc(8000, "lpcm", flt | little, 1, 32), 44, 40), {MUS_CAFF, 8000, 1, MUS_LFLOAT, 68, 10}),
    ok("caff_big_double", caff_data(caff_desc(8000, "lpcm", flt, 1, 64), 84, 80), {MUS_CAFF, 8000, 1, MUS_BDOUBLE, 68, 10}),
    ok("caff_little_double", caff_data(caff_desc(8000, "lpcm", flt | little, 1, 64), 84, 80), {MUS_CAFF, 8000, 1, MUS_LDOUBLE, 68, 10}),
    ok("caff_ulaw", caff_data(caff_desc(8000, "ulaw", 0, 1, 8), 14, 10), {MUS_CAFF, 8000, 1, MUS_MULAW, 68, 10}),
    ok("caff_alaw", caff_data(caff_desc(8000, "alaw", 0, 1, 8), 14, 10), {MUS_CAFF, 8000, 1, MUS_ALAW, 68, 10}),
    // -1: a stream whose length was never written; the samples run to the end of the file
    ok("caff_streaming_size", caff_data(caff_desc(44100, "lpcm", little, 2, 16), 0xFFFFFFFFFFFFFFFFull, 400),
       {MUS_CAFF, 44100, 2, MUS_LSHORT, 68, 200}),
    ok("caff_size_beyond_file", caff_data(caff_desc(8000, "lpcm", little, 1, 16), 1000000000000000ull, 20),
       {MUS_CAFF, 8000, 1, MUS_LSHORT, 68, 10}),
    ok("caff_skips_chunks", caff_data(caff_desc(8000, "lpcm", little, 1, 16).str("free").be64(0).str("info").be64(4).zeros(4), 24, 20),
       {MUS_CAFF, 8000, 1, MUS_LSHORT, 96, 10}),
    // a chunk size near 2^63 must end the walk, not overflow the next offset
    ok("caff_huge_chunk", caff_desc(8000, "lpcm", little, 1, 16).str("free").be64(0x7FFFFFFFFFFFFFF0ull).zeros(40),
       {MUS_CAFF, 8000, 1, MUS_LSHORT, 0, 0}),
    ok("caff_fractional_rate", caff_data(caff_desc(22050.75, "lpcm", little, 1, 16), 24, 20), {MUS_CAFF, 22050, 1, MUS_LSHORT, 68, 10}),
    fails("caff_aac", caff_data(caff_desc(44100, "aac ", 0, 2, 0), 24, 20), MUS_UNKNOWN_SAMPLE_TYPE, "NAME: unknown sample type"),
    fails("caff_20_bits", caff_data(caff_desc(44100, "lpcm", 0, 1, 20), 24, 20), MUS_UNKNOWN_SAMPLE_TYPE, "NAME: unknown sample type"),
    fails("caff_16_bit_float", caff_data(caff_desc(44100, "lpcm", flt, 1, 16), 24, 20), MUS_UNKNOWN_SAMPLE_TYPE, "NAME: unknown sample type"),
    fails("caff_no_desc", caff_data(Bytes().str("caff").be16(1).be16(0).str("free").be64(8).zeros(8), 24, 20),
          MUS_UNKNOWN_SAMPLE_TYPE, "NAME: unknown sample type"),
    fails("caff_nan_rate", caff_data(caff_desc(nan, "lpcm", little, 1, 16), 24, 20), MUS_HEADER_READ_FAILED, "NAME: srate = nan?"),
    fails("caff_huge_rate", caff_data(caff_desc(1e300, "lpcm", little, 1, 16), 24, 20), MUS_HEADER_READ_FAILED, "NAME: srate = 1e+300?"),
    fails("caff_no_chans", caff_data(caff_desc(8000, "lpcm", little, 0, 16), 24, 20), MUS_HEADER_READ_FAILED, "NAME: chans = 0?"),
    fails("caff_truncated", Bytes().str("caff").zeros(27), MUS_HEADER_READ_FAILED, "NAME CAFF header truncated? found only 31 bytes"),
  };
}

// ---------------------------------------------------------------- VOC

Bytes voc_header(unsigned first_block = 26)
{
  // The 19 characters and 0x1A fill bytes 0..19. The first-block offset sits at 20, two more
  // 16-bit fields sit at 22 and 24, and the header ends at 26, so the default puts the first block
  // right after it. A larger first_block pads with zeros up to that offset.
  return Bytes().str("Creative Voice File").u8(0x1A).le16(first_block).le16(0x010A).le16(0x1129).pad_to(first_block);
}

std::vector<Case> voc_cases()
{
  // Each block starts with a type byte and a 24-bit little-endian length. A type 1 block at 26
  // therefore has its rate byte at 30, its codec at 31 and samples from 32; type 9 adds a 12-byte
  // sub-header, putting the samples at 42. voc_small_first_block is 247 bytes, and its declared 12
  // is below a tenth of that, so the samples are expected to run from 32 to the end: 215. In
  // voc_first_block_beyond_file, put_be32 writes 0x88 0x13 0 0 at 20; the little-endian offset
  // there reads 0x1388, which is 5000, and the field at 22 becomes zero.
  return {
    // type 1: rate byte, codec byte, then length - 2 bytes of samples
    ok("voc_type1", voc_header().u8(1).le24(102).u8(156).u8(0).fill(100, 0x80).u8(0),
       with_original({MUS_VOC, 10000, 1, MUS_UBYTE, 32, 100}, 0)),
    ok("voc_type1_codec", voc_header().u8(1).le24(102).u8(156).u8(4).zeros(100).u8(0), with_original({MUS_VOC, 10000, 1, 0, 32, 100}, 4)),
    // type 9: a 12-byte sub-header, then length - 12 bytes of samples
    ok("voc_type9_short", voc_header().u8(9).le24(12 + 400).le32(22050).u8(16).u8(2).le16(4).zeros(4).zeros(400).u8(0),
       {MUS_VOC, 22050, 2, MUS_LSHORT, 42, 200}),
    ok("voc_type9_mulaw", voc_header().u8(9).le24(12 + 100).le32(8000).u8(8).u8(1).le16(7).zeros(4).zeros(100).u8(0),
       with_original({MUS_VOC, 8000, 1, MUS_MULAW, 42, 100}, 7)),
    ok("voc_type9_alaw", voc_header().u8(9).le24(12 + 100).le32(8000).u8(8).u8(0).le16(6).zeros(4).zeros(100).u8(0),
       {MUS_VOC, 8000, 1, MUS_ALAW, 42, 100}),
    ok("voc_type9_ubyte", voc_header().u8(9).le24(12 + 100).le32(8000).u8(8).u8(1).le16(0).zeros(4).zeros(100).u8(0),
       {MUS_VOC, 8000, 1, MUS_UBYTE, 42, 100}),
    ok("voc_type9_4bit", voc_header().u8(9).le24(12 + 100).le32(8000).u8(4).u8(1).le16(0x200).zeros(4).zeros(100).u8(0),
       {MUS_VOC, 8000, 1, 0, 42, 100}),
    // type 8 speaks for the type 1 block after it: the rate per channel from its 16-bit constant
    ok("voc_type8_stereo", voc_header().u8(8).le24(4).le16(0xE953).u8(0).u8(1).u8(1).le24(202).u8(211).u8(0).zeros(200).u8(0),
       {MUS_VOC, 22049, 2, MUS_UBYTE, 40, 200}),
    ok("voc_type8_mono", voc_header().u8(8).le24(4).le16(0x8300).u8(0).u8(0).u8(1).le24(202).u8(131).u8(0).zeros(200).u8(0),
       {MUS_VOC, 8000, 1, MUS_UBYTE, 40, 200}),
    ok("voc_type8_packed", voc_header().u8(8).le24(4).le16(0xE953).u8(1).u8(0).u8(1).le24(202).u8(211).u8(0).zeros(200).u8(0),
       {MUS_VOC, 44099, 1, 0, 40, 200}),
    // the smallest time constant: no division by zero
    ok("voc_type8_zero_constant", voc_header().u8(8).le24(4).le16(0).u8(0).u8(0).u8(1).le24(202).u8(0).u8(0).zeros(200).u8(0),
       {MUS_VOC, 3906, 1, MUS_UBYTE, 40, 200}),
    ok("voc_text_then_sound", voc_header().u8(5).le24(6).str("hello").u8(0).u8(1).le24(102).u8(156).u8(0).zeros(100).u8(0),
       with_comment({MUS_VOC, 10000, 1, MUS_UBYTE, 42, 100}, 30, 35)),
    ok("voc_skips_other_blocks", voc_header().u8(3).le24(3).zeros(3).u8(1).le24(102).u8(156).u8(0).zeros(100).u8(0),
       {MUS_VOC, 10000, 1, MUS_UBYTE, 39, 100}),
    // a size below a tenth of the file: the sound goes on in further blocks, so up to the end
    ok("voc_small_first_block", voc_header().u8(1).le24(12).u8(156).u8(0).zeros(10).u8(2).le24(200).zeros(200).u8(0),
       {MUS_VOC, 10000, 1, MUS_UBYTE, 32, 215}),
    ok("voc_size_beyond_file", voc_header().u8(1).le24(1000).u8(156).u8(0).zeros(100),
       {MUS_VOC, 10000, 1, MUS_UBYTE, 32, 100}),
    ok("voc_short_block_length", voc_header().u8(1).le24(0).u8(156).u8(0).zeros(100),
       {MUS_VOC, 10000, 1, MUS_UBYTE, 32, 100}),
    fails("voc_truncated", Bytes().str("Creative Voice File").zeros(4), MUS_HEADER_READ_FAILED,
          "NAME VOC header truncated? found only 23 bytes"),
    fails("voc_first_block_beyond_file", voc_header().pad_to(40).put_be32(20, 0x88130000), MUS_HEADER_READ_FAILED,
          "NAME: block location 5000 > file length: 40"),
    fails("voc_terminator_only", voc_header().u8(0), MUS_HEADER_READ_FAILED, "NAME: no data(type 1 or 9) chunk?"),
    fails("voc_no_blocks", voc_header(), MUS_HEADER_READ_FAILED, "NAME: no data(type 1 or 9) chunk?"),
    fails("voc_text_to_end", voc_header().u8(5).le24(10).str("0123456789"), MUS_HEADER_READ_FAILED,
          "NAME: no data(type 1 or 9) chunk?"),
    fails("voc_block_header_cut", voc_header().u8(1).u8(5), MUS_HEADER_READ_FAILED, "NAME voc header: ran off end of file"),
    fails("voc_type9_cut", voc_header().u8(9).le24(112).le32(8000).u8(8), MUS_HEADER_READ_FAILED,
          "NAME voc header: ran off end of file"),
  };
}

// Joins the five groups in order. Each group's vector is copied into the initializer list and then
// into the result.
std::vector<Case> all_cases()
{
  std::vector<Case> cases;
  for (auto part : {next_cases(), ircam_cases(), nist_cases(), caff_cases(), voc_cases()})
    cases.insert(cases.end(), part.begin(), part.end());
  return cases;
}

// Puts the temporary path in place of the first "NAME", which is the only one any message holds; a
// message without it comes back unchanged.
std::string with_name(std::string message, const std::string &name)
{
  size_t at = message.find("NAME");
  if (at != std::string::npos) message.replace(at, 4, name);
  return message;
}

// Parameterized fixture; each Case from all_cases becomes one instance.
class HeaderFixture : public ::testing::TestWithParam<Case> {};

// Writes the case's bytes to a file, reads its header with mus_header_read, then compares the
// reader's getters with the case.
TEST_P(HeaderFixture, ReadsAsExpected)
{
  const Case &c = GetParam();
  // Each case gets its own directory and a file named after its label, so no two cases share a
  // file.
  testutil::TempDir dir;
  std::string path = dir.file(c.label + ".bin");
  testutil::write_file(path, c.bytes);

  // Set up before the read, so the errors that read raises can be counted and their code and
  // message checked.
  testutil::ErrorCapture errors;
  int result = mus_header_read(path.c_str());
  // A failing case must return -1 and raise exactly one error with the expected code and the
  // path-filled message. The early return skips the fact checks, because a failed read has no
  // facts to compare.
  if (!c.ok) {
    EXPECT_EQ(result, -1);
    ASSERT_EQ(errors.count(), 1) << "a failed read raises exactly one error";
    EXPECT_EQ(errors.last_code(), c.code);
    EXPECT_EQ(errors.last_message(), with_name(c.message, path));
    return;
  }
  // ASSERT ends the test on an unexpected failure and prints the reader's last error, so no facts
  // are compared after a failed read.
  ASSERT_EQ(result, 0) << errors.last_message();
  const Facts &f = c.facts;
  EXPECT_EQ(mus_header_type(), f.header_type);
  EXPECT_EQ(mus_header_srate(), f.srate);
  EXPECT_EQ(mus_header_chans(), f.chans);
  EXPECT_EQ(mus_header_sample_type(), f.sample_type);
  EXPECT_EQ(mus_header_data_location(), f.location);
  EXPECT_EQ(mus_header_samples(), f.samples);
  // Every passing case also expects the true length to equal the number of bytes written, whatever
  // the header claims.
  EXPECT_EQ(mus_header_true_length(), static_cast<mus_long_t>(c.bytes.size()));
  // comment_end is compared whenever comment_start is, since with_comment always sets both.
  if (f.comment_start != NOT_CHECKED) {
    EXPECT_EQ(mus_header_comment_start(), f.comment_start);
    EXPECT_EQ(mus_header_comment_end(), f.comment_end);
  }
  if (f.original != NOT_CHECKED) {
    EXPECT_EQ(mus_header_original_sample_type(), f.original);
  }
}

// Instance names come from the labels, such as Formats/HeaderFixture.ReadsAsExpected/next_bshort,
// which is why labels must be unique.
INSTANTIATE_TEST_SUITE_P(Formats, HeaderFixture, ::testing::ValuesIn(all_cases()),
                         [](const ::testing::TestParamInfo<Case> &info) { return info.param.label; });

} // namespace
