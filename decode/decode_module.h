/* The FFmpeg backend as a loadable module. FFmpeg's libraries and theirs are over a hundred
 * shared libraries, which take the dynamic loader about 35 ms at every start (a quarter of what
 * decoding three minutes of MP3 takes): linked into every program, they slowed each start of the
 * window and of trivorn-info, for files that never needed them. So the backend (ffmpeg/) is a module,
 * trivorn-ffmpeg.so, loaded the first time a file needs it (modules.h finds it).
 *
 * The module takes from the program that loads it only what is listed in decode_module_host: the
 * library's error path, its header type of a file, and the decoding layer's own helpers. Its
 * decode_file is the program's (both are built together; the entry point refuses a host built
 * with another layout). */
#ifndef TRIVORN_DECODE_MODULE_H
#define TRIVORN_DECODE_MODULE_H

#include <cstddef>

#include "decode_private.h"

/* Raised whenever decode_module_host, decode_module or decode_ops change shape. */
enum { DECODE_MODULE_VERSION = 1 };

struct decode_module_host {
  int version;              /* DECODE_MODULE_VERSION */
  size_t file_size;         /* sizeof(decode_file) */
  int (*error)(int code, const char *text); /* mus_error with the text as it is */
  mus_error_handler_t *(*set_error_handler)(mus_error_handler_t *handler);
  int (*sound_header_type)(const char *name);
  const char *(*codec_name)(int codec);
  int (*check_format)(decode_file *file, long rate, long chans);
  bool (*reserve)(decode_file *file, long frames);
  void (*add_tag)(decode_file *file, const char *text, size_t length);
};

struct decode_module {
  const decode_ops *ops;
  bool (*take_over)(decode_file *file); /* decode_ffmpeg_take_over */
  bool (*probe)(const char *name);      /* decode_ffmpeg_probe */
};

/* Inside the module: its operations, and the two calls the layer makes of it besides.
 * decode_ffmpeg_take_over hands the decoding of an open file (its facts already read by its
 * codec's own library) over to FFmpeg's decoder of the same codec; false, the file untouched, when
 * FFmpeg cannot decode it with the same channels and rate. decode_ffmpeg_probe: whether FFmpeg's
 * libraries find a sound stream in the file that they can decode. */
extern const decode_ops decode_ffmpeg_ops;
bool decode_ffmpeg_take_over(decode_file *file);
bool decode_ffmpeg_probe(const char *name);

/* The module's one entry point: its backend, or null for a host of another version or layout. */
#define DECODE_MODULE_ENTRY "decode_ffmpeg_module"
extern "C" const decode_module *decode_ffmpeg_module(const decode_module_host *host);

/* Loads the module once (later calls return the first answer): its backend, or null when it
 * cannot be had (then said through mus_error with the reason, unless `say` is false). */
const decode_module *decode_ffmpeg_backend(bool say = true);

#endif
