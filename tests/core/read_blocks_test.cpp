// The sizes of the system reads behind one request: whole frames, up to 65536 bytes each.
// This program is linked with read() wrapped, so that every request to the system is seen.
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mus.h"
#include "test_util.h"

// The real system read that the wrapper forwards to, resolved by the linker's --wrap=read
// convention.
extern "C" ssize_t __real_read(int fd, void *buf, size_t count);

namespace {
// Only reads on this descriptor are recorded; -1 matches no open descriptor, so nothing is
// recorded outside the measured call.
int watched_fd = -1;
std::vector<size_t> requests;
} // namespace

// Every read in the program passes through here; the byte count asked for is logged before the
// real read runs.
extern "C" ssize_t __wrap_read(int fd, void *buf, size_t count) {
  if (fd == watched_fd) requests.push_back(count);
  return __real_read(fd, buf, count);
}

namespace {

// Each expected request is the largest whole number of frames fitting 65536 bytes: for stereo
// 24-bit, F = 6, 10922 frames give 65532 bytes, and the rest of 120000 is 54468.
TEST(ReadBlocks, LargestMultipleOfTheFrameUpTo64K) {
  const struct {
    const char *what;
    int type, chans;
    long frames_in_file, num;
    std::vector<size_t> expected;
  } cases[] = {
    {"stereo 16-bit, F = 4", MUS_LSHORT, 2, 20000, 20000, {65536, 14464}},
    {"stereo 24-bit, F = 6", MUS_L24INT, 2, 20000, 20000, {65532, 54468}},
    {"three doubles, F = 24", MUS_BDOUBLE, 3, 6000, 6000, {65520, 65520, 12960}},
    {"one block of 256 frames", MUS_LSHORT, 2, 20000, 256, {1024}},
    {"mono little-endian doubles bypass the staging buffer", MUS_LDOUBLE, 1, 10000, 10000, {80000}},
    {"the end of the file ends the loop", MUS_LSHORT, 2, 100, 20000, {65536, 14464}},
    {"a frame larger than 64K is read alone", MUS_LSHORT, 40000, 2, 3, {80000, 80000, 80000}},
  };
  testutil::TempDir dir;
  for (const auto &c : cases) {
    const int width = mus_bytes_per_sample(c.type);
    const std::string path = dir.file("blocks.raw");
    std::vector<unsigned char> bytes((size_t)(c.frames_in_file * c.chans * width));
    // Bytes vary from one to the next, so a block split inside a frame would decode to different
    // values.
    for (size_t i = 0; i < bytes.size(); i++) bytes[i] = (unsigned char)(i * 13 + i / 7);
    testutil::write_file(path, bytes);
    int fd = mus_file_open_read(path.c_str());
    ASSERT_GE(fd, 0);
    ASSERT_EQ(mus_file_open_descriptors(fd, path.c_str(), c.type, width, 0, c.chans, MUS_RAW), MUS_NO_ERROR);

    std::vector<std::vector<double>> data((size_t)c.chans, std::vector<double>((size_t)c.num));
    std::vector<double *> bufs;
    for (auto &d : data) bufs.push_back(d.data());
    requests.clear();
    // Watching starts after the open, so the open's own reads are not counted.
    watched_fd = fd;
    EXPECT_EQ(mus_file_read(fd, 0, c.num, c.chans, bufs.data()), c.num) << c.what;
    // Reset at once, so a later descriptor with the same number is not logged.
    watched_fd = -1;
    EXPECT_EQ(requests, c.expected) << c.what;

    // whole frames in every block: the last frame decodes the same as through a caller buffer
    const long last = (c.frames_in_file < c.num ? c.frames_in_file : c.num) - 1;
    std::vector<double> one((size_t)c.chans);
    std::vector<double *> one_bufs;
    for (auto &v : one) one_bufs.push_back(&v);
    // The last frame is decoded straight from the file's bytes at offset last × chans × width.
    mus_file_read_buffer(c.type, 0, c.chans, 1, one_bufs.data(), (char *)bytes.data() + last * c.chans * width);
    // The step 1 + chans/3 visits every channel for one or two channels and only a few of the
    // 40000.
    for (int ch = 0; ch < c.chans; ch += 1 + c.chans / 3)
      EXPECT_EQ(data[(size_t)ch][(size_t)last], one[(size_t)ch]) << c.what << " channel " << ch;
    EXPECT_EQ(mus_file_close(fd), MUS_NO_ERROR);
  }
}

} // namespace
