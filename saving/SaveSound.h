// Saving a part of a sound: a frame range of an open-able sound file, all its channels or one
// made from them, written through the library's writing side in a chosen header type, sample
// type and byte order. No widgets: trivorn-info --write and the window's Save selection as...
// both call saveSound, the window on a worker thread (SaveWorker).
#pragma once

#include <atomic>
#include <functional>
#include <string>

#include <QString>

#include "SoundPart.h"
#include "mus.h"

class Sound;

namespace saving {

// Which channels are written: all as they are, or one channel made from them.
struct ChannelChoice {
  enum Kind { All, One, Mid, Side };
  Kind kind = All;
  int index = 0;  // One: the channel, from 0
};

// The channel choice of a part of the sound as the map counts it (soundfile's SoundPart): the
// window's selection and trivorn-info's --channel name the channels the same way.
ChannelChoice channelOf(const mapper::SoundPart &part);

// What to write. A range past the end of the source stops at its end.
struct SaveRequest {
  QString source;
  QString out;
  mus_long_t from = 0;
  mus_long_t to = -1;         // one past the last frame; -1: the end of the source
  ChannelChoice channel;
  int headerType = -1;        // -1: from OUT's extension
  int encoding = -1;          // an Encoding; -1: the source's
  int byteOrder = -1;         // ByteOrder; -1: the source's when the header holds it, else the other
  bool replace = false;       // an existing OUT is replaced (whole until the write is done)
  const std::atomic<bool> *cancel = nullptr;  // asked before every block
  std::function<void(int percent)> progress;  // 0..100, from the thread that saves
};

struct SaveResult {
  bool ok = false;
  bool cancelled = false;
  bool sourceFailed = false;  // the failure was in reading the source, not in writing OUT
  int code = MUS_NO_ERROR;    // the library's error code, when it raised one
  QString message;            // why not, in words
  mus_long_t frames = 0;      // frames written
  int chans = 0;
  int headerType = MUS_UNKNOWN_HEADER;
  int sampleType = MUS_UNKNOWN_SAMPLE;
};

// The encodings a sound can be saved in, without byte order.
enum Encoding { S8, U8, S16, S24, S32, F32, F64, Ulaw, Alaw, EncodingCount };
enum ByteOrder { Big, Little };

// "wav", "rf64", "w64", "aiff", "aifc", "au", "caf", "ircam", "nist", "raw": the header type,
// or -1.
int headerTypeNamed(const QString &name);
// The header type a file name's extension stands for (.wav .wave .rf64 .w64 .aif .aiff .aifc
// .au .snd .caf .sf .ircam .nist .sph .raw .pcm, any case), or -1.
int headerTypeForName(const QString &path);
// "s8" ... "alaw" (the spellings of trivorn-info --encoding), or -1; and back.
int encodingNamed(const QString &name);
const char *encodingName(int encoding);
// A sample type's encoding and byte order (-1 when it has none), or -1 for one that is not
// saved as it is (an unsigned 16-bit or unscaled type, for instance, gives its nearest).
int encodingOfSampleType(int sampleType, int *byteOrder);
// The sample type of an encoding in a byte order (8-bit and companded types have none).
int sampleTypeOf(int encoding, int byteOrder);
// The sample type of an encoding in the byte order a header type is usually written in, or in
// the other one when the header holds the encoding only that way (as a save without a byte order
// chooses it when the source's own order does not apply).
int sampleTypeForHeader(int encoding, int headerType);
// The encoding a source is saved in by default: its own; a compressed file's samples (decoded
// to doubles) as 16-bit, or 24-bit when the decoder gives more than 16 bits of precision.
int defaultEncoding(const Sound &source);

// Reads request.source and writes request.out. On failure or cancel nothing is left under
// OUT's name (an OUT being replaced stays as it was). Runs on the calling thread.
SaveResult saveSound(const SaveRequest &request);

} // namespace saving
