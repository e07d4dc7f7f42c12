// The window as the playback tests use it: opened over a folder of test sounds, a file chosen.
#pragma once

#include <memory>
#include <string>

#include <QListWidget>
#include <QSettings>

#include "MainWindow.h"
#include "SettingsKeys.h"

namespace audiotest {

// A new window that starts in `folder` (remembered as its folder, nothing else remembered).
inline std::unique_ptr<MainWindow> windowOver(const std::string &folder) {
  {
    QSettings s(SettingsKeys::organisation, SettingsKeys::application);
    s.clear();
    s.setValue(SettingsKeys::baseDir, QString::fromStdString(folder));
  }
  return std::unique_ptr<MainWindow>(new MainWindow);
}

// Chooses `name` in the window's file list, as a click does; false when it is not listed.
inline bool chooseFile(MainWindow &window, const char *name) {
  QListWidget *files = window.findChild<QListWidget *>("fileList");
  if (!files) return false;
  const QList<QListWidgetItem *> found = files->findItems(name, Qt::MatchExactly);
  if (found.isEmpty()) return false;
  files->setCurrentItem(found.first());
  return true;
}

} // namespace audiotest
