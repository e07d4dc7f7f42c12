// Small helpers of the window tests: a named child of the window, and the settings store as the
// window will find it at its next start or left it at its end.
#pragma once

#include <QObject>
#include <QSettings>
#include <QVariant>

#include "SettingsKeys.h"

template <typename T> T *child(QObject *window, const char *name) {
  T *c = window->findChild<T *>(QString::fromLatin1(name));
  if (!c) qWarning("no %s named %s", T::staticMetaObject.className(), name);
  return c;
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
