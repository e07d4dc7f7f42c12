/* Internals of the writing side, shared by its files; never included by callers. */
#ifndef TRIVORN_WRITE_PRIVATE_H
#define TRIVORN_WRITE_PRIVATE_H

#include <time.h>

#include <vector>

#include "mus.h"

/* Everything a header says. The header of a given type, channel count, sample type, comment and
 * peak choice has one length whatever the sizes are, so the writer can rewrite it in place as
 * often as it likes (and WAVE turns into RF64 in the same bytes when its data pass 4 GB). */
struct header_facts {
  int type = MUS_UNKNOWN_HEADER;
  int srate = 0;
  int chans = 0;
  int sample_type = MUS_UNKNOWN_SAMPLE;
  mus_long_t data_bytes = 0;       /* bytes of samples written so far */
  const char *comment = nullptr;   /* null or empty: none */
  bool rf64 = false;               /* WAVE as RF64 from the start */
  bool peaks = false;              /* a PEAK chunk, where the format has one */
  const float *peak_values = nullptr; /* chans values (absolute), or null: zeros */
  const mus_long_t *peak_framples = nullptr;
  time_t stamp = 0;                /* the PEAK chunk's time stamp */
};

/* The header's bytes into out. Returns 0, or -1 after mus_error (17 for a sample type the format
 * cannot hold, 19 for a type the library does not write, 57 for sizes it cannot state). */
int header_build(const header_facts &facts, std::vector<unsigned char> &out);

/* Whether WAVE of this many data bytes (and header bytes) must become RF64. */
bool header_needs_rf64(mus_long_t header_bytes, mus_long_t data_bytes);

/* Tests only: the RIFF size limit above which WAVE turns into RF64 (0 restores 4 GB). */
void header_set_rf64_limit(mus_long_t bytes);

/* The 16-byte identifiers of Wave64's chunks. */
extern const unsigned char w64_riff_guid[16], w64_wave_guid[16], w64_fmt_guid[16], w64_data_guid[16];

#endif
