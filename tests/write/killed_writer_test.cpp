// A writer killed with SIGKILL in the middle of a long recording leaves a file that the library,
// sox and libsndfile open, holding every frame up to its last header update.
#include <gtest/gtest.h>

#include <csignal>

#include <sys/wait.h>
#include <unistd.h>

#include "write_util.h"

using namespace writetest;

namespace {

double ramp(long long frample, int chan) { return (double)((frample * 7 + chan * 1000) % 65536 - 32768) / 32768.0; }

// The child: writes a ramp in blocks, updating the header every 50 ms, and after each block
// tells the parent how many framples the header on disk states. Never returns.
[[noreturn]] void record_until_killed(const std::string &path, int type, int samp, int report) {
  const int chans = 2, block = 441;
  int fd = mus_sound_open_output(path.c_str(), 44100, chans, samp, type, nullptr);
  if (fd < 0) _exit(2);
  mus_file_set_header_update_interval(fd, 0.05);
  std::vector<std::vector<double>> data(chans, std::vector<double>(block));
  std::vector<double *> bufs = {data[0].data(), data[1].data()};
  for (long long at = 0;; at += block) {
    for (int c = 0; c < chans; c++)
      for (int i = 0; i < block; i++) data[c][i] = ramp(at + i, c);
    if (mus_file_write(fd, 0, block - 1, chans, bufs.data()) != 0) _exit(3);
    long long stated = mus_file_framples_in_header(fd);
    if (write(report, &stated, sizeof stated) != sizeof stated) _exit(4);
    usleep(1000); // a recording arrives at its own pace
  }
}

} // namespace

TEST(KilledWriter, FileHoldsEverythingUpToTheLastHeaderUpdate) {
  struct Row { const char *name; int type; int samp; bool sox; };
  const Row rows[] = {{"wav", MUS_RIFF, MUS_LSHORT, true},        {"aifc", MUS_AIFC, MUS_BSHORT, true},
                      {"au", MUS_NEXT, MUS_BSHORT, true},         {"nist", MUS_NIST, MUS_LSHORT, true},
                      {"caf", MUS_CAFF, MUS_LSHORT, false},       {"w64", MUS_SOUNDFORGE, MUS_LSHORT, false}};
  testutil::TempDir dir;
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    const std::string path = dir.file(std::string("killed.") + r.name);
    int pipe_fds[2];
    ASSERT_EQ(0, pipe(pipe_fds));
    pid_t child = fork();
    ASSERT_NE(-1, child);
    if (child == 0) {
      close(pipe_fds[0]);
      record_until_killed(path, r.type, r.samp, pipe_fds[1]);
    }
    close(pipe_fds[1]);
    // wait for the third header update, then kill the writer outright
    long long stated = 0, last = 0;
    int updates = 0;
    while (updates < 3 && read(pipe_fds[0], &stated, sizeof stated) == sizeof stated)
      if (stated != last) {
        updates++;
        last = stated;
      }
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    // what the child said after its last block, which may be newer still
    while (read(pipe_fds[0], &stated, sizeof stated) == sizeof stated) last = stated;
    close(pipe_fds[0]);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended on its own: " << status;
    ASSERT_EQ(3, updates);

    const long long framples = mus_sound_framples(path.c_str());
    EXPECT_GE(framples, last);
    Channels got = library_read(path);
    ASSERT_EQ(2u, got.size());
    for (long long i = 0; i < framples; i++)
      for (int c = 0; c < 2; c++)
        if (got[c][i] != ramp(i, c)) {
          ADD_FAILURE() << "frample " << i << " of " << framples << " differs";
          i = framples;
          break;
        }
    Judged judge = r.sox ? sox_read(path) : sndfile_read(path);
    ASSERT_TRUE(judge.ok) << (r.sox ? "sox" : "libsndfile") << " can't read it";
    EXPECT_EQ(framples, judge.framples);
    EXPECT_EQ(got, judge.data);
  }
}
