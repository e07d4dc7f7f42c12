/* Every other compressed sound through FFmpeg's libraries: AAC in .m4a and .mp4 and ADTS, ALAC,
 * WMA, AC-3 and E-AC-3, the sound track of a video (.mp4, .mkv, .webm), and whatever else
 * libavformat recognises and libavcodec decodes. The first audio stream of the file is read
 * (the one FFmpeg itself would choose when a file holds several).
 *
 * Samples come out of the decoder in its own sample format; integer formats are scaled by
 * 2^-(bits-1) as the library scales PCM (so ALAC gives exactly its source WAVE's doubles), float
 * formats are widened and clamped like the other lossy codecs. Channels are handed out in WAVE's
 * order (front left, front right, centre, LFE, back left, back right, ...), which is FFmpeg's
 * own native order; a stream with a custom order is sorted into it.
 *
 * The length: the container's where it counts frames exactly (MP4's sample tables and edit list,
 * the encoder's priming and padding left out); for WMA 1 and 2 in ASF, from the packets' time
 * stamps and a little decoding at each end of the stream (wma_frames); elsewhere (ADTS, raw AC-3,
 * Matroska, whose lengths are estimates or milliseconds, and any WMA file whose stamps cannot be
 * trusted) the stream is decoded once at open and its frames counted. */
#include "decode_module.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>
#include <vector>

#include <sys/stat.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
}

namespace {

/* Frames decoded before the asked one after a seek: enough for every codec's overlap to settle
 * (AAC 2048, AC-3 256, WMA 4096, Opus 3840 at most). */
enum { SEEK_PREROLL = 8192 };

struct ffmpeg_state {
  AVFormatContext *format = nullptr;
  AVCodecContext *codec = nullptr;
  AVPacket *packet = nullptr;
  AVFrame *frame = nullptr;
  int stream = -1;
  int order[DECODE_MAX_CHANS]; /* out channel c is the decoder's channel order[c] */
  bool draining = false;
  int64_t first_pts = AV_NOPTS_VALUE; /* the first frame's time stamp: frame 0 */
  mus_long_t skip = 0;                /* frames still to be dropped before the asked one (a seek) */
  int damaged = 0;                    /* packets that would not decode */
  mus_long_t counted = -1;            /* while the frames are counted at open: how many so far */
  bool known = false;                 /* the codec's own library has read the headers */
  bool held = false;                  /* `frame` holds the first decoded frame, not yet handed on */
  int opened_chans = 0;               /* the channels the decoder's parameters state at its first opening */
  int64_t fed_pts = AV_NOPTS_VALUE;   /* the time stamp and size of the last packet sent to the decoder */
  int fed_size = 0;
};

ffmpeg_state *state_of(decode_file *file) { return static_cast<ffmpeg_state *>(file->codec_state); }

const char *label(const decode_file *file) { return file->codec_label.empty() ? decode_codec_name(file->codec) : file->codec_label.c_str(); }

/* Where decoding is, for a message: while the frames are counted at open, as far as they go. */
long long where(const decode_file *file, const ffmpeg_state *st) { return st->counted >= 0 ? st->counted : file->position; }

std::string av_text(int code)
{
  char text[AV_ERROR_MAX_STRING_SIZE] = {0};
  av_strerror(code, text, sizeof text);
  return text;
}

/* FFmpeg's log goes nowhere: the decoding layer says what is wrong through mus_error. */
void quiet_log()
{
  static bool done = false;
  if (!done) {
    av_log_set_level(AV_LOG_QUIET);
    done = true;
  }
}

/* The codec's name as the info text shows it. */
std::string codec_label(const AVCodecParameters *par)
{
  switch (par->codec_id) {
  case AV_CODEC_ID_AAC: return "AAC";
  case AV_CODEC_ID_AAC_LATM: return "AAC (LATM)";
  case AV_CODEC_ID_ALAC: return "ALAC";
  case AV_CODEC_ID_AC3: return "AC-3";
  case AV_CODEC_ID_EAC3: return "E-AC-3";
  case AV_CODEC_ID_DTS: return "DTS";
  case AV_CODEC_ID_WMAV1: return "WMA 1";
  case AV_CODEC_ID_WMAV2: return "WMA 2";
  case AV_CODEC_ID_WMAPRO: return "WMA Pro";
  case AV_CODEC_ID_WMALOSSLESS: return "WMA Lossless";
  case AV_CODEC_ID_WMAVOICE: return "WMA Voice";
  case AV_CODEC_ID_VORBIS: return "Vorbis";
  case AV_CODEC_ID_OPUS: return "Opus";
  case AV_CODEC_ID_FLAC: return "FLAC";
  case AV_CODEC_ID_MP3: return "MPEG layer 3";
  case AV_CODEC_ID_MP2: return "MPEG layer 2";
  case AV_CODEC_ID_MP1: return "MPEG layer 1";
  default: break;
  }
  const AVCodecDescriptor *d = avcodec_descriptor_get(par->codec_id);
  return d ? (d->long_name ? d->long_name : d->name) : "unknown codec";
}

bool integer_format(int format)
{
  switch (format) {
  case AV_SAMPLE_FMT_U8: case AV_SAMPLE_FMT_U8P:
  case AV_SAMPLE_FMT_S16: case AV_SAMPLE_FMT_S16P:
  case AV_SAMPLE_FMT_S32: case AV_SAMPLE_FMT_S32P:
  case AV_SAMPLE_FMT_S64: case AV_SAMPLE_FMT_S64P: return true;
  default: return false;
  }
}

/* Opens the container, finds its audio stream and (unless `probe`) opens its decoder; 0, or -1
 * after mus_error when `say` is true (a probe, or a codec handing over, asks quietly). */
int open_stream(ffmpeg_state *st, const char *name, bool say, bool probe, bool known = false)
{
  quiet_log();
  int err = avformat_open_input(&st->format, name, nullptr, nullptr);
  if (err < 0) {
    st->format = nullptr;
    if (!say) return -1;
    if (err == AVERROR(ENOENT) || err == AVERROR(EACCES)) return mus_error(MUS_CANT_OPEN_FILE, "can't open %s: %s", name, av_text(err).c_str());
    return mus_error(MUS_HEADER_READ_FAILED, "%s: not a sound file FFmpeg can read: %s", name, av_text(err).c_str());
  }
  /* A damaged file must not make the probe read for long: a few seconds of packets at most. */
  st->format->probesize = 5 << 20;
  st->format->max_analyze_duration = 10 * AV_TIME_BASE;
  /* An Ogg stream whose codec's own library has read its headers needs no search: the demuxer
   * has read the same headers. */
  err = known ? 0 : avformat_find_stream_info(st->format, nullptr);
  if (err < 0) return say ? mus_error(MUS_HEADER_READ_FAILED, "%s: no streams found: %s", name, av_text(err).c_str()) : -1;
  const AVCodec *decoder = nullptr;
  st->stream = av_find_best_stream(st->format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
  if (st->stream < 0 || !decoder) {
    if (!say) return -1;
    if (st->stream == AVERROR_DECODER_NOT_FOUND)
      return mus_error(MUS_UNKNOWN_SAMPLE_TYPE, "%s: no decoder for its sound", name);
    return mus_error(MUS_HEADER_READ_FAILED, "%s: no sound in this file", name);
  }
  if (probe) return 0;
  st->codec = avcodec_alloc_context3(decoder);
  if (!st->codec) return say ? mus_error(MUS_MEMORY_ALLOCATION_FAILED, "%s: no memory for the decoder", name) : -1;
  AVStream *stream = st->format->streams[st->stream];
  if (avcodec_parameters_to_context(st->codec, stream->codecpar) < 0)
    return say ? mus_error(MUS_HEADER_READ_FAILED, "%s: the sound's parameters are refused by its decoder", name) : -1;
  st->codec->pkt_timebase = stream->time_base;
  /* One thread: the window decodes on a worker of its own, and a second thread per file costs more
   * than it gives for sound. */
  st->codec->thread_count = 1;
  err = avcodec_open2(st->codec, decoder, nullptr);
  if (err < 0) return say ? mus_error(MUS_UNKNOWN_SAMPLE_TYPE, "%s: %s cannot be decoded: %s", name, codec_label(stream->codecpar).c_str(), av_text(err).c_str()) : -1;
  st->packet = av_packet_alloc();
  st->frame = av_frame_alloc();
  if (!st->packet || !st->frame) return say ? mus_error(MUS_MEMORY_ALLOCATION_FAILED, "%s: no memory for the decoder", name) : -1;
  /* Only the chosen stream's packets are wanted. */
  for (unsigned i = 0; i < st->format->nb_streams; i++)
    if (static_cast<int>(i) != st->stream) st->format->streams[i]->discard = AVDISCARD_ALL;
  return 0;
}

/* WAVE's order: channels of a custom-ordered layout sorted by their speaker positions (which
 * FFmpeg numbers in WAVE's order); a native layout is in that order already. */
void set_order(ffmpeg_state *st, int chans)
{
  for (int c = 0; c < chans; c++) st->order[c] = c;
  const AVChannelLayout &layout = st->codec->ch_layout;
  if (layout.order != AV_CHANNEL_ORDER_CUSTOM || layout.nb_channels != chans) return;
  std::stable_sort(st->order, st->order + chans, [&](int a, int b) {
    return static_cast<unsigned>(layout.u.map[a].id) < static_cast<unsigned>(layout.u.map[b].id);
  });
}

void read_tags(decode_file *file, const AVDictionary *tags)
{
  const AVDictionaryEntry *e = nullptr;
  while ((e = av_dict_get(tags, "", e, AV_DICT_IGNORE_SUFFIX))) {
    if (!e->key || !e->value || !*e->value) continue;
    std::string key = e->key;
    for (char &ch : key) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
    if (key == "ENCODER" || key == "MAJOR_BRAND" || key == "MINOR_VERSION" || key == "COMPATIBLE_BRANDS" ||
        key == "HANDLER_NAME" || key == "VENDOR_ID" || key == "CREATION_TIME")
      continue;
    if (key == "LANGUAGE" || key == "DURATION") continue;
    if (key == "DAY") key = "DATE";
    const std::string tag = key + "=" + e->value;
    decode_add_tag(file, tag.data(), tag.size());
  }
}

/* Sends the next packet of the stream to the decoder: 1 sent, 0 at the end of the file (the
 * decoder then drains), -1 when the file cannot be read further (failure set). */
int feed(decode_file *file, ffmpeg_state *st)
{
  for (;;) {
    const int err = av_read_frame(st->format, st->packet);
    if (err == AVERROR_EOF || (err < 0 && avio_feof(st->format->pb))) {
      avcodec_send_packet(st->codec, nullptr);
      st->draining = true;
      return 0;
    }
    if (err < 0) {
      file->failure = av_text(err);
      return -1;
    }
    if (st->packet->stream_index != st->stream) {
      av_packet_unref(st->packet);
      continue;
    }
    const int sent = avcodec_send_packet(st->codec, st->packet);
    st->fed_pts = st->packet->pts;
    st->fed_size = st->packet->size;
    av_packet_unref(st->packet);
    if (sent < 0 && sent != AVERROR(EAGAIN)) {
      /* A damaged packet: its frames are lost, the next ones decode. */
      if (st->damaged++ == 0)
        mus_error(MUS_READ_ERROR, "%s: %s stream damaged near frame %lld; decoding goes on", file->name.c_str(),
                  label(file), where(file, st));
      continue;
    }
    return 1;
  }
}

/* The next decoded frame into st->frame: 1, 0 at the end, -1 when decoding cannot go on. */
int next_frame(decode_file *file, ffmpeg_state *st)
{
  if (st->held) {
    st->held = false;
    return 1;
  }
  for (;;) {
    const int got = avcodec_receive_frame(st->codec, st->frame);
    if (got == 0) {
      /* (Until the first frame has told the format, chans is 0: any frame is taken.) */
      if (file->chans != 0 && (st->frame->ch_layout.nb_channels != file->chans || st->frame->sample_rate != file->srate)) {
        /* A later part with other channels or another rate (a chained stream): left out, and said. */
        if (st->damaged++ == 0)
          mus_error(MUS_READ_ERROR, "%s: a part of the %s stream with %d channels at %d Hz is left out", file->name.c_str(),
                    label(file), st->frame->ch_layout.nb_channels, st->frame->sample_rate);
        av_frame_unref(st->frame);
        continue;
      }
      return 1;
    }
    if (got == AVERROR_EOF) return 0;
    if (got == AVERROR(EAGAIN)) {
      if (st->draining) return 0;
      const int fed = feed(file, st);
      if (fed < 0) return -1;
      continue;
    }
    /* A frame the decoder refused: the stream goes on after it. */
    if (st->damaged++ == 0)
      mus_error(MUS_READ_ERROR, "%s: %s stream damaged near frame %lld; decoding goes on", file->name.c_str(),
                label(file), where(file, st));
    if (st->damaged > 1000) {
      file->failure = av_text(got);
      return -1;
    }
  }
}

/* Frames from..from+n of the decoded frame, each sample made a double by `sample`, into the
 * pending arrays in WAVE's channel order. */
template <typename T, typename Sample>
void convert(decode_file *file, ffmpeg_state *st, const AVFrame *fr, long from, long n, bool planar, Sample sample)
{
  const int chans = file->chans;
  for (int c = 0; c < chans; c++) {
    const int src = st->order[c];
    mus_float_t *out = decode_plane(file, c);
    if (planar) {
      const T *in = reinterpret_cast<const T *>(fr->extended_data[src]) + from;
      for (long i = 0; i < n; i++) out[i] = sample(in[i]);
    } else {
      const T *in = reinterpret_cast<const T *>(fr->extended_data[0]) + from * chans + src;
      for (long i = 0; i < n; i++) out[i] = sample(in[static_cast<size_t>(i) * static_cast<size_t>(chans)]);
    }
  }
}

/* Integer samples scaled as the library scales PCM: (v - offset) * scale. */
template <typename T>
void convert_integer(decode_file *file, ffmpeg_state *st, const AVFrame *fr, long from, long n, bool planar, double scale, double offset)
{
  convert<T>(file, st, fr, from, n, planar, [scale, offset](T v) { return (static_cast<double>(v) - offset) * scale; });
}

/* Float samples widened and clamped like the other lossy codecs'. */
template <typename T>
void convert_float(decode_file *file, ffmpeg_state *st, const AVFrame *fr, long from, long n, bool planar)
{
  convert<T>(file, st, fr, from, n, planar, [](T v) { return decode_clamp(static_cast<float>(v)); });
}

/* Frames from..from+n of the decoded frame as the pending frames; false for a sample format
 * this layer does not know. */
bool store(decode_file *file, ffmpeg_state *st, const AVFrame *fr, long from, long n)
{
  const int fmt = fr->format;
  const bool planar = av_sample_fmt_is_planar(static_cast<AVSampleFormat>(fmt)) != 0;
  /* Integer samples scaled as the library scales PCM by the width of their words: a 24-bit
   * stream in 32-bit words (ALAC's) sits in their top bits, so the scale is the same either way. */
  switch (av_get_packed_sample_fmt(static_cast<AVSampleFormat>(fmt))) {
  case AV_SAMPLE_FMT_U8: convert_integer<uint8_t>(file, st, fr, from, n, planar, 1.0 / 128, 128); return true;
  case AV_SAMPLE_FMT_S16: convert_integer<int16_t>(file, st, fr, from, n, planar, 1.0 / 32768, 0); return true;
  case AV_SAMPLE_FMT_S32: convert_integer<int32_t>(file, st, fr, from, n, planar, 1.0 / 2147483648.0, 0); return true;
  case AV_SAMPLE_FMT_S64: convert_integer<int64_t>(file, st, fr, from, n, planar, 1.0 / 9223372036854775808.0, 0); return true;
  case AV_SAMPLE_FMT_FLT: convert_float<float>(file, st, fr, from, n, planar); return true;
  case AV_SAMPLE_FMT_DBL: convert_float<double>(file, st, fr, from, n, planar); return true;
  default: return false;
  }
}

/* The frame index of a decoded frame, from its time stamp; false when it has none. */
bool index_of(decode_file *file, ffmpeg_state *st, const AVFrame *fr, mus_long_t *index)
{
  const int64_t pts = fr->pts != AV_NOPTS_VALUE ? fr->pts : fr->best_effort_timestamp;
  if (pts == AV_NOPTS_VALUE || st->first_pts == AV_NOPTS_VALUE) return false;
  const AVRational tb = st->format->streams[st->stream]->time_base;
  *index = av_rescale_q_rnd(pts - st->first_pts, tb, AVRational{1, file->srate}, static_cast<AVRounding>(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
  return true;
}

long ffmpeg_decode(decode_file *file)
{
  ffmpeg_state *st = state_of(file);
  for (;;) {
    const int got = next_frame(file, st);
    if (got <= 0) return got;
    long n = st->frame->nb_samples, from = 0;
    if (st->skip > 0) {
      from = static_cast<long>(std::min<mus_long_t>(st->skip, n));
      st->skip -= from;
      n -= from;
    }
    if (n <= 0) {
      av_frame_unref(st->frame);
      continue;
    }
    if (!decode_reserve(file, n)) {
      file->failure = "no memory";
      return -1;
    }
    const bool known = store(file, st, st->frame, from, n);
    av_frame_unref(st->frame);
    if (!known) {
      file->failure = "samples in a format this reader does not know";
      return -1;
    }
    return n;
  }
}

void release(ffmpeg_state *st)
{
  st->held = false;
  av_frame_free(&st->frame);
  av_packet_free(&st->packet);
  avcodec_free_context(&st->codec);
  avformat_close_input(&st->format);
}

/* Back to the first frame of the stream, exactly as after opening: the file is opened anew. A
 * seek to the start would not do, since a demuxer may then skip the packets that only prime the
 * decoder (an MP4's first AAC packet), whose overlap the first frames need. */
int rewind_stream(decode_file *file, ffmpeg_state *st)
{
  release(st);
  st->draining = false;
  st->skip = 0;
  if (open_stream(st, file->name.c_str(), false, false, st->known) != 0 || st->codec->ch_layout.nb_channels != st->opened_chans) {
    file->failure = "the file cannot be opened again";
    return -1;
  }
  return 0;
}

/* Decodes the first frame after a seek and places the stream at `frame` by its time stamp: 1
 * placed, 0 when the time stamp is missing or lies after `frame`, -1 on failure. */
int place(decode_file *file, ffmpeg_state *st, mus_long_t frame)
{
  st->skip = 0;
  const int got = next_frame(file, st);
  if (got <= 0) return got;
  mus_long_t at = 0;
  /* The first frame after a seek lacks what overlaps it from before: it is only a start when the
   * frame asked for lies beyond it. */
  if (!index_of(file, st, st->frame, &at) || at > frame || frame - at < st->frame->nb_samples) {
    av_frame_unref(st->frame);
    return 0;
  }
  /* The frame just decoded is kept back when the one asked for lies in it. (A frame before the
   * stream's start, as after going back to an Opus stream's first page, counts from below 0.) */
  const long n = st->frame->nb_samples;
  const mus_long_t drop = frame - at;
  if (drop < n) {
    const long keep = n - static_cast<long>(drop);
    const bool stored = decode_reserve(file, keep) && store(file, st, st->frame, static_cast<long>(drop), keep);
    av_frame_unref(st->frame);
    if (!stored) {
      file->failure = "no memory";
      return -1;
    }
    file->pending_frames = keep;
    file->pending_at = 0;
    return 1;
  }
  av_frame_unref(st->frame);
  st->skip = drop - n;
  return 1;
}

int ffmpeg_seek(decode_file *file, mus_long_t frame)
{
  ffmpeg_state *st = state_of(file);
  /* Ahead and near: decode on. */
  if (frame >= file->decoded_to && frame - file->decoded_to <= SEEK_PREROLL * 4 && !file->ended) {
    st->skip += frame - file->decoded_to;
    return 0;
  }
  /* By time stamp, a little before the frame asked for, then decode up to it; the time stamps of
   * the frames that come say where the decoder is. Only where they count single frames: in
   * milliseconds (ASF, Matroska) they would place the stream a few frames off. */
  AVStream *stream = st->format->streams[st->stream];
  const bool exact = stream->time_base.num == 1 && stream->time_base.den >= file->srate;
  if (exact && st->first_pts != AV_NOPTS_VALUE && frame > SEEK_PREROLL) {
    const int64_t ts = st->first_pts + av_rescale_q(frame - SEEK_PREROLL, AVRational{1, file->srate}, stream->time_base);
    if (av_seek_frame(st->format, st->stream, ts, AVSEEK_FLAG_BACKWARD) >= 0) {
      if (st->held) av_frame_unref(st->frame);
      st->held = false;
      avcodec_flush_buffers(st->codec);
      st->draining = false;
      const int placed = place(file, st, frame);
      if (placed != 0) return placed > 0 ? 0 : -1;
    }
  }
  /* From the start, every frame counted. */
  if (rewind_stream(file, st) != 0) return -1;
  st->skip = frame;
  return 0;
}

/* Decodes on from where the decoder is to the end of the stream, adding each frame's length to
 * `total` (kept in st->counted for a message on the way): the total, or -1 when decoding cannot go
 * on (failure set). */
int64_t count_on(decode_file *file, ffmpeg_state *st, int64_t total)
{
  int got;
  st->counted = total;
  while ((got = next_frame(file, st)) > 0) {
    total += st->frame->nb_samples;
    st->counted = total;
    av_frame_unref(st->frame);
  }
  return got < 0 ? -1 : total;
}

/* Counts the stream's frames by decoding it once (no conversion), exactly as reading will: the
 * decoder's priming and the trims the packets carry are applied by the decoder itself, where
 * packet durations would be rough (ASF's, Matroska's Vorbis). A bare stream of fixed frames is
 * counted from its packets. */
mus_long_t count_frames(decode_file *file, ffmpeg_state *st)
{
  int64_t total = 0;
  /* A bare stream of fixed-size codec frames (ADTS AAC, AC-3, E-AC-3, DTS) states every frame's
   * length in its header: its packets are counted without decoding, at a fraction of the cost. */
  static const char *const bare[] = {"aac", "ac3", "eac3", "dts"};
  const bool fixed = std::any_of(std::begin(bare), std::end(bare), [&](const char *n) { return strcmp(st->format->iformat->name, n) == 0; });
  if (fixed) {
    /* From the first packet: the decoder has already taken those of its first frame. */
    if (rewind_stream(file, st) != 0) return -1;
    const AVRational tb = st->format->streams[st->stream]->time_base;
    while (av_read_frame(st->format, st->packet) >= 0) {
      if (st->packet->stream_index == st->stream && st->packet->duration > 0 && total < INT64_MAX / 4)
        total += av_rescale_q(st->packet->duration, tb, AVRational{1, file->srate});
      av_packet_unref(st->packet);
    }
    total -= st->format->streams[st->stream]->codecpar->initial_padding;
    if (rewind_stream(file, st) != 0) return -1;
    return total > 0 ? total : 0;
  }
  total = count_on(file, st, 0);
  st->counted = -1;
  if (total < 0 || rewind_stream(file, st) != 0) return -1;
  return total;
}

/* The frames an ASF file (WMA) states its sound lasts: its File Properties' play duration less
 * the preroll, which the file keeps from when it was complete. -1 when it is not ASF, states no
 * length (a broadcast) or cannot be read. FFmpeg takes the length from the bit rate as soon as the
 * file is shorter than the size its header states, so a file cut short is found here. */
int64_t asf_stated_frames(const char *name, int rate)
{
  static const unsigned char header[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11, 0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
  static const unsigned char properties[16] = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11, 0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
  unsigned char b[1 << 14];
  FILE *f = fopen(name, "rb");
  if (!f) return -1;
  const size_t n = fread(b, 1, sizeof b, f);
  fclose(f);
  const auto le64 = [&](size_t at) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; i--) v = v << 8 | b[at + static_cast<size_t>(i)];
    return v;
  };
  if (n < 30 || memcmp(b, header, 16) != 0) return -1;
  /* The header's objects follow its 30 bytes: a GUID and a 64-bit size each. */
  for (size_t at = 30; at + 24 <= n;) {
    const uint64_t size = le64(at + 16);
    if (size < 24 || size > n - at) return -1;
    if (memcmp(b + at, properties, 16) == 0) {
      if (size < 104) return -1;
      const uint64_t play = le64(at + 64), preroll = le64(at + 80);
      const bool broadcast = b[at + 88] & 1;
      if (broadcast || rate < 1 || play / 10000 <= preroll) return -1;
      const uint64_t ms = play / 10000 - preroll;
      if (ms > (UINT64_C(1) << 62) / static_cast<uint64_t>(rate)) return -1;
      return static_cast<int64_t>(ms * static_cast<uint64_t>(rate) / 1000);
    }
    at += static_cast<size_t>(size);
  }
  return -1;
}

/* The length of one WMA 1 or 2 codec frame at a rate, as the codec fixes it (512, 1024 or 2048
 * frames, about 23 to 64 ms); 0 for every other codec. */
long wma_frame_length(AVCodecID codec, int rate)
{
  if (codec != AV_CODEC_ID_WMAV1 && codec != AV_CODEC_ID_WMAV2) return 0;
  if (rate <= 16000) return 512;
  if (rate <= 22050 || (rate <= 32000 && codec == AV_CODEC_ID_WMAV1)) return 1024;
  return 2048;
}

/* Whether an ASF file's packets, from the one last sent to the decoder to the end, keep time with
 * their bytes: a WMA stream has a constant bit rate, so each packet's time stamp lies on the line
 * from the first packet's to the last's, drawn through the bytes before it, within `slack` (a
 * frame or so: the bit reservoir's and the milliseconds' rounding). A gap in the stream (packets
 * lost in a capture) or a time stamp out of place leaves that line by more. The packets are only
 * read, not decoded. */
bool asf_packets_steady(ffmpeg_state *st, int64_t slack)
{
  struct mark {
    int64_t pts, bytes;
  };
  std::vector<mark> marks{mark{st->fed_pts, 0}};
  int64_t bytes = st->fed_size;
  if (st->fed_pts == AV_NOPTS_VALUE) return false;
  while (av_read_frame(st->format, st->packet) >= 0) {
    const int64_t pts = st->packet->pts;
    const bool ours = st->packet->stream_index == st->stream;
    const int size = st->packet->size;
    av_packet_unref(st->packet);
    if (!ours) continue;
    /* (Past a million packets, some hours of sound, the frames are counted instead.) */
    if (pts == AV_NOPTS_VALUE || pts < -(INT64_C(1) << 40) || pts > (INT64_C(1) << 40) || marks.size() >= (1u << 20)) return false;
    marks.push_back(mark{pts, bytes});
    bytes += size;
  }
  if (marks.size() < 2) return true;
  const mark &first = marks.front(), &last = marks.back();
  const int64_t span = last.pts - first.pts, width = last.bytes - first.bytes;
  if (span <= 0 || width <= 0) return false;
  for (const mark &m : marks) {
    const int64_t on_line = first.pts + av_rescale(m.bytes - first.bytes, span, width);
    if (std::llabs(m.pts - on_line) > slack) return false;
  }
  return true;
}

/* WMA 1 and 2 in ASF, counted without decoding the whole stream: -1 when this way cannot be sure,
 * and the stream must be counted frame by frame.
 *
 * The decoder hands out whole codec frames of one length: each packet's output is a whole number
 * of them (the first output after a start or a seek lacks the frame that spans from the packet
 * before), and the end of the stream brings one more. ASF stamps each packet in milliseconds, far
 * finer than a frame of 23 ms or more, so the time between two outputs' stamps, rounded to whole
 * frames, is exactly the frames between them. The second output at the start ties the stamps to
 * frame indices; the outputs from a little before the end to the end then give the last index and
 * the frames after it. Every output must be a whole number of frames, each stamp must agree with
 * the frames before it within 2 ms, the packets must keep time with their bytes throughout (no gap
 * in the middle), and the length must lie within two frames of what the header states. */
int64_t wma_frames(decode_file *file, ffmpeg_state *st, int64_t stated)
{
  const AVStream *stream = st->format->streams[st->stream];
  const int rate = file->srate;
  const long len = wma_frame_length(stream->codecpar->codec_id, rate);
  if (len == 0 || stated <= 0) return -1;
  const AVRational tb = stream->time_base;
  const int damaged = st->damaged;
  const int64_t near = rate / 500 + 1; /* 2 ms */
  const int64_t limit = INT64_C(1) << 40;
  /* The frames from one stamp to a later one, a whole number of codec frames; -1 when the stamps
   * lie further from that than their rounding makes. */
  const auto between = [&](int64_t from, int64_t to) -> int64_t {
    if (from < -limit || to > limit || to < from) return -1;
    const int64_t span = av_rescale_q(to - from, tb, AVRational{1, rate});
    const int64_t whole = (span + len / 2) / len * len;
    return std::llabs(span - whole) <= near ? whole : -1;
  };

  /* The start: the second output ties stamps to frames. A stream that ends first is counted. */
  int64_t done = 0, ref_pts = AV_NOPTS_VALUE, ref_at = -1;
  st->counted = 0;
  for (int outputs = 0; ref_at < 0; outputs++) {
    const int got = next_frame(file, st);
    if (got < 0 || st->damaged != damaged) return -1;
    if (got == 0) return done;
    const long n = st->frame->nb_samples;
    const int64_t pts = st->frame->pts;
    av_frame_unref(st->frame);
    if (n <= 0 || n % len != 0 || outputs > 16) return -1;
    /* (The output must be the packet's just sent: the packets' timing is checked from there.) */
    if (outputs > 0 && pts != AV_NOPTS_VALUE && pts > -limit && pts < limit && pts == st->fed_pts) {
      ref_pts = pts;
      ref_at = done;
    }
    done += n;
    st->counted = done;
  }

  /* A short stream is counted on from here. */
  const int64_t back = std::max<int64_t>(rate / 2, 8 * len);
  if (stated - back <= done) return count_on(file, st, done);

  /* The packets from here to the end keep time with their bytes (read, not decoded). */
  const int64_t slack = av_rescale_q(2 * len, AVRational{1, rate}, tb) + av_rescale_q(2, AVRational{1, 1000}, tb) + 1;
  if (!asf_packets_steady(st, slack)) return -1;

  /* The end: from a little before it (half a second, or eight frames), by time stamp. */
  const int64_t ts = ref_pts + av_rescale_q(stated - back - ref_at, AVRational{1, rate}, tb);
  if (av_seek_frame(st->format, st->stream, ts, AVSEEK_FLAG_BACKWARD) < 0) return -1;
  avcodec_flush_buffers(st->codec);
  st->draining = false;
  st->counted = stated - back; /* about where a message about a damaged packet would be */
  int64_t at = -1; /* the frame the next output starts at, once a stamp has said */
  for (int outputs = 0;; outputs++) {
    const int got = next_frame(file, st);
    if (got < 0 || st->damaged != damaged) return -1;
    if (got == 0) break;
    const long n = st->frame->nb_samples;
    const int64_t pts = st->frame->pts;
    av_frame_unref(st->frame);
    if (n <= 0 || n % len != 0) return -1;
    if (outputs == 0) continue; /* it lacks the frame that spans from before the seek */
    if (pts != AV_NOPTS_VALUE) {
      const int64_t from = between(ref_pts, pts);
      if (from < 0 || (at >= 0 && ref_at + from != at)) return -1;
      at = ref_at + from;
    } else if (at < 0) {
      return -1;
    }
    at += n;
    st->counted = at;
  }
  if (at < done || std::llabs(at - stated) > 2 * len + near) return -1;
  return at;
}

/* Whether the container states the sound's length to the frame: MP4 and QuickTime do (their
 * sample tables and edit lists count frames); the others round it to milliseconds or estimate it
 * from the bit rate. */
bool exact_length(const AVFormatContext *format)
{
  return strstr(format->iformat->name, "mp4") != nullptr || strstr(format->iformat->name, "mov") != nullptr;
}

/* The first frame's time stamp is frame 0: the frame is decoded now and kept for the first read.
 * 0, or -1 when nothing can be decoded (failure set). */
int first_frame(decode_file *file, ffmpeg_state *st)
{
  const int got = next_frame(file, st);
  if (got < 0) return -1;
  if (got == 0) return 0;
  st->first_pts = st->frame->pts != AV_NOPTS_VALUE ? st->frame->pts : st->frame->best_effort_timestamp;
  const long n = st->frame->nb_samples;
  if (n > 0 && decode_reserve(file, n) && store(file, st, st->frame, 0, n)) file->pending_frames = n;
  av_frame_unref(st->frame);
  return 0;
}

int ffmpeg_open(decode_file *file)
{
  const char *name = file->name.c_str();
  ffmpeg_state *st = new ffmpeg_state;
  file->codec_state = st;
  if (open_stream(st, name, true, false) != 0) return -1;
  AVStream *stream = st->format->streams[st->stream];
  const AVCodecParameters *par = stream->codecpar;
  file->codec_label = codec_label(par);
  st->opened_chans = st->codec->ch_layout.nb_channels;
  /* The format is the decoder's once it has decoded a frame: AAC's SBR doubles the rate and its
   * parametric stereo makes two channels of one, and where the container does not say so, the
   * decoder finds them in the first frame. That frame is held for the first read. */
  const int got = next_frame(file, st);
  if (got < 0) return mus_error(MUS_HEADER_READ_FAILED, "%s: %s stream cannot be decoded: %s", name, label(file), file->failure.c_str());
  st->held = got > 0;
  const int chans = st->held ? st->frame->ch_layout.nb_channels : st->codec->ch_layout.nb_channels;
  if (decode_check_format(file, st->held ? st->frame->sample_rate : st->codec->sample_rate, chans) != 0) return -1;
  set_order(st, chans);
  const int depth = st->codec->bits_per_raw_sample > 0 ? st->codec->bits_per_raw_sample : par->bits_per_raw_sample;
  file->bits = integer_format(st->codec->sample_fmt) && depth > 0 ? std::min(depth, 32) : 32;
  file->lossless = (avcodec_descriptor_get(par->codec_id) && (avcodec_descriptor_get(par->codec_id)->props & AV_CODEC_PROP_LOSSLESS));
  if (const AVInputFormat *in = st->format->iformat) file->container = in->long_name ? in->long_name : in->name;
  /* The library's own name for the container where it recognises it ("raw" is not a name). The
   * sound table's first use installs the library's own error handler: the caller's stays. */
  mus_error_handler_t *caller = mus_error_set_handler(nullptr);
  mus_error_set_handler(caller);
  const int type = mus_sound_header_type(name);
  mus_error_set_handler(caller);
  file->header_type = type > 0 && type != MUS_RAW ? type : MUS_UNKNOWN_HEADER;

  /* The length: the stream's own duration, else the container's; counted when estimated. */
  int64_t frames = -1;
  bool own = false; /* the duration is the sound's own, stated by the container */
  if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
    frames = av_rescale_q(stream->duration, stream->time_base, AVRational{1, file->srate});
    own = true;
  } else if (st->format->duration != AV_NOPTS_VALUE && st->format->duration > 0) {
    frames = av_rescale_q(st->format->duration, AVRational{1, AV_TIME_BASE}, AVRational{1, file->srate});
    /* The container's duration is the sound's own only when the sound is all it holds. */
    own = st->format->nb_streams == 1;
  }
  own = own && st->format->duration_estimation_method == AVFMT_DURATION_FROM_STREAM;
  if (strcmp(st->format->iformat->name, "asf") == 0) {
    /* ASF's own statement, which FFmpeg sets aside for a file cut short. */
    const int64_t stated = st->format->nb_streams == 1 ? asf_stated_frames(name, file->srate) : -1;
    own = stated > 0;
    if (own) frames = stated;
  }
  /* Counting decodes the whole file: for a film of many gigabytes the container's word is taken,
   * and reading finds the length. */
  struct stat info;
  const bool huge = stat(name, &info) == 0 && info.st_size > (512LL << 20);
  if (huge) file->estimated = true;
  if (frames < 0 || (!exact_length(st->format) && !huge)) {
    const int64_t stated = own ? frames : -1;
    /* WMA in ASF: its time stamps and a little decoding at each end say the length exactly;
     * where they cannot be sure, the frames are counted. Either way reading starts anew. */
    const bool wma = stated > 0 && wma_frame_length(par->codec_id, file->srate) > 0 && strcmp(st->format->iformat->name, "asf") == 0;
    frames = wma ? wma_frames(file, st, stated) : -1;
    st->counted = -1;
    if (wma && rewind_stream(file, st) != 0) frames = -2;
    else if (frames < 0) frames = count_frames(file, st);
    if (frames < 0) return mus_error(MUS_HEADER_READ_FAILED, "%s: the frames of the %s stream cannot be counted: %s", name, label(file), file->failure.c_str());
    /* A file cut short still states its whole length: Matroska's and ASF's durations are written
     * once the file is complete (asf_stated_frames). Counted clearly short of it (more than a codec's frames and
     * rounding make, at most about 50 ms), the stated length stays, so that reading finds the
     * stream ending early and says so, as for a FLAC file cut short. */
    if (stated > 0 && frames + std::max<int64_t>(16384, file->srate / 2) < stated) frames = stated;
  }
  file->framples = frames;
  stream = st->format->streams[st->stream]; /* counting opened the file anew */

  read_tags(file, st->format->metadata);
  read_tags(file, stream->metadata);

  if (first_frame(file, st) < 0)
    return mus_error(MUS_HEADER_READ_FAILED, "%s: %s stream cannot be decoded: %s", name, label(file), file->failure.c_str());
  return 0;
}

void ffmpeg_close(decode_file *file)
{
  ffmpeg_state *st = state_of(file);
  if (!st) return;
  release(st);
  delete st;
  file->codec_state = nullptr;
}

} // namespace

bool decode_ffmpeg_take_over(decode_file *file)
{
  ffmpeg_state *st = new (std::nothrow) ffmpeg_state;
  if (!st) return false;
  st->known = true;
  bool ready = open_stream(st, file->name.c_str(), false, false, true) == 0 &&
               st->codec->ch_layout.nb_channels == file->chans && st->codec->sample_rate == file->srate;
  st->opened_chans = file->chans;
  /* FFmpeg must count the frames as the codec's library does. A Vorbis stream whose sound fits in
   * one Ogg page (about a second at oggenc's rates) comes out of FFmpeg 128 frames short: streams
   * under ten seconds stay with the codec's own library, where opening a second decoder would cost
   * more than the faster one saves. */
  if (ready && file->framples < 10 * static_cast<mus_long_t>(file->srate)) ready = false;
  if (ready) {
    const AVStream *stream = st->format->streams[st->stream];
    const int64_t frames = stream->duration == AV_NOPTS_VALUE ? -1 :
                           av_rescale_q(stream->duration, stream->time_base, AVRational{1, file->srate}) - stream->codecpar->initial_padding;
    ready = frames == file->framples;
  }
  if (!ready) {
    decode_file scratch;
    scratch.codec_state = st;
    ffmpeg_close(&scratch);
    return false;
  }
  set_order(st, file->chans);
  /* From here on the file is FFmpeg's: the codec's own library lets go of it. */
  file->ops->close(file);
  file->codec_state = st;
  file->ops = &decode_ffmpeg_ops;
  file->pending_frames = file->pending_at = 0;
  file->interleaved = nullptr; /* nothing of the codec's own library is pending any more */
  if (first_frame(file, st) < 0) file->ended = true;
  return true;
}

bool decode_ffmpeg_probe(const char *name)
{
  ffmpeg_state st;
  const bool found = open_stream(&st, name, false, true) == 0;
  avformat_close_input(&st.format);
  return found;
}

const decode_ops decode_ffmpeg_ops = {ffmpeg_open, ffmpeg_decode, ffmpeg_seek, ffmpeg_close};
