// File > Export video...: asks where (the name's extension picks MP4, WebM or Matroska) and at
// which size, frame rate and turn, then writes a video of the graph of the current part with its
// sound on a worker thread: the map as the graph shows it (its options and camera), the trail of
// the last moments heard (View > Trail; 100 ms when off), picture and sound in step. Its progress,
// the time left and a Cancel button are in the status bar; a cancelled or failed export leaves no
// file under the chosen name.
#pragma once

#include <atomic>
#include <functional>
#include <thread>

#include <QAction>
#include <QElapsedTimer>
#include <QObject>
#include <QProgressBar>
#include <QPushButton>
#include <QString>

#include "GraphFrames.h"
#include "SoundPart.h"

class QMainWindow;

class VideoExporter : public QObject {
  Q_OBJECT

public:
  explicit VideoExporter(QMainWindow *window);
  // A running export is cancelled and waited for.
  ~VideoExporter() override;

  QAction *action() { return &exportAction; }

  // What is exported, asked for when the action is chosen: the file, its part (range, channel,
  // delay) and the graph's look (options, camera, trail).
  struct Source {
    QString path;
    mapper::SoundPart part;
    video::GraphLook look;
  };
  void setSource(std::function<Source()> source) { sourceOf = std::move(source); }

  // Asks for the name and the video's size, rate and turn, then exports (the action).
  void ask();
  // Exports to out with `look` (its size, fps and spin as chosen). False when it could not start
  // (the status bar says why); the outcome follows in finished().
  bool exportTo(const QString &out, const Source &source);
  bool isExporting() const { return worker.joinable(); }
  void cancel() { cancelFlag = true; }
  // Waits for a running export's thread (finished() is still delivered by the event loop).
  void wait();

signals:
  void finished(bool ok, const QString &message);

private:
  void run(QString out, Source source);
  void showProgress(long long done, long long total);
  void ended(bool ok, bool cancelled, const QString &message);
  void tell(const QString &message);

  QMainWindow *window;
  QAction exportAction;
  QPushButton cancelButton;
  QProgressBar bar;
  std::function<Source()> sourceOf;
  std::thread worker;
  std::atomic<bool> cancelFlag{false};
  QString target;
  QElapsedTimer clock;
};
