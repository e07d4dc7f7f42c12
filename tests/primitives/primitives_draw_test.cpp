// The drawing toolkit on a real GL context: each operation is drawn into an
// offscreen framebuffer, looking down -z through an orthographic box, and the
// picture is checked for where it drew (and where it did not).
//
// Needs a display for the GL context; the test script runs it under Xvfb with
// Mesa's software renderer (LIBGL_ALWAYS_SOFTWARE=1).

#include "OpenGL.h"

#include <GL/gl.h>

#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QSurfaceFormat>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

const int kSize = 200; // framebuffer width and height in pixels

// A rectangle of the xy plane, in scene units.
struct Box {
  float x0, y0, x1, y1;
};

class Draw : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    // Mesa's software rasteriser draws these small frames on the calling thread:
    // its worker threads buy nothing here, share the machine's cores with the
    // other tests and sync in ways the thread sanitizer cannot follow.
    if (!qEnvironmentVariableIsSet("LP_NUM_THREADS")) qputenv("LP_NUM_THREADS", "0");
    if (!QGuiApplication::instance()) {
      static int argc = 1;
      static char name[] = "primitives_draw_test";
      static char *argv[] = {name, nullptr};
      app_ = new QGuiApplication(argc, argv);
    }
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setVersion(2, 1);
    format.setDepthBufferSize(24);
    context_ = new QOpenGLContext;
    context_->setFormat(format);
    ASSERT_TRUE(context_->create()) << "no GL context: run under an X server (xvfb-run)";
    surface_ = new QOffscreenSurface;
    surface_->setFormat(context_->format());
    surface_->create();
    ASSERT_TRUE(context_->makeCurrent(surface_));
    fbo_ = new QOpenGLFramebufferObject(kSize, kSize, QOpenGLFramebufferObject::CombinedDepthStencil);
    ASSERT_TRUE(fbo_->isValid());
  }

  static void TearDownTestSuite() {
    if (context_ && surface_) context_->makeCurrent(surface_);
    delete fbo_;
    fbo_ = nullptr;
    if (context_) context_->doneCurrent();
    delete context_;
    context_ = nullptr;
    delete surface_;
    surface_ = nullptr;
  }

  // A fresh frame: black, an orthographic view of [-half, half] in x and y, and
  // everything off that a toolkit call may have switched on.
  void SetUp() override {
    ASSERT_NE(fbo_, nullptr);
    ASSERT_TRUE(context_->makeCurrent(surface_));
    fbo_->bind();
    glViewport(0, 0, kSize, kSize);
    for (GLenum cap : {GL_LIGHTING, GL_LIGHT0, GL_LIGHT1, GL_COLOR_MATERIAL, GL_TEXTURE_2D, GL_DEPTH_TEST,
                       GL_LINE_SMOOTH, GL_CULL_FACE, GL_BLEND})
      glDisable(cap);
    glShadeModel(GL_SMOOTH);
    while (glGetError() != GL_NO_ERROR) {
    }
    glClearColor(0, 0, 0, 1);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    view(2.0f);
    glColor3f(1, 1, 1);
  }

  static void view(float half) {
    half_ = half;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-half, half, -half, half, -20, 20);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
  }

  // The frame as an opaque image, top row first. Read by hand rather than through
  // QOpenGLFramebufferObject::toImage, whose conversions run on Qt's thread pool.
  static QImage picture() {
    glFinish();
    std::vector<unsigned char> rgba(static_cast<size_t>(kSize) * kSize * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    QImage img(kSize, kSize, QImage::Format_RGB32);
    for (int y = 0; y < kSize; ++y) {
      const unsigned char *row = &rgba[static_cast<size_t>(kSize - 1 - y) * kSize * 4];
      for (int x = 0; x < kSize; ++x) img.setPixel(x, y, qRgb(row[4 * x], row[4 * x + 1], row[4 * x + 2]));
    }
    return img;
  }

  static bool lit(const QImage &img, int x, int y) { return (img.pixel(x, y) & 0xffffffu) != 0; }

  // Lit pixels inside the box (held in by `margin` pixels) and outside it (held
  // out by `margin` pixels), so that lines along the box's edges count for neither.
  struct Count {
    int inside = 0, outside = 0, total = 0;
  };
  static Count count(const QImage &img, const Box &b, int margin = 2) {
    auto px = [](float x) { return (x + half_) / (2 * half_) * kSize; };
    auto py = [](float y) { return (1 - (y + half_) / (2 * half_)) * kSize; };
    const float left = px(b.x0), right = px(b.x1), top = py(b.y1), bottom = py(b.y0);
    Count c;
    for (int y = 0; y < img.height(); ++y) {
      for (int x = 0; x < img.width(); ++x) {
        if (!lit(img, x, y)) continue;
        ++c.total;
        const float cx = x + 0.5f, cy = y + 0.5f;
        if (cx > left - margin && cx < right + margin && cy > top - margin && cy < bottom + margin) {
          ++c.inside;
        } else {
          ++c.outside;
        }
      }
    }
    return c;
  }

  static QGuiApplication *app_;
  static QOpenGLContext *context_;
  static QOffscreenSurface *surface_;
  static QOpenGLFramebufferObject *fbo_;
  static float half_;
  OpenGL gl;
};

QGuiApplication *Draw::app_ = nullptr;
QOpenGLContext *Draw::context_ = nullptr;
QOffscreenSurface *Draw::surface_ = nullptr;
QOpenGLFramebufferObject *Draw::fbo_ = nullptr;
float Draw::half_ = 2.0f;

// ---- Each operation draws inside its extent and nowhere else ---------------------

struct Case {
  const char *name;
  float half; // view of [-half, half]
  Box box;    // the drawing's extent in x and y
  bool filled;
  std::function<void(OpenGL &)> draw;
};

TEST_F(Draw, EachOperationDrawsWithinItsExtent) {
  static float centre[3] = {0.5f, -0.5f, 0.0f};
  const std::vector<Case> cases = {
      {"tetrahedron", 2, {-0.816497f, -1.414214f, 1.632993f, 1.414214f}, true,
       [](OpenGL &g) { g.tetrahedron(GL_TRIANGLES, nullptr); }},
      {"octahedron", 2, {-1.414f, -1.414f, 1.414f, 1.414f}, true, [](OpenGL &g) { g.octahedron(GL_TRIANGLES, nullptr); }},
      {"cube", 2, {-1, -1, 1, 1}, true, [](OpenGL &g) { g.cube(GL_QUADS, nullptr); }},
      {"dodecahedron", 2, {-1, -1, 1, 1}, true, [](OpenGL &g) { g.dodecahedron(GL_POLYGON, nullptr); }},
      {"icosahedron", 2, {-0.850651f, -0.850651f, 0.850651f, 0.850651f}, true,
       [](OpenGL &g) { g.icosahedron(GL_TRIANGLES, nullptr); }},
      {"cubeFace 0 (front)", 2, {-1, -1, 1, 1}, true, [](OpenGL &g) { g.cubeFace(0); }},
      {"cubeTextured", 2, {-1, -1, 1, 1}, true, [](OpenGL &g) { g.cubeTextured(); }},
      {"drawScene", 2, {-1, -1, 1, 1}, true, [](OpenGL &g) { g.drawScene(); }},
      {"dodecahedronSolid", 2, {-1, -1, 1, 1}, true, [](OpenGL &g) { g.dodecahedronSolid(); }},
      {"sphere", 2, {-1.2f, -1.2f, 1.2f, 1.2f}, true, [](OpenGL &g) { g.sphere(1.2f, 16, nullptr); }},
      {"sphereTextured", 2, {-1.5f, -1.5f, 1.5f, 1.5f}, true, [](OpenGL &g) { g.sphereTextured(1.5f, 12); }},
      {"sphereLine", 2, {-1, -1, 1, 1}, false, [](OpenGL &g) { g.sphereLine(1.0f, 8); }},
      {"chrysanthemum", 11, {-10, -10, 10, 10}, false, [](OpenGL &g) { g.chrysanthemum(); }},
      {"circle at a centre", 2, {-0.5f, -1.5f, 1.5f, 0.5f}, false, [](OpenGL &g) { g.circle(centre, 32, 7.0f); }},
      {"circle round the origin", 2, {-1, -1, 1, 1}, false, [](OpenGL &g) { g.circle(nullptr, 16, 0.0f); }},
      {"ellipse", 2, {-1, -0.25f, 2, 0.75f}, false, [](OpenGL &g) { g.ellipse(0.5f, 0.25f, 1.5f, 0.5f, 40); }},
      {"panel", 2, {-1, -0.5f, 1, 0.5f}, true, [](OpenGL &g) { g.panel(2, 1); }},
      {"panelFace", 2, {-0.5f, -1.5f, 0.5f, 1.5f}, true, [](OpenGL &g) { g.panelFace(1, 3); }},
  };
  for (const Case &c : cases) {
    SetUp();
    view(c.half);
    c.draw(gl);
    const Count n = count(picture(), c.box);
    EXPECT_EQ(n.outside, 0) << c.name << " drew outside its extent";
    const float pixelsPerUnit = kSize / (2 * c.half);
    const float area = (c.box.x1 - c.box.x0) * (c.box.y1 - c.box.y0) * pixelsPerUnit * pixelsPerUnit;
    if (c.filled) {
      EXPECT_GT(n.inside, area * 0.4f) << c.name << " left its extent mostly empty";
    } else {
      EXPECT_GT(n.inside, 30) << c.name << " drew (almost) nothing";
      EXPECT_LT(n.inside, area * 0.9f) << c.name << " filled what should be lines";
    }
  }
}

TEST_F(Draw, CountsBelowOneDrawNothing) {
  const std::vector<std::pair<const char *, std::function<void(OpenGL &)>>> cases = {
      {"sphere 0", [](OpenGL &g) { g.sphere(1, 0, nullptr); }},
      {"sphere -2", [](OpenGL &g) { g.sphere(1, -2, nullptr); }},
      {"sphereTextured 0", [](OpenGL &g) { g.sphereTextured(1, 0); }},
      {"sphereLine -1", [](OpenGL &g) { g.sphereLine(1, -1); }},
      {"circle 0", [](OpenGL &g) { g.circle(nullptr, 0, 0); }},
      {"circle -7", [](OpenGL &g) { g.circle(nullptr, -7, 0); }},
      {"ellipse 0", [](OpenGL &g) { g.ellipse(0, 0, 1, 1, 0); }},
      {"ellipse -5", [](OpenGL &g) { g.ellipse(0, 0, 1, 1, -5); }},
  };
  for (const auto &c : cases) {
    SetUp();
    c.second(gl);
    EXPECT_EQ(count(picture(), {-2, -2, 2, 2}).total, 0) << c.first;
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << c.first << " left a glBegin open";
  }
}

// ---- Faces, colours and primitives -------------------------------------------------

TEST_F(Draw, DodecahedronFacesDrawTheirPentagons) {
  const OpenGL::Solid s = OpenGL::dodecahedronTable();
  int tested = 0;
  for (int f = 0; f < 12; ++f) {
    if (std::fabs(s.normals[3 * f + 2]) < 0.3f) continue; // seen edge-on from +z
    Box b{10, 10, -10, -10};
    for (int k = 0; k < 5; ++k) {
      const float *v = s.vertices + 3 * s.faces[5 * f + k];
      b = {std::min(b.x0, v[0]), std::min(b.y0, v[1]), std::max(b.x1, v[0]), std::max(b.y1, v[1])};
    }
    SetUp();
    gl.dodecahedronFace(f);
    const Count n = count(picture(), b);
    EXPECT_EQ(n.outside, 0) << "face " << f;
    EXPECT_GT(n.inside, 200) << "face " << f;
    ++tested;
  }
  EXPECT_EQ(tested, 8);
}

TEST_F(Draw, FaceIndicesWrapRound) {
  // cubeFace and dodecahedronFace take any index: it wraps round, never reading
  // outside their tables.
  const std::vector<std::pair<int, int>> cubePairs = {{6, 0}, {-1, 5}, {-6, 0}, {13, 1}, {-2147483647 - 1, 4}};
  for (const auto &p : cubePairs) {
    SetUp();
    glRotatef(30, 1, 1, 0);
    gl.cubeFace(p.first);
    const QImage wrapped = picture();
    SetUp();
    glRotatef(30, 1, 1, 0);
    gl.cubeFace(p.second);
    EXPECT_EQ(wrapped, picture()) << "cubeFace(" << p.first << ") differs from cubeFace(" << p.second << ")";
    EXPECT_GT(count(wrapped, {-2, -2, 2, 2}).total, 100) << p.first;
  }
  const std::vector<std::pair<int, int>> dodecaPairs = {{12, 0}, {-1, 11}, {25, 1}};
  for (const auto &p : dodecaPairs) {
    SetUp();
    glRotatef(20, 1, 2, 3);
    gl.dodecahedronFace(p.first);
    const QImage wrapped = picture();
    SetUp();
    glRotatef(20, 1, 2, 3);
    gl.dodecahedronFace(p.second);
    EXPECT_EQ(wrapped, picture()) << "dodecahedronFace(" << p.first << ") differs from dodecahedronFace(" << p.second << ")";
  }
}

struct SolidCase {
  const char *name;
  void (OpenGL::*draw)(int, QColor *);
  OpenGL::Solid (*table)();
  GLenum fill; // the icosahedron's faces share one glBegin, so GL_POLYGON would join them all
};

const SolidCase kSolids[] = {
    {"tetrahedron", &OpenGL::tetrahedron, &OpenGL::tetrahedronTable, GL_POLYGON},
    {"octahedron", &OpenGL::octahedron, &OpenGL::octahedronTable, GL_POLYGON},
    {"cube", &OpenGL::cube, &OpenGL::cubeTable, GL_POLYGON},
    {"dodecahedron", &OpenGL::dodecahedron, &OpenGL::dodecahedronTable, GL_POLYGON},
    {"icosahedron", &OpenGL::icosahedron, &OpenGL::icosahedronTable, GL_TRIANGLES},
};

TEST_F(Draw, SolidsPaintEachFaceInItsColour) {
  std::vector<QColor> palette;
  std::set<QRgb> colours;
  for (int i = 0; i < 20; ++i) {
    palette.push_back(QColor::fromHsv(i * 18, 255, 255));
    colours.insert(palette.back().rgb());
  }
  for (const SolidCase &s : kSolids) {
    SetUp();
    glEnable(GL_DEPTH_TEST);
    glRotatef(25, 1, 2, 0);
    (gl.*s.draw)(static_cast<int>(s.fill), palette.data());
    const QImage img = picture();
    std::set<QRgb> seen;
    int foreign = 0;
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) {
        const QRgb p = img.pixel(x, y) | 0xff000000u;
        if (p == 0xff000000u) continue;
        if (colours.count(p)) seen.insert(p);
        else ++foreign;
      }
    EXPECT_EQ(foreign, 0) << s.name << " drew in a colour not its faces'";
    EXPECT_GE(seen.size(), 2u) << s.name << " shows a single face from an oblique view";
  }

  // Looking straight at the cube's front face (face 0, +z), the depth test leaves
  // only its colour at the centre.
  SetUp();
  glEnable(GL_DEPTH_TEST);
  gl.cube(GL_QUADS, palette.data());
  EXPECT_EQ(picture().pixel(kSize / 2, kSize / 2) | 0xff000000u, palette[0].rgb());
}

TEST_F(Draw, SolidsDrawInTheModeGiven) {
  for (const SolidCase &s : kSolids) {
    const OpenGL::Solid t = s.table();
    SetUp();
    glRotatef(25, 1, 2, 0);
    (gl.*s.draw)(static_cast<int>(s.fill), nullptr);
    const int filled = count(picture(), {-2, -2, 2, 2}).total;
    SetUp();
    glRotatef(25, 1, 2, 0);
    (gl.*s.draw)(GL_LINE_LOOP, nullptr);
    const int lines = count(picture(), {-2, -2, 2, 2}).total;
    SetUp();
    glRotatef(25, 1, 2, 0);
    (gl.*s.draw)(GL_POINTS, nullptr);
    const int points = count(picture(), {-2, -2, 2, 2}).total;
    EXPECT_GT(lines, 0) << s.name;
    EXPECT_LT(lines, filled / 2) << s.name;
    EXPECT_GT(points, 0) << s.name;
    EXPECT_LE(points, t.vertexCount) << s.name;
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << s.name;
  }
}

TEST_F(Draw, SphereColours) {
  // Blue without colours; with them, each quad in its own (4 x 4 quads here).
  gl.sphere(1, 8, nullptr);
  QImage img = picture();
  EXPECT_EQ(img.pixel(kSize / 2, kSize / 2) | 0xff000000u, qRgb(0, 0, 255));

  std::vector<QColor> quads;
  std::set<QRgb> ours;
  for (int i = 0; i < 16; ++i) {
    quads.push_back(QColor::fromHsv(i * 22, 255, 200));
    ours.insert(quads.back().rgb());
  }
  SetUp();
  gl.sphere(1, 4, quads.data());
  img = picture();
  std::set<QRgb> seen;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      const QRgb p = img.pixel(x, y) | 0xff000000u;
      if (p != 0xff000000u) seen.insert(p);
    }
  EXPECT_GE(seen.size(), 4u);
  for (QRgb p : seen) EXPECT_EQ(ours.count(p), 1u) << std::hex << p;
}

// ---- Textures read the right way round -------------------------------------------

// Turns the view so that a face with outward normal n looks straight at the viewer.
void faceTheViewer(const float *n) {
  const double axisLength = std::hypot(n[0], n[1]);
  if (axisLength < 1e-6) {
    if (n[2] < 0) glRotatef(180, 0, 1, 0);
    return;
  }
  const double degrees = std::acos(std::max(-1.0, std::min(1.0, static_cast<double>(n[2])))) * 180.0 / 3.14159265358979;
  glRotated(degrees, n[1], -n[0], 0);
}

// A 2 x 2 texture: red at (s, t) near (0, 0), green near (1, 0), blue near (1, 1),
// yellow near (0, 1). Seen the right way round, red, green, blue and yellow run
// counter-clockwise; seen mirrored, clockwise.
const QRgb kTexels[4] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 0)};

class Textured : public Draw {
protected:
  void SetUp() override {
    Draw::SetUp();
    if (!texture_) {
      glGenTextures(1, &texture_);
      glBindTexture(GL_TEXTURE_2D, texture_);
      // Rows from t = 0 upwards: red green / yellow blue.
      const unsigned char texels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 255, 255, 0, 255, 0, 0, 255, 255};
      glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }
    glBindTexture(GL_TEXTURE_2D, texture_);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_DEPTH_TEST);
  }
  static void TearDownTestSuite() {
    if (texture_ && context_ && surface_ && context_->makeCurrent(surface_)) glDeleteTextures(1, &texture_);
    texture_ = 0;
  }

  // Where each texel colour landed (mean position, y up), and how many pixels it has.
  struct Spot {
    double x = 0, y = 0;
    int pixels = 0;
  };
  static std::vector<Spot> spots(const QImage &img) {
    std::vector<Spot> s(4);
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x)
        for (int k = 0; k < 4; ++k)
          if ((img.pixel(x, y) | 0xff000000u) == kTexels[k]) {
            s[k].x += x;
            s[k].y -= y;
            ++s[k].pixels;
          }
    for (Spot &p : s)
      if (p.pixels) p.x /= p.pixels, p.y /= p.pixels;
    return s;
  }

  // Twice the signed area of the polygon through the four spots: positive when
  // they run counter-clockwise on screen.
  static double turn(const std::vector<Spot> &s) {
    double area = 0;
    for (int k = 0; k < 4; ++k) area += s[k].x * s[(k + 1) % 4].y - s[(k + 1) % 4].x * s[k].y;
    return area;
  }

  static GLuint texture_;
};

GLuint Textured::texture_ = 0;

TEST_F(Textured, PanelFaceSpansTheTextureUpright) {
  gl.panelFace(2, 2);
  const std::vector<Spot> s = spots(picture());
  for (int k = 0; k < 4; ++k) EXPECT_GT(s[k].pixels, 1000) << "texel " << k;
  EXPECT_LT(s[0].x, 100); // red lower left
  EXPECT_GT(s[0].y, -200);
  EXPECT_LT(s[0].y, -100);
  EXPECT_GT(s[2].x, 100); // blue upper right
  EXPECT_GT(s[2].y, -100);
  EXPECT_GT(turn(s), 0);
}

TEST_F(Textured, EveryFaceShowsItsTextureUnmirrored) {
  const OpenGL::Solid cube = OpenGL::cubeTable();
  for (int f = 0; f < 6; ++f) {
    SetUp();
    faceTheViewer(cube.normals + 3 * f);
    gl.cubeFace(f);
    const std::vector<Spot> s = spots(picture());
    for (int k = 0; k < 4; ++k) EXPECT_GT(s[k].pixels, 500) << "cube face " << f << " texel " << k;
    EXPECT_GT(turn(s), 0) << "cube face " << f << " shows its texture mirrored";
  }
  const OpenGL::Solid dodeca = OpenGL::dodecahedronTable();
  for (int f = 0; f < 12; ++f) {
    SetUp();
    faceTheViewer(dodeca.normals + 3 * f);
    gl.dodecahedronFace(f);
    const std::vector<Spot> s = spots(picture());
    for (int k = 0; k < 4; ++k) EXPECT_GT(s[k].pixels, 100) << "dodecahedron face " << f << " texel " << k;
    EXPECT_GT(turn(s), 0) << "dodecahedron face " << f << " shows its texture mirrored";
  }
  // The sphere's texture wraps once round it, s round the meridians and t from
  // the south pole up; the middle of the texture (s = 0.5) faces +x.
  SetUp();
  glRotatef(-90, 0, 1, 0);
  gl.sphereTextured(1.5f, 16);
  const std::vector<Spot> s = spots(picture());
  for (int k = 0; k < 4; ++k) EXPECT_GT(s[k].pixels, 1000) << "sphere texel " << k;
  EXPECT_GT(turn(s), 0) << "the sphere shows its texture mirrored";
  EXPECT_LT(s[0].y, s[3].y) << "the sphere shows its texture upside down";
}

TEST_F(Draw, ChrysanthemumIsRed) {
  view(11);
  gl.chrysanthemum();
  const QImage img = picture();
  int red = 0;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      const QRgb p = img.pixel(x, y);
      if ((p & 0xffffffu) == 0) continue;
      EXPECT_EQ(qGreen(p), 0);
      EXPECT_EQ(qBlue(p), 0);
      ++red;
    }
  EXPECT_GT(red, 500);
}

// ---- Set-up -----------------------------------------------------------------------

TEST_F(Draw, SetupClearsToTransparentBlack) {
  glClearColor(1, 1, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  gl.setup();
  GLfloat clear[4];
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(clear[k], 0.0f) << k;
  EXPECT_EQ(count(picture(), {-2, -2, 2, 2}).total, 0);
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
}

TEST_F(Draw, SceneInitLightsTheSceneOnItsBackground) {
  gl.sceneInit(QColor(51, 102, 153, 7));
  GLfloat clear[4];
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
  EXPECT_NEAR(clear[0], 0.2, 1e-6);
  EXPECT_NEAR(clear[1], 0.4, 1e-6);
  EXPECT_NEAR(clear[2], 0.6, 1e-6);
  EXPECT_EQ(clear[3], 1.0f) << "the background is always opaque";
  for (GLenum cap : {GL_LIGHTING, GL_LIGHT0, GL_LIGHT1, GL_COLOR_MATERIAL, GL_LINE_SMOOTH})
    EXPECT_TRUE(glIsEnabled(cap)) << std::hex << cap;
  GLint shade = 0, twoSided = 0, lineHint = 0, polygonHint = 0;
  glGetIntegerv(GL_SHADE_MODEL, &shade);
  glGetIntegerv(GL_LIGHT_MODEL_TWO_SIDE, &twoSided);
  glGetIntegerv(GL_LINE_SMOOTH_HINT, &lineHint);
  glGetIntegerv(GL_POLYGON_SMOOTH_HINT, &polygonHint);
  EXPECT_EQ(shade, GL_SMOOTH);
  EXPECT_EQ(twoSided, GL_TRUE);
  EXPECT_EQ(lineHint, GL_NICEST);
  EXPECT_EQ(polygonHint, GL_NICEST);

  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  gl.sphere(1.2f, 24, nullptr); // blue, lit
  const QImage img = picture();
  EXPECT_EQ(img.pixel(2, 2) | 0xff000000u, qRgb(51, 102, 153));
  // Lit blue: shaded across the sphere, never black and never another hue.
  const QRgb middle = img.pixel(kSize / 2, kSize / 2);
  EXPECT_GT(qBlue(middle), 60);
  EXPECT_LT(qRed(middle), qBlue(middle));
  std::set<int> blues;
  for (int x = kSize / 2 - 50; x <= kSize / 2 + 50; x += 5) blues.insert(qBlue(img.pixel(x, kSize / 2)));
  EXPECT_GT(blues.size(), 3u) << "no shading across the lit sphere";
  glDisable(GL_DEPTH_TEST);
}

} // namespace
