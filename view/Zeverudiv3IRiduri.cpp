#include "Zeverudiv3IRiduri.h"

#include <QColor>

#include <GL/gl.h>

// A coloured point keeps its packed 0xRRGGBB colour as a double; truncating it gives the colour
// back. Anything outside the unsigned 32-bit range (never made by SoundMap) draws black rather
// than converting out of range.
static QRgb colourOf(double packed) {
  if (!(packed >= 0.0 && packed < 4294967296.0)) return 0;
  return static_cast<QRgb>(packed);
}

Zeverudiv3IRiduri::Zeverudiv3IRiduri(QWidget *parent) : Renderer(parent) {}

Zeverudiv3IRiduri::~Zeverudiv3IRiduri() = default;

void Zeverudiv3IRiduri::init() {
  // The construction-time frame timer keeps running; this one only joins it, stopped.
  setFPS(0.0f);
  zTranslation = -3.0f;
}

bool Zeverudiv3IRiduri::sceneChanged() const {
  const QVector<QList<double> > &points = soundMap.points;
  return !points.isSharedWith(drawnPoints) && !(points.isEmpty() && drawnPoints.isEmpty());
}

void Zeverudiv3IRiduri::hideEvent(QHideEvent *event) {
  // A hidden view keeps no map alive; shown again, it draws afresh.
  drawnPoints = QVector<QList<double> >();
  Renderer::hideEvent(event);
}

void Zeverudiv3IRiduri::draw() {
  // Read through a const reference only: a non-const walk would detach the points from the
  // window's map (and from drawnPoints), copying them all.
  const QVector<QList<double> > &points = soundMap.points;
  drawnPoints = points;
  // One-pixel points, no blending: where points share a pixel the depth test (GL_LEQUAL) lets
  // the later one win, which is the one seen less or equally often.
  glBegin(GL_POINTS);
  for (const QList<double> &p : points) {
    if (p.size() < 4) continue;
    const QColor colour(colourOf(p[3]));
    glColor4f(static_cast<float>(colour.redF()), static_cast<float>(colour.greenF()),
              static_cast<float>(colour.blueF()), 1.0f);
    glVertex3d(p[0], p[1], p[2]);
  }
  glEnd();
}
