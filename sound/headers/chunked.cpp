/* Chunked formats that come in through the RIFF and FORM rows, and the 64-bit RIFF of SoundForge.
 *
 *   RIFF "AVI "   AVI: the audio stream's format ("strf" after an "auds" "strh") and its first
 *                 audio chunk ("..wb") inside the "movi" list
 *   RIFF "sfbk"   SoundFont 2: the samples of "sdta", the sample headers of "pdta"/"shdr"
 *   FORM "MAUD"   MAUD: "MHDR" format, "ANNO" comment, "MDAT" samples (big-endian)
 *   FORM "DS16"   CSL (NSP): "HEDR"/"HDR8" format, "NOTE" comment, "SDA_"/"SDAB"/"SD_B" samples
 *                 (little-endian)
 *   "riff" GUID   SoundForge 64-bit RIFF (Wave64): chunks named by 16-byte ids, with 64-bit sizes
 *                 that count the chunk's own 24-byte header, each padded to a multiple of 8
 *
 * Every walk moves forward by at least a chunk header per step and stops at the end of the file;
 * no chunk size can make it read outside its buffer or turn back.
 */
#include <stdlib.h>
#include <string.h>

#include "../mus_private.h"

/* ---------------------------------------------------------------- shared steps */

static mus_long_t file_length(int fd)
{
  mus_long_t length = header_file_length(fd);
  return length < 0 ? 0 : length;
}


/* A text chunk's data as the comment, never past the file's last byte. */
static void chunk_comment(mus_long_t offset, mus_long_t size)
{
  mus_long_t end = offset + size + 7;
  if (end >= hdr.true_file_length) end = hdr.true_file_length - 1;
  if (end < offset + 8) return;
  hdr.comment_start = offset + 8;
  hdr.comment_end = end;
}

/* The checks after a walk that found the samples and a size in bytes. */
static int closing(const char *name)
{
  if (hdr.chans < 1) return mus_error(MUS_HEADER_READ_FAILED, "%s: chans = %d?", name, hdr.chans);
  return header_closing_checks(name, HEADER_CLAMP_SIZE | HEADER_CHECK_LOCATION | HEADER_CONVERT, nullptr);
}

/* ---------------------------------------------------------------- AVI */

/* Lists are entered rather than stepped over, so the stream headers inside "hdrl"/"strl" and the
 * chunks inside "movi" come up in file order. */
int read_avi_header(const char *name, int fd)
{
  hdr.true_file_length = file_length(fd);
  hdr.sample_type = MUS_UNKNOWN_SAMPLE;
  hdr.chans = 1;
  hdr.srate = 0;
  int format_tag = 0, bits = 0;
  bool audio_stream = false, got_data = false;
  mus_long_t movi_end = -1;

  mus_long_t offset = 12;
  while (offset < hdr.true_file_length) {
    const unsigned char *c = hdr.hdrbuf;
    if (header_read_at(fd, offset, hdr.hdrbuf, 64) < 8)
      return mus_error(MUS_HEADER_READ_FAILED, "%s avi header: chunks confused at %lld", name, static_cast<long long>(offset));
    mus_long_t size = mus_char_to_ulint(c + 4);
    if (match_four_chars(c, "LIST")) {
      if (match_four_chars(c + 8, "movi")) movi_end = offset + 8 + size;
      offset += 12;
      continue;
    }
    if (offset < movi_end && c[2] == 'w' && c[3] == 'b') {
      /* The samples follow the chunk's id and size. */
      hdr.data_location = offset + 8;
      hdr.data_size = size;
      got_data = true;
      break;
    }
    if (match_four_chars(c, "strh")) {
      audio_stream = match_four_chars(c + 8, "auds");
    } else if (match_four_chars(c, "strf") && audio_stream) {
      format_tag = mus_char_to_lshort(c + 8);
      hdr.chans = mus_char_to_lshort(c + 10);
      hdr.srate = mus_char_to_lint(c + 12);
      bits = mus_char_to_lshort(c + 22);
    }
    offset += 8 + size + (size & 1);
  }

  if (!got_data) return mus_error(MUS_HEADER_READ_FAILED, "%s: no movi chunk?", name);
  hdr.original_sample_type = format_tag;
  if (format_tag == 1 && bits == 16) hdr.sample_type = MUS_LSHORT;
  return closing(name);
}

/* ---------------------------------------------------------------- SoundFont */

enum {
  SF_RECORD = 46,        /* one sample header in "shdr" */
  SF_NAME = 20,          /* the name's bytes; a full-length name has no zero of its own */
  SF_GROWTH = 8,
  SF_RECORDS_PER_READ = 64
};

/* Room for at least one more entry in the SoundFont arrays. The arrays and their names belong to
 * the reader and are reused by later reads; capacity only grows once every array has grown. */
static bool soundfont_room(void)
{
  if (hdr.soundfont_entries < hdr.soundfont_size) return true;
  int size = hdr.soundfont_size + SF_GROWTH;
  int **arrays[] = {&hdr.soundfont_starts, &hdr.soundfont_ends, &hdr.soundfont_loop_starts, &hdr.soundfont_loop_ends};
  for (int **array : arrays) {
    int *grown = static_cast<int *>(realloc(*array, static_cast<size_t>(size) * sizeof(int)));
    if (!grown) return false;
    *array = grown;
  }
  char **names = static_cast<char **>(realloc(hdr.soundfont_names, static_cast<size_t>(size) * sizeof(char *)));
  if (!names) return false;
  hdr.soundfont_names = names;
  for (int i = hdr.soundfont_size; i < size; i++) {
    names[i] = static_cast<char *>(calloc(SF_NAME + 1, 1)); /* one byte more than the name: always terminated */
    if (!names[i]) {
      for (int j = hdr.soundfont_size; j < i; j++) free(names[j]);
      return false;
    }
  }
  hdr.soundfont_size = size;
  return true;
}

/* The "shdr" records from start, size bytes of them. Mono samples (type 1) that end past 0 are
 * listed; the first one's rate is the file's. */
static int read_sample_headers(const char *name, int fd, mus_long_t start, mus_long_t size)
{
  unsigned char records[SF_RECORD * SF_RECORDS_PER_READ];
  mus_long_t count = size / SF_RECORD;
  for (mus_long_t done = 0; done < count;) {
    mus_long_t batch = count - done;
    if (batch > SF_RECORDS_PER_READ) batch = SF_RECORDS_PER_READ;
    mus_long_t got = header_read_at(fd, start + done * SF_RECORD, records, static_cast<int>(batch * SF_RECORD));
    if (got < SF_RECORD) break;
    batch = got / SF_RECORD;
    for (mus_long_t i = 0; i < batch; i++) {
      const unsigned char *r = records + i * SF_RECORD;
      int end = mus_char_to_lint(r + 24);
      if (mus_char_to_lshort(r + 44) != 1 || end < 1) continue;
      if (!soundfont_room())
        return mus_error(MUS_MEMORY_ALLOCATION_FAILED, "%s: can't allocate the soundfont sample list", name);
      int e = hdr.soundfont_entries++;
      memcpy(hdr.soundfont_names[e], r, SF_NAME);
      hdr.soundfont_names[e][SF_NAME] = '\0';
      hdr.soundfont_starts[e] = mus_char_to_lint(r + 20);
      hdr.soundfont_ends[e] = end;
      hdr.soundfont_loop_starts[e] = mus_char_to_lint(r + 28);
      hdr.soundfont_loop_ends[e] = mus_char_to_lint(r + 32);
      if (e == 0) hdr.srate = mus_char_to_lint(r + 36);
    }
    done += batch;
  }
  return 0;
}

int read_soundfont_header(const char *name, int fd)
{
  hdr.true_file_length = file_length(fd);
  hdr.sample_type = MUS_LSHORT;
  hdr.chans = 1;
  hdr.srate = 0;
  hdr.soundfont_entries = 0;

  unsigned char *c = hdr.hdrbuf;
  mus_long_t offset = 12;
  while (offset < hdr.true_file_length) {
    if (header_read_at(fd, offset, c, 12) < 8)
      return mus_error(MUS_HEADER_READ_FAILED, "%s soundfont header: chunks confused at %lld", name, static_cast<long long>(offset));
    mus_long_t size = mus_char_to_ulint(c + 4);
    mus_long_t next = offset + 8 + size + (size & 1);
    if (match_four_chars(c, "LIST")) {
      if (match_four_chars(c + 8, "sdta")) {
        hdr.data_location = offset + 20; /* past the list header and the "smpl" chunk header */
      } else if (match_four_chars(c + 8, "pdta")) {
        mus_long_t end = next < hdr.true_file_length ? next : hdr.true_file_length;
        for (mus_long_t sub = offset + 12; sub + 8 <= end;) {
          if (header_read_at(fd, sub, c, 8) < 8)
            return mus_error(MUS_HEADER_READ_FAILED, "%s soundfont header: chunks confused at %lld", name, static_cast<long long>(sub));
          mus_long_t sub_size = mus_char_to_ulint(c + 4);
          if (match_four_chars(c, "shdr")) {
            if (read_sample_headers(name, fd, sub + 8, sub_size) != 0) return -1;
            break;
          }
          sub += 8 + sub_size + (sub_size & 1);
        }
      }
    }
    offset = next;
  }

  if (hdr.srate == 0) return mus_error(MUS_HEADER_READ_FAILED, "%s: srate == 0", name);
  if (hdr.data_location == 0) return mus_error(MUS_HEADER_READ_FAILED, "%s: no sdta chunk?", name);
  if (header_closing_checks(name, HEADER_CHECK_LOCATION, nullptr) != 0) return -1;
  /* The sample data hold every listed sample; an end past the file is not taken at its word. */
  mus_long_t room = (hdr.true_file_length - hdr.data_location) / 2;
  mus_long_t samples = -1;
  for (int i = 0; i < hdr.soundfont_entries; i++)
    if (hdr.soundfont_ends[i] > samples) samples = hdr.soundfont_ends[i];
  hdr.data_size = (samples >= 0 && samples < room) ? samples : room;
  return 0;
}

/* ---------------------------------------------------------------- MAUD */

int read_maud_header(const char *name, int fd)
{
  hdr.true_file_length = file_length(fd);
  hdr.sample_type = MUS_BYTE;
  hdr.srate = 0;
  hdr.chans = 1;
  mus_long_t samples = -1, mdat_size = 0;

  const unsigned char *c = hdr.hdrbuf;
  mus_long_t offset = 12;
  for (;;) {
    if (offset >= hdr.true_file_length) return mus_error(MUS_HEADER_READ_FAILED, "%s: no MDAT chunk?", name);
    if (header_read_at(fd, offset, hdr.hdrbuf, 32) < 8)
      return mus_error(MUS_HEADER_READ_FAILED, "%s maud header: chunks confused at %d", name, static_cast<int>(offset));
    mus_long_t size = mus_char_to_ubint(c + 4);
    if (match_four_chars(c, "MDAT")) {
      /* The samples follow the chunk's id and size, as in every IFF chunk. */
      hdr.data_location = offset + 8;
      mdat_size = size;
      break;
    }
    if (match_four_chars(c, "ANNO")) {
      chunk_comment(offset, size);
    } else if (match_four_chars(c, "MHDR")) {
      samples = mus_char_to_ubint(c + 8);
      int bits = mus_char_to_ubshort(c + 12);
      unsigned int divide = mus_char_to_ubshort(c + 20);
      unsigned int rate = mus_char_to_ubint(c + 16) / (divide == 0 ? 1 : divide);
      if (rate > 0x7FFFFFFFu) return mus_error(MUS_HEADER_READ_FAILED, "%s: srate = %u?", name, rate);
      hdr.srate = static_cast<int>(rate);
      hdr.chans = mus_char_to_ubshort(c + 22) != 0 ? 2 : 1;
      if (bits == 8) {
        int compression = mus_char_to_ubshort(c + 26);
        hdr.sample_type = compression == 0 ? MUS_UBYTE : compression == 2 ? MUS_ALAW : compression == 3 ? MUS_MULAW : MUS_UNKNOWN_SAMPLE;
      } else {
        hdr.sample_type = MUS_BSHORT;
      }
    }
    offset += 8 + size + (size & 1);
  }

  /* MHDR counts samples (of every channel), not bytes: 16-bit files hold twice as many bytes. */
  hdr.data_size = samples >= 0 ? samples * mus_bytes_per_sample(hdr.sample_type) : mdat_size;
  return closing(name);
}

/* ---------------------------------------------------------------- CSL */

int read_csl_header(const char *name, int fd)
{
  hdr.true_file_length = file_length(fd);
  hdr.sample_type = MUS_LSHORT;
  hdr.chans = 1;
  hdr.srate = 0;

  const unsigned char *c = hdr.hdrbuf;
  mus_long_t offset = 12;
  for (;;) {
    if (offset >= hdr.true_file_length) return mus_error(MUS_HEADER_READ_FAILED, "%s: no SDxx chunk?", name);
    if (header_read_at(fd, offset, hdr.hdrbuf, 64) < 8)
      return mus_error(MUS_HEADER_READ_FAILED, "%s csl header: chunks confused at %d", name, static_cast<int>(offset));
    mus_long_t size = mus_char_to_ulint(c + 4);
    if (match_four_chars(c, "SDA_") || match_four_chars(c, "SDAB") || match_four_chars(c, "SD_B")) {
      hdr.data_location = offset + 8;
      hdr.data_size = size;
      break;
    }
    if (match_four_chars(c, "NOTE")) {
      chunk_comment(offset, size);
    } else if (match_four_chars(c, "HEDR") || match_four_chars(c, "HDR8")) {
      hdr.srate = mus_char_to_lint(c + 28);
      /* A channel that is not there has its peak value marked 65535. */
      hdr.chans = (mus_char_to_ulshort(c + 36) < 65535 && mus_char_to_ulshort(c + 38) < 65535) ? 2 : 1;
    }
    offset += 8 + size;
  }
  return closing(name);
}

/* ---------------------------------------------------------------- SoundForge 64-bit RIFF */

enum { W64_CHUNK_HEADER = 24, W64_FIRST_CHUNK = 40 };

int read_soundforge_header(const char *name, int fd)
{
  hdr.little_endian = true;
  hdr.type_specifier = mus_char_to_uninterpreted_int(hdr.hdrbuf + 24); /* "wave" */
  hdr.sample_type = MUS_UNKNOWN_SAMPLE;
  hdr.srate = hdr.chans = 0;
  hdr.fact_samples = hdr.bits_per_sample = 0;
  for (int i = 0; i < 4; i++) hdr.aux_comment_start[i] = 0;
  hdr.true_file_length = file_length(fd);
  hdr.update_form_size = mus_char_to_llong(hdr.hdrbuf + 8);

  const unsigned char *c = hdr.hdrbuf;
  bool got_data = false;
  mus_long_t offset = W64_FIRST_CHUNK;
  while (offset < hdr.true_file_length) {
    if (header_read_at(fd, offset, hdr.hdrbuf, 64) <= 0) break;
    mus_long_t size = mus_char_to_llong(c + 16);
    if (mus_char_to_lint(c + 16) < 0) break;
    if (size == 0 && zero_chunk_id(c)) break;

    if (match_four_chars(c, "fmt ")) {
      riff_decode_fmt_fields(c + 24, true);
    } else if (match_four_chars(c, "data") && !got_data) {
      got_data = true;
      hdr.data_location = offset + W64_CHUNK_HEADER;
      /* The size counts the chunk's own header too. */
      hdr.data_size = size > W64_CHUNK_HEADER ? size - W64_CHUNK_HEADER : 0;
      if (size == 0) break;
    }
    /* A size smaller than the chunk's header (0 with an id among them) would never move on; one
     * larger than the rest of the file leaves nothing after it. */
    if (size < W64_CHUNK_HEADER || size > hdr.true_file_length - offset) break;
    offset += (size + 7) / 8 * 8;
  }

  if (!got_data) return mus_error(MUS_HEADER_READ_FAILED, "%s: no data chunk?", name);
  return closing(name);
}
