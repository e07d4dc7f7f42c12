// MapBuilder: builds the recurrence map of the chosen sound file on a worker thread of its own,
// so that the window stays responsive however long the file is.
//
// The worker opens the file through a Sound of its own (the GUI thread opens none), tells its
// info text as soon as it is open, and counts and colours it with buildSoundMap, the one block
// loop every map is counted with. Each choice gets a new number; the worker checks before every block
// of 256 frames that its choice is still the current one and drops it at once when it is not.
// Only the map of the current choice is ever delivered: one build running and at most one
// waiting, the latest choice, never a queue. Results, progress and failures arrive on the
// builder's own (GUI) thread through its signals.
//
// Maps are big (millions of nodes); freeing one costs as much as a good part of building it.
// Maps that are no longer wanted, dropped builds and old maps the window hands back through
// discard() alike, are freed on a second thread of the builder's, so that neither the GUI thread
// nor the next build ever waits for that.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <QElapsedTimer>
#include <QMetaType>
#include <QObject>
#include <QString>

#include "Envelope.h"
#include "GraphScene.h"
#include "SoundMap.h"
#include "SoundPart.h"

class MapBuilder : public QObject {
  Q_OBJECT

public:
  // What a finished build delivers.
  struct Result {
    QString path;      // the file, as it was asked for
    QString info;      // the file's info text (Sound::asString), read when the worker opened it
    SoundMap map;      // counted and coloured
    qint64 frames = 0; // frames read per channel: the part's
    double seconds = 0.0; // from the choice to the finished map
    // The part counted, resolved against the sound (its range within it, a channel it has), and
    // what resolving it changed ("channel 3 of a 2-channel sound: every channel counted"), or empty.
    mapper::SoundPart part;
    QString partNote;
    // The sound's own facts, for the time strip and the status bar.
    qint64 soundFrames = 0;
    int rate = 0;
    int chans = 0;
    // Every channel's envelope, gathered in the map's pass when the part was the whole sound;
    // null otherwise (the one of the last whole build still holds).
    std::shared_ptr<const analysis::Envelope> envelope;
  };

  explicit MapBuilder(QObject *parent = nullptr);
  // Drops the current choice and ends the worker thread (after its current block).
  ~MapBuilder() override;

  // Makes the file at path the current choice and maps it. A build of an earlier choice stops
  // at its next block; one not yet begun is replaced.
  void build(const QString &path);
  // The same for a part of the file: a range, a channel, a delay.
  void build(const QString &path, const mapper::SoundPart &part);
  // Drops the current choice: nothing asked for so far will be delivered.
  void cancel();
  // Takes a map that is no longer shown, to be freed on the builder's freeing thread.
  void discard(SoundMap &&map);
  // A choice is being built and has not been delivered or failed yet.
  bool isBuilding() const { return building; }
  // The number of the current choice (0 before the first).
  quint64 currentChoice() const { return current.load(); }

  // The graph's scene of the map that `ready` is delivering right now, prepared on the worker from
  // the map's very points, with the map's summary: what the GUI thread would otherwise spend a
  // good part of a second on for millions of points. Handed over once, to the receiver of `ready`
  // that shows the map (the others read the result); null outside `ready`, once taken, or when
  // the worker did not prepare one.
  std::unique_ptr<GraphScene> takeScene();

signals:
  // The current choice is open: its info text, long before its map for a long file.
  void opened(const QString &path, const QString &info);
  // The share of the current choice's frames read so far, 0 to 100, rising.
  void progress(int percent);
  // The current choice's map is finished.
  void ready(const MapBuilder::Result &result);
  // The current choice could not be opened or read; message is the library's, or says whether
  // the file is there at all when the library said nothing.
  void failed(const QString &path, const QString &message);
  // The worker left the choice numbered `choice` unfinished because it was no longer wanted
  // (cancel(), or a newer build()). Emitted on the worker's thread as it leaves, so that a
  // direct connection sees the very moment (how quickly a stop is noticed); queued to receivers
  // on other threads.
  void left(quint64 choice);

private:
  // Hands what the worker posted to the receivers, on the builder's thread.
  void deliver();

  struct Job {
    quint64 choice = 0;
    QString path;
    mapper::SoundPart part;
  };
  // News from the worker about one choice, waiting in the outbox for deliver().
  struct News {
    enum Kind { Opened, Progress, Ready, Failed } kind;
    quint64 choice;
    int percent;
    QString path, message; // message: the info text of Opened, the reason of Failed
    std::shared_ptr<Result> result;
    std::unique_ptr<GraphScene> scene; // with Ready
  };
  // Called on the worker: queues the news and wakes deliver() when the outbox was empty.
  void post(News news);

  void run();
  void work(const Job &job);
  void freeMaps();
  // Hands a result's map to the freeing thread, after its scene (which shares the map's points)
  // has let go of them.
  void retire(Result &result, std::unique_ptr<GraphScene> scene = nullptr);
  bool stillWanted(quint64 choice) const { return current.load(std::memory_order_relaxed) == choice; }

  std::atomic<quint64> current{0};
  bool building = false; // GUI thread only
  QElapsedTimer sinceChoice; // GUI thread only: started at each build()
  std::unique_ptr<GraphScene> delivering; // GUI thread only: the scene of the result in `ready`

  mutable std::mutex lock; // guards everything below
  std::condition_variable wake;
  bool quitting = false;
  bool hasJob = false;
  Job waiting;
  std::vector<News> outbox;

  std::mutex trashLock; // guards the two below
  std::condition_variable trashWake;
  std::vector<SoundMap> trash;
  bool trashQuitting = false;

  // Last: started once everything above exists.
  std::thread worker;
  std::thread reaper;
};

Q_DECLARE_METATYPE(MapBuilder::Result)
