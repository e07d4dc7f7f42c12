#include "SoundFileNames.h"

namespace SoundFileNames {

QStringList standard() { return QStringList() << "*.wav" << "*.aiff"; }

QStringList all()
{
  // The extensions that other programs give the formats; the library itself goes by the file's
  // contents, so these only choose what is listed.
  static const char *const extensions[] = {
      // the sound library's own
      "wav", "wave", "rf64", "w64", "aif", "aiff", "aifc", "au", "snd", "caf", "voc", "sf", "ircam", "sph", "nist",
      "8svx", "svx", "iff", "16sv", "avr", "maud", "mat", "mat5", "paf", "fap", "smp", "sndt", "sd1", "pvf", "sox",
      "wve", "sf2", "sou",
      // the decoding layer's
      "flac", "ogg", "oga", "opus", "mp3", "mp2", "mpga",
      // and through FFmpeg's libraries: AAC, ALAC, WMA, AC-3, DTS and the rest, and the sound of videos
      "m4a", "m4b", "m4r", "aac", "adts", "alac", "wma", "asf", "ac3", "eac3", "ec3", "dts", "mka", "ape",
      "wv", "tta", "spx", "amr", "3ga", "mp4", "m4v", "mov", "mkv", "webm", "3gp", "avi", "wmv", "ogv", "flv",
      "mpg", "mpeg", "ts", "m2ts",
  };
  QStringList patterns;
  for (const char *ext : extensions) patterns << QStringLiteral("*.") + QLatin1String(ext);
  return patterns;
}

} // namespace SoundFileNames
