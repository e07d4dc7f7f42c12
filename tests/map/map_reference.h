// The recurrence map done the plain way, as the yardstick for SoundMap: a new key
// list per triple and a lookup in the QMap for every one. Also the generated
// signals both the tests and the benchmarks feed it.
#pragma once

#include <QList>
#include <QMap>
#include <QVector>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "ColorScale.h"

namespace mapref {

const double kPi = 3.14159265358979323846;

using Counts = QMap<QList<double>, int>;

inline void addBuffer(Counts &counts, const double *buffer, int n) {
  if (n < 4) return;
  for (int i = 0; i + 3 < n; ++i) {
    QList<double> key;
    key << std::rint(buffer[i] * 100.0) / 100.0 << std::rint(buffer[i + 1] * 100.0) / 100.0
        << std::rint(buffer[i + 2] * 100.0) / 100.0;
    int &count = counts[key];
    if (count != INT_MAX) ++count;
  }
}

struct Coloured {
  QVector<Counts::iterator> order;
  int maxCount = 0;
  QVector<QList<double> > points;
};

inline Coloured genColor(Counts &counts) {
  Coloured out;
  for (auto it = counts.begin(); it != counts.end(); ++it) out.order.append(it);
  std::sort(out.order.begin(), out.order.end(),
            [](const Counts::iterator &a, const Counts::iterator &b) { return a.value() > b.value(); });
  if (out.order.isEmpty()) return out;
  out.maxCount = out.order.first().value();
  for (const auto &it : out.order) {
    const float t = float(it.value()) / float(out.maxCount);
    QList<double> point = it.key();
    point.append(ColorScaleRGB(0xFF0000, 0x00FFFF, t));
    out.points.append(point);
  }
  return out;
}

// Two doubles are the same stored value: equal bits apart from NaN payloads.
inline bool sameValue(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return a == b && std::signbit(a) == std::signbit(b);
}

inline bool sameList(const QList<double> &a, const QList<double> &b) {
  if (a.size() != b.size()) return false;
  for (int i = 0; i < a.size(); ++i)
    if (!sameValue(a[i], b[i])) return false;
  return true;
}

// ---- generated signals ---------------------------------------------------

// Something like music: a few partials of two slowly changing notes under a
// swelling envelope, plus a little noise. Each channel mixes the partials a
// little differently. Samples stay within [-1, 1).
class MusicLike {
public:
  explicit MusicLike(int channels, double rate = 44100.0, std::uint64_t seed = 20240611)
      : channels_(channels), rate_(rate), rng_(seed) {}

  // Fills `out[c]` with `frames` samples for each channel c.
  void next(std::vector<std::vector<double> > &out, int frames) {
    out.resize(channels_);
    for (auto &ch : out) ch.assign(frames, 0.0);
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    static const double kNotes[] = {220.0, 261.63, 329.63, 392.0, 293.66, 246.94};
    for (int f = 0; f < frames; ++f, ++frame_) {
      const double t = frame_ / rate_;
      const int bar = static_cast<int>(t * 2.0); // a new chord every half second
      const double a = kNotes[bar % 6], b = kNotes[(bar + 2) % 6];
      const double envelope = 0.55 + 0.35 * std::sin(2.0 * kPi * 0.25 * t);
      for (int c = 0; c < channels_; ++c) {
        const double pan = c == 0 ? 1.0 : 0.8;
        double v = 0.0;
        v += 0.40 * std::sin(2.0 * kPi * a * t);
        v += 0.15 * pan * std::sin(2.0 * kPi * 2.0 * a * t + 0.3 * c);
        v += 0.25 * std::sin(2.0 * kPi * b * t + 0.5);
        v += 0.08 * (2.0 - pan) * std::sin(2.0 * kPi * 3.0 * b * t);
        v += 0.02 * noise(rng_);
        out[c][f] = std::max(-1.0, std::min(0.999, envelope * v));
      }
    }
  }

private:
  int channels_;
  double rate_;
  std::mt19937_64 rng_;
  long long frame_ = 0;
};

// Uniform white noise in [-1, 1).
class WhiteNoise {
public:
  explicit WhiteNoise(int channels, std::uint64_t seed = 99) : channels_(channels), rng_(seed) {}

  void next(std::vector<std::vector<double> > &out, int frames) {
    out.resize(channels_);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (auto &ch : out) {
      ch.resize(frames);
      for (double &v : ch) v = u(rng_);
    }
  }

private:
  int channels_;
  std::mt19937_64 rng_;
};

} // namespace mapref
