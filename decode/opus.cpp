/* Ogg Opus through libopusfile. Opus always decodes at 48 kHz, whatever rate the encoder was
 * given, so the stream's rate is 48000; the decoder's 32-bit floats (the header's output gain
 * applied, as every player does) are widened to double, overshoots clamped to [-1.0, 1.0). */
#include "decode_private.h"

#include <cstring>

#include <opusfile.h>

namespace {

/* A link of a chained file: where its frames start among all the file's frames, how many it has,
 * and whether it keeps the first link's format (the others are left out). */
struct chain_link {
  mus_long_t start, frames;
  bool kept;
};

enum { OPUS_RATE = 48000, PIECE = 5760 }; /* the longest Opus packet, 120 ms at 48 kHz */

struct opus_state {
  OggOpusFile *of = nullptr;
  std::vector<float> interleaved;
  int holes = 0;
  std::vector<chain_link> links; /* every link of a chained file, kept or not */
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
  const long links = op_seekable(st->of) ? op_link_count(st->of) : 1;
  mus_long_t total = 0, all = 0;
  long left_out = 0;
  for (long link = 0; link < links; link++) {
    const ogg_int64_t frames = op_pcm_total(st->of, static_cast<int>(link));
    if (frames < 0) break;
    if (frames > INT64_MAX / 4 - all) return mus_error(MUS_HEADER_READ_FAILED, "%s: Ogg Opus stream of %lld frames?", name, static_cast<long long>(frames));
    const bool kept = same_format(st, file, static_cast<int>(link));
    st->links.push_back({all, static_cast<mus_long_t>(frames), kept});
    all += frames;
    if (kept) total += frames;
    else left_out++;
  }
  if (left_out > 0)
    mus_error(MUS_READ_ERROR, "%s: %ld of the %ld links of the chained Ogg Opus stream have another channel count and are left out", name, left_out, links);
  file->single_link = links == 1;
  file->framples = total;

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
  if (!decode_reserve(file, PIECE)) {
    file->failure = "no memory";
    return -1;
  }
  if (st->interleaved.size() < room) st->interleaved.resize(room);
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
    decode_store_interleaved(file, st->interleaved.data(), got, decode_vorbis_order(file->chans));
    return got;
  }
}

/* Where frame `frame` of the links kept lies among all the file's frames. */
mus_long_t stream_frame(const opus_state *st, mus_long_t frame)
{
  for (const chain_link &link : st->links) {
    if (!link.kept) continue;
    if (frame < link.frames) return link.start + frame;
    frame -= link.frames;
  }
  return frame;
}

int opus_seek(decode_file *file, mus_long_t frame)
{
  const int done = op_pcm_seek(state_of(file)->of, stream_frame(state_of(file), frame));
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
