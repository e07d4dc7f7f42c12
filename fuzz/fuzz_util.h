// What the fuzz targets share: one scratch file per process that each input is written to, with
// a modification time of its own so that the sound table reads every input afresh, and a quiet
// library (messages are expected on bad input, and would only slow the fuzzer down).
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "mus.h"

// A broken promise of the library: says which, then stops like a crash so that the fuzzer keeps
// the input.
#define FUZZ_CHECK(condition)                                                              \
  do {                                                                                     \
    if (!(condition)) {                                                                    \
      fprintf(stderr, "%s:%d: broken: %s\n", __FILE__, __LINE__, #condition);              \
      abort();                                                                             \
    }                                                                                      \
  } while (0)

namespace fuzzutil {

inline void quiet_error(int, char *) {}
inline void quiet_print(char *) {}

// Silences the library's messages; call after anything that installs the default handler.
inline void quiet_library()
{
  mus_error_set_handler(quiet_error);
  mus_print_set_handler(quiet_print);
}

// A folder of its own in /dev/shm (or TMPDIR when there is no /dev/shm), removed at exit.
class Scratch {
public:
  Scratch()
  {
    const char *base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : getenv("TMPDIR");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/trivorn-fuzz-XXXXXX";
    dir_ = templ;
    if (!mkdtemp(&dir_[0])) dir_.clear();
    path_ = dir_ + "/input.snd";
    mp3_path_ = dir_ + "/input.mp3";
  }
  ~Scratch()
  {
    unlink(path_.c_str());
    unlink(mp3_path_.c_str());
    rmdir(dir_.c_str());
  }
  Scratch(const Scratch &) = delete;
  Scratch &operator=(const Scratch &) = delete;

  // Writes the input and stamps it with a modification time no earlier input had: the sound
  // table compares that time and reads the header again, reusing the record of the input before
  // (so that the table never grows, whatever the number of inputs). One input in eight, chosen by
  // its length, goes under a name ending in ".mp3", which the reader treats apart.
  const char *write(const uint8_t *data, size_t size)
  {
    const std::string &path = size % 8 == 3 ? mp3_path_ : path_;
    FILE *f = fopen(path.c_str(), "wb");
    if (!f) return nullptr;
    if (size && fwrite(data, 1, size, f) != size) {
      fclose(f);
      return nullptr;
    }
    fclose(f);
    ++stamp_;
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = 1000000 + stamp_ / 1000000000;
    times[0].tv_nsec = times[1].tv_nsec = stamp_ % 1000000000;
    utimensat(AT_FDCWD, path.c_str(), times, 0);
    return path.c_str();
  }

  const std::string &dir() const { return dir_; }

private:
  std::string dir_, path_, mp3_path_;
  long long stamp_ = 0;
};

inline Scratch &scratch()
{
  static Scratch s;
  return s;
}

// Aborts when a descriptor is still open on the input after the input was handled: every file
// the library or the application opens must be closed again. (Only descriptors on the scratch
// folder count: the sanitizers keep pipes of their own open between inputs.)
inline void check_descriptors()
{
  const std::string &dir = scratch().dir();
  DIR *fds = opendir("/proc/self/fd");
  FUZZ_CHECK(fds != nullptr);
  while (struct dirent *entry = readdir(fds)) {
    char link[300], target[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%s", entry->d_name);
    ssize_t n = readlink(link, target, sizeof target - 1);
    if (n <= 0) continue;
    target[n] = '\0';
    if (strncmp(target, dir.c_str(), dir.size()) == 0) {
      fprintf(stderr, "descriptor %s is still open on %s\n", entry->d_name, target);
      FUZZ_CHECK(!"a descriptor on the input was kept");
    }
  }
  closedir(fds);
}

} // namespace fuzzutil
