// trivorn-info: what Trivorn sees in a sound file, on the command line.
//
//   trivorn-info FILE...          the info text of each file, as the window shows it
//   trivorn-info --samples FILE   the decoded samples, interleaved little-endian 64-bit floats
//   trivorn-info --map FILE       the coloured points of the file's recurrence map
//   trivorn-info --map-plain FILE the same, counted the straightforward way (for timing only)
//   trivorn-info --png FILE OUT   a picture of the file's graph, drawn without a window
//
// The library's messages are collected per file and written to standard error with the file's
// name; standard output carries only the requested data.
// First: its member named `slots` must not meet Qt's macro of that name.
#include "SoundMap.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QGuiApplication>
#include <QString>

#include "ColorScale.h"
#include "GraphImage.h"
#include "GraphScene.h"
#include "Sound.h"
#include "mus.h"

static const char usageText[] =
    "Usage: trivorn-info FILE...\n"
    "       trivorn-info --samples FILE\n"
    "       trivorn-info --map FILE\n"
    "       trivorn-info --png FILE OUT.png [--size WxH] [--zoom D] [--turn X,Y,Z]\n"
    "                    [--axes] [--log] [--point-size N] [--depth-cue]\n"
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
    "                  value / 32768, and so on; FLAC, Ogg Vorbis, Opus and MP3 as their\n"
    "                  decoders give them, in [-1, 1)). Nothing is written past the last frame.\n"
    "  --map FILE      Builds the recurrence map of FILE as the window does (blocks of 256\n"
    "                  frames, each channel's 256 samples counted in one map, the last block\n"
    "                  padded with zeros), colours it and prints one line per point, most\n"
    "                  frequent first:\n"
    "                      x,y,z,count,colour\n"
    "                  with x, y and z to two decimals, the number of times the triple occurs\n"
    "                  and its colour as six lower-case hex digits (rrggbb).\n"
    "  --png FILE OUT.png\n"
    "                  Draws the graph of FILE's map as the window shows it at its start (no\n"
    "                  turn, camera 3 units away, count colours) into the PNG file OUT.png,\n"
    "                  without a window, through an offscreen OpenGL context. Options:\n"
    "                    --size WxH        image size in pixels (default 800x600, at most 8192)\n"
    "                    --zoom D          camera distance, 1 to 8 (the zoom slider's steps)\n"
    "                    --turn X,Y,Z      turns about x, y and z in degrees, as a drag would\n"
    "                    --axes            the cube, the axes with ticks and their names\n"
    "                    --log             colour by the logarithm of the count\n"
    "                    --point-size N    points of N pixels, 1 to 4\n"
    "                    --depth-cue       fog towards the back\n"
    "                  Draws with the OpenGL of the X server in DISPLAY (Xvfb will do) or,\n"
    "                  without one, with Mesa's surfaceless EGL (no window system at all).\n"
    "  --help          Shows this text.\n"
    "\n"
    "Diagnostic:\n"
    "  --map-plain FILE  The same lines as --map, built the straightforward way: a new key list\n"
    "                  and a tree lookup for every triple, printf for every line. Only there to\n"
    "                  time --map against (scripts/bench-map).\n"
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

// What the library said about `file`, one line each, then forgotten.
static void printMessages(const char *file)
{
  for (const std::string &m : messages) fprintf(stderr, "trivorn-info: %s: %s\n", file, m.c_str());
  messages.clear();
}

static void reportFailure(const char *file)
{
  if (messages.empty()) {
    const int err = access(file, F_OK) == 0 ? 0 : errno;
    fprintf(stderr, "trivorn-info: %s: %s\n", file, err ? strerror(err) : "cannot be read");
  }
  printMessages(file);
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
    printMessages(file);
  }
  return status;
}

static void putLittleEndian(unsigned char *out, double value)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  memcpy(out, &value, sizeof value);
#else
  uint64_t bits;
  memcpy(&bits, &value, sizeof bits);
  for (int i = 0; i < 8; i++) out[i] = static_cast<unsigned char>(bits >> (8 * i));
#endif
}

static int writeSamples(Sound &sound, const char *file)
{
  if (!openFile(sound, file)) {
    reportFailure(file);
    return 1;
  }
  const int chans = sound.chans > 0 ? sound.chans : 1;
  // About 64 K samples a block, whatever the channel count: the decoded block and its bytes stay
  // in the processor's cache between decoding and writing (two million samples a block, 32 MB,
  // made every sample travel through memory twice).
  const mus_long_t block = chans >= (1 << 16) ? 1 : (1 << 16) / chans;
  std::vector<std::vector<mus_float_t>> channels(static_cast<size_t>(chans),
                                                 std::vector<mus_float_t>(static_cast<size_t>(block)));
  std::vector<mus_float_t *> bufs;
  for (auto &c : channels) bufs.push_back(c.data());
  std::vector<unsigned char> out(static_cast<size_t>(block) * static_cast<size_t>(chans) * 8);

  int status = 0;
  const mus_long_t stated = sound.frames;
  for (mus_long_t frame = 0; frame < sound.frames; frame += block) {
    mus_long_t n = sound.frames - frame < block ? sound.frames - frame : block;
    if (sound.readFrames(frame, n, bufs.data()) < 0) {
      reportFailure(file);
      status = 1;
      break;
    }
    // A compressed stream that ends early is as long as what it holds.
    if (sound.frames - frame < n) n = sound.frames - frame;
    unsigned char *p = out.data();
    for (mus_long_t i = 0; i < n; i++)
      for (int c = 0; c < chans; c++, p += 8) putLittleEndian(p, bufs[static_cast<size_t>(c)][i]);
    if (fwrite(out.data(), 1, static_cast<size_t>(p - out.data()), stdout) != static_cast<size_t>(p - out.data()))
      break;
  }
  // A stream that ends before its stated length: the library's message, and the status says so.
  if (sound.frames < stated) status = 1;
  printMessages(file);
  sound.close();
  return status;
}

// ---------------------------------------------------------------- map lines

// The lines of --map are formatted by hand: printf's "%.2f" costs more per point than building
// the map. Each writer below gives exactly what the printf format in its comment gives.

static char *putDecimal(char *out, unsigned long long v)
{
  char digits[20];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  while (n > 0) *out++ = digits[--n];
  return out;
}

// "%.2f". A coordinate of the map is a whole number of hundredths (rint(v * 100) / 100): written
// from those, the digits are the ones printf takes from the double. Anything else (and -0.0's
// sign is kept: "-0.00") goes through printf itself. Writes at most 320 characters.
static char *putHundredths(char *out, double v)
{
  if (std::fabs(v) < 1e9) {
    const double h = std::nearbyint(v * 100.0);
    if (h / 100.0 == v) {
      const unsigned long long a = static_cast<unsigned long long>(std::fabs(h));
      if (std::signbit(v)) *out++ = '-';
      out = putDecimal(out, a / 100);
      *out++ = '.';
      *out++ = static_cast<char>('0' + a / 10 % 10);
      *out++ = static_cast<char>('0' + a % 10);
      return out;
    }
  }
  return out + snprintf(out, 320, "%.2f", v);
}

// "%d"
static char *putInt(char *out, int v)
{
  if (v < 0) *out++ = '-';
  return putDecimal(out, v < 0 ? 0ull - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v));
}

// "%06x"
static char *putColour(char *out, unsigned colour)
{
  if (colour > 0xffffff) return out + snprintf(out, 16, "%06x", colour);
  static const char hex[] = "0123456789abcdef";
  for (int shift = 20; shift >= 0; shift -= 4) *out++ = hex[(colour >> shift) & 0xf];
  return out;
}

// A point's colour as the graph reads it: the packed value truncated, or black when it is none.
static unsigned colourOf(double packed)
{
  return packed >= 0.0 && packed < 4294967296.0 ? static_cast<unsigned>(packed) : 0u;
}

static void writeMapLines(const SoundMap &map)
{
  const int n = map.points.size();
  const QList<double> *points = map.points.constData();
  const QMap<QList<double>, int>::iterator *order = map.order.constData();
  static char buffer[1 << 16];
  char *out = buffer;
  for (int i = 0; i < n; i++) {
    // The counts sit in the map's nodes, in key order, not in this order: fetched ahead.
    if (i + 16 < n) __builtin_prefetch(&order[i + 16].value());
    const QList<double> &point = points[i];
    for (int k = 0; k < 3; k++) {
      out = putHundredths(out, point[k]);
      *out++ = ',';
    }
    out = putInt(out, order[i].value());
    *out++ = ',';
    out = putColour(out, colourOf(point[3]));
    *out++ = '\n';
    if (out - buffer > static_cast<long>(sizeof buffer) - 1024) {
      fwrite(buffer, 1, static_cast<size_t>(out - buffer), stdout);
      out = buffer;
    }
  }
  fwrite(buffer, 1, static_cast<size_t>(out - buffer), stdout);
}

// Opens `file` and hands every block of every channel, in the order the window reads them, to
// `count` (a copy of the block, as the window passes it on). 1 when the file cannot be opened or
// read (reported), else 0; the file is closed either way.
template <class Count>
static int countBlocks(Sound &sound, const char *file, Count count)
{
  if (!openFile(sound, file)) {
    reportFailure(file);
    return 1;
  }
  std::vector<double> staging(Sound::blockFrames);
  int status = 0;
  const mus_long_t stated = sound.frames;
  for (mus_long_t frame = 0; frame < sound.frames; frame += Sound::blockFrames) {
    if (sound.read(frame) < 0) {
      reportFailure(file);
      status = 1;
      break;
    }
    for (int c = 0; c < sound.chans; c++) {
      memcpy(staging.data(), sound.buffers[c], sizeof(double) * Sound::blockFrames);
      count(staging.data());
    }
  }
  // A stream that ends before its stated length: the library's message, and the status says so
  // (the map of what it holds is still written).
  if (status == 0 && sound.frames < stated) status = 2;
  printMessages(file);
  sound.close();
  return status;
}

static int printMap(Sound &sound, const char *file)
{
  // The map is left for the end of the process to take back: freeing its millions of small
  // blocks one by one would cost a good part of what building them did. (Still reachable from
  // here, so a leak checker does not count it.)
  static SoundMap *const kept = new SoundMap;
  SoundMap &map = *kept;
  // Nothing reads the counts before the map is coloured.
  map.beginBatch();
  const int counted = countBlocks(sound, file, [&map](double *block) { map.addBuffer(block, Sound::blockFrames); });
  if (counted == 1) return 1;

  map.genColor();
  writeMapLines(map);
  return counted == 2 ? 1 : 0;
}

// The straightforward map, the yardstick of --map's speed: a new three-element key list and a
// lookup in the tree for every triple, the entries sorted by count, every point copied from its
// key, and printf for every line. Same lines as --map (equal counts may come in another order).
static int printMapPlain(Sound &sound, const char *file)
{
  typedef QMap<QList<double>, int> Counts;
  Counts counts;
  const int status = countBlocks(sound, file, [&counts](const double *block) {
    for (int i = 0; i + 3 < Sound::blockFrames; i++) {
      QList<double> key;
      key << std::rint(block[i] * 100.0) / 100.0 << std::rint(block[i + 1] * 100.0) / 100.0
          << std::rint(block[i + 2] * 100.0) / 100.0;
      int &count = counts[key];
      if (count != INT_MAX) count++;
    }
  });
  if (status != 0) return 1;

  QVector<Counts::iterator> order;
  for (Counts::iterator it = counts.begin(); it != counts.end(); ++it) order.append(it);
  std::sort(order.begin(), order.end(),
            [](const Counts::iterator &a, const Counts::iterator &b) { return a.value() > b.value(); });
  QVector<QList<double> > points;
  const int maxCount = order.isEmpty() ? 0 : order.first().value();
  for (const Counts::iterator &it : order) {
    const float t = static_cast<float>(it.value()) / static_cast<float>(maxCount);
    QList<double> point = it.key();
    point.append(ColorScaleRGB(0xFF0000, 0x00FFFF, t));
    points.append(point);
  }
  for (int i = 0; i < points.size(); i++) {
    const QList<double> &point = points[i];
    fprintf(stdout, "%.2f,%.2f,%.2f,%d,%06x\n", point[0], point[1], point[2], order[i].value(), colourOf(point[3]));
  }
  return 0;
}

// ---------------------------------------------------------------- graph pictures

static int usageError(const char *what);

// What --png was asked for.
struct PngRequest {
  const char *file = nullptr;
  const char *out = nullptr;
  QSize size{800, 600};
  GraphOptions options;
  GraphCamera camera;
};

// "W x H" with both in 1..limit.
static bool parseSize(const char *text, QSize &size)
{
  int w = 0, h = 0;
  char end = 0;
  if (sscanf(text, "%dx%d%c", &w, &h, &end) != 2) return false;
  if (w < 1 || h < 1 || w > GraphImage::maxSide || h > GraphImage::maxSide) return false;
  size = QSize(w, h);
  return true;
}

// A whole number within [low, high].
static bool parseInt(const char *text, int low, int high, int &value)
{
  char *end = nullptr;
  errno = 0;
  const long v = strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || v < low || v > high) return false;
  value = static_cast<int>(v);
  return true;
}

// Three angles in degrees, "X,Y,Z", into the camera's sixteenths.
static bool parseTurn(const char *text, GraphCamera &camera)
{
  double a[3];
  char end = 0;
  if (sscanf(text, "%lf,%lf,%lf%c", &a[0], &a[1], &a[2], &end) != 3) return false;
  int *angles[3] = {&camera.xRotation, &camera.yRotation, &camera.zRotation};
  for (int i = 0; i < 3; i++) {
    if (!std::isfinite(a[i]) || std::fabs(a[i]) > 1e6) return false;
    const long long sixteenths = std::llround(a[i] * 16.0) % 5760;
    *angles[i] = static_cast<int>(sixteenths < 0 ? sixteenths + 5760 : sixteenths);
  }
  return true;
}

// argv[first] is "--png": the file, the image, then the options in any order.
static int parsePng(int argc, char **argv, int first, PngRequest &request)
{
  std::vector<const char *> names;
  for (int i = first + 1; i < argc; i++) {
    const char *arg = argv[i];
    const bool hasValue = i + 1 < argc;
    int n = 0;
    if (strcmp(arg, "--size") == 0) {
      if (!hasValue || !parseSize(argv[++i], request.size))
        return usageError("--size takes WxH, each side 1 to 8192 pixels");
    } else if (strcmp(arg, "--zoom") == 0) {
      if (!hasValue || !parseInt(argv[++i], 1, 8, n)) return usageError("--zoom takes a distance of 1 to 8");
      request.camera.zTranslation = -static_cast<float>(n);
    } else if (strcmp(arg, "--turn") == 0) {
      if (!hasValue || !parseTurn(argv[++i], request.camera))
        return usageError("--turn takes three angles in degrees, X,Y,Z");
    } else if (strcmp(arg, "--point-size") == 0) {
      if (!hasValue || !parseInt(argv[++i], 1, 4, n)) return usageError("--point-size takes 1 to 4");
      request.options.pointSize = n;
    } else if (strcmp(arg, "--axes") == 0) {
      request.options.axes = true;
    } else if (strcmp(arg, "--log") == 0) {
      request.options.colourBy = ColourBy::Logarithm;
    } else if (strcmp(arg, "--depth-cue") == 0) {
      request.options.depthCue = true;
    } else if (arg[0] == '-' && arg[1] != '\0') {
      return usageError((std::string("unknown option ") + arg + " for --png").c_str());
    } else {
      names.push_back(arg);
    }
  }
  if (names.size() != 2) return usageError("--png takes a sound file and an image file");
  request.file = names[0];
  request.out = names[1];
  return 0;
}

// trivorn-info --png: the map built as --map builds it, drawn offscreen and written as PNG.
static int writePng(int argc, char **argv, int first)
{
  PngRequest request;
  if (const int status = parsePng(argc, argv, first, request)) return status;
  // With a display (or a platform asked for by name) Qt's platform gives the GL context. Without
  // one, Qt would stop the program for want of a platform: the image is then drawn through
  // Mesa's surfaceless EGL instead, with no GUI application at all.
  int appArgc = 1;
  char *appArgv[] = {argv[0], nullptr};
  std::unique_ptr<QGuiApplication> app;
  if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY") ||
      !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
    app = std::make_unique<QGuiApplication>(appArgc, appArgv);

  Sound sound;
  mus_error_set_handler(collectError);
  mus_print_set_handler(printToStderr);
  static SoundMap *const kept = new SoundMap; // freed with the process, as for --map
  SoundMap &map = *kept;
  map.beginBatch();
  if (countBlocks(sound, request.file, [&map](double *block) { map.addBuffer(block, Sound::blockFrames); }) == 1)
    return 1;
  map.genColor();

  GraphScene scene;
  scene.prepare(map);
  scene.setColourBy(request.options.colourBy);
  QString error;
  const QImage image = GraphImage::render(scene, request.options, request.camera, request.size, 1, &error);
  if (image.isNull() || !GraphImage::savePng(image, QFile::decodeName(request.out), &error)) {
    fprintf(stderr, "trivorn-info: %s: %s\n", request.out, error.toLocal8Bit().constData());
    return 1;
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
  enum { Info, Samples, Map, MapPlain } mode = Info;
  std::vector<const char *> files;
  bool optionsDone = false;
  for (int i = 1; i < argc; i++) {
    const char *arg = argv[i];
    if (!optionsDone && strcmp(arg, "--png") == 0 && mode == Info && files.empty()) return writePng(argc, argv, i);
    if (!optionsDone && strcmp(arg, "--") == 0) {
      optionsDone = true;
    } else if (!optionsDone && (strcmp(arg, "--help") == 0 || strcmp(arg, "-h") == 0)) {
      fputs(usageText, stdout);
      return 0;
    } else if (!optionsDone && strcmp(arg, "--samples") == 0 && mode == Info) {
      mode = Samples;
    } else if (!optionsDone && strcmp(arg, "--map") == 0 && mode == Info) {
      mode = Map;
    } else if (!optionsDone && strcmp(arg, "--map-plain") == 0 && mode == Info) {
      mode = MapPlain;
    } else if (!optionsDone && arg[0] == '-' && arg[1] != '\0') {
      return usageError((std::string("unknown or repeated option ") + arg).c_str());
    } else {
      files.push_back(arg);
    }
  }
  if (files.empty()) return usageError("no sound file given");
  if (mode != Info && files.size() != 1)
    return usageError(mode == Samples ? "--samples takes exactly one file"
                      : mode == Map   ? "--map takes exactly one file"
                                      : "--map-plain takes exactly one file");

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
  case MapPlain: status = printMapPlain(sound, files[0]); break;
  default: status = printInfo(sound, files); break;
  }
  if (fflush(stdout) != 0 || ferror(stdout)) {
    fprintf(stderr, "trivorn-info: write error on standard output: %s\n", strerror(errno));
    return 1;
  }
  return status;
}
