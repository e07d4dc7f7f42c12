// The command line of the trivorn program.
//
//   trivorn              the window, where the settings left it
//   trivorn FILE         the window on FILE's folder, with FILE chosen (a file manager's
//                        "Open with Trivorn" starts it so)
//   trivorn FOLDER       the window on FOLDER, no file chosen
//   trivorn --help       usage, on standard output
//   trivorn --version    the version, on standard output
//
// Qt's own options (-platform, -style, ...) are taken by QApplication before the rest is read.
// "--" ends the options, so that a file whose name starts with "-" can be named.
#pragma once

#include <QString>
#include <QStringList>

struct CommandLine {
  enum Action {
    Run,      // start the window
    Help,     // print usageText() and end
    Version,  // print versionText() and end
    Fail      // print message and usageHint() on standard error and end with exitCode
  };

  Action action = Run;
  // Run: the file or folder to open on, absolute and clean; empty for the remembered place.
  QString path;
  // Run: whether path names a file (to choose) rather than a folder (to browse).
  bool pathIsFile = false;
  // Fail: one line saying what was wrong, without the program name.
  QString message;
  // Fail: 2 for a wrong use of the command line, 1 for a path that cannot be opened.
  int exitCode = 0;

  // Reads the arguments (the program name first, as QCoreApplication::arguments() gives them).
  // --help and --version are answered whatever else stands beside them, so that they work
  // before QApplication exists (without a display).
  static CommandLine parse(const QStringList &arguments);

  static QString usageText();
  static QString versionText();
  // What a failed start prints after its message.
  static QString usageHint();
};
