/* Headers read and changed after the writing: the peaks of a PEAK chunk, and a new rate or
 * comment for a file the library can write.
 *
 * A new rate or comment is written by writing the file again beside itself (the same header
 * type, sample type and samples, byte for byte, with the new facts) and renaming it over the old
 * one: a comment may change the header's length, and the rename means that the file is at every
 * moment either the old one or the new one, whatever happens in between.
 */
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "../mus_private.h"
#include "write_private.h"

/* ---------------------------------------------------------------- peaks */

int mus_header_peaks(const char *name, mus_float_t *values, mus_long_t *framples, int max_chans)
{
  if (!name) return mus_error(MUS_NO_FILE_NAME_PROVIDED, "mus_header_peaks: no file name provided");
  int fd = mus_file_open_read(name);
  if (fd == -1) return mus_error(MUS_CANT_OPEN_FILE, "mus_header_peaks: can't open %s: %s", name, strerror(errno));
  unsigned char head[12];
  int found = 0;
  if (pread(fd, head, 12, 0) == 12) {
    bool little = match_four_chars(head, "RIFF") || match_four_chars(head, "RF64");
    bool big = match_four_chars(head, "FORM");
    mus_long_t length = header_file_length(fd);
    for (mus_long_t at = 12; (little || big) && at + 8 <= length;) {
      unsigned char c[8];
      if (pread(fd, c, 8, (off_t)at) != 8) break;
      mus_long_t size = little ? (mus_long_t)mus_char_to_ulint(c + 4) : (mus_long_t)mus_char_to_ubint(c + 4);
      if (match_four_chars(c, "PEAK")) {
        int chans = size >= 8 ? (int)((size - 8) / 8) : 0;
        std::vector<unsigned char> body((size_t)(8 + 8 * (mus_long_t)chans));
        if (chans > 0 && pread(fd, body.data(), body.size(), (off_t)(at + 8)) == (ssize_t)body.size()) {
          for (int ch = 0; ch < chans && ch < max_chans; ch++) {
            const unsigned char *p = body.data() + 8 + 8 * ch;
            if (values) values[ch] = little ? mus_char_to_lfloat(p) : mus_char_to_bfloat(p);
            if (framples) framples[ch] = little ? mus_char_to_ulint(p + 4) : mus_char_to_ubint(p + 4);
          }
          found = chans;
        }
        break;
      }
      if (size == 0xFFFFFFFFLL) break; /* an RF64 size kept elsewhere */
      at += 8 + size + (size & 1);
    }
  }
  close(fd);
  return found;
}

/* ---------------------------------------------------------------- a new rate or comment */

static int rewrite(const char *name, int srate, const char *comment, bool new_comment, const char *caller)
{
  if (!name) return mus_error(MUS_NO_FILE_NAME_PROVIDED, "%s: no file name provided", caller);
  mus_sound_forget(name); /* the facts as they are now, not as they were at the same tick */
  int type = mus_sound_header_type(name);
  if (type == MUS_UNKNOWN_HEADER) return mus_error(MUS_HEADER_READ_FAILED, "%s: can't read the header of %s", caller, name);
  int samp = mus_sound_sample_type(name);
  int chans = mus_sound_chans(name);
  mus_long_t samples = mus_sound_samples(name);
  mus_long_t location = mus_sound_data_location(name);
  if (!mus_header_writable(type, samp))
    return mus_error(MUS_UNKNOWN_HEADER_TYPE, "%s: can't write %s headers of %s samples", caller,
                     mus_header_type_name(type), mus_sample_type_name(samp));
  char *old_comment = new_comment ? nullptr : mus_sound_comment(name);

  header_facts f;
  f.type = type;
  f.srate = srate > 0 ? srate : mus_sound_srate(name);
  f.chans = chans;
  f.sample_type = samp;
  f.data_bytes = samples * mus_bytes_per_sample(samp);
  std::string text = new_comment ? (comment ? comment : "") : (old_comment ? old_comment : "");
  free(old_comment);
  f.comment = text.c_str();
  std::vector<float> peak((size_t)chans, 0.0f);
  std::vector<mus_long_t> peak_at((size_t)chans, 0);
  std::vector<mus_float_t> values((size_t)chans, 0.0);
  if (chans > 0 && mus_header_peaks(name, values.data(), peak_at.data(), chans) == chans) {
    f.peaks = true;
    for (int c = 0; c < chans; c++) peak[(size_t)c] = (float)values[(size_t)c];
    f.peak_values = peak.data();
    f.peak_framples = peak_at.data();
  }
  f.stamp = time(nullptr);
  std::vector<unsigned char> bytes;
  if (header_build(f, bytes) != 0) return -1;

  int in = mus_file_open_read(name);
  if (in == -1) return mus_error(MUS_CANT_OPEN_FILE, "%s: can't open %s: %s", caller, name, strerror(errno));
  struct stat st;
  fstat(in, &st);
  std::string temp = std::string(name) + ".XXXXXX";
  int out = mkostemp(&temp[0], O_CLOEXEC);
  if (out == -1) {
    int err = errno;
    close(in);
    return mus_error(MUS_CANT_OPEN_TEMP_FILE, "%s: can't write beside %s: %s", caller, name, strerror(err));
  }
  fchmod(out, st.st_mode & 07777);
  bool ok = write(out, bytes.data(), bytes.size()) == (ssize_t)bytes.size();
  std::vector<unsigned char> block(1 << 16);
  for (mus_long_t done = 0; ok && done < f.data_bytes;) {
    size_t want = (size_t)(f.data_bytes - done < (mus_long_t)block.size() ? f.data_bytes - done : (mus_long_t)block.size());
    ssize_t got = pread(in, block.data(), want, (off_t)(location + done));
    if (got <= 0) break; /* a file shorter than its header said: what is there */
    ok = write(out, block.data(), (size_t)got) == got;
    done += got;
  }
  if (ok && (f.data_bytes & 1) && (type == MUS_RIFF || type == MUS_RF64 || type == MUS_AIFF || type == MUS_AIFC))
    ok = write(out, "", 1) == 1;
  int err = errno;
  close(in);
  if (close(out) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok && rename(temp.c_str(), name) != 0) {
    ok = false;
    err = errno;
  }
  mus_sound_forget(name);
  if (!ok) {
    unlink(temp.c_str());
    return mus_error(MUS_WRITE_ERROR, "%s: can't rewrite %s: %s", caller, name, strerror(err));
  }
  return 0;
}

int mus_header_change_srate(const char *name, int srate)
{
  if (srate < 1) return mus_error(MUS_BAD_SIZE, "mus_header_change_srate: srate = %d?", srate);
  return rewrite(name, srate, nullptr, false, "mus_header_change_srate");
}

int mus_header_change_comment(const char *name, const char *comment)
{
  return rewrite(name, 0, comment, true, "mus_header_change_comment");
}
