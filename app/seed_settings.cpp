// trivorn-seed-settings FOLDER [FILE]: gives a first launch somewhere to start. When Trivorn's
// settings store remembers no folder yet, it stores FOLDER (and FILE, a name inside it) as the
// folder and file to open; settings that exist are never changed. Uses QSettings itself, so the
// store is the very one the window reads, wherever the platform keeps it.
#include <cstdio>

#include <QCoreApplication>
#include <QDir>
#include <QSettings>

#include "SettingsKeys.h"

int main(int argc, char *argv[]) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() < 2 || args.size() > 3) {
    std::fprintf(stderr, "usage: trivorn-seed-settings FOLDER [FILE]\n");
    return 2;
  }
  QSettings settings(SettingsKeys::organisation, SettingsKeys::application);
  if (!settings.value(SettingsKeys::baseDir).toString().isEmpty()) return 0;
  settings.setValue(SettingsKeys::baseDir, QDir(args[1]).absolutePath());
  settings.setValue(SettingsKeys::fileName, args.size() == 3 ? args[2] : QString());
  settings.sync();
  if (settings.status() != QSettings::NoError) {
    std::fprintf(stderr, "trivorn-seed-settings: cannot write %s\n", qPrintable(settings.fileName()));
    return 1;
  }
  return 0;
}
