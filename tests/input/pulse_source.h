// A real PulseAudio server for the audio input tests, started by the test in a private folder as
// the playback tests' servers are (ServerProcesses, soundserver/sound_server.h): anonymous access
// over its own socket and one pipe source, which the test feeds with frames from a file through a
// FIFO at the pace of a microphone. ALSA's "default" reaches it through ALSA's pulse plugin, as on
// a desktop.
#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "sound_server.h"

namespace soundserver {

class PulseSource : public ServerProcesses {
public:
  PulseSource(int rate, int chans) : rate_(rate), chans_(chans) {
    route_alsa();
    const std::string fifo = dir_.file("source"), socket = dir_.file("native");
    // The pipe source reads its FIFO into blocks of 4096 bytes and aborts on a read that is not
    // whole frames: a frame must divide 4096. Other channel counts (6: 24 bytes) are the first
    // channels of a wider pipe source, taken through a remapping source that copies them as they are.
    pipe_chans_ = chans;
    while (4096 % (pipe_chans_ * 4) != 0) pipe_chans_++;
    std::vector<std::string> args = {"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                                     "--disallow-exit", "--log-target=stderr"};
    // the sources first: once the socket takes connections, they are there
    args.insert(args.end(), {"-L", "module-pipe-source file=" + fifo + " rate=" + std::to_string(rate) +
                                       " channels=" + std::to_string(pipe_chans_) + " channel_map=" +
                                       channel_positions(pipe_chans_, false) + " format=float32le source_name=trivorn_pipe"});
    const bool remap = pipe_chans_ != chans;
    if (remap) {
      const std::string wide = channel_positions(pipe_chans_, false) + ",";
      size_t at = 0;
      for (int c = 0; c < chans; c++) at = wide.find(',', at) + 1;
      args.insert(args.end(), {"-L", "module-remap-source master=trivorn_pipe source_name=trivorn_test_source channels=" +
                                         std::to_string(chans) + " channel_map=" + channel_positions(chans, false) +
                                         " master_channel_map=" + wide.substr(0, at - 1) + " remix=no"});
    }
    args.insert(args.end(), {"-L", "module-native-protocol-unix auth-anonymous=1 socket=" + socket});
    if (!spawn(args) || !wait_for_socket(socket, "pulseaudio")) return;
    setenv("PULSE_SERVER", ("unix:" + socket).c_str(), 1);
    if (remap && !testutil::run("pactl set-default-source trivorn_test_source")) {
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

private:
  int rate_, chans_, pipe_chans_ = 0;
  int fifo_ = -1;
  std::thread feeder_;
  std::atomic<bool> fed_{false};
};

} // namespace soundserver
