// The axes of the graph: the edges of the +-1 cube the rounded triples live in, the three axes
// through the origin with ticks at -1, 0 and 1, and their names s[n], s[n+1], s[n+2] (the three
// consecutive samples a point is made of) beside their positive ends, with the tick values.
//
// Text is drawn as strokes of a tiny line font in plain GL, laid out in the view's pixels: each name
// beside its axis's end and away from the origin (where the most frequent triple, silence, usually
// lies), held inside the view at any size, so the widget and an offscreen image draw it alike and
// no painter has to be mixed into the GL frame.
#include "GraphScene.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <QByteArray>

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

// A label's glyph grid runs from -0.5 to 6.5 units high (the brackets reach beyond the digits'
// 0 to 6), so its box is 7 units high for a glyph height of 6.
float unitOf(float height) { return height / 6.0f; }
float widthOf(const QString &text, float height) { return (static_cast<float>(text.size()) * advance - 1.0f) * unitOf(height); }

QRectF boxAround(QPointF centre, const QString &text, float height) {
  const float w = widthOf(text, height), h = 7.0f * unitOf(height);
  return QRectF(centre.x() - w / 2.0f, centre.y() - h / 2.0f, w, h);
}

// Moves the box inside the view, `margin` pixels from its edges where it fits.
QRectF heldInside(QRectF box, QSize view, float margin) {
  const double right = view.width() - margin - box.width();
  const double bottom = view.height() - margin - box.height();
  box.moveLeft(std::max(static_cast<double>(margin), std::min(box.left(), right)));
  box.moveTop(std::max(static_cast<double>(margin), std::min(box.top(), bottom)));
  return box;
}

// The box of a label placed beside `at`, on the side `u` (a unit vector in view pixels) points
// to, `gap` pixels away.
QRectF besideOf(QPointF at, QPointF u, float gap, const QString &text, float height) {
  const float w = widthOf(text, height), h = 7.0f * unitOf(height);
  const QPointF centre = at + u * gap + QPointF(u.x() * w / 2.0, u.y() * h / 2.0);
  return boxAround(centre, text, height);
}

// Draws `text` in the box axisLabels gave it, in a projection of view pixels (top-left origin).
void drawLabel(const AxisLabel &label) {
  const float unit = static_cast<float>(label.box.height()) / 7.0f;
  glPushMatrix();
  glTranslatef(static_cast<float>(label.box.left()), static_cast<float>(label.box.bottom()) - 0.5f * unit, 0.0f);
  glScalef(unit, -unit, 1.0f); // the glyph grid counts upwards, the view downwards
  const QByteArray text = label.text.toLatin1();
  for (const char *c = text.constData(); *c; c++) {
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

void GraphScene::drawAxes(int pixelScale) {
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

  // Names and tick values, always readable: in front of everything and untouched by fog, drawn in
  // the view's pixels.
  GLfloat modelView[16], projection[16];
  GLint viewport[4];
  glGetFloatv(GL_MODELVIEW_MATRIX, modelView);
  glGetFloatv(GL_PROJECTION_MATRIX, projection);
  glGetIntegerv(GL_VIEWPORT, viewport);
  QMatrix4x4 mv, p;
  std::copy(modelView, modelView + 16, mv.data());
  std::copy(projection, projection + 16, p.data());
  const QSize view(viewport[2], viewport[3]);
  const std::vector<AxisLabel> labels = axisLabels(p * mv, view, pixelScale);

  const GLboolean depth = glIsEnabled(GL_DEPTH_TEST);
  const GLboolean fog = glIsEnabled(GL_FOG);
  GLfloat lineWidth = 1.0f;
  glGetFloatv(GL_LINE_WIDTH, &lineWidth);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_FOG);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0.0, view.width(), view.height(), 0.0, -1.0, 1.0);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  for (const AxisLabel &label : labels) {
    if (label.name)
      glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    else
      glColor4f(0.7f, 0.7f, 0.7f, 1.0f);
    // Strokes about a tenth of the glyph's height thick, so large labels do not turn spidery.
    glLineWidth(std::max(1.0f, std::round(static_cast<float>(label.box.height()) / 11.0f)));
    drawLabel(label);
  }
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glLineWidth(lineWidth);
  if (depth) glEnable(GL_DEPTH_TEST);
  if (fog) glEnable(GL_FOG);
}

std::vector<AxisLabel> axisLabels(const QMatrix4x4 &mvp, QSize view, int pixelScale) {
  std::vector<AxisLabel> labels;
  const int scale = std::max(pixelScale, 1);
  // Glyph heights: a share of the view's height, never below what reads at a glance.
  const float base = static_cast<float>(view.height()) / static_cast<float>(scale);
  const float nameHeight = static_cast<float>(scale) * std::max(12.0f, std::round(0.03f * base));
  const float tickHeight = static_cast<float>(scale) * std::max(10.0f, std::round(0.024f * base));
  const float margin = 2.0f * static_cast<float>(scale);
  QPointF origin;
  if (!projectToView(mvp, view, 0, 0, 0, &origin)) return labels;
  const char *names[3] = {"s[n]", "s[n+1]", "s[n+2]"};
  // Where a name goes when its axis is seen end-on: a corner of its own beside the origin.
  const QPointF endOn[3] = {QPointF(0.7071, 0.7071), QPointF(-0.7071, 0.7071), QPointF(-0.7071, -0.7071)};
  for (int axis = 0; axis < 3; axis++) {
    float end[3] = {0, 0, 0};
    end[axis] = 1.1f;
    QPointF e;
    if (!projectToView(mvp, view, end[0], end[1], end[2], &e)) continue;
    const QPointF d = e - origin;
    const double length = std::hypot(d.x(), d.y());
    const bool seenEndOn = length < 1.5 * nameHeight;
    const QPointF u = seenEndOn ? endOn[axis] : d / length;
    const QString name = QString::fromLatin1(names[axis]);
    labels.push_back({name, heldInside(besideOf(e, u, 0.5f * nameHeight, name, nameHeight), view, margin), true});
    // Tick values only along an axis long enough on screen to tell -1 from 1.
    if (length < 3.0 * nameHeight) continue;
    const QPointF across(-u.y(), u.x());
    for (int t = -1; t <= 1; t += 2) {
      float at[3] = {0, 0, 0};
      at[axis] = static_cast<float>(t);
      QPointF tick;
      if (!projectToView(mvp, view, at[0], at[1], at[2], &tick)) continue;
      const QString value = QString::number(t);
      labels.push_back({value, heldInside(besideOf(tick, across, 0.5f * tickHeight, value, tickHeight), view, margin), false});
    }
  }
  // One 0 for the origin, below and left of it.
  const QString zero = QStringLiteral("0");
  labels.push_back({zero, heldInside(besideOf(origin, QPointF(-0.7071, 0.7071), 0.5f * tickHeight, zero, tickHeight),
                                     view, margin), false});
  return labels;
}
