/* What the codecs of the decoding layer share: the open file's facts, the frames decoded but not
 * yet handed out, and each codec's four operations. */
#ifndef TRIVORN_DECODE_PRIVATE_H
#define TRIVORN_DECODE_PRIVATE_H

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "decode.h"

/* The most channels a stream may have: more than any of the codecs allows in a usable stream
 * (Vorbis and Opus stop at 255, FLAC at 8, MPEG at 2). */
enum { DECODE_MAX_CHANS = 255 };
/* Tags beyond this many bytes are left out of the comment. */
enum { DECODE_MAX_COMMENT = 64 * 1024 };

struct decode_ops {
  /* Opens the stream and sets chans, srate, framples, bits and the tags; 0, or mus_error's -1. */
  int (*open)(decode_file *file);
  /* Decodes the next piece of the stream into the pending frames: the frames added, 0 at the end
   * of the stream, -1 when the rest cannot be decoded (file->failure says why). */
  long (*decode)(decode_file *file);
  /* Moves the stream to frame; 0, or -1 with file->failure set. */
  int (*seek)(decode_file *file, mus_long_t frame);
  void (*close)(decode_file *file);
};

struct decode_file {
  int codec = DECODE_NONE;
  std::string name;
  const decode_ops *ops = nullptr;
  void *codec_state = nullptr;

  int chans = 0;
  int srate = 0;
  mus_long_t framples = 0;
  int bits = 0;
  std::string codec_label; /* the codec as the sample type names it, when more precise than its name */
  std::string sample_type_name;
  std::string comment;
  bool single_link = false; /* an Ogg stream of one link: FFmpeg may decode it (decode_open) */
  bool estimated = false;   /* framples is the container's estimate: reading finds the length */
  bool lossless = false;    /* integer samples of `bits` bits, named so in the sample type */
  std::string container;    /* the container's name, where the codec does not say it */
  int header_type = MUS_UNKNOWN_HEADER; /* the library's type for the file */

  /* Frames decoded and not yet handed out: channel c's at pending[c * capacity + i], for i from
   * pending_at to pending_frames - 1; or, when `interleaved` is set, the codec's own interleaved
   * floats (frame i's channel c at interleaved[i * chans + order[c]], order null: c), valid until
   * its next decode, widened and clamped only as they are handed out. */
  std::vector<mus_float_t> pending;
  long capacity = 0;
  const float *interleaved = nullptr;
  const int *interleaved_order = nullptr;
  long pending_frames = 0;
  long pending_at = 0;

  mus_long_t position = 0; /* the frame the next read starts at */
  mus_long_t decoded_to = 0; /* on a seek, the frame the codec's next decode would start at */
  bool ended = false;      /* nothing more comes from the stream */
  std::string failure;     /* why the stream could not be decoded further */
  bool reported = false;   /* a damaged stream is reported once */
};

/* Room for `frames` pending frames of every channel; false when the memory is not there. */
bool decode_reserve(decode_file *file, long frames);
/* Channel c's pending array. */
inline mus_float_t *decode_plane(decode_file *file, int c) { return file->pending.data() + static_cast<size_t>(c) * static_cast<size_t>(file->capacity); }

/* A float sample as a double inside [-1.0, 1.0): lossy codecs overshoot full scale a little,
 * and a damaged stream can give infinities or NaN (taken as 0.0). */
inline mus_float_t decode_clamp(float v)
{
  /* Without branches, so that loops of it become vector code: a NaN passes through both bounds
   * and fails the equality with itself. */
  const float top = 0.99999994f; /* the largest float below 1.0 */
  const float c = std::min(std::max(v, -1.0f), top);
  return v == v ? c : 0.0f;
}

/* Makes the interleaved float frames in the codec's own buffer (which must stay as it is until
 * the codec's next decode) the pending frames, as many as its decode returns; out channel c is the
 * stream's channel order[c] (null: the stream's order). Nothing is copied: decode_read widens and
 * clamps them straight into the caller's arrays. */
void decode_keep_interleaved(decode_file *file, const float *in, const int *order = nullptr);
/* A gap in the stream (a lost or damaged page) that the decoder goes on after: the first one is
 * reported; `gaps` counts them. */
void decode_note_gap(decode_file *file, int *gaps);

/* A link of a chained Ogg file: where its frames start among all the file's frames, how many it
 * has, and whether it keeps the first link's format. */
struct decode_chain_link {
  mus_long_t start, frames;
  bool kept;
};
/* Walks the `count` links of a chained Ogg stream (`what`: "Ogg Opus", "Ogg Vorbis"): each link's
 * frames (`frames_of`, negative where the library cannot tell: the walk ends there) and whether it
 * keeps the first link's format (`keeps`). The links that do are read as one stream; the others
 * are left out, and said so ("... links of the chained Ogg Opus stream have `differs` and are left
 * out"). Fills `links`, sets the file's frames and whether it is a single link; 0, or mus_error's
 * -1 for a length no stream can have. */
int decode_chain_walk(decode_file *file, const char *what, const char *differs, long count,
                      const std::function<long long(int link)> &frames_of, const std::function<bool(int link)> &keeps,
                      std::vector<decode_chain_link> &links);
/* Where frame `frame` of the links kept lies among all the file's frames. */
mus_long_t decode_chain_frame(const std::vector<decode_chain_link> &links, mus_long_t frame);

/* Appends a tag "NAME=value" (bytes as the stream has them) to the comment, up to its limit. */
void decode_add_tag(decode_file *file, const char *text, size_t length);
/* Rate and channels a stream may be read with; 0, or mus_error's -1 naming what is wrong. */
int decode_check_format(decode_file *file, long rate, long chans);

extern const decode_ops decode_flac_ops;
extern const decode_ops decode_ogg_flac_ops;
extern const decode_ops decode_vorbis_ops;
extern const decode_ops decode_opus_ops;
extern const decode_ops decode_mp3_ops;
/* FFmpeg's backend is a module of its own, loaded when a file needs it: decode_module.h. */

/* Vorbis's channel order (which Opus's multichannel mapping shares) as WAVE's: out channel c is
 * the stream's channel decode_vorbis_order(chans)[c]. Null for 1, 2 and 4 channels and beyond 8,
 * where the two orders agree or the streams name no speakers. */
const int *decode_vorbis_order(int chans);

#endif
