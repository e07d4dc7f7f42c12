// Trivorn: one window that turns a sound file into a 3D recurrence graph.
#include "CommandLine.h"
#include "MainWindow.h"

#include <cstdio>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <QApplication>
#include <QStringList>

#include "mus.h"

namespace {

QStringList rawArguments(int argc, char *argv[]) {
  QStringList args;
  for (int i = 0; i < argc; i++) args << QString::fromLocal8Bit(argv[i]);
  return args;
}

void print(std::FILE *to, const QString &text) {
  std::fputs(text.toLocal8Bit().constData(), to);
  std::fflush(to);
}

// Answers --help and --version; returns -1 when the program is to go on.
int answered(const CommandLine &c) {
  switch (c.action) {
  case CommandLine::Help:
    print(stdout, CommandLine::usageText());
    return 0;
  case CommandLine::Version:
    print(stdout, CommandLine::versionText());
    return 0;
  case CommandLine::Fail:
    print(stderr, QString("trivorn: %1\n").arg(c.message) + CommandLine::usageHint());
    return c.exitCode;
  case CommandLine::Run:
    break;
  }
  return -1;
}

// The library's messages on standard error, one line each: its own handler writes them with no
// line break, run together.
void oneLine(int, char *message) {
  if (!message) return;
  QByteArray line(message);
  line.replace('\n', ' ');
  std::fprintf(stderr, "trivorn: %s\n", line.trimmed().constData());
  std::fflush(stderr);
}

} // namespace

int main(int argc, char *argv[]) {
#if defined(__GLIBC__)
  // A map is millions of small blocks, built on the map builder's worker and freed on its freeing
  // thread. glibc keeps small freed blocks unmerged ("fast bins") and merges all of them the next
  // time a larger block is asked for in the same arena: after a big map had been freed, that was
  // a pause of a few hundred milliseconds in the worker's next open, where no stop question
  // reaches it. Without fast bins every block is merged as it is freed, on the freeing thread;
  // building took no longer. Made here, once, because it holds for the whole process.
  mallopt(M_MXFAST, 0);
#endif
  // Help and the version need no display: answered before the application object connects to one.
  const CommandLine early = CommandLine::parse(rawArguments(argc, argv));
  if (early.action == CommandLine::Help || early.action == CommandLine::Version) return answered(early);

  QApplication a(argc, argv);
  // Read again without the options Qt took for itself.
  const CommandLine command = CommandLine::parse(QCoreApplication::arguments());
  const int code = answered(command);
  if (code >= 0) return code;

  // Installed after the library's own, which it sets when it starts.
  mus_sound_initialize();
  mus_error_set_handler(oneLine);
  MainWindow w(nullptr, command.path);
  w.show();
  return a.exec();
}
