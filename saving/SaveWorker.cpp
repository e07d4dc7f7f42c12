/*
 * Runs saveSound on a QThread made for each save. The thread writes its result into pending; when
 * the thread's finished signal reaches this object's thread, threadEnded copies pending into last.
 */
#include "SaveWorker.h"

namespace saving {

SaveWorker::SaveWorker(QObject *parent) : QObject(parent) {}

SaveWorker::~SaveWorker()
{
  cancel();
  if (thread) {
    thread->wait();
    delete thread;
  }
}

bool SaveWorker::start(SaveRequest request)
{
  if (running) return false;
  cancelFlag = false;
  request.cancel = &cancelFlag;
  // Emitted on the saving thread; delivered on this object's thread.
  request.progress = [this](int percent) { emit progress(percent); };
  running = true;
  // The lambda takes the request by value, so it stays whole for the thread's whole run.
  thread = QThread::create([this, request] { pending = saveSound(request); });
  connect(thread, &QThread::finished, this, &SaveWorker::threadEnded);
  thread->start();
  return true;
}

void SaveWorker::wait()
{
  if (thread) thread->wait();
}

void SaveWorker::threadEnded()
{
  if (!thread) return;
  thread->wait();
  delete thread;
  thread = nullptr;
  last = pending;
  running = false;
  emit finished();
}

} // namespace saving
