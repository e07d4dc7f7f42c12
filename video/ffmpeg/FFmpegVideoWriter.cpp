// The video writer on FFmpeg's libraries, the module behind VideoWriter (VideoWriterBackend.h).
#include "VideoContainers.h"
#include "VideoWriterBackend.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace video {

namespace {

// av_strerror writes the message for an FFmpeg error code into the zeroed buffer.
std::string averror(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {0};
  av_strerror(code, text, sizeof text);
  return text;
}

bool fail(std::string *error, const std::string &why) {
  if (error) *error = why;
  return false;
}

// The process's file mode mask, read without changing it.
mode_t currentUmask() {
  // 022 is used when /proc/self/status cannot be opened or has no Umask line; when there are
  // several such lines, the last one wins.
  mode_t mask = 022;
  if (FILE *status = fopen("/proc/self/status", "r")) {
    char line[256];
    unsigned value = 0;
    while (fgets(line, sizeof line, status))
      if (sscanf(line, "Umask: %o", &value) == 1) mask = static_cast<mode_t>(value);
    fclose(status);
  }
  return mask;
}

} // namespace

// All per-file state lives in Impl, so open can start afresh by replacing d.
struct Writer : VideoWriterBackend {
  struct Impl;
  std::unique_ptr<Impl> d;
  Writer();
  ~Writer() override;
  bool open(const std::string &path, const VideoSettings &settings, std::string *error) override;
  bool writePicture(const std::uint8_t *pixels, int stride, std::string *error) override;
  bool writeSound(const double *const *channels, int frames, std::string *error) override;
  bool finish(std::string *error) override;
  void cancel() override;
  long long picturesWritten() const override;
};

// Owns every FFmpeg object of one output file; release frees them and removeTemporary deletes the
// unfinished file.
struct Writer::Impl {
  std::string target, temporary;
  VideoSettings settings;
  const Container *container = nullptr;
  AVFormatContext *format = nullptr;
  AVCodecContext *videoEncoder = nullptr, *audioEncoder = nullptr;
  AVStream *videoStream = nullptr, *audioStream = nullptr;
  SwsContext *scaler = nullptr;
  SwrContext *resampler = nullptr;
  AVAudioFifo *fifo = nullptr;
  AVFrame *picture = nullptr, *sound = nullptr;
  AVPacket *packet = nullptr;
  long long pictures = 0;
  // The audio time base is 1/rate, so this count is also the next audio frame's pts.
  long long soundPts = 0; // samples sent to the audio encoder
  bool headerWritten = false;
  // av_samples_alloc makes one block for all planes, with converted[0] at its start, so freeing
  // converted[0] frees every plane.
  std::vector<std::uint8_t *> converted; // swresample's output planes
  int convertedCapacity = 0;

  ~Impl() { release(); }

  // Every pointer is nulled after it is freed, so release may run again, as it does from cancel
  // after finish.
  void release() {
    if (format) {
      // The output file is closed before the context that holds it is freed.
      if (format->pb) avio_closep(&format->pb);
      avformat_free_context(format);
      format = nullptr;
    }
    avcodec_free_context(&videoEncoder);
    avcodec_free_context(&audioEncoder);
    sws_freeContext(scaler);
    scaler = nullptr;
    swr_free(&resampler);
    if (fifo) av_audio_fifo_free(fifo);
    fifo = nullptr;
    av_frame_free(&picture);
    av_frame_free(&sound);
    av_packet_free(&packet);
    if (!converted.empty() && converted[0]) av_freep(&converted[0]);
    converted.clear();
    convertedCapacity = 0;
  }

  void removeTemporary() {
    if (!temporary.empty()) unlink(temporary.c_str());
    temporary.clear();
  }

  // Every packet the encoder has ready, into the file.
  bool drain(AVCodecContext *encoder, AVStream *stream, std::string *error) {
    // EAGAIN means the encoder wants more input, and EOF comes after a flush; both end the drain
    // successfully.
    for (;;) {
      const int got = avcodec_receive_packet(encoder, packet);
      if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return true;
      if (got < 0) return fail(error, "the " + std::string(encoder->codec->name) + " encoder failed: " + averror(got));
      // The muxer may give the stream another time base at header time, so timestamps are
      // converted from the encoder's base.
      av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
      packet->stream_index = stream->index;
      // av_interleaved_write_frame orders the packets of both streams by time before they reach
      // the file.
      const int written = av_interleaved_write_frame(format, packet);
      if (written < 0) return fail(error, "cannot write " + target + ": " + averror(written));
    }
  }

  // A null frame asks the encoder to flush, as finish does; the packets that result are drained as
  // well.
  bool encode(AVCodecContext *encoder, AVStream *stream, AVFrame *frame, std::string *error) {
    const int sent = avcodec_send_frame(encoder, frame);
    if (sent < 0) return fail(error, "the " + std::string(encoder->codec->name) + " encoder failed: " + averror(sent));
    return drain(encoder, stream, error);
  }

  bool openVideo(std::string *error) {
    const AVCodec *codec = avcodec_find_encoder_by_name(container->videoCodec);
    if (!codec) return fail(error, std::string("this FFmpeg has no ") + container->videoCodec + " encoder");
    videoStream = avformat_new_stream(format, nullptr);
    videoEncoder = avcodec_alloc_context3(codec);
    if (!videoStream || !videoEncoder) return fail(error, "out of memory");
    videoEncoder->width = settings.width;
    videoEncoder->height = settings.height;
    // A time base of 1/fps lets each picture's pts be its number.
    videoEncoder->time_base = AVRational{1, settings.fps};
    videoEncoder->framerate = AVRational{settings.fps, 1};
    videoEncoder->pix_fmt = AV_PIX_FMT_YUV420P;
    // Sets a key frame at least every two seconds.
    videoEncoder->gop_size = settings.fps * 2;
    // The pictures are converted with swscale's default coefficients, BT.601's, and said so.
    videoEncoder->colorspace = AVCOL_SPC_SMPTE170M;
    videoEncoder->color_primaries = AVCOL_PRI_SMPTE170M;
    videoEncoder->color_trc = AVCOL_TRC_SMPTE170M;
    videoEncoder->color_range = AVCOL_RANGE_MPEG;
    if (format->oformat->flags & AVFMT_GLOBALHEADER) videoEncoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary *options = nullptr;
    if (strcmp(container->videoCodec, "libx264") == 0) {
      av_dict_set(&options, "preset", "veryfast", 0);
      av_dict_set(&options, "crf", "20", 0);
    } else {
      // Constant quality; the realtime deadline keeps VP9 within the picture's own pace.
      av_dict_set(&options, "crf", "32", 0);
      // With crf, a bitrate of 0 asks libvpx for constant quality.
      av_dict_set(&options, "b", "0", 0);
      av_dict_set(&options, "deadline", "realtime", 0);
      av_dict_set(&options, "cpu-used", "8", 0);
      av_dict_set(&options, "row-mt", "1", 0);
    }
    const int opened = avcodec_open2(videoEncoder, codec, &options);
    av_dict_free(&options);
    if (opened < 0) return fail(error, std::string("cannot start the ") + codec->name + " encoder: " + averror(opened));
    // The parameters are copied after the encoder opens, so that any header data it made is
    // included.
    avcodec_parameters_from_context(videoStream->codecpar, videoEncoder);
    videoStream->time_base = videoEncoder->time_base;
    videoStream->avg_frame_rate = videoEncoder->framerate;

    picture = av_frame_alloc();
    if (!picture) return fail(error, "out of memory");
    picture->format = videoEncoder->pix_fmt;
    picture->width = settings.width;
    picture->height = settings.height;
    if (av_frame_get_buffer(picture, 0) < 0) return fail(error, "out of memory");
    // Only the pixel format changes, not the size; AV_PIX_FMT_RGB32 is the native-order 0xAARRGGBB
    // layout of QImage's RGB32.
    scaler = sws_getContext(settings.width, settings.height, AV_PIX_FMT_RGB32, settings.width, settings.height,
                            AV_PIX_FMT_YUV420P, SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
    if (!scaler) return fail(error, "cannot convert the pictures to YUV");
    return true;
  }

  bool openAudio(std::string *error) {
    const AVCodec *codec = avcodec_find_encoder_by_name(container->audioCodec);
    if (!codec) return fail(error, std::string("this FFmpeg has no ") + container->audioCodec + " encoder");
    audioStream = avformat_new_stream(format, nullptr);
    audioEncoder = avcodec_alloc_context3(codec);
    if (!audioStream || !audioEncoder) return fail(error, "out of memory");
    const bool lossless = strcmp(codec->name, "flac") == 0;
    // The encoder's rate: the sound's own where the codec takes it, else 48 kHz (Opus's).
    int rate = settings.sampleRate;
    // Example: a 44100 Hz sound sent to Opus, which lists no 44100, is encoded at 48000; AAC lists
    // 44100 and keeps it.
    if (codec->supported_samplerates) {
      bool takes = false;
      for (const int *r = codec->supported_samplerates; *r; r++) takes = takes || *r == rate;
      if (!takes) rate = 48000;
    }
    // For FLAC, rates above 655350 become 192000.
    if (lossless && rate > 655350) rate = 192000;
    audioEncoder->sample_rate = rate;
    // Mono stays mono; more channels than two are mixed to stereo.
    av_channel_layout_default(&audioEncoder->ch_layout, settings.channels == 1 ? 1 : 2);
    if (lossless) {
      // For 24 bits, samples travel in 32-bit words, and bits_per_raw_sample tells FLAC how many
      // of those bits count.
      audioEncoder->sample_fmt = settings.losslessBits > 16 ? AV_SAMPLE_FMT_S32 : AV_SAMPLE_FMT_S16;
      audioEncoder->bits_per_raw_sample = settings.losslessBits > 16 ? 24 : 16;
    } else {
      // A lossy codec gets the first sample format it lists.
      audioEncoder->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
      audioEncoder->bit_rate = strcmp(codec->name, "aac") == 0 ? 192000 : 128000;
    }
    audioEncoder->time_base = AVRational{1, rate};
    if (format->oformat->flags & AVFMT_GLOBALHEADER) audioEncoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    const int opened = avcodec_open2(audioEncoder, codec, nullptr);
    if (opened < 0) return fail(error, std::string("cannot start the ") + codec->name + " encoder: " + averror(opened));
    avcodec_parameters_from_context(audioStream->codecpar, audioEncoder);
    audioStream->time_base = audioEncoder->time_base;

    AVChannelLayout in;
    // The resampler turns the caller's planar doubles, at the sound's rate and channel count, into
    // the encoder's layout, format and rate; it does the mixing to stereo as well.
    av_channel_layout_default(&in, settings.channels);
    const int made = swr_alloc_set_opts2(&resampler, &audioEncoder->ch_layout, audioEncoder->sample_fmt, rate, &in,
                                         AV_SAMPLE_FMT_DBLP, settings.sampleRate, 0, nullptr);
    av_channel_layout_uninit(&in);
    if (made < 0 || swr_init(resampler) < 0) return fail(error, "cannot convert the sound for the encoder");
    // The queue holds resampled samples until a whole encoder frame is ready; av_audio_fifo_write
    // grows it past 4096 when needed.
    fifo = av_audio_fifo_alloc(audioEncoder->sample_fmt, audioEncoder->ch_layout.nb_channels, 4096);
    sound = av_frame_alloc();
    if (!fifo || !sound) return fail(error, "out of memory");
    return true;
  }

  // Whole encoder frames from the queue; with `all`, the rest too.
  bool sendSound(bool all, std::string *error) {
    // An encoder that reports no frame size gets frames of 4096 samples.
    const int frameSize = audioEncoder->frame_size > 0 ? audioEncoder->frame_size : 4096;
    // Example with AAC's 1024-sample frames and 3000 samples queued: two frames are sent and 952
    // wait; with `all`, a third frame of 952 follows.
    while (av_audio_fifo_size(fifo) >= frameSize || (all && av_audio_fifo_size(fifo) > 0)) {
      const int n = std::min(frameSize, av_audio_fifo_size(fifo));
      // The encoder may still hold the last frame's buffers, so the frame is unreferenced and
      // given new ones each time.
      av_frame_unref(sound);
      sound->nb_samples = n;
      sound->format = audioEncoder->sample_fmt;
      sound->sample_rate = audioEncoder->sample_rate;
      av_channel_layout_copy(&sound->ch_layout, &audioEncoder->ch_layout);
      if (av_frame_get_buffer(sound, 0) < 0) return fail(error, "out of memory");
      av_audio_fifo_read(fifo, reinterpret_cast<void **>(sound->data), n);
      sound->pts = soundPts;
      soundPts += n;
      if (!encode(audioEncoder, audioStream, sound, error)) return false;
    }
    return true;
  }

  // Resampled sound into the queue: `frames` input frames (null input flushes the resampler).
  bool resample(const double *const *channels, int frames, std::string *error) {
    // The room asked for covers the new input plus anything the resampler still holds.
    const int room = swr_get_out_samples(resampler, frames);
    if (room < 0) return fail(error, "cannot convert the sound for the encoder");
    // The output planes only grow; a smaller need reuses them.
    if (room > convertedCapacity) {
      if (!converted.empty() && converted[0]) av_freep(&converted[0]);
      converted.assign(static_cast<size_t>(audioEncoder->ch_layout.nb_channels), nullptr);
      if (av_samples_alloc(converted.data(), nullptr, audioEncoder->ch_layout.nb_channels, room,
                           audioEncoder->sample_fmt, 0) < 0)
        return fail(error, "out of memory");
      convertedCapacity = room;
    }
    const int got = swr_convert(resampler, converted.data(), room, const_cast<const uint8_t **>(reinterpret_cast<const uint8_t *const *>(channels)), frames);
    if (got < 0) return fail(error, "cannot convert the sound for the encoder");
    // A short write means the queue could not grow.
    if (got > 0 && av_audio_fifo_write(fifo, reinterpret_cast<void **>(converted.data()), got) < got)
      return fail(error, "out of memory");
    return true;
  }
};

Writer::Writer() : d(new Impl) {}

Writer::~Writer() { cancel(); }

long long Writer::picturesWritten() const { return d->pictures; }

bool Writer::open(const std::string &path, const VideoSettings &settings, std::string *error) {
  // Any earlier file is cancelled and its temporary removed before a new Impl is made.
  cancel();
  d.reset(new Impl);
  d->target = path;
  d->settings = settings;
  d->container = containerFor(path);
  if (!d->container) return fail(error, path + ": the name must end in .mp4, .m4v, .webm or .mkv");
  const std::string size = sizeProblem(settings.width, settings.height);
  if (!size.empty()) return fail(error, size);
  if (settings.fps < 1 || settings.fps > 240) return fail(error, "a video has 1 to 240 pictures a second");
  // With 0 channels there is no sound track, and the rate is not checked.
  if (settings.channels < 0 || (settings.channels > 0 && settings.sampleRate < 1))
    return fail(error, "the sound has no rate");

  // The hidden temporary name beside the target, so that the final rename stays on one file system.
  const size_t slash = path.rfind('/');
  // Example: "out/clip.mp4" gives "out/.clip.mp4.XXXXXX"; a name without a slash puts the file in
  // the working directory.
  const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  std::vector<char> name(dir.begin(), dir.end());
  const std::string pattern = "." + base + ".XXXXXX";
  name.insert(name.end(), pattern.begin(), pattern.end());
  name.push_back('\0');
  // mkstemp replaces the X's and creates the file, so two writers never share a name.
  const int fd = mkstemp(name.data());
  if (fd < 0) return fail(error, "cannot write " + path + ": " + strerror(errno));
  // mkstemp's file is private; the video gets the mode any new file of this process gets.
  fchmod(fd, 0666 & ~currentUmask());
  // Only the name is kept; avio_open reopens the file below.
  close(fd);
  d->temporary = name.data();

  // cancel frees everything made so far and deletes the temporary, so a failed open leaves no
  // file.
  auto abandon = [this, error](const std::string &why) {
    cancel();
    return fail(error, why);
  };
  // The encoders' statistics are not for the user's terminal; their errors come back as messages.
  if (av_log_get_level() > AV_LOG_ERROR) av_log_set_level(AV_LOG_ERROR);
  // The format context is named after the temporary, not the target.
  if (avformat_alloc_output_context2(&d->format, nullptr, d->container->format, d->temporary.c_str()) < 0 || !d->format)
    return abandon(std::string("this FFmpeg cannot write ") + d->container->format);
  // openVideo has already set *error; the same text is passed on because cancel leaves it
  // untouched.
  if (!d->openVideo(error)) return abandon(error ? *error : std::string());
  if (settings.channels > 0 && !d->openAudio(error)) return abandon(error ? *error : std::string());
  d->packet = av_packet_alloc();
  if (!d->packet) return abandon("out of memory");
  const int io = avio_open(&d->format->pb, d->temporary.c_str(), AVIO_FLAG_WRITE);
  if (io < 0) return abandon("cannot write " + path + ": " + averror(io));
  AVDictionary *options = nullptr;
  // The index at the front, so that a browser plays the file while it downloads.
  if (strcmp(d->container->format, "mp4") == 0) av_dict_set(&options, "movflags", "+faststart", 0);
  // Takes the container options, such as faststart for mp4.
  const int header = avformat_write_header(d->format, &options);
  av_dict_free(&options);
  if (header < 0) return abandon("cannot write " + path + ": " + averror(header));
  d->headerWritten = true;
  return true;
}

bool Writer::writePicture(const std::uint8_t *pixels, int stride, std::string *error) {
  if (!d->format || !d->headerWritten) return fail(error, "no video is open");
  // The encoder may still reference the previous picture's buffer, so the frame gets one it alone
  // can write.
  if (av_frame_make_writable(d->picture) < 0) return fail(error, "out of memory");
  const uint8_t *planes[1] = {pixels};
  const int strides[1] = {stride};
  sws_scale(d->scaler, planes, strides, 0, d->settings.height, d->picture->data, d->picture->linesize);
  // The time base is 1/fps, so the picture count serves as pts.
  d->picture->pts = d->pictures++;
  return d->encode(d->videoEncoder, d->videoStream, d->picture, error);
}

bool Writer::writeSound(const double *const *channels, int frames, std::string *error) {
  if (!d->format || !d->headerWritten) return fail(error, "no video is open");
  // Without an audio encoder, sound is accepted and dropped.
  if (!d->audioEncoder || frames <= 0) return true;
  // sendSound(false) leaves a partial encoder frame queued for the next call or for finish.
  return d->resample(channels, frames, error) && d->sendSound(false, error);
}

bool Writer::finish(std::string *error) {
  if (!d->format || !d->headerWritten) return fail(error, "no video is open");
  auto abandon = [this, error](const std::string &why) {
    cancel();
    return fail(error, why);
  };
  std::string why;
  // The video is flushed first. The resampler, the queue and the audio encoder are then emptied in
  // that order, since each feeds the next.
  if (!d->encode(d->videoEncoder, d->videoStream, nullptr, &why)) return abandon(why);
  if (d->audioEncoder) {
    if (!d->resample(nullptr, 0, &why) || !d->sendSound(true, &why) ||
        !d->encode(d->audioEncoder, d->audioStream, nullptr, &why))
      return abandon(why);
  }
  const int trailer = av_write_trailer(d->format);
  if (trailer < 0) return abandon("cannot write " + d->target + ": " + averror(trailer));
  // The file is closed before the rename, so the name refers only to complete data.
  const int closed = avio_closep(&d->format->pb);
  if (closed < 0) return abandon("cannot write " + d->target + ": " + averror(closed));
  if (rename(d->temporary.c_str(), d->target.c_str()) != 0)
    return abandon("cannot write " + d->target + ": " + strerror(errno));
  // Clearing the name keeps a later cancel, such as the one in the destructor, from deleting the
  // finished file.
  d->temporary.clear();
  d->release();
  return true;
}

void Writer::cancel() {
  if (!d) return;
  d->release();
  d->removeTemporary();
}

} // namespace video

// The entry is exported by name for the module loader; nothrow makes a failed allocation return
// null rather than throw through a C entry. A version mismatch also gives null, which VideoWriter
// reports as another build.
extern "C" __attribute__((visibility("default"))) video::VideoWriterBackend *video_writer_backend(int version) {
  return version == video::VideoWriterBackendVersion ? new (std::nothrow) video::Writer : nullptr;
}
