// The application's one door to the sound file library: one sound file at a time, its header
// facts as the window shows them, and its samples in blocks of 256 frames, one buffer of
// doubles per channel. A Sound belongs to the thread that opened it: the map builder's worker,
// the player and trivorn-info each open one of their own.
#ifndef TRIVORN_SOUND_H
#define TRIVORN_SOUND_H

#include <atomic>
#include <ctime>

#include <QString>

#include "mus.h"

struct decode_file;

class Sound
{
public:
  // Frames per block: read fills this many samples of every channel's buffer.
  static constexpr int blockFrames = 256;
  // The most channels a file may have to be opened: any frame of up to this many samples fits
  // the sample reader's 64 KB block whatever the sample width (8192 x 8 bytes), and the
  // channel buffers stay at 16 MB or less.
  static constexpr int maxChans = 8192;

  Sound();
  ~Sound();
  Sound(const Sound &) = delete;
  Sound &operator=(const Sound &) = delete;

  bool isOk() const { return ok; }
  // Opens the file at path; the name goes to the library in the file system's own encoding.
  bool open(const QString &path);
  // Opens again the file last asked for.
  bool open();
  // Closes the descriptor if one is open; the header facts stay. Always true.
  bool close();
  // Positions the file at frame and fills every channel's buffer with the next 256 frames
  // (zeros past the end of the data); the library's count, or -1.
  mus_long_t read(long long frame);
  // The 256 frames that follow the descriptor's current position, without seeking.
  mus_long_t readNext();
  // The n frames that follow the current position into the caller's chans arrays (zeros past
  // the end of the data); frame is where they are expected to start. The library's count, or -1.
  mus_long_t readFrames(mus_long_t frame, mus_long_t n, mus_float_t **into);
  // The same into one array, frame i's channel c at into[i * chans + c]: a compressed file's
  // frames come straight from its decoder without being taken apart into channels first.
  mus_long_t readInterleaved(mus_long_t frame, mus_long_t n, mus_float_t *into);
  // True when the open file is one the sound library recognises without decoding it (FLAC, Ogg
  // Vorbis, Opus, MP3), read instead through the decoding layer.
  bool isDecoded() const { return decoder != nullptr; }
  // Bits of precision the decoder gives a compressed file's samples (a FLAC stream's depth, 32
  // for the lossy codecs); 0 when the open file is read through the library.
  int decodedBits() const;
  // The info text the window shows.
  QString asString();
  // Plays the open file from its first frame on the default audio output, block by block, until
  // its end or until `stop` is set; returns ok. Runs on the thread that plays (a Player's).
  bool play();
  // The same, asking `stopFlag` before each block instead of `stop`.
  bool play(const std::atomic<bool> &stopFlag);

  int fd;                   // library descriptor of the open file, -1 when none is open
  bool ok;                  // result of the last open
  char *fileName;           // the path of the last open, in the file system's encoding (owned)
  int chans;
  int srate;
  int sampleType;           // sample type code of the file's data
  int headerType;           // header type code
  mus_long_t samples;       // all channels together
  mus_long_t frames;        // samples per channel
  mus_long_t pos;           // first frame of the last block read
  float length;             // seconds
  time_t writeDate;         // modification time as the sound table knows it
  int bytesPerSample;       // of the audio output format (32-bit floats), not of the file
  int *loopInfo;            // 8 entries of loop and note information, or null (owned)
  char *comment;            // the file's comment, or null (owned)
  const char *headerTypeName;
  const char *sampleTypeName; // null when the sample type is unknown
  char writeDateText[64];
  mus_float_t **buffers;    // chans buffers of blockFrames samples each, or null (owned)
  // Request to end play(): set by whoever stops the playback, read before each block. play()
  // never clears it: whoever starts a playback clears it first, so that a stop asked for
  // between that start and the first block is not lost.
  std::atomic<bool> stop;

private:
  bool openName(const char *name);
  int compressedCodec() const;
  bool openDecoded(int codec);
  bool allocateBuffers();
  bool placeDecoder(mus_long_t frame);
  void takeDecodedLength();
  void releaseFileData();
  void formatWriteDate();

  decode_file *decoder;      // the open compressed file, or null (owned)
  char decodedTypeName[96];  // codec and decoded precision, the sample type name of such a file
  // The container's name of such a file (FFmpeg's, where the library has none): a copy, since
  // the decoder that names it is gone once the file is closed.
  char decodedHeaderName[96];
};

#endif
