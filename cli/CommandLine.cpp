/*
 * Turns the argument list into one CommandLine. A help option wins over everything before "--",
 * then a version option does; otherwise each remaining argument is a path. At most one path is
 * accepted, and it must exist; it is then made absolute and clean. Misuse fails with exit code 2,
 * a missing path with 1.
 */
#include "CommandLine.h"

#include <QDir>
#include <QFileInfo>

namespace {

bool isHelp(const QString &a) { return a == "--help" || a == "-h"; }
bool isVersion(const QString &a) { return a == "--version"; }

CommandLine failure(const QString &message, int exitCode) {
  CommandLine c;
  c.action = CommandLine::Fail;
  c.message = message;
  c.exitCode = exitCode;
  return c;
}

} // namespace

CommandLine CommandLine::parse(const QStringList &arguments) {
  const QStringList args = arguments.mid(1);
  // indexOf gives -1 when there is no "--", and then every argument counts as an option. Example:
  // ["prog", "-x", "--", "-a"] gives end 1 and options ["-x"].
  const int end = args.indexOf("--");
  const QStringList options = args.mid(0, end < 0 ? args.size() : end);

  // Asking for help is never an error, whatever else is on the line.
  CommandLine c;
  for (const QString &a : options) {
    if (isHelp(a)) {
      c.action = Help;
      return c;
    }
  }
  for (const QString &a : options) {
    if (isVersion(a)) {
      c.action = Version;
      return c;
    }
  }

  QStringList paths;
  for (int i = 0; i < args.size(); i++) {
    const QString &a = args[i];
    // Only the first "--" is skipped: a later "--", and any name starting with "-" after the
    // first, becomes a path.
    if (i == end) continue;
    // A lone "-" is a name here, not standard input: the window reads files.
    if ((end < 0 || i < end) && a.startsWith('-') && a != "-")
      return failure(QString("unknown option %1").arg(a), 2);
    paths << a;
  }
  if (paths.size() > 1) return failure("one file or folder at most", 2);
  if (paths.isEmpty()) return c;

  const QString &given = paths.first();
  if (given.isEmpty()) return failure("an empty name is no file", 2);
  const QFileInfo info(given);
  if (!info.exists()) return failure(QString("%1: no such file or folder").arg(given), 1);
  c.path = QDir::cleanPath(info.absoluteFilePath());
  // True for anything that exists and is not a folder, not only for regular files.
  c.pathIsFile = !info.isDir();
  return c;
}

QString CommandLine::usageText() {
  return QStringLiteral(
      "Usage: trivorn [FILE | FOLDER]\n"
      "Turns a sound file into a three-dimensional recurrence graph.\n"
      "\n"
      "  FILE       open the window on FILE's folder, with FILE chosen and drawn\n"
      "  FOLDER     open the window on FOLDER\n"
      "  --help     show this help and end\n"
      "  --version  show the version and end\n"
      "\n"
      "Without FILE or FOLDER the window opens where it was left. Qt's own options\n"
      "(such as -platform or -style) are accepted too; \"--\" ends the options.\n");
}

QString CommandLine::versionText() { return QStringLiteral("trivorn " TRIVORN_VERSION "\n"); }

QString CommandLine::usageHint() { return QStringLiteral("Try 'trivorn --help' for more.\n"); }
