/* Ogg Vorbis through libvorbisfile. The decoder's output is 32-bit float at full scale 1.0; it is
 * widened to double unchanged, only the codec's small overshoots beyond full scale are clamped
 * to [-1.0, 1.0). A chained file is read as one stream while its parts share the first part's
 * channels and rate; it ends where a part with others begins. */
#include "decode_private.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <vorbis/vorbisfile.h>

namespace {

enum { PIECE = 4096 }; /* frames asked of the decoder at a time */

struct vorbis_state {
  OggVorbis_File vf;
  bool open = false;
  int holes = 0; /* gaps met in the stream (a lost or damaged page) */
  std::vector<decode_chain_link> links; /* every link of a chained file, kept or not */
};

vorbis_state *state_of(decode_file *file) { return static_cast<vorbis_state *>(file->codec_state); }

const char *vorbis_error(long code)
{
  switch (code) {
  case OV_EREAD: return "read error";
  case OV_ENOTVORBIS: return "not Vorbis data";
  case OV_EVERSION: return "unknown Vorbis version";
  case OV_EBADHEADER: return "damaged Vorbis header";
  case OV_EFAULT: return "internal decoder fault";
  case OV_EBADLINK: return "damaged link in the stream";
  case OV_ENOSEEK: return "stream cannot be sought";
  case OV_EINVAL: return "invalid stream";
  case OV_EIMPL: return "feature not implemented";
  case OV_HOLE: return "gap in the stream";
  default: return "decoder error";
  }
}

/* Whether the part `link` has the first part's channels and rate. */
bool same_format(vorbis_state *st, decode_file *file, int link)
{
  vorbis_info *info = ov_info(&st->vf, link);
  return info && info->channels == file->chans && info->rate == file->srate;
}

int vorbis_open(decode_file *file)
{
  const char *name = file->name.c_str();
  vorbis_state *st = new vorbis_state;
  file->codec_state = st;
  FILE *f = fopen(name, "rb");
  if (!f) return mus_error(MUS_CANT_OPEN_FILE, "can't open %s: %s", name, strerror(errno));
  const int opened = ov_open_callbacks(f, &st->vf, nullptr, 0, OV_CALLBACKS_DEFAULT);
  if (opened != 0) {
    fclose(f);
    return mus_error(MUS_HEADER_READ_FAILED, "%s: Ogg Vorbis stream cannot be opened: %s", name, vorbis_error(opened));
  }
  st->open = true; /* from here on ov_clear closes the file */

  vorbis_info *info = ov_info(&st->vf, 0);
  if (!info) return mus_error(MUS_HEADER_READ_FAILED, "%s: Ogg Vorbis stream without stream information", name);
  if (decode_check_format(file, info->rate, info->channels) != 0) return -1;
  file->bits = 32;

  /* The links that keep the first one's format are read as one stream; the others are left out,
   * and said so. */
  if (decode_chain_walk(file, "Ogg Vorbis", "other channels or another rate", ov_seekable(&st->vf) ? ov_streams(&st->vf) : 1,
                        [st](int link) { return static_cast<long long>(ov_pcm_total(&st->vf, link)); },
                        [st, file](int link) { return same_format(st, file, link); }, st->links) != 0)
    return -1;

  vorbis_comment *tags = ov_comment(&st->vf, 0);
  if (tags)
    for (int i = 0; i < tags->comments; i++)
      if (tags->user_comments[i] && tags->comment_lengths[i] > 0)
        decode_add_tag(file, tags->user_comments[i], static_cast<size_t>(tags->comment_lengths[i]));
  return 0;
}

long vorbis_decode(decode_file *file)
{
  vorbis_state *st = state_of(file);
  if (!decode_reserve(file, PIECE)) {
    file->failure = "no memory";
    return -1;
  }
  for (;;) {
    float **pcm = nullptr;
    int link = 0;
    const long got = ov_read_float(&st->vf, &pcm, PIECE, &link);
    if (got == OV_HOLE) {
      decode_note_gap(file, &st->holes);
      continue;
    }
    if (got < 0) {
      file->failure = vorbis_error(got);
      return -1;
    }
    if (got == 0) return 0;
    /* A link of another format, left out (said at open). */
    if (!same_format(st, file, link)) continue;
    const int *order = decode_vorbis_order(file->chans);
    for (int c = 0; c < file->chans; c++) {
      const float *in = pcm[order ? order[c] : c];
      mus_float_t *out = decode_plane(file, c);
      for (long i = 0; i < got; i++) out[i] = decode_clamp(in[i]);
    }
    return got;
  }
}

int vorbis_seek(decode_file *file, mus_long_t frame)
{
  vorbis_state *st = state_of(file);
  const int done = ov_pcm_seek(&st->vf, decode_chain_frame(state_of(file)->links, frame));
  if (done != 0) {
    file->failure = vorbis_error(done);
    return -1;
  }
  return 0;
}

void vorbis_close(decode_file *file)
{
  vorbis_state *st = state_of(file);
  if (!st) return;
  if (st->open) ov_clear(&st->vf);
  delete st;
  file->codec_state = nullptr;
}

} // namespace

const decode_ops decode_vorbis_ops = {vorbis_open, vorbis_decode, vorbis_seek, vorbis_close};
