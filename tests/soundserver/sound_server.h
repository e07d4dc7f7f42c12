// A real sound server for the playback tests, started by the test in a private folder, with one
// sink paced by the system clock like a sound card that writes what it plays (32-bit floats at the
// rate and channel count asked for) into a FIFO that a thread of ours drains. ALSA's "default"
// reaches it the way a desktop's does, by one of three roads:
//
//   pulseaudio      PulseAudio, through ALSA's pulse plugin (its pipe sink)
//   pipewire_pulse  PipeWire's pulse server, through ALSA's pulse plugin
//   pipewire_alsa   PipeWire, through PipeWire's own ALSA plugin
//
// A PipeWire server is three processes, each started from a configuration written here: the
// PipeWire daemon (its pipe tunnel as the sink, its dummy driver as the clock), WirePlumber (the
// session manager that links a new stream to the default sink) and, on the pulse road, PipeWire's
// pulse server. No system service, no D-Bus, nothing outside the test's own folder is used. The
// servers are this process's children, killed when the object goes and also when this process
// dies (the kernel's parent-death signal), so no daemon is ever left behind. Their messages are
// thrown away unless TRIVORN_SERVER_LOG is set.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <algorithm>
#include <utility>
#include <vector>

#include <csignal>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <alsa/asoundlib.h>

#include "test_util.h"

extern char **environ;

namespace soundserver {

enum class Road { pulseaudio, pipewire_pulse, pipewire_alsa };

inline const char *road_name(Road road) {
  switch (road) {
  case Road::pulseaudio: return "pulseaudio";
  case Road::pipewire_pulse: return "pipewire_pulse";
  case Road::pipewire_alsa: return "pipewire_alsa";
  }
  return "?";
}

// PipeWire's ALSA plugin. Debian's package of it (pipewire-alsa) cannot be installed beside
// PulseAudio, so scripts/install-deps unpacks the plugin from that package into a folder of its
// own; a machine that has the package installed has it in ALSA's plugin folder.
inline std::string pipewire_alsa_plugin() {
  std::vector<std::string> places;
  if (const char *own = getenv("TRIVORN_PIPEWIRE_ALSA_PLUGIN")) places.push_back(own);
  places.push_back("/usr/local/lib/trivorn-test/alsa-lib/libasound_module_pcm_pipewire.so");
#ifdef TRIVORN_MULTIARCH
  places.push_back(std::string("/usr/lib/") + TRIVORN_MULTIARCH + "/alsa-lib/libasound_module_pcm_pipewire.so");
#endif
  places.push_back("/usr/lib/alsa-lib/libasound_module_pcm_pipewire.so");
  for (const std::string &p : places)
    if (access(p.c_str(), R_OK) == 0) return p;
  return "";
}

// Points ALSA's "default" at the road the current server chose, through a configuration in the
// home folder (a fresh one of this process's own unless HOME already is a test home): the pulse
// plugin, which talks to whatever server PULSE_SERVER names, or PipeWire's plugin, which talks to
// the PipeWire in PIPEWIRE_RUNTIME_DIR; TRIVORN_ALSA_ROAD chooses when ALSA reads its configuration
// (choose_road). ALSA reads the file at its first open, so this runs before any; HOME is not
// changed again afterwards.
inline void route_alsa(bool keep_home = false) {
  static testutil::TempDir own;
  static bool done = false;
  if (done) return;
  const char *home = getenv("HOME");
  const std::string folder = keep_home && home ? home : own.path();
  const std::string plugin = pipewire_alsa_plugin();
  testutil::write_file(folder + "/.asoundrc",
                       (plugin.empty() ? std::string() : "pcm_type.pipewire { lib \"" + plugin + "\" }\n") +
                           "pcm.trivorn_pulse { type pulse }\n"
                           "pcm.trivorn_pipewire { type pipewire }\n"
                           "pcm.!default {\n"
                           "  @func concat\n"
                           "  strings [ \"trivorn_\" { @func getenv vars [ TRIVORN_ALSA_ROAD ] default \"pulse\" } ]\n"
                           "}\n"
                           "ctl.!default { type pulse }\n");
  setenv("HOME", folder.c_str(), 1);
  done = true;
}

// Sends ALSA's "default" down `road` from the next open on. ALSA keeps its configuration, the
// choice made in it included, once read: it is told to read it again (no output is open between
// the tests' servers).
inline void choose_road(Road road) {
  setenv("TRIVORN_ALSA_ROAD", road == Road::pipewire_alsa ? "pipewire" : "pulse", 1);
  snd_config_update_free_global();
  // ALSA unloads PipeWire's plugin at every close, and the PipeWire library with it, whose global
  // state is then made anew at every open and never freed: the leak checker would count every
  // playback. Kept loaded, the library makes it once, as in a program that plays all day long.
  static void *pipewire = nullptr;
  if (road == Road::pipewire_alsa && !pipewire) pipewire = dlopen("libpipewire-0.3.so.0", RTLD_NOW | RTLD_NODELETE);
}

// The sink's channel positions in the order both ALSA plugins give a stream of that many channels,
// so that the server passes the samples through untouched (no remixing): PulseAudio's names, or
// PipeWire's.
inline std::string channel_positions(int chans, bool pipewire) {
  static const char *pulse[] = {"front-left", "front-right", "rear-left", "rear-right",
                                "front-center", "lfe", "side-left", "side-right"};
  static const char *pw[] = {"FL", "FR", "RL", "RR", "FC", "LFE", "SL", "SR"};
  if (chans == 1) return pipewire ? "MONO" : "mono";
  std::string map;
  for (int c = 0; c < chans; c++)
    map += std::string(c ? (pipewire ? " " : ",") : "") +
           (c < 8 ? (pipewire ? pw : pulse)[c] : (std::string(pipewire ? "AUX" : "aux") + std::to_string(c - 8)));
  return map;
}

// The processes of a server a test starts (PulseAudio, PipeWire and WirePlumber, a capture
// source), in a private folder of the test's own: its home and runtime folders, its sockets and
// FIFOs. The test's sound servers and sources are made of it.
class ServerProcesses {
public:
  ServerProcesses() {
    mkdir(dir_.file("home").c_str(), 0700);
    mkdir(dir_.file("runtime").c_str(), 0700);
  }
  ~ServerProcesses() { kill(); }
  ServerProcesses(const ServerProcesses &) = delete;
  ServerProcesses &operator=(const ServerProcesses &) = delete;

  // Empty when the server runs; otherwise why it does not.
  const std::string &error() const { return error_; }

  // Ends the server (every process of it) at once, as a crash would.
  void kill() {
    for (auto p = pids_.rbegin(); p != pids_.rend(); ++p) ::kill(*p, SIGKILL);
    for (pid_t p : pids_) waitpid(p, nullptr, 0);
    pids_.clear();
  }

protected:
  // Starts a server process with the test's own folders in its environment (and `extra`).
  bool spawn(const std::vector<std::string> &args, const std::vector<std::string> &extra = {}) {
    const std::string home = dir_.file("home"), runtime = dir_.file("runtime");
    // The environment is made before the fork: the child only calls what is safe after it.
    std::vector<std::string> env = {"HOME=" + home,
                                    "XDG_RUNTIME_DIR=" + runtime,
                                    "PIPEWIRE_RUNTIME_DIR=" + runtime,
                                    "PULSE_RUNTIME_PATH=" + runtime,
                                    "PULSE_STATE_PATH=" + runtime,
                                    "XDG_CONFIG_HOME=" + home,
                                    "XDG_STATE_HOME=" + home,
                                    "DBUS_SESSION_BUS_ADDRESS=disabled:"};
    env.insert(env.end(), extra.begin(), extra.end());
    static const char *replaced[] = {"HOME=", "XDG_RUNTIME_DIR=", "PIPEWIRE_RUNTIME_DIR=", "PULSE_RUNTIME_PATH=",
                                     "PULSE_STATE_PATH=", "XDG_CONFIG_HOME=", "XDG_STATE_HOME=",
                                     "DBUS_SESSION_BUS_ADDRESS=", "PULSE_SERVER=", "DISPLAY=", "PIPEWIRE_REMOTE=",
                                     "WIREPLUMBER_CONFIG_DIR="};
    for (char **e = environ; *e; e++) {
      bool keep = true;
      for (const char *r : replaced) keep = keep && strncmp(*e, r, strlen(r)) != 0;
      if (keep) env.push_back(*e);
    }
    std::vector<char *> envp, argv;
    for (std::string &e : env) envp.push_back(&e[0]);
    envp.push_back(nullptr);
    std::vector<std::string> owned = args;
    for (std::string &a : owned) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    const bool quiet = !getenv("TRIVORN_SERVER_LOG");
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(1);
      int null = open("/dev/null", O_WRONLY);
      if (null >= 0 && quiet) {
        dup2(null, 1);
        dup2(null, 2);
      }
      execvpe(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    if (pid < 0) {
      error_ = "cannot start " + args[0];
      return false;
    }
    pids_.push_back(pid);
    return true;
  }

  // Whether every process of the server still runs (a failed one sets the error).
  bool alive() {
    for (pid_t p : pids_) {
      int status = 0;
      if (waitpid(p, &status, WNOHANG) == p) {
        pids_.erase(std::find(pids_.begin(), pids_.end(), p));
        error_ = "a server process exited at its start (exit status " + std::to_string(WEXITSTATUS(status)) + ")";
        return false;
      }
    }
    return true;
  }

  // Ready once its socket takes connections (bounded: a loaded machine may be slow).
  bool wait_for_socket(const std::string &path, const char *what) {
    for (int tries = 0; tries < 400; tries++) {
      if (connects(path)) return true;
      if (!alive()) {
        error_ = std::string(what) + " exited at its start";
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    error_ = std::string(what) + " did not open its socket";
    return false;
  }

  static bool connects(const std::string &path) {
    int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return false;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    bool ok = connect(s, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
    close(s);
    return ok;
  }

  testutil::TempDir dir_;
  std::vector<pid_t> pids_;
  std::string error_;
};

class SoundServer : public ServerProcesses {
public:
  SoundServer(Road road, int rate, int chans) : road_(road), rate_(rate), chans_(chans) {
    route_alsa();
    const std::string fifo = dir_.file("sink");
    if (mkfifo(fifo.c_str(), 0600) != 0) {
      error_ = "mkfifo failed";
      return;
    }
    // Opened before the server, so that the sink finds a reader and never blocks; room for a
    // second of eight channels, so that a late turn of the drain never loses what the sink wrote.
    fd_ = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
      error_ = "cannot open the sink's FIFO";
      return;
    }
    fcntl(fd_, F_SETPIPE_SZ, 1 << 20);
    if (road == Road::pulseaudio) start_pulseaudio(rate, fifo);
    else start_pipewire(rate, fifo);
    if (error_.empty()) drain_ = std::thread([this] { drain(); });
  }

  ~SoundServer() {
    kill();
    quit_ = true;
    if (drain_.joinable()) drain_.join();
    if (fd_ >= 0) close(fd_);
  }

  SoundServer(const SoundServer &) = delete;
  SoundServer &operator=(const SoundServer &) = delete;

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

  // Waits until the sink has played `seconds_of_silence` of silence after the last sound, or has
  // written nothing for that long since it last did (a PipeWire sink stops when no stream plays),
  // or `limit` seconds passed; then returns everything it played, as floats.
  std::vector<float> played(double seconds_of_silence, double limit, int rate) const {
    using clock = std::chrono::steady_clock;
    auto end = clock::now() + std::chrono::duration<double>(limit);
    const size_t quiet = static_cast<size_t>(seconds_of_silence * rate) * chans_;
    size_t seen = received_.load();
    auto changed = clock::now();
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
      const size_t now_seen = received_.load();
      if (now_seen != seen) {
        seen = now_seen;
        changed = clock::now();
      } else if (seen > 0 && clock::now() - changed > std::chrono::duration<double>(seconds_of_silence)) {
        break;
      }
      if (clock::now() > end) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::lock_guard<std::mutex> hold(lock_);
    std::vector<float> out(bytes_.size() / (4 * chans_) * chans_);
    memcpy(out.data(), bytes_.data(), out.size() * 4);
    return out;
  }

  // When the sink played frame `frame` (steady clock, seconds since its epoch). The sink is paced by
  // the system clock and writes each piece of its stream when that piece is due, so its frame f is
  // played at t0 + f / rate; t0 is the earliest start any of the drain's reads allows (a read can
  // only be late, never early, for its first frame).
  double frame_time(size_t frame) const {
    std::lock_guard<std::mutex> hold(lock_);
    double t0 = 1e300;
    for (const auto &read : reads_) t0 = std::min(t0, read.first - static_cast<double>(read.second) / rate_);
    return t0 + static_cast<double>(frame) / rate_;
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
  void start_pulseaudio(int rate, const std::string &fifo) {
    const std::string socket = dir_.file("native");
    const std::string sink = "module-pipe-sink file=" + fifo + " rate=" + std::to_string(rate) +
                             " channels=" + std::to_string(chans_) + " channel_map=" + channel_positions(chans_, false) +
                             " format=float32le use_system_clock_for_timing=yes sink_name=trivorn_test";
    const std::string native = "module-native-protocol-unix auth-anonymous=1 socket=" + socket;
    if (!spawn({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "--disallow-exit",
                "--log-target=stderr", "-L", native, "-L", sink}) ||
        !wait_for_socket(socket, "pulseaudio"))
      return;
    setenv("PULSE_SERVER", ("unix:" + socket).c_str(), 1);
    choose_road(road_);
  }

  void start_pipewire(int rate, const std::string &fifo) {
    const std::string runtime = dir_.file("runtime"), pulse_socket = dir_.file("pulse-native");
    const std::string r = std::to_string(rate);
    // The graph runs at the sink's rate and no other: a stream at another rate is resampled by
    // PipeWire, as on a card that has only that rate.
    testutil::write_file(dir_.file("pipewire.conf"),
                         "context.properties = {\n"
                         "  core.daemon = true\n  core.name = pipewire-0\n  support.dbus = false\n"
                         "  default.clock.rate = " + r + "\n  default.clock.allowed-rates = [ " + r + " ]\n}\n" +
                             spa_libs() +
                             "context.modules = [\n" + rt_module() +
                             "  { name = libpipewire-module-protocol-native }\n"
                             "  { name = libpipewire-module-metadata }\n"
                             "  { name = libpipewire-module-spa-node-factory }\n"
                             "  { name = libpipewire-module-client-node }\n"
                             "  { name = libpipewire-module-client-device }\n"
                             "  { name = libpipewire-module-access }\n"
                             "  { name = libpipewire-module-adapter }\n"
                             "  { name = libpipewire-module-link-factory }\n"
                             "  { name = libpipewire-module-session-manager }\n"
                             "  { name = libpipewire-module-pipe-tunnel args = {\n"
                             "      tunnel.mode = sink\n      pipe.filename = \"" + fifo + "\"\n"
                             "      audio.format = F32LE\n      audio.rate = " + r + "\n"
                             "      audio.channels = " + std::to_string(chans_) + "\n"
                             "      audio.position = [ " + channel_positions(chans_, true) + " ]\n"
                             "      stream.props = { node.name = trivorn_test node.description = \"Trivorn test sink\" }\n"
                             "  } }\n"
                             "]\n"
                             "context.objects = [\n"
                             "  { factory = spa-node-factory args = { factory.name = support.node.driver\n"
                             "      node.name = Dummy-Driver node.group = pipewire.dummy priority.driver = 20000 } }\n"
                             "]\n");
    // WirePlumber with the policy alone: the default sink chosen, and every new stream linked to it.
    const std::string wp = dir_.file("wireplumber");
    mkdir(wp.c_str(), 0700);
    mkdir((wp + "/trivorn.lua.d").c_str(), 0700);
    testutil::write_file(wp + "/wireplumber.conf",
                         "context.properties = {\n  wireplumber.script-engine = lua-scripting\n  support.dbus = false\n}\n" +
                             spa_libs() +
                             "context.modules = [\n"
                             "  { name = libpipewire-module-protocol-native }\n"
                             "  { name = libpipewire-module-client-node }\n"
                             "  { name = libpipewire-module-client-device }\n"
                             "  { name = libpipewire-module-adapter }\n"
                             "  { name = libpipewire-module-metadata }\n"
                             "  { name = libpipewire-module-session-manager }\n"
                             "]\n"
                             "wireplumber.components = [\n"
                             "  { name = libwireplumber-module-lua-scripting, type = module }\n"
                             "  { name = trivorn.lua, type = config/lua }\n"
                             "]\n");
    testutil::write_file(wp + "/trivorn.lua.d/10-policy.lua",
                         "components = {}\n"
                         "local function module(m, a) components[m] = { \"libwireplumber-module-\" .. m, type = \"module\", args = a } end\n"
                         "local function script(s) components[s] = { s, type = \"script/lua\", args = {} } end\n"
                         "module(\"metadata\")\n"
                         "module(\"si-node\")\n"
                         "module(\"si-audio-adapter\")\n"
                         "module(\"si-standard-link\")\n"
                         "module(\"si-audio-endpoint\")\n"
                         "module(\"default-nodes-api\")\n"
                         "module(\"mixer-api\")\n"
                         "module(\"default-nodes\", { [\"use-persistent-storage\"] = false })\n"
                         "script(\"create-item.lua\")\n"
                         "script(\"policy-node.lua\")\n");
    testutil::write_file(dir_.file("pipewire-pulse.conf"),
                         "context.properties = { support.dbus = false }\n" + spa_libs() +
                             "context.modules = [\n" + rt_module() +
                             "  { name = libpipewire-module-protocol-native }\n"
                             "  { name = libpipewire-module-client-node }\n"
                             "  { name = libpipewire-module-adapter }\n"
                             "  { name = libpipewire-module-metadata }\n"
                             "  { name = libpipewire-module-protocol-pulse args = {\n"
                             "      server.address = [ \"unix:" + pulse_socket + "\" ] } }\n"
                             "]\n");

    if (road_ == Road::pipewire_alsa && pipewire_alsa_plugin().empty()) {
      error_ = "PipeWire's ALSA plugin not found (scripts/install-deps unpacks it into /usr/local/lib/trivorn-test)";
      return;
    }
    if (!spawn({"pipewire", "-c", dir_.file("pipewire.conf")}) ||
        !wait_for_socket(runtime + "/pipewire-0", "pipewire") ||
        !spawn({"wireplumber", "-c", "wireplumber.conf"}, {"WIREPLUMBER_CONFIG_DIR=" + wp}))
      return;
    if (road_ == Road::pipewire_pulse &&
        (!spawn({"pipewire", "-c", dir_.file("pipewire-pulse.conf")}) || !wait_for_socket(pulse_socket, "pipewire-pulse")))
      return;
    setenv("PIPEWIRE_RUNTIME_DIR", runtime.c_str(), 1);
    setenv("PULSE_SERVER", ("unix:" + pulse_socket).c_str(), 1);
    choose_road(road_);
    // Ready once the session manager has made the sink the default: a stream opened before would
    // find no sink to be linked to.
    for (int tries = 0; tries < 400; tries++) {
      if (default_sink_is_ours()) return;
      if (!alive()) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    error_ = "WirePlumber did not choose the test sink";
  }

  static std::string spa_libs() {
    return "context.spa-libs = {\n  audio.convert.* = audioconvert/libspa-audioconvert\n"
           "  support.* = support/libspa-support\n}\n";
  }

  // Real-time scheduling where the system grants it, as a desktop's PipeWire has it.
  static std::string rt_module() {
    return "  { name = libpipewire-module-rt args = { nice.level = -11 } flags = [ ifexists nofail ] }\n";
  }

  bool default_sink_is_ours() const {
    FILE *out = popen("pw-metadata -n default 0 default.audio.sink 2>/dev/null", "r");
    if (!out) return false;
    std::string text;
    char chunk[256];
    while (fgets(chunk, sizeof chunk, out)) text += chunk;
    pclose(out);
    return text.find("trivorn_test") != std::string::npos;
  }

  void drain() {
    std::vector<unsigned char> chunk(65536);
    while (!quit_) {
      ssize_t n = read(fd_, chunk.data(), chunk.size());
      if (n > 0) {
        const double now = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
        std::lock_guard<std::mutex> hold(lock_);
        reads_.emplace_back(now, bytes_.size() / (4 * static_cast<size_t>(chans_)));
        bytes_.insert(bytes_.end(), chunk.begin(), chunk.begin() + n);
        received_ += static_cast<size_t>(n);
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    }
  }

  Road road_;
  int rate_;
  int chans_;
  int fd_ = -1;
  std::atomic<bool> quit_{false};
  std::atomic<size_t> received_{0};
  mutable std::mutex lock_;
  std::vector<unsigned char> bytes_;
  std::vector<std::pair<double, size_t>> reads_; // each read's moment and the frames drained before it
  std::thread drain_;
};

// The road a benchmark plays through: TRIVORN_SOUND_SERVER=pipewire_pulse or pipewire_alsa, else
// PulseAudio.
inline Road road_from_environment() {
  const char *name = getenv("TRIVORN_SOUND_SERVER");
  for (Road r : {Road::pipewire_pulse, Road::pipewire_alsa})
    if (name && std::string(name) == road_name(r)) return r;
  return Road::pulseaudio;
}

// Processes that spin until killed: a machine busy with other work.
class BusyProcesses {
public:
  explicit BusyProcesses(int n) {
    for (int i = 0; i < n; i++) {
      pid_t pid = fork();
      if (pid == 0) {
        volatile unsigned long spin = 0;
        for (;;) spin = spin + 1;
      }
      if (pid > 0) pids.push_back(pid);
    }
  }
  ~BusyProcesses() {
    for (pid_t pid : pids) {
      ::kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
  BusyProcesses(const BusyProcesses &) = delete;
  BusyProcesses &operator=(const BusyProcesses &) = delete;

private:
  std::vector<pid_t> pids;
};

} // namespace soundserver
