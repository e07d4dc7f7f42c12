// The drawing toolkit without GL: its vector helpers, the coordinates it hands
// back, and the tables its solids are drawn from.

#include "OpenGL.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <numeric>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

const double kPi = 3.14159265358979323846;

using Floats = std::unique_ptr<float[]>;
using V3 = std::array<double, 3>;

// Compares the first three floats at got against want, one EXPECT_NEAR per component, and labels
// any failure with what and the component index so a failing case in a table can be found.
void expectNear3(const float *got, const V3 &want, double tol, const std::string &what) {
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[k], tol) << what << " component " << k;
}

// Copies three consecutive floats into a double vector, so the geometry checks below are done in
// double precision; a vertex v of a solid sits at vertices + 3 * v.
V3 at(const float *p) { return {p[0], p[1], p[2]}; }
V3 minus(const V3 &a, const V3 &b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
// Right-handed cross product: (1, 0, 0) x (0, 1, 0) gives (0, 0, 1), so a counter-clockwise turn
// seen from +z points along +z.
V3 crossOf(const V3 &a, const V3 &b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double dotOf(const V3 &a, const V3 &b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double norm(const V3 &a) { return std::sqrt(dotOf(a, a)); }

// ---- First use from several threads ---------------------------------------------

// Defined first so that it runs first: the tables are built by whichever thread
// arrives first, exactly once, and every thread sees the same finished table.
TEST(SolidTablesFirstUse, OneTableForAllThreads) {
  using Table = OpenGL::Solid (*)();
  // The start index (k + t) % 5 rotates with the thread number, so thread t first asks for table t
  // (thread 4 wraps to the tetrahedron) and the first calls to several tables overlap in time.
  const Table tables[] = {&OpenGL::tetrahedronTable, &OpenGL::octahedronTable, &OpenGL::cubeTable,
                          &OpenGL::dodecahedronTable, &OpenGL::icosahedronTable};
  const int threads = 4;
  std::vector<std::vector<OpenGL::Solid>> seen(threads);
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t)
    workers.emplace_back([&, t] {
      // Each thread writes only its own slot of seen, and all five tables land in it; thread 2,
      // for example, stores cube, dodecahedron, icosahedron, tetrahedron, octahedron.
      for (int k = 0; k < 5; ++k) seen[static_cast<size_t>(t)].push_back(tables[(k + t) % 5]());
    });
  for (std::thread &w : workers) w.join();
  for (int t = 0; t < threads; ++t)
    for (int k = 0; k < 5; ++k) {
      const OpenGL::Solid &mine = seen[static_cast<size_t>(t)][static_cast<size_t>(k)];
      // Called after every join, so this is a later call; its pointers must equal the ones each
      // thread got, meaning all threads were handed one shared table rather than each building its
      // own.
      const OpenGL::Solid first = tables[(k + t) % 5]();
      EXPECT_EQ(mine.vertices, first.vertices);
      EXPECT_EQ(mine.faces, first.faces);
      EXPECT_EQ(mine.normals, first.normals);
      EXPECT_EQ(mine.faceCount, first.faceCount);
    }
}

// ---- calcNormal ---------------------------------------------------------------

struct NormalCase {
  const char *name;
  V3 a, b, c;
  V3 normal;
};

TEST(CalcNormal, UnitNormalOfTheTwoEdges) {
  // The expected normal is the unit vector along (b - a) x (c - a): for "tilted", (1, 0, 1) x (0,
  // 1, 0) = (-1, 0, 1), scaled to length one; for "offset", (0, 4, 0) x (0, 0, 7) = (28, 0, 0)
  // becomes (1, 0, 0).
  const NormalCase cases[] = {
      {"counter-clockwise in xy", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
      {"clockwise in xy", {0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
      {"offset and long edges", {5, 5, 5}, {5, 9, 5}, {5, 5, 12}, {1, 0, 0}},
      {"tilted", {0, 0, 0}, {1, 0, 1}, {0, 1, 0}, {-1 / std::sqrt(2.0), 0, 1 / std::sqrt(2.0)}},
      // Cross products of this size overflow single precision.
      {"huge coordinates", {0, 0, 0}, {0, 0, 1e25}, {1e25, 0, 0}, {0, 1, 0}},
      {"in a line: zero cross product", {0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {0, 0, 0}},
      {"all three the same point", {3, -1, 2}, {3, -1, 2}, {3, -1, 2}, {0, 0, 0}},
  };
  for (const NormalCase &c : cases) {
    float a[3], b[3], cc[3];
    for (int k = 0; k < 3; ++k) {
      a[k] = static_cast<float>(c.a[k]);
      b[k] = static_cast<float>(c.b[k]);
      cc[k] = static_cast<float>(c.c[k]);
    }
    // The unique_ptr<float[]> takes ownership of the returned array and releases it with delete[].
    Floats n(OpenGL::calcNormal(a, b, cc));
    expectNear3(n.get(), c.normal, 1e-6, c.name);
  }
}

TEST(CalcNormal, NullPointIsZero) {
  float p[3] = {1, 0, 0};
  // A null middle point must give the zero vector exactly, since the tolerance is 0.
  Floats n(OpenGL::calcNormal(p, nullptr, p));
  expectNear3(n.get(), {0, 0, 0}, 0, "null b");
}

// ---- normalise ------------------------------------------------------------------

TEST(Normalise, ScalesToLengthOne) {
  struct Case {
    const char *name;
    V3 in, out;
  };
  // With 1e-30 the square is 1e-60 and with 1e30 it is 1e60, both outside float range, yet the
  // results must still have length one.
  const Case cases[] = {
      {"3-4-5", {3, 4, 0}, {0.6, 0.8, 0}},
      {"negative axis", {0, 0, -2}, {0, 0, -1}},
      {"already unit", {0, 1, 0}, {0, 1, 0}},
      {"zero vector", {0, 0, 0}, {0, 0, 0}},
      // Squares of these under- and overflow single precision.
      {"tiny", {1e-30, 0, 0}, {1, 0, 0}},
      {"huge", {1e30, 1e30, 0}, {1 / std::sqrt(2.0), 1 / std::sqrt(2.0), 0}},
  };
  for (const Case &c : cases) {
    Floats n(OpenGL::normalise(static_cast<float>(c.in[0]), static_cast<float>(c.in[1]), static_cast<float>(c.in[2])));
    expectNear3(n.get(), c.out, 1e-6, c.name);
  }
}

// ---- angleVect --------------------------------------------------------------------

TEST(AngleVect, AngleInRadians) {
  struct Case {
    const char *name;
    V3 a, b;
    double angle;
  };
  // Angles are in radians and checked to 1e-3; the "zero first" and "zero second" cases give pi/2
  // rather than a division by zero.
  const Case cases[] = {
      {"square", {1, 0, 0}, {0, 3, 0}, kPi / 2},
      {"forty-five degrees", {1, 0, 0}, {1, 1, 0}, kPi / 4},
      {"sixty degrees", {1, 0, 0}, {0.5, std::sqrt(3.0) / 2, 0}, kPi / 3},
      {"same direction", {2, 0, 0}, {5, 0, 0}, 0},
      {"opposite", {0, 0, 1}, {0, 0, -4}, kPi},
      // For (1, 1, 4) rounding lifts the cosine a hair past 1 (or -1), in single
      // and double precision alike: held to the range, it still gives 0 and pi,
      // never a right angle or NaN.
      {"itself, cosine rounds above 1", {1, 1, 4}, {1, 1, 4}, 0},
      {"doubled, cosine rounds above 1", {1, 1, 4}, {2, 2, 8}, 0},
      {"negated, cosine rounds below -1", {1, 1, 4}, {-1, -1, -4}, kPi},
      {"scaled copy", {1, 1, 1}, {3, 3, 3}, 0},
      // A zero vector has no direction: counted as square to everything.
      {"zero first", {0, 0, 0}, {1, 2, 3}, kPi / 2},
      {"zero second", {1, 2, 3}, {0, 0, 0}, kPi / 2},
  };
  for (const Case &c : cases) {
    float a[3], b[3];
    for (int k = 0; k < 3; ++k) {
      a[k] = static_cast<float>(c.a[k]);
      b[k] = static_cast<float>(c.b[k]);
    }
    const float got = OpenGL::angleVect(a, b);
    // NaN is checked on its own so that a NaN is reported as such and not only as a failed
    // EXPECT_NEAR.
    EXPECT_FALSE(std::isnan(got)) << c.name;
    EXPECT_NEAR(got, c.angle, 1e-3) << c.name;
  }
}

TEST(AngleVect, ParallelVectorsAreNeverSquare) {
  // Many vectors against themselves and their multiples: the naive cosine
  // exceeds 1 for a good share of these, which must not turn into pi/2.
  std::srand(7);
  for (int t = 0; t < 2000; ++t) {
    float a[3], b[3];
    const float scale = 0.25f + static_cast<float>(t % 9);
    for (int k = 0; k < 3; ++k) {
      // Components lie in [-1000, 1000] / 97, about -10.3 to 10.3; scale runs 0.25, 1.25 up to
      // 8.25 as t % 9 goes from 0 to 8.
      a[k] = static_cast<float>(std::rand() % 2001 - 1000) / 97.0f;
      b[k] = a[k] * scale;
    }
    // The zero vector is skipped because it counts as square to everything and would give pi/2.
    if (a[0] == 0 && a[1] == 0 && a[2] == 0) continue;
    EXPECT_LT(OpenGL::angleVect(a, b), 1e-3f) << a[0] << " " << a[1] << " " << a[2];
  }
}

// ---- The arrays handed back -------------------------------------------------------

TEST(Polygon, PointsFromTheTopClockwise) {
  // Radius 2: the points go (0, 2), (2, 0), (0, -2), (-2, 0), starting at the top and turning
  // clockwise; z is the radius times the third argument, 2 * 0.5 = 1.
  Floats p(OpenGL::polygon(4, 2.0f, 0.5f));
  const float want[12] = {0, 2, 1, 2, 0, 1, 0, -2, 1, -2, 0, 1};
  for (int k = 0; k < 12; ++k) EXPECT_NEAR(p[k], want[k], 1e-6) << "float " << k;

  Floats one(OpenGL::polygon(1, 3.0f, 2.0f));
  // One point lies at the top, with z = 3 * 2 = 6.
  expectNear3(one.get(), {0, 3, 6}, 1e-6, "one point");

  Floats many(OpenGL::polygon(360, 1.5f, -1.0f));
  for (int k = 0; k < 360; ++k) {
    EXPECT_NEAR(std::hypot(many[3 * k], many[3 * k + 1]), 1.5, 1e-5) << k;
    EXPECT_NEAR(many[3 * k + 2], -1.5, 1e-6) << k;
  }
  // Point 90 of 360 is a quarter turn clockwise from the top, so x is the full radius 1.5.
  EXPECT_NEAR(many[3 * 90], 1.5, 1e-5);
}

TEST(Grid, RowByRow) {
  // Two rows of three points; x steps by 6 / 3 = 2 across a row and y by 6 / 2 = 3 between rows,
  // so point (row r, column c) is (2c, 3r).
  Floats g(OpenGL::grid(2, 3, 6.0f));
  const float want[12] = {0, 0, 2, 0, 4, 0, 0, 3, 2, 3, 4, 3};
  for (int k = 0; k < 12; ++k) EXPECT_FLOAT_EQ(g[k], want[k]) << "float " << k;

  // A one-by-one grid is the single point at the origin.
  Floats single(OpenGL::grid(1, 1, 5.0f));
  EXPECT_FLOAT_EQ(single[0], 0.0f);
  EXPECT_FLOAT_EQ(single[1], 0.0f);
}

TEST(TextPolygon, RegularPolygonInTheUnitSquare) {
  // The pentagon is the texture of each dodecahedron face.
  const float pentagon[10] = {0.5f,      0.0f,      0.975528f, 0.345491f, 0.793893f,
                              0.904508f, 0.206107f, 0.904508f, 0.024472f, 0.345491f};
  // The n points lie on the circle of radius 0.5 about (0.5, 0.5), starting at (0.5, 0), two
  // floats each.
  Floats five(OpenGL::textPolygon(5));
  for (int k = 0; k < 10; ++k) EXPECT_NEAR(five[k], pentagon[k], 1e-6) << "float " << k;

  Floats four(OpenGL::textPolygon(4));
  // The square's points run (0.5, 0), (1, 0.5), (0.5, 1), (0, 0.5).
  const float square[8] = {0.5f, 0.0f, 1.0f, 0.5f, 0.5f, 1.0f, 0.0f, 0.5f};
  for (int k = 0; k < 8; ++k) EXPECT_NEAR(four[k], square[k], 1e-6) << "float " << k;

  // Odd or even, every n starts at (0.5, 0) and keeps an even step round the circle.
  for (int n : {1, 3, 7, 12, 33}) {
    Floats t(OpenGL::textPolygon(n));
    EXPECT_NEAR(t[0], 0.5, 1e-6) << n;
    EXPECT_NEAR(t[1], 0.0, 1e-6) << n;
    for (int k = 0; k < n; ++k) {
      EXPECT_NEAR(std::hypot(t[2 * k] - 0.5, t[2 * k + 1] - 0.5), 0.5, 1e-6) << n << " point " << k;
      if (k > 0) {
        const double step = std::hypot(t[2 * k] - t[2 * k - 2], t[2 * k + 1] - t[2 * k - 1]);
        // Neighbours a step of 2 pi / n apart on a circle of radius 0.5 are 2 * 0.5 * sin(pi / n)
        // = sin(pi / n) apart; for n = 1 only the start and the radius are checked.
        EXPECT_NEAR(step, std::sin(kPi / n), 1e-5) << n << " point " << k;
      }
    }
  }
}

TEST(EllipseCoords, PointsRoundTheEllipse) {
  // Centre (1, 2), x radius 3, y radius 4: point k is at angle 2 pi k / 4, giving (4, 2), (1, 6),
  // (-2, 2), (1, -2), counter-clockwise.
  Floats e(OpenGL::ellipseCoords(1.0f, 2.0f, 3.0f, 4.0f, 4));
  const float want[8] = {4, 2, 1, 6, -2, 2, 1, -2};
  for (int k = 0; k < 8; ++k) EXPECT_NEAR(e[k], want[k], 1e-5) << "float " << k;

  // Stepping by rotation must not drift: point k stays at angle 2*pi*k/n.
  const int n = 100000;
  Floats big(OpenGL::ellipseCoords(-1.0f, 0.5f, 2.0f, 0.5f, n));
  // Every 997th point of the 100000 is checked to 1e-5 against the angle computed directly in
  // double precision.
  for (int k = 0; k < n; k += 997) {
    const double a = 2 * kPi * k / n;
    EXPECT_NEAR(big[2 * k], -1.0 + 2.0 * std::cos(a), 1e-5) << k;
    EXPECT_NEAR(big[2 * k + 1], 0.5 + 0.5 * std::sin(a), 1e-5) << k;
  }
}

TEST(ReturnedArrays, CountsBelowOneGiveEmptyArrays) {
  // Empty but real: the caller deletes every array it is handed.
  for (int n : {0, -1, -1000}) {
    Floats a(OpenGL::polygon(n, 1.0f, 1.0f));
    Floats b(OpenGL::textPolygon(n));
    Floats c(OpenGL::ellipseCoords(0.0f, 0.0f, 1.0f, 1.0f, n));
    // grid is tried with either count out of range while the other is valid.
    Floats d(OpenGL::grid(n, 4, 1.0f));
    Floats e(OpenGL::grid(4, n, 1.0f));
    // A null pointer here would mean the helper returned nothing; each array is still freed by its
    // unique_ptr.
    for (const Floats *f : {&a, &b, &c, &d, &e}) EXPECT_NE(f->get(), nullptr) << n;
  }
}

TEST(CubeCoords, CornersOfTheSmallCube) {
  struct Case {
    int i;
    float s;
    V3 corner;
  };
  // The corner index wraps modulo 8 and is scaled by s, so corner 7 with s = -1 gives (0.707,
  // 0.707, 0.707); -2147483647 - 1 is written that way because 2147483648 does not fit in an int,
  // and it wraps to corner 0.
  const Case cases[] = {
      {0, 1.0f, {0.707, 0.707, 0.707}},    {2, 1.0f, {-0.707, -0.707, 0.707}},
      {4, 2.0f, {1.414, -1.414, -1.414}},  {7, -1.0f, {0.707, 0.707, 0.707}},
      {8, 1.0f, {0.707, 0.707, 0.707}},    // wraps round to corner 0
      {-1, 1.0f, {-0.707, -0.707, -0.707}}, // wraps round to corner 7
      {-2147483647 - 1, 1.0f, {0.707, 0.707, 0.707}},
  };
  for (const Case &c : cases) expectNear3(OpenGL::cubeCoords(c.i, c.s), c.corner, 1e-6, "corner " + std::to_string(c.i));
}

TEST(CubeCoords, OneSharedBuffer) {
  // The returned pointers are not freed: both calls return the same buffer, and each call rewrites
  // it.
  float *first = OpenGL::cubeCoords(0, 1.0f);
  float *second = OpenGL::cubeCoords(6, 1.0f);
  EXPECT_EQ(first, second);
  expectNear3(first, {-0.707, 0.707, -0.707}, 1e-6, "overwritten by the second call");
}

// ---- shuffle ---------------------------------------------------------------------

TEST(Shuffle, IsAPermutation) {
  std::srand(1);
  for (int n : {0, 1, 2, 5, 100}) {
    // One extra slot past the n elements holds a sentinel, so a write beyond the count shows up as
    // a changed last value.
    std::vector<int> a(static_cast<size_t>(n) + 1);
    std::iota(a.begin(), a.end(), 0);
    a.back() = -99; // one past the end: must stay untouched
    OpenGL::shuffle(a.data(), n);
    EXPECT_EQ(a.back(), -99) << n;
    std::vector<int> sorted(a.begin(), a.end() - 1);
    std::sort(sorted.begin(), sorted.end());
    // Sorting the shuffled part must give back exactly 0 to n - 1, each value once.
    for (int k = 0; k < n; ++k) EXPECT_EQ(sorted[static_cast<size_t>(k)], k) << n;
  }
  OpenGL::shuffle(nullptr, 10); // nothing to shuffle, nothing touched
  int x = 5;
  // A negative count leaves the single element unchanged.
  OpenGL::shuffle(&x, -3);
  EXPECT_EQ(x, 5);
}

TEST(Shuffle, ReachesEveryOrderAndRepeatsWithTheSeed) {
  std::set<std::vector<int>> seen;
  std::srand(3);
  // 600 shuffles of three elements must produce all 3! = 6 orders.
  for (int t = 0; t < 600; ++t) {
    std::vector<int> a = {0, 1, 2};
    OpenGL::shuffle(a.data(), 3);
    seen.insert(a);
  }
  EXPECT_EQ(seen.size(), 6u);

  std::vector<int> first(50), second(50);
  std::iota(first.begin(), first.end(), 0);
  std::iota(second.begin(), second.end(), 0);
  // Reseeding with the same value must give the same order, so shuffle draws from std::rand.
  std::srand(42);
  OpenGL::shuffle(first.data(), 50);
  std::srand(42);
  OpenGL::shuffle(second.data(), 50);
  EXPECT_EQ(first, second);
}

// ---- The solids' tables ------------------------------------------------------------

struct SolidCase {
  const char *name;
  OpenGL::Solid (*table)();
  int vertices, faces, perFace;
  // Expected distance of every vertex from the origin, checked to 2e-5.
  double circumradius;
};

class SolidTables : public ::testing::TestWithParam<SolidCase> {};

TEST_P(SolidTables, RegularClosedAndWoundOutward) {
  const SolidCase &c = GetParam();
  const OpenGL::Solid s = c.table();
  ASSERT_EQ(s.vertexCount, c.vertices);
  ASSERT_EQ(s.faceCount, c.faces);
  ASSERT_EQ(s.perFace, c.perFace);

  for (int v = 0; v < s.vertexCount; ++v)
    EXPECT_NEAR(norm(at(s.vertices + 3 * v)), c.circumradius, 2e-5) << "vertex " << v;

  // k wraps modulo perFace, so corner(f, perFace) is corner 0 again and the loop over edges
  // closes; each index is also checked to lie in range.
  auto corner = [&](int f, int k) {
    const int index = s.faces[f * s.perFace + (k % s.perFace)];
    EXPECT_GE(index, 0);
    EXPECT_LT(index, s.vertexCount);
    return at(s.vertices + 3 * index);
  };

  // Each directed edge once, and its reverse once: a closed surface whose faces
  // all turn the same way.
  std::map<std::pair<int, int>, int> edges;
  // -1 marks "not yet seen": the first edge and first face set the lengths that every other edge
  // and face must match, which makes the solid regular.
  double edge0 = -1, area0 = -1;
  std::set<int> used;
  for (int f = 0; f < s.faceCount; ++f) {
    V3 centre{0, 0, 0};
    for (int k = 0; k < s.perFace; ++k)
      for (int d = 0; d < 3; ++d) centre[d] += corner(f, k)[d] / s.perFace;
    const V3 n = at(s.normals + 3 * f);
    EXPECT_NEAR(norm(n), 1.0, 1e-5) << "face " << f;
    // Every vertex is the same distance from the origin, so a face centre lies away from it and an
    // outward normal has a positive dot product with that centre.
    EXPECT_GT(dotOf(n, centre), 0.0) << "face " << f << " normal points inward";

    double area = 0;
    for (int k = 0; k < s.perFace; ++k) {
      const V3 a = corner(f, k), b = corner(f, k + 1);
      // Plane of the face, counter-clockwise about the outward normal.
      EXPECT_NEAR(dotOf(minus(a, centre), n), 0.0, 1e-5) << "face " << f << " not flat";
      // A positive dot product with the normal means consecutive corners turn counter-clockwise
      // seen from outside; half the cross product's length is the area of one triangle of the fan
      // from the centre, and these sum to the face area.
      const V3 turn = crossOf(minus(a, centre), minus(b, centre));
      EXPECT_GT(dotOf(turn, n), 0.0) << "face " << f << " corner " << k << " turns the wrong way";
      area += norm(turn) / 2;
      const double edge = norm(minus(b, a));
      if (edge0 < 0) edge0 = edge;
      EXPECT_NEAR(edge, edge0, 2e-5) << "face " << f << " edge " << k;
      // The directed edge (from, to) is counted as it occurs, with from recorded as a used vertex.
      const int from = s.faces[f * s.perFace + k], to = s.faces[f * s.perFace + (k + 1) % s.perFace];
      ++edges[{from, to}];
      used.insert(from);
    }
    if (area0 < 0) area0 = area;
    EXPECT_NEAR(area, area0, 1e-4) << "face " << f << " differs in size";
  }
  EXPECT_EQ(static_cast<int>(used.size()), s.vertexCount) << "a vertex belongs to no face";
  for (const auto &e : edges) {
    EXPECT_EQ(e.second, 1) << "edge " << e.first.first << "-" << e.first.second;
    EXPECT_EQ(edges.count({e.first.second, e.first.first}), 1u)
        << "edge " << e.first.first << "-" << e.first.second << " has no opposite";
  }
  // Euler: V - E + F = 2 for a closed solid.
  EXPECT_EQ(s.vertexCount - static_cast<int>(edges.size()) / 2 + s.faceCount, 2);
}

TEST_P(SolidTables, BuiltOnce) {
  // Two calls must return the same pointers, so each table is built only once.
  const OpenGL::Solid a = GetParam().table(), b = GetParam().table();
  EXPECT_EQ(a.vertices, b.vertices);
  EXPECT_EQ(a.faces, b.faces);
}

INSTANTIATE_TEST_SUITE_P(Solids, SolidTables,
                         ::testing::Values(SolidCase{"tetrahedron", &OpenGL::tetrahedronTable, 4, 4, 3, 1.732051},
                                           SolidCase{"octahedron", &OpenGL::octahedronTable, 6, 8, 3, 1.414},
                                           SolidCase{"cube", &OpenGL::cubeTable, 8, 6, 4, std::sqrt(3.0)},
                                           SolidCase{"dodecahedron", &OpenGL::dodecahedronTable, 20, 12, 5, 1.07047},
                                           SolidCase{"icosahedron", &OpenGL::icosahedronTable, 12, 20, 3, 1.0}),
                         [](const ::testing::TestParamInfo<SolidCase> &info) { return std::string(info.param.name); });

TEST(SolidTables, CubeCornersInTheirOrder) {
  const OpenGL::Solid s = OpenGL::cubeTable();
  const float want[8][3] = {{1, 1, 1},   {-1, 1, 1},  {-1, -1, 1}, {1, -1, 1},
                            {1, -1, -1}, {1, 1, -1}, {-1, 1, -1}, {-1, -1, -1}};
  // The corners must be exact, since the tolerance is 0, and must come in this order.
  for (int v = 0; v < 8; ++v) expectNear3(s.vertices + 3 * v, {want[v][0], want[v][1], want[v][2]}, 0, "corner");
  // Faces +z, +x, +y, -x, -y, -z.
  const V3 normals[6] = {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}, {0, 0, -1}};
  for (int f = 0; f < 6; ++f) expectNear3(s.normals + 3 * f, normals[f], 1e-6, "face " + std::to_string(f));
}

} // namespace
