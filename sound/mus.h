/* Trivorn's sound file library: the public interface.
 *
 * Plain procedural calls grouped by prefix:
 *   mus_header_   header reader and format detection
 *   mus_sound_    the sound table (per-file header cache) and opening for input
 *   mus_file_     descriptors and sample decoding
 *   mus_audio_    audio output and input
 * Failures go through mus_error (a handler, or standard error) and the failing
 * call returns -1; queries about an unreadable file return -1, 0 (type codes)
 * or null. No exceptions cross this interface.
 */
#ifndef TRIVORN_MUS_H
#define TRIVORN_MUS_H

#include <stdint.h>
#include <time.h>

typedef int64_t mus_long_t; /* file offsets, sizes and sample counts */
typedef double mus_float_t; /* one decoded sample */

/* ---------------------------------------------------------------- header types */
enum {
  MUS_UNKNOWN_HEADER = 0,
  MUS_NEXT, MUS_AIFC, MUS_RIFF, MUS_RF64, MUS_BICSF, MUS_NIST, MUS_INRS, MUS_ESPS, MUS_SVX, MUS_VOC,
  MUS_SNDT, MUS_RAW, MUS_SMP, MUS_AVR, MUS_IRCAM, MUS_SOUND_DESIGNER_1, MUS_SPPACK, MUS_MUS10,
  MUS_HCOM, MUS_PSION, MUS_MAUD, MUS_IEEE_TEXT, MUS_MATLAB, MUS_ADC_OGI, MUS_MIDI, MUS_SOUNDFONT,
  MUS_GRAVIS_ULTRASOUND_PATCH, MUS_COMDISCO_SPW_SIGNAL, MUS_GOLDWAVE_SAMPLE, MUS_SRFS,
  MUS_MIDI_SAMPLE_DUMP, MUS_DIAMONDWARE, MUS_CSRE_ADF, MUS_SBSTUDIOII, MUS_DELUSION, MUS_FARANDOLE,
  MUS_SAMPLE_DUMP, MUS_ULTRATRACKER, MUS_SY_85, MUS_TX_16W, MUS_DIGIPLAYER_ST3, MUS_COVOX_V8,
  MUS_AVI, MUS_OMF, MUS_QUICKTIME, MUS_ASF, MUS_SY_99, MUS_KURZWEIL_2000, MUS_AIFF,
  MUS_ENSONIQ_PARIS, MUS_CSL, MUS_SNACK_SMP, MUS_PORTABLE_VOICE_FORMAT, MUS_SOUNDFORGE,
  MUS_TWINVQ, MUS_AKAI_4, MUS_IMPULSE_TRACKER, MUS_KORG, MUS_RESERVED_HEADER, MUS_CAFF,
  MUS_TURTLE_BEACH, MUS_IRCAM_SDIF, MUS_OGG_VORBIS, MUS_FLAC, MUS_SPEEX, MUS_MPEG, MUS_SHORTEN,
  MUS_TTA, MUS_WAVPACK, MUS_SOX,
  MUS_NUM_HEADER_TYPES /* 71 */
};

/* ---------------------------------------------------------------- sample types */
enum {
  MUS_UNKNOWN_SAMPLE = 0,
  MUS_BSHORT, MUS_MULAW, MUS_BYTE, MUS_BFLOAT, MUS_BINT, MUS_ALAW, MUS_UBYTE, MUS_B24INT,
  MUS_BDOUBLE, MUS_LSHORT, MUS_LINT, MUS_LFLOAT, MUS_LDOUBLE, MUS_UBSHORT, MUS_ULSHORT,
  MUS_L24INT, MUS_BINTN, MUS_LINTN, MUS_BFLOAT_UNSCALED, MUS_LFLOAT_UNSCALED,
  MUS_BDOUBLE_UNSCALED, MUS_LDOUBLE_UNSCALED,
  MUS_NUM_SAMPLES /* 23 */
};

/* ---------------------------------------------------------------- error codes */
enum {
  MUS_NO_ERROR, MUS_NO_FREQUENCY_METHOD, MUS_NO_PHASE_METHOD, MUS_NULL_GEN_ARG_TO_METHOD,
  MUS_NO_LENGTH_METHOD, MUS_NO_DESCRIBE_METHOD, MUS_NO_DATA_METHOD, MUS_NO_SCALER_METHOD,
  MUS_MEMORY_ALLOCATION_FAILED, MUS_CANT_OPEN_FILE, MUS_NO_SAMPLE_INPUT, MUS_NO_SAMPLE_OUTPUT,
  MUS_NO_SUCH_CHANNEL, MUS_NO_FILE_NAME_PROVIDED, MUS_NO_LOCATION_METHOD, MUS_NO_CHANNEL_METHOD,
  MUS_NO_SUCH_FFT_WINDOW, MUS_UNKNOWN_SAMPLE_TYPE, MUS_HEADER_READ_FAILED,
  MUS_UNKNOWN_HEADER_TYPE, MUS_FILE_DESCRIPTORS_NOT_INITIALIZED, MUS_NOT_A_SOUND_FILE,
  MUS_FILE_CLOSED, MUS_WRITE_ERROR, MUS_HEADER_WRITE_FAILED, MUS_CANT_OPEN_TEMP_FILE,
  MUS_INTERRUPTED, MUS_BAD_ENVELOPE, MUS_AUDIO_CHANNELS_NOT_AVAILABLE,
  MUS_AUDIO_SRATE_NOT_AVAILABLE, MUS_AUDIO_SAMPLE_TYPE_NOT_AVAILABLE,
  MUS_NO_AUDIO_INPUT_AVAILABLE, MUS_AUDIO_CONFIGURATION_NOT_AVAILABLE, MUS_AUDIO_WRITE_ERROR,
  MUS_AUDIO_SIZE_NOT_AVAILABLE, MUS_AUDIO_DEVICE_NOT_AVAILABLE, MUS_CANT_CLOSE_AUDIO,
  MUS_CANT_OPEN_AUDIO, MUS_AUDIO_READ_ERROR, MUS_CANT_WRITE_AUDIO, MUS_CANT_READ_AUDIO,
  MUS_NO_AUDIO_READ_PERMISSION, MUS_CANT_CLOSE_FILE, MUS_ARG_OUT_OF_RANGE,
  MUS_NO_CHANNELS_METHOD, MUS_NO_HOP_METHOD, MUS_NO_WIDTH_METHOD, MUS_NO_FILE_NAME_METHOD,
  MUS_NO_RAMP_METHOD, MUS_NO_RUN_METHOD, MUS_NO_INCREMENT_METHOD, MUS_NO_OFFSET_METHOD,
  MUS_NO_XCOEFF_METHOD, MUS_NO_YCOEFF_METHOD, MUS_NO_XCOEFFS_METHOD, MUS_NO_YCOEFFS_METHOD,
  MUS_NO_RESET, MUS_BAD_SIZE, MUS_CANT_CONVERT, MUS_READ_ERROR, MUS_NO_FEEDFORWARD_METHOD,
  MUS_NO_FEEDBACK_METHOD, MUS_NO_INTERP_TYPE_METHOD, MUS_NO_POSITION_METHOD,
  MUS_NO_ORDER_METHOD, MUS_NO_COPY_METHOD, MUS_CANT_TRANSLATE,
  MUS_NUM_ERRORS /* 67 */
};

/* ---------------------------------------------------------------- errors and messages */
/* A handler receives the shared message buffer: valid only until the next mus_error or mus_print. */
typedef void mus_error_handler_t(int type, char *msg);
typedef void mus_print_handler_t(char *msg);

int mus_error(int error, const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;
void mus_print(const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
mus_error_handler_t *mus_error_set_handler(mus_error_handler_t *new_error_handler);
/* A handler for the calling thread alone, beside the process-wide one: while it is installed,
 * every error that thread raises goes to it instead (and what it raises itself goes the
 * process-wide way); no other thread's error reaches it. Its text is valid until it returns.
 * Returns the thread's previous handler (none at first); none restores the process-wide way. */
mus_error_handler_t *mus_error_set_thread_handler(mus_error_handler_t *new_error_handler);
mus_print_handler_t *mus_print_set_handler(mus_print_handler_t *new_print_handler);
const char *mus_error_type_to_string(int err);
void default_mus_error(int ignored, char *msg);
char *mus_strdup(const char *str); /* null for a null or empty text */

/* ---------------------------------------------------------------- byte order */
int mus_char_to_bshort(const unsigned char *inp);
int mus_char_to_lshort(const unsigned char *inp);
int mus_char_to_ubshort(const unsigned char *inp);
int mus_char_to_ulshort(const unsigned char *inp);
int mus_char_to_bint(const unsigned char *inp);
int mus_char_to_lint(const unsigned char *inp);
unsigned int mus_char_to_ubint(const unsigned char *inp);
unsigned int mus_char_to_ulint(const unsigned char *inp);
int mus_char_to_uninterpreted_int(const unsigned char *inp);
mus_long_t mus_char_to_blong(const unsigned char *inp);
mus_long_t mus_char_to_llong(const unsigned char *inp);
float mus_char_to_bfloat(const unsigned char *inp);
float mus_char_to_lfloat(const unsigned char *inp);
double mus_char_to_bdouble(const unsigned char *inp);
double mus_char_to_ldouble(const unsigned char *inp);

void mus_bshort_to_char(unsigned char *j, int x);
void mus_lshort_to_char(unsigned char *j, int x);
void mus_bint_to_char(unsigned char *j, int x);
void mus_lint_to_char(unsigned char *j, int x);
void mus_blong_to_char(unsigned char *j, mus_long_t x);
void mus_llong_to_char(unsigned char *j, mus_long_t x);
void mus_bfloat_to_char(unsigned char *j, float x);
void mus_lfloat_to_char(unsigned char *j, float x);
void mus_bdouble_to_char(unsigned char *j, double x);

/* ---------------------------------------------------------------- type codes */
const char *mus_header_type_name(int type);
const char *mus_header_type_to_string(int type);
const char *mus_sample_type_name(int samp_type);
const char *mus_sample_type_short_name(int samp_type);
const char *mus_sample_type_to_string(int samp_type);
int mus_bytes_per_sample(int samp_type);
mus_long_t mus_samples_to_bytes(int samp_type, mus_long_t size);
mus_long_t mus_bytes_to_samples(int samp_type, mus_long_t size);
bool mus_is_sample_type(int n);
bool mus_is_header_type(int n);

/* ---------------------------------------------------------------- descriptors and samples */
int mus_file_open_read(const char *arg);
bool mus_file_probe(const char *arg);
int mus_file_open_descriptors(int tfd, const char *arg, int samp_type, int size,
                              mus_long_t location, int chans, int type);
int mus_file_close(int fd);
void mus_file_save_data(int tfd, mus_long_t framples, mus_float_t **data);
void scan_io_fds_for_saved_data(mus_float_t **data);

mus_long_t mus_file_seek_frample(int tfd, mus_long_t frample);
mus_long_t mus_file_read(int fd, mus_long_t beg, mus_long_t num, int chans, mus_float_t **bufs);
/* cm: one flag per channel, or null; a channel whose flag is false is neither decoded nor zero-filled */
mus_long_t mus_file_read_chans(int fd, mus_long_t beg, mus_long_t num, int chans,
                               mus_float_t **bufs, const bool *cm);
mus_long_t mus_file_read_any(int tfd, mus_long_t beg, int chans, mus_long_t nints,
                             mus_float_t **bufs, const bool *cm);
mus_long_t mus_file_read_file(int tfd, mus_long_t beg, int chans, mus_long_t nints,
                              mus_float_t **bufs);
/* Decodes nints framples of chans interleaved channels of samp_type from charbuf. */
mus_long_t mus_file_read_buffer(int charbuf_sample_type, mus_long_t beg, int chans,
                                mus_long_t nints, mus_float_t **bufs, char *charbuf);

int mus_file_header_type(int tfd);
char *mus_file_fd_name(int tfd);
bool mus_file_clipping(int tfd);
int mus_file_set_header_type(int tfd, int type);
int mus_file_set_chans(int tfd, int chans);
int mus_file_set_clipping(int tfd, bool clipped);
bool mus_clipping(void);
bool mus_set_clipping(bool new_value);

/* ---------------------------------------------------------------- header reader */
int mus_header_initialize(void);
void mus_reset_headers_c(void);
int mus_header_read(const char *name);
bool mus_header_no_header(const char *name);

mus_long_t mus_header_samples(void);
mus_long_t mus_header_data_location(void);
int mus_header_chans(void);
int mus_header_srate(void);
int mus_header_type(void);
int mus_header_sample_type(void);
mus_long_t mus_header_comment_start(void);
mus_long_t mus_header_comment_end(void);
mus_long_t mus_header_aux_comment_start(int n);
mus_long_t mus_header_aux_comment_end(int n);
int mus_header_type_specifier(void);
int mus_header_bits_per_sample(void);
int mus_header_fact_samples(void);
int mus_header_block_align(void);
int mus_header_original_sample_type(void);
mus_long_t mus_header_true_length(void);
int mus_header_loop_mode(int which);
int mus_header_loop_start(int which);
int mus_header_loop_end(int which);
int mus_header_mark_position(int id);
int mus_header_mark_info(int **marker_ids, int **marker_positions);
int mus_header_base_note(void);
int mus_header_base_detune(void);
int mus_header_sf2_entries(void);
char *mus_header_sf2_name(int n);
int mus_header_sf2_start(int n);
int mus_header_sf2_end(int n);
int mus_header_sf2_loop_start(int n);
int mus_header_sf2_loop_end(int n);

void mus_header_set_raw_defaults(int sr, int chn, int samp_type);
void mus_header_raw_defaults(int *sr, int *chn, int *samp_type);

const char *mus_header_original_sample_type_name(int samp_type, int type);
char *mus_header_riff_aux_comment(const char *name, mus_long_t *starts, mus_long_t *ends);
char *mus_header_aiff_aux_comment(const char *name, mus_long_t *starts, mus_long_t *ends);
void mus_header_set_aiff_loop_info(int *data);

/* ---------------------------------------------------------------- sound table */
int mus_sound_initialize(void);
mus_long_t mus_sound_samples(const char *arg);
mus_long_t mus_sound_framples(const char *arg);
int mus_sound_chans(const char *arg);
int mus_sound_srate(const char *arg);
int mus_sound_header_type(const char *arg);
int mus_sound_sample_type(const char *arg);
time_t mus_sound_write_date(const char *arg);
int *mus_sound_loop_info(const char *arg);     /* 8 entries, caller frees */
char *mus_sound_comment(const char *name);     /* caller frees */
int mus_sound_open_input(const char *arg);
int mus_sound_close_input(int fd);
/* Drops the table's record of name (the writing side calls it for every file it writes); 0, or -1
 * when there was none. */
int mus_sound_forget(const char *name);

int mus_sound_datum_size(const char *arg);
mus_long_t mus_sound_data_location(const char *arg);
int mus_sound_original_sample_type(const char *arg);
mus_long_t mus_sound_comment_start(const char *arg);
mus_long_t mus_sound_comment_end(const char *arg);
mus_long_t mus_sound_length(const char *arg);
int mus_sound_fact_samples(const char *arg);
int mus_sound_type_specifier(const char *arg);
int mus_sound_block_align(const char *arg);
int mus_sound_bits_per_sample(const char *arg);
float mus_sound_duration(const char *arg);
int mus_sound_mark_info(const char *arg, int **mark_ids, int **mark_positions);
mus_float_t **mus_sound_saved_data(const char *arg);

/* ---------------------------------------------------------------- audio output */
int mus_audio_initialize(void);
int mus_audio_open_output(int dev, int srate, int chans, int samp_type, int size);
int mus_audio_write(int line, char *buf, int bytes);
int mus_audio_close(int line);
bool mus_audio_output_properties_mutable(bool mut);
const char *mus_audio_moniker(void);
int mus_audio_compatible_sample_type(int dev);
int mus_audio_device_sample_type(int dev);
int mus_audio_device_channels(int dev);
/* Why the last output played from the calling thread failed, as its message said ("open audio
 * output err: ...", "audio output lost: ..."), or "" when it did not (or this thread never played).
 * Set by the open, the writes and the close; each open starts afresh. */
const char *mus_audio_failure(void);
/* The same failure in words, where the system's sound output (ALSA) gave the reason: which device
 * failed and ALSA's own text, as in "Sound output \"default\" could not be opened: Connection
 * refused" (also written to standard error, beside the output's own message). "" when the device
 * reported nothing of its own (or this thread never opened it); each open of it starts afresh. */
const char *mus_audio_device_failure(void);
/* Ends the output at once, for a listener who asked for silence: what is queued (in the ring and
 * in the device) is not played, and the output is closed. 0, or -1 when the device failed. */
int mus_audio_drop(int line);
/* Frames of the caller's stream (its rate and channels, as given to mus_audio_open_output) that
 * the listener has heard since the open or the last mus_audio_discard: what the device took minus
 * what it still holds, the device's and the sound server's latency included, moved on with the
 * time since the device last told. Never more than was written, never smaller than the last
 * answer. -1 with no output open. Any thread may ask. */
mus_long_t mus_audio_position(int line);
/* Drops what is queued (in the ring and in the device) at once and keeps the output open: the next
 * mus_audio_write starts the stream afresh, and the position is 0 again. For a listener who moved
 * elsewhere in the sound. 0, or -1 when the device failed (the output then counts as lost). */
int mus_audio_discard(int line);

/* ---------------------------------------------------------------- writing (sound/write/) */
/* Header types written: MUS_RIFF (WAVE; RF64 once its data pass 4 GB), MUS_RF64, MUS_SOUNDFORGE
 * (Wave64), MUS_AIFF, MUS_AIFC, MUS_NEXT, MUS_CAFF, MUS_IRCAM, MUS_NIST and MUS_RAW. A sample
 * type a header cannot hold is refused with MUS_UNKNOWN_SAMPLE_TYPE, sizes it cannot state with
 * MUS_BAD_SIZE; nothing is changed silently. */
bool mus_header_writable(int type, int samp_type);
/* A header alone (for framples of samples to follow), in a file created or emptied. */
int mus_header_write(const char *name, int type, int srate, int chans, mus_long_t framples, int samp_type,
                     const char *comment);
/* The PEAK chunk of a WAVE or AIFC file: up to max_chans values (the largest absolute sample)
 * and framples (where it first is). Returns the chunk's channel count, 0 without one, -1. */
int mus_header_peaks(const char *name, mus_float_t *values, mus_long_t *framples, int max_chans);
/* The file written again with a new rate or comment, renamed over itself when whole. */
int mus_header_change_srate(const char *name, int srate);
int mus_header_change_comment(const char *name, const char *comment);

/* Plain descriptors: a new file (refused when the name exists), one created or opened as it is,
 * and an existing file opened to be changed in place. Not registered; -1 after mus_error. */
int mus_file_create(const char *name);
int mus_file_open_write(const char *name);
int mus_file_reopen_write(const char *name);

/* Flags of mus_sound_open_output_with. */
enum {
  MUS_WRITE_REPLACE = 1,  /* an existing file is replaced (at the close; until then it stays) */
  MUS_WRITE_RF64 = 2,     /* WAVE as RF64 from the start */
  MUS_WRITE_NO_PEAKS = 4  /* no PEAK chunk in WAVE, RF64 and AIFC */
};
/* Opens name for output with its header written; the descriptor, or -1 after mus_error. An
 * existing name is refused (MUS_CANT_OPEN_FILE) unless MUS_WRITE_REPLACE. The descriptor's
 * clipping flag starts as mus_clipping() says. */
int mus_sound_open_output(const char *name, int srate, int chans, int samp_type, int header_type,
                          const char *comment);
int mus_sound_open_output_with(const char *name, int srate, int chans, int samp_type, int header_type,
                               const char *comment, int flags);
/* Appends framples beg to end (inclusive) of each of the chans arrays, encoded in the file's
 * sample type and byte order: clipped to the type's range when the descriptor clips, else
 * wrapped as the type wraps. Every few seconds the header is brought up to date. A failed write
 * removes the file (an old one being replaced stays); then 0, or -1 after mus_error. */
mus_long_t mus_file_write(int tfd, mus_long_t beg, mus_long_t end, int chans, mus_float_t **bufs);
/* Puts sizes and peaks right and closes; -1 when the file could not be finished (it is gone). */
int mus_sound_close_output(int fd);
/* Closes and removes what was written (an old file being replaced stays). */
int mus_sound_cancel_output(int fd);
/* Sizes and peaks right now, and how often mus_file_write does it (seconds; 0: only at the close;
 * 2 at first). */
int mus_file_update_header(int fd);
int mus_file_set_header_update_interval(int fd, double seconds);
mus_long_t mus_file_framples_written(int fd);
mus_long_t mus_file_framples_in_header(int fd); /* as the header on disk says now */
/* The peaks so far, per channel (largest absolute sample, and its frample); the channel count. */
int mus_file_peaks(int fd, mus_float_t *values, mus_long_t *framples);

/* ---------------------------------------------------------------- audio input (sound/input/) */
/* Opens an input for interleaved MUS_LFLOAT frames (the only sample type) from the default
 * capture device, or from a named ALSA device; size: bytes of the ring between the capture
 * thread and the reader (0: one second). The line, or -1 after mus_error
 * (MUS_NO_AUDIO_INPUT_AVAILABLE when no such input can be had). */
int mus_audio_open_input(int dev, int srate, int chans, int samp_type, int size);
int mus_audio_open_input_device(const char *device, int srate, int chans, int samp_type, int size);
/* Waits for bytes (whole frames) and returns them: bytes, fewer when the input failed after
 * some (the next read then fails), -1 after mus_error (MUS_AUDIO_READ_ERROR when the device
 * went away). Frames lost since the last read are reported through mus_print. */
int mus_audio_read(int line, char *buf, int bytes);
/* Bytes (whole frames) that a read would take now without waiting; -1 for a line not open. */
int mus_audio_input_available(int line);
/* Waits up to milliseconds for frames: the bytes a read would take now (> 0), 0 when none came
 * in the time, -1 after mus_error (MUS_AUDIO_READ_ERROR) when the input failed and nothing of it
 * is left to read. Lets a reader that must also heed a stop wait in short steps. */
int mus_audio_input_wait(int line, int milliseconds);
/* Frames lost so far because the reader fell behind (or ALSA did); -1 for a line not open. */
mus_long_t mus_audio_input_overruns(int line);
int mus_audio_close_input(int line);
/* The capture devices ALSA's device hints name, "default" first: reads them afresh and returns
 * how many there are (at least 1, "default", which on a desktop reaches PulseAudio or PipeWire).
 * Name and description of the i-th (from 0), valid until the next count; NULL past the end. */
int mus_audio_input_device_count(void);
const char *mus_audio_input_device_name(int i);
const char *mus_audio_input_device_description(int i);
/* The rate and channel count to record a capture device at: 48000 when it takes it, else 44100,
 * else the rate nearest 48000 it takes; 2 channels when it takes them, else the fewest it takes.
 * 0, or -1 after mus_error (MUS_NO_AUDIO_INPUT_AVAILABLE) when it cannot be opened. */
int mus_audio_input_device_format(const char *device, int *srate, int *chans);

#endif
