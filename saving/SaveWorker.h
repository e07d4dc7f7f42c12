// Saves a sound on a worker thread of its own: saveSound with its progress sent to the thread
// that owns the worker (the window's), and a cancel that leaves nothing under OUT's name.
#pragma once

#include <atomic>

#include <QObject>
#include <QThread>

#include "SaveSound.h"

namespace saving {

class SaveWorker : public QObject
{
  Q_OBJECT

public:
  explicit SaveWorker(QObject *parent = nullptr);
  // Cancels a save still running and waits for its thread.
  ~SaveWorker() override;

  // Starts saving (request's cancel and progress are the worker's own); false while a save runs.
  bool start(SaveRequest request);
  bool isRunning() const { return running; }
  // Asks the running save to stop; finished() follows, with a cancelled result.
  void cancel() { cancelFlag = true; }
  // Waits for a running save's thread to end (finished() is still delivered by the event loop).
  void wait();
  // What the last save that finished did.
  const SaveResult &result() const { return last; }

signals:
  void progress(int percent);
  // The save ended (done, failed or cancelled): result() says which.
  void finished();

private:
  void threadEnded();

  QThread *thread = nullptr;   // the running save's thread (owned), null when none
  std::atomic<bool> cancelFlag{false};
  bool running = false;
  SaveResult last;
  SaveResult pending;          // written by the thread, taken when it has ended
};

} // namespace saving
