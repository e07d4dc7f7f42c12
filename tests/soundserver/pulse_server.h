// A real PulseAudio server for the playback tests, started by the test in a private folder:
// anonymous access over its own socket, one pipe sink paced by the system clock like a sound
// card, writing what it plays (32-bit floats at the rate and channel count asked for) into a FIFO
// that a thread of ours drains. ALSA's "default" reaches it through ALSA's pulse plugin, as on a
// desktop. The server is this process's child, killed when the object goes, and also when this
// process dies (the kernel's parent-death signal), so no daemon is ever left behind.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "test_util.h"

namespace soundserver {

// Points ALSA's "default" at whatever server PULSE_SERVER names, through a configuration in the
// home folder (a fresh one of this process's own unless HOME already is a test home). ALSA reads
// it at its first open, so this runs before any; HOME is not changed again afterwards.
inline void route_alsa_to_pulse(bool keep_home = false) {
  static testutil::TempDir own;
  static bool done = false;
  if (done) return;
  const char *home = getenv("HOME");
  const std::string folder = keep_home && home ? home : own.path();
  testutil::write_file(folder + "/.asoundrc", std::string("pcm.!default { type pulse }\n"
                                                          "ctl.!default { type pulse }\n"));
  setenv("HOME", folder.c_str(), 1);
  done = true;
}

// The pipe sink's channel positions in the order ALSA's pulse plugin gives a stream of that many
// channels, so that the server passes the samples through untouched (no remixing).
inline std::string alsa_channel_map(int chans) {
  static const char *order[] = {"front-left", "front-right", "rear-left", "rear-right",
                                "front-center", "lfe", "side-left", "side-right"};
  if (chans == 1) return "mono";
  std::string map;
  for (int c = 0; c < chans; c++) map += std::string(c ? "," : "") + (c < 8 ? order[c] : ("aux" + std::to_string(c - 8)).c_str());
  return map;
}

class PulseServer {
public:
  PulseServer(int rate, int chans) : chans_(chans) {
    route_alsa_to_pulse();
    const std::string fifo = dir_.file("sink"), socket = dir_.file("native");
    mkdir(dir_.file("home").c_str(), 0700);
    mkdir(dir_.file("runtime").c_str(), 0700);
    if (mkfifo(fifo.c_str(), 0600) != 0) {
      error_ = "mkfifo failed";
      return;
    }
    // Opened before the server, so that the sink finds a reader and never blocks.
    fd_ = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    const std::string sink = "module-pipe-sink file=" + fifo + " rate=" + std::to_string(rate) +
                             " channels=" + std::to_string(chans) + " channel_map=" + alsa_channel_map(chans) +
                             " format=float32le use_system_clock_for_timing=yes sink_name=trivorn_test";
    const std::string native = "module-native-protocol-unix auth-anonymous=1 socket=" + socket;
    const std::string home = dir_.file("home"), runtime = dir_.file("runtime");
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() == 1) _exit(1);
      setenv("HOME", home.c_str(), 1);
      setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
      setenv("PULSE_RUNTIME_PATH", runtime.c_str(), 1);
      setenv("PULSE_STATE_PATH", runtime.c_str(), 1);
      setenv("XDG_CONFIG_HOME", home.c_str(), 1);
      unsetenv("PULSE_SERVER");
      unsetenv("DISPLAY");
      int null = open("/dev/null", O_WRONLY);
      if (null >= 0 && !getenv("TRIVORN_PULSE_LOG")) dup2(null, 2);
      execlp("pulseaudio", "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
             "--disallow-exit", "--log-target=stderr", "-L", native.c_str(), "-L", sink.c_str(), (char *)nullptr);
      _exit(127);
    }
    if (pid_ < 0 || fd_ < 0) {
      error_ = "cannot start pulseaudio";
      return;
    }
    // Ready once its socket takes connections (bounded: a loaded machine may be slow).
    for (int tries = 0; tries < 400 && !ready(socket); tries++) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        error_ = "pulseaudio exited at its start";
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    if (!ready(socket)) {
      error_ = "pulseaudio did not open its socket";
      return;
    }
    setenv("PULSE_SERVER", ("unix:" + socket).c_str(), 1);
    drain_ = std::thread([this] { drain(); });
  }

  ~PulseServer() {
    kill();
    quit_ = true;
    if (drain_.joinable()) drain_.join();
    if (fd_ >= 0) close(fd_);
  }

  PulseServer(const PulseServer &) = delete;
  PulseServer &operator=(const PulseServer &) = delete;

  // Empty when the server runs; otherwise why it does not.
  const std::string &error() const { return error_; }

  // Ends the server at once, as a crash would.
  void kill() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }

  // Frames the sink has played so far.
  size_t frames() const { return received_.load() / (4 * static_cast<size_t>(chans_)); }

  // Waits until the sink has played `n` frames (false after `seconds`).
  bool wait_for_frames(size_t n, double seconds) const {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (frames() < n) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

  // Waits until the sink has played `seconds_of_silence` of silence after the last sound (or
  // `limit` seconds passed), then returns everything it played, as floats.
  std::vector<float> played(double seconds_of_silence, double limit, int rate) const {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit);
    const size_t quiet = static_cast<size_t>(seconds_of_silence * rate) * chans_;
    for (;;) {
      {
        std::lock_guard<std::mutex> hold(lock_);
        size_t n = bytes_.size() / 4, last = 0;
        for (size_t i = n; i > 0; i--) {
          float v;
          memcpy(&v, &bytes_[(i - 1) * 4], 4);
          if (v != 0.0f) {
            last = i;
            break;
          }
        }
        if (last > 0 && n - last >= quiet) break;
      }
      if (std::chrono::steady_clock::now() > end) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::lock_guard<std::mutex> hold(lock_);
    std::vector<float> out(bytes_.size() / (4 * chans_) * chans_);
    memcpy(out.data(), bytes_.data(), out.size() * 4);
    return out;
  }

  // The first frame at or after `from` that is not silence, or -1 when none has arrived yet.
  long first_sound_from(size_t from) const {
    std::lock_guard<std::mutex> hold(lock_);
    const size_t n = bytes_.size() / (4 * chans_);
    for (size_t f = from; f < n; f++)
      for (int c = 0; c < chans_; c++) {
        float v;
        memcpy(&v, &bytes_[(f * chans_ + c) * 4], 4);
        if (v != 0.0f) return static_cast<long>(f);
      }
    return -1;
  }

private:
  static bool ready(const std::string &path) {
    int s = socket(AF_UNIX, SOCK_STREAM, 0);
    if (s < 0) return false;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    bool ok = connect(s, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
    close(s);
    return ok;
  }

  void drain() {
    std::vector<unsigned char> chunk(65536);
    while (!quit_) {
      ssize_t n = read(fd_, chunk.data(), chunk.size());
      if (n > 0) {
        std::lock_guard<std::mutex> hold(lock_);
        bytes_.insert(bytes_.end(), chunk.begin(), chunk.begin() + n);
        received_ += static_cast<size_t>(n);
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    }
  }

  testutil::TempDir dir_;
  int chans_;
  int fd_ = -1;
  pid_t pid_ = -1;
  std::string error_;
  std::atomic<bool> quit_{false};
  std::atomic<size_t> received_{0};
  mutable std::mutex lock_;
  std::vector<unsigned char> bytes_;
  std::thread drain_;
};

} // namespace soundserver
