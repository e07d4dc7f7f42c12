// trivorn-info: what Trivorn sees in a sound file, on the command line.
//
//   trivorn-info FILE...          the info text of each file, as the window shows it
//   trivorn-info --samples FILE   the decoded samples, interleaved little-endian 64-bit floats
//   trivorn-info --map FILE       the coloured points of the file's recurrence map
//
// The library's messages are collected per file and written to standard error with the file's
// name; standard output carries only the requested data.
// First: its member named `slots` must not meet Qt's macro of that name.
#include "SoundMap.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QString>

#include "Sound.h"
#include "mus.h"

static const char usageText[] =
    "Usage: trivorn-info FILE...\n"
    "       trivorn-info --samples FILE\n"
    "       trivorn-info --map FILE\n"
    "       trivorn-info --help\n"
    "\n"
    "Shows what Trivorn reads from sound files.\n"
    "\n"
    "  FILE...         For each file, the info text of Trivorn's window: path, sample rate,\n"
    "                  channels, length in seconds, frames (\"samples=\"), header and sample\n"
    "                  type, modification date and comment. Several files are separated by an\n"
    "                  empty line.\n"
    "  --samples FILE  Writes every decoded sample of FILE to standard output, frame by frame\n"
    "                  up to the last frame, channels interleaved, each sample a little-endian\n"
    "                  64-bit float exactly as the sound library decodes it (16-bit samples as\n"
    "                  value / 32768, and so on). Nothing is written past the last frame.\n"
    "  --map FILE      Builds the recurrence map of FILE as the window does (blocks of 256\n"
    "                  frames, each channel's 256 samples counted in one map, the last block\n"
    "                  padded with zeros), colours it and prints one line per point, most\n"
    "                  frequent first:\n"
    "                      x,y,z,count,colour\n"
    "                  with x, y and z to two decimals, the number of times the triple occurs\n"
    "                  and its colour as six lower-case hex digits (rrggbb).\n"
    "  --help          Shows this text.\n"
    "\n"
    "A file that cannot be read is reported on standard error with the sound library's message;\n"
    "the exit status is then 1. Wrong usage gives status 2.\n";

// ---------------------------------------------------------------- messages

// The library's messages for the file at hand, in order, without repeats in a row (a header
// that cannot be read is reported once for every question asked about it).
static std::vector<std::string> messages;

static void collectError(int, char *msg)
{
  std::string text = msg ? msg : "";
  while (!text.empty() && text.back() == '\n') text.pop_back();
  if (text.empty()) return;
  if (messages.empty() || messages.back() != text) messages.push_back(text);
}

// Notes and warnings of the library never mix with the data on standard output.
static void printToStderr(char *msg)
{
  if (msg) fputs(msg, stderr);
}

static void reportFailure(const char *file)
{
  if (messages.empty()) {
    const int err = access(file, F_OK) == 0 ? 0 : errno;
    fprintf(stderr, "trivorn-info: %s: %s\n", file, err ? strerror(err) : "cannot be read");
  }
  for (const std::string &m : messages) fprintf(stderr, "trivorn-info: %s: %s\n", file, m.c_str());
  messages.clear();
}

static bool openFile(Sound &sound, const char *file)
{
  messages.clear();
  return sound.open(QFile::decodeName(file));
}

// ---------------------------------------------------------------- the three forms

static int printInfo(Sound &sound, const std::vector<const char *> &files)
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
    for (const std::string &m : messages) fprintf(stderr, "trivorn-info: %s: %s\n", file, m.c_str());
    messages.clear();
  }
  return status;
}

static void putLittleEndian(unsigned char *out, double value)
{
  uint64_t bits;
  memcpy(&bits, &value, sizeof bits);
  for (int i = 0; i < 8; i++) out[i] = static_cast<unsigned char>(bits >> (8 * i));
}

static int writeSamples(Sound &sound, const char *file)
{
  if (!openFile(sound, file)) {
    reportFailure(file);
    return 1;
  }
  const int chans = sound.chans > 0 ? sound.chans : 1;
  // About two million samples a block, whatever the channel count.
  const mus_long_t block = chans >= (1 << 21) ? 1 : (1 << 21) / chans;
  std::vector<std::vector<mus_float_t>> channels(static_cast<size_t>(chans),
                                                 std::vector<mus_float_t>(static_cast<size_t>(block)));
  std::vector<mus_float_t *> bufs;
  for (auto &c : channels) bufs.push_back(c.data());
  std::vector<unsigned char> out(static_cast<size_t>(block) * static_cast<size_t>(chans) * 8);

  int status = 0;
  for (mus_long_t frame = 0; frame < sound.frames; frame += block) {
    const mus_long_t n = sound.frames - frame < block ? sound.frames - frame : block;
    if (mus_file_read(sound.fd, frame, n, sound.chans, bufs.data()) < 0) {
      reportFailure(file);
      status = 1;
      break;
    }
    unsigned char *p = out.data();
    for (mus_long_t i = 0; i < n; i++)
      for (int c = 0; c < chans; c++, p += 8) putLittleEndian(p, bufs[static_cast<size_t>(c)][i]);
    if (fwrite(out.data(), 1, static_cast<size_t>(p - out.data()), stdout) != static_cast<size_t>(p - out.data()))
      break;
  }
  sound.close();
  return status;
}

static int printMap(Sound &sound, const char *file)
{
  if (!openFile(sound, file)) {
    reportFailure(file);
    return 1;
  }
  SoundMap map;
  map.counts.clear();
  std::vector<double> staging(Sound::blockFrames);
  int status = 0;
  for (mus_long_t frame = 0; frame < sound.frames && status == 0; frame += Sound::blockFrames) {
    if (sound.read(frame) < 0) {
      reportFailure(file);
      status = 1;
      break;
    }
    for (int c = 0; c < sound.chans; c++) {
      memcpy(staging.data(), sound.buffers[c], sizeof(double) * Sound::blockFrames);
      map.addBuffer(staging.data(), Sound::blockFrames);
    }
  }
  sound.close();
  if (status != 0) return status;

  map.genColor();
  for (int i = 0; i < map.points.size(); i++) {
    const QList<double> &point = map.points[i];
    const unsigned colour = static_cast<unsigned>(point[3]);
    fprintf(stdout, "%.2f,%.2f,%.2f,%d,%06x\n", point[0], point[1], point[2], map.order[i].value(), colour);
  }
  return 0;
}

// ---------------------------------------------------------------- entry

static int usageError(const char *what)
{
  fprintf(stderr, "trivorn-info: %s\n\n%s", what, usageText);
  return 2;
}

int main(int argc, char **argv)
{
  enum { Info, Samples, Map } mode = Info;
  std::vector<const char *> files;
  bool optionsDone = false;
  for (int i = 1; i < argc; i++) {
    const char *arg = argv[i];
    if (!optionsDone && strcmp(arg, "--") == 0) {
      optionsDone = true;
    } else if (!optionsDone && (strcmp(arg, "--help") == 0 || strcmp(arg, "-h") == 0)) {
      fputs(usageText, stdout);
      return 0;
    } else if (!optionsDone && strcmp(arg, "--samples") == 0 && mode == Info) {
      mode = Samples;
    } else if (!optionsDone && strcmp(arg, "--map") == 0 && mode == Info) {
      mode = Map;
    } else if (!optionsDone && arg[0] == '-' && arg[1] != '\0') {
      return usageError((std::string("unknown or repeated option ") + arg).c_str());
    } else {
      files.push_back(arg);
    }
  }
  if (files.empty()) return usageError("no sound file given");
  if (mode != Info && files.size() != 1)
    return usageError(mode == Samples ? "--samples takes exactly one file" : "--map takes exactly one file");

  // The library's first use installs its own error handler: make it happen before ours goes in.
  static char outputBuffer[1 << 16];
  setvbuf(stdout, outputBuffer, _IOFBF, sizeof outputBuffer);
  Sound sound;
  mus_error_set_handler(collectError);
  mus_print_set_handler(printToStderr);

  int status;
  switch (mode) {
  case Samples: status = writeSamples(sound, files[0]); break;
  case Map: status = printMap(sound, files[0]); break;
  default: status = printInfo(sound, files); break;
  }
  if (fflush(stdout) != 0 || ferror(stdout)) {
    fprintf(stderr, "trivorn-info: write error on standard output: %s\n", strerror(errno));
    return 1;
  }
  return status;
}
