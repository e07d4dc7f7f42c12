/*
 * Converts one sound file into another header type, sample encoding, byte order and channel
 * selection. The lookup helpers turn names and file suffixes into header-type codes and encoding
 * numbers, and the sampleTypes table turns an encoding plus a byte order into a sample type.
 * saveSound opens the source through Sound and checks the channel choice. It then settles the
 * header, encoding and order, opens the output and copies the frames block by block, deriving mid
 * or side samples on the way. Errors caught by ErrorCapture, cancellation and progress all go back
 * through SaveResult and the request's callbacks.
 */
#include "SaveSound.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include <QFile>
#include <QFileInfo>

#include <unistd.h>

#include "ErrorCapture.h"
#include "Sound.h"

namespace saving {

namespace {

// Pairs a lower-case name with a header-type code; both lookup tables below use it.
struct Named {
  const char *name;
  int code;
};

const Named headerNames[] = {
    {"wav", MUS_RIFF},  {"rf64", MUS_RF64}, {"w64", MUS_SOUNDFORGE}, {"aiff", MUS_AIFF},  {"aifc", MUS_AIFC},
    {"au", MUS_NEXT},   {"caf", MUS_CAFF},  {"ircam", MUS_IRCAM},    {"nist", MUS_NIST},  {"raw", MUS_RAW},
};

// File suffixes, several per header type; headerTypeForName matches the lower-cased suffix against
// these.
const Named extensions[] = {
    {"wav", MUS_RIFF}, {"wave", MUS_RIFF}, {"rf64", MUS_RF64},  {"w64", MUS_SOUNDFORGE}, {"aif", MUS_AIFF},
    {"aiff", MUS_AIFF}, {"aifc", MUS_AIFC}, {"au", MUS_NEXT},   {"snd", MUS_NEXT},       {"caf", MUS_CAFF},
    {"sf", MUS_IRCAM},  {"ircam", MUS_IRCAM}, {"nist", MUS_NIST}, {"sph", MUS_NIST},     {"raw", MUS_RAW},
    {"pcm", MUS_RAW},
};

// The index of a name is the encoding number that encodingNamed returns and that encodingName and
// sampleTypes take.
const char *const encodingNames[EncodingCount] = {"s8", "u8", "s16", "s24", "s32", "f32", "f64", "ulaw", "alaw"};

// The sample type of each encoding, big-endian and little-endian.
const int sampleTypes[EncodingCount][2] = {
    {MUS_BYTE, MUS_BYTE},       {MUS_UBYTE, MUS_UBYTE}, {MUS_BSHORT, MUS_LSHORT},   {MUS_B24INT, MUS_L24INT},
    {MUS_BINT, MUS_LINT},       {MUS_BFLOAT, MUS_LFLOAT}, {MUS_BDOUBLE, MUS_LDOUBLE}, {MUS_MULAW, MUS_MULAW},
    {MUS_ALAW, MUS_ALAW},
};

// The order a header is usually written in when nothing says otherwise.
int naturalOrder(int headerType)
{
  switch (headerType) {
  // These four header types default to little-endian; every other type defaults to big-endian.
  case MUS_RIFF: case MUS_RF64: case MUS_SOUNDFORGE: case MUS_RAW: return Little;
  default: return Big;
  }
}

// An encoding has a byte order only when its two table entries differ, which excludes s8, u8, ulaw
// and alaw.
bool hasByteOrder(int encoding) { return sampleTypes[encoding][0] != sampleTypes[encoding][1]; }

QString systemReason(const QString &path)
{
  // errno is read straight after access. A missing file gets the system's reason; a file that
  // exists but failed to open gets "cannot be read".
  const int err = access(QFile::encodeName(path).constData(), F_OK) == 0 ? 0 : errno;
  return err ? QString::fromLocal8Bit(strerror(err)) : QStringLiteral("cannot be read");
}

} // namespace

int headerTypeNamed(const QString &name)
{
  // The match is exact and case-sensitive: "WAV" gives -1.
  for (const Named &n : headerNames)
    if (name == QLatin1String(n.name)) return n.code;
  return -1;
}

int headerTypeForName(const QString &path)
{
  // The suffix is lower-cased, so "take.WAV" and "take.wave" both give MUS_RIFF; a name with no
  // suffix gives -1.
  const QString ext = QFileInfo(path).suffix().toLower();
  for (const Named &n : extensions)
    if (ext == QLatin1String(n.name)) return n.code;
  return -1;
}

int encodingNamed(const QString &name)
{
  for (int e = 0; e < EncodingCount; e++)
    if (name == QLatin1String(encodingNames[e])) return e;
  return -1;
}

const char *encodingName(int encoding)
{
  return encoding >= 0 && encoding < EncodingCount ? encodingNames[encoding] : "";
}

int encodingOfSampleType(int sampleType, int *byteOrder)
{
  // byteOrder stays -1 for single-byte or companded encodings and for unknown types.
  if (byteOrder) *byteOrder = -1;
  // Big is tried before Little and the first match wins. Single-byte types match in the Big
  // column, but hasByteOrder keeps byteOrder at -1 for them.
  for (int e = 0; e < EncodingCount; e++)
    for (int order = Big; order <= Little; order++)
      if (sampleTypes[e][order] == sampleType) {
        if (byteOrder && hasByteOrder(e)) *byteOrder = order;
        return e;
      }
  // Types kept as their nearest: the samples the reader gives fit it without loss.
  switch (sampleType) {
  case MUS_UBSHORT: if (byteOrder) *byteOrder = Big; return S16;
  case MUS_ULSHORT: if (byteOrder) *byteOrder = Little; return S16;
  case MUS_BINTN: if (byteOrder) *byteOrder = Big; return S32;
  case MUS_LINTN: if (byteOrder) *byteOrder = Little; return S32;
  case MUS_BFLOAT_UNSCALED: if (byteOrder) *byteOrder = Big; return F32;
  case MUS_LFLOAT_UNSCALED: if (byteOrder) *byteOrder = Little; return F32;
  case MUS_BDOUBLE_UNSCALED: if (byteOrder) *byteOrder = Big; return F64;
  case MUS_LDOUBLE_UNSCALED: if (byteOrder) *byteOrder = Little; return F64;
  default: return -1;
  }
}

int sampleTypeOf(int encoding, int byteOrder)
{
  if (encoding < 0 || encoding >= EncodingCount) return MUS_UNKNOWN_SAMPLE;
  // Any byteOrder other than Big, including -1, selects the little-endian column.
  return sampleTypes[encoding][byteOrder == Big ? 0 : 1];
}

int sampleTypeForHeader(int encoding, int headerType)
{
  // The natural order is flipped only when it cannot be written and the other order can. If
  // neither can be written, the natural order stays and opening the output reports the error.
  int order = naturalOrder(headerType);
  if (!mus_header_writable(headerType, sampleTypeOf(encoding, order)) &&
      mus_header_writable(headerType, sampleTypeOf(encoding, 1 - order)))
    order = 1 - order;
  return sampleTypeOf(encoding, order);
}

int defaultEncoding(const Sound &source)
{
  // For decoded sources, 24-bit decoded audio gives S24 and 16 bits or fewer gives S16. An
  // undecoded type with no matching encoding falls back to F64.
  if (source.isDecoded()) return source.decodedBits() > 16 ? S24 : S16;
  const int e = encodingOfSampleType(source.sampleType, nullptr);
  return e >= 0 ? e : F64;
}

SaveResult saveSound(const SaveRequest &request)
{
  SaveResult result;
  ErrorCapture errors;
  Sound sound;
  // A source with no channels counts as unreadable, just as a failed open does.
  if (!sound.open(request.source) || sound.chans < 1) {
    result.sourceFailed = true;
    result.code = errors.code();
    result.message = errors.message().isEmpty() ? systemReason(request.source) : errors.message();
    return result;
  }

  const ChannelChoice &choice = request.channel;
  const int chans = sound.chans;
  // Out of range means an index past the channel count, or mid or side on a mono file.
  if ((choice.kind == ChannelChoice::One && (choice.index < 0 || choice.index >= chans)) ||
      ((choice.kind == ChannelChoice::Mid || choice.kind == ChannelChoice::Side) && chans < 2)) {
    result.sourceFailed = true;
    result.code = MUS_NO_SUCH_CHANNEL;
    // The index is reported 1-based: index 2 on a stereo file reads "there is no channel 3: the
    // file has 2".
    result.message = choice.kind == ChannelChoice::One
                         ? QStringLiteral("there is no channel %1: the file has %2").arg(choice.index + 1).arg(chans)
                         : QStringLiteral("mid and side need two channels: the file has one");
    return result;
  }
  const int outChans = choice.kind == ChannelChoice::All ? chans : 1;

  // An explicit header type wins; otherwise the output name's suffix decides.
  const int headerType = request.headerType >= 0 ? request.headerType : headerTypeForName(request.out);
  if (headerType < 0) {
    result.code = MUS_UNKNOWN_HEADER_TYPE;
    result.message = QStringLiteral("the header type cannot be told from the name %1").arg(request.out);
    return result;
  }
  const int encoding = request.encoding >= 0 ? request.encoding : defaultEncoding(sound);
  // The byte order asked for; or the source's when this header holds the encoding in it, else
  // the other one. Never another encoding: a header that cannot hold it is refused below.
  int order = request.byteOrder;
  // The source's order is kept only when the chosen encoding is the source's own and has an order.
  // The writability check then flips it only if the other order is writable and this one is not.
  if (order < 0) {
    int sourceOrder = -1;
    if (!sound.isDecoded() && encodingOfSampleType(sound.sampleType, &sourceOrder) == encoding && sourceOrder >= 0)
      order = sourceOrder;
    else
      order = naturalOrder(headerType);
    if (!mus_header_writable(headerType, sampleTypeOf(encoding, order)) &&
        mus_header_writable(headerType, sampleTypeOf(encoding, 1 - order)))
      order = 1 - order;
  }
  const int sampleType = sampleTypeOf(encoding, order);
  result.headerType = headerType;
  result.sampleType = sampleType;
  result.chans = outChans;

  // A negative end means the end of the file. If from is not below to, the loop writes nothing,
  // but the output is still created and closed.
  const mus_long_t from = std::max<mus_long_t>(0, request.from);
  mus_long_t to = request.to < 0 ? sound.frames : std::min(request.to, sound.frames);

  const QByteArray outName = QFile::encodeName(request.out);
  const int fd = mus_sound_open_output_with(outName.constData(), sound.srate, outChans, sampleType, headerType,
                                            nullptr, request.replace ? MUS_WRITE_REPLACE : 0);
  if (fd < 0) {
    result.code = errors.code();
    result.message = errors.message();
    return result;
  }

  // About 64 K samples a block whatever the channel count.
  const mus_long_t block = std::max(1, (1 << 16) / chans);
  std::vector<std::vector<mus_float_t>> in(static_cast<size_t>(chans), std::vector<mus_float_t>(static_cast<size_t>(block)));
  std::vector<mus_float_t *> inBufs;
  for (auto &c : in) inBufs.push_back(c.data());
  // made holds the derived mono channel. outBufs points at what is written: every input buffer,
  // the chosen one, or made.
  std::vector<mus_float_t> made(choice.kind == ChannelChoice::All ? 0 : static_cast<size_t>(block));
  std::vector<mus_float_t *> outBufs = inBufs;
  if (choice.kind == ChannelChoice::One) outBufs.assign(1, inBufs[static_cast<size_t>(choice.index)]);
  if (choice.kind == ChannelChoice::Mid || choice.kind == ChannelChoice::Side) outBufs.assign(1, made.data());

  // Cancels the partly written output. sourceFailed tells a read failure (true) from a write
  // failure (false).
  auto abandon = [&](bool sourceFailed) {
    result.sourceFailed = sourceFailed;
    result.code = errors.code();
    result.message = errors.message();
    mus_sound_cancel_output(fd);
    return result;
  };

  // Undecoded sources are positioned once here; readFrames is also handed the frame position on
  // every block.
  if (!sound.isDecoded() && from < to) mus_file_seek_frample(sound.fd, from);
  int lastPercent = -1;
  for (mus_long_t at = from; at < to;) {
    // Cancellation is checked once per block, before its read.
    if (request.cancel && request.cancel->load()) {
      mus_sound_cancel_output(fd);
      result.cancelled = true;
      result.message = QStringLiteral("cancelled");
      return result;
    }
    mus_long_t n = std::min(block, to - at);
    if (sound.readFrames(at, n, inBufs.data()) < 0) return abandon(true);
    // A compressed stream that ends early is as long as what it holds.
    if (sound.frames < to) to = std::max(at, sound.frames);
    n = std::min(n, to - at);
    if (n <= 0) break;
    if (choice.kind == ChannelChoice::Mid)
      for (mus_long_t i = 0; i < n; i++) made[static_cast<size_t>(i)] = (in[0][static_cast<size_t>(i)] + in[1][static_cast<size_t>(i)]) / 2;
    else if (choice.kind == ChannelChoice::Side)
      for (mus_long_t i = 0; i < n; i++) made[static_cast<size_t>(i)] = (in[0][static_cast<size_t>(i)] - in[1][static_cast<size_t>(i)]) / 2;
    // The end index passed to mus_file_write is inclusive, hence n - 1.
    if (mus_file_write(fd, 0, n - 1, outChans, outBufs.data()) != 0) return abandon(false);
    at += n;
    result.frames += n;
    // Progress is measured against the range: from 0, to 200000 and at 65536 give 32.
    const int percent = static_cast<int>(100 * (at - from) / std::max<mus_long_t>(1, to - from));
    if (request.progress && percent != lastPercent) request.progress(percent);
    lastPercent = percent;
  }
  sound.close();
  // A failure when finishing the output zeroes the frame count, since the file cannot be relied
  // on.
  if (mus_sound_close_output(fd) != 0) {
    result.code = errors.code();
    result.message = errors.message();
    result.frames = 0;
    return result;
  }
  // A final 100 is sent only if the loop did not already send it, for example when the range was
  // empty.
  if (request.progress && lastPercent != 100) request.progress(100);
  result.ok = true;
  return result;
}

ChannelChoice channelOf(const mapper::SoundPart &part)
{
  ChannelChoice channel;
  switch (part.channels) {
  case mapper::Channels::All: channel.kind = ChannelChoice::All; break;
  case mapper::Channels::One: channel.kind = ChannelChoice::One; break;
  case mapper::Channels::Mid: channel.kind = ChannelChoice::Mid; break;
  case mapper::Channels::Side: channel.kind = ChannelChoice::Side; break;
  }
  // The index is copied whatever the kind; saveSound reads it only for One.
  channel.index = part.channel;
  return channel;
}

} // namespace saving
