// A real PulseAudio server for the audio input tests, started by the test in a private folder
// like the playback tests' (soundserver/sound_server.h): anonymous access over its own socket and
// one pipe source, which the test feeds with frames from a file through a FIFO at the pace of a
// microphone. ALSA's "default" reaches it through ALSA's pulse plugin, as on a desktop.
#pragma once

#include <atomic>
#include <chrono>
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

#include "sound_server.h"

namespace soundserver {

class PulseSource {
public:
  PulseSource(int rate, int chans) : rate_(rate), chans_(chans) {
    route_alsa();
    const std::string fifo = dir_.file("source"), socket = dir_.file("native");
    mkdir(dir_.file("home").c_str(), 0700);
    mkdir(dir_.file("runtime").c_str(), 0700);
    // The pipe source reads its FIFO into blocks of 4096 bytes and aborts on a read that is not
    // whole frames: a frame must divide 4096. Other channel counts (6: 24 bytes) are the first
    // channels of a wider pipe source, taken through a remapping source that copies them as they are.
    pipe_chans_ = chans;
    while (4096 % (pipe_chans_ * 4) != 0) pipe_chans_++;
    std::string source = "module-pipe-source file=" + fifo + " rate=" + std::to_string(rate) +
                         " channels=" + std::to_string(pipe_chans_) + " channel_map=" + channel_positions(pipe_chans_, false) +
                         " format=float32le source_name=trivorn_pipe";
    std::string remap;
    if (pipe_chans_ != chans) {
      const std::string wide = channel_positions(pipe_chans_, false) + ",";
      size_t at = 0;
      for (int c = 0; c < chans; c++) at = wide.find(',', at) + 1;
      const std::string master = wide.substr(0, at - 1);
      remap = "module-remap-source master=trivorn_pipe source_name=trivorn_test_source channels=" +
              std::to_string(chans) + " channel_map=" + channel_positions(chans, false) + " master_channel_map=" + master +
              " remix=no";
    }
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
      // the sources first: once the socket takes connections, they are there
      std::vector<const char *> args = {"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
                                        "--use-pid-file=no", "--disallow-exit", "--log-target=stderr",
                                        "-L", source.c_str()};
      if (!remap.empty()) {
        args.push_back("-L");
        args.push_back(remap.c_str());
      }
      args.push_back("-L");
      args.push_back(native.c_str());
      args.push_back(nullptr);
      execvp("pulseaudio", const_cast<char *const *>(args.data()));
      _exit(127);
    }
    if (pid_ < 0) {
      error_ = "cannot start pulseaudio";
      return;
    }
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
    if (!remap.empty() && !testutil::run("pactl set-default-source trivorn_test_source")) {
      error_ = "cannot choose the remapping source";
      return;
    }
    // the source makes the FIFO and holds it open for reading, so this open does not wait
    struct stat st;
    if (stat(fifo.c_str(), &st) != 0 || !S_ISFIFO(st.st_mode)) {
      error_ = "the pipe source did not start";
      return;
    }
    fifo_ = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    if (fifo_ < 0) error_ = "cannot open the source's FIFO";
  }

  ~PulseSource() {
    kill(); // first: a feeder that nobody reads any more then fails its write and ends
    if (feeder_.joinable()) feeder_.join();
    if (fifo_ >= 0) close(fifo_);
  }

  PulseSource(const PulseSource &) = delete;
  PulseSource &operator=(const PulseSource &) = delete;

  const std::string &error() const { return error_; }

  // Feeds interleaved float frames into the source on a thread of its own, at the pace of the
  // rate, as a microphone delivers them. wait_fed() waits for the last of them.
  void feed(const std::vector<float> &given) {
    std::vector<float> frames = given;
    if (pipe_chans_ != chans_) { // the pipe's further channels are silent
      frames.assign(given.size() / chans_ * pipe_chans_, 0.0f);
      for (size_t f = 0; f < given.size() / chans_; f++)
        std::copy(&given[f * chans_], &given[f * chans_] + chans_, &frames[f * pipe_chans_]);
    }
    feeder_ = std::thread([this, frames] {
      signal(SIGPIPE, SIG_IGN);
      const size_t frame_floats = (size_t)pipe_chans_, step_frames = 4096 / (4 * frame_floats);
      const size_t step = step_frames * frame_floats;
      auto start = std::chrono::steady_clock::now();
      for (size_t at = 0; at < frames.size(); at += step) {
        size_t n = std::min(step, frames.size() - at);
        if (write(fifo_, &frames[at], n * 4) != (ssize_t)(n * 4)) return;
        std::this_thread::sleep_until(start + std::chrono::microseconds((long long)((at + n) / frame_floats) *
                                                                        1000000 / rate_));
      }
      fed_ = true;
    });
  }
  bool fed() const { return fed_; }
  void wait_fed() {
    if (feeder_.joinable()) feeder_.join();
  }

  // Ends the server at once, as a crash would.
  void kill() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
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

  testutil::TempDir dir_;
  int rate_, chans_, pipe_chans_ = 0;
  int fifo_ = -1;
  pid_t pid_ = -1;
  std::string error_;
  std::thread feeder_;
  std::atomic<bool> fed_{false};
};

} // namespace soundserver
