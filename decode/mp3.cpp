/* MPEG audio (layers 1 to 3, MP3 above all) through libmpg123, which decodes to 32-bit floats at
 * full scale 1.0; they are widened to double, overshoots clamped to [-1.0, 1.0). The length is
 * counted by a scan of the frame headers before the first sample, and the encoder's delay and
 * padding, where a LAME or Xing tag states them, are left out (gapless decoding), so that an MP3
 * has the frames of the recording it was made from. */
#include "decode_private.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include <mpg123.h>

namespace {

struct mp3_state {
  mpg123_handle *handle = nullptr;
  bool open = false;
  /* The file, read through stdio's buffer: libmpg123's own reader asks the system for every
   * frame's header and body apart, two reads a frame for the scan and two again for decoding
   * (27,000 system calls for three minutes, a fifth of the decoding's time). */
  FILE *in = nullptr;
  std::vector<char> in_buffer;
  /* The encoder's and decoder's delay, dropped here when libmpg123 has given up its own gapless
   * decoding (see mp3_open); 0 otherwise. */
  long lead = 0;
  long to_drop = 0; /* frames of the lead still to be dropped */
};

mp3_state *state_of(decode_file *file) { return static_cast<mp3_state *>(file->codec_state); }

std::string why(mp3_state *st) { return mpg123_strerror(st->handle); }

mpg123_ssize_t read_in(void *handle, void *to, size_t bytes)
{
  FILE *in = static_cast<FILE *>(handle);
  const size_t got = fread(to, 1, bytes, in);
  return got == 0 && ferror(in) ? -1 : static_cast<mpg123_ssize_t>(got);
}

off_t seek_in(void *handle, off_t offset, int whence)
{
  FILE *in = static_cast<FILE *>(handle);
  if (fseeko(in, offset, whence) != 0) return -1;
  return ftello(in);
}

void add_tag(decode_file *file, const char *key, const char *text, size_t length)
{
  while (length > 0 && (text[length - 1] == '\0' || text[length - 1] == ' ')) length--;
  if (length == 0) return;
  std::string tag = std::string(key) + "=" + std::string(text, strnlen(text, length));
  decode_add_tag(file, tag.data(), tag.size());
}

void add_tag(decode_file *file, const char *key, const mpg123_string *text)
{
  if (text && text->p && text->fill > 0) add_tag(file, key, text->p, text->fill);
}

void read_tags(decode_file *file, mp3_state *st)
{
  mpg123_id3v1 *v1 = nullptr;
  mpg123_id3v2 *v2 = nullptr;
  if (mpg123_id3(st->handle, &v1, &v2) != MPG123_OK) return;
  /* libmpg123 hands a v2 structure out even when the file has only a v1 tag (its fields empty):
   * the v1 tag is read then. */
  const auto filled = [](const mpg123_string *t) { return t && t->p && t->fill > 1; };
  if (v2 && !(filled(v2->title) || filled(v2->artist) || filled(v2->album) || filled(v2->year) || filled(v2->genre) || filled(v2->comment)))
    v2 = nullptr;
  if (v2) {
    add_tag(file, "TITLE", v2->title);
    add_tag(file, "ARTIST", v2->artist);
    add_tag(file, "ALBUM", v2->album);
    add_tag(file, "DATE", v2->year);
    add_tag(file, "GENRE", v2->genre);
    add_tag(file, "COMMENT", v2->comment);
  } else if (v1) {
    add_tag(file, "TITLE", v1->title, sizeof v1->title);
    add_tag(file, "ARTIST", v1->artist, sizeof v1->artist);
    add_tag(file, "ALBUM", v1->album, sizeof v1->album);
    add_tag(file, "DATE", v1->year, sizeof v1->year);
    add_tag(file, "COMMENT", v1->comment, sizeof v1->comment);
  }
}

int mp3_open(decode_file *file)
{
  static std::once_flag ready;
  std::call_once(ready, [] { mpg123_init(); });

  const char *name = file->name.c_str();
  mp3_state *st = new mp3_state;
  file->codec_state = st;
  int error = MPG123_OK;
  st->handle = mpg123_new(nullptr, &error);
  if (!st->handle) return mus_error(MUS_MEMORY_ALLOCATION_FAILED, "%s: no MPEG decoder: %s", name, mpg123_plain_strerror(error));
  mpg123_param(st->handle, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS | MPG123_FORCE_FLOAT, 0.0);
  /* Every rate and channel count, as 32-bit floats only. */
  mpg123_format_none(st->handle);
  const long *rates = nullptr;
  size_t count = 0;
  mpg123_rates(&rates, &count);
  for (size_t i = 0; i < count; i++) mpg123_format(st->handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);

  st->in = fopen(name, "rb");
  if (!st->in) return mus_error(MUS_CANT_OPEN_FILE, "can't open %s: %s", name, strerror(errno));
  st->in_buffer.resize(1 << 16);
  setvbuf(st->in, st->in_buffer.data(), _IOFBF, st->in_buffer.size());
  errno = 0;
  if (mpg123_replace_reader_handle(st->handle, read_in, seek_in, nullptr) != MPG123_OK ||
      mpg123_open_handle(st->handle, st->in) != MPG123_OK) {
    if (errno) return mus_error(MUS_CANT_OPEN_FILE, "can't open %s: %s", name, strerror(errno));
    return mus_error(MUS_HEADER_READ_FAILED, "%s: MPEG audio cannot be opened: %s", name, why(st).c_str());
  }
  st->open = true;
  /* The exact length: every frame header is read once (and a LAME tag's delay and padding). */
  if (mpg123_scan(st->handle) != MPG123_OK)
    return mus_error(MUS_HEADER_READ_FAILED, "%s: not readable as MPEG audio: %s", name, why(st).c_str());
  long rate = 0;
  int chans = 0, encoding = 0;
  if (mpg123_getformat(st->handle, &rate, &chans, &encoding) != MPG123_OK)
    return mus_error(MUS_HEADER_READ_FAILED, "%s: no MPEG audio frame found: %s", name, why(st).c_str());
  if (encoding != MPG123_ENC_FLOAT_32)
    return mus_error(MUS_UNKNOWN_SAMPLE_TYPE, "%s: MPEG decoder gives no 32-bit floats (encoding %d)", name, encoding);
  if (decode_check_format(file, rate, chans) != 0) return -1;
  file->bits = 32;

  off_t frames = mpg123_length(st->handle);
  /* A file cut short after lame wrote its tag holds fewer frames than the tag counts; libmpg123's
   * scan then turns gapless decoding off altogether, and the stream would start with the encoder's
   * and decoder's delay (1105 frames for lame's usual 576). As lame, mpg123's player and ffmpeg do,
   * the delay stated in the tag is still left out at the start; the end is what is there. */
  long delay = -1, padding = -1;
  double unused = 0;
  const off_t raw = mpg123_framelength(st->handle) * static_cast<off_t>(mpg123_spf(st->handle));
  if (mpg123_getstate(st->handle, MPG123_ENC_DELAY, &delay, &unused) == MPG123_OK &&
      mpg123_getstate(st->handle, MPG123_ENC_PADDING, &padding, &unused) == MPG123_OK && delay >= 0 && raw > 0 &&
      frames == raw && delay + padding > 0) {
    st->lead = delay + 529; /* 529: the layer III decoder's own delay */
    st->to_drop = st->lead;
    frames = frames > st->lead ? frames - st->lead : 0;
  }
  file->framples = frames > 0 ? static_cast<mus_long_t>(frames) : 0;

  mpg123_frameinfo info;
  if (mpg123_info(st->handle, &info) == MPG123_OK && info.layer >= 1 && info.layer <= 3)
    file->codec_label = "MPEG layer " + std::to_string(info.layer);
  read_tags(file, st);
  return 0;
}

long mp3_decode(decode_file *file)
{
  mp3_state *st = state_of(file);
  const size_t frame_bytes = sizeof(float) * static_cast<size_t>(file->chans);
  for (;;) {
    /* One MPEG frame at a time, taken from libmpg123's own buffer (no copy between). */
    off_t number = 0;
    unsigned char *audio = nullptr;
    size_t done = 0;
    const int result = mpg123_decode_frame(st->handle, &number, &audio, &done);
    long got = static_cast<long>(done / frame_bytes);
    if (result == MPG123_OK && got > 0) {
      const float *from = reinterpret_cast<const float *>(audio);
      if (st->to_drop > 0) {
        const long drop = std::min(st->to_drop, got);
        st->to_drop -= drop;
        got -= drop;
        from += static_cast<size_t>(drop) * static_cast<size_t>(file->chans);
      }
      if (got == 0) continue;
      decode_keep_interleaved(file, from);
      return got;
    }
    if (result == MPG123_OK) continue;
    if (result == MPG123_DONE) return 0;
    if (result == MPG123_NEW_FORMAT) {
      long rate = 0;
      int chans = 0, encoding = 0;
      mpg123_getformat(st->handle, &rate, &chans, &encoding);
      if (rate == file->srate && chans == file->chans && encoding == MPG123_ENC_FLOAT_32) continue;
      file->failure = "a later part of the stream has other channels or another rate";
      return -1;
    }
    file->failure = why(st);
    return -1;
  }
}

int mp3_seek(decode_file *file, mus_long_t frame)
{
  mp3_state *st = state_of(file);
  if (mpg123_seek(st->handle, static_cast<off_t>(frame + st->lead), SEEK_SET) < 0) {
    file->failure = why(st);
    return -1;
  }
  st->to_drop = 0;
  return 0;
}

void mp3_close(decode_file *file)
{
  mp3_state *st = state_of(file);
  if (!st) return;
  if (st->handle) {
    if (st->open) mpg123_close(st->handle);
    mpg123_delete(st->handle);
  }
  if (st->in) fclose(st->in);
  delete st;
  file->codec_state = nullptr;
}

} // namespace

const decode_ops decode_mp3_ops = {mp3_open, mp3_decode, mp3_seek, mp3_close};
