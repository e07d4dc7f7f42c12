// The graph view: Renderer's meta-object, angles, mouse, timers and projection, and what
// Zeverudiv3IRiduri actually puts on screen (read back from the framebuffer).
#include "Zeverudiv3IRiduri.h"

#include <cmath>
#include <memory>

#include <QMetaMethod>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <GL/gl.h>

#include "test_home.h"

namespace {

// The graph widget with its GL callbacks reachable from the tests.
class Graph : public Zeverudiv3IRiduri {
public:
  using Zeverudiv3IRiduri::resizeGL;
};

// Builds the event with the widget position mapped to global and delivers it through sendEvent, so
// the widget's handler has already run when this returns. `button` is the button that caused the
// event and `buttons` the set held during it.
void sendMouse(QWidget *w, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons) {
  QMouseEvent event(type, pos, w->mapToGlobal(pos), button, buttons, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &event);
}

// The framebuffer as the widget shows it, packed 0xRRGGBB per pixel.
QRgb pixel(const QImage &image, int x, int y) { return image.pixel(x, y) & 0xffffff; }

} // namespace

// Qt::MouseButtons must be a declared metatype to serve as a data column in drags_data, and
// QMouseEvent* so QSignalSpy can record the clicked and doubleClicked arguments.
Q_DECLARE_METATYPE(Qt::MouseButtons)
Q_DECLARE_METATYPE(QMouseEvent *)

class RendererTest : public QObject {
  Q_OBJECT

private slots:
  void metaObjectIsRenderers();
  void castAnswersRendererAndOpenGL();
  void startsAtRest();
  void normalisesAngles_data();
  void normalisesAngles();
  void setterEmitsOnlyOnChange();
  void drags_data();
  void drags();
  void pressAndDoubleClick();
  void moveWithoutButtonOnlyTracksPosition();
  void frameTimers();
  void initSetsCameraDistance();
  void frustum();
  void zeroHeightKeepsFiniteProjection();
  void drawsPoints_data();
  void drawsPoints();
  void emptyMapIsBlack();
  void viewIsTurnedHalfAboutX_data();
  void viewIsTurnedHalfAboutX();
};

// The graph reports Renderer's static meta-object as its own, so Graph and Zeverudiv3IRiduri add
// no meta-methods. The expected list is in meta-object index order, signals before slots, and any
// added, removed or reordered signal or slot in Renderer fails this test.
void RendererTest::metaObjectIsRenderers() {
  Graph g;
  QCOMPARE(g.metaObject(), &Renderer::staticMetaObject);
  const QMetaObject &mo = Renderer::staticMetaObject;
  QCOMPARE(mo.className(), "Renderer");
  struct Expected {
    QMetaMethod::MethodType type;
    QMetaMethod::Access access;
    const char *signature;
  };
  const Expected methods[] = {
      {QMetaMethod::Signal, QMetaMethod::Public, "xRotationChanged(int)"},
      {QMetaMethod::Signal, QMetaMethod::Public, "yRotationChanged(int)"},
      {QMetaMethod::Signal, QMetaMethod::Public, "zRotationChanged(int)"},
      {QMetaMethod::Signal, QMetaMethod::Public, "clicked(QMouseEvent*)"},
      {QMetaMethod::Signal, QMetaMethod::Public, "doubleClicked(QMouseEvent*)"},
      {QMetaMethod::Slot, QMetaMethod::Private, "repaint()"},
      {QMetaMethod::Slot, QMetaMethod::Public, "setXRotation(int)"},
      {QMetaMethod::Slot, QMetaMethod::Public, "setYRotation(int)"},
      {QMetaMethod::Slot, QMetaMethod::Public, "setZRotation(int)"},
  };
  // Subtracting methodOffset leaves only the methods Renderer declares itself, not those inherited
  // from QOpenGLWidget and its bases.
  QCOMPARE(mo.methodCount() - mo.methodOffset(), int(std::size(methods)));
  for (int i = 0; i < int(std::size(methods)); i++) {
    const QMetaMethod m = mo.method(mo.methodOffset() + i);
    QCOMPARE(m.methodSignature(), QByteArray(methods[i].signature));
    QCOMPARE(m.methodType(), methods[i].type);
    QCOMPARE(m.access(), methods[i].access);
  }
}

// "OpenGL" must answer with the OpenGL base subobject, whose address can differ from the object's.
// The parent chain still answers "QOpenGLWidget", but the name Zeverudiv3IRiduri is unknown to the
// meta-object, which agrees with the previous test.
void RendererTest::castAnswersRendererAndOpenGL() {
  Graph g;
  QCOMPARE(g.qt_metacast("Renderer"), static_cast<void *>(&g));
  QCOMPARE(g.qt_metacast("OpenGL"), static_cast<void *>(static_cast<OpenGL *>(&g)));
  QVERIFY(g.qt_metacast("QOpenGLWidget") != nullptr);
  QVERIFY(g.qt_metacast("Zeverudiv3IRiduri") == nullptr);
  QCOMPARE(qobject_cast<Renderer *>(static_cast<QWidget *>(&g)), static_cast<Renderer *>(&g));
}

// The camera distance of -6 holds only until the GL context is initialised; initSetsCameraDistance
// shows init() changing it to -3.
void RendererTest::startsAtRest() {
  Graph g;
  QCOMPARE(g.xRotation, 0);
  QCOMPARE(g.yRotation, 0);
  QCOMPARE(g.zRotation, 0);
  QCOMPARE(g.zTranslation, -6.0f);
  QCOMPARE(g.spinAngle, 0.0f);
  QVERIFY(g.applyTransform);
  QCOMPARE(g.lastPos, QPoint(0, 0));
  QVERIFY(g.soundMap.points.isEmpty());
}

// Angles are stored in the closed range 0..5760, with 5760 as one full turn (2880 is 180 degrees).
// Positive whole turns keep 5760 while 0 and negative whole turns give 0: 11520 gives 5760, 11521
// gives 1, -1 gives 5759. The int rows use formulas that cannot overflow: (INT_MAX - 1) % 5760 + 1
// maps positives into 1..5760.
void RendererTest::normalisesAngles_data() {
  QTest::addColumn<int>("angle");
  QTest::addColumn<int>("stored");
  QTest::newRow("-1") << -1 << 5759;
  QTest::newRow("0") << 0 << 0;
  QTest::newRow("5760 stays") << 5760 << 5760;
  QTest::newRow("5761") << 5761 << 1;
  QTest::newRow("-5760") << -5760 << 0;
  QTest::newRow("-5761") << -5761 << 5759;
  QTest::newRow("11520") << 11520 << 5760;
  QTest::newRow("11521") << 11521 << 1;
  QTest::newRow("int max") << INT_MAX << (INT_MAX - 1) % 5760 + 1;
  QTest::newRow("int min") << INT_MIN << (INT_MIN % 5760 + 5760) % 5760;
}

void RendererTest::normalisesAngles() {
  QFETCH(int, angle);
  QFETCH(int, stored);
  // The closed form must agree with adding or subtracting whole turns one at a time.
  long long slow = angle;
  while (slow < 0) slow += 5760;
  while (slow > 5760) slow -= 5760;
  // The loop raises negatives only until they reach 0 and lowers only values above 5760, which is
  // why 5760 stays and -5760 becomes 0.
  QCOMPARE(stored, int(slow));

  Graph g;
  g.setXRotation(angle);
  g.setYRotation(angle);
  g.setZRotation(angle);
  QCOMPARE(g.xRotation, stored);
  QCOMPARE(g.yRotation, stored);
  QCOMPARE(g.zRotation, stored);
}

// A setter compares the normalised value with the stored one, so 11520 after 5760 and -5760 on a
// zero z emit nothing.
void RendererTest::setterEmitsOnlyOnChange() {
  Graph g;
  QSignalSpy x(&g, &Renderer::xRotationChanged);
  QSignalSpy y(&g, &Renderer::yRotationChanged);
  QSignalSpy z(&g, &Renderer::zRotationChanged);
  g.setXRotation(5760);
  g.setXRotation(11520);  // the same angle once normalised
  g.setYRotation(-1);
  g.setZRotation(0);      // unchanged
  g.setZRotation(-5760);  // still 0
  QCOMPARE(x.count(), 1);
  QCOMPARE(x.at(0).at(0).toInt(), 5760);
  QCOMPARE(y.count(), 1);
  QCOMPARE(y.at(0).at(0).toInt(), 5759);
  QCOMPARE(z.count(), 0);
}

// Each pixel of movement adds 8 to an angle. With the left button, vertical movement turns x and
// horizontal turns y. With the right button, vertical turns x and horizontal turns z: (5, 1) gives
// x 8 and z 40.
void RendererTest::drags_data() {
  QTest::addColumn<Qt::MouseButtons>("buttons");
  QTest::addColumn<QPoint>("to");
  QTest::addColumn<int>("x");
  QTest::addColumn<int>("y");
  QTest::addColumn<int>("z");
  // Every drag starts with a press at (50, 50), from rest.
  QTest::newRow("left, 10 down") << Qt::MouseButtons(Qt::LeftButton) << QPoint(50, 60) << 80 << 0 << 0;
  // A 2-pixel rise gives -16, stored as 5760 - 16 = 5744; 3 pixels right give 24.
  QTest::newRow("left, 3 right 2 up") << Qt::MouseButtons(Qt::LeftButton) << QPoint(53, 48) << 5744 << 24 << 0;
  QTest::newRow("right turns z") << Qt::MouseButtons(Qt::RightButton) << QPoint(55, 51) << 8 << 0 << 40;
  QTest::newRow("both: left wins") << (Qt::LeftButton | Qt::RightButton) << QPoint(54, 52) << 16 << 32 << 0;
  QTest::newRow("middle does nothing") << Qt::MouseButtons(Qt::MiddleButton) << QPoint(60, 60) << 0 << 0 << 0;
  // 720 pixels times 8 is exactly 5760, which stays; one pixel more gives 5768, stored as 8.
  QTest::newRow("full turn stays 5760") << Qt::MouseButtons(Qt::LeftButton) << QPoint(50, 770) << 5760 << 0 << 0;
  QTest::newRow("past a full turn") << Qt::MouseButtons(Qt::LeftButton) << QPoint(50, 771) << 8 << 0 << 0;
  // Eight times this drag does not fit an int: it must still turn, not overflow.
  QTest::newRow("far outside") << Qt::MouseButtons(Qt::LeftButton) << QPoint(50, 1000000050) << int(8000000000LL % 5760) << 0 << 0;
}

void RendererTest::drags() {
  QFETCH(Qt::MouseButtons, buttons);
  QFETCH(QPoint, to);
  QFETCH(int, x);
  QFETCH(int, y);
  QFETCH(int, z);
  Graph g;
  QSignalSpy xs(&g, &Renderer::xRotationChanged);
  QSignalSpy ys(&g, &Renderer::yRotationChanged);
  QSignalSpy zs(&g, &Renderer::zRotationChanged);
  // The press always names the left button; only the held buttons given with the move decide which
  // angles turn.
  sendMouse(&g, QEvent::MouseButtonPress, QPoint(50, 50), Qt::LeftButton, buttons);
  sendMouse(&g, QEvent::MouseMove, to, Qt::NoButton, buttons);
  QCOMPARE(g.xRotation, x);
  QCOMPARE(g.yRotation, y);
  QCOMPARE(g.zRotation, z);
  // Only real changes are announced, each once, with the stored value.
  QCOMPARE(xs.count(), x ? 1 : 0);
  QCOMPARE(ys.count(), y ? 1 : 0);
  QCOMPARE(zs.count(), z ? 1 : 0);
  if (x) QCOMPARE(xs.at(0).at(0).toInt(), x);
  if (y) QCOMPARE(ys.at(0).at(0).toInt(), y);
  if (z) QCOMPARE(zs.at(0).at(0).toInt(), z);
  // The drag origin follows every move, even one that turns nothing, so the next move counts from
  // here.
  QCOMPARE(g.lastPos, to);
}

void RendererTest::pressAndDoubleClick() {
  // Without registering the pointer type, QSignalSpy cannot store the QMouseEvent* arguments of
  // these signals.
  qRegisterMetaType<QMouseEvent *>();
  Graph g;
  QSignalSpy clicked(&g, &Renderer::clicked);
  QSignalSpy doubleClicked(&g, &Renderer::doubleClicked);
  sendMouse(&g, QEvent::MouseButtonPress, QPoint(7, 9), Qt::LeftButton, Qt::LeftButton);
  QCOMPARE(g.lastPos, QPoint(7, 9));
  QCOMPARE(clicked.count(), 1);
  sendMouse(&g, QEvent::MouseButtonDblClick, QPoint(30, 40), Qt::LeftButton, Qt::LeftButton);
  QCOMPARE(doubleClicked.count(), 1);
  QCOMPARE(g.lastPos, QPoint(7, 9));  // a double click does not move the drag's origin
}

void RendererTest::moveWithoutButtonOnlyTracksPosition() {
  Graph g;
  // Qt hands the widget moves without a button only while it tracks the mouse.
  g.setMouseTracking(true);
  // With no button held, the move updates only the drag origin and turns nothing.
  sendMouse(&g, QEvent::MouseMove, QPoint(100, 100), Qt::NoButton, Qt::NoButton);
  QCOMPARE(g.lastPos, QPoint(100, 100));
  QCOMPARE(g.xRotation, 0);
  // The next drag counts from where the mouse went, not from the last press.
  sendMouse(&g, QEvent::MouseMove, QPoint(100, 101), Qt::NoButton, Qt::LeftButton);
  // One pixel down from the tracked (100, 100) gives x 8; counted from an older origin it would be
  // different.
  QCOMPARE(g.xRotation, 8);
}

void RendererTest::frameTimers() {
  Graph g;
  // The constructor creates one running timer of 66 ms. The test relies on direct children being
  // listed in creation order.
  QList<QTimer *> timers = g.findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly);
  QCOMPARE(timers.size(), 1);
  QVERIFY(timers[0]->isActive());
  QCOMPARE(timers[0]->interval(), 66);

  g.resize(64, 64);
  g.show();
  QVERIFY(QTest::qWaitForWindowExposed(&g));
  QTRY_VERIFY(g.isValid());
  g.grabFramebuffer();  // makes sure the context was initialised

  // init() adds a stopped timer and leaves the first one running.
  timers = g.findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly);
  QCOMPARE(timers.size(), 2);
  QVERIFY(timers[0]->isActive());
  QVERIFY(!timers[1]->isActive());

  // Forty frames a second give a third timer of 1000 / 40 = 25 ms; the first timer is not stopped
  // by it.
  g.setFPS(40.0f);
  timers = g.findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly);
  QCOMPARE(timers.size(), 3);
  QVERIFY(timers[0]->isActive());
  QCOMPARE(timers[2]->interval(), 25);

  // The first timer keeps ticking: a camera distance written without any request for a
  // repaint (as the zoom slot writes it) is drawn at a tick, each time.
  QSignalSpy frames(&g, &QOpenGLWidget::frameSwapped);
  // Each new distance is assigned with no update call; the frame count can rise only because the
  // first timer keeps repainting.
  for (int i = 1; i <= 3; i++) {
    g.zTranslation = -3.0f - static_cast<float>(i);
    QTRY_VERIFY_WITH_TIMEOUT(frames.count() >= i, 5000);
  }
}

void RendererTest::initSetsCameraDistance() {
  Graph g;
  g.zTranslation = -5.0f;  // as the zoom slot may write before the context exists
  g.resize(32, 32);
  g.show();
  QVERIFY(QTest::qWaitForWindowExposed(&g));
  g.grabFramebuffer();
  // init() sets the distance to -3 whatever was written before the context existed.
  QCOMPARE(g.zTranslation, -3.0f);
}

void RendererTest::frustum() {
  Graph g;
  g.resize(64, 64);
  g.show();
  QVERIFY(QTest::qWaitForWindowExposed(&g));
  g.grabFramebuffer();
  // The GL queries read the widget's context, so it has to be current around resizeGL and the
  // reads.
  g.makeCurrent();
  g.resizeGL(800, 400);
  GLdouble m[16];
  glGetDoublev(GL_PROJECTION_MATRIX, m);
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  GLint mode = 0;
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  g.doneCurrent();
  // glFrustum(-fW, fW, -fH, fH, 1, 1000): m[0] = 1 / fW, m[5] = 1 / fH.
  QVERIFY(std::fabs(1.0 / m[0] - 0.8284271247461902) < 1e-6);
  // With 800 by 400, fH is 0.41421356..., the tangent of 22.5 degrees, and fW is twice it,
  // following the aspect ratio of 2.
  QVERIFY(std::fabs(1.0 / m[5] - 0.4142135623730951) < 1e-6);
  // For near 1 and far 1000, m[10] = -(1000 + 1) / (1000 - 1) and m[14] = -2 * 1000 * 1 / (1000 -
  // 1); m[11] = -1 marks a perspective projection.
  QVERIFY(std::fabs(m[10] - (-1001.0 / 999.0)) < 1e-5);
  QVERIFY(std::fabs(m[14] - (-2000.0 / 999.0)) < 1e-5);
  QCOMPARE(m[11], -1.0);
  QCOMPARE(viewport[2], 800);
  QCOMPARE(viewport[3], 400);
  QCOMPARE(mode, GL_MODELVIEW);
}

void RendererTest::zeroHeightKeepsFiniteProjection() {
  Graph g;
  g.resize(64, 64);
  g.show();
  QVERIFY(QTest::qWaitForWindowExposed(&g));
  g.grabFramebuffer();
  // Each degenerate size must leave no GL error and a finite projection that is not the identity.
  for (QSize s : {QSize(800, 0), QSize(0, 400), QSize(0, 0)}) {
    g.makeCurrent();
    g.resizeGL(s.width(), s.height());
    GLdouble m[16];
    glGetDoublev(GL_PROJECTION_MATRIX, m);
    const GLenum error = glGetError();
    g.doneCurrent();
    QCOMPARE(error, GLenum(GL_NO_ERROR));
    for (double v : m) QVERIFY2(std::isfinite(v), qPrintable(QString("size %1x%2").arg(s.width()).arg(s.height())));
    QVERIFY(m[0] != 0.0 && m[5] != 0.0);  // a real frustum, not the identity left by an error
  }
  // A zero-height view lets the frustum keep the height of one pixel.
  g.makeCurrent();
  g.resizeGL(800, 0);
  GLdouble m[16];
  glGetDoublev(GL_PROJECTION_MATRIX, m);
  g.doneCurrent();
  QVERIFY(std::fabs(1.0 / m[5] - 0.4142135623730951) < 1e-6);
  // With the height taken as one pixel, the aspect ratio is 800, so fW = 800 * fH.
  QVERIFY(std::fabs(1.0 / m[0] - 800 * 0.4142135623730951) < 1e-3);
}

// The fourth value of a point is drawn as its colour, packed 0xRRGGBB. A value out of range or NaN
// draws black, which the count below treats as unlit.
void RendererTest::drawsPoints_data() {
  QTest::addColumn<QList<double>>("point");
  QTest::addColumn<QRgb>("colour");
  QTest::newRow("most frequent: cyan") << QList<double>{0, 0, 0, double(0x00FFFF)} << QRgb(0x00FFFF);
  QTest::newRow("half as frequent: grey") << QList<double>{0, 0, 0, double(0x808080)} << QRgb(0x808080);
  QTest::newRow("rare: red") << QList<double>{0, 0, 0, double(0xFF0000)} << QRgb(0xFF0000);
  QTest::newRow("colour out of range: black") << QList<double>{0, 0, 0, -1.0e300} << QRgb(0);
  QTest::newRow("colour not a number: black") << QList<double>{0, 0, 0, std::nan("")} << QRgb(0);
}

void RendererTest::drawsPoints() {
  QFETCH(QList<double>, point);
  QFETCH(QRgb, colour);
  Graph g;
  // An odd size puts the centre of the view on one pixel.
  g.resize(101, 101);
  g.show();
  QVERIFY(QTest::qWaitForWindowExposed(&g));
  g.soundMap.points = {point};
  const QImage image = g.grabFramebuffer();
  QCOMPARE(image.size(), QSize(101, 101));
  // On the black background, a point at the origin must light exactly the centre pixel and nothing
  // else.
  QCOMPARE(pixel(image, 50, 50), colour);
  int lit = 0;
  for (int y = 0; y < image.height(); y++)
    for (int x = 0; x < image.width(); x++)
      if (pixel(image, x, y) != 0) lit++;
  QCOMPARE(lit, colour ? 1 : 0);
}

void RendererTest::emptyMapIsBlack() {
  Graph g;
  g.resize(51, 51);
  g.show();
  QVERIFY(QTest::qWaitForWindowExposed(&g));
  // A map whose only triple is (0, 0, 0), built the way the window builds one, then emptied.
  double zeros[4] = {0, 0, 0, 0};
  SoundMap map;
  // Four zero samples give the single triple (0, 0, 0), and genColor gives it the colour of the
  // most frequent point.
  map.addBuffer(zeros, 4);
  map.genColor();
  g.soundMap = map;
  QImage image = g.grabFramebuffer();
  QCOMPARE(pixel(image, 25, 25), QRgb(0x00FFFF));
  // Assigning an empty map must clear the next frame entirely; no point may linger from the
  // previous one.
  g.soundMap = SoundMap();
  image = g.grabFramebuffer();
  for (int y = 0; y < image.height(); y++)
    for (int x = 0; x < image.width(); x++) QCOMPARE(pixel(image, x, y), QRgb(0));
}

void RendererTest::viewIsTurnedHalfAboutX_data() {
  QTest::addColumn<int>("xRotation");
  QTest::addColumn<bool>("below");
  QTest::newRow("at rest: upside down") << 0 << true;
  QTest::newRow("turned back by 180 degrees") << 2880 << false;
}

void RendererTest::viewIsTurnedHalfAboutX() {
  QFETCH(int, xRotation);
  QFETCH(bool, below);
  Graph g;
  g.resize(101, 101);
  g.show();
  QVERIFY(QTest::qWaitForWindowExposed(&g));
  g.setXRotation(xRotation);
  // At rest, a point with positive y is drawn below the centre row, so the view is upside down.
  // After turning x by 2880 it appears above.
  g.soundMap.points = {QList<double>{0, 0.5, 0, double(0x00FFFF)}};
  const QImage image = g.grabFramebuffer();
  int row = -1;
  // Keeps the last row in the centre column that shows the point's cyan.
  for (int y = 0; y < image.height(); y++)
    if (pixel(image, 50, y) == 0x00FFFF) row = y;
  QVERIFY(row >= 0);
  QCOMPARE(row > 50, below);
}

int main(int argc, char *argv[]) {
  // The TestHome object is created before the QApplication and destroyed after it, so it stays in
  // place for the whole run.
  const TestHome home;
  QApplication app(argc, argv);
  RendererTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "renderer_test.moc"
