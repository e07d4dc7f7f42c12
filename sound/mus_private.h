/* Internals shared by the files of the sound file library; never included by its callers.
 *
 * The header reader keeps one process-wide record of the header being read (`hdr`).
 * mus_header_read resets it, the detection table picks a parser, and the parser fills it;
 * the mus_header_ accessors and the sound table read it afterwards, all under mus_library_lock.
 */
#ifndef TRIVORN_MUS_PRIVATE_H
#define TRIVORN_MUS_PRIVATE_H

#include <mutex>

#include "mus.h"

/* The library's one lock for its process-wide state: the sound table and its free list, the
 * header reader's record (`hdr`) with its flags and raw defaults, the message buffer and the
 * process-wide handlers. The window, the map worker and the playback thread all reach these.
 * Recursive, because a sound table question reads a header, which raises, whose handler may
 * ask again; one lock for all of them, so that no two of them can be taken in opposite orders.
 * The descriptor table has a leaf lock of its own (io.cpp) that is never held while raising.
 * Never destroyed, so that code running at process exit can still use the library. */
std::recursive_mutex &mus_library_lock();

/* Holds mus_library_lock for the scope it lives in. */
struct library_guard {
  library_guard() { mus_library_lock().lock(); }
  ~library_guard() { mus_library_lock().unlock(); }
  library_guard(const library_guard &) = delete;
  library_guard &operator=(const library_guard &) = delete;
};

enum { HDRBUFSIZE = 256 };

extern unsigned char header_buffer[HDRBUFSIZE]; /* hdr.hdrbuf: use it through hdr */

struct header_state {
  /* The file's first bytes, then scratch for chunk headers: HDRBUFSIZE bytes of their own (not
   * an array inside this record), so that the memory checker sees a parser reading past them. */
  unsigned char *const hdrbuf = header_buffer;
  int hdrbuf_bytes;                 /* bytes of the first block read into hdrbuf */

  mus_long_t data_location;
  mus_long_t data_size; /* bytes while a parser runs, samples after a successful read */
  int chans;
  int srate;
  int header_type;
  int sample_type;
  mus_long_t comment_start, comment_end;
  int type_specifier;
  int bits_per_sample;
  int fact_samples;
  int block_align;
  mus_long_t true_file_length;
  int original_sample_type;

  mus_long_t aux_comment_start[4], aux_comment_end[4];
  int loop_modes[2], loop_starts[2], loop_ends[2];

  int markers;            /* entries in use in marker_ids/marker_positions */
  int markers_size;       /* their allocated capacity */
  int *marker_ids, *marker_positions;
  int base_note, base_detune;

  int soundfont_entries, soundfont_size;
  char **soundfont_names;
  int *soundfont_starts, *soundfont_ends, *soundfont_loop_starts, *soundfont_loop_ends;

  bool little_endian;
  mus_long_t update_form_size, update_framples_location, update_ssnd_location, update_rf64_location;
  char aifc_format[5];
};

extern header_state hdr;

/* ---------------------------------------------------------------- parser helpers (header.cpp) */

/* Four bytes at p equal the four characters of magic. */
bool match_four_chars(const unsigned char *p, const char *magic);

/* The four bytes of a chunk id at p are all zero (with a zero size, the end of a chunk list). */
bool zero_chunk_id(const unsigned char *p);

/* The file's length in bytes (a seek to its end), or -1. */
mus_long_t header_file_length(int fd);

/* Seeks to offset and reads bytes into buf. A short read raises the non-fatal
 * MUS_READ_ERROR "header_read: read %lld of %d bytes, %s" and returns what arrived;
 * a failed seek returns -1 without reading. */
mus_long_t header_read_at(int fd, mus_long_t offset, unsigned char *buf, int bytes);

/* The closing checks that most parsers end with, each switched on by its flag, in this order. */
enum {
  HEADER_CHECK_DATA = 1,     /* data_location 0 fails with no_data_message */
  HEADER_CLAMP_SIZE = 2,     /* data_size beyond the file is cut to the file; negative fails */
  HEADER_CHECK_LOCATION = 4, /* data_location beyond the file fails */
  HEADER_CONVERT = 8,        /* data_size from bytes to samples */
  HEADER_CLOSING_CHECKS = HEADER_CHECK_DATA | HEADER_CLAMP_SIZE | HEADER_CONVERT
};
/* Returns 0, or -1 after raising the failing check's message (every message begins with name). */
int header_closing_checks(const char *name, int checks, const char *no_data_message);

/* ---------------------------------------------------------------- the detection table (headers/detect.cpp) */

typedef int header_reader_t(const char *name, int fd);

struct header_format {
  bool (*test)(const unsigned char *buf, int n); /* the magic, on the n bytes of the first block */
  int min_bytes;                                 /* a shorter first block fails with truncated */
  int header_type;                               /* set before the parser runs */
  header_reader_t *read;                         /* null: recognised only, the read succeeds */
  const char *truncated;                         /* "%s ... %lld bytes" with name and n */
};

/* Detection and parsing of the open file, after the first block is in hdr.hdrbuf.
 * Returns 0, -1 after an error, or 1 when no format matched (the caller treats the file as raw). */
int header_detect_and_read(const char *name, int fd, int n);

/* Whether any row of the table claims a first block of n bytes (no parser runs, hdr is untouched). */
bool header_recognised(const unsigned char *buf, int n);

/* Whether mus_header_read would take the file `name`, open as fd at its start, for raw data,
 * without reading its header (header.cpp): a first block too short for a magic, or one that no
 * row claims under a name not ending in ".mp3". False too when the file cannot be read. Moves fd. */
bool header_reads_as_raw(const char *name, int fd);

/* ---------------------------------------------------------------- parsers, one file per family (headers/) */

/* riff.cpp */
int read_riff_header(const char *name, int fd);  /* RIFF or RIFX, hdr.little_endian set by the caller */
int read_rf64_header(const char *name, int fd);
int riff_sample_type(int format_tag, int bits, bool little); /* the "fmt " tag and width rule */
/* The fields of a "fmt " chunk, from its format tag on, into hdr; fields in the given byte order. */
void riff_decode_fmt_fields(const unsigned char *fields, bool little);

/* aiff.cpp */
int read_aiff_header(const char *name, int fd, mus_long_t form_offset);
int read_8svx_header(const char *name, int fd, bool bytewide);

/* next.cpp (NeXT/Sun and BICSF), ircam.cpp, nist.cpp, caff.cpp, voc.cpp */
int read_next_header(const char *name, int fd);
int read_ircam_header(const char *name, int fd);
int read_nist_header(const char *name, int fd);
int read_caff_header(const char *name, int fd);
int read_voc_header(const char *name, int fd);

/* chunked.cpp: formats reached through RIFF and FORM, and the 64-bit RIFF of SoundForge */
int read_avi_header(const char *name, int fd);
int read_soundfont_header(const char *name, int fd);
int read_maud_header(const char *name, int fd);
int read_csl_header(const char *name, int fd);
int read_soundforge_header(const char *name, int fd);

/* text.cpp: formats with text headers */
int read_comdisco_header(const char *name, int fd);
int read_snack_smp_header(const char *name, int fd);
int read_pvf_header(const char *name, int fd);
int read_esps_header(const char *name, int fd);

/* fixed.cpp: formats read from a few fixed fields */
int read_sox_header(const char *name, int fd);
int read_avr_header(const char *name, int fd);
int read_matlab_5_header(const char *name, int fd);
int read_smp_header(const char *name, int fd);
int read_sndt_header(const char *name, int fd);
int read_sd1_header(const char *name, int fd);
int read_psion_header(const char *name, int fd);
int read_gravis_header(const char *name, int fd);
int read_goldwave_header(const char *name, int fd);
int read_csre_adf_header(const char *name, int fd);
int read_diamondware_header(const char *name, int fd);
int read_srfs_header(const char *name, int fd);
int read_midi_sample_dump_header(const char *name, int fd);
int read_delusion_header(const char *name, int fd);
int read_tx16w_header(const char *name, int fd);
int read_farandole_header(const char *name, int fd);
int read_sample_dump_header(const char *name, int fd);
int read_sbstudio_header(const char *name, int fd);
int read_sy85_header(const char *name, int fd);
int read_midi_header(const char *name, int fd);
int read_kurzweil_2000_header(const char *name, int fd);
int read_korg_header(const char *name, int fd);
int read_maui_header(const char *name, int fd);
int read_impulsetracker_header(const char *name, int fd);
int read_sdif_header(const char *name, int fd);
int read_ultratracker_header(const char *name, int fd);
int read_digiplayer_header(const char *name, int fd);
int read_covox_header(const char *name, int fd);
int read_paf_header(const char *name, int fd);
int read_twinvq_header(const char *name, int fd);
int read_sppack_header(const char *name, int fd);
int read_adc_header(const char *name, int fd);
int read_akai4_header(const char *name, int fd);
int read_qt_header(const char *name, int fd);
int read_omf_header(const char *name, int fd);
int read_inrs_header(const char *name, int fd);
int read_asf_header(const char *name, int fd);
int read_ogg_header(const char *name, int fd); /* Vorbis, Speex, or another Ogg stream */

/* ---------------------------------------------------------------- audio devices (audio.cpp and its backends) */

/* The audio output's ring (audio.cpp) talks to the sound hardware only through one small table of
 * device operations. Each backend fills one: ALSA (audio_alsa.cpp), the one the program plays on,
 * and a virtual device (audio_virtual.cpp) that tests steer. Every operation returns a status: 0,
 * or one of the codes below, whose texts the open messages print. */
enum {
  AUDIO_NO_ERROR = 0,
  AUDIO_UNSUPPORTED_SAMPLE_TYPE = 560226676, /* '!dat' */
  AUDIO_BAD_DEVICE = 560227702,              /* '!dev' */
  AUDIO_DEVICE_PERMISSIONS = 560492391,      /* '!hog' */
  AUDIO_BAD_PROPERTY = 561211770,            /* '!siz' */
  AUDIO_BAD_STREAM = 561214578,              /* '!str' */
  AUDIO_ILLEGAL_OPERATION = 1852797029,      /* 'nope' */
  AUDIO_NOT_RUNNING = 1937010544,            /* 'stop' */
  AUDIO_UNSPECIFIED_ERROR = 2003329396,      /* 'what' */
  AUDIO_UNKNOWN_PROPERTY = 2003332927        /* 'who?' */
};

/* "no error", "bad device", ...; "unknown error" for any other status. */
const char *audio_status_text(int status);

/* A device's stream: always interleaved 32-bit floats, so only these fields vary. */
struct audio_format {
  double srate;
  int chans;
  int bytes_per_frame;  /* chans x 4 */
  int bytes_per_packet; /* chans x 4 */
};

/* The output callback: runs on the device's own thread each time it needs a block, and fills all
 * `bytes` bytes at `out`: what is queued, then silence. Returns how many bytes were queued sound
 * (always whole frames), so that a backend with a buffer of its own can hand on only those and
 * wait for more instead of playing the silence. It never blocks, allocates or prints. */
typedef uint32_t audio_callback_t(unsigned char *out, uint32_t bytes);

/* Where a running device is in what it was given, as the device last sampled it: the frames it has
 * taken from the callback since it was started, how many of them it still holds unheard (ALSA's
 * delay, which through a sound server includes the server's latency), the steady-clock moment of
 * that sample (nanoseconds) and the rate at which the held frames are heard (frames per second;
 * 0 while the device is not playing them, so that nothing is extrapolated). */
struct audio_device_position {
  int64_t taken;
  int64_t held;
  int64_t stamp_ns;
  double rate;
};

struct audio_device_ops {
  const char *name; /* what mus_audio_moniker reports: "ALSA", "virtual" */
  /* The default output device's identifier (never 0). */
  int (*find_output)(uint32_t *device);
  /* Bytes of each block the device will ask the callback for. */
  int (*block_size)(uint32_t device, uint32_t *bytes);
  /* The device's current stream, and switching it to another (which may be refused). */
  int (*get_format)(uint32_t device, audio_format *format);
  int (*set_format)(uint32_t device, const audio_format *format);
  /* Replaces *format by the supported stream closest to it; null where the device has no such query. */
  int (*match_format)(uint32_t device, audio_format *format);
  /* Registers the callback; start makes the device call it for each block until stop. */
  int (*set_callback)(uint32_t device, audio_callback_t *callback);
  int (*start)(uint32_t device);
  int (*stop)(uint32_t device);
  /* Stops at once: what the device still holds is not played. */
  int (*drop)(uint32_t device);
  /* Forgets the callback and lets the device go; the next use begins with find_output. */
  int (*release)(uint32_t device);
  /* The pause between two checks of a wait: returns after a short while, and tells whether the
   * device is still calling back (false once it was removed or failed). */
  int (*poll)(uint32_t device, bool *running);
  /* Where the device is (above), from any thread: it reads only what the device's own thread
   * published, never the device itself. Zeros before the first sample of a start. */
  int (*position)(uint32_t device, audio_device_position *where);
};

extern const audio_device_ops audio_alsa_ops;
extern const audio_device_ops audio_virtual_ops;

/* Chooses the backend for the next mus_audio_open_output; an open output keeps the one it has. */
void audio_use_device(const audio_device_ops *ops);
/* How long a wait of the output bears a device that still says it runs but takes nothing, before
 * the output counts as lost (seconds; 0 or less: the default of ten). */
void audio_set_stall_limit(double seconds);

#endif
