/* The sound table: the library's cache of header facts per file name.
 *
 * Every question about a file by name goes through get_sf: a record cached under that exact
 * name answers while the file's modification time is unchanged; otherwise the header reader
 * reads the header once and a fresh record is filled from its state. Records live in 64
 * buckets of slots; a released record goes to sf_free_list and is reused before a new one
 * is allocated. This file also holds the library's one-time initialisation and the opening
 * of a sound file for sample reading (header facts plus a registered descriptor).
 *
 * Threads: the table, the free list and the header state behind it are process-wide, and the
 * window, the map worker and the playback thread ask about files at once. Every entry point
 * holds the library lock (mus_private.h) for the whole of its work, so a record it found cannot
 * be refreshed or released under it by another thread. Answers that are pointers into a record
 * (mus_sound_mark_info, mus_sound_saved_data) stay valid only while no thread asks about that
 * file after it has changed on disk.
 */
#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "mus_private.h"

/* ---------------------------------------------------------------- the record */

struct sound_file {
  char *file_name;                 /* the name exactly as the caller gave it: the key */
  int table_pos;                   /* slot in its bucket */
  int file_name_length;
  int table_index;                 /* bucket, 0 to 63 */
  mus_long_t *aux_comment_start;   /* 4 entries (AIFC, RIFF, RF64, AIFF), or null */
  mus_long_t *aux_comment_end;
  int *loop_modes;                 /* 2 entries each, or null when the file has no loop */
  int *loop_starts;
  int *loop_ends;
  int markers;
  int base_detune;
  int base_note;
  int *marker_ids;                 /* markers entries each, or null */
  int *marker_positions;
  mus_long_t samples;              /* all channels together */
  mus_long_t true_file_length;
  mus_long_t data_location;
  int srate;
  int chans;
  int original_sample_type;
  int datum_size;
  int header_type;
  int sample_type;
  mus_long_t comment_start;
  mus_long_t comment_end;
  int type_specifier;
  int bits_per_sample;
  int block_align;
  int fact_samples;
  time_t write_date;               /* seconds; 0 when the file system gives no time */
  long write_date_nsec;            /* the finer part of the same time, so that a file rewritten
                                      within one second is not taken for the one we read */
  mus_float_t *maxamps;
  mus_long_t *maxtimes;
  int maxamps_size;
  mus_float_t **saved_data;        /* chans arrays, or null */
  sound_file *next;                /* link while the record waits in sf_free_list */
};

enum {
  SOUND_TABLE_BUCKETS = 64,
  SOUND_TABLE_GROWTH = 16 /* slots added to a full bucket */
};

static bool sound_initialized = false;
static sound_file **sound_tables[SOUND_TABLE_BUCKETS];
static int sound_table_sizes[SOUND_TABLE_BUCKETS];
static sound_file *sf_free_list = nullptr;

/* ---------------------------------------------------------------- initialisation */

int mus_sound_initialize(void)
{
  library_guard hold;
  if (sound_initialized) return 0;
  sound_initialized = true;
  mus_error_set_handler(default_mus_error);
  int err = mus_header_initialize();
  if (err == 0) err = mus_audio_initialize();
  /* The buckets are static: nothing to allocate, and nothing that can fail here. */
  return err;
}

/* ---------------------------------------------------------------- buckets */

/* A short name lives in the bucket of its length; a longer one in the bucket given by four of
 * its bytes near the end (where names that share a folder differ). */
static int bucket_of(const char *name, int len)
{
  if (len < 8) return len;
  const unsigned char *p = reinterpret_cast<const unsigned char *>(name) + len - 8;
  return (p[0] + p[1] + p[2] + p[3]) % SOUND_TABLE_BUCKETS;
}

/* The one byte compared before the whole names: near the end, where similar names differ. */
static int quick_reject_position(int len)
{
  return len < 7 ? len / 2 : len - 6;
}

/* The file's modification time; 0 and 0 when the file system cannot give it. */
static void file_write_date(const char *name, time_t *date, long *nsec)
{
  struct stat st;
  if (stat(name, &st) != 0) {
    *date = 0;
    *nsec = 0;
    return;
  }
  *date = st.st_mtim.tv_sec;
  *nsec = st.st_mtim.tv_nsec;
}

static mus_long_t file_length_by_seek(int fd)
{
  return lseek(fd, 0, SEEK_END);
}

/* ---------------------------------------------------------------- records */

static void free_sound_file(sound_file *sf)
{
  if (!sf) return;
  if (sf->table_index >= 0 && sf->table_index < SOUND_TABLE_BUCKETS &&
      sf->table_pos >= 0 && sf->table_pos < sound_table_sizes[sf->table_index] &&
      sound_tables[sf->table_index][sf->table_pos] == sf)
    sound_tables[sf->table_index][sf->table_pos] = nullptr;
  free(sf->aux_comment_start);
  free(sf->aux_comment_end);
  free(sf->file_name);
  free(sf->loop_modes);
  free(sf->loop_starts);
  free(sf->loop_ends);
  free(sf->marker_ids);
  free(sf->marker_positions);
  free(sf->maxamps);
  free(sf->maxtimes);
  sf->aux_comment_start = sf->aux_comment_end = nullptr;
  sf->file_name = nullptr;
  sf->loop_modes = sf->loop_starts = sf->loop_ends = nullptr;
  sf->marker_ids = sf->marker_positions = nullptr;
  sf->maxamps = nullptr;
  sf->maxtimes = nullptr;
  sf->maxamps_size = 0;
  if (sf->saved_data) {
    /* No descriptor may keep a reference to the arrays we are about to release. */
    scan_io_fds_for_saved_data(sf->saved_data);
    for (int i = 0; i < sf->chans; i++) free(sf->saved_data[i]);
    free(sf->saved_data);
    sf->saved_data = nullptr;
  }
  sf->next = sf_free_list;
  sf_free_list = sf;
}

/* A headerless file that is still headerless only needs its date, length and sample count
 * brought up to date; false when the record has to be read again from scratch. The list of magics
 * that mus_header_no_header knows is shorter than the reader's (a file rewritten as, say, a Sox or
 * Ogg file passes it), and a name ending in ".mp3" makes a file without a magic MPEG, not raw:
 * the reader's own decision has the last word. */
static bool refresh_raw_sound_file(sound_file *sf, const char *name, time_t date, long nsec)
{
  if (!mus_file_probe(name) || !mus_header_no_header(name)) return false;
  int fd = mus_file_open_read(name);
  if (fd == -1) return false;
  mus_long_t length = header_reads_as_raw(name, fd) ? file_length_by_seek(fd) : -1;
  close(fd);
  if (length < 0) return false;
  sf->write_date = date;
  sf->write_date_nsec = nsec;
  sf->true_file_length = length;
  sf->samples = mus_bytes_to_samples(sf->sample_type, length);
  return true;
}

static sound_file *find_sound_file(const char *name)
{
  size_t full_length = strlen(name);
  if (full_length > INT_MAX) return nullptr;
  int len = static_cast<int>(full_length);
  int index = bucket_of(name, len);
  if (sound_table_sizes[index] == 0) return nullptr;
  int pos = quick_reject_position(len);
  sound_file **bucket = sound_tables[index];
  for (int i = 0; i < sound_table_sizes[index]; i++) {
    sound_file *sf = bucket[i];
    if (!sf || sf->file_name_length != len || sf->file_name[pos] != name[pos] ||
        strcmp(sf->file_name, name) != 0)
      continue;
    time_t date;
    long nsec;
    file_write_date(name, &date, &nsec);
    if (date == sf->write_date && nsec == sf->write_date_nsec) return sf;
    if (sf->header_type == MUS_RAW && refresh_raw_sound_file(sf, name, date, nsec)) return sf;
    free_sound_file(sf);
    return nullptr;
  }
  return nullptr;
}

/* The first free slot of the bucket, growing it by SOUND_TABLE_GROWTH slots when it is full;
 * -1 when the memory for it cannot be had. */
static int free_slot(int index)
{
  int size = sound_table_sizes[index];
  for (int i = 0; i < size; i++)
    if (!sound_tables[index][i]) return i;
  if (size > INT_MAX - SOUND_TABLE_GROWTH) return -1;
  sound_file **grown = static_cast<sound_file **>(
      realloc(sound_tables[index], sizeof(sound_file *) * static_cast<size_t>(size + SOUND_TABLE_GROWTH)));
  if (!grown) return -1;
  for (int i = size; i < size + SOUND_TABLE_GROWTH; i++) grown[i] = nullptr;
  sound_tables[index] = grown;
  sound_table_sizes[index] = size + SOUND_TABLE_GROWTH;
  return size;
}

static sound_file *new_record(void)
{
  sound_file *sf = sf_free_list;
  if (sf) {
    sf_free_list = sf->next;
    memset(sf, 0, sizeof(sound_file));
    return sf;
  }
  return static_cast<sound_file *>(calloc(1, sizeof(sound_file)));
}

static int *copy_ints(const int *from, int n)
{
  int *to = static_cast<int *>(malloc(sizeof(int) * static_cast<size_t>(n)));
  if (to) memcpy(to, from, sizeof(int) * static_cast<size_t>(n));
  return to;
}

static bool has_aux_comments(int header_type)
{
  return header_type == MUS_AIFC || header_type == MUS_RIFF || header_type == MUS_RF64 ||
         header_type == MUS_AIFF;
}

static bool is_aiff(int header_type)
{
  return header_type == MUS_AIFF || header_type == MUS_AIFC;
}

/* Copies what the header reader found, in the reader's order, into a fresh record. */
static bool fill_sound_file(sound_file *sf, const char *name)
{
  sf->data_location = mus_header_data_location();
  sf->samples = mus_header_samples();
  sf->sample_type = mus_header_sample_type();
  sf->srate = mus_header_srate();
  sf->chans = mus_header_chans();
  sf->datum_size = mus_bytes_per_sample(sf->sample_type);
  sf->header_type = mus_header_type();
  sf->original_sample_type = mus_header_original_sample_type();
  sf->true_file_length = mus_header_true_length();
  sf->comment_start = mus_header_comment_start();
  sf->comment_end = mus_header_comment_end();

  if (has_aux_comments(sf->header_type) && mus_header_aux_comment_start(0) != 0) {
    sf->aux_comment_start = static_cast<mus_long_t *>(calloc(4, sizeof(mus_long_t)));
    sf->aux_comment_end = static_cast<mus_long_t *>(calloc(4, sizeof(mus_long_t)));
    if (!sf->aux_comment_start || !sf->aux_comment_end) return false;
    for (int i = 0; i < 4; i++) {
      sf->aux_comment_start[i] = mus_header_aux_comment_start(i);
      sf->aux_comment_end[i] = mus_header_aux_comment_end(i);
    }
  }

  sf->type_specifier = mus_header_type_specifier();
  sf->bits_per_sample = mus_header_bits_per_sample();
  sf->fact_samples = mus_header_fact_samples();
  sf->block_align = mus_header_block_align();
  file_write_date(name, &sf->write_date, &sf->write_date_nsec);

  if (is_aiff(sf->header_type)) {
    int *ids = nullptr, *positions = nullptr;
    int markers = mus_header_mark_info(&ids, &positions);
    if (markers > 0 && ids && positions) {
      sf->marker_ids = copy_ints(ids, markers);
      sf->marker_positions = copy_ints(positions, markers);
      if (!sf->marker_ids || !sf->marker_positions) return false;
      sf->markers = markers;
    }
  }

  if (mus_header_loop_mode(0) < 1) return true;
  sf->loop_modes = static_cast<int *>(calloc(2, sizeof(int)));
  sf->loop_starts = static_cast<int *>(calloc(2, sizeof(int)));
  sf->loop_ends = static_cast<int *>(calloc(2, sizeof(int)));
  if (!sf->loop_modes || !sf->loop_starts || !sf->loop_ends) return false;
  for (int i = 0; i < 2; i++) {
    sf->loop_modes[i] = mus_header_loop_mode(i);
    if (is_aiff(sf->header_type)) {
      /* AIFF loops name markers; the record keeps the markers' sample positions. */
      sf->loop_starts[i] = mus_header_mark_position(mus_header_loop_start(i));
      sf->loop_ends[i] = mus_header_mark_position(mus_header_loop_end(i));
    } else {
      sf->loop_starts[i] = mus_header_loop_start(i);
      sf->loop_ends[i] = mus_header_loop_end(i);
    }
  }
  sf->base_detune = mus_header_base_detune();
  sf->base_note = mus_header_base_note();
  return true;
}

static sound_file *get_sf(const char *arg)
{
  if (!arg) return nullptr;
  sound_file *sf = find_sound_file(arg);
  if (sf) return sf;
  if (!sound_initialized) mus_sound_initialize();

  /* A header that cannot be read leaves no record: every later question reads it again. */
  if (mus_header_read(arg) != 0) return nullptr;

  size_t full_length = strlen(arg);
  if (full_length > INT_MAX) return nullptr;
  int len = static_cast<int>(full_length);
  int index = bucket_of(arg, len);
  int pos = free_slot(index);
  sf = pos < 0 ? nullptr : new_record();
  char *name = sf ? static_cast<char *>(malloc(full_length + 1)) : nullptr;
  if (!name) {
    if (sf) {
      sf->next = sf_free_list;
      sf_free_list = sf;
    }
    mus_error(MUS_MEMORY_ALLOCATION_FAILED, "%s: no memory for its sound table record", arg);
    return nullptr;
  }
  memcpy(name, arg, full_length + 1);
  sound_tables[index][pos] = sf;
  sf->table_pos = pos;
  sf->table_index = index;
  sf->file_name = name;
  sf->file_name_length = len;
  sf->saved_data = nullptr;

  if (!fill_sound_file(sf, arg)) {
    free_sound_file(sf);
    mus_error(MUS_MEMORY_ALLOCATION_FAILED, "%s: no memory for its sound table record", arg);
    return nullptr;
  }
  return sf;
}

/* The record of a file that has just been written: a file rewritten within one tick of the file
 * system's clock keeps its modification time, so only the writer knows that the facts changed. */
int mus_sound_forget(const char *name)
{
  if (!name) return -1;
  library_guard hold;
  size_t full_length = strlen(name);
  if (full_length > INT_MAX) return -1;
  int len = static_cast<int>(full_length);
  int index = bucket_of(name, len);
  for (int i = 0; i < sound_table_sizes[index]; i++) {
    sound_file *sf = sound_tables[index][i];
    if (sf && sf->file_name_length == len && strcmp(sf->file_name, name) == 0) {
      free_sound_file(sf);
      return 0;
    }
  }
  return -1;
}

/* ---------------------------------------------------------------- accessors */

mus_long_t mus_sound_samples(const char *arg)
{
  library_guard hold;
  sound_file *sf = get_sf(arg);
  return sf ? sf->samples : -1;
}

mus_long_t mus_sound_framples(const char *arg)
{
  library_guard hold;
  sound_file *sf = get_sf(arg);
  if (!sf) return -1;
  return sf->chans < 1 ? 0 : sf->samples / sf->chans;
}

int mus_sound_chans(const char *arg)
{
  library_guard hold;
  sound_file *sf = get_sf(arg);
  return sf ? sf->chans : -1;
}

int mus_sound_srate(const char *arg)
{
  library_guard hold;
  sound_file *sf = get_sf(arg);
  return sf ? sf->srate : -1;
}

int mus_sound_header_type(const char *arg)
{
  library_guard hold;
  sound_file *sf = get_sf(arg);
  return sf ? sf->header_type : MUS_UNKNOWN_HEADER;
}

int mus_sound_sample_type(const char *arg)
{
  library_guard hold;
  sound_file *sf = get_sf(arg);
  return sf ? sf->sample_type : MUS_UNKNOWN_SAMPLE;
}

time_t mus_sound_write_date(const char *arg)
{
  library_guard hold;
  sound_file *sf = get_sf(arg);
  return sf ? sf->write_date : -1;
}

int mus_sound_datum_size(const char *arg)
{
  library_guard hold;
  sound_file *sf = get_sf(arg);
  return sf ? sf->datum_size : -1;
}

mus_long_t mus_sound_data_location(const char *arg)
{
  library_guard hold;
  sound_file *sf = get_sf(arg);
  return sf ? sf->data_location : -1;
}

int mus_sound_original_sample_type(const char *arg)
{
  library_guard hold;
  sound_file *sf = get_sf(arg);
  return sf ? sf->original_sample_type : -1;
}

mus_long_t mus_sound_comment_start(const char *arg)
{
  library_guard hold;
  sound_file *sf = get_sf(arg);
  return sf ? sf->comment_start : -1;
}

mus_long_t mus_sound_comment_end(const char *arg)
{
  library_guard hold;
  sound_file *sf = get_sf(arg);
  return sf ? sf->comment_end : -1;
}

mus_long_t mus_sound_length(const char *arg)
{
  library_guard hold;
  sound_file *sf = get_sf(arg);
  return sf ? sf->true_file_length : -1;
}

int mus_sound_fact_samples(const char *arg)
{
  library_guard hold;
  sound_file *sf = get_sf(arg);
  return sf ? sf->fact_samples : -1;
}

int mus_sound_type_specifier(const char *arg)
{
  library_guard hold;
  sound_file *sf = get_sf(arg);
  return sf ? sf->type_specifier : -1;
}

int mus_sound_block_align(const char *arg)
{
  library_guard hold;
  sound_file *sf = get_sf(arg);
  return sf ? sf->block_align : -1;
}

int mus_sound_bits_per_sample(const char *arg)
{
  library_guard hold;
  sound_file *sf = get_sf(arg);
  return sf ? sf->bits_per_sample : -1;
}

float mus_sound_duration(const char *arg)
{
  library_guard hold;
  sound_file *sf = get_sf(arg);
  if (!sf) return -1.0f;
  if (sf->chans < 1 || sf->srate < 1) return 0.0f;
  /* The product in floating point: rate times channels can pass the 32-bit range. */
  return static_cast<float>(static_cast<double>(sf->samples) /
                            (static_cast<double>(sf->srate) * static_cast<double>(sf->chans)));
}

/* The marker count and the record's own marker arrays (the table keeps them). */
int mus_sound_mark_info(const char *arg, int **mark_ids, int **mark_positions)
{
  library_guard hold;
  sound_file *sf = get_sf(arg);
  if (mark_ids) *mark_ids = sf ? sf->marker_ids : nullptr;
  if (mark_positions) *mark_positions = sf ? sf->marker_positions : nullptr;
  return sf ? sf->markers : -1;
}

/* Looks the name up without reading a header: only a record already held can have data. */
mus_float_t **mus_sound_saved_data(const char *arg)
{
  if (!arg) return nullptr;
  library_guard hold;
  sound_file *sf = find_sound_file(arg);
  return sf ? sf->saved_data : nullptr;
}

int *mus_sound_loop_info(const char *arg)
{
  library_guard hold;
  sound_file *sf = get_sf(arg);
  if (!sf || !sf->loop_modes) return nullptr;
  int *info = static_cast<int *>(calloc(8, sizeof(int)));
  if (!info) return nullptr;
  if (sf->loop_modes[0] != 0) {
    info[0] = sf->loop_starts[0];
    info[1] = sf->loop_ends[0];
    info[6] = sf->loop_modes[0];
  }
  if (sf->loop_modes[1] != 0) {
    info[2] = sf->loop_starts[1];
    info[3] = sf->loop_ends[1];
    info[7] = sf->loop_modes[1];
  }
  info[4] = sf->base_note;
  info[5] = sf->base_detune;
  return info;
}

/* ---------------------------------------------------------------- comments */

/* A comment range is read only when it lies inside the file: a header that points elsewhere
 * gives no comment rather than a read past the end or an allocation the file cannot fill. */
static bool range_in_file(mus_long_t start, mus_long_t end, mus_long_t file_length)
{
  return start >= 0 && end >= start && end <= file_length;
}

/* The text of the record's auxiliary comments, or null. Blocks outside the file are left out
 * (the others keep their order); RIFF and RF64 use the first block, AIFF and AIFC all four. */
static char *aux_comment_text(const sound_file *sf, const char *name)
{
  if (!sf->aux_comment_start || !sf->aux_comment_end) return nullptr;
  mus_long_t starts[4] = {0, 0, 0, 0}, ends[4] = {0, 0, 0, 0};
  int used = 0;
  for (int i = 0; i < 4; i++) {
    mus_long_t start = sf->aux_comment_start[i], end = sf->aux_comment_end[i];
    if (start > 0 && range_in_file(start, end, sf->true_file_length)) {
      starts[used] = start;
      ends[used] = end;
      used++;
    }
  }
  if (used == 0) return nullptr;
  if (sf->header_type == MUS_RIFF || sf->header_type == MUS_RF64)
    return mus_header_riff_aux_comment(name, starts, ends);
  if (is_aiff(sf->header_type)) return mus_header_aiff_aux_comment(name, starts, ends);
  return nullptr;
}

/* Reads bytes from offset into buf until count arrive or the file ends; the count read. */
static mus_long_t read_at(int fd, mus_long_t offset, char *buf, mus_long_t count)
{
  if (lseek(fd, offset, SEEK_SET) != offset) return -1;
  mus_long_t total = 0;
  while (total < count) {
    ssize_t n = read(fd, buf + total, static_cast<size_t>(count - total));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    total += n;
  }
  return total;
}

char *mus_sound_comment(const char *name)
{
  library_guard hold;
  sound_file *sf = get_sf(name);
  if (!sf) return nullptr;
  if (sf->comment_end == 0) return aux_comment_text(sf, name);

  if (!range_in_file(sf->comment_start, sf->comment_end, sf->true_file_length)) return nullptr;
  mus_long_t len = sf->comment_end - sf->comment_start + 1;
  if (len <= 0 || static_cast<unsigned long long>(len) >= SIZE_MAX) return nullptr;
  int fd = mus_file_open_read(name);
  if (fd == -1) return nullptr;
  char *comment = static_cast<char *>(calloc(static_cast<size_t>(len) + 1, 1));
  if (!comment) {
    close(fd);
    return nullptr;
  }
  mus_long_t got = read_at(fd, sf->comment_start, comment, len);
  close(fd);

  if (is_aiff(sf->header_type) && got > 0) {
    /* AIFF keeps its text chunks apart from the main comment: show them as one comment. */
    char *aux = aux_comment_text(sf, name);
    if (aux) {
      size_t main_len = strlen(comment), aux_len = strlen(aux);
      char *joined = static_cast<char *>(malloc(main_len + 1 + aux_len + 1));
      if (joined) {
        memcpy(joined, comment, main_len);
        joined[main_len] = '\n';
        memcpy(joined + main_len + 1, aux, aux_len + 1);
        free(comment);
        comment = joined;
      }
      free(aux);
    }
  }
  return comment;
}

/* ---------------------------------------------------------------- opening for input */

/* The reader decodes frames of chans samples from data_location on; a record whose facts
 * cannot describe such frames is refused before anything is registered. */
static bool readable_facts(const sound_file *sf, const char *name)
{
  if (mus_is_sample_type(sf->sample_type) && sf->chans < 1) {
    mus_error(MUS_HEADER_READ_FAILED, "mus_sound_open_input: %s: header gives %d channels", name, sf->chans);
    return false;
  }
  if (sf->data_location < 0 || sf->data_location > sf->true_file_length) {
    mus_error(MUS_HEADER_READ_FAILED, "mus_sound_open_input: %s: data location %lld is outside the file (length %lld)",
              name, static_cast<long long>(sf->data_location), static_cast<long long>(sf->true_file_length));
    return false;
  }
  return true;
}

int mus_sound_open_input(const char *arg)
{
  if (!arg) return mus_error(MUS_NO_FILE_NAME_PROVIDED, "mus_sound_open_input: no file name provided");
  if (!mus_file_probe(arg)) {
    int err = errno;
    return mus_error(MUS_CANT_OPEN_FILE, "mus_sound_open_input: can't open %s: %s", arg, strerror(err));
  }
  if (!sound_initialized) mus_sound_initialize();

  library_guard hold;
  sound_file *sf = get_sf(arg);
  if (!sf) return -1;
  if (!readable_facts(sf, arg)) return -1;

  int fd = mus_file_open_read(arg);
  if (fd == -1) {
    int err = errno;
    return mus_error(MUS_CANT_OPEN_FILE, "mus_sound_open_input: can't open %s: %s", arg, strerror(err));
  }
  if (mus_file_open_descriptors(fd, arg, sf->sample_type, sf->datum_size, sf->data_location, sf->chans,
                                sf->header_type) != 0) {
    close(fd);
    return mus_error(MUS_MEMORY_ALLOCATION_FAILED, "mus_sound_open_input: can't register %s", arg);
  }
  lseek(fd, sf->data_location, SEEK_SET);
  if (sf->saved_data && sf->chans > 0) mus_file_save_data(fd, sf->samples / sf->chans, sf->saved_data);
  return fd;
}

int mus_sound_close_input(int fd)
{
  return mus_file_close(fd);
}
