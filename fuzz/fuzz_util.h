// What the fuzz targets share: one scratch file per process that each input is written to, with
// a modification time of its own so that the sound table reads every input afresh, and a quiet
// library (messages are expected on bad input, and would only slow the fuzzer down).
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "mus.h"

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
  }
  ~Scratch()
  {
    unlink(path_.c_str());
    rmdir(dir_.c_str());
  }
  Scratch(const Scratch &) = delete;
  Scratch &operator=(const Scratch &) = delete;

  // Writes the input and stamps it with a modification time no earlier input had: the sound
  // table compares that time and reads the header again, reusing the record of the input before
  // (so that the table never grows, whatever the number of inputs).
  const char *write(const uint8_t *data, size_t size)
  {
    FILE *f = fopen(path_.c_str(), "wb");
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
    utimensat(AT_FDCWD, path_.c_str(), times, 0);
    return path_.c_str();
  }

private:
  std::string dir_, path_;
  long long stamp_ = 0;
};

inline Scratch &scratch()
{
  static Scratch s;
  return s;
}

} // namespace fuzzutil
