/*
 * Saves part of the chosen sound file to a new file in the background, driven from the File menu.
 * ask shows a file dialog and then an encoding dialog, and passes the chosen name and encoding to
 * save. save builds a saving::SaveRequest from three things: the frame range and channel choice
 * last given to setPart, the source returned by the setSource callback at that moment, and the
 * header type named by the output's extension. It then starts the worker. The worker's progress
 * signal goes to showProgress and its finished signal goes to saveEnded, which puts the action and
 * the status bar back and reports the outcome.
 */
#include "SaveSelection.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QMainWindow>
#include <QStatusBar>

#include "Sound.h"

namespace {

// The encodings as the dialog names them, in saving::Encoding's order.
const char *const encodingLabels[saving::EncodingCount] = {
    QT_TRANSLATE_NOOP("SaveSelection", "8-bit signed"),    QT_TRANSLATE_NOOP("SaveSelection", "8-bit unsigned"),
    QT_TRANSLATE_NOOP("SaveSelection", "16-bit"),          QT_TRANSLATE_NOOP("SaveSelection", "24-bit"),
    QT_TRANSLATE_NOOP("SaveSelection", "32-bit"),          QT_TRANSLATE_NOOP("SaveSelection", "32-bit float"),
    QT_TRANSLATE_NOOP("SaveSelection", "64-bit float"),    QT_TRANSLATE_NOOP("SaveSelection", "\u03bc-law"),
    QT_TRANSLATE_NOOP("SaveSelection", "A-law"),
};

} // namespace

SaveSelection::SaveSelection(QMainWindow *window)
    : QObject(window), window(window), saveAction(tr("Save selection as\u2026"), this), cancelButton(tr("Cancel"))
{
  saveAction.setObjectName(QStringLiteral("actionsaveSelection"));
  saveAction.setStatusTip(tr("Writes the selected part of the sound to a new file"));
  cancelButton.setObjectName(QStringLiteral("cancelSave"));
  // The button is shown and placed in the status bar only while a save runs, from save until
  // saveEnded.
  cancelButton.hide();
  connect(&saveAction, &QAction::triggered, this, &SaveSelection::ask);
  connect(&cancelButton, &QPushButton::clicked, this, &SaveSelection::cancel);
  connect(&worker, &saving::SaveWorker::progress, this, &SaveSelection::showProgress);
  connect(&worker, &saving::SaveWorker::finished, this, &SaveSelection::saveEnded);
}

SaveSelection::~SaveSelection()
{
  // The status bar goes with the window: the button is not its to delete.
  if (cancelButton.parentWidget()) {
    // The button is a member, so it is destroyed with this object; detaching it keeps the status
    // bar from holding a child it would delete a second time.
    window->statusBar()->removeWidget(&cancelButton);
    cancelButton.setParent(nullptr);
  }
}

void SaveSelection::setPart(mus_long_t first, mus_long_t end, saving::ChannelChoice choice)
{
  from = first;
  to = end;
  channel = choice;
}

void SaveSelection::tell(const QString &message) { window->statusBar()->showMessage(message); }

void SaveSelection::ask()
{
  // With no callback set, the source counts as empty and the user is told there is nothing to
  // save.
  const QString source = sourceOf ? sourceOf() : QString();
  if (source.isEmpty()) {
    tell(tr("Nothing to save: choose a sound file first"));
    return;
  }
  // A request made while a save runs is ignored; the action is also disabled for that time.
  if (isSaving()) return;
  // The source's own encoding is the default choice; if the source cannot be opened, the default
  // is 16-bit.
  int sourceEncoding = saving::S16;
  {
    // The Sound is scoped so that the source is closed again before any dialog opens.
    Sound sound;
    if (sound.open(source)) sourceEncoding = saving::defaultEncoding(sound);
  }

  QFileDialog files(window, tr("Save selection as"), QFileInfo(source).path());
  files.setAcceptMode(QFileDialog::AcceptSave);
  files.setNameFilters({tr("WAVE (*.wav)"), tr("AIFF (*.aiff *.aif)"), tr("AIFC (*.aifc)"), tr("CAF (*.caf)"),
                        tr("RF64 (*.rf64)"), tr("Wave64 (*.w64)"), tr("NeXT/Sun (*.au *.snd)"),
                        tr("IRCAM (*.sf)"), tr("NIST (*.nist *.sph)"), tr("Raw samples (*.raw)")});
  files.setDefaultSuffix(QStringLiteral("wav"));
  // For example, a source named song.aiff proposes song-part.wav in the same folder.
  files.selectFile(QFileInfo(source).completeBaseName() + QStringLiteral("-part.wav"));
  if (files.exec() != QDialog::Accepted || files.selectedFiles().isEmpty()) return;
  const QString out = files.selectedFiles().first();

  QDialog choose(window);
  choose.setWindowTitle(tr("Save selection as"));
  QFormLayout form(&choose);
  QComboBox encodings;
  encodings.setObjectName(QStringLiteral("encoding"));
  // The combo's index is the encoding number itself, so the labels must stay in saving::Encoding's
  // order.
  for (int e = 0; e < saving::EncodingCount; e++)
    encodings.addItem(e == sourceEncoding ? tr("%1 (the source's)").arg(tr(encodingLabels[e])) : tr(encodingLabels[e]));
  encodings.setCurrentIndex(sourceEncoding);
  form.addRow(tr("Encoding:"), &encodings);
  QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  form.addRow(&buttons);
  connect(&buttons, &QDialogButtonBox::accepted, &choose, &QDialog::accept);
  connect(&buttons, &QDialogButtonBox::rejected, &choose, &QDialog::reject);
  if (choose.exec() != QDialog::Accepted) return;
  // The file dialog has asked before a name that exists is chosen.
  save(out, encodings.currentIndex(), true);
}

bool SaveSelection::save(const QString &out, int encoding, bool replace)
{
  if (isSaving()) return false;
  // The source is read again at the moment of saving and kept, so saveEnded can name it if reading
  // it fails.
  source = sourceOf ? sourceOf() : QString();
  saving::SaveRequest request;
  request.source = source;
  request.out = out;
  request.from = from;
  request.to = to;
  request.channel = channel;
  request.headerType = saving::headerTypeForName(out);
  request.encoding = encoding;
  request.replace = replace;
  if (source.isEmpty()) {
    tell(tr("Nothing to save: choose a sound file first"));
    return false;
  }
  // A negative header type means the extension names no type the writer knows; nothing is started.
  if (request.headerType < 0) {
    tell(tr("%1 was not saved: its extension names no sound file type Trivorn writes").arg(QFileInfo(out).fileName()));
    return false;
  }
  // The target is set before the worker starts, because showProgress and saveEnded name it.
  target = out;
  worker.start(request);
  saveAction.setEnabled(false);
  // addPermanentWidget reparents the button to the status bar; saveEnded removes it again.
  window->statusBar()->addPermanentWidget(&cancelButton);
  cancelButton.show();
  // Shows 0% at once, before the worker reports anything.
  showProgress(0);
  return true;
}

void SaveSelection::showProgress(int percent)
{
  // Progress that arrives when no save is running leaves the status bar alone.
  if (isSaving()) tell(tr("Saving %1... %2%").arg(QFileInfo(target).fileName()).arg(percent));
}

void SaveSelection::saveEnded()
{
  // The button comes out of the status bar first, so the next save can add it again.
  window->statusBar()->removeWidget(&cancelButton);
  cancelButton.hide();
  saveAction.setEnabled(true);
  const saving::SaveResult &r = worker.result();
  const QString name = QFileInfo(target).fileName();
  if (r.ok)
    tell(tr("Saved %1: %2 frames, %3 channel(s), %4, %5")
             .arg(name)
             .arg(r.frames)
             .arg(r.chans)
             .arg(QString::fromLatin1(mus_header_type_name(r.headerType)), QString::fromLatin1(mus_sample_type_name(r.sampleType))));
  else if (r.cancelled)
    tell(tr("Saving %1 cancelled: nothing was written").arg(name));
  else
    tell(tr("%1 could not be saved: %2").arg(r.sourceFailed ? QFileInfo(source).fileName() : name, r.message.trimmed()));
  // Emitted after the status bar has the outcome, so listeners may replace the message.
  emit finished(r.ok);
}
