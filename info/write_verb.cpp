// trivorn-info --write FILE OUT: a part of a sound file written in another header type, sample
// type or byte order, through the library's writing side (saving/).
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <QFile>

#include "Arguments.h"
#include "PartOptions.h"
#include "SaveSound.h"
#include "Verbs.h"

namespace info {

void addFileFormOptions(Arguments &arguments, int &headerType, int &encoding)
{
  arguments.value("--type", "--type takes wav, rf64, w64, aiff, aifc, au, caf, ircam, nist or raw",
                  [&headerType](const char *value) {
                    return (headerType = saving::headerTypeNamed(QString::fromLatin1(value))) >= 0;
                  });
  arguments.value("--encoding", "--encoding takes s8, u8, s16, s24, s32, f32, f64, ulaw or alaw",
                  [&encoding](const char *value) {
                    return (encoding = saving::encodingNamed(QString::fromLatin1(value))) >= 0;
                  });
}

int writeSound(int argc, char **argv, int first)
{
  PartOptions part;
  saving::SaveRequest request;
  Arguments arguments("unknown option ", " of --write");
  arguments.expectNames(2, "--write takes a sound file and the file to write");
  addPartOptions(arguments, part);
  // The written part is the samples of the range as they are: no delay to apply to them.
  arguments.option("--delay", false, [](const char *) { return usageError("--delay is not an option of --write"); });
  addFileFormOptions(arguments, request.headerType, request.encoding);
  arguments.value("--endian", "--endian takes big or little", [&request](const char *value) {
    if (strcmp(value, "big") == 0) request.byteOrder = saving::Big;
    else if (strcmp(value, "little") == 0) request.byteOrder = saving::Little;
    else return false;
    return true;
  });
  arguments.flag("--replace", [&request] { request.replace = true; });
  const int walked = arguments.walk(argc, argv, first + 1);
  if (walked != Arguments::walkOn) return walked;
  const std::vector<const char *> &names = arguments.names();
  if (part.hasFrom && part.hasTo && part.toSeconds < part.fromSeconds) return usageError("--to is before --from");
  request.source = QFile::decodeName(names[0]);
  request.out = QFile::decodeName(names[1]);
  if (request.headerType < 0 && (request.headerType = saving::headerTypeForName(request.out)) < 0)
    return usageError("the type cannot be told from the name of the file to write: give --type");
  request.channel = saving::channelOf(part.part);

  // The range is in the source's frames: its rate first.
  {
    // The library's first use installs its own error handler: ours goes in after it.
    Sound sound;
    collectMessages();
    if (!openFile(sound, names[0])) {
      reportFailure(names[0]);
      return 1;
    }
    // Frames from round(from x rate) up to, not including, round(to x rate), as every verb counts
    // them; a channel the file lacks is the writing side's to refuse.
    if (part.hasFrom) request.from = mapper::frameAtSeconds(part.fromSeconds, sound.srate);
    if (part.hasTo) request.to = mapper::frameAtSeconds(part.toSeconds, sound.srate);
  }
  const saving::SaveResult result = saving::saveSound(request);
  if (!result.ok) {
    const char *who = result.sourceFailed ? names[0] : names[1];
    std::string message = result.message.toLocal8Bit().toStdString();
    while (!message.empty() && message.back() == '\n') message.pop_back();
    if (result.code != MUS_NO_ERROR)
      fprintf(stderr, "trivorn-info: %s: %s (error %d, %s)\n", who, message.c_str(), result.code,
              mus_error_type_to_string(result.code));
    else
      fprintf(stderr, "trivorn-info: %s: %s\n", who, message.c_str());
    return 1;
  }
  return 0;
}

} // namespace info
