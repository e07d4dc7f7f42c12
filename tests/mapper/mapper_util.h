// What the map builder's tests share: sound files written by sox, read back the plain way.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QString>

#include "test_util.h"

namespace mappertest {

// sox writes the file; false when it cannot.
inline bool sox(const std::string &arguments) { return testutil::run("sox " + arguments + " 2>/dev/null"); }

// White noise (many distinct points) or a chord (few), `seconds` long, written by sox.
inline bool noise(const std::string &path, double seconds, int chans = 2) {
  return sox("-D -r 44100 -c " + std::to_string(chans) + " -n -b 16 '" + path + "' synth " +
             std::to_string(seconds) + " whitenoise vol 0.9");
}
inline bool chord(const std::string &path, double seconds, const std::string &format = "-b 16") {
  return sox("-D -r 22050 -c 2 -n " + format + " '" + path + "' synth " + std::to_string(seconds) +
             " sine 220 sine 331 vol 0.7");
}

// Every channel of the file as sox decodes it, as doubles in -1 .. 1.
inline std::vector<std::vector<double> > decodedBySox(const std::string &path, int chans) {
  std::vector<std::vector<double> > out(chans);
  FILE *pipe = popen(("sox '" + path + "' -t f64 -e floating-point -").c_str(), "r");
  if (!pipe) return out;
  std::vector<double> frame(chans);
  while (fread(frame.data(), sizeof(double), chans, pipe) == static_cast<size_t>(chans))
    for (int c = 0; c < chans; c++) out[c].push_back(frame[c]);
  pclose(pipe);
  return out;
}

// One application object for the whole program: the builder delivers through its event loop.
inline QCoreApplication &app() {
  static int argc = 1;
  static char name[] = "mapper_test";
  static char *argv[] = {name, nullptr};
  static QCoreApplication *instance = new QCoreApplication(argc, argv);
  return *instance;
}

} // namespace mappertest
