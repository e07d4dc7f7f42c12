/* The module's side of decode_module.h: its entry point, and the library's and the decoding
 * layer's functions that the backend calls, each handed on to the program that loaded the module.
 * The module is built with hidden symbols, so these names stay its own. */
#include "decode_module.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace {
const decode_module_host *host = nullptr;
}

int mus_error(int error, const char *format, ...)
{
  /* Whole, however long, as the library's own mus_error delivers every message. */
  va_list ap, again;
  va_start(ap, format);
  va_copy(again, ap);
  const int length = vsnprintf(nullptr, 0, format, ap);
  va_end(ap);
  std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
  if (length > 0) vsnprintf(&text[0], text.size() + 1, format, again);
  va_end(again);
  return host->error(error, text.c_str());
}

mus_error_handler_t *mus_error_set_handler(mus_error_handler_t *handler) { return host->set_error_handler(handler); }

int mus_sound_header_type(const char *name) { return host->sound_header_type(name); }

const char *decode_codec_name(int codec) { return host->codec_name(codec); }

int decode_check_format(decode_file *file, long rate, long chans) { return host->check_format(file, rate, chans); }

bool decode_reserve(decode_file *file, long frames) { return host->reserve(file, frames); }

void decode_add_tag(decode_file *file, const char *text, size_t length) { host->add_tag(file, text, length); }

extern "C" __attribute__((visibility("default"))) const decode_module *decode_ffmpeg_module(const decode_module_host *from)
{
  static const decode_module module = {&decode_ffmpeg_ops, decode_ffmpeg_take_over, decode_ffmpeg_probe};
  if (!from || from->version != DECODE_MODULE_VERSION || from->file_size != sizeof(decode_file)) return nullptr;
  host = from;
  return &module;
}
