// Gives a window test program a home of its own: settings, caches and the home folder all live
// in a temporary folder, never the user's. Construct it first thing in main, before the
// QApplication exists, since Qt reads these places once per process.
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QString>

#include "test_util.h"

#include <dlfcn.h>

#if defined(__SANITIZE_ADDRESS__)
#define TRIVORN_TEST_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TRIVORN_TEST_LEAK_CHECK 1
#endif
#endif

#if defined(__SANITIZE_THREAD__)
#define TRIVORN_TEST_RACE_CHECK 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TRIVORN_TEST_RACE_CHECK 1
#endif
#endif

// What the leak checker is told to overlook in a window test: D-Bus keeps its connection data
// (and what hangs off it) until the process ends. Nothing of Trivorn's.
extern "C" __attribute__((used)) const char *__lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

// What the race checker is told to overlook: Qt's own threads (the X event reader, the test
// watchdog) and Mesa's rendering threads synchronise through atomics in libraries built without
// the checker, which it cannot see. Trivorn's own threads (the map builder's worker, playback)
// hand their data over through locks the checker sees.
extern "C" __attribute__((used)) const char *__tsan_default_suppressions() {
  return "race:libQt5Core.so\n"
         "race:libQt5Gui.so\n"
         "race:libQt5XcbQpa.so\n"
         "race:libQt5DBus.so\n"
         "race:libQt5Test.so\n"
         "race:swrast_dri.so\n"
         "called_from_lib:swrast_dri.so\n";
}

class TestHome {
public:
  TestHome() {
    const QByteArray root = QByteArray::fromStdString(dir_.path());
    setenv("HOME", (root + "/home").constData(), 1);
    setenv("XDG_CONFIG_HOME", (root + "/config").constData(), 1);
    setenv("XDG_CACHE_HOME", (root + "/cache").constData(), 1);
    setenv("XDG_DATA_HOME", (root + "/data").constData(), 1);
    setenv("XDG_RUNTIME_DIR", (root + "/runtime").constData(), 1);
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    (void)!system(("mkdir -p '" + dir_.path() + "/home/music' '" + dir_.path() + "/config'").c_str());
    (void)!system(("mkdir -m 700 '" + dir_.path() + "/runtime'").c_str());
    QCoreApplication::setAttribute(Qt::AA_DisableShaderDiskCache);
#if defined(TRIVORN_TEST_LEAK_CHECK) || defined(TRIVORN_TEST_RACE_CHECK)
    // Mesa unloads its software driver when the display closes, before the leak check runs at
    // exit, and what the driver's own globals still held would show up as leaks of an unknown
    // module; the race checker stops the program when a library its suppressions name
    // (called_from_lib) is unloaded. Loaded here once for good, it stays. (Elsewhere the path
    // may differ: no harm.)
    dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_NOW | RTLD_NODELETE);
#endif
    QStandardPaths::setTestModeEnabled(true);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(dir_.path() + "/config"));
  }
  std::string path() const { return dir_.path(); }

private:
  testutil::TempDir dir_;
};
