#include "RecentFiles.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QSettings>

#include "SettingsKeys.h"

RecentFiles::RecentFiles(QMenu *menu, QObject *parent) : QObject(parent), menu(menu) { rebuild(); }

void RecentFiles::load(const QSettings &settings) {
  list.clear();
  // Anything but absolute paths (written by hand, or by something else) is passed over.
  for (const QString &path : settings.value(SettingsKeys::recentFiles).toStringList())
    if (QFileInfo(path).isAbsolute() && !list.contains(path) && list.size() < most) list << path;
  rebuild();
}

void RecentFiles::save(QSettings &settings) const { settings.setValue(SettingsKeys::recentFiles, list); }

void RecentFiles::add(const QString &path) {
  list.removeAll(path);
  list.prepend(path);
  while (list.size() > most) list.removeLast();
  rebuild();
}

void RecentFiles::remove(const QString &path) {
  list.removeAll(path);
  rebuild();
}

void RecentFiles::rebuild() {
  menu->clear();
  if (list.isEmpty()) {
    menu->addAction(tr("No recent files"))->setEnabled(false);
    return;
  }
  for (int i = 0; i < list.size(); i++) {
    const QString path = list.at(i);
    const QFileInfo info(path);
    // The name first, then its folder: the same name in two folders is told apart.
    QAction *a = menu->addAction(tr("&%1 %2 \u2014 %3").arg(i + 1).arg(info.fileName(), QDir::toNativeSeparators(info.path())));
    a->setData(path);
    a->setToolTip(tr("Open %1 again").arg(QDir::toNativeSeparators(path)));
    connect(a, &QAction::triggered, this, [this, path] { emit chosen(path); });
  }
}
