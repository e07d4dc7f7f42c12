// The drawing toolkit: solids, spheres, curves, flat shapes, the lit scene set-up
// and the small vector helpers that every view inherits.
//
// Everything here is immediate mode for the fixed-function pipeline. Geometry is
// worked out in double precision and handed to GL as floats. The solids draw from
// tables built once, on first use, by function-local statics (which C++ builds
// exactly once even when two threads arrive together).

#include "OpenGL.h"

#include <GL/gl.h>

#include <QColor>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

namespace {

const double kPi = 3.14159265358979323846;

// ---- Small vector helpers ---------------------------------------------------

struct Vec {
  double x, y, z;
};

Vec sub(const Vec &a, const Vec &b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec cross(const Vec &a, const Vec &b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double dot(const Vec &a, const Vec &b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double length(const Vec &a) { return std::sqrt(dot(a, a)); }
Vec unit(const Vec &a) {
  double len = length(a);
  if (!(len > 0.0)) return {0.0, 0.0, 0.0};
  return {a.x / len, a.y / len, a.z / len};
}
Vec vecAt(const float *p) { return {p[0], p[1], p[2]}; }

// ---- Returned arrays --------------------------------------------------------

// A caller-owned float array of `count` elements; count 0 gives a valid empty
// array. Null when the array cannot be had, so that a huge count is refused
// rather than ending the program.
float *newFloats(std::size_t count) {
  const std::size_t limit = static_cast<std::size_t>(PTRDIFF_MAX) / sizeof(float);
  if (count > limit) return nullptr;
  return new (std::nothrow) float[count];
}

float *newTriple(const Vec &v) {
  float *out = new float[3];
  out[0] = static_cast<float>(v.x);
  out[1] = static_cast<float>(v.y);
  out[2] = static_cast<float>(v.z);
  return out;
}

// Wraps any index into 0 to n - 1, negative ones included, so that a table is
// never read outside its rows.
int wrapIndex(int i, int n) {
  int r = i % n;
  return r < 0 ? r + n : r;
}

void setColor(const QColor &c) {
  glColor3f(static_cast<float>(c.redF()), static_cast<float>(c.greenF()), static_cast<float>(c.blueF()));
}

// ---- The solids' tables -----------------------------------------------------

struct SolidTable {
  std::vector<float> vertices; // x, y, z per vertex
  std::vector<int> faces;      // perFace indices per face
  std::vector<float> normals;  // outward unit normal per face
  int perFace;

  int vertexCount() const { return static_cast<int>(vertices.size() / 3); }
  int faceCount() const { return static_cast<int>(faces.size()) / perFace; }
  const float *vertex(int face, int corner) const {
    return &vertices[3 * static_cast<std::size_t>(faces[static_cast<std::size_t>(face * perFace + corner)])];
  }
  const float *normal(int face) const { return &normals[3 * static_cast<std::size_t>(face)]; }

  OpenGL::Solid view() const {
    return {vertices.data(), vertexCount(), faces.data(), faceCount(), perFace, normals.data()};
  }
};

// Face normals from the wound faces. The diagonals' cross product serves every
// face, triangles included (a triangle's "diagonals" are two of its edges).
void addNormals(SolidTable &t) {
  t.normals.clear();
  for (int f = 0; f < t.faceCount(); ++f) {
    Vec a = vecAt(t.vertex(f, 0)), b = vecAt(t.vertex(f, 1)), c = vecAt(t.vertex(f, 2));
    Vec d = t.perFace > 3 ? vecAt(t.vertex(f, 3)) : a;
    Vec n = unit(cross(sub(c, a), sub(d, b)));
    t.normals.push_back(static_cast<float>(n.x));
    t.normals.push_back(static_cast<float>(n.y));
    t.normals.push_back(static_cast<float>(n.z));
  }
}

SolidTable fromTables(const float (*v)[3], int nv, const int *faces, int nf, int perFace) {
  SolidTable t;
  t.perFace = perFace;
  t.vertices.assign(&v[0][0], &v[0][0] + 3 * nv);
  t.faces.assign(faces, faces + nf * perFace);
  addNormals(t);
  return t;
}

// The faces of a regular solid whose face centres lie in the directions of its
// dual's vertices: each face takes the `perFace` vertices nearest its direction,
// ordered counter-clockwise about it as seen from outside.
SolidTable fromDual(const float (*v)[3], int nv, const float (*dual)[3], int nf, int perFace) {
  SolidTable t;
  t.perFace = perFace;
  t.vertices.assign(&v[0][0], &v[0][0] + 3 * nv);
  for (int f = 0; f < nf; ++f) {
    Vec d = unit(vecAt(dual[f]));
    std::vector<int> order(static_cast<std::size_t>(nv));
    for (int i = 0; i < nv; ++i) order[static_cast<std::size_t>(i)] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return dot(vecAt(v[a]), d) > dot(vecAt(v[b]), d); });
    order.resize(static_cast<std::size_t>(perFace));

    Vec centre{0.0, 0.0, 0.0};
    for (int i : order) {
      centre.x += v[i][0] / perFace;
      centre.y += v[i][1] / perFace;
      centre.z += v[i][2] / perFace;
    }
    Vec u = unit(sub(vecAt(v[order[0]]), centre));
    Vec w = cross(d, u);
    auto angle = [&](int i) {
      Vec p = sub(vecAt(v[i]), centre);
      double a = std::atan2(dot(p, w), dot(p, u));
      return a < -1e-9 ? a + 2.0 * kPi : (a < 0.0 ? 0.0 : a);
    };
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return angle(a) < angle(b); });
    t.faces.insert(t.faces.end(), order.begin(), order.end());
  }
  addNormals(t);
  return t;
}

// The icosahedron of circumradius 1: the cyclic permutations of (0, +-a, +-b)
// with a = 0.525731 and b = 0.850651 (a / b is the golden ratio's inverse).
const float kIcosahedronVertices[12][3] = {
    {-0.525731f, 0.0f, 0.850651f}, {0.525731f, 0.0f, 0.850651f},   {-0.525731f, 0.0f, -0.850651f},
    {0.525731f, 0.0f, -0.850651f}, {0.0f, 0.850651f, 0.525731f},   {0.0f, 0.850651f, -0.525731f},
    {0.0f, -0.850651f, 0.525731f}, {0.0f, -0.850651f, -0.525731f}, {0.850651f, 0.525731f, 0.0f},
    {-0.850651f, 0.525731f, 0.0f}, {0.850651f, -0.525731f, 0.0f},  {-0.850651f, -0.525731f, 0.0f},
};

// The dodecahedron of circumradius 1.07047 (the edge is 2 / phi^2, phi the golden
// ratio): the eight corners (+-1/phi, +-1/phi, +-1/phi) and the cyclic
// permutations of (0, +-1/phi^2, +-1). Its face centres point at the vertices of
// the icosahedron above, and the icosahedron's face centres at its corners.
const float kDodecahedronVertices[20][3] = {
    {0.618034f, 0.618034f, 0.618034f},   {0.618034f, 0.618034f, -0.618034f}, {0.618034f, -0.618034f, 0.618034f},
    {0.618034f, -0.618034f, -0.618034f}, {-0.618034f, 0.618034f, 0.618034f}, {-0.618034f, 0.618034f, -0.618034f},
    {-0.618034f, -0.618034f, 0.618034f}, {-0.618034f, -0.618034f, -0.618034f},
    {0.0f, 0.381966f, 1.0f},             {0.0f, 0.381966f, -1.0f},           {0.0f, -0.381966f, 1.0f},
    {0.0f, -0.381966f, -1.0f},           {0.381966f, 1.0f, 0.0f},            {0.381966f, -1.0f, 0.0f},
    {-0.381966f, 1.0f, 0.0f},            {-0.381966f, -1.0f, 0.0f},          {1.0f, 0.0f, 0.381966f},
    {1.0f, 0.0f, -0.381966f},            {-1.0f, 0.0f, 0.381966f},           {-1.0f, 0.0f, -0.381966f},
};

const SolidTable &tetrahedronData() {
  static const float v[4][3] = {
      {0.0f, 0.0f, 1.732051f},
      {1.632993f, 0.0f, -0.57735f},
      {-0.816497f, 1.414214f, -0.57735f},
      {-0.816497f, -1.414214f, -0.57735f},
  };
  static const int f[4][3] = {{0, 1, 2}, {0, 2, 3}, {0, 3, 1}, {1, 3, 2}};
  static const SolidTable table = fromTables(v, 4, &f[0][0], 4, 3);
  return table;
}

const SolidTable &octahedronData() {
  // +z, +x, +y, -x, -y, -z
  static const float v[6][3] = {
      {0.0f, 0.0f, 1.414f},  {1.414f, 0.0f, 0.0f},  {0.0f, 1.414f, 0.0f},
      {-1.414f, 0.0f, 0.0f}, {0.0f, -1.414f, 0.0f}, {0.0f, 0.0f, -1.414f},
  };
  static const int f[8][3] = {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {0, 4, 1},
                              {1, 4, 5}, {1, 5, 2}, {2, 5, 3}, {3, 5, 4}};
  static const SolidTable table = fromTables(v, 6, &f[0][0], 8, 3);
  return table;
}

const SolidTable &cubeData() {
  static const float v[8][3] = {
      {1.0f, 1.0f, 1.0f},  {-1.0f, 1.0f, 1.0f},  {-1.0f, -1.0f, 1.0f},  {1.0f, -1.0f, 1.0f},
      {1.0f, -1.0f, -1.0f}, {1.0f, 1.0f, -1.0f}, {-1.0f, 1.0f, -1.0f}, {-1.0f, -1.0f, -1.0f},
  };
  // +z, +x, +y, -x, -y, -z
  static const int f[6][4] = {{3, 0, 1, 2}, {3, 4, 5, 0}, {0, 5, 6, 1}, {1, 6, 7, 2}, {2, 7, 4, 3}, {5, 4, 7, 6}};
  static const SolidTable table = fromTables(v, 8, &f[0][0], 6, 4);
  return table;
}

const SolidTable &icosahedronData() {
  static const SolidTable table = fromDual(kIcosahedronVertices, 12, kDodecahedronVertices, 20, 3);
  return table;
}

const SolidTable &dodecahedronData() {
  static const SolidTable table = fromDual(kDodecahedronVertices, 20, kIcosahedronVertices, 12, 5);
  return table;
}

// One glBegin per face, or (for the icosahedron) all faces in one.
void drawSolid(const SolidTable &t, int mode, const QColor *colors, bool oneBegin) {
  const GLenum primitive = static_cast<GLenum>(mode);
  if (oneBegin) glBegin(primitive);
  for (int f = 0; f < t.faceCount(); ++f) {
    if (!oneBegin) glBegin(primitive);
    if (colors) setColor(colors[f]);
    glNormal3fv(t.normal(f));
    for (int c = 0; c < t.perFace; ++c) glVertex3fv(t.vertex(f, c));
    if (!oneBegin) glEnd();
  }
  if (oneBegin) glEnd();
}

// The texture corners of a quad, in the order of its vertices.
const float kQuadTexture[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};

// A regular pentagon in the unit square, first corner at (0.5, 0), counter-clockwise.
const float kPentagonTexture[5][2] = {
    {0.5f, 0.0f}, {0.975528f, 0.345491f}, {0.793893f, 0.904508f}, {0.206107f, 0.904508f}, {0.024472f, 0.345491f},
};

// ---- Spheres ----------------------------------------------------------------

// The rings' and meridians' sines and cosines for a sphere of n x n quads. The
// last meridian reuses the first one's values so that the seam closes exactly.
// Empty when n is below 1 or the tables cannot be had.
class SphereMesh {
public:
  SphereMesh(float r, int n) : r_(r), n_(n) {
    if (n < 1) return;
    const std::size_t count = static_cast<std::size_t>(n) + 1;
    trig_.reset(new (std::nothrow) double[4 * count]);
    if (!trig_) return;
    for (std::size_t k = 0; k < count; ++k) {
      double theta = static_cast<double>(k) * kPi / n;
      double phi = static_cast<double>(k == count - 1 ? 0 : k) * 2.0 * kPi / n;
      trig_[4 * k] = std::sin(theta);
      trig_[4 * k + 1] = std::cos(theta);
      trig_[4 * k + 2] = std::sin(phi);
      trig_[4 * k + 3] = std::cos(phi);
    }
  }
  bool empty() const { return !trig_; }
  int n() const { return n_; }

  // The unit direction of ring i, meridian j; the vertex is r times it.
  Vec direction(int i, int j) const {
    const double sinTheta = trig_[4 * static_cast<std::size_t>(i)];
    const double cosTheta = trig_[4 * static_cast<std::size_t>(i) + 1];
    const double sinPhi = trig_[4 * static_cast<std::size_t>(j) + 2];
    const double cosPhi = trig_[4 * static_cast<std::size_t>(j) + 3];
    return {-sinTheta * cosPhi, cosTheta, sinTheta * sinPhi};
  }
  Vec vertex(int i, int j) const {
    Vec d = direction(i, j);
    return {r_ * d.x, r_ * d.y, r_ * d.z};
  }

  // The corners of quad (i, j), counter-clockwise seen from outside: down the
  // meridian, across, and back up.
  void quad(int i, int j, int ring[4], int meridian[4]) const {
    ring[0] = i, meridian[0] = j;
    ring[1] = i + 1, meridian[1] = j;
    ring[2] = i + 1, meridian[2] = j + 1;
    ring[3] = i, meridian[3] = j + 1;
  }

  // The quad's outward normal from its diagonals, which stays sound at the
  // poles where two of its corners meet.
  Vec quadNormal(int i, int j) const {
    Vec a = direction(i, j), b = direction(i + 1, j), c = direction(i + 1, j + 1), d = direction(i, j + 1);
    return unit(cross(sub(c, a), sub(d, b)));
  }

private:
  double r_;
  int n_;
  std::unique_ptr<double[]> trig_;
};

void vertex(const Vec &v) { glVertex3d(v.x, v.y, v.z); }
void normal(const Vec &v) { glNormal3d(v.x, v.y, v.z); }

// ---- Ellipses ---------------------------------------------------------------

// Walks the n points of an ellipse by turning the previous point through 2*pi/n.
class EllipseWalk {
public:
  EllipseWalk(float cx, float cy, float rx, float ry, int n)
      : cx_(cx), cy_(cy), rx_(rx), ry_(ry), c_(std::cos(2.0 * kPi / n)), s_(std::sin(2.0 * kPi / n)) {}
  double x() const { return cx_ + rx_ * u_; }
  double y() const { return cy_ + ry_ * v_; }
  void next() {
    double u = u_ * c_ - v_ * s_;
    v_ = u_ * s_ + v_ * c_;
    u_ = u;
  }

private:
  double cx_, cy_, rx_, ry_, c_, s_;
  double u_ = 1.0, v_ = 0.0;
};

} // namespace

// ---- Solids -------------------------------------------------------------------

void OpenGL::tetrahedron(int mode, QColor *colors) { drawSolid(tetrahedronData(), mode, colors, false); }
void OpenGL::octahedron(int mode, QColor *colors) { drawSolid(octahedronData(), mode, colors, false); }
void OpenGL::cube(int mode, QColor *colors) { drawSolid(cubeData(), mode, colors, false); }
void OpenGL::dodecahedron(int mode, QColor *colors) { drawSolid(dodecahedronData(), mode, colors, false); }
void OpenGL::icosahedron(int mode, QColor *colors) { drawSolid(icosahedronData(), mode, colors, true); }

float *OpenGL::cubeCoords(int i, float s) {
  static float corner[3];
  const float *v = &cubeData().vertices[3 * static_cast<std::size_t>(wrapIndex(i, 8))];
  for (int k = 0; k < 3; ++k) corner[k] = v[k] * 0.707f * s;
  return corner;
}

void OpenGL::cubeFace(int i) {
  const SolidTable &t = cubeData();
  const int f = wrapIndex(i, 6);
  glBegin(GL_QUADS);
  glNormal3fv(t.normal(f));
  for (int c = 0; c < 4; ++c) {
    glTexCoord2fv(kQuadTexture[c]);
    glVertex3fv(t.vertex(f, c));
  }
  glEnd();
}

void OpenGL::cubeTextured() {
  for (int f = 0; f < 6; ++f) cubeFace(f);
}

void OpenGL::drawScene() {
  cubeFace(1);
  cubeFace(2);
  cubeFace(5);
}

void OpenGL::dodecahedronFace(int i) {
  const SolidTable &t = dodecahedronData();
  const int f = wrapIndex(i, 12);
  glBegin(GL_TRIANGLE_FAN);
  glNormal3fv(t.normal(f));
  for (int c = 0; c < 5; ++c) {
    glTexCoord2fv(kPentagonTexture[c]);
    glVertex3fv(t.vertex(f, c));
  }
  glEnd();
}

void OpenGL::dodecahedronSolid() {
  for (int f = 0; f < 12; ++f) dodecahedronFace(f);
}

// ---- Spheres ------------------------------------------------------------------

void OpenGL::sphere(float r, int n, QColor *colors) {
  SphereMesh mesh(r, n);
  if (mesh.empty()) return;
  int ring[4], meridian[4];
  if (!colors) glColor3f(0.0f, 0.0f, 1.0f);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      if (colors) setColor(colors[static_cast<std::size_t>(i) * static_cast<std::size_t>(n) + static_cast<std::size_t>(j)]);
      mesh.quad(i, j, ring, meridian);
      glBegin(GL_TRIANGLE_FAN);
      normal(mesh.quadNormal(i, j));
      for (int c = 0; c < 4; ++c) vertex(mesh.vertex(ring[c], meridian[c]));
      glEnd();
    }
  }
}

void OpenGL::sphereTextured(float r, int n) {
  SphereMesh mesh(r, n);
  if (mesh.empty()) return;
  int ring[4], meridian[4];
  glBegin(GL_QUADS);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      mesh.quad(i, j, ring, meridian);
      for (int c = 0; c < 4; ++c) {
        // A smooth sphere: each vertex carries its own outward direction.
        normal(mesh.direction(ring[c], meridian[c]));
        glTexCoord2d(static_cast<double>(meridian[c]) / n, 1.0 - static_cast<double>(ring[c]) / n);
        vertex(mesh.vertex(ring[c], meridian[c]));
      }
    }
  }
  glEnd();
}

void OpenGL::sphereLine(float r, int n) {
  SphereMesh mesh(r, n);
  if (mesh.empty()) return;
  int ring[4], meridian[4];
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      mesh.quad(i, j, ring, meridian);
      glBegin(GL_LINE_LOOP);
      for (int c = 0; c < 4; ++c) vertex(mesh.vertex(ring[c], meridian[c]));
      glEnd();
    }
  }
}

// ---- Curves and flat shapes -----------------------------------------------------

void OpenGL::chrysanthemum() {
  glColor3f(1.0f, 0.0f, 0.0f);
  glBegin(GL_LINE_STRIP);
  for (int k = 1; k <= 3000; ++k) {
    const double u = k * 21.0 * kPi / 3000.0;
    const double a = std::sin(17.0 * u / 3.0);
    const double b = std::sin(2.0 * std::cos(3.0 * u) - 28.0 * u);
    const double a2 = a * a, b2 = b * b, b4 = b2 * b2;
    const double rho = 5.0 * (1.0 + std::sin(11.0 * u / 5.0)) - 4.0 * (a2 * a2) * (b4 * b4);
    glVertex3d(rho * std::cos(u), rho * std::sin(u), (rho / 20.0 + 0.2) * std::sin(2.0 * kPi * rho / 7.0));
  }
  glEnd();
}

void OpenGL::circle(float *centre, int n, float z) {
  (void)z;
  if (n < 1) return;
  const double cx = centre ? centre[0] : 0.0, cy = centre ? centre[1] : 0.0, cz = centre ? centre[2] : 0.0;
  glBegin(GL_LINE_LOOP);
  for (int k = 0; k < n; ++k) {
    const double a = k * 2.0 * kPi / n;
    glVertex3d(cx + std::sin(a), cy + std::cos(a), cz);
  }
  glEnd();
}

void OpenGL::ellipse(float cx, float cy, float rx, float ry, int n) {
  if (n < 1) return;
  EllipseWalk walk(cx, cy, rx, ry, n);
  glBegin(GL_LINE_LOOP);
  for (int k = 0; k < n; ++k, walk.next()) glVertex2d(walk.x(), walk.y());
  glEnd();
}

float *OpenGL::ellipseCoords(float cx, float cy, float rx, float ry, int n) {
  if (n < 1) return newFloats(0);
  float *out = newFloats(2 * static_cast<std::size_t>(n));
  if (!out) return nullptr;
  EllipseWalk walk(cx, cy, rx, ry, n);
  for (std::size_t k = 0; k < static_cast<std::size_t>(n); ++k, walk.next()) {
    out[2 * k] = static_cast<float>(walk.x());
    out[2 * k + 1] = static_cast<float>(walk.y());
  }
  return out;
}

float *OpenGL::polygon(int n, float r, float z) {
  if (n < 1) return newFloats(0);
  float *out = newFloats(3 * static_cast<std::size_t>(n));
  if (!out) return nullptr;
  for (std::size_t k = 0; k < static_cast<std::size_t>(n); ++k) {
    const double a = static_cast<double>(k) * 2.0 * kPi / n;
    out[3 * k] = static_cast<float>(r * std::sin(a));
    out[3 * k + 1] = static_cast<float>(r * std::cos(a));
    out[3 * k + 2] = z * r;
  }
  return out;
}

float *OpenGL::textPolygon(int n) {
  if (n < 1) return newFloats(0);
  float *out = newFloats(2 * static_cast<std::size_t>(n));
  if (!out) return nullptr;
  std::size_t p = 0;
  for (int k = n; k >= 1; --k, p += 2) {
    const double a = (k - n / 2.0) * 2.0 * kPi / n;
    out[p] = static_cast<float>(0.5 + 0.5 * std::sin(a));
    out[p + 1] = static_cast<float>(0.5 + 0.5 * std::cos(a));
  }
  return out;
}

float *OpenGL::grid(int rows, int cols, float size) {
  if (rows < 1 || cols < 1) return newFloats(0);
  float *out = newFloats(2 * static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols));
  if (!out) return nullptr;
  std::size_t p = 0;
  for (int i = 0; i < rows; ++i) {
    for (int j = 0; j < cols; ++j, p += 2) {
      out[p] = static_cast<float>(static_cast<double>(j) * size / cols);
      out[p + 1] = static_cast<float>(static_cast<double>(i) * size / rows);
    }
  }
  return out;
}

void OpenGL::panel(float w, float h) {
  const float x = w / 2.0f, y = h / 2.0f;
  glBegin(GL_POLYGON);
  glNormal3f(0.0f, 0.0f, 1.0f);
  glVertex3f(-x, -y, 0.0f);
  glVertex3f(x, -y, 0.0f);
  glVertex3f(x, y, 0.0f);
  glVertex3f(-x, y, 0.0f);
  glEnd();
}

void OpenGL::panelFace(float w, float h) {
  const float x = w / 2.0f, y = h / 2.0f;
  const float corners[4][2] = {{-x, -y}, {x, -y}, {x, y}, {-x, y}};
  glBegin(GL_QUADS);
  glNormal3f(0.0f, 0.0f, 1.0f);
  for (int c = 0; c < 4; ++c) {
    glTexCoord2fv(kQuadTexture[c]);
    glVertex3f(corners[c][0], corners[c][1], 0.0f);
  }
  glEnd();
}

// ---- Set-up and utilities ---------------------------------------------------------

void OpenGL::setup() {
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_DEPTH_TEST);
  glFlush();
}

void OpenGL::sceneInit(QColor background) {
  glClearColor(static_cast<float>(background.redF()), static_cast<float>(background.greenF()),
               static_cast<float>(background.blueF()), 1.0f);

  // A white key light from the upper right front and a dimmer, cooler fill light
  // from the lower left; both directional (w = 0), so nothing depends on scale.
  static const GLfloat key[4][4] = {
      {0.2f, 0.2f, 0.2f, 1.0f}, {0.8f, 0.8f, 0.8f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 0.0f}};
  static const GLfloat fill[4][4] = {
      {0.0f, 0.0f, 0.0f, 1.0f}, {0.3f, 0.3f, 0.4f, 1.0f}, {0.2f, 0.2f, 0.2f, 1.0f}, {-1.0f, -0.5f, 0.5f, 0.0f}};
  const GLenum lights[2] = {GL_LIGHT0, GL_LIGHT1};
  const GLfloat(*values[2])[4] = {key, fill};
  for (int l = 0; l < 2; ++l) {
    glLightfv(lights[l], GL_AMBIENT, values[l][0]);
    glLightfv(lights[l], GL_DIFFUSE, values[l][1]);
    glLightfv(lights[l], GL_SPECULAR, values[l][2]);
    glLightfv(lights[l], GL_POSITION, values[l][3]);
    glEnable(lights[l]);
  }

  // Both sides lit, so open shapes (panels, single faces) show from behind too.
  static const GLfloat modelAmbient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
  glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, modelAmbient);
  glEnable(GL_LIGHTING);

  static const GLfloat ambient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
  static const GLfloat specular[4] = {0.5f, 0.5f, 0.5f, 1.0f};
  static const GLfloat diffuse[4] = {0.8f, 0.8f, 0.8f, 1.0f};
  glMaterialfv(GL_FRONT, GL_AMBIENT, ambient);
  glMaterialf(GL_FRONT, GL_SHININESS, 32.0f);
  glMaterialfv(GL_FRONT, GL_SPECULAR, specular);
  glMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
  // glColor then sets the ambient and diffuse colour, so the solids' face colours show lit.
  glEnable(GL_COLOR_MATERIAL);

  glShadeModel(GL_SMOOTH);
  glEnable(GL_LINE_SMOOTH);
  glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
  glHint(GL_POLYGON_SMOOTH_HINT, GL_NICEST);
}

float *OpenGL::calcNormal(float *a, float *b, float *c) {
  if (!a || !b || !c) return newTriple({0.0, 0.0, 0.0});
  const Vec pa = vecAt(a);
  return newTriple(unit(cross(sub(vecAt(b), pa), sub(vecAt(c), pa))));
}

float *OpenGL::normalise(float x, float y, float z) { return newTriple(unit({x, y, z})); }

float OpenGL::angleVect(float *a, float *b) {
  if (!a || !b) return static_cast<float>(kPi / 2.0);
  const Vec va = vecAt(a), vb = vecAt(b);
  const double lengths = length(va) * length(vb);
  // No direction, no angle: a zero vector counts as square to everything.
  if (!(lengths > 0.0)) return static_cast<float>(kPi / 2.0);
  const double cosine = std::clamp(dot(va, vb) / lengths, -1.0, 1.0);
  return static_cast<float>(std::acos(cosine));
}

void OpenGL::shuffle(int *a, int n) {
  if (!a) return;
  for (int m = n; m >= 2; --m) std::swap(a[std::rand() % m], a[m - 1]);
}

// ---- The solids' tables, for the tests --------------------------------------------

OpenGL::Solid OpenGL::tetrahedronTable() { return tetrahedronData().view(); }
OpenGL::Solid OpenGL::octahedronTable() { return octahedronData().view(); }
OpenGL::Solid OpenGL::cubeTable() { return cubeData().view(); }
OpenGL::Solid OpenGL::dodecahedronTable() { return dodecahedronData().view(); }
OpenGL::Solid OpenGL::icosahedronTable() { return icosahedronData().view(); }
