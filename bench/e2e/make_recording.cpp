// trivorn-make-recording: writes the recordings the end-to-end figures are measured on
// (scripts/bench-map), as 16-bit stereo WAVE files at 44.1 kHz, the same bytes every time.
//
//   trivorn-make-recording music SECONDS FILE   a tune: chords of three voices changing every
//                                               half second or so, each voice with its first
//                                               partials, vibrato and an attack-decay-release
//                                               envelope, a bass line, the two channels mixed a
//                                               little differently, a hi-hat and a snare (noise
//                                               bursts), and a little noise
//   trivorn-make-recording noise SECONDS FILE   white noise over the whole 16-bit range
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

const double kPi = 3.14159265358979323846;
const int kRate = 44100;
const int kChannels = 2;

void putLE(std::vector<unsigned char> &out, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

std::vector<unsigned char> waveHeader(std::uint32_t frames) {
  const std::uint32_t dataBytes = frames * kChannels * 2;
  std::vector<unsigned char> h;
  for (char c : std::string("RIFF")) h.push_back(static_cast<unsigned char>(c));
  putLE(h, 36 + dataBytes, 4);
  for (char c : std::string("WAVEfmt ")) h.push_back(static_cast<unsigned char>(c));
  putLE(h, 16, 4);
  putLE(h, 1, 2); // PCM
  putLE(h, kChannels, 2);
  putLE(h, kRate, 4);
  putLE(h, kRate * kChannels * 2, 4);
  putLE(h, kChannels * 2, 2);
  putLE(h, 16, 2);
  for (char c : std::string("data")) h.push_back(static_cast<unsigned char>(c));
  putLE(h, dataBytes, 4);
  return h;
}

std::int16_t toSample(double v) {
  const double s = std::floor(v * 32768.0 + 0.5);
  if (s > 32767.0) return 32767;
  if (s < -32768.0) return -32768;
  return static_cast<std::int16_t>(s);
}

// One held note: a few partials under vibrato and an envelope.
struct Voice {
  double freq = 0, start = 0, length = 0, level = 0, phase = 0;

  double at(double t, double dt) {
    const double age = t - start;
    if (age < 0 || age > length + 0.3) return 0.0;
    const double vibrato = 1.0 + 0.004 * std::sin(2 * kPi * 5.5 * age) * std::min(1.0, age / 0.3);
    phase += 2 * kPi * freq * vibrato * dt;
    double env;
    if (age < 0.02)
      env = age / 0.02;
    else if (age < length)
      env = 0.6 + 0.4 * std::exp(-(age - 0.02) * 6.0);
    else
      env = 0.6 * std::exp(-(age - length) * 15.0);
    return level * env * (std::sin(phase) + 0.35 * std::sin(2 * phase + 0.4) + 0.15 * std::sin(3 * phase + 1.1));
  }
};

void music(std::vector<std::int16_t> &out, std::uint32_t frames) {
  std::mt19937_64 rng(20240611);
  std::uniform_real_distribution<double> noise(-1.0, 1.0);
  std::uniform_int_distribution<int> pick(0, 6);
  std::uniform_int_distribution<int> beats(2, 4);
  // A minor scale from A3 upwards, in semitones.
  const int scale[] = {0, 2, 3, 5, 7, 8, 10};
  auto noteFreq = [](int semis) { return 220.0 * std::pow(2.0, semis / 12.0); };
  std::vector<Voice> left, right;
  double next = 0.0;
  const double dt = 1.0 / kRate;
  out.reserve(static_cast<size_t>(frames) * kChannels);
  for (std::uint32_t f = 0; f < frames; ++f) {
    const double t = f * dt;
    if (t >= next) {
      const double length = beats(rng) * 0.18;
      const int root = pick(rng);
      const int chord[] = {root, root + 2, root + 4};
      for (int k = 0; k < 3; ++k) {
        const int degree = chord[k];
        const double freq = noteFreq(scale[degree % 7] + 12 * (degree / 7));
        left.push_back({freq, t, length, 0.16, 0.0});
        right.push_back({freq * 1.002, t, length, k == 0 ? 0.12 : 0.17, 0.3});
      }
      const double bass = noteFreq(scale[root] - 24);
      left.push_back({bass, t, length, 0.18, 0.0});
      right.push_back({bass, t, length, 0.18, 0.0});
      next = t + length;
    }
    double l = 0.0, r = 0.0;
    for (Voice &v : left) l += v.at(t, dt);
    for (Voice &v : right) r += v.at(t, dt);
    // Drums at 100 beats a minute: a hi-hat every half beat, a snare on every second beat.
    const double beat = t * 100.0 / 60.0;
    const double sinceHat = (beat * 2.0 - std::floor(beat * 2.0)) * 0.3;
    const double sinceSnare = std::fmod(beat + 1.0, 2.0) * 0.6;
    const double drums = 0.07 * std::exp(-sinceHat * 60.0) * noise(rng) + 0.18 * std::exp(-sinceSnare * 18.0) * noise(rng);
    out.push_back(toSample(l + drums + 0.004 * noise(rng)));
    out.push_back(toSample(r + 0.9 * drums + 0.004 * noise(rng)));
    if (f % 4410 == 0) {
      auto done = [t](const Voice &v) { return t - v.start > v.length + 0.3; };
      left.erase(std::remove_if(left.begin(), left.end(), done), left.end());
      right.erase(std::remove_if(right.begin(), right.end(), done), right.end());
    }
  }
}

void whiteNoise(std::vector<std::int16_t> &out, std::uint32_t frames) {
  std::mt19937_64 rng(99);
  std::uniform_int_distribution<int> sample(-32768, 32767);
  out.resize(static_cast<size_t>(frames) * kChannels);
  for (std::int16_t &s : out) s = static_cast<std::int16_t>(sample(rng));
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 4 || (std::strcmp(argv[1], "music") != 0 && std::strcmp(argv[1], "noise") != 0)) {
    std::fprintf(stderr, "usage: trivorn-make-recording music|noise SECONDS FILE\n");
    return 2;
  }
  const double seconds = std::atof(argv[2]);
  if (!(seconds > 0.0 && seconds <= 3600.0)) {
    std::fprintf(stderr, "trivorn-make-recording: SECONDS must lie in (0, 3600]\n");
    return 2;
  }
  const std::uint32_t frames = static_cast<std::uint32_t>(seconds * kRate);
  std::vector<std::int16_t> samples;
  if (argv[1][0] == 'm')
    music(samples, frames);
  else
    whiteNoise(samples, frames);

  std::vector<unsigned char> bytes = waveHeader(frames);
  for (std::int16_t s : samples) putLE(bytes, static_cast<std::uint16_t>(s), 2);
  FILE *f = std::fopen(argv[3], "wb");
  if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
    std::fprintf(stderr, "trivorn-make-recording: cannot write %s\n", argv[3]);
    return 1;
  }
  return 0;
}
