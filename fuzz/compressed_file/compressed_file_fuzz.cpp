// Any bytes as a compressed sound file through the decoding layer. The first byte picks the codec
// the file is opened as (FLAC, FLAC in Ogg, Vorbis, Opus, MPEG audio, or FFmpeg's libraries for
// everything else: MP4/AAC, ALAC, ASF/WMA, AC-3, Matroska ...), so that every codec's
// opening and decoding sees every input, whatever its magic; the rest is the file. The file is
// read to its end in blocks of 256 frames (or up to a bound), then read again from a frame in
// its middle. Every sample must lie in [-1, 1), the frames read must be what the layer says the
// stream held once it ended, a refusal must come with a message, and no descriptor may stay open.
#include <cstdint>
#include <vector>

#include "decode.h"
#include "fuzz_util.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

// Samples read from one input at most: a few bytes of a compressed stream can unfold into
// millions of samples (hundreds of channels, long blocks of silence).
enum { MAX_SAMPLES = 1 << 21 };

// FFmpeg's audio decoders build their tables the first time one opens, some for longer than the
// second libFuzzer allows one input on a busy machine: each is opened once before the first input.
// The decoding layer's FFmpeg module is loaded first.
void warm_up_decoders()
{
  (void)decode_ffmpeg_ready();
  void *at = nullptr;
  while (const AVCodec *codec = av_codec_iterate(&at)) {
    if (codec->type != AVMEDIA_TYPE_AUDIO || !av_codec_is_decoder(codec)) continue;
    AVCodecContext *context = avcodec_alloc_context3(codec);
    if (!context) continue;
    context->sample_rate = 44100;
    av_channel_layout_default(&context->ch_layout, 2);
    (void)avcodec_open2(context, codec, nullptr);
    avcodec_free_context(&context);
  }
}

int messages = 0;
void count_error(int, char *) { messages++; }

// Reads up to `limit` frames from where the file stands, a block a channel and a block
// interleaved in turn; the frames that came from the stream.
mus_long_t read_on(decode_file *f, mus_long_t limit)
{
  const int chans = decode_chans(f);
  FUZZ_CHECK(chans >= 1 && chans <= 255);
  std::vector<std::vector<mus_float_t>> planes(static_cast<size_t>(chans), std::vector<mus_float_t>(256));
  std::vector<mus_float_t *> bufs;
  for (auto &p : planes) bufs.push_back(p.data());
  std::vector<mus_float_t> together(256 * static_cast<size_t>(chans));
  mus_long_t total = 0;
  for (bool apart = true; total < limit; apart = !apart) {
    const mus_long_t got = apart ? decode_read(f, 256, chans, bufs.data()) : decode_read_interleaved(f, 256, together.data());
    FUZZ_CHECK(got >= 0 && got <= 256);
    for (auto &p : planes)
      for (mus_float_t v : p) FUZZ_CHECK(v >= -1.0 && v < 1.0);
    for (mus_float_t v : together) FUZZ_CHECK(v >= -1.0 && v < 1.0);
    total += got;
    if (got < 256) break;
  }
  return total;
}

} // namespace

// Before the fuzzer counts the code it watches: the FFmpeg module loaded here is counted too.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
  fuzzutil::quiet_library();
  av_log_set_level(AV_LOG_QUIET);
  warm_up_decoders();
  mus_error_set_handler(count_error);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (size < 1) return 0;
  static const int codecs[] = {DECODE_FLAC, DECODE_OGG_FLAC, DECODE_VORBIS, DECODE_OPUS, DECODE_MP3, DECODE_FFMPEG};
  const int codec = codecs[data[0] % 6];
  const char *path = fuzzutil::scratch().write(data + 1, size - 1);
  if (!path) return 0;

  (void)decode_probe(path);
  messages = 0;
  decode_file *f = decode_open(path, codec);
  if (!f) {
    FUZZ_CHECK(messages > 0); // a refusal says why
    fuzzutil::check_descriptors();
    return 0;
  }
  FUZZ_CHECK(decode_srate(f) >= 1);
  FUZZ_CHECK(decode_framples(f) >= 0);
  FUZZ_CHECK(decode_bits(f) >= 4 && decode_bits(f) <= 32);
  (void)decode_comment(f);
  (void)decode_sample_type_name(f);

  const mus_long_t most = MAX_SAMPLES / decode_chans(f);
  const mus_long_t read = read_on(f, most);
  if (read < most) FUZZ_CHECK(decode_framples(f) == read); // ended: as long as it held
  FUZZ_CHECK(decode_position(f) == read);

  // Back into the middle, as a seek asks.
  const mus_long_t middle = decode_framples(f) / 2;
  if (decode_seek(f, middle) == 0) {
    FUZZ_CHECK(decode_position(f) == middle);
    (void)read_on(f, 1024);
  }
  decode_close(f);
  fuzzutil::check_descriptors();
  return 0;
}
