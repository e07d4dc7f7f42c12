// The trail over the graph, drawn by the widget and offscreen: a trail frame over the kept image
// of the map equals the whole map drawn again with the trail, the kept image goes when the
// camera, the map, the options or the size change, the trail's pixels are the trail's colours
// and hidden only by map points in front of them, TrailFrames draws what GraphImage draws, and
// trivorn-info --png --at draws the picture made here from the same file.
#include <QApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <vector>

#include "GraphImage.h"
#include "GraphScene.h"
#include "GraphTrail.h"
#include "MapBuild.h"
#include "Trail.h"
#include "TrailFrames.h"
#include "Zeverudiv3IRiduri.h"
#include "test_home.h"

namespace {

QString example(const char *name) { return qEnvironmentVariable("TRIVORN_SOURCE_DIR") + "/examples/" + name; }
QString info() { return qEnvironmentVariable("TRIVORN_BINARY_DIR") + "/app/trivorn-info"; }

// The map of a part of an example and the trail at a moment of it, as the window would have them.
struct Fixture {
  SoundMap map;
  std::vector<trail::TrailPoint> trailAt(double seconds, int ms = 100) {
    std::vector<trail::TrailPoint> points;
    trail::trailAt(sound, part, mapper::frameAtSeconds(seconds, sound.srate), trail::trailFrames(ms, sound.srate),
                   points);
    return points;
  }
  bool load(const QString &file, const mapper::SoundPart &p = mapper::SoundPart()) {
    part = p;
    return sound.open(file) && mapper::buildSoundMap(sound, map, part);
  }
  Sound sound;
  mapper::SoundPart part;
};

QImage rgb32(const QImage &image) { return image.convertToFormat(QImage::Format_RGB32); }

// A colour of the trail: white, or green below blue (never a colour of the map's scale, whose
// green always equals its blue).
bool trailColour(QRgb c) { return (qRed(c) == 255 && qGreen(c) == 255 && qBlue(c) == 255) || qGreen(c) < qBlue(c); }

// Compared pixel by pixel, with the first difference told.
bool samePicture(const QImage &a, const QImage &b, QByteArray *why) {
  if (a.size() != b.size()) {
    *why = "sizes differ";
    return false;
  }
  const QImage x = rgb32(a), y = rgb32(b);
  for (int row = 0; row < x.height(); row++)
    for (int col = 0; col < x.width(); col++)
      if ((x.pixel(col, row) & 0xffffff) != (y.pixel(col, row) & 0xffffff)) {
        *why = QByteArray("first difference at ") + QByteArray::number(col) + "," + QByteArray::number(row) + ": " +
               QByteArray::number(x.pixel(col, row) & 0xffffff, 16) + " against " +
               QByteArray::number(y.pixel(col, row) & 0xffffff, 16);
        return false;
      }
  return true;
}

// The widget's frame drawn again with every map point, the trail as it is.
QImage fullRedraw(Zeverudiv3IRiduri &g) {
  g.setKeepMapImage(false);
  const QImage image = g.grabFramebuffer();
  g.setKeepMapImage(true);
  return image;
}

} // namespace

#define COMPARE_PICTURES(a, b)                                                                                      \
  do {                                                                                                             \
    QByteArray why;                                                                                                \
    QVERIFY2(samePicture((a), (b), &why), why.constData());                                                        \
  } while (0)

class TrailRenderTest : public QObject {
  Q_OBJECT
private slots:
  void keptMapFrameEqualsFullRedraw();
  void changesThrowTheKeptImageAway_data();
  void changesThrowTheKeptImageAway();
  void trailPixelsAndDepth();
  void trailFramesDrawWhatImagesDraw();
  void pngAtDrawsThePictureMadeHere();
};

void TrailRenderTest::keptMapFrameEqualsFullRedraw() {
  Fixture f;
  QVERIFY(f.load(example("chord.wav")));
  Zeverudiv3IRiduri g;
  g.resize(320, 240);
  g.show();
  QVERIFY(QTest::qWaitForWindowExposed(&g));
  GraphOptions options;
  options.pointSize = 2;
  options.axes = true;
  options.depthCue = true;
  g.setOptions(options);
  g.setCaption("chord.wav");
  g.setXRotation(30 * 16);
  g.setYRotation(40 * 16);
  g.setSoundMap(f.map);
  const QImage still = g.grabFramebuffer();

  // Trail after trail over the one kept image (drawn once), each the same as the whole map
  // drawn again under the same trail.
  const int draws = g.mapImageDraws();
  const std::vector<double> moments = {0.2, 0.21, 0.5, 0.9};
  QList<QImage> kept;
  for (double at : moments) {
    g.setTrail(f.trailAt(at));
    QVERIFY(!g.trailPoints().empty());
    kept << g.grabFramebuffer();
    QCOMPARE(g.mapImageDraws(), draws + 1);
    QVERIFY(kept.last() != still);
  }
  for (int i = 0; i < kept.size(); i++) {
    g.setTrail(f.trailAt(moments[static_cast<size_t>(i)]));
    COMPARE_PICTURES(kept[i], fullRedraw(g));
  }
  // Without the trail the graph is drawn as without one ever.
  g.clearTrail();
  COMPARE_PICTURES(g.grabFramebuffer(), still);
}

void TrailRenderTest::changesThrowTheKeptImageAway_data() {
  QTest::addColumn<QString>("change");
  QTest::newRow("camera turned") << "turn";
  QTest::newRow("camera moved nearer") << "zoom";
  QTest::newRow("another map") << "map";
  QTest::newRow("the same map built again") << "rebuilt";
  QTest::newRow("point size") << "options";
  QTest::newRow("colour scale") << "log";
  QTest::newRow("size") << "size";
}

void TrailRenderTest::changesThrowTheKeptImageAway() {
  QFETCH(QString, change);
  Fixture f, other;
  QVERIFY(f.load(example("chord.wav")));
  QVERIFY(other.load(example("voice.wav")));
  Zeverudiv3IRiduri g;
  g.resize(240, 180);
  g.show();
  QVERIFY(QTest::qWaitForWindowExposed(&g));
  g.setSoundMap(f.map);
  g.setTrail(f.trailAt(0.3));
  const QImage before = g.grabFramebuffer();
  const int draws = g.mapImageDraws();

  if (change == "turn") {
    g.setYRotation(90 * 16);
  } else if (change == "zoom") {
    g.setZTranslation(-2.0f);
  } else if (change == "map") {
    g.setSoundMap(other.map);
  } else if (change == "rebuilt") {
    SoundMap again;
    QVERIFY(mapper::buildSoundMap(f.sound, again, mapper::SoundPart()));
    g.setSoundMap(again);
  } else if (change == "options" || change == "log") {
    GraphOptions o = g.options();
    if (change == "options") o.pointSize = 3;
    else o.colourBy = ColourBy::Logarithm;
    g.setOptions(o);
  } else if (change == "size") {
    g.resize(200, 200);
    QTest::qWait(50);
  }
  const QImage after = g.grabFramebuffer();
  QCOMPARE(g.mapImageDraws(), draws + 1);
  COMPARE_PICTURES(after, fullRedraw(g));
  if (change != "rebuilt") QVERIFY(after != before);
}

void TrailRenderTest::trailPixelsAndDepth() {
  // A real map and trail: every trail point's pixel shows a trail colour, unless a map point in
  // front of it hides it (and then shows what it shows without the trail).
  Fixture f;
  QVERIFY(f.load(example("voice.wav")));
  GraphScene scene;
  scene.prepare(f.map);
  GraphCamera camera;
  camera.xRotation = 20 * 16;
  camera.yRotation = 300 * 16;
  const QSize size(400, 300);
  const std::vector<trail::TrailPoint> trail = f.trailAt(1.0, 50);
  QVERIFY(trail.size() > 100);
  QString error;
  const QImage with = GraphImage::render(scene, GraphOptions(), camera, size, 1, trail, &error);
  QVERIFY2(!with.isNull(), qPrintable(error));
  const QImage without = GraphImage::render(scene, GraphOptions(), camera, size, 1, &error);
  const QMatrix4x4 mvp = GraphCamera::projection(size) * camera.modelView();
  int trailColoured = 0, inView = 0;
  for (const trail::TrailPoint &p : trail) {
    QPointF at;
    QVERIFY(projectToView(mvp, size, p.x, p.y, p.z, &at));
    const QPoint pixel(int(at.x()), int(at.y()));
    if (!with.rect().contains(pixel)) continue;
    inView++;
    // Without the trail, no pixel there is of the trail's colours.
    QVERIFY(!trailColour(without.pixel(pixel)));
    if (trailColour(with.pixel(pixel)))
      trailColoured++;
    else
      QCOMPARE(with.pixel(pixel) & 0xffffff, without.pixel(pixel) & 0xffffff);
  }
  QVERIFY2(trailColoured * 2 >= inView, qPrintable(QString("%1 of %2 trail points show").arg(trailColoured).arg(inView)));

  // Depth-tested against the map: one map point on the line of sight of one trail point, in
  // front of it, hides the trail point's centre, not its larger rim; behind, it hides nothing.
  const trail::TrailPoint t{0.0f, 0.0f, 0.0f, 0.0f};
  const QSize odd(101, 101); // the centre of the view is one pixel
  const QPoint c(50, 50);
  for (float z : {-0.5f, 0.5f}) {
    SoundMap one;
    one.points = {QList<double>{0.0, 0.0, double(z), double(0xFF0000)}};
    GraphScene s;
    s.prepare(one);
    GraphCamera rest; // looks straight along z: both points on the centre pixel
    const QImage image = GraphImage::render(s, GraphOptions(), rest, odd, 1, {t}, &error);
    float mapDepth = 0.0f, trailDepth = 0.0f;
    QPointF ignored;
    const QMatrix4x4 m = GraphCamera::projection(odd) * rest.modelView();
    projectToView(m, odd, 0.0f, 0.0f, z, &ignored, &mapDepth);
    projectToView(m, odd, 0.0f, 0.0f, 0.0f, &ignored, &trailDepth);
    const QRgb middle = image.pixel(c) & 0xffffff;

    if (mapDepth < trailDepth)
      QCOMPARE(middle, QRgb(0xFF0000));
    else
      QCOMPARE(middle, QRgb(GraphTrail::colourOf(0.0f)));
    QCOMPARE(image.pixel(c + QPoint(1, 1)) & 0xffffff, QRgb(GraphTrail::colourOf(0.0f)));
  }
}

void TrailRenderTest::trailFramesDrawWhatImagesDraw() {
  Fixture f;
  QVERIFY(f.load(example("chord.wav")));
  GraphScene scene;
  scene.prepare(f.map);
  GraphOptions options;
  options.axes = true;
  options.pointSize = 2;
  GraphCamera camera;
  camera.zTranslation = -4.0f;
  camera.zRotation = 45 * 16;
  const QSize size(320, 200);
  TrailFrames frames;
  QString error;
  QVERIFY2(frames.setMap(scene, options, camera, size, 2, &error), qPrintable(error));
  QCOMPARE(frames.size(), size);
  for (double at : {0.1, 0.4, 0.41, 0.7}) {
    const std::vector<trail::TrailPoint> trail = f.trailAt(at, 200);
    const QImage frame = frames.render(trail);
    QVERIFY(!frame.isNull());
    // Another context in between (a picture of something else) changes nothing.
    const QImage whole = GraphImage::render(scene, options, camera, size, 2, trail, &error);
    COMPARE_PICTURES(frame, whole);
  }
  // No trail: the map alone.
  COMPARE_PICTURES(frames.render({}), GraphImage::render(scene, options, camera, size, 2, &error));
  // A size no framebuffer has is refused, and nothing is kept.
  QVERIFY(!frames.setMap(scene, options, camera, QSize(0, 10), 1, &error));
  QVERIFY(!frames.hasMap());
  QVERIFY(frames.render({}).isNull());
}

void TrailRenderTest::pngAtDrawsThePictureMadeHere() {
  QTemporaryDir dir;
  const QString out = dir.filePath("at.png");
  QProcess p;
  p.start(info(), {"--png", example("chord.wav"), out, "--at", "0.35", "--trail", "150", "--channel", "mid",
                   "--delay", "3", "--size", "320x240", "--point-size", "2", "--turn", "10,20,0"});
  QVERIFY(p.waitForFinished(120000));
  QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());

  Fixture f;
  mapper::SoundPart part;
  part.channels = mapper::Channels::Mid;
  part.delay = 3;
  QVERIFY(f.load(example("chord.wav"), part));
  GraphScene scene;
  scene.prepare(f.map);
  GraphOptions options;
  options.pointSize = 2;
  GraphCamera camera;
  camera.xRotation = 10 * 16;
  camera.yRotation = 20 * 16;
  const std::vector<trail::TrailPoint> trail = f.trailAt(0.35, 150);
  QVERIFY(!trail.empty());
  QString error;
  const QImage here = GraphImage::render(scene, options, camera, QSize(320, 240), 1, trail, &error);
  QImage written(out);
  QVERIFY(!written.isNull());
  COMPARE_PICTURES(written, here);
  // And the trail is in it.
  QVERIFY(written != GraphImage::render(scene, options, camera, QSize(320, 240), 1, &error).convertToFormat(written.format()));
}

int main(int argc, char *argv[]) {
  const TestHome home;
  QApplication app(argc, argv);
  TrailRenderTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "trail_render_test.moc"
