/* Errors and messages: the one path by which the sound file library reports failures and notes.
 *
 * mus_error formats a message into one process-wide buffer, hands it with its code to the
 * installed error handler (or writes it to standard error with a newline) and returns -1, so
 * that a failing call can pass that value straight on. mus_print does the same for notes that
 * are not failures, with its own handler (or standard output, as formatted).
 *
 * Threads: the window, the map worker and the playback thread all reach code that raises, so
 * the library lock (mus_private.h) serialises both entry points and the handler setters.
 * Handlers run while the lock is held; a handler may raise again or swap handlers on its own
 * thread (the lock is recursive), but must not wait for another thread that raises. A message
 * raised from inside a handler is formatted into a buffer of its own, so the text the outer
 * handler was given stays valid until that handler returns.
 *
 * A thread that wants its own messages (the header reader while it reads, a caller that shows
 * the reason of a failure) installs a thread handler: what that thread raises then goes there
 * alone, formatted into a buffer of the call's own without the lock, and no other thread's
 * message ever reaches it.
 */
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <mutex>

#include "mus_private.h"

/* ---------------------------------------------------------------- the code table */

static const char *const mus_error_names[] = {
  "no error",                          /* MUS_NO_ERROR */
  "no frequency method",               /* MUS_NO_FREQUENCY_METHOD */
  "no phase method",                   /* MUS_NO_PHASE_METHOD */
  "null gen arg to method",            /* MUS_NULL_GEN_ARG_TO_METHOD */
  "no length method",                  /* MUS_NO_LENGTH_METHOD */
  "no describe method",                /* MUS_NO_DESCRIBE_METHOD */
  "no data method",                    /* MUS_NO_DATA_METHOD */
  "no scaler method",                  /* MUS_NO_SCALER_METHOD */
  "memory allocation failed",          /* MUS_MEMORY_ALLOCATION_FAILED */
  "can't open file",                   /* MUS_CANT_OPEN_FILE */
  "no sample input",                   /* MUS_NO_SAMPLE_INPUT */
  "no sample output",                  /* MUS_NO_SAMPLE_OUTPUT */
  "no such channel",                   /* MUS_NO_SUCH_CHANNEL */
  "no file name provided",             /* MUS_NO_FILE_NAME_PROVIDED */
  "no location method",                /* MUS_NO_LOCATION_METHOD */
  "no channel method",                 /* MUS_NO_CHANNEL_METHOD */
  "no such fft window",                /* MUS_NO_SUCH_FFT_WINDOW */
  "unknown sample type",               /* MUS_UNKNOWN_SAMPLE_TYPE */
  "header read failed",                /* MUS_HEADER_READ_FAILED */
  "unknown header type",               /* MUS_UNKNOWN_HEADER_TYPE */
  "file descriptors not initialized",  /* MUS_FILE_DESCRIPTORS_NOT_INITIALIZED */
  "not a sound file",                  /* MUS_NOT_A_SOUND_FILE */
  "file closed",                       /* MUS_FILE_CLOSED */
  "write error",                       /* MUS_WRITE_ERROR */
  "header write failed",               /* MUS_HEADER_WRITE_FAILED */
  "can't open temp file",              /* MUS_CANT_OPEN_TEMP_FILE */
  "interrupted",                       /* MUS_INTERRUPTED */
  "bad envelope",                      /* MUS_BAD_ENVELOPE */
  "audio channels not available",      /* MUS_AUDIO_CHANNELS_NOT_AVAILABLE */
  "audio srate not available",         /* MUS_AUDIO_SRATE_NOT_AVAILABLE */
  "audio sample type not available",   /* MUS_AUDIO_SAMPLE_TYPE_NOT_AVAILABLE */
  "no audio input available",          /* MUS_NO_AUDIO_INPUT_AVAILABLE */
  "audio configuration not available", /* MUS_AUDIO_CONFIGURATION_NOT_AVAILABLE */
  "audio write error",                 /* MUS_AUDIO_WRITE_ERROR */
  "audio size not available",          /* MUS_AUDIO_SIZE_NOT_AVAILABLE */
  "audio device not available",        /* MUS_AUDIO_DEVICE_NOT_AVAILABLE */
  "can't close audio",                 /* MUS_CANT_CLOSE_AUDIO */
  "can't open audio",                  /* MUS_CANT_OPEN_AUDIO */
  "audio read error",                  /* MUS_AUDIO_READ_ERROR */
  "can't write audio",                 /* MUS_CANT_WRITE_AUDIO */
  "can't read audio",                  /* MUS_CANT_READ_AUDIO */
  "no audio read permission",          /* MUS_NO_AUDIO_READ_PERMISSION */
  "can't close file",                  /* MUS_CANT_CLOSE_FILE */
  "arg out of range",                  /* MUS_ARG_OUT_OF_RANGE */
  "no channels method",                /* MUS_NO_CHANNELS_METHOD */
  "no hop method",                     /* MUS_NO_HOP_METHOD */
  "no width method",                   /* MUS_NO_WIDTH_METHOD */
  "no file-name method",               /* MUS_NO_FILE_NAME_METHOD */
  "no ramp method",                    /* MUS_NO_RAMP_METHOD */
  "no run method",                     /* MUS_NO_RUN_METHOD */
  "no increment method",               /* MUS_NO_INCREMENT_METHOD */
  "no offset method",                  /* MUS_NO_OFFSET_METHOD */
  "no xcoeff method",                  /* MUS_NO_XCOEFF_METHOD */
  "no ycoeff method",                  /* MUS_NO_YCOEFF_METHOD */
  "no xcoeffs method",                 /* MUS_NO_XCOEFFS_METHOD */
  "no ycoeffs method",                 /* MUS_NO_YCOEFFS_METHOD */
  "no reset",                          /* MUS_NO_RESET */
  "bad size",                          /* MUS_BAD_SIZE */
  "can't convert",                     /* MUS_CANT_CONVERT */
  "read error",                        /* MUS_READ_ERROR */
  "no feedforward method",             /* MUS_NO_FEEDFORWARD_METHOD */
  "no feedback method",                /* MUS_NO_FEEDBACK_METHOD */
  "no interp-type method",             /* MUS_NO_INTERP_TYPE_METHOD */
  "no position method",                /* MUS_NO_POSITION_METHOD */
  "no order method",                   /* MUS_NO_ORDER_METHOD */
  "no copy method",                    /* MUS_NO_COPY_METHOD */
  "can't translate",                   /* MUS_CANT_TRANSLATE */
};
static_assert(sizeof(mus_error_names) / sizeof(mus_error_names[0]) == MUS_NUM_ERRORS,
              "one message per error code");
static_assert(MUS_NUM_ERRORS == 67, "error codes run from 0 to 66");

const char *mus_error_type_to_string(int err)
{
  /* compared unsigned, so that negative codes fall outside the table as well */
  if ((unsigned int)err < (unsigned int)MUS_NUM_ERRORS) return mus_error_names[err];
  return "unknown mus error";
}

/* ---------------------------------------------------------------- process-wide state */

std::recursive_mutex &mus_library_lock()
{
  static std::recursive_mutex *lock = new std::recursive_mutex;
  return *lock;
}

/* The calling thread's own handler, or none: then the process-wide one below decides. */
static thread_local mus_error_handler_t *thread_error_handler = nullptr;

/* Guarded by mus_library_lock. */
static mus_error_handler_t *mus_error_handler = nullptr;
static mus_print_handler_t *mus_print_handler = nullptr;

/* The shared message buffer: created on first use, only ever replaced by a larger one. */
static char *mus_error_buffer = nullptr;
static int mus_error_buffer_size = 1024;

/* How many messages are being delivered on the thread holding the lock (0 outside handlers). */
static int delivery_depth = 0;

/* Formats into *buffer (created at *size if missing). A message that does not fit makes the
 * buffer twice the message's length and is formatted again, so every message arrives whole.
 * Returns the buffer, or null when not even the first allocation succeeded. If a larger buffer
 * cannot be had, the message arrives cut to the old one. */
static char *format_message(char **buffer, int *size, const char *format, va_list ap)
{
  if (!*buffer) {
    *buffer = (char *)calloc((size_t)*size, 1);
    if (!*buffer) return nullptr;
  }
  va_list again;
  va_copy(again, ap);
  int len = vsnprintf(*buffer, (size_t)*size, format, ap);
  if (len >= *size) {
    long long wanted = 2 * (long long)len;
    if (wanted > INT_MAX) wanted = INT_MAX;
    if (wanted > len) {
      char *bigger = (char *)calloc((size_t)wanted, 1);
      if (bigger) {
        free(*buffer);
        *buffer = bigger;
        *size = (int)wanted;
        vsnprintf(*buffer, (size_t)*size, format, again);
      }
    }
  }
  /* a negative result (a formatting failure) leaves the buffer as it is and it is handed on */
  va_end(again);
  return *buffer;
}

/* Formats and hands the message to deliver(). At the outer level the shared buffer carries
 * it; inside a handler a private buffer does, so the outer handler's text is left alone. */
template <typename Deliver>
static void format_and_deliver(const char *format, va_list ap, Deliver deliver)
{
  if (delivery_depth == 0) {
    char *msg = format_message(&mus_error_buffer, &mus_error_buffer_size, format, ap);
    if (!msg) return;
    delivery_depth++;
    deliver(msg);
    delivery_depth--;
  } else {
    char *nested = nullptr;
    int nested_size = 1024;
    char *msg = format_message(&nested, &nested_size, format, ap);
    if (!msg) return;
    delivery_depth++;
    deliver(msg);
    delivery_depth--;
    free(nested);
  }
}

/* ---------------------------------------------------------------- entry points */

/* Delivers one message to the thread's own handler, in a buffer of this call's own. */
static void deliver_to_thread(mus_error_handler_t *handler, int error, const char *format, va_list ap)
{
  char *own = nullptr;
  int own_size = 1024;
  char *msg = format_message(&own, &own_size, format, ap);
  if (!msg) return;
  /* What the handler itself raises goes the process-wide way, never back into it. */
  thread_error_handler = nullptr;
  handler(error, msg);
  thread_error_handler = handler;
  free(own);
}

int mus_error(int error, const char *format, ...)
{
  if (!format) return -1;
  if (mus_error_handler_t *mine = thread_error_handler) {
    va_list ap;
    va_start(ap, format);
    deliver_to_thread(mine, error, format, ap);
    va_end(ap);
    return -1;
  }
  std::lock_guard<std::recursive_mutex> hold(mus_library_lock());
  va_list ap;
  va_start(ap, format);
  format_and_deliver(format, ap, [error](char *msg) {
    if (mus_error_handler) {
      mus_error_handler(error, msg);
    } else {
      fputs(msg, stderr);
      fputc('\n', stderr);
    }
  });
  va_end(ap);
  return -1;
}

void mus_print(const char *format, ...)
{
  /* a missing format prints nothing rather than handing the formatter a null pointer */
  if (!format) return;
  std::lock_guard<std::recursive_mutex> hold(mus_library_lock());
  va_list ap;
  va_start(ap, format);
  if (mus_print_handler) {
    format_and_deliver(format, ap, [](char *msg) { mus_print_handler(msg); });
  } else {
    vfprintf(stdout, format, ap);
  }
  va_end(ap);
}

mus_error_handler_t *mus_error_set_handler(mus_error_handler_t *new_error_handler)
{
  std::lock_guard<std::recursive_mutex> hold(mus_library_lock());
  mus_error_handler_t *old = mus_error_handler;
  mus_error_handler = new_error_handler;
  return old;
}

mus_error_handler_t *mus_error_set_thread_handler(mus_error_handler_t *new_error_handler)
{
  mus_error_handler_t *old = thread_error_handler;
  thread_error_handler = new_error_handler;
  return old;
}

mus_print_handler_t *mus_print_set_handler(mus_print_handler_t *new_print_handler)
{
  std::lock_guard<std::recursive_mutex> hold(mus_library_lock());
  mus_print_handler_t *old = mus_print_handler;
  mus_print_handler = new_print_handler;
  return old;
}

/* The handler the library installs when it initialises: the text as it is, no newline. */
void default_mus_error(int ignored, char *msg)
{
  (void)ignored;
  if (msg) fputs(msg, stderr);
}

char *mus_strdup(const char *str)
{
  if (!str || !*str) return nullptr;
  size_t len = strlen(str) + 1;
  char *copy = (char *)malloc(len);
  if (copy) memcpy(copy, str, len);
  return copy;
}
