// Any bytes as a sound file: the header reader, then the sound table and the sample reader, as a
// caller that opens whatever file a person clicks would use them. Every input must end in a clean
// error or in facts that the rest of the library can use; nothing may read or write out of
// bounds, leak, or take longer than a moment.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_util.h"
#include "mus.h"

namespace {

enum {
  BLOCK = 256,            // frames per read, as the window reads
  MAX_FRAMES = 1 << 20,   // frames read from one input at most
  MAX_READ_CHANS = 16384  // wider files are opened and closed, not read (no caller reads them)
};

// Keeps a value alive without doing arithmetic on it.
volatile long long sink;
void use(long long v) { sink = v; }

// The facts of one read, as the header reader leaves them and as the sound table keeps them.
struct Facts {
  int header_type, sample_type, chans, srate;
  mus_long_t location, samples, length;
  bool operator==(const Facts &o) const
  {
    return header_type == o.header_type && sample_type == o.sample_type && chans == o.chans && srate == o.srate &&
           location == o.location && samples == o.samples && length == o.length;
  }
};

Facts header_facts()
{
  return {mus_header_type(), mus_header_sample_type(), mus_header_chans(), mus_header_srate(),
          mus_header_data_location(), mus_header_samples(), mus_header_true_length()};
}

Facts table_facts(const char *path)
{
  return {mus_sound_header_type(path), mus_sound_sample_type(path), mus_sound_chans(path), mus_sound_srate(path),
          mus_sound_data_location(path), mus_sound_samples(path), mus_sound_length(path)};
}

// What a successful header read promises the rest of the library.
void check_header(const char *path)
{
  int type = mus_header_type();
  // Decodable samples lie in the file: a count beyond it would have every reader walk zeros.
  FUZZ_CHECK(!mus_is_sample_type(mus_header_sample_type()) ||
             mus_header_samples() <= mus_header_true_length() / mus_bytes_per_sample(mus_header_sample_type()));
  FUZZ_CHECK(!mus_is_sample_type(mus_header_sample_type()) || mus_header_chans() >= 1);
  FUZZ_CHECK(mus_header_samples() >= 0 && mus_header_data_location() >= 0);
  bool chunked = type == MUS_RIFF || type == MUS_RF64 || type == MUS_AIFF || type == MUS_AIFC || type == MUS_SVX;
  FUZZ_CHECK(!chunked || (mus_header_data_location() >= 1 && mus_header_data_location() <= mus_header_true_length()));

  mus_long_t starts[4], ends[4];
  for (int i = 0; i < 4; i++) starts[i] = mus_header_aux_comment_start(i), ends[i] = mus_header_aux_comment_end(i);
  free(mus_header_riff_aux_comment(path, starts, ends));
  free(mus_header_aiff_aux_comment(path, starts, ends));
  (void)mus_header_original_sample_type_name(mus_header_original_sample_type(), type);

  int *ids = nullptr, *positions = nullptr;
  int markers = mus_header_mark_info(&ids, &positions);
  for (int i = 0; i < markers; i++) (void)mus_header_mark_position(ids[i]);
  for (int i = 0; i < 2; i++) {
    use(mus_header_loop_mode(i));
    use(mus_header_loop_start(i));
    use(mus_header_loop_end(i));
  }
  int entries = mus_header_sf2_entries();
  for (int i = -1; i <= entries; i++) {
    if (char *name = mus_header_sf2_name(i)) (void)strlen(name);
    use(mus_header_sf2_start(i));
    use(mus_header_sf2_end(i));
    use(mus_header_sf2_loop_start(i));
    use(mus_header_sf2_loop_end(i));
  }
}

// Opens the file through the sound table and reads every frame it claims, block by block.
void read_through_table(const char *path)
{
  static std::vector<std::vector<mus_float_t>> storage;
  static std::vector<mus_float_t *> bufs;

  int fd = mus_sound_open_input(path);
  if (fd == -1) return;
  int chans = mus_sound_chans(path);
  mus_long_t framples = mus_sound_framples(path);
  // A file whose samples can be decoded has frames of at least one sample. One whose sample
  // type is unknown (a format only recognised) opens too, and its reads are refused.
  FUZZ_CHECK(framples >= 0);
  FUZZ_CHECK(!mus_is_sample_type(mus_sound_sample_type(path)) || chans >= 1);
  if (chans < 1) {
    chans = 1;
    framples = 1;
  }
  if (chans <= MAX_READ_CHANS) {
    if (storage.size() < size_t(chans)) {
      storage.resize(size_t(chans), std::vector<mus_float_t>(BLOCK));
      bufs.resize(size_t(chans));
      for (int c = 0; c < chans; c++) bufs[size_t(c)] = storage[size_t(c)].data();
    }
    mus_long_t last = framples < MAX_FRAMES ? framples : MAX_FRAMES;
    for (mus_long_t frame = 0; frame < last; frame += BLOCK)
      if (mus_file_read(fd, frame, BLOCK, chans, bufs.data()) == -1) break;
  }

  free(mus_sound_comment(path));
  free(mus_sound_loop_info(path));
  int *ids = nullptr, *positions = nullptr;
  int markers = mus_sound_mark_info(path, &ids, &positions);
  for (int i = 0; i < markers; i++) {
    use(ids[i]);
    use(positions[i]);
  }
  (void)mus_sound_duration(path);
  (void)mus_header_no_header(path);
  mus_sound_close_input(fd);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  static bool ready = [] {
    mus_sound_initialize();
    fuzzutil::quiet_library();
    return true;
  }();
  (void)ready;

  const char *path = fuzzutil::scratch().write(data, size);
  if (!path) return 0;
  if (mus_header_read(path) == 0) {
    Facts read = header_facts();
    check_header(path);
    // The table reads the new file afresh, whatever it held for the input before.
    FUZZ_CHECK(table_facts(path) == read);
  } else {
    // A file the reader refuses is not answered from an earlier file's record.
    FUZZ_CHECK(mus_sound_header_type(path) == MUS_UNKNOWN_HEADER);
  }
  read_through_table(path);
  fuzzutil::check_descriptors();
  return 0;
}
