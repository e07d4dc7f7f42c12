/* The decoding layer's frame: recognising the codec, opening and closing, and handing the decoded
 * frames out in blocks of any size. The codecs themselves are in flac.cpp, vorbis.cpp, opus.cpp,
 * and mp3.cpp. */
#include "decode_module.h"

#include <cctype>
#include <cstdint>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <new>

#include <sys/stat.h>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

/* ---------------------------------------------------------------- recognising */

static bool ends_with_any_case(const char *name, const char *suffix)
{
  size_t n = strlen(name), s = strlen(suffix);
  if (n < s) return false;
  for (size_t i = 0; i < s; i++)
    if (tolower(static_cast<unsigned char>(name[n - s + i])) != suffix[i]) return false;
  return true;
}

/* An MPEG audio frame header: the 11-bit sync, a known version and layer, a bit rate index
 * other than 15 and a rate index other than 3. */
static bool mpeg_frame_header(const unsigned char *b)
{
  return b[0] == 0xFF && (b[1] & 0xE0) == 0xE0 && (b[1] & 0x18) != 0x08 && (b[1] & 0x06) != 0 &&
         (b[2] & 0xF0) != 0xF0 && (b[2] & 0x0C) != 0x0C;
}

/* An ISO base media file (MP4, M4A, 3GP, QuickTime with a file type box) by its first box. */
static bool iso_media(const unsigned char *b, size_t n)
{
  return n >= 12 && memcmp(b + 4, "ftyp", 4) == 0 && (uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3]) >= 8;
}

/* Whether the file is an ISO base media file that lacks its index: no "moov" box among the boxes
 * of its top level before the file ends, or before a box that runs past the end. That is a file
 * cut short while it was written or copied whose index was to come last (where ffmpeg and most
 * phones put it): its sound cannot be found. A file too odd to walk (a box of less than its own
 * header, more boxes than any real file has) is not judged here. */
static bool iso_media_without_index(const char *name)
{
  FILE *f = fopen(name, "rb");
  if (!f) return false;
  struct stat st;
  const long long size = fstat(fileno(f), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
  unsigned char first[12];
  bool missing = false;
  long long at = 0;
  const bool iso = fread(first, 1, sizeof first, f) == sizeof first && iso_media(first, sizeof first);
  for (int boxes = 0; iso && size > 0 && boxes < 100000; boxes++) {
    unsigned char h[16];
    if (at + 8 > size) {
      missing = true; /* the boxes ended with no index */
      break;
    }
    if (fseeko(f, static_cast<off_t>(at), SEEK_SET) != 0 || fread(h, 1, 16, f) < 8) break;
    if (memcmp(h + 4, "moov", 4) == 0) break;
    unsigned long long length = uint32_t(h[0]) << 24 | uint32_t(h[1]) << 16 | uint32_t(h[2]) << 8 | h[3];
    unsigned header = 8;
    if (length == 1) { /* a 64-bit length follows the type */
      if (at + 16 > size) {
        missing = true;
        break;
      }
      length = 0;
      for (int i = 8; i < 16; i++) length = length << 8 | h[i];
      header = 16;
    } else if (length == 0) { /* the last box, to the end of the file */
      missing = true;
      break;
    }
    if (length < header) break;
    if (length > static_cast<unsigned long long>(size - at)) {
      missing = true; /* cut inside this box */
      break;
    }
    at += static_cast<long long>(length);
  }
  fclose(f);
  return missing;
}

/* Only regular files are decoded: opening a FIFO or a device to look at it could wait forever. */
static bool regular_file(const char *name)
{
  struct stat st;
  return stat(name, &st) == 0 && S_ISREG(st.st_mode);
}

int decode_probe(const char *name)
{
  if (!name || !regular_file(name)) return DECODE_NONE;
  FILE *f = fopen(name, "rb");
  if (!f) return DECODE_NONE;
  unsigned char b[64] = {0};
  size_t n = fread(b, 1, sizeof b, f);

  int codec = DECODE_NONE;
  if (n >= 4 && memcmp(b, "fLaC", 4) == 0) {
    codec = DECODE_FLAC;
  } else if (n >= 36 && memcmp(b, "OggS", 4) == 0) {
    /* The first page holds the codec's identification header from byte 28 on. */
    if (memcmp(b + 28, "\x01vorbis", 7) == 0) codec = DECODE_VORBIS;
    else if (memcmp(b + 28, "OpusHead", 8) == 0) codec = DECODE_OPUS;
    else if (memcmp(b + 28, "\x7F" "FLAC", 5) == 0) codec = DECODE_OGG_FLAC;
  } else if (n >= 10 && memcmp(b, "ID3", 3) == 0 && b[3] != 0xFF && b[4] != 0xFF &&
             !((b[6] | b[7] | b[8] | b[9]) & 0x80)) {
    /* An ID3v2 tag: FLAC when "fLaC" follows it, else MPEG audio. */
    long size = 10 + (long(b[6]) << 21 | long(b[7]) << 14 | long(b[8]) << 7 | long(b[9])) + ((b[5] & 0x10) ? 10 : 0);
    unsigned char m[4];
    codec = (fseek(f, size, SEEK_SET) == 0 && fread(m, 1, 4, f) == 4 && memcmp(m, "fLaC", 4) == 0) ? DECODE_FLAC : DECODE_MP3;
  } else if (iso_media(b, n)) {
    /* FFmpeg's: also when it cannot read it, which decode_open explains. */
    if (decode_ffmpeg_backend()) codec = DECODE_FFMPEG;
  } else if (n >= 4 && mpeg_frame_header(b) &&
             (ends_with_any_case(name, ".mp3") || ends_with_any_case(name, ".mp2") || ends_with_any_case(name, ".mpga"))) {
    codec = DECODE_MP3;
  }
  fclose(f);
  if (codec == DECODE_NONE && n > 0) {
    const decode_module *ffmpeg = decode_ffmpeg_backend();
    if (ffmpeg && ffmpeg->probe(name)) codec = DECODE_FFMPEG;
  }
  return codec;
}

const int *decode_vorbis_order(int chans)
{
  /* Vorbis: L C R; FL C FR BL BR; FL C FR BL BR LFE; FL C FR SL SR BC LFE; FL C FR SL SR BL BR LFE. */
  static const int three[] = {0, 2, 1};
  static const int five[] = {0, 2, 1, 3, 4};
  static const int six[] = {0, 2, 1, 5, 3, 4};
  static const int seven[] = {0, 2, 1, 6, 5, 3, 4};
  static const int eight[] = {0, 2, 1, 7, 5, 6, 3, 4};
  switch (chans) {
  case 3: return three;
  case 5: return five;
  case 6: return six;
  case 7: return seven;
  case 8: return eight;
  default: return nullptr;
  }
}

/* ---------------------------------------------------------------- names */

const char *decode_codec_name(int codec)
{
  switch (codec) {
  case DECODE_FLAC:
  case DECODE_OGG_FLAC: return "FLAC";
  case DECODE_VORBIS: return "Vorbis";
  case DECODE_OPUS: return "Opus";
  case DECODE_MP3: return "MPEG audio";
  case DECODE_FFMPEG: return "FFmpeg";
  default: return "unknown";
  }
}

int decode_header_type(int codec)
{
  switch (codec) {
  case DECODE_FLAC: return MUS_FLAC;
  case DECODE_VORBIS: return MUS_OGG_VORBIS;
  case DECODE_MP3: return MUS_MPEG;
  default: return MUS_UNKNOWN_HEADER;
  }
}

const char *decode_header_type_name(int codec)
{
  switch (codec) {
  case DECODE_OPUS: return "Ogg Opus";
  case DECODE_OGG_FLAC: return "Ogg FLAC";
  case DECODE_FFMPEG: return "FFmpeg";
  default: return mus_header_type_name(decode_header_type(codec));
  }
}

int decode_file_header_type(const decode_file *file)
{
  if (!file) return MUS_UNKNOWN_HEADER;
  return file->codec == DECODE_FFMPEG ? file->header_type : decode_header_type(file->codec);
}

const char *decode_file_header_type_name(const decode_file *file)
{
  if (!file) return "";
  if (file->codec != DECODE_FFMPEG) return decode_header_type_name(file->codec);
  if (file->header_type != MUS_UNKNOWN_HEADER) return mus_header_type_name(file->header_type);
  return file->container.empty() ? "unknown" : file->container.c_str();
}

/* ---------------------------------------------------------------- opening */

static const decode_ops *ops_of(int codec)
{
  switch (codec) {
  case DECODE_FLAC: return &decode_flac_ops;
  case DECODE_OGG_FLAC: return &decode_ogg_flac_ops;
  case DECODE_VORBIS: return &decode_vorbis_ops;
  case DECODE_OPUS: return &decode_opus_ops;
  case DECODE_MP3: return &decode_mp3_ops;
  case DECODE_FFMPEG: {
    const decode_module *ffmpeg = decode_ffmpeg_backend();
    return ffmpeg ? ffmpeg->ops : nullptr;
  }
  default: return nullptr;
  }
}

decode_file *decode_open(const char *name, int codec)
{
  if (!name || !*name) {
    mus_error(MUS_NO_FILE_NAME_PROVIDED, "decode_open: no file name provided");
    return nullptr;
  }
  if (!regular_file(name)) {
    mus_error(MUS_CANT_OPEN_FILE, "decode_open: %s is not a regular file", name);
    return nullptr;
  }
  const decode_ops *ops = ops_of(codec);
  if (!ops) {
    mus_error(MUS_UNKNOWN_HEADER_TYPE, "decode_open: %s: no decoder for codec %d", name, codec);
    return nullptr;
  }
  decode_file *file = new (std::nothrow) decode_file;
  if (!file) {
    mus_error(MUS_MEMORY_ALLOCATION_FAILED, "decode_open: no memory to open %s", name);
    return nullptr;
  }
  if (codec == DECODE_FFMPEG && iso_media_without_index(name)) {
    mus_error(MUS_HEADER_READ_FAILED, "%s: an MP4 file without its index (no moov box), cut short while it was "
              "written or copied: its sound cannot be found", name);
    delete file;
    return nullptr;
  }
  file->codec = codec;
  file->name = name;
  file->ops = ops;
  if (ops->open(file) != 0) {
    decode_close(file);
    return nullptr;
  }
  /* Vorbis and Opus decode about twice as fast through FFmpeg's decoders as through libvorbis and
   * libopus (scripts/bench-decode), with the same samples within the floats' last bits. The codec's
   * own library still reads the facts (the exact length, the tags, the links of a chained file);
   * a chained file stays with it, because FFmpeg neither counts nor trims the links after the
   * first, and so does a short one (decode_ffmpeg_take_over). */
  if (file->single_link && (codec == DECODE_VORBIS || codec == DECODE_OPUS))
    if (const decode_module *ffmpeg = decode_ffmpeg_backend(false)) ffmpeg->take_over(file);
  /* A forged length (a huge last granule position, a damaged header) must not outgrow what the
   * file can hold: no codec makes more than 8192 frames of one byte, so that bounds it, and with
   * it frames times channels stays far inside 64 bits. Reading then finds where it really ends. */
  struct stat st;
  if (stat(name, &st) == 0 && st.st_size >= 0) {
    const mus_long_t most = static_cast<mus_long_t>(std::min<long long>(st.st_size, (1LL << 40))) * 8192;
    if (file->framples > most) file->framples = most;
  }
  if (file->framples < 0) file->framples = 0;
  char text[96];
  const char *label = file->codec_label.empty() ? decode_codec_name(codec) : file->codec_label.c_str();
  if (codec == DECODE_FLAC || codec == DECODE_OGG_FLAC || file->lossless)
    snprintf(text, sizeof text, "%s (%d bits)", label, file->bits);
  else
    snprintf(text, sizeof text, "%s (32-bit float)", label);
  file->sample_type_name = text;
  return file;
}

void decode_close(decode_file *file)
{
  if (!file) return;
  if (file->ops) file->ops->close(file);
  delete file;
}

int decode_check_format(decode_file *file, long rate, long chans)
{
  const char *name = file->name.c_str();
  if (chans < 1 || chans > DECODE_MAX_CHANS)
    return mus_error(MUS_UNKNOWN_SAMPLE_TYPE, "%s: %s stream with %ld channels (1 to %d can be read)", name,
                     decode_codec_name(file->codec), chans, static_cast<int>(DECODE_MAX_CHANS));
  if (rate < 1 || rate > 1000000000L)
    return mus_error(MUS_UNKNOWN_SAMPLE_TYPE, "%s: %s stream at %ld frames per second", name,
                     decode_codec_name(file->codec), rate);
  file->chans = static_cast<int>(chans);
  file->srate = static_cast<int>(rate);
  return 0;
}

void decode_add_tag(decode_file *file, const char *text, size_t length)
{
  if (!text || length == 0) return;
  if (file->comment.size() + length + 1 > DECODE_MAX_COMMENT) return;
  if (!file->comment.empty()) file->comment += '\n';
  /* A NUL in a tag would end the comment early: shown as a space. */
  for (size_t i = 0; i < length; i++) file->comment += text[i] ? text[i] : ' ';
}

void decode_keep_interleaved(decode_file *file, const float *in, const int *order)
{
  file->interleaved = in;
  file->interleaved_order = order;
}

/* `take` pending interleaved frames, widened and clamped, into the caller's arrays; stereo in a
 * loop of its own, both channels in one pass. */
static inline __attribute__((always_inline)) void widen_to_planes(const decode_file *file, mus_long_t take, int chans,
                                                                  mus_float_t **bufs, mus_long_t done)
{
  const size_t width = static_cast<size_t>(file->chans), n = static_cast<size_t>(take);
  const float *from = file->interleaved + static_cast<size_t>(file->pending_at) * width;
  const int *order = file->interleaved_order;
  int c = 0;
  if (width == 2 && !order && chans >= 2 && bufs[0] && bufs[1]) {
    mus_float_t *left = bufs[0] + done, *right = bufs[1] + done;
    for (size_t i = 0; i < n; i++) {
      left[i] = decode_clamp(from[2 * i]);
      right[i] = decode_clamp(from[2 * i + 1]);
    }
    c = 2;
  }
  for (; c < chans && c < file->chans; c++) {
    if (!bufs[c]) continue;
    const float *in = from + (order ? order[c] : c);
    mus_float_t *out = bufs[c] + done;
    for (size_t i = 0; i < n; i++) out[i] = decode_clamp(in[i * width]);
  }
}

/* The same into one interleaved array: in the stream's own order a single run of samples. */
static inline __attribute__((always_inline)) void widen_to_interleaved(const decode_file *file, mus_long_t take,
                                                                       mus_float_t *out)
{
  const size_t width = static_cast<size_t>(file->chans), n = static_cast<size_t>(take);
  const float *from = file->interleaved + static_cast<size_t>(file->pending_at) * width;
  const int *order = file->interleaved_order;
  if (!order) {
    for (size_t i = 0; i < n * width; i++) out[i] = decode_clamp(from[i]);
    return;
  }
  for (size_t i = 0; i < n; i++)
    for (size_t c = 0; c < width; c++) out[i * width + c] = decode_clamp(from[i * width + static_cast<size_t>(order[c])]);
}

/* These loops are where every sample of MP3 and Opus is made a double: decode.cpp is built so
 * that they become vector code (CMakeLists.txt), and they are built twice, the second time for
 * processors with AVX2, chosen at the first call (not by the loader's indirect functions, which
 * run before a sanitizer's runtime is ready). */
static void widen_to_planes_plain(const decode_file *file, mus_long_t take, int chans, mus_float_t **bufs, mus_long_t done)
{
  widen_to_planes(file, take, chans, bufs, done);
}
static void widen_to_interleaved_plain(const decode_file *file, mus_long_t take, mus_float_t *out)
{
  widen_to_interleaved(file, take, out);
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx2"))) static void widen_to_planes_avx2(const decode_file *file, mus_long_t take, int chans,
                                                                  mus_float_t **bufs, mus_long_t done)
{
  widen_to_planes(file, take, chans, bufs, done);
}
/* In the stream's own order, the run of samples eight at a time, as decode_clamp makes each: a
 * NaN masked to 0.0 first, then the bounds (the compiler's own vector code for decode_clamp keeps
 * a NaN apart with blends, twice the instructions). */
__attribute__((target("avx2"))) static void widen_to_interleaved_avx2(const decode_file *file, mus_long_t take, mus_float_t *out)
{
  if (file->interleaved_order) return widen_to_interleaved(file, take, out);
  const size_t n = static_cast<size_t>(take) * static_cast<size_t>(file->chans);
  const float *from = file->interleaved + static_cast<size_t>(file->pending_at) * static_cast<size_t>(file->chans);
  const __m256 low = _mm256_set1_ps(-1.0f), high = _mm256_set1_ps(0.99999994f);
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256 v = _mm256_loadu_ps(from + i);
    const __m256 x = _mm256_min_ps(_mm256_max_ps(_mm256_and_ps(v, _mm256_cmp_ps(v, v, _CMP_ORD_Q)), low), high);
    _mm256_storeu_pd(out + i, _mm256_cvtps_pd(_mm256_castps256_ps128(x)));
    _mm256_storeu_pd(out + i + 4, _mm256_cvtps_pd(_mm256_extractf128_ps(x, 1)));
  }
  for (; i < n; i++) out[i] = decode_clamp(from[i]);
}
static bool has_avx2()
{
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2;
}
#else
static bool has_avx2() { return false; }
#define widen_to_planes_avx2 widen_to_planes_plain
#define widen_to_interleaved_avx2 widen_to_interleaved_plain
#endif

void decode_note_gap(decode_file *file, int *gaps)
{
  if ((*gaps)++ == 0)
    mus_error(MUS_READ_ERROR, "%s: %s stream damaged near frame %lld; decoding goes on", file->name.c_str(),
              file->codec == DECODE_OPUS ? "Ogg Opus" : "Ogg Vorbis", static_cast<long long>(file->position));
}

int decode_chain_walk(decode_file *file, const char *what, const char *differs, long count,
                      const std::function<long long(int link)> &frames_of, const std::function<bool(int link)> &keeps,
                      std::vector<decode_chain_link> &links)
{
  const char *name = file->name.c_str();
  mus_long_t total = 0, all = 0;
  long left_out = 0;
  links.clear();
  for (long link = 0; link < count; link++) {
    const long long frames = frames_of(static_cast<int>(link));
    if (frames < 0) break;
    /* Bounded well below what a frame count times a channel count may reach. */
    if (frames > INT64_MAX / 4 - all)
      return mus_error(MUS_HEADER_READ_FAILED, "%s: %s stream of %lld frames?", name, what, frames);
    const bool kept = keeps(static_cast<int>(link));
    links.push_back({all, static_cast<mus_long_t>(frames), kept});
    all += frames;
    if (kept) total += frames;
    else left_out++;
  }
  if (left_out > 0)
    mus_error(MUS_READ_ERROR, "%s: %ld of the %ld links of the chained %s stream have %s and are left out", name, left_out,
              count, what, differs);
  file->single_link = count == 1;
  file->framples = total;
  return 0;
}

mus_long_t decode_chain_frame(const std::vector<decode_chain_link> &links, mus_long_t frame)
{
  for (const decode_chain_link &link : links) {
    if (!link.kept) continue;
    if (frame < link.frames) return link.start + frame;
    frame -= link.frames;
  }
  return frame;
}

bool decode_reserve(decode_file *file, long frames)
{
  if (frames <= file->capacity) return true;
  try {
    file->pending.resize(static_cast<size_t>(frames) * static_cast<size_t>(file->chans));
  } catch (const std::bad_alloc &) {
    return false;
  }
  file->capacity = frames;
  return true;
}

/* ---------------------------------------------------------------- the facts */

int decode_codec(const decode_file *file) { return file ? file->codec : DECODE_NONE; }
int decode_chans(const decode_file *file) { return file ? file->chans : 0; }
int decode_srate(const decode_file *file) { return file ? file->srate : 0; }
mus_long_t decode_framples(const decode_file *file) { return file ? file->framples : 0; }
int decode_bits(const decode_file *file) { return file ? file->bits : 0; }
const char *decode_sample_type_name(const decode_file *file) { return file ? file->sample_type_name.c_str() : ""; }
const char *decode_comment(const decode_file *file) { return file && !file->comment.empty() ? file->comment.c_str() : nullptr; }
mus_long_t decode_position(const decode_file *file) { return file ? file->position : 0; }

/* ---------------------------------------------------------------- reading */

/* The stream has nothing more: from here on its length is what it held. */
static void end_of_stream(decode_file *file)
{
  file->ended = true;
  /* Through FFmpeg the codec is the one the file holds (AAC, WMA ...), not the backend. */
  const char *codec = file->codec == DECODE_FFMPEG ? file->codec_label.c_str() : decode_codec_name(file->codec);
  if (!file->failure.empty() && !file->reported) {
    file->reported = true;
    mus_error(MUS_READ_ERROR, "%s: %s stream cannot be decoded past frame %lld: %s", file->name.c_str(), codec,
              static_cast<long long>(file->position), file->failure.c_str());
  } else if (file->position < file->framples && !file->reported && !file->estimated) {
    file->reported = true;
    mus_error(MUS_READ_ERROR, "%s: %s stream ends at frame %lld of the %lld its header states", file->name.c_str(),
              codec, static_cast<long long>(file->position),
              static_cast<long long>(file->framples));
  }
  if (file->position < file->framples) file->framples = file->position;
}

int decode_seek(decode_file *file, mus_long_t frame)
{
  if (!file) return mus_error(MUS_NO_SAMPLE_INPUT, "decode_seek: no file");
  if (frame < 0 || frame > file->framples)
    return mus_error(MUS_ARG_OUT_OF_RANGE, "decode_seek: %s: frame %lld is outside 0 to %lld", file->name.c_str(),
                     static_cast<long long>(frame), static_cast<long long>(file->framples));
  if (frame == file->position) return 0;
  /* Within what is already decoded: no need to ask the codec. */
  if (frame > file->position && frame - file->position <= file->pending_frames - file->pending_at) {
    file->pending_at += static_cast<long>(frame - file->position);
    file->position = frame;
    return 0;
  }
  file->decoded_to = file->position + (file->pending_frames - file->pending_at);
  file->pending_frames = file->pending_at = 0;
  file->interleaved = nullptr;
  file->failure.clear();
  /* The end itself needs no codec: nothing is read from there. */
  if (frame == file->framples) {
    file->position = frame;
    return 0;
  }
  if (file->ops->seek(file, frame) != 0) {
    file->ended = true;
    return mus_error(MUS_READ_ERROR, "%s: cannot move to frame %lld of the %s stream: %s", file->name.c_str(),
                     static_cast<long long>(frame), decode_codec_name(file->codec), file->failure.c_str());
  }
  file->ended = false;
  file->position = frame;
  return 0;
}

/* The reading both forms share: decodes as needed and hands each run of pending frames (`take`
 * of them, `done` already handed) to `hand`; the frames that came from the stream. */
template <typename Hand> static mus_long_t read_frames(decode_file *file, mus_long_t frames, Hand hand)
{
  mus_long_t done = 0;
  while (done < frames) {
    if (file->pending_at >= file->pending_frames) {
      if (file->ended || file->position >= file->framples) break;
      file->pending_frames = file->pending_at = 0;
      file->interleaved = nullptr;
      long got = file->ops->decode(file);
      if (got <= 0) {
        end_of_stream(file);
        break;
      }
      file->pending_frames = got;
    }
    mus_long_t take = file->pending_frames - file->pending_at;
    if (take > frames - done) take = frames - done;
    if (take > file->framples - file->position) take = file->framples - file->position;
    hand(take, done);
    file->pending_at += static_cast<long>(take);
    file->position += take;
    done += take;
    /* The stated length is reached: whatever more the stream holds is not part of it. */
    if (file->position >= file->framples) file->pending_at = file->pending_frames;
  }
  return done;
}

mus_long_t decode_read(decode_file *file, mus_long_t frames, int chans, mus_float_t **bufs)
{
  if (!file) return mus_error(MUS_NO_SAMPLE_INPUT, "decode_read: no file");
  if (frames < 0 || chans < 0 || (chans > 0 && !bufs))
    return mus_error(MUS_ARG_OUT_OF_RANGE, "decode_read: %s: %lld frames of %d channels", file->name.c_str(),
                     static_cast<long long>(frames), chans);
  const mus_long_t done = read_frames(file, frames, [&](mus_long_t take, mus_long_t at) {
    if (file->interleaved) (has_avx2() ? widen_to_planes_avx2 : widen_to_planes_plain)(file, take, chans, bufs, at);
    for (int c = 0; c < chans; c++) {
      if (!bufs[c]) continue;
      if (c >= file->chans)
        memset(bufs[c] + at, 0, static_cast<size_t>(take) * sizeof(mus_float_t));
      else if (!file->interleaved)
        memcpy(bufs[c] + at, decode_plane(file, c) + file->pending_at, static_cast<size_t>(take) * sizeof(mus_float_t));
    }
  });
  for (int c = 0; c < chans; c++)
    if (bufs[c] && done < frames) memset(bufs[c] + done, 0, static_cast<size_t>(frames - done) * sizeof(mus_float_t));
  return done;
}

mus_long_t decode_read_interleaved(decode_file *file, mus_long_t frames, mus_float_t *out)
{
  if (!file) return mus_error(MUS_NO_SAMPLE_INPUT, "decode_read_interleaved: no file");
  if (frames < 0 || (frames > 0 && !out) || frames > INT64_MAX / DECODE_MAX_CHANS)
    return mus_error(MUS_ARG_OUT_OF_RANGE, "decode_read_interleaved: %s: %lld frames", file->name.c_str(),
                     static_cast<long long>(frames));
  const size_t width = static_cast<size_t>(file->chans);
  const mus_long_t done = read_frames(file, frames, [&](mus_long_t take, mus_long_t at) {
    mus_float_t *to = out + static_cast<size_t>(at) * width;
    if (file->interleaved) {
      (has_avx2() ? widen_to_interleaved_avx2 : widen_to_interleaved_plain)(file, take, to);
      return;
    }
    for (size_t c = 0; c < width; c++) {
      const mus_float_t *from = decode_plane(file, static_cast<int>(c)) + file->pending_at;
      for (size_t i = 0; i < static_cast<size_t>(take); i++) to[i * width + c] = from[i];
    }
  });
  if (done < frames) memset(out + static_cast<size_t>(done) * width, 0, static_cast<size_t>(frames - done) * width * sizeof(mus_float_t));
  return done;
}
