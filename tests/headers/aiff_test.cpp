// AIFF, AIFC, 8SVX and 16SV headers from hand-built bytes: the usual files, markers, loops and
// comments, the failures, and files built to mislead the reader.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "wave_aiff.h"

using namespace fixture;

namespace {

// Collects every message the library prints during one test. It is cleared in SetUp, so
// AWalkPastTheFileKeepsWhatItFound can compare it whole against the one message it expects.
std::string printed;
// Appends with no separator, so two messages would run together and the whole-string comparison
// would fail.
void keep_print(char *msg) { printed += msg; }

// Routes the library's print handler into printed for the length of each test and puts the earlier
// handler back afterwards. Messages therefore never reach whatever handler other tests expect.
class Aiff : public HeaderTest {
protected:
  // Clears before installing the handler, so nothing printed by an earlier test is left in the
  // buffer.
  void SetUp() override {
    printed.clear();
    previous_print_ = mus_print_set_handler(keep_print);
  }
  void TearDown() override { mus_print_set_handler(previous_print_); }

private:
  mus_print_handler_t *previous_print_ = nullptr;
};

// Builds a big-endian COMM chunk with the rate as an 80-bit extended float. It is 26 bytes with
// its header, which is why the data of a plain AIFF file starts at 12 + 26 + 8 + 8 = 54.
Bytes comm(int chans, uint32_t frames, int bits, double rate = 44100) {
  return be_chunk("COMM", comm_payload(chans, frames, bits, ext80(rate)));
}
// Builds an SSND chunk whose offset field moves the data location. For example, an offset of 8
// puts the data at 62 instead of 54.
Bytes ssnd(size_t bytes, uint32_t offset = 0) { return be_chunk("SSND", ssnd_payload(zeros(bytes), offset)); }
// Builds a mono AIFC file of 100 frames at 8000 Hz with the given compression code. Its longer
// COMM moves the data to 60 in the expectations, against 54 for AIFF.
Bytes aifc(int bits, const std::string &code, size_t bytes = 200) {
  return form("AIFC", be_chunk("COMM", aifc_comm_payload(1, 100, bits, 8000, code)) + ssnd(bytes));
}

// VHDR: rate at 12 of the data, compression at 15.
Bytes vhdr(int rate, int compression) {
  // The payload is 20 bytes, so with the 12-byte FORM header and the 8-byte VHDR header the BODY
  // data lands at 12 + 28 + 8 = 48.
  return be_chunk("VHDR", zeros(12) + be16(uint32_t(rate)) + Bytes{1, uint8_t(compression)} + be32(0x10000));
}

// Each want lists header type, sample type, channels, rate, data location and sample count. Take
// "unknown chunks are stepped over": the 3-byte FVER payload is padded to 4, so the chunk takes 12
// bytes and the data moves from 54 to 66. For 16SV, 100 bytes of 16-bit data give 50 samples.
TEST_F(Aiff, Files) {
  struct Case {
    const char *label;
    Bytes bytes;
    Facts want;
  } cases[] = {
      {"16-bit stereo", form("AIFF", comm(2, 1000, 16) + ssnd(4000)), {MUS_AIFF, MUS_BSHORT, 2, 44100, 54, 2000}},
      {"12 bits read as shorts", form("AIFF", comm(1, 100, 12) + ssnd(200)), {MUS_AIFF, MUS_BSHORT, 1, 44100, 54, 100}},
      {"8 bits", form("AIFF", comm(1, 100, 8, 8000) + ssnd(100)), {MUS_AIFF, MUS_BYTE, 1, 8000, 54, 100}},
      {"24 bits", form("AIFF", comm(1, 100, 24) + ssnd(300)), {MUS_AIFF, MUS_B24INT, 1, 44100, 54, 100}},
      {"32 bits", form("AIFF", comm(1, 100, 32) + ssnd(400)), {MUS_AIFF, MUS_BINT, 1, 44100, 54, 100}},
      {"64 bits", form("AIFF", comm(1, 100, 64) + ssnd(800)), {MUS_AIFF, MUS_BDOUBLE, 1, 44100, 54, 100}},
      {"COMM promises more than SSND holds", form("AIFF", comm(1, 10000, 16) + ssnd(400)), {MUS_AIFF, MUS_BSHORT, 1, 44100, 54, 200}},
      {"SSND before COMM", form("AIFF", ssnd(400) + comm(1, 200, 16)), {MUS_AIFF, MUS_BSHORT, 1, 44100, 28, 200}},
      {"SSND with an offset", form("AIFF", comm(1, 100, 16) + ssnd(200, 8)), {MUS_AIFF, MUS_BSHORT, 1, 44100, 62, 100}},
      {"SSND of size 0", form("AIFF", comm(1, 100, 16) + chunk_sized("SSND", 0, zeros(8), true)), {MUS_AIFF, MUS_BSHORT, 1, 44100, 54, 0}},
      {"rate of all zero bytes", form("AIFF", comm(1, 100, 16, 0) + ssnd(200)), {MUS_AIFF, MUS_BSHORT, 1, 0, 54, 100}},
      {"rate 22050.9 is truncated", form("AIFF", be_chunk("COMM", comm_payload(1, 100, 16, ext80(22050.9))) + ssnd(200)),
       {MUS_AIFF, MUS_BSHORT, 1, 22050, 54, 100}},
      {"unknown chunks are stepped over", form("AIFF", be_chunk("FVER", zeros(3)) + comm(1, 100, 16) + ssnd(200)),
       {MUS_AIFF, MUS_BSHORT, 1, 44100, 66, 100}},
      {"AIFC sowt", aifc(16, "sowt"), {MUS_AIFC, MUS_LSHORT, 1, 8000, 60, 100}},
      {"AIFC ni23 of 24 bits", aifc(24, "ni23", 300), {MUS_AIFC, MUS_L24INT, 1, 8000, 60, 100}},
      {"AIFC sowt of 32 bits", aifc(32, "sowt", 400), {MUS_AIFC, MUS_LINT, 1, 8000, 60, 100}},
      {"AIFC fl32 whatever the width says", aifc(16, "fl32", 400), {MUS_AIFC, MUS_BFLOAT, 1, 8000, 60, 100}},
      {"AIFC FL32", aifc(32, "FL32", 400), {MUS_AIFC, MUS_BFLOAT, 1, 8000, 60, 100}},
      {"AIFC fl64", aifc(64, "fl64", 800), {MUS_AIFC, MUS_BDOUBLE, 1, 8000, 60, 100}},
      {"AIFC ulaw", aifc(16, "ulaw", 100), {MUS_AIFC, MUS_MULAW, 1, 8000, 60, 100}},
      {"AIFC ULAW", aifc(8, "ULAW", 100), {MUS_AIFC, MUS_MULAW, 1, 8000, 60, 100}},
      {"AIFC alaw", aifc(16, "alaw", 100), {MUS_AIFC, MUS_ALAW, 1, 8000, 60, 100}},
      {"AIFC in24", aifc(16, "in24", 300), {MUS_AIFC, MUS_B24INT, 1, 8000, 60, 100}},
      {"AIFC in32", aifc(16, "in32", 400), {MUS_AIFC, MUS_BINT, 1, 8000, 60, 100}},
      {"AIFC raw of bytes", aifc(8, "raw ", 100), {MUS_AIFC, MUS_UBYTE, 1, 8000, 60, 100}},
      {"AIFC raw of shorts", aifc(16, "raw ", 200), {MUS_AIFC, MUS_UBSHORT, 1, 8000, 60, 100}},
      {"AIFC NONE", aifc(16, "NONE"), {MUS_AIFC, MUS_BSHORT, 1, 8000, 60, 100}},
      {"AIFC unknown code: size in bytes", aifc(16, "QDM2", 200), {MUS_AIFC, MUS_UNKNOWN_SAMPLE, 1, 8000, 60, 100}},
      {"16SV", form("16SV", vhdr(22050, 0) + be_chunk("BODY", zeros(100))), {MUS_SVX, MUS_BSHORT, 1, 22050, 48, 50}},
      {"8SVX", form("8SVX", vhdr(8000, 0) + be_chunk("BODY", zeros(101))), {MUS_SVX, MUS_BYTE, 1, 8000, 48, 101}},
      {"8SVX compressed", form("8SVX", vhdr(8000, 1) + be_chunk("BODY", zeros(100))), {MUS_SVX, MUS_UNKNOWN_SAMPLE, 1, 8000, 48, 100}},
      {"8SVX stereo", form("8SVX", vhdr(8000, 0) + be_chunk("CHAN", be32(6)) + be_chunk("BODY", zeros(100))),
       {MUS_SVX, MUS_BYTE, 2, 8000, 60, 100}},
      {"8SVX BODY beyond the file is clamped", form("8SVX", vhdr(8000, 0) + chunk_sized("BODY", 5000, zeros(100), true)),
       {MUS_SVX, MUS_BYTE, 1, 8000, 48, 100}},
  };
  // expect_read tags any mismatch with the case's label, so one failing case does not hide the
  // others.
  for (const Case &c : cases) expect_read(c.label, c.bytes, c.want);
}

// An original of -1 means the number is not checked, and a null name means the name is not
// checked.
TEST_F(Aiff, OriginalSampleTypes) {
  struct Case {
    const char *label;
    Bytes bytes;
    int original;
    const char *name;
  } cases[] = {
      {"12 bits", form("AIFF", comm(1, 100, 12) + ssnd(200)), 16, nullptr},
      {"twos keeps the width", aifc(24, "twos", 300), 24, nullptr},
      {"sowt", aifc(16, "sowt"), -1, "sowt"},
      {"fl32", aifc(32, "fl32", 400), -1, "fl32"},
      {"ima4", aifc(16, "ima4"), 99, nullptr},
  };
  for (const Case &c : cases) {
    expect_read(c.label, c.bytes, {});
    if (c.original != -1) {
      EXPECT_EQ(c.original, mus_header_original_sample_type()) << c.label;
    }
    if (c.name) {
      EXPECT_STREQ(c.name, mus_header_original_sample_type_name(mus_header_original_sample_type(), mus_header_type())) << c.label;
    }
  }
  // The file is read again before asking for the block align, because the header facts are those
  // of the latest read.
  expect_read("ima4 block", aifc(16, "ima4"), {});
  EXPECT_EQ(34, mus_header_block_align());
}

// The MARK chunk holds marker 1 at 100, named "a", and marker 7 at 200, named "bcd". Each name's
// count byte plus its text makes an even length.
TEST_F(Aiff, MarkersLoopsAndComments) {
  Bytes mark = be_chunk("MARK", be16(2) + be16(1) + be32(100) + Bytes{1, 'a'} + be16(7) + be32(200) + Bytes{3, 'b', 'c', 'd'});
  // The first two bytes are read as base note 60 and detune 3. The two loops are given as mode,
  // start marker and end marker: (1, 1, 7) and (2, 7, 1), as the loop checks below confirm.
  Bytes inst = be_chunk("INST", Bytes{60, 3, 0, 127, 0, 127} + be16(0) + be16(1) + be16(1) + be16(7) + be16(2) + be16(7) + be16(1));
  Bytes anno = be_chunk("ANNO", text("one"));
  Bytes auth = be_chunk("AUTH", text("two!"));
  Bytes name = be_chunk("NAME", text(std::string("x\0y", 3)));
  Bytes comt = be_chunk("COMT", be16(1) + be32(0) + be16(0) + be16(5) + text("hello"));
  // The main comment starts after the 4-byte signature, at appl_at + 8 + 4. It ends on the last of
  // the 16 payload bytes, which is inclusive.
  Bytes appl = be_chunk("APPL", text("ZUK ") + text("main comment"));
  Bytes file = form("AIFF", comm(1, 100, 16) + mark + inst + anno + auth + name + comt + appl + ssnd(200));
  std::string path = put("rich.aiff", file);
  ASSERT_EQ(0, mus_header_read(path.c_str()));

  int *ids = nullptr, *positions = nullptr;
  ASSERT_EQ(2, mus_header_mark_info(&ids, &positions));
  EXPECT_EQ(1, ids[0]);
  EXPECT_EQ(200, positions[1]);
  EXPECT_EQ(100, mus_header_mark_position(1));
  EXPECT_EQ(200, mus_header_mark_position(7));
  // A marker id that no MARK entry holds gives -1.
  EXPECT_EQ(-1, mus_header_mark_position(3));

  EXPECT_EQ(60, mus_header_base_note());
  EXPECT_EQ(3, mus_header_base_detune());
  EXPECT_EQ(1, mus_header_loop_mode(0));
  EXPECT_EQ(1, mus_header_loop_start(0));
  EXPECT_EQ(7, mus_header_loop_end(0));
  EXPECT_EQ(2, mus_header_loop_mode(1));
  EXPECT_EQ(7, mus_header_loop_start(1));
  EXPECT_EQ(1, mus_header_loop_end(1));

  // The 12-byte FORM header plus the 26-byte COMM chunk, then every chunk written before APPL.
  long long appl_at = 12 + 26 + mark.size() + inst.size() + anno.size() + auth.size() + name.size() + comt.size();
  EXPECT_EQ(appl_at + 12, mus_header_comment_start());
  EXPECT_EQ(appl_at + 8 + 16 - 1, mus_header_comment_end());

  mus_long_t starts[4], ends[4];
  for (int i = 0; i < 4; i++) starts[i] = mus_header_aux_comment_start(i), ends[i] = mus_header_aux_comment_end(i);
  long long anno_at = 12 + 26 + mark.size() + inst.size();
  // Aux comment bounds are inclusive: ANNO's 3 bytes run from its payload start to start + 2.
  EXPECT_EQ(anno_at + 8, starts[0]);
  EXPECT_EQ(anno_at + 8 + 3 - 1, ends[0]);
  char *comment = mus_header_aiff_aux_comment(path.c_str(), starts, ends);
  ASSERT_NE(nullptr, comment);
  // The text chunks are joined in file order with a newline after each. The NUL inside NAME comes
  // out as a space.
  EXPECT_STREQ("one\ntwo!\nx y\nhello\n", comment);
  free(comment);

  // A fifth text chunk takes the first slot again.
  file = form("AIFF", comm(1, 100, 16) + anno + auth + name + comt + be_chunk("ANNO", text("fifth")) + ssnd(200));
  path = put("five.aiff", file);
  ASSERT_EQ(0, mus_header_read(path.c_str()));
  for (int i = 0; i < 4; i++) starts[i] = mus_header_aux_comment_start(i), ends[i] = mus_header_aux_comment_end(i);
  comment = mus_header_aiff_aux_comment(path.c_str(), starts, ends);
  ASSERT_NE(nullptr, comment);
  EXPECT_STREQ("fifth\ntwo!\nx y\nhello\n", comment);
  free(comment);
  EXPECT_EQ(0, mus_header_mark_info(nullptr, nullptr)) << "markers belong to the file they came from";
}

// The array is read as two loop start/end pairs, then base note, detune and the two loop modes, as
// the checks below show.
TEST_F(Aiff, SetLoopInfo) {
  int values[8] = {10, 20, 30, 40, 60, 2, 1, 2};
  mus_header_set_aiff_loop_info(values);
  EXPECT_EQ(10, mus_header_loop_start(0));
  EXPECT_EQ(20, mus_header_loop_end(0));
  EXPECT_EQ(30, mus_header_loop_start(1));
  EXPECT_EQ(40, mus_header_loop_end(1));
  EXPECT_EQ(60, mus_header_base_note());
  EXPECT_EQ(2, mus_header_base_detune());
  EXPECT_EQ(1, mus_header_loop_mode(0));
  EXPECT_EQ(2, mus_header_loop_mode(1));
  // A null array resets only the loop modes. The loop starts keep their earlier values.
  mus_header_set_aiff_loop_info(nullptr);
  EXPECT_EQ(0, mus_header_loop_mode(0));
  EXPECT_EQ(0, mus_header_loop_mode(1));
  EXPECT_EQ(10, mus_header_loop_start(0));
}

// FORM claims 100000 bytes, so the walk runs off the file's end. The reader prints where it
// stopped, the file's length, and still reports the chunks it had already found.
TEST_F(Aiff, AWalkPastTheFileKeepsWhatItFound) {
  Bytes file = text("FORM") + be32(100000) + text("AIFF") + comm(1, 100, 16) + ssnd(200);
  expect_read("FORM size beyond the file", file, {MUS_AIFF, MUS_BSHORT, 1, 44100, 54, 100});
  std::string path = dir.file("f.snd");
  // expect_read writes to f.snd in the fixture's folder, which is why the message names that path.
  EXPECT_EQ(path + ", aiff header: chunks confused at " + std::to_string(file.size()) + "; will try to continue", printed);
}

// Each tail is the end of the message the read must print when it fails. 0xFFF8 bits and 0xFFFE
// channels are read as signed 16-bit values, -8 and -2.
TEST_F(Aiff, Failures) {
  Bytes c16 = comm(1, 100, 16);
  // An 80-bit extended value with the all-ones exponent 0x7FFF is not finite. With this mantissa
  // it is NaN, and with 0x80000000 it is infinity.
  Bytes nan_rate = be16(0x7FFF) + be32(0xC0000000) + be32(0);
  Bytes inf_rate = be16(0x7FFF) + be32(0x80000000) + be32(0);
  // For "SSND samples past the file", the SSND offset of 400 puts the data at 46 + 8 + 400 = 454.
  // The file is only 54 bytes long, so the read fails.
  struct Case {
    const char *label;
    Bytes bytes;
    std::string tail;
  } cases[] = {
      {"40 bits", form("AIFF", comm(1, 100, 40) + ssnd(500)), ": bits per sample: 40?"},
      {"0 bits", form("AIFF", comm(1, 100, 0) + ssnd(500)), ": bits per sample: 0?"},
      {"negative bits", form("AIFF", comm(1, 100, 0xFFF8) + ssnd(500)), ": bits per sample: -8?"},
      {"two SSND chunks", form("AIFF", c16 + ssnd(200) + ssnd(200)), ": two SSND chunks found"},
      {"no COMM", form("AIFF", ssnd(200)), ": no COMM chunk"},
      {"no SSND", form("AIFF", c16), ": no SSND (data) chunk"},
      {"no channels", form("AIFF", comm(0, 100, 16) + ssnd(200)), ": chans = 0?"},
      {"negative channels", form("AIFF", comm(0xFFFE, 100, 16) + ssnd(200)), ": chans = -2?"},
      {"rate not a number", form("AIFF", be_chunk("COMM", comm_payload(1, 100, 16, nan_rate)) + ssnd(200)), ": srate = nan?"},
      {"rate infinite", form("AIFF", be_chunk("COMM", comm_payload(1, 100, 16, inf_rate)) + ssnd(200)), ": srate = inf?"},
      {"rate beyond int", form("AIFF", comm(1, 100, 16, 1e10) + ssnd(200)), ": srate = 10000000000?"},
      {"rate below int", form("AIFF", comm(1, 100, 16, -3e9) + ssnd(200)), ": srate = -3000000000?"},
      {"SSND offset before its own data", form("AIFF", c16 + be_chunk("SSND", be32(0xFFFFFFFB) + be32(0) + zeros(200))),
       ": SSND data offset -5?"},
      {"SSND samples past the file", text("FORM") + be32(1000) + text("AIFF") + comm(1, 10, 16) + text("SSND") + be32(0) + be32(400) + be32(0),
       ": data_location 454 > file length: 54"},
      {"chunks confused before COMM", text("FORM") + be32(1000) + text("AIFF") + c16, ", aiff header: chunks confused at 38"},
      {"8SVX ends before its BODY", form("8SVX", vhdr(8000, 0)), " 8svx header: chunks confused at 40"},
      {"8SVX negative size ends the walk", form("8SVX", vhdr(8000, 0) + chunk_sized("ANNO", 0x80000000, zeros(8), true)),
       ": no BODY chunk?"},
      {"8SVX without channels", form("8SVX", vhdr(8000, 0) + be_chunk("CHAN", be32(8 << 4)) + be_chunk("BODY", zeros(10))),
       ": chans = 0?"},
  };
  for (const Case &c : cases) expect_failure(c.label, c.bytes, c.tail);
}

// Files built to make the reader wrap a product, read outside a chunk, or keep facts that disagree.
TEST_F(Aiff, HostileFiles) {
  // frames x channels x width wraps to 2 in 32 bits; the SSND chunk's 400 bytes are what counts.
  expect_read("a product beyond 32 bits", form("AIFF", comm(1, 0x80000001u, 16) + ssnd(400)),
              {MUS_AIFF, MUS_BSHORT, 1, 44100, 54, 200});
  // The offset of 300 pushes the data location to 54 + 300 = 354, past the chunk's 200 bytes, so
  // no samples are counted. The trailing zeros keep 354 inside the file.
  expect_read("an SSND offset past its chunk's end", form("AIFF", comm(1, 100, 16) + be_chunk("SSND", be32(300) + be32(0) + zeros(200))) + zeros(200),
              {MUS_AIFF, MUS_BSHORT, 1, 44100, 354, 0});

  // A MARK chunk that promises 1000 markers but holds two; then one that runs past the file.
  Bytes two = be16(1) + be32(100) + Bytes{0, 0} + be16(2) + be32(200) + Bytes{0, 0};
  // Only the two markers actually present are kept, despite the count of 1000.
  expect_read("1000 markers promised", form("AIFF", comm(1, 100, 16) + be_chunk("MARK", be16(1000) + two) + ssnd(200)), {});
  EXPECT_EQ(2, mus_header_mark_info(nullptr, nullptr));
  EXPECT_EQ(200, mus_header_mark_position(2));
  // The MARK size of 5000 runs past the file. The two complete entries are kept and the third,
  // which is only begun, is not.
  expect_read("markers past the file", form("AIFF", comm(1, 100, 16) + ssnd(200) + chunk_sized("MARK", 5000, be16(3) + two, true) + be16(3)),
              {MUS_AIFF, MUS_BSHORT, 1, 44100, 54, 100});
  EXPECT_EQ(2, mus_header_mark_info(nullptr, nullptr));
  EXPECT_EQ(100, mus_header_mark_position(1));

  // Text chunks whose sizes run past the file end at its last byte.
  Bytes file = form("AIFF", comm(1, 100, 16) + ssnd(200) + chunk_sized("ANNO", 0x7FFFFFF0, text("abc"), true));
  std::string path = put("anno.aiff", file);
  ASSERT_EQ(0, mus_header_read(path.c_str()));
  mus_long_t starts[4], ends[4];
  for (int i = 0; i < 4; i++) starts[i] = mus_header_aux_comment_start(i), ends[i] = mus_header_aux_comment_end(i);
  // The inclusive end is clamped to the file's last byte.
  EXPECT_EQ((long long)file.size() - 1, ends[0]);
  char *comment = mus_header_aiff_aux_comment(path.c_str(), starts, ends);
  ASSERT_NE(nullptr, comment);
  EXPECT_STREQ("abc \n", comment); // the pad byte is part of the file's last bytes
  free(comment);

  // Offsets handed in from outside are bounded by the file too.
  starts[0] = 8, ends[0] = 1LL << 40;
  starts[1] = 20, ends[1] = 10; // empty: ignored
  comment = mus_header_aiff_aux_comment(path.c_str(), starts, ends);
  ASSERT_NE(nullptr, comment);
  EXPECT_EQ(file.size() - 8 + 1, strlen(comment));
  free(comment);

  // APPL's size runs past the file, so the main comment's end is clamped to the last byte, as for
  // ANNO above.
  file = form("AIFF", comm(1, 100, 16) + ssnd(200) + chunk_sized("APPL", 0xFFFFFFF0, text("ZUK end"), true));
  path = put("appl.aiff", file);
  ASSERT_EQ(0, mus_header_read(path.c_str()));
  EXPECT_EQ((long long)file.size() - 1, mus_header_comment_end());
}

} // namespace
