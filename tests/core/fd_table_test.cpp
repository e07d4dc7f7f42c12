// The descriptor table from its very beginning: this program must make the process's first
// registration, so it holds this one test only.
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "mus.h"
#include "test_util.h"

namespace {

std::string seek_message(int fd) {
  testutil::ErrorCapture errors;
  EXPECT_EQ(mus_file_seek_frample(fd, 0), -1);
  EXPECT_EQ(errors.last_code(), MUS_FILE_DESCRIPTORS_NOT_INITIALIZED);
  return errors.last_message();
}

// A descriptor number of our own: /dev/null placed at exactly that number, if it is free.
bool take_number(int fd) {
  if (fcntl(fd, F_GETFD) != -1) return false;
  int null_fd = open("/dev/null", O_RDONLY);
  bool ok = null_fd >= 0 && dup2(null_fd, fd) == fd;
  if (null_fd >= 0 && null_fd != fd) close(null_fd);
  return ok;
}

TEST(DescriptorTable, CreatedOnFirstRegistrationAndGrownToTheDescriptorPlusEight) {
  EXPECT_EQ(seek_message(3), "mus_file_seek_frample: no file descriptors!");
  {
    testutil::ErrorCapture errors;
    double sample, *bufs[1] = {&sample};
    EXPECT_EQ(mus_file_read(3, 0, 1, 1, bufs), -1);
    EXPECT_EQ(errors.last_message(), "mus_read: no file descriptors!");
  }
  EXPECT_EQ(mus_file_close(3), MUS_FILE_DESCRIPTORS_NOT_INITIALIZED);
  scan_io_fds_for_saved_data(nullptr);

  if (!take_number(3) || !take_number(20)) GTEST_SKIP() << "descriptors 3 and 20 are in use";
  ASSERT_EQ(mus_file_open_descriptors(3, "three", MUS_LSHORT, 2, 0, 1, MUS_RAW), MUS_NO_ERROR);
  EXPECT_EQ(seek_message(11), "mus_file_seek_frample: file descriptors not realloc'd? (tfd: 11, io_fd_size: 11)");
  EXPECT_EQ(seek_message(10), "mus_file_seek_frample: file descriptor = 10?");

  ASSERT_EQ(mus_file_open_descriptors(20, "twenty", MUS_LSHORT, 2, 0, 1, MUS_RAW), MUS_NO_ERROR);
  EXPECT_EQ(seek_message(28), "mus_file_seek_frample: file descriptors not realloc'd? (tfd: 28, io_fd_size: 28)");
  EXPECT_EQ(seek_message(27), "mus_file_seek_frample: file descriptor = 27?");
  EXPECT_STREQ(mus_file_fd_name(3), "three") << "growing keeps what the table held";

  // a released record is reused; the table never shrinks
  EXPECT_EQ(mus_file_close(20), MUS_NO_ERROR);
  EXPECT_EQ(seek_message(20), "mus_file_seek_frample: file descriptor = 20?");
  ASSERT_TRUE(take_number(20));
  ASSERT_EQ(mus_file_open_descriptors(20, "again", MUS_LSHORT, 2, 0, 1, MUS_RAW), MUS_NO_ERROR);
  EXPECT_STREQ(mus_file_fd_name(20), "again");
  EXPECT_EQ(seek_message(28), "mus_file_seek_frample: file descriptors not realloc'd? (tfd: 28, io_fd_size: 28)");
  EXPECT_EQ(mus_file_close(20), MUS_NO_ERROR);
  EXPECT_EQ(mus_file_close(3), MUS_NO_ERROR);
}

} // namespace
