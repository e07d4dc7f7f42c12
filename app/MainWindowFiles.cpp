// The main window's ways to files and folders beyond its two lists: File -> Open..., Open
// folder..., Recent and Quit, the folder watch that keeps the lists true, and the title naming
// the chosen file.
#include "MainWindow.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QListWidget>
#include <QSignalBlocker>
#include <QStatusBar>

#include "Folders.h"
#include "RecentFiles.h"
#include "SoundFileNames.h"
#include "ui_MainWindow.h"

void MainWindow::openPath(const QString &path) {
  const QFileInfo info(path);
  if (!info.exists()) {
    // A recent file that has gone since: said, and no longer offered.
    recent->remove(path);
    statusBar()->showMessage(tr("%1 is no longer there").arg(QDir::toNativeSeparators(path)));
    return;
  }
  if (info.isDir()) {
    enterFolder(info.absoluteFilePath());
    return;
  }
  enterFolder(info.absolutePath());
  if (QFileInfo(baseDir) != QFileInfo(info.absolutePath())) return;  // its folder cannot be listed
  // Chosen in the list when the list offers it, and opened once either way, as at start.
  markChosen(info.fileName());
  on_fileList_currentTextChanged(info.fileName());
}

void MainWindow::enterFolder(const QString &folder) {
  if (!Folders::isListable(folder)) {
    statusBar()->showMessage(tr("%1 cannot be listed").arg(QDir::toNativeSeparators(folder)));
    return;
  }
  dir.setPath(folder);
  baseDir = dir.absolutePath();
  updateFileDirList();
}

void MainWindow::on_actionopen_triggered() {
  QFileDialog dialog(this, tr("Open sound file"), baseDir);
  dialog.setObjectName(QStringLiteral("openDialog"));
  dialog.setFileMode(QFileDialog::ExistingFile);
  // The kinds the file list shows first, then every kind Trivorn reads, then anything.
  const QString listed = ui->actionallSoundFiles->isChecked() ? SoundFileNames::all().join(' ')
                                                              : SoundFileNames::standard().join(' ');
  QStringList filters{tr("Listed sound files (%1)").arg(listed)};
  if (!ui->actionallSoundFiles->isChecked()) filters << tr("All sound files (%1)").arg(SoundFileNames::all().join(' '));
  filters << tr("All files (*)");
  dialog.setNameFilters(filters);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  openPath(dialog.selectedFiles().first());
}

void MainWindow::on_actionopenFolder_triggered() {
  // The dialog's line takes a typed folder as well as a chosen one.
  QFileDialog dialog(this, tr("Open folder"), baseDir);
  dialog.setObjectName(QStringLiteral("openFolderDialog"));
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  openPath(dialog.selectedFiles().first());
}

void MainWindow::on_actionquit_triggered() { close(); }

void MainWindow::watchFolder() {
  const QStringList watched = folderWatch.directories();
  if (watched == QStringList{baseDir}) return;
  if (!watched.isEmpty()) folderWatch.removePaths(watched);
  folderWatch.addPath(baseDir);
}

void MainWindow::folderChanged() {
  // The folder itself has gone (or can no longer be read): its nearest listable parent instead.
  if (!Folders::isListable(baseDir)) {
    enterFolder(Folders::nearestListable(baseDir));
    return;
  }
  // Listed again: the chosen file stays chosen (and is not opened again) while it is there; the
  // info and the graph stay as they are.
  const QString chosen = fileName;
  {
    const QSignalBlocker quiet(ui->fileList);
    updateFileDirList();
    markChosen(chosen);
  }
  fileName = chosen;
}

void MainWindow::updateTitle() {
  setWindowTitle(fileName.isEmpty() ? tr("Trivorn") : tr("%1 \u2014 Trivorn").arg(fileName));
}
