/*
 * Exports a video of the graph with its sound on a std::thread of its own. ask gathers the output
 * name, picture size, picture rate and camera turn in two dialogs and passes them to exportTo.
 * exportTo rejects bad names and sizes, puts a progress bar and a Cancel button in the status bar,
 * and starts run. run maps the chosen part, renders the pictures and writes the file. It shares
 * only cancelFlag with the GUI thread and posts its progress and its outcome back through queued
 * calls. ended joins the thread before anything else, restores the status bar and emits finished.
 * The destructor cancels and joins as well, so the thread never outlives this object.
 */
#include "VideoExporter.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QMainWindow>
#include <QProgressBar>
#include <QStatusBar>

#include "ErrorCapture.h"
#include "MapBuild.h"
#include "Sound.h"
#include "SoundMap.h"
#include "VideoExport.h"
#include "VideoWriter.h"

VideoExporter::VideoExporter(QMainWindow *window)
    : QObject(window), window(window), exportAction(tr("Export video\u2026"), this), cancelButton(tr("Cancel")) {
  exportAction.setObjectName(QStringLiteral("actionexportVideo"));
  exportAction.setToolTip(tr("A video of the graph moving with the sound, with its sound (MP4, WebM or Matroska)"));
  cancelButton.setObjectName(QStringLiteral("cancelVideo"));
  cancelButton.hide();
  bar.setObjectName(QStringLiteral("videoProgress"));
  // The range 0..1000 gives the bar tenths of a percent.
  bar.setRange(0, 1000);
  bar.setMaximumWidth(160);
  bar.hide();
  connect(&exportAction, &QAction::triggered, this, &VideoExporter::ask);
  connect(&cancelButton, &QPushButton::clicked, this, &VideoExporter::cancel);
}

VideoExporter::~VideoExporter() {
  // Cancelling first makes run stop at its next check, so the join below does not wait for a whole
  // export.
  cancel();
  wait();
  // The status bar goes with the window: the button and the bar are not its to delete.
  for (QWidget *w : {static_cast<QWidget *>(&cancelButton), static_cast<QWidget *>(&bar)})
    if (w->parentWidget()) {
      window->statusBar()->removeWidget(w);
      w->setParent(nullptr);
    }
}

void VideoExporter::wait() {
  // The joinable check lets wait be called when no thread was started or when it was already
  // joined.
  if (worker.joinable()) worker.join();
}

void VideoExporter::tell(const QString &message) { window->statusBar()->showMessage(message); }

void VideoExporter::ask() {
  // With no callback set, the source's path is empty and nothing is exported.
  const Source source = sourceOf ? sourceOf() : Source();
  if (source.path.isEmpty()) {
    tell(tr("Nothing to export: choose a sound file first"));
    return;
  }
  if (isExporting()) return;
  QFileDialog files(window, tr("Export video"), QFileInfo(source.path).path());
  files.setAcceptMode(QFileDialog::AcceptSave);
  files.setNameFilters({tr("MP4 video, H.264 and AAC (*.mp4)"), tr("WebM video, VP9 and Opus (*.webm)"),
                        tr("Matroska video, H.264 and FLAC (*.mkv)")});
  files.setDefaultSuffix(QStringLiteral("mp4"));
  files.selectFile(QFileInfo(source.path).completeBaseName() + QStringLiteral(".mp4"));
  if (files.exec() != QDialog::Accepted || files.selectedFiles().isEmpty()) return;
  const QString out = files.selectedFiles().first();

  QDialog choose(window);
  choose.setWindowTitle(tr("Export video"));
  QFormLayout form(&choose);
  QComboBox sizes, rates, spins;
  sizes.setObjectName(QStringLiteral("videoSize"));
  for (const QSize s : {QSize(1280, 720), QSize(1920, 1080), QSize(854, 480), QSize(720, 720)})
    sizes.addItem(tr("%1 \u00d7 %2").arg(s.width()).arg(s.height()), s);
  rates.setObjectName(QStringLiteral("videoRate"));
  for (int fps : {30, 25, 24, 60}) rates.addItem(tr("%1 a second").arg(fps), fps);
  spins.setObjectName(QStringLiteral("videoSpin"));
  // A turn of 0 degrees a second keeps the camera still.
  spins.addItem(tr("Still"), 0.0);
  for (double d : {10.0, 20.0, 45.0}) spins.addItem(tr("Turning %1\u00b0 a second").arg(d), d);
  form.addRow(tr("Size:"), &sizes);
  form.addRow(tr("Pictures:"), &rates);
  form.addRow(tr("Camera:"), &spins);
  QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  form.addRow(&buttons);
  connect(&buttons, &QDialogButtonBox::accepted, &choose, &QDialog::accept);
  connect(&buttons, &QDialogButtonBox::rejected, &choose, &QDialog::reject);
  if (choose.exec() != QDialog::Accepted) return;
  // Only size, rate and turn are replaced; the rest of the source's look is kept.
  Source chosen = source;
  chosen.look.size = sizes.currentData().toSize();
  chosen.look.fps = rates.currentData().toInt();
  chosen.look.spinDegreesPerSecond = spins.currentData().toDouble();
  exportTo(out, chosen);
}

bool VideoExporter::exportTo(const QString &out, const Source &source) {
  if (isExporting()) return false;
  if (source.path.isEmpty()) {
    tell(tr("Nothing to export: choose a sound file first"));
    return false;
  }
  if (!video::containerOf(out.toStdString())) {
    tell(tr("%1 was not exported: its extension names none of MP4, WebM or Matroska").arg(QFileInfo(out).fileName()));
    return false;
  }
  // An empty string means the size is acceptable.
  const std::string sizeWhy = video::sizeProblem(source.look.size.width(), source.look.size.height());
  if (!sizeWhy.empty()) {
    tell(tr("%1 was not exported: %2").arg(QFileInfo(out).fileName(), QString::fromStdString(sizeWhy)));
    return false;
  }
  target = out;
  // Cleared before the thread starts, so a cancel left over from the last export cannot stop this
  // one.
  cancelFlag = false;
  exportAction.setEnabled(false);
  window->statusBar()->addPermanentWidget(&bar);
  window->statusBar()->addPermanentWidget(&cancelButton);
  bar.setValue(0);
  bar.show();
  cancelButton.show();
  // The clock feeds both the time-left estimate and the elapsed time reported at the end.
  clock.start();
  tell(tr("Exporting %1: mapping the sound\u2026").arg(QFileInfo(out).fileName()));
  // out and source are copied into the thread. worker must not be joinable here, because assigning
  // over a joinable std::thread ends the program; ended and the destructor join it.
  worker = std::thread([this, out, source] { run(out, source); });
  return true;
}

// On the worker: the map of the part, then the pictures and the sound, as trivorn-info --video.
void VideoExporter::run(QString out, Source source) {
  ErrorCapture errors;
  bool ok = false, cancelled = false;
  QString message;
  // finish reads ok, cancelled and message by reference, so each return posts the values set just
  // before it. The posted lambda copies them, because run's locals are gone by the time the GUI
  // thread runs it.
  auto finish = [&] {
    QMetaObject::invokeMethod(this, [this, ok, cancelled, message] { ended(ok, cancelled, message); },
                              Qt::QueuedConnection);
  };
  Sound sound, heard;
  if (!sound.open(source.path)) {
    message = errors.message().trimmed();
    // When the reader reported nothing, a plain message naming the file is used.
    if (message.isEmpty()) message = tr("%1 cannot be read").arg(QFileInfo(source.path).fileName());
    return finish();
  }
  const mapper::SoundPart part = mapper::resolvePart(source.part, sound.frames, sound.chans);
  // The end is cut at the sound's length. A part from 44100 to 200000 of a 100000-frame sound
  // gives 55900 frames.
  const long long frames = std::min<long long>(part.to, sound.frames) - part.from;
  // This check happens before the writer is opened, so a part too short for one picture never
  // creates the output.
  if (video::pictureCount(frames, sound.srate, source.look.fps) < 1) {
    message = tr("the part is shorter than one picture");
    return finish();
  }
  video::VideoWriter writer;
  std::string why;
  if (!writer.open(out.toStdString(),
                   video::settingsFor(sound, source.look.size.width(), source.look.size.height(), source.look.fps),
                   &why)) {
    message = QString::fromStdString(why);
    return finish();
  }
  SoundMap map;
  // The callback returns false once a cancel is asked for, which stops the mapping.
  const bool mapped = mapper::buildSoundMap(sound, map, part, [this](long long) { return !cancelFlag.load(); });
  if (!mapped) {
    // The writer was already opened, so it is told to cancel rather than being left with a partial
    // file.
    writer.cancel();
    cancelled = cancelFlag.load();
    // A cancel carries no message; ended words it by itself.
    message = cancelled ? QString() : errors.message().trimmed();
    return finish();
  }
  GraphScene scene;
  scene.prepare(map);
  scene.setColourBy(source.look.options.colourBy);
  // The sound track from the range's start, and the trail's own reader, which seeks.
  sound.close();
  if (!sound.open(source.path) || !heard.open(source.path)) {
    writer.cancel();
    message = errors.message().trimmed();
    return finish();
  }
  // The pictures read the sound through heard, so exportVideo can read sound straight through for
  // the sound track.
  video::GraphFrames pictures(scene, source.look, heard, part);
  video::ExportRequest request;
  request.writer = &writer;
  request.frames = &pictures;
  request.fps = source.look.fps;
  request.cancel = &cancelFlag;
  request.progress = [this](long long done, long long total) {
    // Progress is posted to the GUI thread, where the widgets live.
    QMetaObject::invokeMethod(this, [this, done, total] { showProgress(done, total); }, Qt::QueuedConnection);
  };
  const video::ExportResult result = video::exportVideo(sound, part, request);
  ok = result.ok;
  cancelled = result.cancelled;
  message = QString::fromStdString(result.message);
  finish();
}

void VideoExporter::showProgress(long long done, long long total) {
  if (!isExporting() || total <= 0) return;
  // For example, 30 of 900 pictures gives 33, that is 3.3%.
  bar.setValue(static_cast<int>(1000 * done / total));
  const double elapsed = clock.elapsed() / 1000.0;
  // Time left is the elapsed time scaled by the pictures still to do over those done. With 12 s
  // elapsed and 300 of 1200 done, that is 36 s, shown as "0:36". Before the first picture there is
  // no estimate.
  const qint64 left = done > 0 ? static_cast<qint64>(elapsed * double(total - done) / double(done) + 0.5) : -1;
  QString text = tr("Exporting %1: picture %2 of %3").arg(QFileInfo(target).fileName()).arg(done).arg(total);
  if (left >= 0) text += tr(", about %1:%2 left").arg(left / 60).arg(left % 60, 2, 10, QLatin1Char('0'));
  tell(text);
}

void VideoExporter::ended(bool ok, bool cancelled, const QString &message) {
  // finish is run's last step, so this join returns at once or after a very short wait.
  wait();
  window->statusBar()->removeWidget(&bar);
  window->statusBar()->removeWidget(&cancelButton);
  bar.hide();
  cancelButton.hide();
  exportAction.setEnabled(true);
  const QString name = QFileInfo(target).fileName();
  QString said;
  if (ok)
    said = tr("Exported %1 in %2 s").arg(name).arg(clock.elapsed() / 1000.0, 0, 'f', 1);
  else if (cancelled)
    said = tr("Exporting %1 cancelled: nothing was written").arg(name);
  else
    said = tr("%1 could not be exported: %2").arg(name, message);
  tell(said);
  // The emitted text is the same one the status bar shows.
  emit finished(ok, said);
}
