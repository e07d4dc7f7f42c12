// The axes of the graph: the edges of the +-1 cube the rounded triples live in, the three axes
// through the origin with ticks at -1, 0 and 1, and their names s[n], s[n+1], s[n+2] (the three
// consecutive samples a point is made of) beyond their positive ends, with the tick values.
//
// Text is drawn as strokes of a tiny line font in plain GL, turned to face the viewer at a
// constant share of the view's height, so the widget and an offscreen image draw it alike and
// no painter has to be mixed into the GL frame.
#include "GraphScene.h"

#include <cstring>

#include <GL/gl.h>

namespace {

// One glyph: strokes on a grid 4 wide and 6 high (baseline 0), each a polyline of x, y pairs;
// a stroke ends at a pair of -1s, the glyph at a stroke that is empty.
struct Glyph {
  char c;
  float strokes[40];
};

const Glyph glyphs[] = {
    {'0', {1, 0, 3, 0, 4, 1, 4, 5, 3, 6, 1, 6, 0, 5, 0, 1, 1, 0, -1, -1, -1, -1}},
    {'1', {1, 5, 2, 6, 2, 0, -1, -1, 1, 0, 3, 0, -1, -1, -1, -1}},
    {'2', {0, 5, 1, 6, 3, 6, 4, 5, 4, 4, 0, 0, 4, 0, -1, -1, -1, -1}},
    {'-', {0.5f, 3, 3.5f, 3, -1, -1, -1, -1}},
    {'+', {0, 3, 4, 3, -1, -1, 2, 1, 2, 5, -1, -1, -1, -1}},
    {'s', {4, 4, 1, 4, 0, 3, 1, 2, 3, 2, 4, 1, 3, 0, 0, 0, -1, -1, -1, -1}},
    {'n', {0, 0, 0, 4, -1, -1, 0, 3, 1, 4, 3, 4, 4, 3, 4, 0, -1, -1, -1, -1}},
    {'[', {3, 6.5f, 1.5f, 6.5f, 1.5f, -0.5f, 3, -0.5f, -1, -1, -1, -1}},
    {']', {1, 6.5f, 2.5f, 6.5f, 2.5f, -0.5f, 1, -0.5f, -1, -1, -1, -1}},
};

const float advance = 5.0f; // grid units from one glyph to the next

const Glyph *glyphOf(char c) {
  for (const Glyph &g : glyphs)
    if (g.c == c) return &g;
  return nullptr;
}

// Draws `text` facing the viewer, its left end (or its middle, when centred) at the model point
// p, `height` being the glyph height as a share of the view's height.
void drawLabel(const GLfloat *modelView, const float p[3], const char *text, float height, bool centred) {
  // p in eye coordinates.
  float eye[3];
  for (int r = 0; r < 3; r++)
    eye[r] = modelView[r] * p[0] + modelView[4 + r] * p[1] + modelView[8 + r] * p[2] + modelView[12 + r];
  if (eye[2] > -1.0f) return; // at or before the near plane: not in view
  // A unit of the glyph grid in eye units at that depth: the view's height there is
  // 2 tan(22.5 degrees) |z|.
  const float unit = height * 2.0f * 0.41421356f * -eye[2] / 6.0f;
  const float width = (static_cast<float>(std::strlen(text)) * advance - 1.0f) * unit;
  glPushMatrix();
  glLoadIdentity();
  glTranslatef(eye[0] - (centred ? width / 2.0f : 0.0f), eye[1] - 3.0f * unit, eye[2]);
  glScalef(unit, unit, unit);
  for (const char *c = text; *c; c++) {
    if (const Glyph *g = glyphOf(*c)) {
      const float *s = g->strokes;
      while (s[0] >= 0.0f || s[1] >= 0.0f) {
        glBegin(GL_LINE_STRIP);
        for (; !(s[0] == -1.0f && s[1] == -1.0f); s += 2) glVertex2f(s[0], s[1]);
        glEnd();
        s += 2;
      }
    }
    glTranslatef(advance, 0.0f, 0.0f);
  }
  glPopMatrix();
}

} // namespace

void GraphScene::drawAxes() {
  // The cube's twelve edges, dim, so the points stay in front of everything.
  glColor4f(0.35f, 0.35f, 0.35f, 1.0f);
  glBegin(GL_LINES);
  for (int axis = 0; axis < 3; axis++)
    for (int a = -1; a <= 1; a += 2)
      for (int b = -1; b <= 1; b += 2) {
        float from[3], to[3];
        from[axis] = -1.0f;
        to[axis] = 1.0f;
        from[(axis + 1) % 3] = to[(axis + 1) % 3] = static_cast<float>(a);
        from[(axis + 2) % 3] = to[(axis + 2) % 3] = static_cast<float>(b);
        glVertex3fv(from);
        glVertex3fv(to);
      }
  glEnd();

  // The axes through the origin, light grey (no colour of the scale), with their ticks.
  const float tick = 0.04f;
  glColor4f(0.85f, 0.85f, 0.85f, 1.0f);
  glBegin(GL_LINES);
  for (int axis = 0; axis < 3; axis++) {
    float from[3] = {0, 0, 0}, to[3] = {0, 0, 0};
    from[axis] = -1.0f;
    to[axis] = 1.1f;
    glVertex3fv(from);
    glVertex3fv(to);
    for (int t = -1; t <= 1; t++) {
      // A small cross across the axis, in the two other directions.
      for (int across = 1; across <= 2; across++) {
        float a[3] = {0, 0, 0}, b[3] = {0, 0, 0};
        a[axis] = b[axis] = static_cast<float>(t);
        a[(axis + across) % 3] = -tick;
        b[(axis + across) % 3] = tick;
        glVertex3fv(a);
        glVertex3fv(b);
      }
    }
  }
  glEnd();

  // Names and tick values, always readable: in front of everything and untouched by fog.
  GLfloat modelView[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, modelView);
  const GLboolean depth = glIsEnabled(GL_DEPTH_TEST);
  const GLboolean fog = glIsEnabled(GL_FOG);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_FOG);
  const char *names[3] = {"s[n]", "s[n+1]", "s[n+2]"};
  const char *values[3] = {"-1", "0", "1"};
  for (int axis = 0; axis < 3; axis++) {
    float at[3] = {0, 0, 0};
    at[axis] = 1.2f;
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    drawLabel(modelView, at, names[axis], 0.035f, false);
    glColor4f(0.7f, 0.7f, 0.7f, 1.0f);
    for (int t = -1; t <= 1; t += 2) {
      float v[3] = {0, 0, 0};
      v[axis] = static_cast<float>(t);
      v[(axis + 1) % 3] = 0.12f;
      drawLabel(modelView, v, values[t + 1], 0.025f, true);
    }
  }
  float origin[3] = {0.12f, 0.12f, 0.0f};
  drawLabel(modelView, origin, values[1], 0.025f, true);
  if (depth) glEnable(GL_DEPTH_TEST);
  if (fog) glEnable(GL_FOG);
}
