/* Loading FFmpeg's backend (decode_module.h) through the program's modules (modules.h). */
#include "decode_module.h"

#include <mutex>
#include <string>

#include "modules.h"

namespace {

// The text goes through "%s" so that any percent signs in a message from the module are not read
// as format directives.
int host_error(int code, const char *text) { return mus_error(code, "%s", text); }

// The version number and the size of decode_file let the module's entry point refuse a host with a
// different layout.
const decode_module_host host = {
    DECODE_MODULE_VERSION, sizeof(decode_file), host_error, mus_error_set_handler, mus_sound_header_type,
    decode_codec_name, decode_check_format, decode_reserve, decode_add_tag,
};

} // namespace

// The module is loaded once per process under call_once; the reason for a failure is kept in why
// and reported again on every call made with say.
const decode_module *decode_ffmpeg_backend(bool say)
{
  static std::once_flag once;
  static const decode_module *module = nullptr;
  static std::string why;
  std::call_once(once, [] {
    void *entry = module_entry("trivorn-ffmpeg.so", TRIVORN_FFMPEG_MODULE_BUILT, DECODE_MODULE_ENTRY, &why);
    if (entry) module = reinterpret_cast<decltype(&decode_ffmpeg_module)>(entry)(&host);
    // The entry point was found but returned null, which it does only when the version or the size
    // of decode_file does not match.
    if (entry && !module) why = "trivorn-ffmpeg.so is of another build of Trivorn";
  });
  if (!module && say)
    mus_error(MUS_CANT_OPEN_FILE, "decode: FFmpeg's libraries cannot be loaded (%s): AAC, ALAC, WMA, AC-3 and the "
              "sound of videos cannot be read", why.c_str());
  return module;
}

int decode_ffmpeg_ready(void) { return decode_ffmpeg_backend() ? 1 : 0; }
