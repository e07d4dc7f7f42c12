/*
 * Computes delay suggestions on one worker thread: suggest and cancel bump the request counter
 * `current` and set or clear the single pending job under the lock, and the worker takes the
 * latest job, reads its samples, analyses them and posts the result back to the suggester's
 * thread. A result is delivered only while `current` still equals the value taken with its job.
 */
#include "DelaySuggester.h"

#include <vector>

#include <QMetaObject>

#include "ErrorCapture.h"
#include "Sound.h"

DelaySuggester::DelaySuggester(QObject *parent) : QObject(parent), worker([this] { run(); }) {
  qRegisterMetaType<analysis::DelaySuggestion>();
}

DelaySuggester::~DelaySuggester() {
  // Bumping first makes any job in flight stale, so nothing is delivered while quitting; join then
  // waits for that job to end.
  current.fetch_add(1);
  {
    std::lock_guard<std::mutex> hold(lock);
    quitting = true;
  }
  wake.notify_all();
  worker.join();
}

void DelaySuggester::suggest(const QString &p, const mapper::SoundPart &asked) {
  current.fetch_add(1);
  {
    std::lock_guard<std::mutex> hold(lock);
    path = p;
    part = asked;
    hasJob = true;
  }
  wake.notify_all();
}

void DelaySuggester::cancel() {
  current.fetch_add(1);
  std::lock_guard<std::mutex> hold(lock);
  hasJob = false;
}

void DelaySuggester::run() {
  for (;;) {
    QString jobPath;
    mapper::SoundPart jobPart;
    quint64 choice;
    {
      std::unique_lock<std::mutex> hold(lock);
      wake.wait(hold, [this] { return quitting || hasJob; });
      if (quitting) return;
      hasJob = false;
      jobPath = path;
      jobPart = part;
      // Read under the same lock as the job, so any later suggest or cancel changes `current`
      // after this value.
      choice = current.load();
    }
    Sound sound;
    ErrorCapture errors;
    std::vector<double> samples;
    bool read = false;
    if (sound.open(jobPath)) {
      const mapper::SoundPart resolved = mapper::resolvePart(jobPart, sound.frames, sound.chans);
      read = mapper::readSuggestionSamples(sound, resolved, mapper::kSuggestionSamples, samples);
      sound.close();
    }
    const QString failure = read ? QString() : (errors.message().isEmpty() ? tr("cannot read %1").arg(jobPath) : errors.message());
    analysis::DelaySuggestion s;
    if (read && current.load() == choice) s = analysis::suggestDelay(samples.data(), samples.size());
    if (current.load() != choice) continue;
    const QString text = QString::fromStdString(analysis::describe(s));
    // Checked again on the suggester's thread, since a newer request may arrive between posting
    // and delivery.
    QMetaObject::invokeMethod(this, [this, choice, read, s, text, failure] {
      if (current.load() != choice) return;
      if (read)
        emit suggested(s, text);
      else
        emit failed(failure);
    }, Qt::QueuedConnection);
  }
}
