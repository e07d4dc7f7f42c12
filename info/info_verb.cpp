// trivorn-info FILE...: the info text the window shows, for each file.
#include "Verbs.h"

#include <cstdio>

#include <QByteArray>

namespace info {

int printInfo(Sound &sound, const std::vector<const char *> &files)
{
  int status = 0;
  bool first = true;
  for (const char *file : files) {
    if (!openFile(sound, file)) {
      reportFailure(file);
      status = 1;
      continue;
    }
    const QByteArray text = sound.asString().toLocal8Bit();
    sound.close();
    if (!first) fputc('\n', stdout);
    first = false;
    fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stdout);
    printMessages(file);
  }
  return status;
}

} // namespace info
