// What the window tests share: finding the window's parts by object name, the file list's texts,
// the settings store the next window starts from, and points compared as a set.
#pragma once

#include <algorithm>
#include <string>

#include <QCoreApplication>
#include <QList>
#include <QListWidget>
#include <QSettings>
#include <QString>
#include <QVariant>
#include <QVector>

#include <QTest>

#include "MapBuilder.h"
#include "SettingsKeys.h"

namespace windowutil {

inline QString toQ(const std::string &s) { return QString::fromStdString(s); }

template <typename T> T *child(QObject *window, const char *name) {
  T *c = window->findChild<T *>(QString::fromLatin1(name));
  if (!c) qWarning("no %s named %s", T::staticMetaObject.className(), name);
  return c;
}

inline QStringList items(QListWidget *list) {
  QStringList texts;
  for (int i = 0; i < list->count(); i++) texts << list->item(i)->text();
  return texts;
}

inline QListWidgetItem *itemNamed(QListWidget *list, const QString &text) {
  const QList<QListWidgetItem *> found = list->findItems(text, Qt::MatchExactly);
  return found.isEmpty() ? nullptr : found.first();
}

// Writes what the window will find in its settings store at its next start.
inline void remember(const QVariantMap &values) {
  QSettings s(SettingsKeys::organisation, SettingsKeys::application);
  s.clear();
  for (auto it = values.begin(); it != values.end(); ++it) s.setValue(it.key(), it.value());
}

inline QVariant stored(const char *key) {
  QSettings s(SettingsKeys::organisation, SettingsKeys::application);
  return s.value(key);
}

// Waits until the window's map builder has delivered (or given up on) the current choice.
inline bool mapSettled(QObject *window) {
  auto *builder = window->findChild<MapBuilder *>(QStringLiteral("mapBuilder"));
  if (!builder) return false;
  // Generous: the machine may be busy with other work.
  for (int waited = 0; builder->isBuilding() && waited < 60000; waited += 10) QTest::qWait(10);
  // The hand-over runs on the event loop: let anything already queued arrive too.
  QCoreApplication::processEvents();
  return !builder->isBuilding();
}

// Points compared as a set: points of equal count may come in any order.
inline QVector<QList<double>> sorted(QVector<QList<double>> points) {
  std::sort(points.begin(), points.end());
  return points;
}

} // namespace windowutil
