// RIFF/WAVE, RIFX and RF64 headers from hand-built bytes: the usual files, the failures, and files
// built to mislead the chunk walk.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "wave_aiff.h"
#include "mus_private.h"

using namespace fixture;

namespace {

class Riff : public HeaderTest {};

Bytes extensible_fmt(int sub_tag, int chans, int bits) {
  // The 16-byte sub-format starts with the sub tag as two little-endian bytes, followed by 14
  // fixed bytes.
  Bytes guid = le16(uint32_t(sub_tag)) + Bytes{0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
  // Format tag 0xFFFE, then a 22-byte extension holding the valid bits, channel mask 3 and the
  // sub-format; the payload is 16 + 24 = 40 bytes, so after the 12-byte RIFF head and the 48-byte
  // fmt chunk the data starts at 68.
  return fmt_payload(0xFFFE, chans, 44100, bits) + le16(22) + le16(uint32_t(bits)) + le32(3) + guid;
}

// "RF64" 0xFFFFFFFF "WAVE", then the chunks.
Bytes rf64(const Bytes &chunks) { return text("RF64") + le32(0xFFFFFFFF) + text("WAVE") + chunks; }

Bytes ds64(uint64_t data_size, uint64_t samples) {
  // The payload is a zero RIFF size, the data size, the sample count and a zero table count: 28
  // bytes, or 36 with the chunk header, which puts the data of ds64 + fmt + data at 12 + 36 + 24 +
  // 8 = 80.
  return le_chunk("ds64", le64(0) + le64(data_size) + le64(samples) + le32(0));
}

// The first data chunk fixes the location and size; IMA ADPCM has no known sample type, so its
// count stays in bytes, and 12-bit samples are read as unsigned bytes.
TEST_F(Riff, Files) {
  // Samples count across channels and are bytes over sample width: 1000 bytes give 500 shorts or
  // 250 floats, and 999 bytes of 24-bit data give 333.
  Bytes data = zeros(1000);
  Bytes fmt16 = le_chunk("fmt ", fmt_payload(1, 2, 44100, 16));
  struct Case {
    const char *label;
    Bytes bytes;
    Facts want;
  } cases[] = {
      {"canonical 16-bit stereo", wave(1, 2, 44100, 16, data), {MUS_RIFF, MUS_LSHORT, 2, 44100, 44, 500}},
      {"RIFX", wave(1, 2, 44100, 16, data, true), {MUS_RIFF, MUS_BSHORT, 2, 44100, 44, 500}},
      {"8 bits", wave(1, 1, 8000, 8, data), {MUS_RIFF, MUS_UBYTE, 1, 8000, 44, 1000}},
      {"12 bits read as bytes", wave(1, 1, 8000, 12, data), {MUS_RIFF, MUS_UBYTE, 1, 8000, 44, 1000}},
      {"24 bits", wave(1, 1, 8000, 24, zeros(999)), {MUS_RIFF, MUS_L24INT, 1, 8000, 44, 333}},
      {"float", wave(3, 1, 8000, 32, data), {MUS_RIFF, MUS_LFLOAT, 1, 8000, 44, 250}},
      {"RIFX double", wave(3, 1, 8000, 64, data, true), {MUS_RIFF, MUS_BDOUBLE, 1, 8000, 44, 125}},
      {"extensible float",
       riff(le_chunk("fmt ", extensible_fmt(3, 2, 32)) + le_chunk("data", data)),
       {MUS_RIFF, MUS_LFLOAT, 2, 44100, 68, 250}},
      {"IMA ADPCM: size left in bytes", wave(0x11, 1, 8000, 4, data), {MUS_RIFF, MUS_UNKNOWN_SAMPLE, 1, 8000, 44, 1000}},
      {"data size beyond the file is clamped",
       riff(fmt16 + chunk_sized("data", 2000, data)),
       {MUS_RIFF, MUS_LSHORT, 2, 44100, 44, 500}},
      {"a second data chunk is ignored",
       riff(fmt16 + le_chunk("data", data) + le_chunk("data", zeros(20))),
       {MUS_RIFF, MUS_LSHORT, 2, 44100, 44, 500}},
      {"chunks before fmt are stepped over, odd sizes padded",
       riff(le_chunk("abcd", zeros(3)) + fmt16 + le_chunk("data", data)),
       {MUS_RIFF, MUS_LSHORT, 2, 44100, 56, 500}},
      {"RF64", rf64(ds64(1000, 250) + fmt16 + chunk_sized("data", 0xFFFFFFFF, data)), {MUS_RF64, MUS_LSHORT, 2, 44100, 80, 500}},
      {"RF64 with ds64 data size 0",
       rf64(ds64(0, 0) + fmt16 + chunk_sized("data", 0xFFFFFFFF, data)),
       {MUS_RF64, MUS_LSHORT, 2, 44100, 80, 0}},
      {"RF64 steps over its data by the ds64 size",
       rf64(ds64(1000, 250) + chunk_sized("data", 0xFFFFFFFF, data) + fmt16),
       {MUS_RF64, MUS_LSHORT, 2, 44100, 56, 500}},
  };
  // A claimed data size of 2000 shrinks to the 1000 bytes present; the 3-byte "abcd" chunk takes 8
  // + 3 + 1 pad bytes, so data starts at 12 + 12 + 24 + 8 = 56; an RF64 data chunk before fmt is
  // stepped over by the ds64 size and starts at 12 + 36 + 8 = 56.
  for (const Case &c : cases) expect_read(c.label, c.bytes, c.want);
}

TEST_F(Riff, FactsBesideTheSamples) {
  expect_read("extensible", riff(le_chunk("fmt ", extensible_fmt(3, 2, 32)) + le_chunk("data", zeros(8))), {});
  EXPECT_EQ(3, mus_header_original_sample_type()) << "the sub-format's tag, not 0xFFFE";
  EXPECT_EQ(32, mus_header_bits_per_sample());
  // Two channels of four bytes each give a block align of 8.
  EXPECT_EQ(8, mus_header_block_align());

  Bytes chunks = le_chunk("fmt ", fmt_payload(0x11, 1, 8000, 4)) + le_chunk("fact", le32(1234)) +
                 le_chunk("inst", Bytes{60, 5, 0, 0, 0, 0, 0}) + le_chunk("zuk ", text("a comment")) + le_chunk("data", zeros(10));
  expect_read("fact, inst, zuk", riff(chunks), {MUS_RIFF, MUS_UNKNOWN_SAMPLE, 1, 8000, -1, 10});
  EXPECT_EQ(0x11, mus_header_original_sample_type());
  EXPECT_STREQ("DVI_ADPCM", mus_header_original_sample_type_name(0x11, MUS_RIFF));
  EXPECT_EQ(1234, mus_header_fact_samples());
  // The inst chunk's first two bytes are the base note and the detune.
  EXPECT_EQ(60, mus_header_base_note());
  EXPECT_EQ(5, mus_header_base_detune());
  // The "zuk " chunk follows the 12-byte head, the 24-byte fmt, the 12-byte fact and the inst
  // chunk of 8 + 7 + 1 pad bytes; its text begins 8 bytes later, at 72, and the 9-byte text ends
  // inclusively at 80.
  long long zuk = 12 + 24 + 12 + 16;
  EXPECT_EQ(zuk + 8, mus_header_comment_start());
  EXPECT_EQ(zuk + 8 + 9 - 1, mus_header_comment_end());
  EXPECT_EQ(MUS_RIFF, mus_header_type());
  // The specifier holds the form's four bytes as they lie in memory, so it is compared with memcmp
  // rather than as a number.
  int specifier = mus_header_type_specifier();
  EXPECT_EQ(0, memcmp(&specifier, "WAVE", 4));

  // The 10 data bytes make 5 samples, while the ds64 count 0x100000005 is wider than 32 bits.
  expect_read("RF64 sample count", rf64(ds64(10, 0x100000005ull) + le_chunk("fmt ", fmt_payload(1, 1, 8000, 16)) +
                                        chunk_sized("data", 0xFFFFFFFF, zeros(10))),
              {MUS_RF64, MUS_LSHORT, 1, 8000, 80, 5});
  EXPECT_EQ(5, mus_header_fact_samples()) << "the low 32 bits";
}

TEST_F(Riff, InfoListBecomesText) {
  // Both the RIFF and RIFX layouts are built; big selects big-endian sizes throughout.
  for (bool big : {false, true}) {
    // The value holds NULs, which the text drops: "two\0zeros\0" becomes "twozeros".
    Bytes value = text(std::string("two\0zeros\0", 10));
    Bytes info = text("INFO") + chunk_sized("INAM", 4, text("Song"), big) + chunk_sized("ICMT", 10, value, big) +
                 chunk_sized("IART", 3, text("odd"), big);
    Bytes file = riff(chunk_sized("fmt ", 16, fmt_payload(1, 1, 8000, 16, big), big) +
                          chunk_sized("LIST", uint32_t(info.size()), info, big) + chunk_sized("data", 4, zeros(4), big),
                      big);
    // INFO sizes in a RIFX file are big-endian like everything else in it.
    std::string path = put(big ? "info.rifx" : "info.wav", file);
    ASSERT_EQ(0, mus_header_read(path.c_str()));
    // The LIST chunk follows the 12-byte head and the 24-byte fmt chunk; aux comment 0 spans its
    // payload, with an inclusive end.
    long long list_at = 12 + 24;
    EXPECT_EQ(list_at + 8, mus_header_aux_comment_start(0));
    EXPECT_EQ(list_at + 8 + (long long)info.size() - 1, mus_header_aux_comment_end(0));
    mus_long_t starts[4], ends[4];
    for (int i = 0; i < 4; i++) starts[i] = mus_header_aux_comment_start(i), ends[i] = mus_header_aux_comment_end(i);
    char *comment = mus_header_riff_aux_comment(path.c_str(), starts, ends);
    ASSERT_NE(nullptr, comment);
    // Each INFO entry becomes its four-letter id, a colon and its value on a line of its own.
    EXPECT_STREQ("INAM: Song\nICMT: twozeros\nIART: odd\n", comment) << (big ? "RIFX" : "RIFF");
    free(comment);
  }
  // Without range arrays no comment is built.
  EXPECT_EQ(nullptr, mus_header_riff_aux_comment(dir.file("info.wav").c_str(), nullptr, nullptr));
}

TEST_F(Riff, Failures) {
  Bytes fmt16 = le_chunk("fmt ", fmt_payload(1, 2, 44100, 16));
  Bytes data = le_chunk("data", zeros(100));
  struct Case {
    const char *label;
    Bytes bytes;
    std::string tail;
  } cases[] = {
      {"no chunks at all", riff({}), ": no fmt chunk?"},
      {"data of size 0 hides the fmt after it", riff(le_chunk("data", {}) + fmt16), ": no fmt chunk?"},
      {"no data chunk", riff(fmt16 + le_chunk("abcd", zeros(8))), ": no data chunk?"},
      {"no channels", riff(le_chunk("fmt ", fmt_payload(1, 0, 8000, 16)) + data), ": chans = 0?"},
      {"negative channels", riff(le_chunk("fmt ", fmt_payload(1, 0xFFFF, 8000, 16)) + data), ": chans = -1?"},
      {"data chunk header cut by the file's end", riff(fmt16) + text("data") + Bytes{0x10, 0x00},
       ": data_location 44 > file length: 42"},
      {"RF64 of 27 bytes", text("RF64") + le32(0xFFFFFFFF) + text("WAVE") + zeros(15), " RF64 header truncated? found only 27 bytes"},
      {"RF64 with a real size at 4", text("RF64") + le32(100) + text("WAVE") + ds64(0, 0) + fmt16, ": messed up RF64 header"},
      {"RF64 with another form", text("RF64") + le32(0xFFFFFFFF) + text("WAVX") + ds64(0, 0) + fmt16, ": messed up RF64 header"},
      {"RF64 without fmt", rf64(ds64(100, 50) + chunk_sized("data", 0xFFFFFFFF, zeros(100))), ": no fmt chunk?"},
      {"RF64 whose ds64 follows its data", rf64(fmt16 + chunk_sized("data", 0xFFFFFFFF, zeros(100)) + ds64(100, 50)),
       ": no ds64 chunk?"},
      {"RF64 ds64 size negative", rf64(ds64(0x8000000000000000ull, 0) + fmt16 + chunk_sized("data", 0xFFFFFFFF, zeros(100))),
       ": data_size = -9223372036854775808?"},
  };
  // A data chunk of size 0 keeps the fmt behind it from being found; 36 + 4 + 2 = 42 bytes puts
  // the data at 44, past the end; 27 bytes is the 12-byte RF64 head plus 15; RF64 needs 0xFFFFFFFF
  // at offset 4 and the form "WAVE", and its ds64 must come before the data; 0x8000000000000000
  // read as a signed size is the most negative 64-bit value.
  for (const Case &c : cases) expect_failure(c.label, c.bytes, c.tail);
}

// Files that try to make the walk loop, read beyond what they hold, or leave facts that disagree.
TEST_F(Riff, HostileFiles) {
  Bytes fmt16 = le_chunk("fmt ", fmt_payload(1, 2, 44100, 16));
  // 12 + 0xFFFFFFF8 + 8 wraps to 12 in 32 bits: the walk must still move on (and end).
  expect_failure("a chunk size that wraps the walk back onto itself",
                 riff(chunk_sized("wrap", 0xFFFFFFF8, zeros(8)) + fmt16 + le_chunk("data", zeros(8))), ": no fmt chunk?");
  // After the data, a wrapping size ends the walk, and the read still succeeds with its 8 data
  // bytes as 4 samples.
  expect_read("a wrapping size after the data ends the walk",
              riff(fmt16 + le_chunk("data", zeros(8)) + chunk_sized("wrap", 0xFFFFFFF8, zeros(8))),
              {MUS_RIFF, MUS_LSHORT, 2, 44100, 44, 4});
  // An RF64 chunk of size 0xFFFFFFFF that is not data is stepped over, so the fmt and data after
  // it are still found.
  expect_read("RF64 size -1 outside data moves on", rf64(ds64(8, 4) + chunk_sized("odd!", 0xFFFFFFFF, zeros(6)) + fmt16 +
                                                        chunk_sized("data", 0xFFFFFFFF, zeros(8))),
              {MUS_RF64, MUS_LSHORT, 2, 44100, -1, 4});
  // A ds64 data size far past the file is cut to the 8 bytes present, which give 4 samples.
  expect_read("RF64 ds64 size far beyond the file",
              rf64(ds64(0x7FFFFFFFFFFFFFF0ull, 0) + fmt16 + chunk_sized("data", 0xFFFFFFFF, zeros(8))),
              {MUS_RF64, MUS_LSHORT, 2, 44100, 80, 4});

  // A second fmt chunk replaces the whole format: channels, rate, width, alignment and type agree.
  expect_read("two fmt chunks",
              riff(fmt16 + le_chunk("fmt ", fmt_payload(3, 6, 96000, 32)) + le_chunk("data", zeros(48))),
              {MUS_RIFF, MUS_LFLOAT, 6, 96000, 68, 12});
  // Data starts at 12 + 24 + 24 + 8 = 68; 48 float bytes give 12 samples, and 6 channels of 4
  // bytes give a block align of 24.
  EXPECT_EQ(24, mus_header_block_align());
  EXPECT_EQ(32, mus_header_bits_per_sample());
  EXPECT_EQ(3, mus_header_original_sample_type());

  // Comments whose chunk sizes run past the file end at its last byte.
  Bytes info = text("INFO") + chunk_sized("INAM", 50, text("cut short"));
  // The LIST size runs far past the file, so the aux comment ends at the file's last byte and the
  // INAM text stops at the 9 bytes present.
  Bytes file = riff(fmt16 + le_chunk("data", zeros(8)) + chunk_sized("LIST", 0xFFFFFF00, info));
  std::string path = put("list.wav", file);
  ASSERT_EQ(0, mus_header_read(path.c_str()));
  EXPECT_EQ((long long)file.size() - 1, mus_header_aux_comment_end(0));
  // Only range 0 is set; the other three starts and ends are zero.
  mus_long_t starts[4] = {mus_header_aux_comment_start(0)}, ends[4] = {mus_header_aux_comment_end(0)};
  char *comment = mus_header_riff_aux_comment(path.c_str(), starts, ends);
  ASSERT_NE(nullptr, comment);
  EXPECT_STREQ("INAM: cut short\n", comment);
  free(comment);

  // An entry whose size stays inside the file but runs past its block is cut at the block's end.
  info = text("INFO") + chunk_sized("INAM", 40, text("0123456789"));
  // The 60-byte "tail" chunk keeps INAM's claimed 40 bytes inside the file, so only the end of the
  // LIST block cuts the value to its 10 digits.
  file = riff(fmt16 + le_chunk("data", zeros(8)) + le_chunk("LIST", info) + le_chunk("tail", zeros(60)));
  path = put("list2.wav", file);
  ASSERT_EQ(0, mus_header_read(path.c_str()));
  starts[0] = mus_header_aux_comment_start(0), ends[0] = mus_header_aux_comment_end(0);
  comment = mus_header_riff_aux_comment(path.c_str(), starts, ends);
  ASSERT_NE(nullptr, comment);
  EXPECT_STREQ("INAM: 0123456789\n", comment);
  free(comment);

  file = riff(fmt16 + le_chunk("data", zeros(8)) + chunk_sized("zuk ", 0xFFFFFFF0, text("end")));
  path = put("zuk.wav", file);
  ASSERT_EQ(0, mus_header_read(path.c_str()));
  // The comment end is clamped to the file's last byte in the same way.
  EXPECT_EQ((long long)file.size() - 1, mus_header_comment_end());
}

// The third argument picks the little-endian column. Tag 1 below 16 bits (8, 12 or 0) gives
// unsigned bytes; tag 3 gives float unless the width is 64; tags 6 and 7 give a law type only at 8
// bits; 0x101 and 0x102 give one at the widths listed, 16 and 0; the other tags, 0xFFFE among
// them, give 0.
TEST(RiffSampleType, TagAndWidth) {
  struct Case {
    int tag, bits, little, big;
  } cases[] = {
      {1, 16, MUS_LSHORT, MUS_BSHORT}, {1, 24, MUS_L24INT, MUS_B24INT}, {1, 32, MUS_LINT, MUS_BINT},
      {1, 8, MUS_UBYTE, MUS_UBYTE},    {1, 12, MUS_UBYTE, MUS_UBYTE},   {1, 0, MUS_UBYTE, MUS_UBYTE},
      {3, 64, MUS_LDOUBLE, MUS_BDOUBLE}, {3, 32, MUS_LFLOAT, MUS_BFLOAT}, {3, 16, MUS_LFLOAT, MUS_BFLOAT},
      {6, 8, MUS_ALAW, MUS_ALAW},      {7, 8, MUS_MULAW, MUS_MULAW},    {6, 16, 0, 0},
      {7, 4, 0, 0},                    {0x101, 16, MUS_MULAW, MUS_MULAW}, {0x102, 0, MUS_ALAW, MUS_ALAW},
      {2, 4, 0, 0},                    {0x55, 16, 0, 0},                {0xFFFE, 16, 0, 0},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(c.little, riff_sample_type(c.tag, c.bits, true)) << c.tag << "/" << c.bits;
    EXPECT_EQ(c.big, riff_sample_type(c.tag, c.bits, false)) << c.tag << "/" << c.bits;
  }
}

TEST(OriginalSampleTypeName, Tables) {
  // The AIFC and CAFF code is the four bytes "ulaw" in memory order, passed as an int.
  int ulaw = 0;
  memcpy(&ulaw, "ulaw", 4);
  struct Case {
    int original, header;
    const char *name;
  } cases[] = {
      {0x11, MUS_RIFF, "DVI_ADPCM"},   {0x11, MUS_RF64, "DVI_ADPCM"},  {0x0062, MUS_RIFF, "voxware "},
      {0x0070, MUS_RIFF, "voxware ac8 "}, {0x2000, MUS_RIFF, "DVM"},  {0x0002, MUS_RIFF, "ADPCM"},
      {1, MUS_RIFF, "unknown"},        {3, MUS_RIFF, "unknown"},      {0x11, MUS_AIFF, "unknown"},
      {0, MUS_NEXT, "unspecified"},    {5, MUS_NEXT, "unknown"},      {23, MUS_NEXT, "adpcm_g721"},
      {29, MUS_NEXT, "delat_mulaw_8"}, {30, MUS_NEXT, "unknown"},     {-1, MUS_NEXT, "unknown"},
      {ulaw, MUS_AIFC, "ulaw"},        {ulaw, MUS_CAFF, "ulaw"},      {ulaw, 61, "unknown"},
      {0x11, 0, "unknown"},            {0x11, -5, "unknown"},
  };
  // RIFF and RF64 share one table; for NeXT, 0 gives "unspecified" and some codes give names; any
  // header type without a table, 61, 0 and -5 among them, gives "unknown".
  for (const Case &c : cases) EXPECT_STREQ(c.name, mus_header_original_sample_type_name(c.original, c.header)) << c.original;
}

} // namespace
