// libFuzzer harness for the header reader: any bytes, read as a sound file, must end in a clean
// error or in facts the rest of the library can use; the comment builders must stay in bounds.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "mus.h"

static void quiet_error(int, char *) {}
static void quiet_print(char *) {}

static std::string scratch_file()
{
  static std::string path;
  if (path.empty()) {
    char templ[] = "/tmp/trivorn-header-fuzz-XXXXXX";
    int fd = mkstemp(templ);
    if (fd >= 0) close(fd);
    path = templ;
  }
  return path;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  static bool ready = [] {
    mus_header_initialize();
    mus_error_set_handler(quiet_error);
    mus_print_set_handler(quiet_print);
    return true;
  }();
  (void)ready;

  std::string path = scratch_file();
  FILE *f = fopen(path.c_str(), "wb");
  if (!f) return 0;
  fwrite(data, 1, size, f);
  fclose(f);

  if (mus_header_read(path.c_str()) != 0) return 0;
  int type = mus_header_type();
  if (mus_is_sample_type(mus_header_sample_type()) && mus_header_chans() < 1) abort();
  bool chunked = type == MUS_RIFF || type == MUS_RF64 || type == MUS_AIFF || type == MUS_AIFC || type == MUS_SVX;
  if (chunked && (mus_header_data_location() < 1 || mus_header_data_location() > mus_header_true_length())) abort();

  mus_long_t starts[4], ends[4];
  for (int i = 0; i < 4; i++) starts[i] = mus_header_aux_comment_start(i), ends[i] = mus_header_aux_comment_end(i);
  free(mus_header_riff_aux_comment(path.c_str(), starts, ends));
  free(mus_header_aiff_aux_comment(path.c_str(), starts, ends));
  (void)mus_header_original_sample_type_name(mus_header_original_sample_type(), type);
  int *ids = nullptr, *positions = nullptr;
  int markers = mus_header_mark_info(&ids, &positions);
  for (int i = 0; i < markers; i++) (void)mus_header_mark_position(ids[i]);
  return 0;
}
