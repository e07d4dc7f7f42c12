// Reading the trivorn command line: options, paths, and the mistakes a person makes.
#include "CommandLine.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QString>
#include <QStringList>

#include "test_util.h"

namespace {

// One row of the table below: the arguments given, and each field of the parsed CommandLine that
// the test checks.
struct Case {
  const char *what;
  QStringList args;  // after the program name; "@" stands for the test's folder
  CommandLine::Action action;
  QString path;      // expected path, "@" for the test's folder
  bool pathIsFile;
  int exitCode;
  // Empty means the parse must leave its message empty; otherwise the message only has to contain
  // this text once "@" is filled in.
  QString messagePart;
};

// Replaces every "@", so "@/sub/../a.wav" becomes the temporary folder's path followed by
// "/sub/../a.wav".
QString fill(QString s, const QString &dir) { return s.replace("@", dir); }

} // namespace

// Makes the files and the folder that the cases name: a.wav for plain paths, -dash.wav for a name
// given after "--", a name with a space, and sub as the folder; gone.wav is never made.
TEST(CommandLine, ReadsEachUse) {
  testutil::TempDir tmp;
  const QString dir = QString::fromStdString(tmp.path());
  testutil::write_file(tmp.file("a.wav"), std::string("RIFF"));
  testutil::write_file(tmp.file("-dash.wav"), std::string("RIFF"));
  testutil::write_file(tmp.file("two words.aiff"), std::string("FORM"));
  QDir(dir).mkdir("sub");

  const QList<Case> cases = {
      {"nothing: the remembered place", {}, CommandLine::Run, "", false, 0, ""},
      {"a file", {"@/a.wav"}, CommandLine::Run, "@/a.wav", true, 0, ""},
      {"a name with a space", {"@/two words.aiff"}, CommandLine::Run, "@/two words.aiff", true, 0, ""},
      {"a folder", {"@/sub"}, CommandLine::Run, "@/sub", false, 0, ""},
      {"a path made clean", {"@/sub/../a.wav"}, CommandLine::Run, "@/a.wav", true, 0, ""},
      {"after --, a name that looks like an option", {"--", "@/-dash.wav"}, CommandLine::Run, "@/-dash.wav", true, 0, ""},
      {"--help", {"--help"}, CommandLine::Help, "", false, 0, ""},
      {"-h", {"-h"}, CommandLine::Help, "", false, 0, ""},
      {"--version", {"--version"}, CommandLine::Version, "", false, 0, ""},
      {"help wins over a mistake beside it", {"--bogus", "x", "y", "--help"}, CommandLine::Help, "", false, 0, ""},
      {"help wins over the version", {"--version", "--help"}, CommandLine::Help, "", false, 0, ""},
      {"--help after -- is a name", {"--", "--help"}, CommandLine::Fail, "", false, 1, "--help: no such file"},
      {"an unknown option", {"--bogus"}, CommandLine::Fail, "", false, 2, "unknown option --bogus"},
      {"an unknown short option", {"-x", "@/a.wav"}, CommandLine::Fail, "", false, 2, "unknown option -x"},
      {"two files", {"@/a.wav", "@/sub"}, CommandLine::Fail, "", false, 2, "one file or folder at most"},
      {"a missing file", {"@/gone.wav"}, CommandLine::Fail, "", false, 1, "@/gone.wav: no such file or folder"},
      {"an empty name", {""}, CommandLine::Fail, "", false, 2, "empty name"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // The program name goes first, because parse is given the whole argument list.
    QStringList args{"trivorn"};
    for (const QString &a : c.args) args << fill(a, dir);
    const CommandLine got = CommandLine::parse(args);
    EXPECT_EQ(got.action, c.action);
    // The paths are compared as text after filling, so "@/sub/../a.wav" must come back cleaned to
    // "@/a.wav".
    EXPECT_EQ(got.path, fill(c.path, dir));
    EXPECT_EQ(got.pathIsFile, c.pathIsFile);
    EXPECT_EQ(got.exitCode, c.exitCode);
    if (c.messagePart.isEmpty()) {
      EXPECT_TRUE(got.message.isEmpty()) << got.message.toStdString();
    } else {
      EXPECT_TRUE(got.message.contains(fill(c.messagePart, dir))) << got.message.toStdString();
    }
  }
}

// The test compares canonical paths, so only where the parsed path points matters, not how parse
// spells it as an absolute path.
TEST(CommandLine, RelativeNamesAreTakenFromTheWorkingFolder) {
  testutil::TempDir tmp;
  testutil::write_file(tmp.file("a.wav"), std::string("RIFF"));
  const QString before = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(tmp.path())));
  const CommandLine got = CommandLine::parse({"trivorn", "a.wav"});
  const CommandLine here = CommandLine::parse({"trivorn", "."});
  // Restored right after both parses, so later tests in the process run in the original working
  // folder.
  QDir::setCurrent(before);
  const QString dir = QDir(QString::fromStdString(tmp.path())).canonicalPath();
  EXPECT_EQ(QDir(got.path).canonicalPath(), dir + "/a.wav");
  EXPECT_TRUE(got.pathIsFile);
  EXPECT_EQ(QDir(here.path).canonicalPath(), dir);
  EXPECT_FALSE(here.pathIsFile);
}
