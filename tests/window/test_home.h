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
    QStandardPaths::setTestModeEnabled(true);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(dir_.path() + "/config"));
  }
  std::string path() const { return dir_.path(); }

private:
  testutil::TempDir dir_;
};
