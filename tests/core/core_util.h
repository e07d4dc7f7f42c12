// Helpers of the sound library core tests: capturing a standard stream, registering files.
#pragma once

#include <stdio.h>
#include <unistd.h>

#include <string>

namespace coretest {

// Sends a standard stream (stdout or stderr) to a temporary file until take() returns what was written.
class StreamCapture {
public:
  explicit StreamCapture(FILE *stream) : stream_(stream), fd_(fileno(stream)) {
    fflush(stream_);
    saved_ = dup(fd_);
    file_ = tmpfile();
    if (file_) dup2(fileno(file_), fd_);
  }
  ~StreamCapture() { take(); }
  StreamCapture(const StreamCapture &) = delete;
  StreamCapture &operator=(const StreamCapture &) = delete;

  std::string take() {
    if (!file_) return text_;
    fflush(stream_);
    dup2(saved_, fd_);
    close(saved_);
    rewind(file_);
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, file_)) > 0) text_.append(buf, n);
    fclose(file_);
    file_ = nullptr;
    return text_;
  }

private:
  FILE *stream_;
  int fd_;
  int saved_ = -1;
  FILE *file_ = nullptr;
  std::string text_;
};

} // namespace coretest
