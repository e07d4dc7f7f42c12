// Helpers shared by the test programs: temporary folders and files, captured library errors.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <dirent.h>
#include <unistd.h>

#include "mus.h"

namespace testutil {

// A fresh folder under $TMPDIR (or /tmp), removed with everything in it when the object goes.
class TempDir {
public:
  TempDir() {
    const char *base = getenv("TMPDIR");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/trivorn-test-XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    path_ = mkdtemp(buf.data()) ? buf.data() : "";
  }
  ~TempDir() {
    if (!path_.empty()) (void)!system(("rm -rf '" + path_ + "'").c_str());
  }
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;

  const std::string &path() const { return path_; }
  std::string file(const std::string &name) const { return path_ + "/" + name; }

private:
  std::string path_;
};

inline void write_file(const std::string &path, const std::vector<unsigned char> &bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline void write_file(const std::string &path, const std::string &bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline std::vector<unsigned char> read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Runs a shell command; true when it exits 0.
inline bool run(const std::string &command) { return system(command.c_str()) == 0; }

// What a shell command writes on its standard output, as bytes.
inline std::string capture(const std::string &command) {
  std::string out;
  FILE *p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

// The names in a folder, "." and ".." left out.
inline std::set<std::string> listing(const std::string &dir) {
  std::set<std::string> names;
  if (DIR *d = opendir(dir.c_str())) {
    while (dirent *e = readdir(d))
      if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.insert(e->d_name);
    closedir(d);
  }
  return names;
}

// Installs an error handler for its lifetime that records every error the library raises.
class ErrorCapture {
public:
  ErrorCapture() { previous_ = mus_error_set_handler(&ErrorCapture::handler); current() = this; }
  ~ErrorCapture() { mus_error_set_handler(previous_); current() = nullptr; }
  ErrorCapture(const ErrorCapture &) = delete;
  ErrorCapture &operator=(const ErrorCapture &) = delete;

  int count() const { return static_cast<int>(codes.size()); }
  int last_code() const { return codes.empty() ? -1 : codes.back(); }
  std::string last_message() const { return messages.empty() ? std::string() : messages.back(); }
  void clear() { codes.clear(); messages.clear(); }

  std::vector<int> codes;
  std::vector<std::string> messages;

private:
  static ErrorCapture *&current() { static ErrorCapture *c = nullptr; return c; }
  static void handler(int code, char *msg) {
    if (ErrorCapture *c = current()) {
      c->codes.push_back(code);
      c->messages.push_back(msg ? msg : "");
    }
  }
  mus_error_handler_t *previous_ = nullptr;
};

} // namespace testutil
