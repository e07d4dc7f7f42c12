/*
 * Turns the sound library's error messages and header info into sentences for the window.
 * unreadable() strips the function prefix and the file path from a message, then matches what is
 * left against a table of patterns. headerless() looks for the raw header type in the info text
 * and describes the library's raw defaults. decodedKinds() joins the names the decoding layer
 * gives its codecs. All text is translated in the "MainWindow" context, which the table's marked
 * sentences share.
 */
#include "FileProblem.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include "decode.h"
#include "mus.h"

namespace {

QString tr(const char *text) { return QCoreApplication::translate("MainWindow", text); }

// The library's questions about a header's fields, and what they mean for the file.
struct Reading {
  const char *pattern;  // after the file's name: the rest of the library's message
  const char *sentence; // %1: the field's value as the header gives it
};
// Tried in order, and the first match wins. Each pattern allows an optional leading colon and
// space, and its first group fills the sentence's %1.
const Reading readings[] = {
    {R"(^:? ?chans = (-?\d+)\?$)", QT_TRANSLATE_NOOP("MainWindow", "its header gives %1 channels")},
    {R"(^:? ?header gives (-?\d+) channels$)", QT_TRANSLATE_NOOP("MainWindow", "its header gives %1 channels")},
    {R"(^:? ?srate = (-?[\d.e+]+)\?$)", QT_TRANSLATE_NOOP("MainWindow", "its header gives a sample rate of %1")},
    {R"(^:? ?srate == (0)$)", QT_TRANSLATE_NOOP("MainWindow", "its header gives a sample rate of %1")},
    {R"(^:? ?data location:? (-?\d+).*$)", QT_TRANSLATE_NOOP("MainWindow", "its header puts the samples at byte %1, outside the file")},
    {R"(^:? ?data_size = (-?\d+)\?$)", QT_TRANSLATE_NOOP("MainWindow", "its header gives a data size of %1")},
    {R"(^:? ?no (\w+) chunk\?$)", QT_TRANSLATE_NOOP("MainWindow", "its header has no %1 chunk")},
    {R"(^:? ?(unknown sample type)$)", QT_TRANSLATE_NOOP("MainWindow", "its header names a sample type Trivorn does not know")},
};

QString channelsWord(int chans) {
  if (chans == 1) return tr("mono");
  if (chans == 2) return tr("stereo");
  return tr("%1 channels").arg(chans);
}

QString sampleWords(int type) {
  switch (type) {
  case MUS_BSHORT: return tr("16-bit big-endian");
  case MUS_LSHORT: return tr("16-bit little-endian");
  default: return QString::fromUtf8(mus_sample_type_name(type));
  }
}

// 22050 gives "22.050", then "22.05" once trailing zeros are chopped; the dot goes only when every
// decimal was zero.
QString rateWords(int srate) {
  // 44100 -> "44.1 kHz", 8000 -> "8 kHz"
  QString khz = QString::number(srate / 1000.0, 'f', 3);
  while (khz.endsWith('0')) khz.chop(1);
  if (khz.endsWith('.')) khz.chop(1);
  return tr("%1 kHz").arg(khz);
}

} // namespace

namespace FileProblem {

QString unreadable(const QString &path, const QString &libraryMessage) {
  const QString name = QFileInfo(path).fileName();
  QString rest = libraryMessage.trimmed();
  // The library names the file by the path it was given, sometimes after the function's name.
  rest.remove(QRegularExpression(QStringLiteral("^[a-z_]+: ")));
  const int at = rest.indexOf(path);
  if (at >= 0) rest = rest.mid(at + path.size());
  rest = rest.trimmed();
  for (const Reading &r : readings) {
    const QRegularExpressionMatch m = QRegularExpression(QString::fromLatin1(r.pattern)).match(rest);
    if (m.hasMatch()) return tr("cannot read %1: %2").arg(name, tr(r.sentence).arg(m.captured(1)));
  }
  // When no pattern fits, a leading colon is dropped, and if nothing is left the whole original
  // message is shown.
  if (rest.startsWith(':')) rest = rest.mid(1).trimmed();
  if (rest.isEmpty()) rest = libraryMessage.trimmed();
  return tr("cannot read %1: %2").arg(name, rest);
}

QString headerless(const QString &path, const QString &info) {
  const QString raw = QStringLiteral("header type: ") + QString::fromUtf8(mus_header_type_name(MUS_RAW));
  // Only an info line exactly equal to "header type: " plus the library's raw type name counts.
  if (!info.split('\n').contains(raw)) return QString();
  int srate = 0, chans = 0, type = 0;
  mus_header_raw_defaults(&srate, &chans, &type);
  return tr("No header was recognised in %1: its bytes are read as raw %2 %3 at %4.")
      .arg(QFileInfo(path).fileName(), sampleWords(type), channelsWord(chans), rateWords(srate));
}

QString decodedKinds() {
  QStringList names;
  for (int codec = DECODE_NONE + 1; codec < DECODE_CODECS; codec++) {
    QString n = QString::fromUtf8(decode_codec_name(codec));
    // The Ogg FLAC entry takes its header type's name in place of its codec name. Repeated names
    // are kept once, in codec order.
    if (codec == DECODE_OGG_FLAC) n = QString::fromUtf8(decode_header_type_name(codec));
    if (codec == DECODE_MP3) n += tr(" (MP3)");
    if (!names.contains(n)) names << n;
  }
  // No names give an empty string and one name gives itself; three give "A, B and C".
  if (names.size() < 2) return names.join(QString());
  const QString last = names.takeLast();
  return tr("%1 and %2").arg(names.join(QStringLiteral(", ")), last);
}

} // namespace FileProblem
