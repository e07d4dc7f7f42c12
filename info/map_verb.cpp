// trivorn-info --map FILE: the recurrence map, one line a point, as the window builds it; and
// --map-plain, the same lines the straightforward way, the yardstick of --map's speed.
// First: its member named `slots` must not meet Qt's macro of that name.
#include "SoundMap.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

#include "ColorScale.h"
#include "MapBuild.h"
#include "Verbs.h"

namespace info {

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

int printMap(Sound &sound, const char *file, const PartOptions &options)
{
  // The map is left for the end of the process to take back: freeing its millions of small
  // blocks one by one would cost a good part of what building them did. (Still reachable from
  // here, so a leak checker does not count it.)
  static SoundMap *const kept = new SoundMap;
  if (!openFile(sound, file)) {
    reportFailure(file);
    return 1;
  }
  const mus_long_t stated = sound.frames;
  if (!mapper::buildSoundMap(sound, *kept, partOf(options, sound, file), mapper::KeepGoing(), mapper::OnUnreadable::Stop)) {
    reportFailure(file);
    sound.close();
    return 1;
  }
  sound.close();
  writeMapLines(*kept);
  // A stream that ends before its stated length: the map of what it holds, the library's
  // message, and a status that says the file was short.
  printMessages(file);
  return sound.frames < stated ? 1 : 0;
}

// The straightforward map, the yardstick of --map's speed: a new three-element key list and a
// lookup in the tree for every triple, the entries sorted by count, every point copied from its
// key, and printf for every line. Same lines as --map (equal counts may come in another order).
int printMapPlain(Sound &sound, const char *file)
{
  typedef QMap<QList<double>, int> Counts;
  Counts counts;
  if (!openFile(sound, file)) {
    reportFailure(file);
    return 1;
  }
  const mus_long_t stated = sound.frames;
  const mapper::BlockWalk walk = mapper::forEachBlock(sound, [&counts](const double *block, int n) {
    for (int i = 0; i + 3 < n; i++) {
      QList<double> key;
      key << std::rint(block[i] * 100.0) / 100.0 << std::rint(block[i + 1] * 100.0) / 100.0
          << std::rint(block[i + 2] * 100.0) / 100.0;
      int &count = counts[key];
      if (count != INT_MAX) count++;
    }
  }, mapper::KeepGoing(), mapper::OnUnreadable::Stop);
  sound.close();
  if (walk != mapper::BlockWalk::Done) {
    reportFailure(file);
    return 1;
  }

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
  printMessages(file);
  return sound.frames < stated ? 1 : 0;
}

} // namespace info
