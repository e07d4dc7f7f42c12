#include "GraphTrail.h"

#include <algorithm>
#include <cstdint>

#include <GL/gl.h>

namespace GraphTrail {

unsigned colourOf(float age) {
  const float a = age > 0.0f ? std::min(age, 1.0f) : 0.0f; // NaN counts as the newest
  // White (1, 1, 1) to magenta at two thirds (0.65, 0, 0.65): green falls to nothing while red and
  // blue only dim, so the newest is the brightest and every age stays off the map's scale.
  const float redBlue = 1.0f - 0.35f * a;
  const float green = 1.0f - a;
  const unsigned rb = static_cast<unsigned>(redBlue * 255.0f + 0.5f);
  const unsigned g = static_cast<unsigned>(green * 255.0f + 0.5f);
  return (rb << 16) | (g << 8) | rb;
}

int pointSize(const GraphOptions &options, int pixelScale) {
  return (options.clampedPointSize() + extraSize) * std::max(pixelScale, 1);
}

void draw(const std::vector<trail::TrailPoint> &points, const GraphOptions &options, int pixelScale) {
  if (points.empty()) return;
  std::vector<float> xyz;
  std::vector<std::uint32_t> rgba;
  xyz.reserve(3 * points.size());
  rgba.reserve(points.size());
  for (const trail::TrailPoint &p : points) {
    xyz.push_back(p.x);
    xyz.push_back(p.y);
    xyz.push_back(p.z);
    const unsigned c = colourOf(p.age);
    // RGBA bytes in memory order, as glColorPointer reads GL_UNSIGNED_BYTE.
    const unsigned char bytes[4] = {static_cast<unsigned char>(c >> 16), static_cast<unsigned char>(c >> 8),
                                    static_cast<unsigned char>(c), 255};
    std::uint32_t packed;
    std::copy(bytes, bytes + 4, reinterpret_cast<unsigned char *>(&packed));
    rgba.push_back(packed);
  }
  const GLboolean fog = glIsEnabled(GL_FOG);
  glDisable(GL_FOG);
  glPointSize(static_cast<GLfloat>(pointSize(options, pixelScale)));
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, xyz.data());
  glColorPointer(4, GL_UNSIGNED_BYTE, 0, rgba.data());
  glDrawArrays(GL_POINTS, 0, static_cast<GLsizei>(points.size()));
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
  glPointSize(1.0f);
  if (fog) glEnable(GL_FOG);
}

} // namespace GraphTrail
