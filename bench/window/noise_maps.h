// What the graph's benchmarks share: the process's processor time, and maps of white noise with
// about a given number of distinct triples, made once per run.
#pragma once

#include <cmath>
#include <ctime>
#include <map>
#include <random>
#include <vector>

#include "SoundMap.h"

namespace graphbench {

inline double processSeconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// White noise in [-1, 1), mono, as many samples as make about `distinct` distinct triples
// (of the 201^3 possible, each new triple is new with probability 1 - d / 201^3).
inline const SoundMap &noiseMap(int distinct) {
  static std::map<int, SoundMap> maps;
  SoundMap &map = maps[distinct];
  if (map.points.isEmpty()) {
    const double all = 201.0 * 201.0 * 201.0;
    const double triples = -all * std::log(1.0 - distinct / all);
    std::mt19937_64 rng(static_cast<unsigned long long>(distinct));
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<double> block(256);
    map.beginBatch();
    for (double done = 0; done < triples; done += 253) {
      for (double &v : block) v = u(rng);
      map.addBuffer(block.data(), 256);
    }
    map.genColor();
  }
  return map;
}

} // namespace graphbench
