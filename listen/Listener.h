// Listener: listening to a capture device on a thread of its own, for the window. The thread
// reads the input (live::LiveInput), counts what it hears into the map of the last W seconds
// (live::LiveMap: new triples in, old ones out, never rebuilt), records it when asked, and about
// 30 times a second hands the window a ListenerUpdate: the map's points ready for the graph, the frames
// heard last (for the trail and the time strip) and the status (level, overruns, the recording).
// Updates never queue up: the window takes the newest, whatever came before it is dropped.
#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "GraphScene.h"
#include "LiveInput.h"
#include "SoundPart.h"

namespace live {

// What the window shows of the input at one moment.
struct ListenerUpdate {
  // The map of the window: x, y, z three floats a point, and each point's count; and the graph's
  // scene of them, prepared on the listening thread (GraphScene::prepareCounts), for the window
  // to take over.
  std::vector<float> xyz;
  std::vector<int> counts;
  int maxCount = 0;
  GraphScene scene;
  std::int64_t triples = 0;
  // The last frames heard, oldest first, interleaved: enough for the trail (its frames and 2 tau
  // before them), whose triples end at the newest frame.
  std::vector<double> recent;
  // The window's outline for the time strip: per hundredth of a second, each channel's smallest
  // then largest sample (interleaved as two frames), oldest first: stripRate "frames" a second.
  std::vector<double> outline;
  static constexpr int stripRate = 200;
  int chans = 0;
  int rate = 0;
  std::int64_t framesHeard = 0; // since listening began
  std::int64_t windowFrames = 0;
  // The status.
  double peakDbfs = -1.0 / 0.0;
  std::int64_t overruns = 0;
  bool recording = false;
  double secondsRecorded = 0.0;
  QString recordingPath;
  QString device;
};

struct ListenerSettings {
  std::string device;          // an ALSA capture device; empty: "default"
  double windowSeconds = 5.0;  // W, 1 to 60
  mapper::SoundPart part;      // the channel choice and the delay (the range is not looked at)
  int trailMs = 100;           // the frames heard last handed on for the trail
};

class Listener : public QObject {
  Q_OBJECT

public:
  explicit Listener(QObject *parent = nullptr);
  // Stops listening (a recording is closed whole) and ends the thread.
  ~Listener() override;

  // Opens the device and starts listening with these settings; false with *why when the device
  // cannot be had (no device, no server): nothing then runs.
  bool start(const ListenerSettings &settings, QString *why);
  // Stops listening: the recording, if any, is closed whole; the device let go. Waits for the thread.
  void stop();
  bool isListening() const { return thread_.joinable() && !ended_.load(); }

  // A new window or channel choice or delay: the map starts afresh with it.
  void setSettings(const ListenerSettings &settings);

  // Records what is heard from now on into a new file in folder (named by date and time, the
  // type's extension), WAVE 24-bit unless told otherwise; false with *why when it cannot be
  // written (no file is then left). The path in *path.
  bool startRecording(const QString &folder, QString *path, QString *why,
                      const live::RecordFormat &format = live::RecordFormat());
  void stopRecording();

  // The newest update (false when none came since the last take).
  bool takeUpdate(ListenerUpdate &update);

signals:
  // A new update waits (coalesced: one signal for any number of updates not yet taken).
  void updated();
  // Listening ended by itself: the device or the server went away (message says so, with the
  // recording, if any, closed whole).
  void ended(const QString &message);

private:
  void run();
  void serveRecording();

  live::LiveInput input_;
  std::thread thread_;
  std::atomic<bool> quit_{false};
  std::atomic<bool> ended_{true};

  std::mutex lock_; // guards what follows
  ListenerSettings settings_;
  bool settingsChanged_ = false;
  enum class RecordAsk { None, Start, Stop } recordAsk_ = RecordAsk::None;
  std::string recordPath_;
  live::RecordFormat recordFormat_;
  bool recordDone_ = false, recordOk_ = false;
  std::string recordWhy_;
  ListenerUpdate pending_;
  bool hasPending_ = false;
  std::condition_variable recordWake_;
};

} // namespace live
