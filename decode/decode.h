/* Compressed sound files decoded to doubles: FLAC (native and in Ogg), Ogg Vorbis, Ogg Opus and
 * MPEG audio (MP3), and through FFmpeg's libraries every other kind FFmpeg reads (AAC in .m4a,
 * ALAC, WMA, AC-3, the sound track of a video). The sound file library recognises these files by their magic and gives them
 * no sample type; this layer, beside it, reads them through the codecs' own libraries and gives
 * what a reader of the library's files needs: rate, channels, length in frames, the tags as one
 * comment, and blocks of samples as doubles in [-1.0, 1.0), one array per channel. Whatever the
 * codec, the channels come in WAVE's order: front left, front right, front centre, LFE, back
 * left, back right, front left and right of centre, back centre, side left, side right, ...
 *
 * Failures go through mus_error, as the library's own do. No Qt.
 */
#ifndef TRIVORN_DECODE_H
#define TRIVORN_DECODE_H

#include "mus.h"

/* The codecs, as decode_probe names them. */
enum {
  DECODE_NONE = 0,
  DECODE_FLAC,     /* native FLAC, an ID3v2 tag before it allowed */
  DECODE_OGG_FLAC, /* FLAC in an Ogg stream */
  DECODE_VORBIS,   /* Ogg Vorbis */
  DECODE_OPUS,     /* Ogg Opus */
  DECODE_MP3,      /* MPEG audio layer 1, 2 or 3 */
  DECODE_FFMPEG,   /* anything else FFmpeg's libraries read: AAC, ALAC, WMA, AC-3, a video's sound ... */
  DECODE_CODECS
};

typedef struct decode_file decode_file;

/* The codec of the file by its first bytes: DECODE_NONE when none of them is seen (and when
 * the file cannot be read). Bare MPEG audio has no magic of its own: a file that starts with
 * an ID3v2 tag, or with an MPEG frame header and a name ending in .mp3, .mp2 or .mpga (any
 * case), counts as MP3. An ISO base media file (its first box "ftyp": MP4, M4A, 3GP) is
 * DECODE_FFMPEG whenever FFmpeg's libraries are there, so that one they cannot read is refused by
 * decode_open with the reason (an index missing from a file cut short). A file none of these
 * magics names is DECODE_FFMPEG when FFmpeg's libraries find a sound stream in it that they can
 * decode. */
int decode_probe(const char *name);

/* The codec's display name ("FLAC", "Vorbis", "Opus", "MPEG audio", "FFmpeg" for every kind read
 * through FFmpeg; the open file's decode_sample_type_name names its own codec). */
const char *decode_codec_name(int codec);
/* The sound file library's header type for the codec's container (MUS_FLAC, MUS_OGG_VORBIS,
 * MUS_MPEG), or MUS_UNKNOWN_HEADER where the library has none (Opus and FLAC in Ogg). */
int decode_header_type(int codec);
/* The container's name: the library's name where it has one, else "Ogg Opus" or "Ogg FLAC". */
const char *decode_header_type_name(int codec);

/* The header type of the open file: decode_header_type of its codec, and for a file read through
 * FFmpeg the sound library's own type for it (MUS_QUICKTIME, MUS_ASF, MUS_RIFF ...), or
 * MUS_UNKNOWN_HEADER when the library has none. */
int decode_file_header_type(const decode_file *file);
/* The container's name for the open file: decode_header_type_name of its codec; for a file read
 * through FFmpeg the library's name for its header type where it has one, else FFmpeg's name of
 * the container (e.g. "Matroska / WebM"). Owned by the file. */
const char *decode_file_header_type_name(const decode_file *file);

/* FFmpeg's libraries come as a module, loaded the first time a file needs them; this loads them
 * now. 1 when they are there, else 0 after a message through mus_error saying why. */
int decode_ffmpeg_ready(void);

/* Opens name as the given codec (decode_probe's answer) and reads its facts. Null, after a
 * message through mus_error, when the file cannot be opened or is not a stream of that codec
 * that can be decoded. */
decode_file *decode_open(const char *name, int codec);
/* Closes the file and frees everything; null is allowed. */
void decode_close(decode_file *file);

int decode_codec(const decode_file *file);
int decode_chans(const decode_file *file);
int decode_srate(const decode_file *file);
/* Frames in the stream: what its headers state, until reading finds the stream ending earlier,
 * from then on the frames it really holds. */
mus_long_t decode_framples(const decode_file *file);
/* Bits of precision of the decoded samples: the stream's bit depth for FLAC, 32 for the codecs
 * that decode to 32-bit floats. */
int decode_bits(const decode_file *file);
/* Codec and precision as the info text names the sample type, e.g. "FLAC (16 bits)" or
 * "Vorbis (32-bit float)". Owned by the file. */
const char *decode_sample_type_name(const decode_file *file);
/* The stream's tags, one "NAME=value" a line, or null when it has none. Owned by the file. */
const char *decode_comment(const decode_file *file);

/* The frame the next decode_read starts at. */
mus_long_t decode_position(const decode_file *file);
/* Moves to frame (0 to the frame count); 0, or -1 after a message through mus_error. */
int decode_seek(decode_file *file, mus_long_t frame);
/* Fills the first `frames` elements of the arrays of channels 0 to chans - 1 (a null array is
 * skipped, channels beyond the file's are zeros) with the next frames of the stream, and moves
 * on. What lies past the end of the stream, or after a part that cannot be decoded (reported
 * once through mus_error), is 0.0. Returns the frames that came from the stream, or -1 (after a
 * message) when the arguments are refused. */
mus_long_t decode_read(decode_file *file, mus_long_t frames, int chans, mus_float_t **bufs);
/* The same into one array of `frames` x decode_chans(file) samples, frame i's channel c at
 * out[i * chans + c]: for a caller that wants the frames interleaved, without taking the channels
 * apart and putting them together again. */
mus_long_t decode_read_interleaved(decode_file *file, mus_long_t frames, mus_float_t *out);

#endif
