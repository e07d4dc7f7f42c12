/*
 * Runs a reading thread that listens to one capture device and hands the window snapshots of what
 * it heard. `start` opens the input and launches `run`. Each pass of `run` first serves a pending
 * recording request and picks up changed settings. It then reads up to 50 ms of input into a
 * `LiveMap`, a `Recent` ring and an `Outline`. At most every 33 ms it builds a `ListenerUpdate`
 * and swaps it into `pending_`, where `takeUpdate` collects it. Everything after `lock_` is shared
 * between the GUI thread and the reading thread, and recording requests cross over through
 * `recordAsk_`, answered on `recordWake_`.
 */
#include "Listener.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>

#include <QMetaObject>

#include "LiveMap.h"

namespace live {

namespace {

using Clock = std::chrono::steady_clock;

// An update every 30th of a second: the graph can show no more, and counting goes on between.
constexpr auto updateEvery = std::chrono::milliseconds(33);

// Turns listener settings into map settings, keeping the window to 1 to 60 seconds and the delay
// to 1 to `kMaxDelay`. For example, `windowSeconds` 0.5 becomes 1.0 and a delay of 0 becomes 1.
live::LiveMapSettings mapSettings(const ListenerSettings &s, int rate, int chans) {
  live::LiveMapSettings m;
  m.windowSeconds = std::clamp(s.windowSeconds, 1.0, 60.0);
  m.rate = rate;
  m.inputChannels = chans;
  m.channels = s.part.channels;
  m.channel = s.part.channel;
  m.delay = std::clamp(s.part.delay, 1, mapper::kMaxDelay);
  return m;
}

// The frames heard last, as doubles, oldest first: a ring of whole frames.
class Recent {
public:
  // The capacity is at least one frame. `written_` counts every frame ever added, so a frame's
  // slot is `written_ % capacity_`.
  void reset(int chans, std::int64_t capacity) {
    chans_ = chans;
    capacity_ = std::max<std::int64_t>(1, capacity);
    samples_.assign(static_cast<size_t>(capacity_ * chans_), 0.0);
    written_ = 0;
  }
  void add(const float *frames, long n) {
    for (long i = 0; i < n; i++, written_++) {
      // For example, with capacity 4, the seventh frame (`written_` 6) goes to slot 2 and
      // overwrites the third frame.
      double *to = &samples_[static_cast<size_t>((written_ % capacity_) * chans_)];
      for (int c = 0; c < chans_; c++) to[c] = frames[static_cast<size_t>(i) * chans_ + c];
    }
  }
  // The last n frames (fewer when fewer came), oldest first.
  void last(std::int64_t n, std::vector<double> &out) const {
    // The count is limited by the frames ever written and by the capacity. For example, asking for
    // 5 after only 3 frames gives 3.
    n = std::min({n, written_, capacity_});
    out.resize(static_cast<size_t>(n * chans_));
    for (std::int64_t i = 0; i < n; i++) {
      // Starts `n` frames back from the newest, wrapping round the ring. With `written_` 6,
      // capacity 4 and n 4, the slots read are 2, 3, 0, 1.
      const double *from = &samples_[static_cast<size_t>(((written_ - n + i) % capacity_) * chans_)];
      std::copy(from, from + chans_, &out[static_cast<size_t>(i * chans_)]);
    }
  }

private:
  int chans_ = 1;
  std::int64_t capacity_ = 1, written_ = 0;
  std::vector<double> samples_;
};

// The window's outline: each channel's smallest and largest sample per hundredth of a second.
class Outline {
public:
  // A bucket is a hundredth of a second of frames, at least one frame: 48000 Hz gives 480. `keep_`
  // is the number of buckets the window holds: 5 s gives 500. `current_` holds a low and a high
  // per channel.
  void reset(int chans, int rate, double seconds) {
    chans_ = chans;
    bucketFrames_ = std::max(1, rate / 100);
    keep_ = static_cast<size_t>(std::lround(seconds * 100.0));
    buckets_.clear();
    fill_ = 0;
    current_.assign(static_cast<size_t>(2 * chans), 0.0);
  }
  void add(const float *frames, long n) {
    for (long i = 0; i < n; i++) {
      for (int c = 0; c < chans_; c++) {
        const double v = frames[static_cast<size_t>(i) * chans_ + c];
        double &lo = current_[static_cast<size_t>(2 * c)], &hi = current_[static_cast<size_t>(2 * c + 1)];
        // `fill_` 0 marks the first frame of a new bucket, whose values replace what the finished
        // bucket left.
        if (fill_ == 0 || v < lo) lo = v;
        if (fill_ == 0 || v > hi) hi = v;
      }
      // A bucket is stored only once it is full, and the oldest is dropped past `keep_`. The
      // bucket still filling never appears in the outline.
      if (++fill_ == bucketFrames_) {
        buckets_.push_back(current_);
        if (buckets_.size() > keep_) buckets_.pop_front();
        fill_ = 0;
      }
    }
  }
  // Two "frames" a bucket: the smallest samples, then the largest.
  void outline(std::vector<double> &out) const {
    // Each bucket gives all channels' lows, then all their highs. At 100 buckets a second this
    // yields the 200 "frames" a second of `stripRate`.
    out.clear();
    out.reserve(buckets_.size() * 2 * static_cast<size_t>(chans_));
    for (const std::vector<double> &b : buckets_) {
      for (int c = 0; c < chans_; c++) out.push_back(b[static_cast<size_t>(2 * c)]);
      for (int c = 0; c < chans_; c++) out.push_back(b[static_cast<size_t>(2 * c + 1)]);
    }
  }

private:
  int chans_ = 1, bucketFrames_ = 1, fill_ = 0;
  size_t keep_ = 0;
  std::deque<std::vector<double>> buckets_;
  std::vector<double> current_;
};

} // namespace

Listener::Listener(QObject *parent) : QObject(parent) {}

Listener::~Listener() { stop(); }

// Stops any earlier thread first, so `input_` is never reopened while a thread still reads it.
// When `open` fails, no thread is made and `isListening` stays false.
bool Listener::start(const ListenerSettings &settings, QString *why) {
  stop();
  live::InputRequest request;
  request.device = settings.device;
  if (!input_.open(request)) {
    if (why) *why = QString::fromStdString(input_.message());
    return false;
  }
  {
    std::lock_guard<std::mutex> hold(lock_);
    settings_ = settings;
    settingsChanged_ = false;
    hasPending_ = false;
    recordAsk_ = RecordAsk::None;
  }
  // Both flags are set before the thread starts, so `isListening` is true as soon as this returns.
  quit_ = false;
  ended_ = false;
  // The thread uses `this`, so it must be joined (`stop`, or the destructor) before the `Listener`
  // goes.
  thread_ = std::thread([this] { run(); });
  return true;
}

// With no thread this does nothing. Otherwise `quit_` ends the loop after at most one read of up
// to 50 ms. `run` then closes the input and sets `ended_`, and emits no `ended` signal because
// `quit_` is set.
void Listener::stop() {
  if (!thread_.joinable()) return;
  quit_ = true;
  recordWake_.notify_all();
  thread_.join();
}

// The thread picks these up at the top of its next pass and starts the map, the recent frames and
// the outline afresh.
void Listener::setSettings(const ListenerSettings &settings) {
  std::lock_guard<std::mutex> hold(lock_);
  settings_ = settings;
  settingsChanged_ = true;
}

// The path is chosen here, on the caller's thread, with a numbered suffix when the name is taken.
// The file itself is opened by the reading thread, and the caller blocks until that thread answers
// or ends. Calling this from the reading thread would therefore wait forever.
bool Listener::startRecording(const QString &folder, QString *path, QString *why, const live::RecordFormat &format) {
  if (!isListening()) {
    if (why) *why = tr("Not listening");
    return false;
  }
  std::unique_lock<std::mutex> hold(lock_);
  recordPath_ = live::recordingPathIn(folder.toStdString(), format.headerType);
  recordFormat_ = format;
  recordAsk_ = RecordAsk::Start;
  recordDone_ = false;
  // The reading thread opens the file between two reads: a moment.
  recordWake_.wait(hold, [this] { return recordDone_ || ended_.load(); });
  // `recordDone_` still false means the thread ended before it served the request.
  if (!recordDone_) {
    if (why) *why = tr("Listening ended");
    return false;
  }
  if (path) *path = QString::fromStdString(recordPath_);
  if (!recordOk_ && why) *why = QString::fromStdString(recordWhy_);
  return recordOk_;
}

// Uses the same handshake as `startRecording` with a Stop request. It returns once the file is
// closed or the thread has ended, and reports no result.
void Listener::stopRecording() {
  std::unique_lock<std::mutex> hold(lock_);
  if (!isListening()) return;
  recordAsk_ = RecordAsk::Stop;
  recordDone_ = false;
  recordWake_.wait(hold, [this] { return recordDone_ || ended_.load(); });
}

// The swap hands the caller's previous arrays into `pending_`, where `run` reuses them. Clearing
// `hasPending_` lets the next update signal again.
bool Listener::takeUpdate(ListenerUpdate &update) {
  std::lock_guard<std::mutex> hold(lock_);
  if (!hasPending_) return false;
  std::swap(update, pending_);
  hasPending_ = false;
  return true;
}

// Between two reads, on the reading thread: the recording asked for is started or stopped.
void Listener::serveRecording() {
  // Holds `lock_` for the whole open or close, while the asking thread waits on `recordWake_` for
  // `recordDone_`.
  std::lock_guard<std::mutex> hold(lock_);
  if (recordAsk_ == RecordAsk::None) return;
  if (recordAsk_ == RecordAsk::Start) {
    recordOk_ = input_.startRecording(recordPath_, recordFormat_);
    recordWhy_ = recordOk_ ? std::string() : input_.message();
  } else {
    input_.stopRecording();
  }
  recordAsk_ = RecordAsk::None;
  recordDone_ = true;
  recordWake_.notify_all();
}

void Listener::run() {
  // Rate and channel count come from the opened input and stay fixed for the life of the thread.
  const int rate = input_.rate(), chans = input_.channels();
  ListenerSettings settings;
  {
    std::lock_guard<std::mutex> hold(lock_);
    settings = settings_;
  }
  live::LiveMap map(mapSettings(settings, rate, chans));
  Recent recent;
  Outline outline;
  auto resetAll = [&] {
    map.reset(mapSettings(settings, rate, chans));
    // The trail's frames and 2 tau before them, at most a second and the largest delays.
    recent.reset(chans, static_cast<std::int64_t>(rate) + 2LL * mapper::kMaxDelay);
    outline.reset(chans, rate, std::clamp(settings.windowSeconds, 1.0, 60.0));
  };
  resetAll();
  std::vector<float> block;
  std::int64_t heard = 0;
  Clock::time_point next = Clock::now();
  QString message;
  while (!quit_.load()) {
    // Serving first each pass means a recording request waits at most one read of about 50 ms.
    serveRecording();
    {
      std::lock_guard<std::mutex> hold(lock_);
      if (settingsChanged_) {
        settings = settings_;
        settingsChanged_ = false;
        resetAll();
      }
    }
    // A negative count means the input was lost. `read` has already closed any recording, and the
    // message is kept for the `ended` signal.
    const long n = input_.read(block, 50);
    if (n < 0) {
      message = QString::fromStdString(input_.message());
      break;
    }
    if (n > 0) {
      map.add(block.data(), static_cast<std::size_t>(n));
      recent.add(block.data(), n);
      outline.add(block.data(), n);
      heard += n;
    }
    // Between updates the loop only reads and counts. `next` is set from now, so a late pass never
    // causes a burst of updates.
    if (Clock::now() < next) continue;
    next = Clock::now() + updateEvery;
    ListenerUpdate u;
    {
      // The arrays of the update taken last come back for reuse when the window swapped them.
      std::lock_guard<std::mutex> hold(lock_);
      // When the window has taken the last update, its returned arrays are reused here. When one
      // still waits, `u` starts empty and the waiting update is replaced below, so the older one
      // is dropped.
      if (!hasPending_) std::swap(u, pending_);
    }
    u.maxCount = map.snapshot(u.xyz, u.counts);
    // Colours, the subset and the summary here, not on the GUI thread.
    u.scene.prepareCounts(u.xyz, u.counts, u.maxCount);
    u.triples = map.triples();
    const int trailMs = std::max(0, settings.trailMs);
    // For example, 100 ms at 48000 Hz gives 4800 frames. Another 2 x delay frames come before them
    // so the first trail triple has its earlier samples, and `trailMs` 0 hands out none.
    const std::int64_t trailFrames = std::max<std::int64_t>(1, static_cast<std::int64_t>(rate) * trailMs / 1000);
    recent.last(trailMs > 0 ? trailFrames + 2LL * map.settings().delay : 0, u.recent);
    outline.outline(u.outline);
    u.chans = chans;
    u.rate = rate;
    u.framesHeard = heard;
    u.windowFrames = map.windowFrames();
    u.peakDbfs = input_.peakDbfs();
    u.overruns = input_.overruns();
    u.recording = input_.isRecording();
    u.secondsRecorded = input_.secondsRecorded();
    u.recordingPath = QString::fromStdString(input_.recordingPath());
    u.device = QString::fromStdString(input_.device());
    bool wasEmpty;
    {
      std::lock_guard<std::mutex> hold(lock_);
      // After the swap, `u` holds the update the window never took, and it is destroyed with `u`.
      wasEmpty = !hasPending_;
      std::swap(pending_, u);
      hasPending_ = true;
    }
    // The signal is queued only when nothing was already waiting, so at most one is outstanding.
    // The window always takes the newest update.
    if (wasEmpty) QMetaObject::invokeMethod(this, [this] { emit updated(); }, Qt::QueuedConnection);
  }
  // Closing the input also closes a running recording whole.
  input_.close();
  {
    std::lock_guard<std::mutex> hold(lock_);
    ended_ = true;
    recordDone_ = recordAsk_ != RecordAsk::None ? false : recordDone_;
  }
  // Wakes any caller blocked in `startRecording` or `stopRecording`. Their wait ends on `ended_`.
  recordWake_.notify_all();
  // `ended` is emitted only when the loop left on its own, that is, when the input was lost.
  if (!quit_.load()) QMetaObject::invokeMethod(this, [this, message] { emit ended(message); }, Qt::QueuedConnection);
}

} // namespace live
