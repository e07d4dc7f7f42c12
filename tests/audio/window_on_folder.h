// The window as the playback tests use it: opened over a folder of test sounds, a file chosen.
#pragma once

#include <memory>
#include <string>

#include <QAction>

#include "MainWindow.h"
#include "../window/window_util.h"

namespace audiotest {

// A new window that starts in `folder` (remembered as its folder, nothing else remembered).
inline std::unique_ptr<MainWindow> windowOver(const std::string &folder) {
  windowutil::remember({{SettingsKeys::baseDir, QString::fromStdString(folder)}});
  return std::unique_ptr<MainWindow>(new MainWindow);
}

// Chooses `name` in the window's file list, as a click does; false when it is not listed.
inline bool chooseFile(MainWindow &window, const char *name) {
  QListWidget *files = window.findChild<QListWidget *>("fileList");
  QListWidgetItem *item = files ? windowutil::itemNamed(files, QString::fromUtf8(name)) : nullptr;
  if (item) files->setCurrentItem(item);
  return item != nullptr;
}

// A new window over `folder` with `name` chosen in its file list, its play action in `play`;
// false when the action or the file is missing.
inline bool openWindowOn(const std::string &folder, const char *name, std::unique_ptr<MainWindow> &window,
                         QAction *&play) {
  window = windowOver(folder);
  play = window->findChild<QAction *>("actionplay");
  return play && chooseFile(*window, name);
}

} // namespace audiotest
