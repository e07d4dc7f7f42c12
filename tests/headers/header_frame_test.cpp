// The header reader's frame: raw files, the ".mp3" rule, detection failures, the error capture,
// the no-header test and the accessors' bounds.
#include <gtest/gtest.h>

#include <cstring>

#include "wave_aiff.h"

using namespace fixture;

namespace {

class HeaderFrame : public HeaderTest {
protected:
  // Restores the raw defaults after each test, so a test that changes them still leaves the next
  // one the 44100 Hz, two-channel MUS_BSHORT values the raw cases expect.
  void TearDown() override { mus_header_set_raw_defaults(44100, 2, MUS_BSHORT); }
};

TEST_F(HeaderFrame, RawFilesTakeTheDefaults) {
  struct Case {
    const char *label;
    size_t bytes;
    long long samples;
  } cases[] = {
      {"empty", 0, 0},
      {"three bytes: one whole short", 3, 1},
      {"unknown magic", 1000, 500},
  };
  // Unrecognised bytes are read as raw with no header: location 0 and bytes over two as samples,
  // so 3 bytes give 1 short and 1000 give 500.
  for (const Case &c : cases) {
    expect_read(c.label, zeros(c.bytes, 0x11), {MUS_RAW, MUS_BSHORT, 2, 44100, 0, c.samples});
    EXPECT_EQ((long long)c.bytes, mus_header_true_length()) << c.label;
  }
}

TEST_F(HeaderFrame, RawDefaultsChangeOnlyToValidValues) {
  // A rate of 0, -1 channels and type 30 are all refused, as the checks below show, and the old
  // defaults stay.
  mus_header_set_raw_defaults(0, -1, 30);
  int sr = 0, chn = 0, type = 0;
  mus_header_raw_defaults(&sr, &chn, &type);
  EXPECT_EQ(44100, sr);
  EXPECT_EQ(2, chn);
  EXPECT_EQ(MUS_BSHORT, type);

  mus_header_set_raw_defaults(22050, 1, MUS_BYTE);
  // With one-byte samples, each of the 1000 bytes is a sample.
  expect_read("1000 bytes of signed bytes", zeros(1000, 0x11), {MUS_RAW, MUS_BYTE, 1, 22050, 0, 1000});
}

TEST_F(HeaderFrame, Mp3IsKnownByItsNameOnly) {
  // The same 100 bytes are used for both names below, so only the name decides.
  Bytes bytes = zeros(100, 0x11);
  // A WAVE read first: nothing of it may pass for the mp3's facts.
  expect_read("wave", wave(1, 2, 44100, 16, zeros(100)), {MUS_RIFF, MUS_LSHORT, 2, 44100, 44, 50});
  // A name ending in ".mp3" makes the file MPEG whatever its bytes, with every other fact zero.
  expect_read("x.mp3", bytes, {MUS_MPEG, MUS_UNKNOWN_SAMPLE, 0, 0, 0, 0}, "x.mp3");
  EXPECT_EQ(0, mus_header_true_length());
  EXPECT_EQ(0, mus_header_original_sample_type());
  // ".mp3x" does not end in ".mp3", so the bytes are raw: 100 bytes make 50 shorts.
  expect_read("x.mp3x", bytes, {MUS_RAW, MUS_BSHORT, 2, 44100, 0, 50}, "x.mp3x");
}

TEST_F(HeaderFrame, DetectionFailures) {
  Bytes other_form = riff(le_chunk("fmt ", fmt_payload(1, 1, 8000, 16)));
  // Byte 8 is the first letter of the form type that follows "RIFF" and the size.
  other_form[8] = 'X'; // "XAVE"
  struct Case {
    const char *label;
    Bytes bytes;
    const char *tail;
  } cases[] = {
      {"RIFF of 11 bytes", text("RIFF") + le32(100) + text("WAV"), " RIFF header truncated? found only 11 bytes"},
      {"RIFF of another form", other_form, ": unrecognized \"RIFF\" (i.e. 'wave') header"},
      {"FORM of another type", form("ABCD", be_chunk("COMM", zeros(18))), ": unrecognized \"FORM\" (i.e. AIFF) header"},
      {"FORM of 11 bytes", text("FORM") + be32(100) + text("AIF"), " AIFF header truncated? found only 11 bytes"},
  };
  // Each message is the file's path followed by its tail; the 11 bytes are the magic (4), the size
  // (4) and three letters.
  for (const Case &c : cases) expect_failure(c.label, c.bytes, c.tail);
}

// The 64 bytes read as raw shorts give 32 samples; the sample type, channels and rate are left
// unchecked.
TEST_F(HeaderFrame, AnAlmostMagicGoesOnToTheOtherFormats) {
  // "RIFT" completes no magic of the first rows: with nothing else matching, the file is raw.
  expect_read("RIFT", text("RIFT") + zeros(60), {MUS_RAW, -1, -1, -1, 0, 32});
}

TEST_F(HeaderFrame, AMissingFileCannotBeOpened) {
  std::string path = dir.file("missing.wav");
  testutil::ErrorCapture errors;
  // A missing file returns -1 and raises exactly one MUS_CANT_OPEN_FILE error naming the path and
  // the system's reason.
  EXPECT_EQ(-1, mus_header_read(path.c_str()));
  ASSERT_EQ(1, errors.count());
  EXPECT_EQ(MUS_CANT_OPEN_FILE, errors.last_code());
  EXPECT_EQ("can't open " + path + ": " + strerror(ENOENT), errors.last_message());
}

TEST_F(HeaderFrame, AFailedReadRaisesOnlyItsLastError) {
  // The walk meets a short chunk read (a non-fatal read error) before it fails for want of a fmt chunk.
  Bytes bytes = riff(le_chunk("junk", zeros(4)) + text("ab"));
  // Only the final error reaches the caller: expect_failure demands exactly one error, the "no
  // fmt" one.
  expect_failure("short read, then no fmt", bytes, ": no fmt chunk?");
}

// Ten bytes of mono 16-bit data give 5 samples, and expect_read also checks that no error reached
// the caller.
TEST_F(HeaderFrame, ASuccessfulReadSwallowsItsNonFatalErrors) {
  // The last chunk is shorter than the 64 bytes the walk reads for each chunk.
  expect_read("short last chunk", wave(1, 1, 8000, 16, zeros(10)), {MUS_RIFF, MUS_LSHORT, 1, 8000, 44, 5});
}

TEST_F(HeaderFrame, TheCallersHandlerIsBackAfterARead) {
  std::string path = put("x.wav", wave(1, 1, 8000, 16, zeros(10)));
  testutil::ErrorCapture errors;
  ASSERT_EQ(0, mus_header_read(path.c_str()));
  // A mus_error raised after the read must land in the capture installed before it, which shows
  // the read put the caller's handler back.
  mus_error(MUS_NO_ERROR, "after");
  ASSERT_EQ(1, errors.count());
  EXPECT_EQ("after", errors.last_message());
}

// mus_header_no_header returns true for bytes it takes as raw; a magic may sit at offset 0, 16, 35
// or 76, and "RIFF" alone in four bytes still counts as raw.
TEST_F(HeaderFrame, NoHeaderKnowsItsMagics) {
  struct Case {
    const char *label;
    Bytes bytes;
    bool raw;
  } cases[] = {
      {"NeXT", text(".snd") + zeros(20), false},
      {"NeXT with zero", text(".sd") + zeros(21), false},
      {"RIFF", text("RIFF") + zeros(20), false},
      {"RF64", text("RF64") + zeros(20), false},
      {"FORM", text("FORM") + zeros(20), false},
      {"IRCAM little-endian", le32(0x0002A364) + zeros(20), false},
      {"IRCAM big-endian", be32(0x0004A364) + zeros(20), false},
      {"Sound Designer 1", be16(1336) + zeros(20), false},
      {"MIDI sample dump", Bytes{0xF0, '~', 0x33, 0x01} + zeros(20), false},
      {"IEEE text", text("%//\n") + zeros(20), false},
      {"Farandole", text("FSM\xFE") + zeros(20), false},
      {"Covox", Bytes{0xFF, 'U', 0xFF, 0xAA} + zeros(20), false},
      {"ESPS at 16", zeros(16) + be32(27162) + zeros(4), false},
      {"Ultratracker at 35", zeros(35) + text("UWFD") + zeros(4), false},
      {"Digiplayer at 76", zeros(76) + text("SCRS") + zeros(4), false},
      {"Ogg is not on the list", text("OggS") + zeros(20), true},
      {"four bytes", text("RIFF"), true},
      {"unknown", text("hello world"), true},
  };
  for (const Case &c : cases) {
    // Every case rewrites the same file.
    std::string path = put("n.snd", c.bytes);
    EXPECT_EQ(c.raw, mus_header_no_header(path.c_str())) << c.label;
  }

  std::string missing = dir.file("missing");
  testutil::ErrorCapture errors;
  // A missing file counts as having no header and also raises MUS_CANT_OPEN_FILE, with a
  // "mus_header: " prefix that mus_header_read's message lacks.
  EXPECT_TRUE(mus_header_no_header(missing.c_str()));
  EXPECT_EQ(MUS_CANT_OPEN_FILE, errors.last_code());
  EXPECT_EQ("mus_header: can't open " + missing + ": " + strerror(ENOENT), errors.last_message());
}

TEST_F(HeaderFrame, IndicesOutsideTheirRangeGiveNothing) {
  expect_read("wave", wave(1, 1, 8000, 16, zeros(10)), {});
  // Aux comments take indices 0 to 3 and loops 0 and 1; anything outside gives -1.
  for (int n : {-1, 4, 1000000}) {
    EXPECT_EQ(-1, mus_header_aux_comment_start(n)) << n;
    EXPECT_EQ(-1, mus_header_aux_comment_end(n)) << n;
  }
  for (int n : {-1, 2}) {
    EXPECT_EQ(-1, mus_header_loop_mode(n)) << n;
    EXPECT_EQ(-1, mus_header_loop_start(n)) << n;
    EXPECT_EQ(-1, mus_header_loop_end(n)) << n;
  }
  // An index in range on a file without loops gives 0 rather than -1.
  EXPECT_EQ(0, mus_header_loop_mode(1));
  EXPECT_EQ(0, mus_header_sf2_entries());
  EXPECT_EQ(nullptr, mus_header_sf2_name(0));
  EXPECT_EQ(-1, mus_header_sf2_start(0));
  EXPECT_EQ(-1, mus_header_sf2_loop_end(-1));
  EXPECT_EQ(-1, mus_header_mark_position(12345));
}

} // namespace
