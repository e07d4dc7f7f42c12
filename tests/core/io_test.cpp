// Sample file reading: decoding values, positions, zero-filling, masks, every seek and read
// error, registration and closing, and reads from several threads at once.
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "mus.h"
#include "test_util.h"

namespace {

// Any element still equal to this after a call was never written, neither decoded nor zero-filled;
// tests compare whole arrays against it to prove that.
const double sentinel = 12345.0;

// One array per channel, filled with the sentinel so that untouched elements show.
struct Bufs {
  // Each channel gets its own vector of n sentinels, and its data pointer is recorded after all
  // vectors exist. data must not be resized afterwards, or the pointers in ptrs would dangle.
  Bufs(int chans, size_t n) : data((size_t)chans, std::vector<double>(n, sentinel)) {
    for (auto &d : data) ptrs.push_back(d.data());
  }
  // Hands the library the double** it expects, one pointer per channel, in channel order.
  double **get() { return ptrs.data(); }
  std::vector<double> &operator[](size_t c) { return data[c]; }
  std::vector<std::vector<double>> data;
  // Tests may overwrite an entry, for example with nullptr, to stand for a missing channel array;
  // the vector in data keeps its sentinels, so it still shows that nothing was written.
  std::vector<double *> ptrs;
};

// A file with the given bytes, opened and registered; closed with the object.
struct Registered {
  // Writes the bytes to a file in dir, opens it with mus_file_open_read and registers it as a raw
  // file of the given type, channels and data location.
  Registered(const testutil::TempDir &dir, const std::vector<unsigned char> &bytes, int type, int chans,
             mus_long_t location = 0, int bytes_per_sample = -1, const std::string &name = "sound.raw")
      : path(dir.file(name)) {
    testutil::write_file(path, bytes);
    fd = mus_file_open_read(path.c_str());
    EXPECT_GE(fd, 0);
    // A negative bytes_per_sample takes the library's width for the type; the error tests pass 2
    // explicitly so that a type can be registered with a width that does not fit it.
    int bps = bytes_per_sample < 0 ? mus_bytes_per_sample(type) : bytes_per_sample;
    EXPECT_EQ(mus_file_open_descriptors(fd, path.c_str(), type, bps, location, chans, MUS_RAW), MUS_NO_ERROR);
  }
  // Closes only a descriptor that was actually opened; mus_file_close both drops the registration
  // and closes the descriptor, as the CloseCodes test shows.
  ~Registered() {
    if (fd >= 0) mus_file_close(fd);
  }
  std::string path;
  int fd = -1;
};

// Builds count little-endian 16-bit samples, two bytes each, with sample i holding value(i); 1000
// samples give 2000 bytes.
std::vector<unsigned char> lshorts(int count, int (*value)(int)) {
  std::vector<unsigned char> bytes;
  for (int i = 0; i < count; i++) {
    unsigned char b[2];
    mus_lshort_to_char(b, value(i));
    bytes.insert(bytes.end(), b, b + 2);
  }
  return bytes;
}

// ---------------------------------------------------------------- decoding values

struct DecodeCase {
  // Label printed with every failure, so a broken type can be told apart inside the shared loop.
  const char *what;
  int type;
  // The samples back to back, each mus_bytes_per_sample(type) wide; the stereo check slices this
  // vector by that width.
  std::vector<unsigned char> bytes;
  // One expected double per sample, compared with EXPECT_EQ, so each must be exactly
  // representable.
  std::vector<double> values;
};

// p15 is 2^-15 and p23 is 2^-23; several expected values in the table are written as multiples of
// them.
const double p15 = 1.0 / 32768, p23 = 1.0 / 8388608;

const DecodeCase decode_cases[] = {
  {"bshort", MUS_BSHORT, {0x80, 0x00, 0x7F, 0xFF, 0x00, 0x01, 0xFF, 0xFF}, {-1.0, 0.999969482421875, p15, -p15}},
  {"lshort", MUS_LSHORT, {0x00, 0x80, 0xFF, 0x7F, 0x01, 0x00}, {-1.0, 0.999969482421875, p15}},
  {"ubshort", MUS_UBSHORT, {0x00, 0x00, 0x80, 0x00, 0xFF, 0xFF}, {-1.0, 0.0, 0.999969482421875}},
  {"ulshort", MUS_ULSHORT, {0x00, 0x00, 0x00, 0x80, 0x01, 0x80}, {-1.0, 0.0, p15}},
  {"bint", MUS_BINT, {0x00, 0x80, 0x00, 0x00, 0x80, 0, 0, 0, 0x7F, 0xFF, 0xFF, 0xFF}, {1.0, -256.0, 256.0 - p23}},
  {"lint", MUS_LINT, {0x00, 0x00, 0x80, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}, {1.0, -p23}},
  {"bintn", MUS_BINTN, {0x80, 0, 0, 0, 0x00, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, {-1.0, p23, -p23}},
  {"lintn", MUS_LINTN, {0, 0, 0, 0x80, 0x00, 0x01, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F},
   {-1.0, p23, -p23, 1.0 - p23}},
  {"b24int", MUS_B24INT, {0x80, 0, 0, 0x7F, 0xFF, 0xFF, 0, 0, 1, 0xFF, 0xFF, 0xFF}, {-1.0, 1.0 - p23, p23, -p23}},
  {"l24int", MUS_L24INT, {0, 0, 0x80, 1, 0, 0, 0xFE, 0xFF, 0xFF}, {-1.0, p23, -2 * p23}},
  {"byte", MUS_BYTE, {0x80, 0x7F, 0x00, 0xFF}, {-1.0, 0.9921875, 0.0, -1.0 / 128}},
  {"ubyte", MUS_UBYTE, {0x00, 0x80, 0xFF}, {-1.0, 0.0, 0.9921875}},
  {"mulaw", MUS_MULAW, {0x00, 0x80, 0x7F, 0xFF, 0x0F, 0xFE}, {-0.9803466796875, 0.9803466796875, 0.0, 0.0, -16764.0 / 32768, 8.0 / 32768}},
  {"alaw", MUS_ALAW, {0x00, 0xD5, 0x55, 0x2A, 0xAA}, {-0.16796875, 8.0 / 32768, -8.0 / 32768, -32256.0 / 32768, 32256.0 / 32768}},
  {"bfloat", MUS_BFLOAT, {0x46, 0x80, 0, 0, 0xBF, 0x80, 0, 0}, {16384.0, -1.0}},
  {"lfloat", MUS_LFLOAT, {0, 0, 0x80, 0x3F, 0, 0, 0x80, 0x46}, {1.0, 16384.0}},
  {"bfloat unscaled", MUS_BFLOAT_UNSCALED, {0x46, 0x80, 0, 0}, {0.5}},
  {"lfloat unscaled", MUS_LFLOAT_UNSCALED, {0, 0, 0x80, 0xC6}, {-0.5}},
  {"bdouble", MUS_BDOUBLE, {0x3F, 0xF0, 0, 0, 0, 0, 0, 0, 0x40, 0xD0, 0, 0, 0, 0, 0, 0}, {1.0, 16384.0}},
  {"ldouble", MUS_LDOUBLE, {0, 0, 0, 0, 0, 0, 0xF0, 0xBF, 0, 0, 0, 0, 0, 0, 0xD0, 0x40}, {-1.0, 16384.0}},
  {"bdouble unscaled", MUS_BDOUBLE_UNSCALED, {0x40, 0xD0, 0, 0, 0, 0, 0, 0}, {0.5}},
  {"ldouble unscaled", MUS_LDOUBLE_UNSCALED, {0, 0, 0, 0, 0, 0, 0xD0, 0x40}, {0.5}},
};

// Each case is decoded three ways (mono file, second channel of a stereo file behind a data
// location, and caller's bytes), and all three must give the same values.
TEST(Decoding, ValuesOfEverySampleType) {
  testutil::TempDir dir;
  for (const auto &c : decode_cases) {
    const size_t n = c.values.size();
    // mono from a file
    {
      Registered file(dir, c.bytes, c.type, 1);
      Bufs out(1, n);
      ASSERT_EQ(mus_file_read(file.fd, 0, (mus_long_t)n, 1, out.get()), (mus_long_t)n) << c.what;
      for (size_t i = 0; i < n; i++) EXPECT_EQ(out[0][i], c.values[i]) << c.what << " sample " << i;
    }
    // the same samples as the second channel of a stereo file, behind a data location
    {
      const int width = mus_bytes_per_sample(c.type);
      // Seven filler bytes come first, so the registered data location is 7 and frample 0 lies at
      // byte 7.
      std::vector<unsigned char> bytes(7, 0xAA);
      for (size_t i = 0; i < n; i++) {
        // Channel 0 of each frame gets width zero bytes and channel 1 gets sample i of the case;
        // for a 2-byte type, frame i spans bytes 7 + 4i to 7 + 4i + 3.
        bytes.insert(bytes.end(), (size_t)width, 0x00);
        bytes.insert(bytes.end(), c.bytes.begin() + (long)i * width, c.bytes.begin() + (long)(i + 1) * width);
      }
      Registered file(dir, bytes, c.type, 2, 7);
      // Seeking to frample 0 must land on the data location, not on byte 0.
      ASSERT_EQ(mus_file_seek_frample(file.fd, 0), 7);
      Bufs out(2, n);
      ASSERT_EQ(mus_file_read(file.fd, 0, (mus_long_t)n, 2, out.get()), (mus_long_t)n) << c.what;
      for (size_t i = 0; i < n; i++) EXPECT_EQ(out[1][i], c.values[i]) << c.what << " stereo sample " << i;
    }
    // from the caller's bytes
    {
      Bufs out(1, n);
      // A copy is used because mus_file_read_buffer takes a non-const char pointer.
      std::vector<unsigned char> bytes = c.bytes;
      ASSERT_EQ(mus_file_read_buffer(c.type, 0, 1, (mus_long_t)n, out.get(), (char *)bytes.data()), (mus_long_t)n);
      for (size_t i = 0; i < n; i++) EXPECT_EQ(out[0][i], c.values[i]) << c.what << " buffer sample " << i;
    }
  }
}

// ---------------------------------------------------------------- positions, zero-filling, results

TEST(Reading, PastTheEndIsZeroFilledAndTheWholeRequestCounted) {
  testutil::TempDir dir;
  // Sample i holds i * 16, so sample 900 decodes to 14400 / 32768.
  Registered file(dir, lshorts(1000, [](int i) { return i * 16; }), MUS_LSHORT, 1);
  // Mono 2-byte samples at data location 0: frample 900 lies at byte 900 * 2 = 1800.
  EXPECT_EQ(mus_file_seek_frample(file.fd, 900), 1800);
  Bufs out(1, 256);
  // Only samples 900 to 999 remain, 100 of the 256 requested, yet mus_file_read returns the full
  // 256; the other 156 elements are set to 0.0.
  EXPECT_EQ(mus_file_read(file.fd, 900, 256, 1, out.get()), 256);
  for (int i = 0; i < 100; i++) EXPECT_EQ(out[0][i], (900 + i) * 16 / 32768.0) << i;
  for (int i = 100; i < 256; i++) EXPECT_EQ(out[0][i], 0.0) << i;

  // read_any tells how many were decoded, and zero-fills too
  EXPECT_EQ(mus_file_seek_frample(file.fd, 990), 1980);
  Bufs any(1, 20);
  // From frample 990 only 10 samples remain; mus_file_read_any returns those 10 and still
  // zero-fills the other 10 elements.
  EXPECT_EQ(mus_file_read_any(file.fd, 990, 1, 20, any.get(), nullptr), 10);
  EXPECT_EQ(any[0][9], 999 * 16 / 32768.0);
  EXPECT_EQ(any[0][10], 0.0);
  // The previous read left the file position at the end, so nothing is decoded, and
  // mus_file_read_file returns 0.
  EXPECT_EQ(mus_file_read_file(file.fd, 0, 1, 20, any.get()), 0);
}

TEST(Reading, SuccessiveReadsFollowTheFilePositionNotBeg) {
  testutil::TempDir dir;
  Registered file(dir, lshorts(600, [](int i) { return i; }), MUS_LSHORT, 1);
  ASSERT_EQ(mus_file_seek_frample(file.fd, 0), 0);
  Bufs a(1, 256), b(1, 256);
  // Although beg is 5000, the read starts at the position set by the seek and yields samples 0 to
  // 255.
  EXPECT_EQ(mus_file_read(file.fd, 5000, 256, 1, a.get()), 256);
  // A negative beg is also ignored; the read continues at sample 256, where the first read
  // stopped.
  EXPECT_EQ(mus_file_read(file.fd, -7, 256, 1, b.get()), 256);
  EXPECT_EQ(a[0][0], 0.0);
  EXPECT_EQ(a[0][255], 255 / 32768.0);
  EXPECT_EQ(b[0][0], 256 / 32768.0);
  EXPECT_EQ(b[0][255], 511 / 32768.0);
}

TEST(Reading, MonoLittleEndianDoublesWithATrailingPartialSample) {
  testutil::TempDir dir;
  std::vector<unsigned char> bytes;
  for (int i = 0; i < 100; i++) {
    double v = i / 100.0;
    unsigned char b[8];
    memcpy(b, &v, 8); // the host is little-endian wherever this fast path applies
    bytes.insert(bytes.end(), b, b + 8);
  }
  bytes.insert(bytes.end(), {1, 2, 3, 4}); // 804 bytes
  Registered file(dir, bytes, MUS_LDOUBLE, 1);
  Bufs out(1, 256);
  // 804 bytes hold 100 whole doubles plus 4 stray bytes; the stray bytes are not counted as a
  // sample, so 100 is returned.
  EXPECT_EQ(mus_file_read_any(file.fd, 0, 1, 256, out.get(), nullptr), 100);
  for (int i = 0; i < 100; i++) EXPECT_EQ(out[0][i], i / 100.0);
  for (int i = 100; i < 256; i++) EXPECT_EQ(out[0][i], 0.0) << i;
  Bufs more(1, 8);
  // At the end of the data mus_file_read still reports the whole request of 8, and every element
  // is zero.
  EXPECT_EQ(mus_file_read(file.fd, 0, 8, 1, more.get()), 8);
  EXPECT_EQ(more[0], std::vector<double>(8, 0.0));
}

TEST(Reading, NothingRequestedTouchesNothing) {
  testutil::TempDir dir;
  Registered file(dir, lshorts(10, [](int i) { return i; }), MUS_LSHORT, 1);
  Bufs out(1, 4);
  // A zero or negative count returns 0 before anything is read, so no element is written, not even
  // zero-filled.
  EXPECT_EQ(mus_file_read(file.fd, 0, 0, 1, out.get()), 0);
  EXPECT_EQ(mus_file_read(file.fd, 0, -3, 1, out.get()), 0);
  EXPECT_EQ(mus_file_read_any(file.fd, 0, 1, 0, out.get(), nullptr), 0);
  EXPECT_EQ(out[0], std::vector<double>(4, sentinel));
  // The file position is still 0, so none of the three calls moved it.
  EXPECT_EQ(lseek(file.fd, 0, SEEK_CUR), 0);
}

TEST(Reading, MaskedChannelsAndMissingArraysAreLeftAlone) {
  testutil::TempDir dir;
  // 3 channels, 4 frames of 16-bit samples: channel c of frame i holds 100c + i
  std::vector<unsigned char> bytes;
  // Samples are interleaved frame by frame: frame i, channel c holds 100c + i, so frame 2 of
  // channel 1 holds 102.
  for (int i = 0; i < 4; i++)
    for (int c = 0; c < 3; c++) {
      unsigned char b[2];
      mus_lshort_to_char(b, 100 * c + i);
      bytes.insert(bytes.end(), b, b + 2);
    }
  Registered file(dir, bytes, MUS_LSHORT, 3);
  Bufs out(3, 6);
  // Channel 2 has no array at all; the read must skip it and not write through the null pointer.
  out.ptrs[2] = nullptr;
  // A false entry masks channel 0 out of the read.
  const bool mask[3] = {false, true, true};
  // Six frames are asked for but only four exist; the count returned is still 6, and channel 1
  // gets zeros in frames 4 and 5.
  EXPECT_EQ(mus_file_read_chans(file.fd, 0, 6, 3, out.get(), mask), 6);
  EXPECT_EQ(out[0], std::vector<double>(6, sentinel)) << "masked: neither decoded nor zero-filled";
  EXPECT_EQ(out[1], (std::vector<double>{100 / 32768.0, 101 / 32768.0, 102 / 32768.0, 103 / 32768.0, 0.0, 0.0}));
  EXPECT_EQ(out[2], std::vector<double>(6, sentinel));
}

TEST(Reading, LargeFramesGoThroughABufferOfTheirOwn) {
  // 9000 channels of 8-byte samples: 72000 bytes per frame, more than the staging buffer
  testutil::TempDir dir;
  // 9000 channels times 8 bytes is 72000 bytes per frame; 3 frames are written.
  const int chans = 9000, frames = 3;
  std::vector<unsigned char> bytes;
  for (int i = 0; i < frames; i++)
    for (int c = 0; c < chans; c++) {
      unsigned char b[8];
      // Frame i, channel c holds c + i / 4, so channel 997 reads 997, 997.25, 997.5.
      mus_bdouble_to_char(b, c + i / 4.0);
      bytes.insert(bytes.end(), b, b + 8);
    }
  Registered file(dir, bytes, MUS_BDOUBLE, chans);
  Bufs out(chans, 4);
  // Four frames are requested and three decoded, so read_any returns 3 and each channel's fourth
  // element is 0.0.
  EXPECT_EQ(mus_file_read_any(file.fd, 0, chans, 4, out.get(), nullptr), 3);
  // Every 997th channel is checked (0, 997, up to 8973), which samples the whole width without
  // comparing all 9000 arrays.
  for (int c = 0; c < chans; c += 997)
    EXPECT_EQ(out[(size_t)c], (std::vector<double>{c + 0.0, c + 0.25, c + 0.5, 0.0})) << c;
}

TEST(Reading, SavedArraysDoNotReplaceTheFile) {
  testutil::TempDir dir;
  Registered file(dir, lshorts(4, [](int i) { return i; }), MUS_LSHORT, 1);
  double saved[4] = {9, 9, 9, 9};
  double *arrays[1] = {saved};
  // Saved arrays hold 9s; the read below must still return the file's own samples.
  mus_file_save_data(file.fd, 4, arrays);
  Bufs out(1, 4);
  EXPECT_EQ(mus_file_read(file.fd, 0, 4, 1, out.get()), 4);
  // Sample 3 of the file is 3, so 3 / 32768, not 9.
  EXPECT_EQ(out[0][3], 3 / 32768.0);
  scan_io_fds_for_saved_data(arrays);
}

// ---------------------------------------------------------------- errors of seeking and reading

TEST(Errors, SeekAndReadRefusals) {
  testutil::TempDir dir;
  // Registered with MUS_UNKNOWN_SAMPLE, so both seeking and reading must refuse this descriptor.
  Registered typeless(dir, lshorts(8, [](int i) { return i; }), MUS_UNKNOWN_SAMPLE, 1, 0, 2, "typeless.raw");
  Registered good(dir, lshorts(8, [](int i) { return i; }), MUS_LSHORT, 1, 0, 2, "good.raw");
  // A 24-bit type registered with only 2 bytes per sample; the read refuses it as too narrow.
  Registered narrow(dir, lshorts(8, [](int i) { return i; }), MUS_L24INT, 1, 0, 2, "narrow.raw");
  // (1 << 26) + 2 is 67108866 bytes per sample, and with one channel that is the frame size the
  // message names.
  Registered vast(dir, lshorts(8, [](int i) { return i; }), MUS_LSHORT, 1, 0, (1 << 26) + 2, "vast.raw");
  const int empty_slot = vast.fd + 1; // inside the table (it grows to fd + 8), never registered
  // Confirms that empty_slot really holds no registration before the cases rely on it.
  ASSERT_EQ(mus_file_header_type(empty_slot), MUS_UNKNOWN_HEADER);
  Bufs out(1, 4);
  double *no_arrays = nullptr;

  const struct {
    const char *what;
    // Captureless lambdas convert to this function pointer, so each case gets its descriptor and
    // arrays through fd and bufs.
    mus_long_t (*call)(int fd, double **bufs);
    int fd;
    double **bufs;
    int code;
    std::string message;
  } cases[] = {
    {"seek typeless", [](int fd, double **) { return mus_file_seek_frample(fd, 1); }, typeless.fd, nullptr,
     MUS_NOT_A_SOUND_FILE, "mus_file_seek_frample: invalid sample type for " + typeless.path},
    {"read typeless", [](int fd, double **b) { return mus_file_read(fd, 0, 4, 1, b); }, typeless.fd, out.get(),
     MUS_FILE_CLOSED, "mus_read: invalid sample type for " + typeless.path},
    {"seek empty slot", [](int fd, double **) { return mus_file_seek_frample(fd, 0); }, empty_slot, nullptr,
     MUS_FILE_DESCRIPTORS_NOT_INITIALIZED, "mus_file_seek_frample: file descriptor = " + std::to_string(empty_slot) + "?"},
    {"seek negative", [](int fd, double **) { return mus_file_seek_frample(fd, 0); }, -1, nullptr,
     MUS_FILE_DESCRIPTORS_NOT_INITIALIZED, "mus_file_seek_frample: file descriptor = -1?"},
    {"read empty slot", [](int fd, double **b) { return mus_file_read(fd, 0, 4, 1, b); }, empty_slot, out.get(),
     MUS_FILE_DESCRIPTORS_NOT_INITIALIZED, "mus_read: no file descriptors!"},
    {"read negative", [](int fd, double **b) { return mus_file_read_any(fd, 0, 1, 4, b, nullptr); }, -1, out.get(),
     MUS_FILE_DESCRIPTORS_NOT_INITIALIZED, "mus_read: no file descriptors!"},
    {"read outside", [](int fd, double **b) { return mus_file_read(fd, 0, 4, 1, b); }, 1 << 30, out.get(),
     MUS_FILE_DESCRIPTORS_NOT_INITIALIZED, "mus_read: no file descriptors!"},
    {"no channels", [](int fd, double **b) { return mus_file_read(fd, 0, 4, 0, b); }, good.fd, out.get(),
     MUS_ARG_OUT_OF_RANGE, "mus_read: chans 0 for " + good.path + "?"},
    {"no arrays", [](int fd, double **b) { return mus_file_read(fd, 0, 4, 1, b); }, good.fd, nullptr,
     MUS_ARG_OUT_OF_RANGE, "mus_read: no sample arrays for " + good.path},
    {"samples narrower than their type", [](int fd, double **b) { return mus_file_read(fd, 0, 4, 1, b); }, narrow.fd,
     out.get(), MUS_BAD_SIZE, "mus_read: 2 bytes per sample is too few for little endian int (24 bits) in " + narrow.path},
    {"frames too large to be real", [](int fd, double **b) { return mus_file_read(fd, 0, 4, 1, b); }, vast.fd,
     out.get(), MUS_BAD_SIZE, "mus_read: 67108866 bytes per frame (1 channels of 67108866 bytes) in " + vast.path + " is too many"},
    {"seek beyond any offset", [](int fd, double **) { return mus_file_seek_frample(fd, INT64_MAX / 2 + 1); }, good.fd,
     nullptr, MUS_ARG_OUT_OF_RANGE,
     "mus_file_seek_frample: frample " + std::to_string(INT64_MAX / 2 + 1) + " of " + good.path + " is beyond any file offset"},
  };
  for (const auto &c : cases) {
    // A fresh capture per case, so each case's count and message are its own.
    testutil::ErrorCapture errors;
    EXPECT_EQ(c.call(c.fd, c.bufs), -1) << c.what;
    // Every refusal must report exactly one error; a second report, or none, stops the test here.
    ASSERT_EQ(errors.count(), 1) << c.what;
    EXPECT_EQ(errors.last_code(), c.code) << c.what;
    EXPECT_EQ(errors.last_message(), c.message) << c.what;
  }
  (void)no_arrays;
  // out was passed to every refused read; all of them refused, so its sentinels must remain.
  EXPECT_EQ(out[0], std::vector<double>(4, sentinel)) << "a refused read leaves the arrays alone";

  // a seek beyond the table names the table's size
  testutil::ErrorCapture errors;
  // 1 << 30 is 1073741824, far past the table.
  EXPECT_EQ(mus_file_seek_frample(1 << 30, 0), -1);
  EXPECT_EQ(errors.last_code(), MUS_FILE_DESCRIPTORS_NOT_INITIALIZED);
  // Only the prefix is checked, because io_fd_size depends on which descriptors this process has
  // registered before; rfind from position 0 returning 0 means "starts with".
  EXPECT_EQ(errors.last_message().rfind("mus_file_seek_frample: file descriptors not realloc'd? (tfd: 1073741824, io_fd_size: ", 0), 0u)
      << errors.last_message();
}

TEST(Errors, AFailedSeekLeavesThePosition) {
  testutil::TempDir dir;
  Registered file(dir, lshorts(20, [](int i) { return i; }), MUS_LSHORT, 1);
  // Mono 2-byte samples: frample 10 lies at byte 20.
  ASSERT_EQ(mus_file_seek_frample(file.fd, 10), 20);
  {
    testutil::ErrorCapture errors;
    // A seek to INT64_MIN is refused with a reported error and returns -1.
    EXPECT_EQ(mus_file_seek_frample(file.fd, INT64_MIN), -1);
  }
  EXPECT_EQ(mus_file_seek_frample(file.fd, -5), -1) << "the system refuses a negative offset, silently";
  Bufs out(1, 1);
  // The read after both failed seeks starts at sample 10, so neither failure moved the position.
  EXPECT_EQ(mus_file_read(file.fd, 0, 1, 1, out.get()), 1);
  EXPECT_EQ(out[0][0], 10 / 32768.0);
}

TEST(Errors, BufferDecodingRefusals) {
  Bufs out(1, 2);
  char bytes[4] = {0, 0, 0, 0};
  const struct {
    const char *what;
    int type, chans;
    double **bufs;
    char *charbuf;
    int code;
    const char *message;
  } cases[] = {
    {"unknown type", MUS_UNKNOWN_SAMPLE, 1, out.get(), bytes, MUS_FILE_CLOSED, "mus_read: invalid sample type 0 for a buffer"},
    {"type out of range", 99, 1, out.get(), bytes, MUS_FILE_CLOSED, "mus_read: invalid sample type 99 for a buffer"},
    {"no bytes", MUS_LSHORT, 1, out.get(), nullptr, MUS_ARG_OUT_OF_RANGE, "mus_read: no buffer to decode"},
    {"no channels", MUS_LSHORT, -2, out.get(), bytes, MUS_ARG_OUT_OF_RANGE, "mus_read: chans -2 for a buffer?"},
    {"no arrays", MUS_LSHORT, 1, nullptr, bytes, MUS_ARG_OUT_OF_RANGE, "mus_read: no sample arrays for a buffer"},
  };
  for (const auto &c : cases) {
    testutil::ErrorCapture errors;
    // Every bad argument must make mus_file_read_buffer return -1 and report its own code and
    // message.
    EXPECT_EQ(mus_file_read_buffer(c.type, 0, c.chans, 2, c.bufs, c.charbuf), -1) << c.what;
    EXPECT_EQ(errors.last_code(), c.code) << c.what;
    EXPECT_EQ(errors.last_message(), c.message) << c.what;
  }
  // No refused call wrote to out.
  EXPECT_EQ(out[0], std::vector<double>(2, sentinel));
}

// ---------------------------------------------------------------- registration and closing

bool is_open(int fd) { return fcntl(fd, F_GETFD) != -1; }

TEST(Descriptors, CloseCodes) {
  testutil::TempDir dir;
  testutil::write_file(dir.file("a.raw"), std::string(16, '\0'));
  int fd = mus_file_open_read(dir.file("a.raw").c_str());
  ASSERT_GE(fd, 0);
  // Closing a descriptor that was never registered reports not-initialized and leaves the
  // descriptor open.
  EXPECT_EQ(mus_file_close(fd), MUS_FILE_DESCRIPTORS_NOT_INITIALIZED) << "not registered";
  EXPECT_TRUE(is_open(fd)) << "an unregistered descriptor is not closed";
  ASSERT_EQ(mus_file_open_descriptors(fd, "a.raw", MUS_LSHORT, 2, 0, 1, MUS_RAW), MUS_NO_ERROR);
  EXPECT_EQ(mus_file_close(fd), MUS_NO_ERROR);
  EXPECT_FALSE(is_open(fd));
  // After a successful close the registration is gone, so a second close reports not-initialized,
  // as do -1 and a number past the table.
  EXPECT_EQ(mus_file_close(fd), MUS_FILE_DESCRIPTORS_NOT_INITIALIZED);
  EXPECT_EQ(mus_file_close(-1), MUS_FILE_DESCRIPTORS_NOT_INITIALIZED);
  EXPECT_EQ(mus_file_close(1 << 30), MUS_FILE_DESCRIPTORS_NOT_INITIALIZED);

  // the system cannot close a number that is not open: 42, and the registration is gone anyway
  ASSERT_FALSE(is_open(fd));
  // A descriptor number that is no longer open can still be registered.
  ASSERT_EQ(mus_file_open_descriptors(fd, "gone.raw", MUS_LSHORT, 2, 0, 1, MUS_RAW), MUS_NO_ERROR);
  // The system close fails, but the record is cleared anyway: the name becomes null, and a further
  // close reports not-initialized.
  EXPECT_EQ(mus_file_close(fd), MUS_CANT_CLOSE_FILE);
  EXPECT_EQ(mus_file_fd_name(fd), nullptr);
  EXPECT_EQ(mus_file_close(fd), MUS_FILE_DESCRIPTORS_NOT_INITIALIZED);
}

TEST(Descriptors, RegisteringAgainOverwritesEveryField) {
  testutil::TempDir dir;
  testutil::write_file(dir.file("b.raw"), std::string(16, '\0'));
  int fd = mus_file_open_read(dir.file("b.raw").c_str());
  ASSERT_GE(fd, 0);
  ASSERT_EQ(mus_file_open_descriptors(fd, "first", MUS_LSHORT, 2, 0, 1, MUS_AIFF), MUS_NO_ERROR);
  // A null name replaces the earlier name, so every field of the record is overwritten, not
  // merged.
  ASSERT_EQ(mus_file_open_descriptors(fd, nullptr, MUS_BFLOAT, 4, 4, 2, MUS_NEXT), MUS_NO_ERROR);
  EXPECT_EQ(mus_file_fd_name(fd), nullptr);
  EXPECT_EQ(mus_file_header_type(fd), MUS_NEXT);
  // Data location 4, 2 channels of 4 bytes: frample 1 lies at byte 4 + 1 * 2 * 4 = 12.
  EXPECT_EQ(mus_file_seek_frample(fd, 1), 4 + 2 * 4);
  ASSERT_EQ(mus_file_open_descriptors(fd, "third", MUS_LSHORT, 2, 0, 1, MUS_RIFF), MUS_NO_ERROR);
  EXPECT_STREQ(mus_file_fd_name(fd), "third");
  EXPECT_EQ(mus_file_close(fd), MUS_NO_ERROR);
}

TEST(Descriptors, AccessorsAndClipping) {
  const int unregistered = (1 << 30) - 5;
  // An unregistered descriptor reads back as unknown header, null name and no clipping; every
  // setter refuses it.
  EXPECT_EQ(mus_file_header_type(unregistered), MUS_UNKNOWN_HEADER);
  EXPECT_EQ(mus_file_fd_name(unregistered), nullptr);
  EXPECT_FALSE(mus_file_clipping(unregistered));
  EXPECT_EQ(mus_file_set_header_type(unregistered, MUS_RIFF), MUS_FILE_DESCRIPTORS_NOT_INITIALIZED);
  EXPECT_EQ(mus_file_set_chans(unregistered, 2), MUS_FILE_DESCRIPTORS_NOT_INITIALIZED);
  EXPECT_EQ(mus_file_set_clipping(unregistered, true), MUS_FILE_DESCRIPTORS_NOT_INITIALIZED);

  testutil::TempDir dir;
  EXPECT_FALSE(mus_clipping());
  // mus_set_clipping returns the value just set; a file registered while it is true starts out
  // clipped.
  EXPECT_TRUE(mus_set_clipping(true));
  Registered clipped(dir, lshorts(8, [](int i) { return i; }), MUS_LSHORT, 1, 0, 2, "clipped.raw");
  // Switching the default off afterwards leaves the first file's clipping unchanged, so the
  // default is taken at registration.
  EXPECT_FALSE(mus_set_clipping(false));
  Registered plain(dir, lshorts(8, [](int i) { return i; }), MUS_LSHORT, 1, 0, 2, "plain.raw");
  EXPECT_TRUE(mus_file_clipping(clipped.fd));
  EXPECT_FALSE(mus_file_clipping(plain.fd));
  EXPECT_EQ(mus_file_set_clipping(plain.fd, true), MUS_NO_ERROR);
  EXPECT_TRUE(mus_file_clipping(plain.fd));
  EXPECT_EQ(mus_file_set_header_type(plain.fd, MUS_AIFC), MUS_NO_ERROR);
  EXPECT_EQ(mus_file_header_type(plain.fd), MUS_AIFC);
  // With 2 channels of 2 bytes, frample 1 lies at byte 4.
  EXPECT_EQ(mus_file_set_chans(plain.fd, 2), MUS_NO_ERROR);
  EXPECT_EQ(mus_file_seek_frample(plain.fd, 1), 4) << "seeking uses the record's channels";
  EXPECT_STREQ(mus_file_fd_name(plain.fd), plain.path.c_str());
}

TEST(Descriptors, NegativeDescriptorIsRefused) {
  testutil::ErrorCapture errors;
  // A negative descriptor is refused before any record is touched.
  EXPECT_EQ(mus_file_open_descriptors(-3, "x", MUS_LSHORT, 2, 0, 1, MUS_RAW), MUS_ARG_OUT_OF_RANGE);
  EXPECT_EQ(errors.last_message(), "mus_file_open_descriptors: file descriptor = -3?");
}

TEST(Descriptors, OpenAndProbe) {
  testutil::TempDir dir;
  const std::string missing = dir.file("missing.wav");
  EXPECT_EQ(mus_file_open_read(missing.c_str()), -1);
  // A failed open must not leave a new file behind.
  EXPECT_NE(access(missing.c_str(), F_OK), 0) << "opening never creates";
  EXPECT_EQ(mus_file_open_read(nullptr), -1);
  EXPECT_FALSE(mus_file_probe(missing.c_str()));
  EXPECT_FALSE(mus_file_probe(nullptr));
  EXPECT_FALSE(mus_file_probe(""));
  testutil::write_file(dir.file("here.wav"), std::string("x"));
  EXPECT_TRUE(mus_file_probe(dir.file("here.wav").c_str()));
  // mus_file_probe also accepts an existing directory.
  EXPECT_TRUE(mus_file_probe(dir.path().c_str()));
  int fd = mus_file_open_read(dir.file("here.wav").c_str());
  EXPECT_GE(fd, 0);
  // The descriptor is open for reading only.
  EXPECT_EQ(fcntl(fd, F_GETFL) & O_ACCMODE, O_RDONLY);
  close(fd);
}

// ---------------------------------------------------------------- threads

// Two threads read their own files while a third registers and closes descriptors (and so
// grows the table under them): every value must come out right.
TEST(Threads, ReadsOnSeveralThreadsAtOnce) {
  testutil::TempDir dir;
  const int frames = 40000;
  // 40000 stereo frames, with sample index i = frame * 2 + channel holding (7i mod 65536) - 32768.
  Registered big(dir, lshorts(frames * 2, [](int i) { return (i * 7) % 65536 - 32768; }), MUS_LSHORT, 2, 0, 2, "big.raw");
  std::vector<unsigned char> mu(frames);
  // The mono file cycles through all 256 mu-law codes, byte i holding i mod 256.
  for (int i = 0; i < frames; i++) mu[(size_t)i] = (unsigned char)i;
  Registered law(dir, mu, MUS_MULAW, 1, 0, 1, "mu.raw");
  std::vector<double> mu_values(256);
  {
    Bufs all(1, 256);
    std::vector<unsigned char> codes(256);
    for (int i = 0; i < 256; i++) codes[(size_t)i] = (unsigned char)i;
    // The expected mono values come from decoding all 256 codes with mus_file_read_buffer, so the
    // mono thread compares file reads against the library's own buffer decoding.
    mus_file_read_buffer(MUS_MULAW, 0, 1, 256, all.get(), (char *)codes.data());
    mu_values = all[0];
  }

  // Each thread increments only its own element, so the counters need no lock.
  int failures[2] = {0, 0};
  std::thread stereo([&] {
    for (int round = 0; round < 5; round++) {
      // Reads follow the file position, so each round must rewind before starting again from frame
      // 0.
      mus_file_seek_frample(big.fd, 0);
      Bufs out(2, 256);
      // 40000 / 256 is 156.25, so the last read decodes 64 frames; the start + i < frames bound
      // skips the zero-filled rest.
      for (int start = 0; start < frames; start += 256) {
        mus_file_read(big.fd, start, 256, 2, out.get());
        for (int i = 0; i < 256 && start + i < frames; i++)
          for (int c = 0; c < 2; c++)
            if (out[(size_t)c][(size_t)i] != (((start + i) * 2 + c) * 7 % 65536 - 32768) / 32768.0) failures[0]++;
      }
    }
  });
  std::thread mono([&] {
    for (int round = 0; round < 5; round++) {
      mus_file_seek_frample(law.fd, 0);
      Bufs out(1, 1000);
      // 40000 is exactly 40 reads of 1000, so every element is checked.
      for (int start = 0; start < frames; start += 1000) {
        mus_file_read(law.fd, start, 1000, 1, out.get());
        for (int i = 0; i < 1000; i++)
          if (out[0][(size_t)i] != mu_values[(size_t)((start + i) % 256)]) failures[1]++;
      }
    }
  });
  std::thread churn([&] {
    for (int i = 0; i < 200; i++) {
      int fd = open("/dev/null", O_RDONLY);
      // F_DUPFD returns the lowest free descriptor at or above 100 + 3i, up to 697, so registering
      // it keeps growing the table while the other threads read.
      int high = fcntl(fd, F_DUPFD, 100 + i * 3);
      close(fd);
      // Registration followed at once by a close, which also closes the high descriptor.
      mus_file_open_descriptors(high, "/dev/null", MUS_LSHORT, 2, 0, 1, MUS_RAW);
      mus_file_close(high);
    }
  });
  stereo.join();
  mono.join();
  churn.join();
  // Checked only after all three threads have joined, so the counters are final.
  EXPECT_EQ(failures[0], 0);
  EXPECT_EQ(failures[1], 0);
}

} // namespace
