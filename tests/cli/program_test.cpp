// The trivorn program's command line, run for real: what it prints, where, and how it ends.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include "test_util.h"

#include <sys/stat.h>

namespace {

struct Outcome {
  int exitCode = -1;
  std::string out, err;
};

QString program() { return QString::fromLocal8Bit(qgetenv("TRIVORN_BINARY_DIR")) + "/app/trivorn"; }

// Runs trivorn with the arguments. Without a display, unless one is asked for.
Outcome run(const QStringList &args, bool withDisplay = false) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  if (!withDisplay) {
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("QT_QPA_PLATFORM");
  }
  // A runtime folder of its own, as a desktop session gives, so that Qt has nothing to warn about.
  static testutil::TempDir runtime;
  chmod(runtime.path().c_str(), 0700);
  env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime.path()));
  p.setProcessEnvironment(env);
  p.start(program(), args);
  Outcome o;
  if (!p.waitForFinished(60000)) {
    p.kill();
    p.waitForFinished();
    ADD_FAILURE() << "trivorn did not end";
    return o;
  }
  o.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  o.out = p.readAllStandardOutput().toStdString();
  o.err = p.readAllStandardError().toStdString();
  return o;
}

} // namespace

// Help and the version are answered on standard output without a display, whatever stands beside
// them, and the program ends at once.
TEST(Program, AnswersHelpAndVersionWithoutADisplay) {
  const Outcome help = run({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_EQ(help.out.rfind("Usage: trivorn [FILE | FOLDER]\n", 0), 0u) << help.out;
  EXPECT_NE(help.out.find("--version"), std::string::npos) << help.out;
  EXPECT_EQ(help.err, "");

  EXPECT_EQ(run({"-h"}).out, help.out);
  EXPECT_EQ(run({"/no/such/file", "--help"}).out, help.out);

  const Outcome version = run({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out, "trivorn " TRIVORN_VERSION "\n");
  EXPECT_EQ(version.err, "");
}

// A wrong use says what was wrong on standard error, points at --help and opens no window. Qt's
// own options are Qt's: -style is taken before the rest is read.
TEST(Program, RefusesWrongUsesWithAMessage) {
  testutil::TempDir tmp;
  testutil::write_file(tmp.file("a.wav"), std::string("RIFF"));
  const QString a = QString::fromStdString(tmp.file("a.wav"));
  const QString gone = QString::fromStdString(tmp.file("gone.wav"));
  struct Case {
    QStringList args;
    int exitCode;
    QString firstLine;
  };
  const QList<Case> cases = {
      {{"--bogus"}, 2, "trivorn: unknown option --bogus"},
      {{a, a}, 2, "trivorn: one file or folder at most"},
      {{gone}, 1, "trivorn: " + gone + ": no such file or folder"},
  };
  for (const Case &c : cases) {
    const Outcome o = run(QStringList{"-style", "fusion"} + c.args, true);
    SCOPED_TRACE(c.args.join(' ').toStdString());
    EXPECT_EQ(o.exitCode, c.exitCode);
    EXPECT_EQ(o.err, (c.firstLine + "\nTry 'trivorn --help' for more.\n").toStdString());
    EXPECT_EQ(o.out, "");
  }
}
