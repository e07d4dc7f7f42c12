#include "Sound.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <QByteArray>
#include <QFile>

#include "decode.h"

// A frame number whose byte offset (frame x chans x bytes per sample, at most 64 KB a frame,
// plus where the data start) still fits a 64-bit file offset with room to spare.
static constexpr long long maxFrame = INT64_MAX >> 17;

// Seconds of `samples` samples of `chans` channels at `srate`; 0 when either is not positive.
// Channels times rate can pass the 32-bit range: the divisor is formed in double precision.
static float secondsOf(mus_long_t samples, int chans, int srate)
{
  if (chans <= 0 || srate <= 0) return 0.0f;
  return static_cast<float>(static_cast<double>(samples) / (static_cast<double>(chans) * srate));
}

static char *copyText(const char *text, size_t length)
{
  char *copy = static_cast<char *>(malloc(length + 1));
  if (copy) {
    memcpy(copy, text, length);
    copy[length] = '\0';
  }
  return copy;
}

Sound::Sound()
    : fd(-1), ok(false), fileName(nullptr), chans(0), srate(0), sampleType(0), headerType(0),
      samples(0), frames(0), pos(0), length(0.0f), writeDate(0), bytesPerSample(0),
      loopInfo(nullptr), comment(nullptr), headerTypeName(nullptr), sampleTypeName(nullptr),
      buffers(nullptr), stop(false), decoder(nullptr)
{
  writeDateText[0] = '\0';
  decodedTypeName[0] = '\0';
  decodedHeaderName[0] = '\0';
  mus_sound_initialize();
}

Sound::~Sound()
{
  releaseFileData();
  free(fileName);
  close();
}

void Sound::releaseFileData()
{
  free(loopInfo);
  loopInfo = nullptr;
  free(comment);
  comment = nullptr;
  if (buffers) {
    for (int i = 0; i < chans; i++) free(buffers[i]);
    free(buffers);
    buffers = nullptr;
  }
}

bool Sound::open(const QString &path)
{
  // Linux keeps names as bytes, in practice UTF-8: hand the library the very bytes the file
  // system knows the file by, so that names beyond ASCII open as well.
  const QByteArray name = QFile::encodeName(path);
  return openName(name.constData());
}

bool Sound::open()
{
  if (!fileName) return openName("");
  // openName replaces fileName: work from a copy of it.
  const QByteArray name(fileName);
  return openName(name.constData());
}

bool Sound::openName(const char *name)
{
  // A descriptor still open from an earlier open would be lost: close it first.
  close();
  char *copy = copyText(name, strlen(name));
  if (!copy) {
    ok = false;
    return false;
  }
  free(fileName);
  fileName = copy;
  releaseFileData();

  ok = mus_file_probe(fileName);
  if (!ok) return false;

  writeDate = mus_sound_write_date(fileName);
  // A header the library cannot read has told why, once: every further question about the file
  // would read it again and repeat the same message.
  if (writeDate == -1) {
    srate = -1;  // as the library answers for such a file
    frames = -1;
    ok = false;
    return false;
  }
  srate = mus_sound_srate(fileName);
  frames = mus_sound_framples(fileName);

  // A compressed file goes to the decoding layer; one that it cannot decode (its message said
  // why) opens as the library sees it, with the facts the library has and no samples. Where the
  // library sees only raw data, those would be the compressed bytes taken for samples: the open
  // fails instead.
  const int codec = writeDate != -1 ? compressedCodec() : DECODE_NONE;
  if (codec != DECODE_NONE) {
    decoder = decode_open(fileName, codec);
    if (decoder) return openDecoded(codec);
    const int type = mus_sound_header_type(fileName);
    if (type == MUS_RAW || type == MUS_UNKNOWN_HEADER) {
      ok = false;
      return false;
    }
  }

  const int fileChans = mus_sound_chans(fileName);
  if (fileChans > maxChans) {
    mus_error(MUS_BAD_SIZE, "Sound::open: %s has %d channels; at most %d can be read", fileName, fileChans,
              maxChans);
    ok = false;
    return false;
  }

  fd = mus_sound_open_input(fileName);
  ok = fd != -1;
  if (!ok) return false;

  chans = mus_sound_chans(fileName);
  samples = mus_sound_samples(fileName);
  comment = mus_sound_comment(fileName);

  length = secondsOf(samples, chans, srate);

  loopInfo = mus_sound_loop_info(fileName);
  headerType = mus_sound_header_type(fileName);
  headerTypeName = mus_header_type_name(headerType);
  sampleType = mus_sound_sample_type(fileName);
  frames = mus_sound_framples(fileName);
  bytesPerSample = mus_bytes_per_sample(MUS_LFLOAT);
  formatWriteDate();
  sampleTypeName = sampleType != MUS_UNKNOWN_SAMPLE ? mus_sample_type_name(sampleType) : nullptr;

  return allocateBuffers();
}

// The codec of a file that the library recognises without giving it a sample type (FLAC, Ogg
// Vorbis, an Ogg stream it has no name for, MPEG audio by its name), or that it takes for raw
// data although it begins like a compressed stream (an ID3 tag, FLAC after an ID3 tag, an MP3
// whose name is not in lower case); DECODE_NONE for every file the library decodes itself.
int Sound::compressedCodec() const
{
  const int type = mus_sound_header_type(fileName);
  if (type != MUS_RAW && mus_sound_sample_type(fileName) != MUS_UNKNOWN_SAMPLE) return DECODE_NONE;
  switch (type) {
  case MUS_FLAC:
  case MUS_OGG_VORBIS:
  case MUS_UNKNOWN_HEADER:
  case MUS_RAW:
    return decode_probe(fileName);
  case MUS_MPEG: {
    // Named .mp3 by the library; the decoder looks for the first frame itself.
    const int codec = decode_probe(fileName);
    return codec != DECODE_NONE ? codec : DECODE_MP3;
  }
  case MUS_QUICKTIME:
  case MUS_ASF:
  case MUS_AVI:
    // Containers the library names but never decodes: read through FFmpeg.
    return decode_probe(fileName);
  default:
    return DECODE_NONE;
  }
}

// The rest of open for a compressed file that the decoding layer has opened: the facts come from
// it. The header type is the library's for the format (its name where it has one); the sample
// type stays unknown to the library and is named by the codec and the precision it decodes to.
bool Sound::openDecoded(int)
{
  ok = true;

  chans = decode_chans(decoder);
  srate = decode_srate(decoder);
  frames = decode_framples(decoder);
  samples = frames * chans;
  length = secondsOf(samples, chans, srate);
  const char *tags = decode_comment(decoder);
  comment = tags ? copyText(tags, strlen(tags)) : nullptr;
  loopInfo = nullptr;
  headerType = decode_file_header_type(decoder);
  snprintf(decodedHeaderName, sizeof decodedHeaderName, "%s", decode_file_header_type_name(decoder));
  headerTypeName = decodedHeaderName;
  sampleType = MUS_UNKNOWN_SAMPLE;
  snprintf(decodedTypeName, sizeof decodedTypeName, "%s", decode_sample_type_name(decoder));
  sampleTypeName = decodedTypeName;
  bytesPerSample = mus_bytes_per_sample(MUS_LFLOAT);
  formatWriteDate();
  return allocateBuffers();
}

bool Sound::allocateBuffers()
{
  if (chans > 0) {
    buffers = static_cast<mus_float_t **>(calloc(static_cast<size_t>(chans), sizeof(mus_float_t *)));
    bool allocated = buffers != nullptr;
    for (int i = 0; allocated && i < chans; i++) {
      buffers[i] = static_cast<mus_float_t *>(calloc(blockFrames, sizeof(mus_float_t)));
      allocated = buffers[i] != nullptr;
    }
    if (!allocated) {
      releaseFileData();
      close();
      ok = false;
      mus_error(MUS_MEMORY_ALLOCATION_FAILED, "Sound::open: no memory for the sample buffers of %s", fileName);
      return false;
    }
  }
  return ok;
}

// A compressed stream that ends before the frames its header states is as long as what it holds.
void Sound::takeDecodedLength()
{
  const mus_long_t held = decode_framples(decoder);
  if (held >= frames) return;
  frames = held;
  samples = frames * chans;
  length = secondsOf(samples, chans, srate);
}

bool Sound::close()
{
  if (decoder) {
    decode_close(decoder);
    decoder = nullptr;
  }
  if (fd >= 0) {
    mus_sound_close_input(fd);
    fd = -1;
  }
  return true;
}

mus_long_t Sound::read(long long frame)
{
  pos = frame;
  if (frame < 0 || frame > maxFrame)
    return mus_error(MUS_ARG_OUT_OF_RANGE, "Sound::read: frame %lld is outside %s", frame,
                     fileName ? fileName : "");
  if (decoder) return readFrames(frame, blockFrames, buffers);
  // Without buffers (no file open) the library refuses the descriptor before touching any.
  const int readChans = buffers ? chans : 0;
  mus_file_seek_frample(fd, frame);
  return mus_file_read(fd, frame, blockFrames, readChans, buffers);
}

// Sequential reads go straight on; anything else moves the stream first. False for a frame past
// the end, or a stream that cannot be moved (reported): that reads as the end of the data, zeros.
bool Sound::placeDecoder(mus_long_t frame)
{
  return frame == decode_position(decoder) || (frame < frames && decode_seek(decoder, frame) == 0);
}

mus_long_t Sound::readFrames(mus_long_t frame, mus_long_t n, mus_float_t **into)
{
  if (!decoder) return mus_file_read(fd, frame, n, into ? chans : 0, into);
  if (n < 0 || !into) return mus_error(MUS_ARG_OUT_OF_RANGE, "Sound::readFrames: %lld frames of %s", static_cast<long long>(n), fileName);
  if (!placeDecoder(frame)) {
    for (int c = 0; c < chans; c++)
      if (into[c]) memset(into[c], 0, static_cast<size_t>(n) * sizeof(mus_float_t));
    return n;
  }
  decode_read(decoder, n, chans, into);
  takeDecodedLength();
  return n;
}

mus_long_t Sound::readInterleaved(mus_long_t frame, mus_long_t n, mus_float_t *into)
{
  if (n < 0 || (n > 0 && !into) || chans < 1 || n > INT64_MAX / chans)
    return mus_error(MUS_ARG_OUT_OF_RANGE, "Sound::readInterleaved: %lld frames of %s", static_cast<long long>(n), fileName);
  const size_t width = static_cast<size_t>(chans), count = static_cast<size_t>(n);
  if (decoder) {
    if (!placeDecoder(frame)) {
      memset(into, 0, count * width * sizeof(mus_float_t));
      return n;
    }
    decode_read_interleaved(decoder, n, into);
    takeDecodedLength();
    return n;
  }
  // The library reads a channel an array: read apart, then put together.
  std::vector<mus_float_t> planes(count * width);
  std::vector<mus_float_t *> bufs(width);
  for (size_t c = 0; c < width; c++) bufs[c] = planes.data() + c * count;
  const mus_long_t got = mus_file_read(fd, frame, n, chans, bufs.data());
  if (got < 0) return got;
  for (size_t c = 0; c < width; c++)
    for (size_t i = 0; i < count; i++) into[i * width + c] = bufs[c][i];
  return got;
}

int Sound::decodedBits() const
{
  return decoder ? decode_bits(decoder) : 0;
}

mus_long_t Sound::readNext()
{
  if (decoder) return readFrames(decode_position(decoder), blockFrames, buffers);
  const int readChans = buffers ? chans : 0;
  // The start is only a label here (the descriptor's position decides): keep it in range.
  const mus_long_t next = pos <= INT64_MAX - blockFrames ? pos + blockFrames : INT64_MAX;
  return mus_file_read(fd, next, blockFrames, readChans, buffers);
}

void Sound::formatWriteDate()
{
  writeDateText[0] = '\0';
  struct tm local;
  if (!localtime_r(&writeDate, &local)) return;
  if (strftime(writeDateText, sizeof(writeDateText), "%a %d-%b-%Y %H:%M %Z", &local) == 0)
    writeDateText[0] = '\0';
}

QString Sound::asString()
{
  QString text;
  text += QString::asprintf("%s:\nsampleRate: %d\nchans: %d\nlength: %f\nsamples=%lld\n",
                            fileName ? fileName : "", srate, chans, static_cast<double>(length),
                            static_cast<long long>(frames));
  text += QString::asprintf("header type: %s\nsample type: %s\n", headerTypeName ? headerTypeName : "",
                            sampleTypeName ? sampleTypeName : "");
  formatWriteDate();
  text += QString::asprintf("written: %s\n", writeDateText);
  if (comment) text += QString::asprintf("comment: %s\n", comment);
  return text;
}

bool Sound::play() { return play(stop); }

bool Sound::play(const std::atomic<bool> &stopFlag)
{
  if (!ok) return false;
  const int playChans = chans;
  const mus_long_t playFrames = frames;
  if (playFrames < 1 || playChans < 1 || !buffers) return ok;

  // Frame i, channel k at i x chans + k: the output's interleaved 32-bit floats.
  float *interleaved = static_cast<float *>(calloc(static_cast<size_t>(playChans) * blockFrames, sizeof(float)));
  if (!interleaved) {
    mus_error(MUS_MEMORY_ALLOCATION_FAILED, "Sound::play: no memory to play %s", fileName ? fileName : "");
    return ok;
  }
  const int frameBytes = playChans * bytesPerSample;

  // The output opens once the first block is read, so a stop before it opens nothing.
  int line = -1;
  mus_long_t position = 0;
  do {
    if (stopFlag.load()) break;
    const int n = playFrames - position < blockFrames ? static_cast<int>(playFrames - position) : blockFrames;
    // Sequential reads: the open left the descriptor at the first sample, and playback never seeks.
    readFrames(position, n, buffers);
    for (int i = 0; i < n; i++)
      for (int k = 0; k < playChans; k++)
        interleaved[static_cast<size_t>(i) * playChans + k] = static_cast<float>(buffers[k][i]);
    if (line == -1) {
      line = mus_audio_open_output(0, srate, playChans, MUS_LFLOAT, blockFrames * frameBytes);
      if (line == -1) break; // no output: nothing is played
    }
    mus_audio_write(line, reinterpret_cast<char *>(interleaved), n * frameBytes);
    position += blockFrames;
  } while (position < frames);

  // A sound that ended plays out what is queued, the last partial buffer included, before the
  // output is released; a stopped one falls silent at once.
  if (line != -1) {
    if (stopFlag.load()) mus_audio_drop(line);
    mus_audio_close(line);
  }
  free(interleaved);
  return ok;
}
