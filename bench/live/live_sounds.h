// What the live benchmarks feed a sound server's source with: 48 kHz stereo, a voice-like sound
// (a gliding harmonic tone in syllables, with breath noise) or white noise.
#pragma once

#include <cmath>
#include <random>
#include <vector>

namespace livebench {

constexpr int rate = 48000;

// A voice-like sound with breath noise, or white noise: interleaved stereo.
inline std::vector<float> sound(bool noise, double seconds) {
  const long frames = std::lround(seconds * rate);
  std::vector<float> out(2 * size_t(frames));
  std::mt19937 random(11);
  std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
  double phase = 0.0;
  for (long f = 0; f < frames; f++) {
    if (noise) {
      out[2 * f] = 0.5f * uniform(random);
      out[2 * f + 1] = 0.5f * uniform(random);
      continue;
    }
    const double t = double(f) / rate;
    phase += 2 * M_PI * 150.0 * (1.0 + 0.02 * std::sin(2 * M_PI * 5.0 * t)) / rate;
    double v = 0.0;
    for (int h = 1; h <= 12; h++) v += std::sin(h * phase) / (h * h * 0.5 + 0.5);
    v = 0.35 * std::pow(std::sin(M_PI * std::fmod(t * 4.0, 1.0)), 2.0) * v + 0.01 * uniform(random);
    out[2 * f] = float(v);
    out[2 * f + 1] = float(0.8 * v);
  }
  return out;
}

} // namespace livebench
