/*
 * Checks folders for listing and picks fallbacks: nearestListable() climbs parents until
 * isListable() accepts one, and examples() returns the first listable candidate place.
 */
#include "Folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace Folders {

bool isListable(const QString &path) {
  const QFileInfo info(path);
  return info.isDir() && info.isReadable() && info.isExecutable();
}

QString nearestListable(const QString &path) {
  if (isListable(path)) return path;
  // From /a/b/c the walk tries /a/b, then /a, then /. The root is its own parent, which ends the
  // loop.
  QString p = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
  for (;;) {
    const QString parent = QFileInfo(p).path();
    if (parent == p) break;
    p = parent;
    if (isListable(p)) return p;
  }
  return QDir::homePath();
}

QString examples() {
  const QStringList places = {
      QCoreApplication::applicationDirPath() + QStringLiteral("/../share/trivorn/examples"),
      QStringLiteral("/usr/share/trivorn/examples"),
#ifdef TRIVORN_SOURCE_EXAMPLES
      QStringLiteral(TRIVORN_SOURCE_EXAMPLES),
#endif
  };
  for (const QString &place : places)
    if (isListable(place)) return QDir::cleanPath(QFileInfo(place).absoluteFilePath());
  return QString();
}

} // namespace Folders
