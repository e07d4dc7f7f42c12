/* FLAC, native or in Ogg, through libFLAC's stream decoder. Samples are integers of the stream's
 * bit depth b (4 to 32): each is scaled by 2^-(b-1), so a 16-bit FLAC gives exactly the doubles
 * of the same samples in a 16-bit WAVE file. */
#include "decode_private.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include <FLAC/stream_decoder.h>

namespace {

// Per-file decoder state, kept in file->codec_state from flac_open_as until flac_close; the
// libFLAC callbacks reach it through the decode_file passed as their client pointer.
struct flac_state {
  FLAC__StreamDecoder *decoder = nullptr;
  // Only the first STREAMINFO block sets the file's rate, channels, depth and length; any later
  // one is ignored.
  bool have_info = false;
  long written = 0;     /* frames the last write put in the pending arrays */
  std::string damage;   /* the first damage the decoder met since it was last reported */
};

flac_state *state_of(decode_file *file) { return static_cast<flac_state *>(file->codec_state); }

// libFLAC calls this once for each decoded frame, from process_single and from seek_absolute, and
// it converts the frame into the planes reserved for it. An abort leaves its reason in
// file->failure, which flac_decode and flac_seek then keep.
FLAC__StreamDecoderWriteStatus on_write(const FLAC__StreamDecoder *, const FLAC__Frame *frame,
                                        const FLAC__int32 *const buffer[], void *client)
{
  decode_file *file = static_cast<decode_file *>(client);
  flac_state *st = state_of(file);
  const unsigned n = frame->header.blocksize, chans = frame->header.channels, bits = frame->header.bits_per_sample;
  // The planes are laid out for file->chans channels, so a frame with a different channel count
  // cannot be stored.
  if (static_cast<int>(chans) != file->chans || bits < 4 || bits > 32) {
    file->failure = "a frame of " + std::to_string(chans) + " channels of " + std::to_string(bits) +
                    " bits in a stream of " + std::to_string(file->chans) + " channels";
    return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
  }
  if (!decode_reserve(file, static_cast<long>(n))) {
    file->failure = "no memory for a frame of " + std::to_string(n) + " samples";
    return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
  }
  /* Each frame states its own depth; a damaged one could hold samples beyond it: clamped. */
  const double scale = std::ldexp(1.0, -static_cast<int>(bits - 1));
  // With 16 bits the scale is 2^-15, so -32768 gives -1.0 and 32767 gives 32767/32768, which is
  // top, the largest value at that depth.
  const double top = 1.0 - scale;
  for (unsigned c = 0; c < chans; c++) {
    const FLAC__int32 *in = buffer[c];
    mus_float_t *out = decode_plane(file, static_cast<int>(c));
    for (unsigned i = 0; i < n; i++) out[i] = std::min(std::max(in[i] * scale, -1.0), top);
  }
  // Set only after every channel is filled, so a count above zero always means a whole frame is
  // waiting.
  st->written = static_cast<long>(n);
  return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

// STREAMINFO always reaches this callback, but Vorbis comments reach it only because flac_open_as
// asks for them before init.
void on_metadata(const FLAC__StreamDecoder *, const FLAC__StreamMetadata *metadata, void *client)
{
  decode_file *file = static_cast<decode_file *>(client);
  flac_state *st = state_of(file);
  if (metadata->type == FLAC__METADATA_TYPE_STREAMINFO && !st->have_info) {
    const FLAC__StreamMetadata_StreamInfo &info = metadata->data.stream_info;
    st->have_info = true;
    file->srate = static_cast<int>(info.sample_rate);
    file->chans = static_cast<int>(info.channels);
    file->bits = static_cast<int>(info.bits_per_sample);
    file->framples = static_cast<mus_long_t>(info.total_samples);
  } else if (metadata->type == FLAC__METADATA_TYPE_VORBIS_COMMENT) {
    const FLAC__StreamMetadata_VorbisComment &vc = metadata->data.vorbis_comment;
    for (FLAC__uint32 i = 0; i < vc.num_comments; i++)
      decode_add_tag(file, reinterpret_cast<const char *>(vc.comments[i].entry), vc.comments[i].length);
  }
}

// Only the first error message is kept until report_damage clears it, so a run of errors yields a
// single report.
void on_error(const FLAC__StreamDecoder *, FLAC__StreamDecoderErrorStatus status, void *client)
{
  flac_state *st = state_of(static_cast<decode_file *>(client));
  if (st->damage.empty()) st->damage = FLAC__StreamDecoderErrorStatusString[status];
}

/* Damage the decoder passed over (it goes on at the next frame it can read): said once per stretch. */
void report_damage(decode_file *file)
{
  flac_state *st = state_of(file);
  if (st->damage.empty()) return;
  mus_error(MUS_READ_ERROR, "%s: FLAC stream damaged near frame %lld (%s); decoding goes on", file->name.c_str(),
            static_cast<long long>(file->position), st->damage.c_str());
  st->damage.clear();
}

std::string state_text(flac_state *st)
{
  return FLAC__StreamDecoderStateString[FLAC__stream_decoder_get_state(st->decoder)];
}

// Returns the frames of one decoded FLAC frame, 0 at the end of the stream, or -1 on failure. It
// loops because process_single can use up a metadata block or a damaged stretch without writing
// any audio.
long flac_decode(decode_file *file)
{
  flac_state *st = state_of(file);
  st->written = 0;
  for (;;) {
    const bool going = FLAC__stream_decoder_process_single(st->decoder);
    report_damage(file);
    // This is checked before the state, so the samples of the last frame are returned even when
    // the same call also reached the end of the stream.
    if (st->written > 0) return st->written;
    const FLAC__StreamDecoderState state = FLAC__stream_decoder_get_state(st->decoder);
    if (state == FLAC__STREAM_DECODER_END_OF_STREAM) return 0;
    if (!going || state == FLAC__STREAM_DECODER_ABORTED || state == FLAC__STREAM_DECODER_MEMORY_ALLOCATION_ERROR) {
      if (file->failure.empty()) file->failure = state_text(st);
      return -1;
    }
  }
}

// Returns 0 on success, in which case the frame that holds the target is already pending, or -1
// with file->failure set.
int flac_seek(decode_file *file, mus_long_t frame)
{
  flac_state *st = state_of(file);
  // Cleared so that a seek that writes nothing leaves no pending frames from an earlier read.
  st->written = 0;
  /* The decoder hands over the frame that holds the target, starting at the target. */
  if (!FLAC__stream_decoder_seek_absolute(st->decoder, static_cast<FLAC__uint64>(frame))) {
    if (file->failure.empty()) file->failure = state_text(st);
    // libFLAC leaves a failed seek in a state that has to be flushed or reset before decoding can
    // continue.
    FLAC__stream_decoder_flush(st->decoder);
    return -1;
  }
  file->pending_frames = st->written;
  file->pending_at = 0;
  return 0;
}

// On failure this returns mus_error's result and leaves the half-built state in codec_state, for
// flac_close to free.
int flac_open_as(decode_file *file, bool in_ogg)
{
  const char *name = file->name.c_str();
  flac_state *st = new flac_state;
  file->codec_state = st;
  st->decoder = FLAC__stream_decoder_new();
  if (!st->decoder) return mus_error(MUS_MEMORY_ALLOCATION_FAILED, "%s: no memory for a FLAC decoder", name);
  FLAC__stream_decoder_set_metadata_respond(st->decoder, FLAC__METADATA_TYPE_VORBIS_COMMENT);

  // Cleared so that the message shows the error from this open, or EIO if the library set none.
  errno = 0;
  const FLAC__StreamDecoderInitStatus init =
      in_ogg ? FLAC__stream_decoder_init_ogg_file(st->decoder, name, on_write, on_metadata, on_error, file)
             : FLAC__stream_decoder_init_file(st->decoder, name, on_write, on_metadata, on_error, file);
  if (init == FLAC__STREAM_DECODER_INIT_STATUS_ERROR_OPENING_FILE)
    return mus_error(MUS_CANT_OPEN_FILE, "can't open %s: %s", name, strerror(errno ? errno : EIO));
  if (init != FLAC__STREAM_DECODER_INIT_STATUS_OK)
    return mus_error(MUS_CANT_OPEN_FILE, "%s: FLAC decoder: %s", name, FLAC__StreamDecoderInitStatusString[init]);

  // Decoding stops before the first audio frame, with have_info and the tags already set.
  const bool read = FLAC__stream_decoder_process_until_end_of_metadata(st->decoder);
  if (!read || !st->have_info) {
    const std::string why = st->damage.empty() ? state_text(st) : st->damage;
    return mus_error(MUS_HEADER_READ_FAILED, "%s: FLAC stream without readable stream information (%s)", name, why.c_str());
  }
  // Errors met while reading the metadata are dropped, so they are not reported later as damage to
  // the audio.
  st->damage.clear();
  if (file->bits < 4 || file->bits > 32)
    return mus_error(MUS_UNKNOWN_SAMPLE_TYPE, "%s: FLAC stream of %d-bit samples", name, file->bits);
  if (decode_check_format(file, file->srate, file->chans) != 0) return -1;

  // Zero means STREAMINFO gave no total sample count.
  if (file->framples == 0) {
    /* The length is not stated (a stream written as it was made): counted from the frame
     * headers, which the decoder reads without decoding the samples. */
    mus_long_t frames = 0;
    while (FLAC__stream_decoder_skip_single_frame(st->decoder)) {
      const FLAC__StreamDecoderState state = FLAC__stream_decoder_get_state(st->decoder);
      if (state == FLAC__STREAM_DECODER_END_OF_STREAM || state == FLAC__STREAM_DECODER_ABORTED) break;
      // The block size is added only when the decoder's state shows that it actually read a frame
      // header.
      if (state == FLAC__STREAM_DECODER_READ_FRAME || state == FLAC__STREAM_DECODER_SEARCH_FOR_FRAME_SYNC)
        frames += FLAC__stream_decoder_get_blocksize(st->decoder);
    }
    // Damage met during the count is dropped here; decoding reports it again when it reaches that
    // stretch.
    st->damage.clear();
    file->framples = frames;
    // Seeking back to 0 decodes the first frame through on_write, and the following lines pass
    // that frame on as pending. With no frames there is no seek, written stays 0, and nothing is
    // pending.
    if (frames > 0 && !FLAC__stream_decoder_seek_absolute(st->decoder, 0))
      return mus_error(MUS_READ_ERROR, "%s: FLAC stream cannot be read again from its start", name);
    file->pending_frames = st->written;
    file->pending_at = 0;
  }
  return 0;
}

int flac_open(decode_file *file) { return flac_open_as(file, false); }
int ogg_flac_open(decode_file *file) { return flac_open_as(file, true); }

// Also takes a file whose open failed partway, when the state or the decoder may be null.
void flac_close(decode_file *file)
{
  flac_state *st = state_of(file);
  if (!st) return;
  if (st->decoder) {
    FLAC__stream_decoder_finish(st->decoder);
    FLAC__stream_decoder_delete(st->decoder);
  }
  delete st;
  file->codec_state = nullptr;
}

} // namespace

const decode_ops decode_flac_ops = {flac_open, flac_decode, flac_seek, flac_close};
// Native FLAC and Ogg FLAC use the same functions for everything except opening.
const decode_ops decode_ogg_flac_ops = {ogg_flac_open, flac_decode, flac_seek, flac_close};
