// Byte-order readers and writers, and the header and sample type code tables.
#include <limits.h>
#include <string.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mus.h"

namespace {

// The bytes of a field placed at an odd address, as they would lie inside a header.
struct Odd {
  // The field is copied one byte past the start of an 8-byte-aligned array, so it never sits on a
  // 2-, 4- or 8-byte boundary and every reader must cope with an unaligned address. The array
  // holds at most 16 field bytes.
  explicit Odd(std::vector<unsigned char> bytes) {
    // The fill of 0xEE around the field is nonzero, so a reader that strayed past the field's end
    // would get a different value than expected.
    memset(storage, 0xEE, sizeof storage);
    memcpy(storage + 1, bytes.data(), bytes.size());
  }
  const unsigned char *p() const { return storage + 1; }
  alignas(8) unsigned char storage[17];
};

// Each case names a reader, the bytes it reads and the value it must give. The same bytes read
// several ways show the signed and unsigned, big- and little-endian cases apart: FF FE big-endian
// is 0xFFFE, which is 65534 unsigned or -2 signed; little-endian it is 0xFEFF, which is 65279
// unsigned or 65279 - 65536 = -257 signed.
TEST(ByteOrder, IntegerReaders) {
  const struct {
    const char *what;
    // The lambdas capture nothing, so they convert to this plain function pointer. Each one widens
    // its reader's result to long long, so readers of every width fit one table.
    long long (*read)(const unsigned char *);
    std::vector<unsigned char> bytes;
    long long expected;
  } cases[] = {
    {"bshort FF FE", [](const unsigned char *p) -> long long { return mus_char_to_bshort(p); }, {0xFF, 0xFE}, -2},
    {"ubshort FF FE", [](const unsigned char *p) -> long long { return mus_char_to_ubshort(p); }, {0xFF, 0xFE}, 65534},
    {"lshort FF FE", [](const unsigned char *p) -> long long { return mus_char_to_lshort(p); }, {0xFF, 0xFE}, -257},
    {"ulshort FF FE", [](const unsigned char *p) -> long long { return mus_char_to_ulshort(p); }, {0xFF, 0xFE}, 65279},
    {"bshort 7F FF", [](const unsigned char *p) -> long long { return mus_char_to_bshort(p); }, {0x7F, 0xFF}, 32767},
    {"lshort 00 80", [](const unsigned char *p) -> long long { return mus_char_to_lshort(p); }, {0x00, 0x80}, -32768},
    {"bint 80 00 00 00", [](const unsigned char *p) -> long long { return mus_char_to_bint(p); }, {0x80, 0, 0, 0}, -2147483648LL},
    {"ubint 80 00 00 00", [](const unsigned char *p) -> long long { return mus_char_to_ubint(p); }, {0x80, 0, 0, 0}, 2147483648LL},
    {"lint 01 02 03 04", [](const unsigned char *p) -> long long { return mus_char_to_lint(p); }, {1, 2, 3, 4}, 0x04030201},
    {"bint 01 02 03 04", [](const unsigned char *p) -> long long { return mus_char_to_bint(p); }, {1, 2, 3, 4}, 0x01020304},
    {"ulint FF FF FF FF", [](const unsigned char *p) -> long long { return mus_char_to_ulint(p); }, {0xFF, 0xFF, 0xFF, 0xFF}, 4294967295LL},
    {"lint FF FF FF FF", [](const unsigned char *p) -> long long { return mus_char_to_lint(p); }, {0xFF, 0xFF, 0xFF, 0xFF}, -1},
    {"blong", [](const unsigned char *p) -> long long { return mus_char_to_blong(p); }, {1, 2, 3, 4, 5, 6, 7, 8}, 0x0102030405060708LL},
    {"llong", [](const unsigned char *p) -> long long { return mus_char_to_llong(p); }, {1, 2, 3, 4, 5, 6, 7, 8}, 0x0807060504030201LL},
    {"blong min", [](const unsigned char *p) -> long long { return mus_char_to_blong(p); }, {0x80, 0, 0, 0, 0, 0, 0, 0}, LLONG_MIN},
    {"llong -2", [](const unsigned char *p) -> long long { return mus_char_to_llong(p); }, {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, -2},
  };
  // Each case builds its own Odd temporary, which lives until the end of the full expression, long
  // enough for the read.
  for (const auto &c : cases) EXPECT_EQ(c.read(Odd(c.bytes).p()), c.expected) << c.what;
}

// These are IEEE-754 encodings: 0x3F800000 is 1.0f and 0xC0000000 is -2.0f. For the double
// 0x408AE00000000000, the exponent 0x408 - 1023 = 9 and the mantissa 1.6796875 give 1.6796875 *
// 512 = 860. The last case, 0x7FC00000, is a NaN; it is checked with isnan because NaN never
// compares equal.
TEST(ByteOrder, FloatReaders) {
  EXPECT_EQ(mus_char_to_bfloat(Odd({0x3F, 0x80, 0, 0}).p()), 1.0f);
  EXPECT_EQ(mus_char_to_lfloat(Odd({0, 0, 0x80, 0x3F}).p()), 1.0f);
  EXPECT_EQ(mus_char_to_bfloat(Odd({0xC0, 0x00, 0, 0}).p()), -2.0f);
  EXPECT_EQ(mus_char_to_bdouble(Odd({0x3F, 0xF0, 0, 0, 0, 0, 0, 0}).p()), 1.0);
  EXPECT_EQ(mus_char_to_ldouble(Odd({0, 0, 0, 0, 0, 0, 0xF0, 0x3F}).p()), 1.0);
  EXPECT_EQ(mus_char_to_ldouble(Odd({0, 0, 0, 0, 0, 0xE0, 0x8A, 0x40}).p()), 860.0);
  EXPECT_TRUE(std::isnan(mus_char_to_bfloat(Odd({0x7F, 0xC0, 0, 0}).p())));
}

// The expected value is a memcpy of the same four bytes into an int, which is a load with no byte
// swap. It is checked both from an aligned array and from an odd address.
TEST(ByteOrder, UninterpretedIntIsTheHostsOwnLoad) {
  const unsigned char riff[] = {'R', 'I', 'F', 'F'};
  int native;
  memcpy(&native, "RIFF", 4);
  EXPECT_EQ(mus_char_to_uninterpreted_int(riff), native);
  EXPECT_EQ(mus_char_to_uninterpreted_int(Odd({'R', 'I', 'F', 'F'}).p()), native);
  // The predefined byte-order macros make this a constant condition, so the comparison with the
  // little-endian reader only runs on little-endian hosts.
  if (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__) {
    EXPECT_EQ(mus_char_to_uninterpreted_int(riff), mus_char_to_lint(riff));
  }
}

// at_odd fills the whole 12-byte buffer with 0xEE, writes at offset 1 and returns every byte. A
// writer that touched anything before or after its field would therefore differ from expect.
TEST(ByteOrder, WritersStoreExactBytes) {
  unsigned char buf[12];
  auto at_odd = [&](auto write) {
    memset(buf, 0xEE, sizeof buf);
    write(buf + 1);
    return std::vector<unsigned char>(buf, buf + sizeof buf);
  };
  // This builds what a correct writer leaves behind: 0xEE everywhere except the field at offset 1.
  auto expect = [](std::vector<unsigned char> field, size_t total = 12) {
    std::vector<unsigned char> v(total, 0xEE);
    std::copy(field.begin(), field.end(), v.begin() + 1);
    return v;
  };
  // The short writers keep only the low 16 bits. From 0x12345678 that leaves 0x5678, stored high
  // byte first.
  EXPECT_EQ(at_odd([](unsigned char *p) { mus_bshort_to_char(p, 0x12345678); }), expect({0x56, 0x78}));
  EXPECT_EQ(at_odd([](unsigned char *p) { mus_lshort_to_char(p, -2); }), expect({0xFE, 0xFF}));
  EXPECT_EQ(at_odd([](unsigned char *p) { mus_bint_to_char(p, INT_MIN); }), expect({0x80, 0, 0, 0}));
  EXPECT_EQ(at_odd([](unsigned char *p) { mus_lint_to_char(p, 0x01020304); }), expect({4, 3, 2, 1}));
  // -2 as a 64-bit two's complement value is seven FF bytes and one FE; big-endian order puts the
  // FE last.
  EXPECT_EQ(at_odd([](unsigned char *p) { mus_blong_to_char(p, -2); }), expect({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}));
  EXPECT_EQ(at_odd([](unsigned char *p) { mus_llong_to_char(p, 0x0102030405060708LL); }), expect({8, 7, 6, 5, 4, 3, 2, 1}));
  EXPECT_EQ(at_odd([](unsigned char *p) { mus_bfloat_to_char(p, 1.0f); }), expect({0x3F, 0x80, 0, 0}));
  EXPECT_EQ(at_odd([](unsigned char *p) { mus_lfloat_to_char(p, 1.0f); }), expect({0, 0, 0x80, 0x3F}));
  EXPECT_EQ(at_odd([](unsigned char *p) { mus_bdouble_to_char(p, 1.0); }), expect({0x3F, 0xF0, 0, 0, 0, 0, 0, 0}));
}

// The fixed seed makes a failing round reproducible. The write address cycles through buf+1, buf+2
// and buf+3, so each width is tried at several misalignments. An 8-byte field at offset 3 ends
// exactly at the 11-byte buffer's end.
TEST(ByteOrder, WriteThenReadGivesTheValueBack) {
  std::mt19937_64 rng(42);
  unsigned char buf[11];
  for (int round = 0; round < 2000; round++) {
    uint64_t bits = rng();
    int i32 = (int)(uint32_t)bits;
    mus_long_t i64 = (mus_long_t)bits;
    unsigned char *p = buf + 1 + round % 3;
    mus_bshort_to_char(p, i32);
    // A short round trip keeps only the low half. The signed reading sign-extends through int16_t
    // and the unsigned one does not. For example, low half 0xFFFF reads as -1 signed and 65535
    // unsigned.
    ASSERT_EQ(mus_char_to_bshort(p), (int)(int16_t)(uint16_t)i32);
    ASSERT_EQ(mus_char_to_ubshort(p), (int)(uint16_t)i32);
    mus_lshort_to_char(p, i32);
    ASSERT_EQ(mus_char_to_lshort(p), (int)(int16_t)(uint16_t)i32);
    ASSERT_EQ(mus_char_to_ulshort(p), (int)(uint16_t)i32);
    mus_bint_to_char(p, i32);
    ASSERT_EQ(mus_char_to_bint(p), i32);
    ASSERT_EQ(mus_char_to_ubint(p), (unsigned int)i32);
    mus_lint_to_char(p, i32);
    ASSERT_EQ(mus_char_to_lint(p), i32);
    ASSERT_EQ(mus_char_to_ulint(p), (unsigned int)i32);
    mus_blong_to_char(p, i64);
    ASSERT_EQ(mus_char_to_blong(p), i64);
    mus_llong_to_char(p, i64);
    ASSERT_EQ(mus_char_to_llong(p), i64);
    // Floats and doubles are compared byte for byte with memcmp rather than ==. Random bits
    // include NaNs, which never equal themselves, and -0.0 equals 0.0, so only the bytes prove an
    // exact round trip.
    float f;
    uint32_t fbits = (uint32_t)bits;
    memcpy(&f, &fbits, 4);
    mus_bfloat_to_char(p, f);
    float fb = mus_char_to_bfloat(p);
    ASSERT_EQ(memcmp(&fb, &f, 4), 0);
    mus_lfloat_to_char(p, f);
    float fl = mus_char_to_lfloat(p);
    ASSERT_EQ(memcmp(&fl, &f, 4), 0);
    double d;
    memcpy(&d, &bits, 8);
    mus_bdouble_to_char(p, d);
    double db = mus_char_to_bdouble(p);
    ASSERT_EQ(memcmp(&db, &d, 8), 0);
  }
}

// ---------------------------------------------------------------- type codes

TEST(HeaderTypes, NamesAndValidity) {
  // string_name is null where the code has no string form. The reserved code, 71, -1 and INT_MIN
  // all report "unknown" and are not valid header types.
  const struct {
    int code;
    const char *name;
    const char *string_name; // null: none
    bool valid;
  } cases[] = {
    {MUS_UNKNOWN_HEADER, "unknown", nullptr, false},
    {MUS_NEXT, "Sun/Next", "mus-next", true},
    {MUS_AIFC, "AIFC", "mus-aifc", true},
    {MUS_RIFF, "RIFF", "mus-riff", true},
    {MUS_RF64, "rf64", "mus-rf64", true},
    {MUS_BICSF, "BICSF", "mus-bicsf", true},
    {MUS_NIST, "NIST", "mus-nist", true},
    {MUS_INRS, "INRS", nullptr, true},
    {MUS_SVX, "SVX8", "mus-svx", true},
    {MUS_VOC, "VOC", "mus-voc", true},
    {MUS_RAW, "raw (no header)", "mus-raw", true},
    {MUS_IRCAM, "IRCAM", "mus-ircam", true},
    {MUS_SOUNDFONT, "SoundFont", "mus-soundfont", true},
    {MUS_GRAVIS_ULTRASOUND_PATCH, "Gravis Ultrasound patch", nullptr, true},
    {MUS_ASF, "asf", nullptr, true},
    {MUS_AIFF, "AIFF", "mus-aiff", true},
    {MUS_KORG, "Korg", nullptr, true},
    {MUS_RESERVED_HEADER, "unknown", nullptr, false},
    {MUS_CAFF, "caff", "mus-caff", true},
    {MUS_TURTLE_BEACH, "Turtle Beach", nullptr, true},
    {MUS_WAVPACK, "wavpack", nullptr, true},
    {MUS_SOX, "Sox", nullptr, true},
    {71, "unknown", nullptr, false},
    {-1, "unknown", nullptr, false},
    {INT_MIN, "unknown", nullptr, false},
  };
  // For each code: its display name, its string form or a null pointer, and its validity.
  for (const auto &c : cases) {
    EXPECT_STREQ(mus_header_type_name(c.code), c.name) << c.code;
    if (c.string_name) EXPECT_STREQ(mus_header_type_to_string(c.code), c.string_name) << c.code;
    else EXPECT_EQ(mus_header_type_to_string(c.code), nullptr) << c.code;
    EXPECT_EQ(mus_is_header_type(c.code), c.valid) << c.code;
  }
  // The table has 13 non-null string forms. Counting the same 13 over -5..79 shows that no code
  // outside the table has a string form.
  int with_string = 0;
  for (int i = -5; i < 80; i++) with_string += mus_header_type_to_string(i) != nullptr;
  EXPECT_EQ(with_string, 13);
  // Every code from 1 to 70 is a header type except 59.
  for (int i = 1; i <= 70; i++) EXPECT_EQ(mus_is_header_type(i), i != 59) << i;
}

// Codes that are not sample types report 1 byte per sample and "unknown" for both names. Validity
// is checked against the range 1 to 22 for every case.
TEST(SampleTypes, Table) {
  const struct {
    int code;
    int bytes;
    const char *name, *short_name, *string_name;
  } cases[] = {
    {MUS_UNKNOWN_SAMPLE, 1, "unknown", "unknown", nullptr},
    {MUS_BSHORT, 2, "big endian short (16 bits)", "short int", "mus-bshort"},
    {MUS_MULAW, 1, "mulaw (8 bits)", "mulaw", "mus-mulaw"},
    {MUS_BYTE, 1, "signed byte (8 bits)", "signed byte", "mus-byte"},
    {MUS_BFLOAT, 4, "big endian float (32 bits)", "float", "mus-bfloat"},
    {MUS_BINT, 4, "big endian int (32 bits)", "int", "mus-bint"},
    {MUS_ALAW, 1, "alaw (8 bits)", "alaw", "mus-alaw"},
    {MUS_UBYTE, 1, "unsigned byte (8 bits)", "unsigned byte", "mus-ubyte"},
    {MUS_B24INT, 3, "big endian int (24 bits)", "24-bit int", "mus-b24int"},
    {MUS_BDOUBLE, 8, "big endian double (64 bits)", "double", "mus-bdouble"},
    {MUS_LSHORT, 2, "little endian short (16 bits)", "short int", "mus-lshort"},
    {MUS_LINT, 4, "little endian int (32 bits)", "int", "mus-lint"},
    {MUS_LFLOAT, 4, "little endian float (32 bits)", "float", "mus-lfloat"},
    {MUS_LDOUBLE, 8, "little endian double (64 bits)", "double", "mus-ldouble"},
    {MUS_UBSHORT, 2, "unsigned big endian short (16 bits)", "unsigned short", "mus-ubshort"},
    {MUS_ULSHORT, 2, "unsigned little endian short (16 bits)", "unsigned short", "mus-ulshort"},
    {MUS_L24INT, 3, "little endian int (24 bits)", "24-bit int", "mus-l24int"},
    {MUS_BINTN, 4, "normalized big endian int (32 bits)", "normalized int", "mus-bintn"},
    {MUS_LINTN, 4, "normalized little endian int (32 bits)", "normalized int", "mus-lintn"},
    {MUS_BFLOAT_UNSCALED, 4, "big endian float (32 bits, unscaled)", "float unscaled)", "mus-bfloat-unscaled"},
    {MUS_LFLOAT_UNSCALED, 4, "little endian float (32 bits, unscaled)", "float unscaled", "mus-lfloat-unscaled"},
    {MUS_BDOUBLE_UNSCALED, 8, "big endian double (64 bits, unscaled)", "double unscaled", "mus-bdouble-unscaled"},
    {MUS_LDOUBLE_UNSCALED, 8, "little endian double (64 bits, unscaled)", "double unscaled", "mus-ldouble-unscaled"},
    {23, 1, "unknown", "unknown", nullptr},
    {-1, 1, "unknown", "unknown", nullptr},
    {INT_MAX, 1, "unknown", "unknown", nullptr},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(mus_bytes_per_sample(c.code), c.bytes) << c.code;
    EXPECT_STREQ(mus_sample_type_name(c.code), c.name) << c.code;
    EXPECT_STREQ(mus_sample_type_short_name(c.code), c.short_name) << c.code;
    if (c.string_name) EXPECT_STREQ(mus_sample_type_to_string(c.code), c.string_name) << c.code;
    else EXPECT_EQ(mus_sample_type_to_string(c.code), nullptr) << c.code;
    EXPECT_EQ(mus_is_sample_type(c.code), c.code >= 1 && c.code <= 22) << c.code;
  }
}

// bytes_to_samples divides by the bytes per sample, truncating toward zero: 10 bytes of 3-byte
// samples give 3, and -3 bytes of 2-byte samples give -1, not -2. samples_to_bytes multiplies, so
// 17 doubles make 136 bytes. Unknown types count 1 byte, so both conversions keep the value. 2^62
// doubles would be 2^65 bytes, which is clamped to INT64_MAX, or to INT64_MIN when negative.
TEST(SampleTypes, SizeConversions) {
  const struct {
    int type;
    mus_long_t in;
    mus_long_t bytes_to_samples, samples_to_bytes;
  } cases[] = {
    {MUS_UNKNOWN_SAMPLE, 1001, 1001, 1001},
    {23, 1001, 1001, 1001},
    {MUS_B24INT, 10, 3, 30},
    {MUS_LSHORT, -3, -1, -6},
    {MUS_LDOUBLE, 17, 2, 136},
    {MUS_BFLOAT, 0, 0, 0},
    {MUS_LDOUBLE, (mus_long_t)1 << 62, (mus_long_t)1 << 59, INT64_MAX},
    {MUS_LDOUBLE, -((mus_long_t)1 << 62), -((mus_long_t)1 << 59), INT64_MIN},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(mus_bytes_to_samples(c.type, c.in), c.bytes_to_samples) << c.type << " " << c.in;
    EXPECT_EQ(mus_samples_to_bytes(c.type, c.in), c.samples_to_bytes) << c.type << " " << c.in;
  }
}

} // namespace
