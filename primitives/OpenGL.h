// The drawing toolkit that every view inherits: immediate-mode solids, spheres,
// curves and flat shapes for the fixed-function pipeline, a lit scene set-up and
// a few small vector helpers.
//
// Renderer derives from QOpenGLWidget and from this class, so a view calls these
// as its own operations. The class holds no data and has no virtual operations;
// the constructor does nothing.
//
// Drawing operations issue GL calls and are valid only while a GL context is
// current (on the GUI thread, inside initializeGL/paintGL or with a context made
// current by hand). The operations that only compute coordinates need no context.
//
// Arrays that an operation returns are allocated with new float[] and belong to
// the caller, who releases them with delete[]. A count below 1 draws nothing and
// returns an empty array (new float[0], still to be deleted); a count so large that
// its array cannot be allocated returns null. The one exception is cubeCoords,
// which returns its own static three-float buffer (see there).
#pragma once

class QColor;

class OpenGL {
public:
  OpenGL() {}

  // ---- Solids --------------------------------------------------------------
  // `mode` is the primitive given to glBegin (GL_TRIANGLES, GL_LINE_LOOP, ...).
  // `colors`, when not null, holds one colour per face, set before that face.
  // Faces are wound counter-clockwise seen from outside.

  void tetrahedron(int mode, QColor *colors);  // 4 faces, circumradius 1.732051
  void octahedron(int mode, QColor *colors);   // 8 faces, circumradius 1.414
  void cube(int mode, QColor *colors);         // 6 faces of the cube with corners at +-1
  void dodecahedron(int mode, QColor *colors); // 12 pentagons, circumradius 1.07047
  void icosahedron(int mode, QColor *colors);  // 20 triangles in one glBegin, circumradius 1

  // Corner i (0 to 7, in the cube's vertex order; other values wrap round) of a
  // cube with corners at +-0.707, scaled by s. Returns a static buffer of three
  // floats that the next call overwrites: copy it before calling again, never
  // delete it, and never call this from two threads at once.
  static float *cubeCoords(int i, float s);
  // Face i of the +-1 cube (any i; taken modulo 6) as one textured quad.
  void cubeFace(int i);
  void cubeTextured(); // faces 0 to 5
  void drawScene();    // faces 1, 2 and 5: three walls of a room
  // Pentagon i of the dodecahedron (any i; taken modulo 12) as a textured fan.
  void dodecahedronFace(int i);
  void dodecahedronSolid(); // pentagons 0 to 11

  // ---- Spheres -------------------------------------------------------------
  // Latitude-longitude meshes of radius r with n + 1 rings of n + 1 vertices and
  // n x n quads. Ring i and meridian j sit at theta = i*pi/n, phi = 2*pi*j/n:
  // (-r sin(theta) cos(phi), r cos(theta), r sin(theta) sin(phi)).
  // n below 1 draws nothing.

  // Each quad as a GL_TRIANGLE_FAN with its face normal, in colors[i * n + j]
  // (n * n colours), or in blue when colors is null.
  void sphere(float r, int n, QColor *colors);
  // GL_QUADS with smooth normals and the texture wrapped once round: s = j/n
  // along the meridians, t = 1 - i/n from the south pole up, so that the
  // texture reads upright and unmirrored from outside.
  void sphereTextured(float r, int n);
  // Each quad as a GL_LINE_LOOP: a wire frame.
  void sphereLine(float r, int n);

  // ---- Curves and flat shapes ----------------------------------------------

  // The chrysanthemum curve as one red line strip of 3000 vertices.
  void chrysanthemum();
  // n points of the unit circle as a line loop, (sin, cos) of k*2*pi/n, moved by
  // centre's x and y and drawn at centre's z (z = 0 when centre is null). The
  // argument z is accepted for callers that pass it and not used.
  void circle(float *centre, int n, float z);
  // n points (cx + rx cos a, cy + ry sin a), a = k*2*pi/n, as a line loop.
  void ellipse(float cx, float cy, float rx, float ry, int n);
  // The same n points as ellipse, as 2n floats (x, y pairs).
  static float *ellipseCoords(float cx, float cy, float rx, float ry, int n);
  // 3n floats: (r sin a, r cos a, z * r) for a = k*2*pi/n, k = 0 to n - 1.
  static float *polygon(int n, float r, float z);
  // 2n texture coordinates of a regular n-gon inscribed in the unit square, for
  // k = n down to 1: a = (k - n/2)*2*pi/n (n/2 a real half, not rounded down),
  // pair (0.5 + 0.5 sin a, 0.5 + 0.5 cos a). The first is always (0.5, 0), and
  // textPolygon(5) gives the texture corners of dodecahedronFace.
  static float *textPolygon(int n);
  // 2*rows*cols floats: the points (j*size/cols, i*size/rows), row i by row,
  // column j within a row. rows or cols below 1 give an empty array.
  static float *grid(int rows, int cols, float size);
  // A rectangle with corners (+-w/2, +-h/2) in the plane z = 0, as a GL_POLYGON.
  void panel(float w, float h);
  // The same rectangle as a GL_QUADS quad with texture coordinates 0 to 1.
  void panelFace(float w, float h);

  // ---- Set-up and utilities ------------------------------------------------

  // Black clear of the colour buffer, texturing and depth testing on, flush.
  void setup();
  // The clear colour (opaque background), two lights, the light model, the
  // front material with colour tracking, smooth shading and smoothed lines.
  void sceneInit(QColor background);
  // The unit normal of (b - a) x (c - a) as a new array of 3 floats, (0, 0, 0)
  // when the three points are in a line (or a pointer is null).
  static float *calcNormal(float *a, float *b, float *c);
  // (x, y, z) scaled to length 1 as a new array of 3 floats; (0, 0, 0) for the
  // zero vector.
  static float *normalise(float x, float y, float z);
  // The angle between two 3-vectors in radians, 0 to pi. The cosine is held to
  // [-1, 1] so that rounding never turns parallel vectors into a NaN or a right
  // angle. A zero vector (or null pointer) has no direction: the result is pi/2.
  static float angleVect(float *a, float *b);
  // Shuffles the n integers of a in place with rand(): for m from n down to 2,
  // swap a[rand() % m] with a[m - 1]. Seed with srand for a repeatable order.
  static void shuffle(int *a, int n);

  // ---- The solids' tables, for the tests and nothing else -----------------
  // The fixed tables each solid draws from, built once on first use: x, y, z per
  // vertex, `perFace` vertex indices per face (counter-clockwise seen from
  // outside) and the outward unit normal of each face.
  struct Solid {
    const float *vertices; // 3 * vertexCount floats
    int vertexCount;
    const int *faces; // perFace * faceCount indices
    int faceCount;
    int perFace;
    const float *normals; // 3 * faceCount floats
  };
  static Solid tetrahedronTable();
  static Solid octahedronTable();
  static Solid cubeTable();
  static Solid dodecahedronTable();
  static Solid icosahedronTable();
};
