// DelaySuggester: the delay suggested for a part of a sound file (the first minimum of the
// average mutual information, analysis/), computed on a worker thread of its own, beside the
// map builder's, which opens the file with a Sound of its own. The latest request wins: one
// that is no longer current is not delivered. Results arrive on the suggester's (GUI) thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <QObject>
#include <QString>

#include "DelaySuggestion.h"
#include "SoundPart.h"

class DelaySuggester : public QObject {
  Q_OBJECT

public:
  explicit DelaySuggester(QObject *parent = nullptr);
  ~DelaySuggester() override;

  // Suggests a delay for the part of the file at path: its chosen channel, or mid for every
  // channel of a sound of two or more (mapper::readSuggestionSamples), at most
  // mapper::kSuggestionSamples samples from the middle of the range.
  void suggest(const QString &path, const mapper::SoundPart &part);
  // Drops the current request.
  void cancel();

signals:
  // The suggestion for the latest request; text tells it for the status bar.
  void suggested(const analysis::DelaySuggestion &suggestion, const QString &text);
  void failed(const QString &message);

private:
  void run();

  std::atomic<quint64> current{0};
  std::mutex lock; // guards the four below
  std::condition_variable wake;
  bool quitting = false;
  bool hasJob = false;
  QString path;
  mapper::SoundPart part;
  std::thread worker; // last: started once everything above exists
};

Q_DECLARE_METATYPE(analysis::DelaySuggestion)
