/* Ogg Opus through libopusfile. Opus always decodes at 48 kHz, whatever rate the encoder was
 * given, so the stream's rate is 48000; the decoder's 32-bit floats (the header's output gain
 * applied, as every player does) are widened to double, overshoots clamped to [-1.0, 1.0). */
#include "decode_private.h"

#include <new>

#include <cstring>

#include <opusfile.h>

namespace {

enum { OPUS_RATE = 48000, PIECE = 5760 }; /* the longest Opus packet, 120 ms at 48 kHz */

struct opus_state {
  OggOpusFile *of = nullptr;
  std::vector<float> interleaved;
  int holes = 0;
  std::vector<decode_chain_link> links; /* every link of a chained file, kept or not */
};

opus_state *state_of(decode_file *file) { return static_cast<opus_state *>(file->codec_state); }

const char *opus_error(int code)
{
  switch (code) {
  case OP_EREAD: return "read error";
  case OP_EFAULT: return "internal decoder fault";
  case OP_EIMPL: return "feature not implemented";
  case OP_EINVAL: return "invalid stream";
  case OP_ENOTFORMAT: return "not Opus data";
  case OP_EBADHEADER: return "damaged Opus header";
  case OP_EVERSION: return "unknown Opus version";
  case OP_EBADPACKET: return "damaged packet";
  case OP_EBADLINK: return "damaged link in the stream";
  case OP_ENOSEEK: return "stream cannot be sought";
  case OP_EBADTIMESTAMP: return "damaged time stamp";
  case OP_HOLE: return "gap in the stream";
  default: return "decoder error";
  }
}

bool same_format(opus_state *st, decode_file *file, int link)
{
  const OpusHead *head = op_head(st->of, link);
  return head && head->channel_count == file->chans;
}

int opus_open(decode_file *file)
{
  const char *name = file->name.c_str();
  opus_state *st = new opus_state;
  file->codec_state = st;
  int error = 0;
  st->of = op_open_file(name, &error);
  if (!st->of) {
    if (error == OP_EFAULT || error == OP_EREAD) return mus_error(MUS_CANT_OPEN_FILE, "can't open %s: %s", name, opus_error(error));
    return mus_error(MUS_HEADER_READ_FAILED, "%s: Ogg Opus stream cannot be opened: %s", name, opus_error(error));
  }
  const OpusHead *head = op_head(st->of, 0);
  if (!head) return mus_error(MUS_HEADER_READ_FAILED, "%s: Ogg Opus stream without stream information", name);
  if (decode_check_format(file, OPUS_RATE, head->channel_count) != 0) return -1;
  file->bits = 32;

  /* The links that keep the first one's format are read as one stream; the others are left out,
   * and said so. */
  if (decode_chain_walk(file, "Ogg Opus", "another channel count", op_seekable(st->of) ? op_link_count(st->of) : 1,
                        [st](int link) { return static_cast<long long>(op_pcm_total(st->of, link)); },
                        [st, file](int link) { return same_format(st, file, link); }, st->links) != 0)
    return -1;

  const OpusTags *tags = op_tags(st->of, 0);
  if (tags)
    for (int i = 0; i < tags->comments; i++)
      if (tags->user_comments[i] && tags->comment_lengths[i] > 0)
        decode_add_tag(file, tags->user_comments[i], static_cast<size_t>(tags->comment_lengths[i]));
  return 0;
}

long opus_decode(decode_file *file)
{
  opus_state *st = state_of(file);
  const size_t room = static_cast<size_t>(PIECE) * static_cast<size_t>(file->chans);
  if (st->interleaved.size() < room) {
    try {
      st->interleaved.resize(room);
    } catch (const std::bad_alloc &) {
      file->failure = "no memory";
      return -1;
    }
  }
  for (;;) {
    int link = 0;
    const int got = op_read_float(st->of, st->interleaved.data(), static_cast<int>(room), &link);
    if (got == OP_HOLE) {
      decode_note_gap(file, &st->holes);
      continue;
    }
    if (got < 0) {
      file->failure = opus_error(got);
      return -1;
    }
    if (got == 0) return 0;
    /* A link of another format, left out (said at open). */
    if (!same_format(st, file, link)) continue;
    /* Opus's multichannel mapping names the speakers in Vorbis's order. */
    decode_keep_interleaved(file, st->interleaved.data(), decode_vorbis_order(file->chans));
    return got;
  }
}

int opus_seek(decode_file *file, mus_long_t frame)
{
  const int done = op_pcm_seek(state_of(file)->of, decode_chain_frame(state_of(file)->links, frame));
  if (done != 0) {
    file->failure = opus_error(done);
    return -1;
  }
  return 0;
}

void opus_close(decode_file *file)
{
  opus_state *st = state_of(file);
  if (!st) return;
  if (st->of) op_free(st->of);
  delete st;
  file->codec_state = nullptr;
}

} // namespace

const decode_ops decode_opus_ops = {opus_open, opus_decode, opus_seek, opus_close};
