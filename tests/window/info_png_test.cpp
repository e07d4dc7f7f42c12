// trivorn-info --png: the graph of a sound file drawn without a window, checked against the
// same map drawn here, and its options and failures.
#include "GraphImage.h"
#include "GraphLegend.h"
#include "GraphScene.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

#include "test_home.h"

namespace {

// The program under test is looked up in the build folder named by TRIVORN_BINARY_DIR.
QString info() { return qEnvironmentVariable("TRIVORN_BINARY_DIR") + "/app/trivorn-info"; }
// Example sounds come from the examples folder of the source tree named by TRIVORN_SOURCE_DIR.
QString example(const char *name) { return qEnvironmentVariable("TRIVORN_SOURCE_DIR") + "/examples/" + name; }

// The outcome of one run. status stays -1 when the program did not finish in time or did not exit
// normally, and then out and err stay empty. Every test expects 0, 1 or 2, so such a run always
// fails its check.
struct Run {
  int status = -1;
  QByteArray out, err;
};

// Runs trivorn-info with args in env, which defaults to this process's own environment, and
// collects the exit code and both output streams.
Run run(const QStringList &args, const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment()) {
  QProcess p;
  QProcessEnvironment childEnv = env;
#if defined(TRIVORN_TEST_LEAK_CHECK)
  // Mesa unloads its driver when the program lets go of GL, so what the driver's globals still
  // held shows at exit as leaks of an unknown module (the window tests keep the driver loaded
  // instead; a separate program cannot). Memory errors are still caught; the program's own
  // leaks are checked where the other modes run it (tests/table).
  childEnv.insert("ASAN_OPTIONS", childEnv.value("ASAN_OPTIONS") + ":detect_leaks=0");
#endif
  p.setProcessEnvironment(childEnv);
  p.start(info(), args);
  Run r;
  // Waits at most 120 seconds. A timeout or a crash returns r untouched, with status -1.
  if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit) return r;
  r.status = p.exitCode();
  r.out = p.readAllStandardOutput();
  r.err = p.readAllStandardError();
  return r;
}

// The map of a file as `trivorn-info --map` prints it (x,y,z,count,colour per line, most
// frequent first), as coloured points.
SoundMap mapLines(const QString &file) {
  // Collects the points from the output of a --map run of the same program, so both pictures are
  // drawn from one map.
  SoundMap map;
  const Run r = run({"--map", file});
  for (const QByteArray &line : r.out.split('\n')) {
    const QList<QByteArray> f = line.split(',');
    // Lines with other than five fields are skipped, such as the empty piece after the final
    // newline.
    if (f.size() != 5) continue;
    // The count field f[3] is not used. The colour field is read as hexadecimal and stored as the
    // fourth coordinate of the point.
    map.points.append({f[0].toDouble(), f[1].toDouble(), f[2].toDouble(), double(f[4].toUInt(nullptr, 16))});
  }
  return map;
}

// Counts the pixels that are not black in RGB; the mask 0xffffff ignores alpha, so 0xff000000
// counts as unlit.
int litPixels(const QImage &image) {
  int n = 0;
  for (int y = 0; y < image.height(); y++)
    for (int x = 0; x < image.width(); x++) n += (image.pixel(x, y) & 0xffffff) != 0;
  return n;
}

} // namespace

// Lets ColourBy serve as a QTest data column in legendOnRequest_data and be read back by QFETCH.
Q_DECLARE_METATYPE(ColourBy)

class InfoPngTest : public QObject {
  Q_OBJECT

private slots:
  void drawsTheMapAsTheGraphDoes();
  void withoutAnyWindowSystem();
  void options();
  void failures_data();
  void failures();
  void legendOnRequest_data();
  void legendOnRequest();
};

// The PNG written by --png at its default size must equal, pixel for pixel, what
// GraphImage::render draws here. The render uses the --map points, default options and camera,
// 800x600 and scale 1.
void InfoPngTest::drawsTheMapAsTheGraphDoes() {
  QTemporaryDir dir;
  const QString out = dir.filePath("chord.png");
  const Run r = run({"--png", example("chord.wav"), out});
  QVERIFY2(r.status == 0, r.err.constData());
  // --png prints nothing to standard output.
  QVERIFY(r.out.isEmpty());
  const QImage image(out, "png");
  QCOMPARE(image.size(), QSize(800, 600));

  GraphScene scene;
  scene.prepare(mapLines(example("chord.wav")));
  // Makes sure the comparison is not between two nearly empty pictures.
  QVERIFY(scene.pointCount() > 1000);
  QString error;
  const QImage expected = GraphImage::render(scene, GraphOptions(), GraphCamera(), QSize(800, 600), 1, &error);
  QVERIFY2(!expected.isNull(), qPrintable(error));
  QCOMPARE(image.convertToFormat(QImage::Format_RGB32), expected);
}

// The first run keeps this process's environment. The second run drops every display variable.
// Both runs must give the same picture, and the run without a display must write nothing to
// standard error.
void InfoPngTest::withoutAnyWindowSystem() {
  // No X server to ask: Mesa draws without a window system, the very same picture.
  QTemporaryDir dir;
  const QString withX = dir.filePath("x.png"), withoutX = dir.filePath("none.png");
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove("DISPLAY");
  env.remove("WAYLAND_DISPLAY");
  env.remove("QT_QPA_PLATFORM");
  // Both runs share these options, so the environment is the only difference between them.
  const QStringList options{"--axes", "--log", "--turn", "10,20,30", "--size", "300x240"};
  QCOMPARE(run(QStringList{"--png", example("voice.aiff"), withX} + options).status, 0);
  const Run r = run(QStringList{"--png", example("voice.aiff"), withoutX} + options, env);
  QVERIFY2(r.status == 0, r.err.constData());
  QVERIFY(r.err.isEmpty());
  const QImage a(withX, "png"), b(withoutX, "png");
  QCOMPARE(b.size(), QSize(300, 240));
  QCOMPARE(b.convertToFormat(QImage::Format_RGB32), a.convertToFormat(QImage::Format_RGB32));
}

void InfoPngTest::options() {
  QTemporaryDir dir;
  const QString plain = dir.filePath("plain.png"), rich = dir.filePath("rich.png");
  QCOMPARE(run({"--png", example("voice.wav"), plain, "--size", "320x200", "--zoom", "6"}).status, 0);
  // --size before --png is a usage error (status 2). The next run shows that options may stand
  // anywhere after --png, even between it and its two file names.
  QCOMPARE(run({"--size", "320x200", "--png", example("voice.wav"), rich}).status, 2); // --png comes first
  QCOMPARE(run({"--png", "--size", "320x200", "--axes", "--point-size", "3", "--log", "--depth-cue", "--turn",
                "20,-30,5", "--zoom", "6", example("voice.wav"), rich})
               .status,
           0);
  const QImage a(plain, "png"), b(rich, "png");
  QCOMPARE(a.size(), QSize(320, 200));
  QCOMPARE(b.size(), QSize(320, 200));
  // Thicker points and the axes light far more of the picture.
  QVERIFY2(litPixels(b) > 3 * litPixels(a), qPrintable(QString("%1 %2").arg(litPixels(b)).arg(litPixels(a))));
}

// Each row gives arguments, exit status and a text that standard error must contain. Usage errors
// give 2 and files that cannot be read or written give 1. The limits follow from the rows and the
// other tests: zoom 6 passes and 9 fails, point size 3 passes and 5 fails, and 1024x1024 passes
// while 9000x10 fails.
void InfoPngTest::failures_data() {
  QTest::addColumn<QStringList>("args");
  QTest::addColumn<int>("status");
  QTest::addColumn<QString>("message");
  const QString wav = example("chord.wav");
  QTest::newRow("no image name") << QStringList{"--png", wav} << 2 << "--png takes a sound file and an image file";
  QTest::newRow("size without height") << QStringList{"--png", wav, "x.png", "--size", "300"} << 2 << "--size";
  QTest::newRow("size too large") << QStringList{"--png", wav, "x.png", "--size", "9000x10"} << 2 << "--size";
  QTest::newRow("size missing") << QStringList{"--png", wav, "x.png", "--size"} << 2 << "--size";
  QTest::newRow("zoom out of range") << QStringList{"--png", wav, "x.png", "--zoom", "9"} << 2 << "--zoom";
  QTest::newRow("point size out of range") << QStringList{"--png", wav, "x.png", "--point-size", "5"} << 2 << "--point-size";
  QTest::newRow("turn of two angles") << QStringList{"--png", wav, "x.png", "--turn", "1,2"} << 2 << "--turn";
  QTest::newRow("unknown option") << QStringList{"--png", wav, "x.png", "--colour"} << 2 << "unknown option --colour";
  QTest::newRow("no sound file") << QStringList{"--png", "/nonexistent/a.wav", "x.png"} << 1 << "/nonexistent/a.wav";
  QTest::newRow("a folder") << QStringList{"--png", qEnvironmentVariable("TRIVORN_SOURCE_DIR") + "/examples", "x.png"}
                            << 1 << "examples";
  QTest::newRow("image folder missing") << QStringList{"--png", wav, "/nonexistent/x.png"} << 1 << "/nonexistent/x.png";
  QTest::newRow("at before the start") << QStringList{"--png", wav, "x.png", "--at", "-0.1"} << 2 << "--at";
  QTest::newRow("at past the end") << QStringList{"--png", wav, "x.png", "--at", "3600"} << 2 << "--at 3600 is past the end";
  QTest::newRow("at not a number") << QStringList{"--png", wav, "x.png", "--at", "nan"} << 2 << "--at";
  QTest::newRow("at missing") << QStringList{"--png", wav, "x.png", "--at"} << 2 << "--at";
  QTest::newRow("trail too short") << QStringList{"--png", wav, "x.png", "--at", "0.1", "--trail", "19"} << 2 << "--trail";
  QTest::newRow("trail too long") << QStringList{"--png", wav, "x.png", "--at", "0.1", "--trail", "1001"} << 2 << "--trail";
  QTest::newRow("trail without a moment") << QStringList{"--png", wav, "x.png", "--trail", "100"} << 2 << "--trail goes with --at";
}

// Runs inside a fresh temporary folder, so the relative x.png would be written there. The last
// check proves that a failing run leaves no image behind.
void InfoPngTest::failures() {
  QFETCH(QStringList, args);
  QFETCH(int, status);
  QFETCH(QString, message);
  QTemporaryDir dir;
  const QString previous = QDir::currentPath();
  QVERIFY(QDir::setCurrent(dir.path()));
  const Run r = run(args);
  // The working folder is restored before the checks, because a failing QCOMPARE returns from the
  // function at once.
  QDir::setCurrent(previous);
  QCOMPARE(r.status, status);
  QVERIFY2(QString::fromLocal8Bit(r.err).contains(message), r.err.constData());
  QVERIFY(!QFile::exists(dir.filePath("x.png")));
}


// The file's highest count, as --map prints it.
static int highestCount(const QString &file) {
  // Stays 0 when --map prints no five-field line, and then the check that maxCount exceeds 1
  // fails.
  int top = 0;
  for (const QByteArray &line : run({"--map", file}).out.split('\n')) {
    const QList<QByteArray> f = line.split(',');
    // Field f[3] is the count of the point on that line.
    if (f.size() == 5) top = std::max(top, f[3].toInt());
  }
  return top;
}

// Each row gives the extra options, the colour mode the legend should show, the expected picture
// size, the legend scale and whether the display variables are kept. The 1024 square row expects
// scale 2.
void InfoPngTest::legendOnRequest_data() {
  QTest::addColumn<QStringList>("options");
  QTest::addColumn<ColourBy>("by");
  QTest::addColumn<QSize>("size");
  QTest::addColumn<int>("scale");
  QTest::addColumn<bool>("withX");
  QTest::newRow("count") << QStringList{"--size", "400x300"} << ColourBy::Count << QSize(400, 300) << 1 << true;
  QTest::newRow("logarithm, axes") << QStringList{"--size", "400x300", "--log", "--axes"} << ColourBy::Logarithm
                                   << QSize(400, 300) << 1 << true;
  // Larger pictures get a larger legend.
  QTest::newRow("1024 square") << QStringList{"--size", "1024x1024"} << ColourBy::Count << QSize(1024, 1024) << 2 << true;
  QTest::newRow("without any window system") << QStringList{"--size", "400x300", "--log"} << ColourBy::Logarithm
                                             << QSize(400, 300) << 1 << false;
}

// Draws voice.wav twice with the same options, once plain and once with --legend. Every pixel
// outside the legend area must match the plain picture. The legend must lie wholly inside the
// picture.
void InfoPngTest::legendOnRequest() {
  QFETCH(QStringList, options);
  QFETCH(ColourBy, by);
  QFETCH(QSize, size);
  QFETCH(int, scale);
  QFETCH(bool, withX);
  QTemporaryDir dir;
  const QString plain = dir.filePath("plain.png"), legend = dir.filePath("legend.png");
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  if (!withX) {
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("QT_QPA_PLATFORM");
  }
  QCOMPARE(run(QStringList{"--png", example("voice.wav"), plain} + options, env).status, 0);
  const Run r = run(QStringList{"--png", example("voice.wav"), legend, "--legend"} + options, env);
  QVERIFY2(r.status == 0, r.err.constData());
  const QImage a = QImage(plain, "png").convertToFormat(QImage::Format_RGB32);
  const QImage b = QImage(legend, "png").convertToFormat(QImage::Format_RGB32);
  QCOMPARE(b.size(), size);
  // The legend of the file's map, its highest count at the top.
  LegendFacts facts;
  // The legend is rebuilt here from the same facts the program uses: the highest --map count, the
  // colour mode and the file name as caption.
  facts.maxCount = highestCount(example("voice.wav"));
  facts.colourBy = by;
  facts.caption = "voice.wav";
  QVERIFY(facts.maxCount > 1);
  const QImage expected = GraphLegend::image(facts, scale).convertToFormat(QImage::Format_RGB32);
  // placeIn gives the top-left corner of a legend of that size within the picture at that scale.
  const QRect area(GraphLegend::placeIn(size, expected.size(), scale), expected.size());
  QVERIFY(QRect(QPoint(0, 0), size).contains(area));
  for (int y = 0; y < size.height(); y++)
    for (int x = 0; x < size.width(); x++)
      if (!area.contains(x, y)) QCOMPARE(b.pixel(x, y), a.pixel(x, y));
  // barIn is in legend coordinates, so it is moved by the legend's corner into picture
  // coordinates.
  const QRect bar = GraphLegend::barIn(facts, scale).translated(area.topLeft());
  // Whatever the colour mode, the top end of the bar must be 0x00FFFF and the bottom end 0xFF0000.
  QCOMPARE(b.pixel(bar.center().x(), bar.top()) & 0xffffff, QRgb(0x00FFFF));
  QCOMPARE(b.pixel(bar.center().x(), bar.bottom()) & 0xffffff, QRgb(0xFF0000));
  // Under the same X server the same fonts: the very legend, pixel for pixel.
  if (withX) QCOMPARE(b.copy(area), expected);
}

// home is created before the application and lives until qExec returns.
int main(int argc, char *argv[]) {
  const TestHome home;
  QGuiApplication app(argc, argv);
  InfoPngTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "info_png_test.moc"
