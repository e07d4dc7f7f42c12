// What a capture device hears, block by block, and, when asked, recorded to a file through the
// library's writing side while it is heard.
//
//   live::LiveInput input;
//   if (!input.open({"default", 0, 0})) ... input.message() says why (no file is made)
//   input.startRecording(live::recordingPathIn(folder, MUS_RIFF), live::RecordFormat());
//   while (!stop) {
//     long n = input.read(block);          // waits up to 100 ms; interleaved floats
//     if (n < 0) break;                    // the device or the server is gone: input.message()
//     map.add(block.data(), n);            // a LiveMap, or whatever looks at the sound
//   }
//   input.close();                         // the recording is closed too, its header true
//
// One thread reads, records and closes; the status (level, overruns, the recording's length) may
// be read from any thread while it does. The recording's header is brought up to date every two
// seconds, so a program killed while recording leaves a file every reader opens. A device or
// server that goes away ends reading with a message, and the recording is closed whole: all that
// was heard is in it.
//
// No Qt in this header.
#pragma once

#include <atomic>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "mus.h"

namespace live {

struct InputRequest {
  std::string device; // an ALSA capture device's name (mus_audio_input_device_name); empty: "default"
  int rate = 0;       // frames a second; 0: what the device offers (mus_audio_input_device_format)
  int channels = 0;   // 0: what the device offers
};

struct RecordFormat {
  int headerType = MUS_RIFF;    // WAVE
  int sampleType = MUS_L24INT;  // 24-bit
};

class LiveInput {
public:
  LiveInput() = default;
  ~LiveInput();
  LiveInput(const LiveInput &) = delete;
  LiveInput &operator=(const LiveInput &) = delete;

  // Opens the device. False with message() when it cannot be had (no such device, no server, a
  // rate or channel count it cannot give).
  bool open(const InputRequest &request);
  bool isOpen() const { return line_ > 0; }
  const std::string &device() const { return device_; }
  int rate() const { return rate_; }
  int channels() const { return channels_; }

  // Waits up to waitMs for frames and takes what has come, at most maxFrames (0: a fiftieth of a
  // second's worth), into block as interleaved floats; records them when a recording runs.
  // Returns the frames taken (0 when none came in the time), or -1 when the input is lost or not
  // open (message() says which; the recording has then been closed whole).
  long read(std::vector<float> &block, int waitMs = 100, long maxFrames = 0);

  // Starts writing what is read from now on to path, which must not exist. False with message()
  // when it cannot be written; then no file is left.
  bool startRecording(const std::string &path, const RecordFormat &format = RecordFormat());
  // Closes the recording, sizes and peaks put right. False with message() when the close failed.
  bool stopRecording();
  bool isRecording() const { return recording_.load(); }
  const std::string &recordingPath() const { return path_; }

  // Stops reading (and recording) and lets the device go. False with message() when closing the
  // recording failed.
  bool close();

  // The last failure in words: the library's own message, with the device or file it is about.
  const std::string &message() const { return message_; }

  // Status, from any thread: the peak of the last block in dBFS (-inf for silence, or before
  // anything was read), frames lost because reading fell behind, frames read and frames recorded.
  double peakDbfs() const { return peak_.load(); }
  std::int64_t overruns() const { return overruns_.load(); }
  std::int64_t framesRead() const { return framesRead_.load(); }
  std::int64_t framesRecorded() const { return framesRecorded_.load(); }
  double secondsRecorded() const { return rate_ > 0 ? double(framesRecorded_.load()) / rate_ : 0.0; }

private:
  bool write(const float *frames, long n);
  bool finishRecording(bool cancel);

  int line_ = -1;
  int out_ = -1;
  std::string device_;
  int rate_ = 0, channels_ = 0;
  std::string path_;
  std::string message_;
  std::vector<std::vector<mus_float_t>> planes_;
  std::atomic<bool> recording_{false};
  std::atomic<double> peak_{-INFINITY};
  std::atomic<std::int64_t> overruns_{0}, framesRead_{0}, framesRecorded_{0};
};

// The file name a recording started at `when` gets: the local date and time and the header
// type's extension, e.g. "2026-12-13 10-42-07.wav" (no colons: they are refused on some
// filesystems and by some programs).
std::string recordingName(std::time_t when, int headerType = MUS_RIFF);
// folder/recordingName(now), with " (2)", " (3)", ... before the extension when the name is taken.
std::string recordingPathIn(const std::string &folder, int headerType = MUS_RIFF);
// "wav", "rf64", "w64", "aiff", "aifc", "au", "caf", "sf", "nist" or "raw".
const char *recordingExtension(int headerType);

} // namespace live
