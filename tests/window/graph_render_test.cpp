// What the graph's scene draws, rendered into an offscreen framebuffer and read back: the depth
// test's ties, where the camera puts a point, axes and their labels, point sizes, the logarithmic
// colours, the legend, the point under the mouse, the preset views, and the subset a moving
// camera draws.
#include "GraphImage.h"
#include "GraphLegend.h"
#include "GraphScene.h"

#include <cmath>
#include <set>
#include <vector>

#include <QtTest>

#include "ColorScale.h"
#include "LogScale.h"
#include "test_home.h"

namespace {

const QSize kSize(101, 101); // odd: the centre of the view is one pixel

QRgb rgb(const QImage &image, int x, int y) { return image.pixel(x, y) & 0xffffff; }

QList<QPoint> litPixels(const QImage &image) {
  QList<QPoint> lit;
  for (int y = 0; y < image.height(); y++)
    for (int x = 0; x < image.width(); x++)
      if (rgb(image, x, y) != 0) lit << QPoint(x, y);
  return lit;
}

SoundMap mapOfPoints(const QVector<QList<double>> &points) {
  SoundMap map;
  map.points = points;
  return map;
}

QImage render(const SoundMap &map, const GraphOptions &options = {}, const GraphCamera &camera = {},
              QSize size = kSize, int pixelScale = 1) {
  GraphScene scene;
  scene.prepare(map);
  scene.setColourBy(options.colourBy);
  QString error;
  const QImage image = GraphImage::render(scene, options, camera, size, pixelScale, &error);
  if (image.isNull()) qWarning("render failed: %s", qPrintable(error));
  return image;
}

// Where the graph's camera puts the model point p, worked out here in double precision from
// the camera's definition: translate by zTranslation, turn by 180 - x degrees about x, then
// by y about y and z about z; 45 degree perspective.
QPointF projected(const GraphCamera &c, double x, double y, double z, QSize size) {
  const double pi = 3.141592653589793;
  auto turn = [](double &a, double &b, double degrees) {
    const double r = degrees * 3.141592653589793 / 180.0;
    const double na = a * std::cos(r) - b * std::sin(r);
    const double nb = a * std::sin(r) + b * std::cos(r);
    a = na;
    b = nb;
  };
  // Applied to the point in reverse order of the matrix calls.
  turn(x, y, c.zRotation / 16.0);
  turn(z, x, c.yRotation / 16.0);
  turn(y, z, 180.0 - c.xRotation / 16.0);
  z += c.zTranslation;
  const double fH = std::tan(22.5 * pi / 180.0);
  const double aspect = double(size.width()) / size.height();
  const double nx = x / -z / (fH * aspect), ny = y / -z / fH;
  return QPointF((nx + 1.0) / 2.0 * size.width(), (1.0 - ny) / 2.0 * size.height());
}

} // namespace

Q_DECLARE_METATYPE(GraphCamera)
Q_DECLARE_METATYPE(GraphCamera::Along)
Q_DECLARE_METATYPE(ColourBy)

class GraphRenderTest : public QObject {
  Q_OBJECT

private slots:
  void rarerPointWinsTie_data();
  void rarerPointWinsTie();
  void cameraPlacesPoint_data();
  void cameraPlacesPoint();
  void axesOnAndOff();
  void pointSize_data();
  void pointSize();
  void depthCueDimsTheBack();
  void logarithmicColours();
  void axisLabelsBesideTheirEnds_data();
  void axisLabelsBesideTheirEnds();
  void legendShowsTheMapsCounts_data();
  void legendShowsTheMapsCounts();
  void pickFindsTheFrontMostNearPoint();
  void presetsLookAlongTheirLine_data();
  void presetsLookAlongTheirLine();
  void movingSubsetKeepsEveryColour();
  void preparedWhereItMayBeDropped();
  void sizesOutOfRangeAreRefused();
};

void GraphRenderTest::rarerPointWinsTie_data() {
  QTest::addColumn<QVector<QList<double>>>("points");
  QTest::addColumn<QRgb>("shown");
  // Most frequent first, as the map orders them: at equal depth the later, rarer point wins.
  QTest::newRow("common then rare") << QVector<QList<double>>{{0, 0, 0, double(0x00FFFF)}, {0, 0, 0, double(0xFF0000)}}
                                    << QRgb(0xFF0000);
  QTest::newRow("order decides, not colour") << QVector<QList<double>>{{0, 0, 0, double(0xFF0000)}, {0, 0, 0, double(0x00FFFF)}}
                                             << QRgb(0x00FFFF);
  // Nearer wins whatever the order: at rest (turned half about x) -z faces the camera.
  QTest::newRow("nearer point hides a later one") << QVector<QList<double>>{{0, 0, -0.5, double(0x00FFFF)}, {0, 0, 0.5, double(0xFF0000)}}
                                                  << QRgb(0x00FFFF);
}

void GraphRenderTest::rarerPointWinsTie() {
  QFETCH(QVector<QList<double>>, points);
  QFETCH(QRgb, shown);
  const QImage image = render(mapOfPoints(points));
  QCOMPARE(image.size(), kSize);
  QCOMPARE(rgb(image, 50, 50), shown);
  QCOMPARE(litPixels(image).size(), 1);
}

void GraphRenderTest::cameraPlacesPoint_data() {
  QTest::addColumn<int>("xRotation");
  QTest::addColumn<int>("yRotation");
  QTest::addColumn<int>("zRotation");
  QTest::addColumn<float>("zTranslation");
  QTest::addColumn<QList<double>>("point");
  QTest::newRow("at rest, +x right") << 0 << 0 << 0 << -3.0f << QList<double>{0.5, 0, 0};
  QTest::newRow("at rest, +y down") << 0 << 0 << 0 << -3.0f << QList<double>{0, 0.5, 0};
  QTest::newRow("off every axis") << 0 << 0 << 0 << -3.0f << QList<double>{0.4, -0.3, 0.2};
  QTest::newRow("y turn 90") << 0 << 1440 << 0 << -3.0f << QList<double>{0.5, 0, 0};
  QTest::newRow("y turn 30, off axis") << 0 << 480 << 0 << -3.0f << QList<double>{0.3, 0.2, 0.6};
  QTest::newRow("z turn 90") << 0 << 0 << 1440 << -3.0f << QList<double>{0.5, 0, 0};
  QTest::newRow("z turn 45, off axis") << 0 << 0 << 720 << -4.0f << QList<double>{0.6, 0.2, -0.4};
  QTest::newRow("x turned back") << 2880 << 0 << 0 << -3.0f << QList<double>{0.2, 0.5, 0.1};
  QTest::newRow("all three, far") << 400 << 1000 << 3000 << -8.0f << QList<double>{0.9, -0.7, 0.5};
  QTest::newRow("near") << 0 << 0 << 0 << -2.0f << QList<double>{0.3, 0.2, -0.1};
}

void GraphRenderTest::cameraPlacesPoint() {
  QFETCH(int, xRotation);
  QFETCH(int, yRotation);
  QFETCH(int, zRotation);
  QFETCH(float, zTranslation);
  QFETCH(QList<double>, point);
  GraphCamera camera;
  camera.xRotation = xRotation;
  camera.yRotation = yRotation;
  camera.zRotation = zRotation;
  camera.zTranslation = zTranslation;
  const QSize size(160, 120); // not square: the aspect counts too
  const QImage image = render(mapOfPoints({point + QList<double>{double(0xFFFFFF)}}), {}, camera, size);
  const QList<QPoint> lit = litPixels(image);
  QCOMPARE(lit.size(), 1);
  const QPointF expected = projected(camera, point[0], point[1], point[2], size);
  // The pixel whose square holds the projected point (centres at half pixels).
  const QPointF centre = QPointF(lit[0]) + QPointF(0.5, 0.5);
  QVERIFY2(std::fabs(centre.x() - expected.x()) <= 1.0 && std::fabs(centre.y() - expected.y()) <= 1.0,
           qPrintable(QString("lit (%1, %2), expected near (%3, %4)")
                          .arg(lit[0].x()).arg(lit[0].y()).arg(expected.x()).arg(expected.y())));
}

void GraphRenderTest::axesOnAndOff() {
  GraphCamera far;
  far.zTranslation = -8.0f;
  const SoundMap empty;
  GraphOptions options;
  QVERIFY(litPixels(render(empty, options, far, QSize(200, 200))).isEmpty());
  options.axes = true;
  const QImage image = render(empty, options, far, QSize(200, 200));
  const QList<QPoint> lit = litPixels(image);
  QVERIFY(lit.size() > 300);
  // The axes pass through the centre of the view; at rest the y axis runs straight down the
  // middle column, the x axis along the middle row.
  int column = 0, row = 0;
  for (const QPoint &p : lit) {
    if (p.x() == 100 || p.x() == 99) column++;
    if (p.y() == 100 || p.y() == 99) row++;
  }
  QVERIFY2(column >= 30 && row >= 30, qPrintable(QString("column %1 row %2").arg(column).arg(row)));
  // The names stand beyond the positive ends: below the centre at rest, since +y points down.
  // The cube's front and back faces are squares around the centre; nothing lies outside the
  // nearest face (the front face, 7 units away: about 0.34 of the half-height) but the names.
  bool belowTheCube = false;
  for (const QPoint &p : lit)
    if (p.y() > 100 + 0.36 * 100) belowTheCube = true;
  QVERIFY(belowTheCube);
  // A point drawn with the axes is still its own colour.
  const QImage both = render(mapOfPoints({{0.5, 0.5, 0.5, double(0xFF0000)}}), options, far, QSize(200, 200));
  QVERIFY(litPixels(both).size() > 300);
  bool red = false;
  for (const QPoint &p : litPixels(both)) red = red || rgb(both, p.x(), p.y()) == 0xFF0000;
  QVERIFY(red);
}

void GraphRenderTest::pointSize_data() {
  QTest::addColumn<int>("size");
  QTest::addColumn<int>("pixelScale");
  for (int size = 1; size <= 4; size++) QTest::addRow("%d px", size) << size << 1;
  QTest::newRow("2 px in an image twice as large") << 2 << 2;
  QTest::newRow("held to 4") << 9 << 1;
  QTest::newRow("held to 1") << 0 << 1;
}

void GraphRenderTest::pointSize() {
  QFETCH(int, size);
  QFETCH(int, pixelScale);
  GraphOptions options;
  options.pointSize = size;
  const QImage image = render(mapOfPoints({{0, 0, 0, double(0x808080)}}), options, {}, kSize, pixelScale);
  const int side = options.clampedPointSize() * pixelScale;
  const QList<QPoint> lit = litPixels(image);
  QCOMPARE(lit.size(), side * side);
  // One square block around the centre, in the point's colour.
  QRect box;
  for (const QPoint &p : lit) {
    box |= QRect(p, QSize(1, 1));
    QCOMPARE(rgb(image, p.x(), p.y()), QRgb(0x808080));
  }
  QCOMPARE(box.size(), QSize(side, side));
  QVERIFY(box.contains(50, 50));
}

void GraphRenderTest::depthCueDimsTheBack() {
  // At rest (turned half about x) z = -0.9 faces the camera and z = +0.9 is at the back.
  const SoundMap map = mapOfPoints({{-0.3, 0, -0.9, double(0x00FFFF)}, {0.3, 0, 0.9, double(0x00FFFF)}});
  GraphOptions options;
  const QImage plain = render(map, options);
  options.depthCue = true;
  const QImage cued = render(map, options);
  QCOMPARE(litPixels(plain).size(), 2);
  QCOMPARE(litPixels(cued).size(), 2);
  auto green = [](const QImage &image, const QPoint &p) { return qGreen(image.pixel(p)); };
  const QList<QPoint> lit = litPixels(cued);
  // The front point sits left (x = -0.3), the back one right.
  const QPoint front = lit[0].x() < lit[1].x() ? lit[0] : lit[1];
  const QPoint back = lit[0].x() < lit[1].x() ? lit[1] : lit[0];
  for (const QPoint &p : litPixels(plain)) QCOMPARE(green(plain, p), 255);
  QVERIFY(green(cued, front) > green(cued, back));
  QVERIFY2(green(cued, back) > 40 && green(cued, back) < 200, qPrintable(QString::number(green(cued, back))));
}

void GraphRenderTest::logarithmicColours() {
  // A map of known counts: silence 1000 times, a level 10 times, another once (each triple
  // made of three equal samples, counted in its own buffer).
  SoundMap map;
  auto add = [&map](double level, int times) {
    std::vector<double> samples(times + 3, level);
    map.addBuffer(samples.data(), times + 3);
  };
  add(0.0, 1000);
  add(0.5, 10);
  add(-0.5, 1);
  map.genColor();
  GraphScene scene;
  scene.prepare(map);
  QVERIFY(scene.hasCounts());
  QCOMPARE(scene.pointCount(), 3);
  struct Expected {
    QList<double> at;
    int count;
  };
  const Expected table[] = {{{0, 0, 0}, 1000}, {{0.5, 0.5, 0.5}, 10}, {{-0.5, -0.5, -0.5}, 1}};
  for (ColourBy by : {ColourBy::Count, ColourBy::Logarithm}) {
    GraphOptions options;
    options.colourBy = by;
    // Seen one at a time from far enough, each where the camera puts it.
    const QImage image = render(map, options, {}, QSize(201, 201));
    for (const Expected &e : table) {
      const unsigned colour = by == ColourBy::Logarithm ? LogScaleColor(e.count, 1000)
                                                        : ColorScaleRGB(0xFF0000, 0x00FFFF, e.count / 1000.0f);
      const QPointF p = projected(GraphCamera(), e.at[0], e.at[1], e.at[2], QSize(201, 201));
      bool found = false;
      for (int dy = -1; dy <= 1; dy++)
        for (int dx = -1; dx <= 1; dx++)
          found = found || rgb(image, int(p.x()) + dx, int(p.y()) + dy) == colour;
      QVERIFY2(found, qPrintable(QString("count %1: %2").arg(e.count).arg(colour, 6, 16, QChar('0'))));
    }
  }

  // Points without counts (set by hand) keep their own colours under either scale.
  GraphScene handMade;
  handMade.prepare(mapOfPoints({{0, 0, 0, double(0x123456)}}));
  handMade.setColourBy(ColourBy::Logarithm);
  QVERIFY(!handMade.hasCounts());
  QCOMPARE(handMade.colourOf(0), 0x123456u);
}

void GraphRenderTest::axisLabelsBesideTheirEnds_data() {
  QTest::addColumn<QSize>("size");
  QTest::addColumn<GraphCamera>("camera");
  GraphCamera rest, far, turned;
  far.zTranslation = -8.0f;
  turned.zTranslation = -4.0f;
  turned.xRotation = 35 * 16;
  turned.yRotation = (360 - 45) * 16;
  // At rest s[n+2] is seen end-on, its end right on the origin; at 3 units the ends of s[n] and
  // s[n+1] lie beyond the edges of a square picture.
  for (QSize size : {QSize(1024, 1024), QSize(480, 360), QSize(200, 150), QSize(1600, 400)}) {
    const QByteArray name = QByteArray::number(size.width()) + "x" + QByteArray::number(size.height());
    QTest::newRow(name + " at rest") << size << rest;
    QTest::newRow(name + " far") << size << far;
    QTest::newRow(name + " turned") << size << turned;
  }
}

void GraphRenderTest::axisLabelsBesideTheirEnds() {
  QFETCH(QSize, size);
  QFETCH(GraphCamera, camera);
  GraphOptions options;
  options.axes = true;
  const QImage image = render(SoundMap(), options, camera, size);
  QVERIFY(!image.isNull());
  const QMatrix4x4 mvp = GraphCamera::projection(size) * camera.modelView();
  const std::vector<AxisLabel> labels = axisLabels(mvp, size);
  QPointF origin;
  QVERIFY(projectToView(mvp, size, 0, 0, 0, &origin));
  const QRectF inside(0, 0, size.width(), size.height());
  QStringList names;
  for (const AxisLabel &label : labels) {
    const QString where = QString("%1 at %2,%3 %4x%5")
                              .arg(label.text)
                              .arg(label.box.x())
                              .arg(label.box.y())
                              .arg(label.box.width())
                              .arg(label.box.height());
    // Whole, inside the picture, and readable: names at least 12 pixels high, values 10
    // (counted as glyph height, six sevenths of the box).
    QVERIFY2(inside.contains(label.box), qPrintable(where));
    QVERIFY2(label.box.height() * 6 / 7 >= (label.name ? 12 : 10) - 0.01, qPrintable(where));
    if (!label.name) continue;
    names << label.text;
    // Never over the origin, where the most frequent triple lies.
    QVERIFY2(!label.box.adjusted(-2, -2, 2, 2).contains(origin), qPrintable(where));
    // Drawn where laid out: white strokes inside the box.
    int white = 0;
    const QRect box = label.box.toAlignedRect();
    for (int y = box.top(); y <= box.bottom(); y++)
      for (int x = box.left(); x <= box.right(); x++) white += rgb(image, x, y) == 0xFFFFFF;
    QVERIFY2(white > 10, qPrintable(where));
  }
  QCOMPARE(names, QStringList({"s[n]", "s[n+1]", "s[n+2]"}));
  // And only there: no name's stroke strays outside the boxes (white is the names' alone).
  for (const QPoint &p : litPixels(image)) {
    if (rgb(image, p.x(), p.y()) != 0xFFFFFF) continue;
    bool inBox = false;
    for (const AxisLabel &label : labels)
      inBox = inBox || (label.name && label.box.adjusted(-2, -2, 2, 2).contains(p));
    QVERIFY2(inBox, qPrintable(QString("white at %1,%2").arg(p.x()).arg(p.y())));
  }
}

void GraphRenderTest::legendShowsTheMapsCounts_data() {
  QTest::addColumn<ColourBy>("by");
  QTest::addColumn<QList<int>>("ticks");
  QTest::newRow("count") << ColourBy::Count << QList<int>({1, 500, 1000});
  QTest::newRow("logarithm") << ColourBy::Logarithm << QList<int>({1, 10, 100, 1000});
}

void GraphRenderTest::legendShowsTheMapsCounts() {
  QFETCH(ColourBy, by);
  QFETCH(QList<int>, ticks);
  // Triples seen 1000, 10 and once.
  SoundMap map;
  auto add = [&map](double level, int times) {
    std::vector<double> samples(times + 3, level);
    map.addBuffer(samples.data(), times + 3);
  };
  add(0.0, 1000);
  add(0.5, 10);
  add(-0.5, 1);
  map.genColor();
  GraphScene scene;
  scene.prepare(map);
  scene.setColourBy(by);
  LegendFacts facts;
  facts.maxCount = scene.summary().maxCount;
  facts.colourBy = by;
  facts.caption = "levels.wav";
  QCOMPARE(facts.maxCount, 1000);
  // The counts named run from one to the map's highest.
  const std::vector<int> named = GraphLegend::ticks(facts.maxCount, by);
  QCOMPARE(QList<int>(named.begin(), named.end()), ticks);

  const QSize size(400, 300);
  GraphOptions options;
  options.colourBy = by;
  QString error;
  QImage image = GraphImage::render(scene, options, GraphCamera(), size, 1, &error);
  QVERIFY2(!image.isNull(), qPrintable(error));
  const QImage plain = image;
  GraphLegend::paintOver(image, facts);
  const QImage legend = GraphLegend::image(facts);
  const QPoint corner = GraphLegend::placeIn(size, legend.size());
  // In the top right corner, within the picture, and nowhere else.
  QVERIFY(QRect(QPoint(0, 0), size).contains(QRect(corner, legend.size())));
  QVERIFY(corner.x() > size.width() / 2 && corner.y() < size.height() / 2);
  for (int y = 0; y < size.height(); y++)
    for (int x = 0; x < size.width(); x++)
      if (!QRect(corner, legend.size()).contains(x, y)) QCOMPARE(image.pixel(x, y), plain.pixel(x, y));
  // Where the bar shows a count of the map, the colour of the points of that count.
  const QRect bar = GraphLegend::barIn(facts).translated(corner);
  for (int i = 0; i < scene.pointCount(); i++) {
    const int count = scene.countOf(i);
    const QRgb shown = image.pixel(bar.center().x(), corner.y() + GraphLegend::rowOf(facts, count));
    const unsigned drawn = scene.colourOf(i);
    const QString what = QString("count %1: %2 against %3").arg(count).arg(shown & 0xffffff, 6, 16).arg(drawn, 6, 16);
    QVERIFY2(std::abs(qRed(shown) - int(drawn >> 16)) <= 3 && std::abs(qGreen(shown) - int((drawn >> 8) & 0xff)) <= 3 &&
                 std::abs(qBlue(shown) - int(drawn & 0xff)) <= 3,
             qPrintable(what));
  }
  // Its ends: cyan at the top, red at the bottom.
  QCOMPARE(rgb(image, bar.center().x(), bar.top()), QRgb(0x00FFFF));
  QCOMPARE(rgb(image, bar.center().x(), bar.bottom()), QRgb(0xFF0000));
  // Nothing to explain without a map.
  QVERIFY(GraphLegend::image(LegendFacts()).isNull());
  // A picture too small to give it a corner goes without: the graph's middle stays in view.
  QImage small = GraphImage::render(scene, options, GraphCamera(), QSize(120, 90), 1, &error);
  const QImage bare = small;
  GraphLegend::paintOver(small, facts);
  QCOMPARE(small, bare);
}

void GraphRenderTest::pickFindsTheFrontMostNearPoint() {
  // At rest the camera looks down z from its negative side: z = -0.5 is in front of z = 0.5.
  SoundMap map;
  map.points = {{0.0, 0.0, 0.5, double(0xFF0000)}, {0.0, 0.0, -0.5, double(0x00FFFF)}, {0.5, 0.0, 0.0, double(0xFF0000)}};
  GraphScene scene;
  scene.prepare(map);
  const QSize size(400, 300);
  const GraphCamera camera;
  const QMatrix4x4 mvp = GraphCamera::projection(size) * camera.modelView();
  const QPointF centre = projected(camera, 0, 0, 0, size);
  const QPointF right = projected(camera, 0.5, 0, 0, size);
  struct Case {
    QPointF at;
    int expected;
  };
  const Case cases[] = {
      {centre, 1},                        // two points on one line of sight: the front one
      {centre + QPointF(3, -2), 1},       // a few pixels off still finds it
      {centre + QPointF(10, 0), -1},      // too far from anything
      {right + QPointF(0, 3), 2},         // the one near the mouse
      {QPointF(-50, -50), -1},            // outside the view
  };
  for (const Case &c : cases)
    QCOMPARE(scene.pick(mvp, size, c.at, 4.0f), c.expected);
  float x, y, z;
  scene.pointAt(1, &x, &y, &z);
  QCOMPARE(QList<float>({x, y, z}), QList<float>({0.0f, 0.0f, -0.5f}));
  // The projection used to pick is the one the picture is drawn with.
  QPointF at;
  QVERIFY(projectToView(mvp, size, 0.5f, 0, 0, &at));
  QVERIFY(std::abs(at.x() - right.x()) < 0.01 && std::abs(at.y() - right.y()) < 0.01);
}

void GraphRenderTest::presetsLookAlongTheirLine_data() {
  QTest::addColumn<GraphCamera::Along>("line");
  QTest::addColumn<QVector<QList<double>>>("points");
  const double c = double(0xFFFFFF);
  // Points apart only along the line, at both sides of the centre.
  QTest::newRow("diagonal") << GraphCamera::Along::Diagonal
                            << QVector<QList<double>>({{-0.6, -0.6, -0.6, c}, {0.3, 0.3, 0.3, c}, {0.7, 0.7, 0.7, c}});
  QTest::newRow("s[n]") << GraphCamera::Along::SN << QVector<QList<double>>({{-0.6, 0, 0, c}, {0.7, 0, 0, c}});
  QTest::newRow("s[n+1]") << GraphCamera::Along::SN1 << QVector<QList<double>>({{0, -0.6, 0, c}, {0, 0.7, 0, c}});
  QTest::newRow("s[n+2]") << GraphCamera::Along::SN2 << QVector<QList<double>>({{0, 0, -0.6, c}, {0, 0, 0.7, c}});
}

void GraphRenderTest::presetsLookAlongTheirLine() {
  QFETCH(GraphCamera::Along, line);
  QFETCH(QVector<QList<double>>, points);
  GraphCamera start;
  start.xRotation = 700;
  start.yRotation = 1300;
  start.zRotation = 200;
  start.spinAngle = 20.0f;
  const GraphCamera along = start.along(line);
  QCOMPARE(along.zTranslation, start.zTranslation); // the distance stays
  // Seen along the line, every point falls on the centre of the view.
  const QImage image = render(mapOfPoints(points), {}, along);
  const QList<QPoint> lit = litPixels(image);
  QVERIFY(!lit.isEmpty());
  for (const QPoint &p : lit)
    QVERIFY2(std::abs(p.x() - 50) <= 1 && std::abs(p.y() - 50) <= 1, qPrintable(QString("%1,%2").arg(p.x()).arg(p.y())));
  // From where the camera was, they lie apart.
  QCOMPARE(litPixels(render(mapOfPoints(points), {}, start)).size(), points.size());
}

// Noise gathered towards 0 (a product of three uniform values): far more distinct triples than a
// moving frame draws, most of them seen once or twice, those near silence often.
SoundMap gatheredNoiseMap() {
  SoundMap map;
  map.beginBatch();
  unsigned seed = 7;
  auto uniform = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return double(int(seed >> 9) % 20001 - 10000) / 10000.0;
  };
  std::vector<double> block(256);
  for (int b = 0; b < 4000; b++) {
    for (double &v : block) v = uniform() * uniform() * (0.5 + 0.5 * std::fabs(uniform()));
    map.addBuffer(block.data(), 256);
  }
  map.genColor();
  return map;
}

void GraphRenderTest::movingSubsetKeepsEveryColour() {
  const SoundMap map = gatheredNoiseMap();
  GraphScene scene;
  scene.prepare(map);
  QVERIFY(scene.pointCount() > 3 * GraphScene::movingBudget);
  for (ColourBy by : {ColourBy::Count, ColourBy::Logarithm}) {
    scene.setColourBy(by);
    std::set<unsigned> all, kept;
    for (int i = 0; i < scene.pointCount(); i++) all.insert(scene.colourOf(i));
    const std::vector<int> &subset = scene.subset();
    for (size_t k = 0; k < subset.size(); k++) {
      kept.insert(scene.colourOf(subset[k]));
      if (k > 0) QVERIFY(subset[k] > subset[k - 1]); // the map's order: ties still go to the rarer
    }
    QVERIFY(all.size() > 3);
    QCOMPARE(kept, all);
    QVERIFY(scene.subsetCount() <= GraphScene::movingBudget + int(all.size()));
    QVERIFY(scene.subsetCount() >= GraphScene::movingBudget / 2);
  }
  // A small map is drawn whole while moving too.
  GraphScene small;
  small.prepare(mapOfPoints({{0, 0, 0, 1.0}, {0.1, 0, 0, 2.0}, {0.2, 0, 0, 2.0}}));
  QCOMPARE(small.subsetCount(), 3);
}

// A scene prepared on the map builder's worker: the same scene as the graph prepares itself, the
// map's summary without a walk over its counts, and a stop at any question leaves nothing.
void GraphRenderTest::preparedWhereItMayBeDropped() {
  const SoundMap map = gatheredNoiseMap();
  GraphScene plain, asked;
  plain.prepare(map);
  int questions = 0;
  QVERIFY(asked.prepare(map, [&questions] { return ++questions, false; }));
  QVERIFY(questions >= 2);
  QVERIFY(asked.isPreparedFrom(map.points));
  QCOMPARE(asked.pointCount(), plain.pointCount());
  for (ColourBy by : {ColourBy::Count, ColourBy::Logarithm}) {
    plain.setColourBy(by);
    asked.setColourBy(by);
    for (int i = 0; i < plain.pointCount(); i++) QCOMPARE(asked.colourOf(i), plain.colourOf(i));
    QCOMPARE(asked.subset(), plain.subset());
  }
  const MapSummary walked = summariseMap(map);
  QCOMPARE(asked.summary().triples, walked.triples);
  QCOMPARE(asked.summary().distinct, walked.distinct);
  QCOMPARE(asked.summary().maxCount, walked.maxCount);
  QVERIFY(walked.triples > walked.distinct);

  // Equal points are not the same points.
  SoundMap copy = map;
  copy.points.detach();
  QVERIFY(!asked.isPreparedFrom(copy.points));

  // Points without counts (set by hand) are summed from the counts as they stand.
  const SoundMap handMade = mapOfPoints({{0, 0, 0, 1.0}, {0.1, 0, 0, 2.0}});
  GraphScene small;
  QVERIFY(small.prepare(handMade, [] { return false; }));
  QCOMPARE(small.summary().triples, summariseMap(handMade).triples);
  QCOMPARE(small.summary().distinct, 2);

  for (int stopAt : {1, questions / 2, questions}) {
    GraphScene dropped;
    int told = 0;
    QVERIFY(!dropped.prepare(map, [&] { return ++told >= stopAt; }));
    QCOMPARE(told, stopAt);
    QCOMPARE(dropped.pointCount(), 0);
    QVERIFY(!dropped.isPreparedFrom(map.points));
  }
}

void GraphRenderTest::sizesOutOfRangeAreRefused() {
  GraphScene scene;
  for (QSize size : {QSize(0, 10), QSize(10, -1), QSize(GraphImage::maxSide + 1, 10)}) {
    QString error;
    QVERIFY(GraphImage::render(scene, {}, {}, size, 1, &error).isNull());
    QVERIFY(!error.isEmpty());
  }
}

int main(int argc, char *argv[]) {
  const TestHome home;
  QGuiApplication app(argc, argv);
  GraphRenderTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "graph_render_test.moc"
