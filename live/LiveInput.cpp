/*
 * Wraps the library's audio input line and a sound file written alongside it. `open` settles
 * device, rate and channels. `read` waits for data, takes little-endian float frames, measures
 * their peak, and appends them to the recording when one runs. `startRecording` opens the output,
 * and `finishRecording` either closes it or cancels it after a failed write. Each library call
 * runs with an `ErrorCapture` in scope, which `said` turns into `message_`. The free functions
 * name recording files by local time and header type.
 */
#include "LiveInput.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <sys/stat.h>

#include "ErrorCapture.h"

namespace live {

namespace {

// Trailing newlines and spaces are trimmed. When the library said nothing, the fallback text is
// used.
std::string said(const ErrorCapture &errors, const char *otherwise) {
  std::string m = errors.message().toStdString();
  while (!m.empty() && (m.back() == '\n' || m.back() == ' ')) m.pop_back();
  return m.empty() ? otherwise : m;
}

// Any entry that `stat` finds counts, whatever its kind.
bool exists(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

} // namespace

LiveInput::~LiveInput() { close(); }

bool LiveInput::open(const InputRequest &request) {
  // A line or recording left from an earlier `open` is released first.
  close();
  message_.clear();
  ErrorCapture errors;
  device_ = request.device.empty() ? "default" : request.device;
  int rate = request.rate, chans = request.channels;
  // Only the missing value is taken from what the device offers. For example, `rate` 44100 with
  // channels 0 keeps 44100 and takes the device's channel count.
  if (rate <= 0 || chans <= 0) {
    int offeredRate = 0, offeredChans = 0;
    if (mus_audio_input_device_format(device_.c_str(), &offeredRate, &offeredChans) != 0) {
      message_ = said(errors, "the input cannot be opened");
      return false;
    }
    if (rate <= 0) rate = offeredRate;
    if (chans <= 0) chans = offeredChans;
  }
  // Always asks for little-endian floats, so `read` can take the bytes straight into a float
  // vector.
  const int line = mus_audio_open_input_device(device_.c_str(), rate, chans, MUS_LFLOAT, 0);
  if (line <= 0) {
    message_ = said(errors, "the input cannot be opened");
    return false;
  }
  line_ = line;
  rate_ = rate;
  channels_ = chans;
  peak_ = -INFINITY;
  overruns_ = 0;
  framesRead_ = 0;
  framesRecorded_ = 0;
  return true;
}

long LiveInput::read(std::vector<float> &block, int waitMs, long maxFrames) {
  if (line_ <= 0) {
    // A message already set, such as why `open` failed, is kept.
    if (message_.empty()) message_ = "no input is open";
    return -1;
  }
  ErrorCapture errors;
  const int there = mus_audio_input_wait(line_, waitMs);
  if (there < 0) {
    message_ = "the input \"" + device_ + "\" was lost: " + said(errors, "it failed");
    finishRecording(false);
    return -1;
  }
  // Zero means the wait timed out with nothing there.
  if (there == 0) return 0;
  const long frameBytes = 4L * channels_;
  // The default block is a fiftieth of a second, at least one frame: 48000 Hz gives 960 frames.
  const long most = maxFrames > 0 ? maxFrames : std::max(1, rate_ / 50);
  // `there` is in bytes. For example, 2 channels make 8-byte frames, and 4000 bytes there gives
  // 500 frames if `most` allows.
  const long frames = std::min<long>(most, there / frameBytes);
  block.resize(static_cast<std::size_t>(frames) * channels_);
  const int got = mus_audio_read(line_, reinterpret_cast<char *>(block.data()), static_cast<int>(frames * frameBytes));
  overruns_ = mus_audio_input_overruns(line_);
  if (got < 0) {
    message_ = "the input \"" + device_ + "\" was lost: " + said(errors, "it failed");
    finishRecording(false);
    return -1;
  }
  // Bytes beyond the last whole frame are dropped from the count.
  const long n = got / frameBytes;
  block.resize(static_cast<std::size_t>(n) * channels_);
  float peak = 0.0f;
  for (float s : block) peak = std::max(peak, std::fabs(s));
  // A peak of 0.5 gives about -6.02 dBFS. An all-zero block gives -inf.
  peak_ = peak > 0.0f ? 20.0 * std::log10(static_cast<double>(peak)) : -INFINITY;
  framesRead_ += n;
  // A failed write cancels the recording, but the frames read are still returned.
  if (recording_.load() && !write(block.data(), n)) finishRecording(true);
  return n;
}

// De-interleaves into one plane per channel. The planes only ever grow and are kept between calls,
// and the library writes sample indices 0 to n-1.
bool LiveInput::write(const float *frames, long n) {
  for (int c = 0; c < channels_; c++) {
    std::vector<mus_float_t> &plane = planes_[static_cast<std::size_t>(c)];
    if (plane.size() < static_cast<std::size_t>(n)) plane.resize(static_cast<std::size_t>(n));
    for (long f = 0; f < n; f++) plane[static_cast<std::size_t>(f)] = frames[f * channels_ + c];
  }
  std::vector<mus_float_t *> bufs;
  for (auto &p : planes_) bufs.push_back(p.data());
  ErrorCapture errors;
  if (mus_file_write(out_, 0, n - 1, channels_, bufs.data()) < 0) {
    message_ = path_ + ": " + said(errors, "cannot be written");
    return false;
  }
  framesRecorded_ += n;
  return true;
}

bool LiveInput::startRecording(const std::string &path, const RecordFormat &format) {
  if (line_ <= 0) {
    message_ = "no input is open";
    return false;
  }
  // A recording already running is closed first. If that close fails, no new one is opened.
  if (recording_.load() && !stopRecording()) return false;
  ErrorCapture errors;
  // The file takes the input's rate and channel count, with the format's sample and header types.
  const int fd = mus_sound_open_output_with(path.c_str(), rate_, channels_, format.sampleType, format.headerType,
                                            nullptr, 0);
  if (fd < 0) {
    message_ = path + ": " + said(errors, "cannot be written");
    return false;
  }
  out_ = fd;
  path_ = path;
  planes_.assign(static_cast<std::size_t>(channels_), std::vector<mus_float_t>());
  framesRecorded_ = 0;
  recording_ = true;
  return true;
}

bool LiveInput::finishRecording(bool cancel) {
  // With no recording open, there is nothing to do and the result is success.
  if (out_ < 0) return true;
  ErrorCapture errors;
  const int fd = out_;
  // Both are cleared before the library call, so a failed close still leaves no recording marked
  // as running.
  out_ = -1;
  recording_ = false;
  // A write that failed has removed what it wrote; the descriptor is let go all the same.
  const int status = cancel ? mus_sound_cancel_output(fd) : mus_sound_close_output(fd);
  if (!cancel && status != 0) {
    message_ = path_ + ": " + said(errors, "cannot be closed");
    return false;
  }
  return true;
}

bool LiveInput::stopRecording() { return finishRecording(false); }

bool LiveInput::close() {
  // The result reflects only the recording's close. The input line is let go either way.
  const bool closed = finishRecording(false);
  if (line_ > 0) {
    ErrorCapture errors;
    mus_audio_close_input(line_);
    line_ = -1;
  }
  return closed;
}

const char *recordingExtension(int headerType) {
  switch (headerType) {
  case MUS_RIFF: return "wav";
  case MUS_RF64: return "rf64";
  case MUS_SOUNDFORGE: return "w64";
  case MUS_AIFF: return "aiff";
  case MUS_AIFC: return "aifc";
  case MUS_NEXT: return "au";
  case MUS_CAFF: return "caf";
  case MUS_IRCAM: return "sf";
  case MUS_NIST: return "nist";
  // Any header type not listed gets "raw".
  default: return "raw";
  }
}

std::string recordingName(std::time_t when, int headerType) {
  std::tm local{};
  localtime_r(&when, &local);
  char text[64];
  std::strftime(text, sizeof text, "%Y-%m-%d %H-%M-%S", &local);
  return std::string(text) + "." + recordingExtension(headerType);
}

// A folder without a trailing slash gets one, and an empty folder leaves the name relative. If
// "NAME.wav" exists, "NAME (2).wav" is tried, then "NAME (3).wav", and so on.
std::string recordingPathIn(const std::string &folder, int headerType) {
  const std::string base = recordingName(std::time(nullptr), headerType);
  const std::string dir = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  std::string path = dir + base;
  const std::string ext = std::string(".") + recordingExtension(headerType);
  const std::string stem = base.substr(0, base.size() - ext.size());
  for (int n = 2; exists(path); n++) path = dir + stem + " (" + std::to_string(n) + ")" + ext;
  return path;
}

} // namespace live
