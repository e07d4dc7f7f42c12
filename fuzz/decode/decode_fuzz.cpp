// Sample decoding and the byte-order readers on any bytes. The first byte picks the sample type
// (a few codes beyond the known ones included), the second the channel count, the third how the
// channel arrays are laid out; the rest are the samples. Every decoded sample must equal what the
// byte-order readers make of the same bytes, and every reader must give back its bytes through
// its writer. The arrays are exactly as long as the frames in the input, so any write past them,
// and any read past the samples, is caught.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "mus.h"
#include "fuzz_util.h"

namespace {

int32_t signed24(uint32_t v) { return int32_t(v & 0xFFFFFFu) - ((v & 0x800000u) ? 0x1000000 : 0); }

// The sample at p as the byte-order readers see it; false for the types they do not cover
// (mu-law and A-law go through tables, checked for their range only).
bool reference(int type, const unsigned char *p, double *out)
{
  const double s16 = 1.0 / 32768.0, s24 = 1.0 / 8388608.0;
  switch (type) {
  case MUS_BSHORT: *out = mus_char_to_bshort(p) * s16; return true;
  case MUS_LSHORT: *out = mus_char_to_lshort(p) * s16; return true;
  case MUS_UBSHORT: *out = (mus_char_to_ubshort(p) - 32768) * s16; return true;
  case MUS_ULSHORT: *out = (mus_char_to_ulshort(p) - 32768) * s16; return true;
  case MUS_BYTE: *out = int8_t(p[0]) / 128.0; return true;
  case MUS_UBYTE: *out = (p[0] - 128) / 128.0; return true;
  case MUS_B24INT: *out = signed24(uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]) * s24; return true;
  case MUS_L24INT: *out = signed24(uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]) * s24; return true;
  case MUS_BINT: *out = mus_char_to_bint(p) * s24; return true;
  case MUS_LINT: *out = mus_char_to_lint(p) * s24; return true;
  case MUS_BINTN: *out = signed24(mus_char_to_ubint(p) >> 8) * s24; return true;
  case MUS_LINTN: *out = signed24(mus_char_to_ulint(p) >> 8) * s24; return true;
  case MUS_BFLOAT: *out = mus_char_to_bfloat(p); return true;
  case MUS_LFLOAT: *out = mus_char_to_lfloat(p); return true;
  case MUS_BFLOAT_UNSCALED: *out = mus_char_to_bfloat(p) * s16; return true;
  case MUS_LFLOAT_UNSCALED: *out = mus_char_to_lfloat(p) * s16; return true;
  case MUS_BDOUBLE: *out = mus_char_to_bdouble(p); return true;
  case MUS_LDOUBLE: *out = mus_char_to_ldouble(p); return true;
  case MUS_BDOUBLE_UNSCALED: *out = mus_char_to_bdouble(p) * s16; return true;
  case MUS_LDOUBLE_UNSCALED: *out = mus_char_to_ldouble(p) * s16; return true;
  default: return false;
  }
}

bool same(double a, double b) { return (std::isnan(a) && std::isnan(b)) || memcmp(&a, &b, sizeof a) == 0; }

// Every reader at every offset, each written back by its writer where there is one.
void check_readers(const unsigned char *p, size_t n)
{
  unsigned char back[8];
  for (size_t i = 0; i + 8 <= n; i++) {
    const unsigned char *q = p + i;
    mus_bshort_to_char(back, mus_char_to_bshort(q));
    FUZZ_CHECK(memcmp(back, q, 2) == 0);
    mus_lshort_to_char(back, mus_char_to_lshort(q));
    FUZZ_CHECK(memcmp(back, q, 2) == 0);
    FUZZ_CHECK(mus_char_to_ubshort(q) == (mus_char_to_bshort(q) & 0xFFFF));
    FUZZ_CHECK(mus_char_to_ulshort(q) == (mus_char_to_lshort(q) & 0xFFFF));
    mus_bint_to_char(back, mus_char_to_bint(q));
    FUZZ_CHECK(memcmp(back, q, 4) == 0);
    mus_lint_to_char(back, mus_char_to_lint(q));
    FUZZ_CHECK(memcmp(back, q, 4) == 0);
    FUZZ_CHECK(mus_char_to_ubint(q) == uint32_t(mus_char_to_bint(q)));
    FUZZ_CHECK(mus_char_to_ulint(q) == uint32_t(mus_char_to_lint(q)));
    int host = mus_char_to_uninterpreted_int(q);
    FUZZ_CHECK(memcmp(&host, q, 4) == 0);
    mus_blong_to_char(back, mus_char_to_blong(q));
    FUZZ_CHECK(memcmp(back, q, 8) == 0);
    mus_llong_to_char(back, mus_char_to_llong(q));
    FUZZ_CHECK(memcmp(back, q, 8) == 0);
    mus_bfloat_to_char(back, mus_char_to_bfloat(q));
    FUZZ_CHECK(std::isnan(mus_char_to_bfloat(q)) || memcmp(back, q, 4) == 0);
    mus_lfloat_to_char(back, mus_char_to_lfloat(q));
    FUZZ_CHECK(std::isnan(mus_char_to_lfloat(q)) || memcmp(back, q, 4) == 0);
    mus_bdouble_to_char(back, mus_char_to_bdouble(q));
    FUZZ_CHECK(std::isnan(mus_char_to_bdouble(q)) || memcmp(back, q, 8) == 0);
    (void)mus_char_to_ldouble(q);
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  static bool ready = [] {
    fuzzutil::quiet_library();
    return true;
  }();
  (void)ready;
  if (size < 3) return 0;

  const int type = data[0] % (MUS_NUM_SAMPLES + 2) - 1; // -1 .. MUS_NUM_SAMPLES: the edges too
  const int chans = 1 + data[1] % 8;
  const unsigned layout = data[2];
  const unsigned char *samples = data + 3; // at any alignment, as samples come from a file
  const size_t bytes = size - 3;
  check_readers(samples, bytes);

  const int width = mus_is_sample_type(type) ? mus_bytes_per_sample(type) : 1;
  const size_t framples = bytes / (size_t(width) * size_t(chans));

  // One array per channel, exactly framples long (one element when there are none, so that a
  // decode of nothing has somewhere to not write). Layout bit 0: channels 0 and 1 share one
  // array; bits 1 to 7: that channel has no array.
  std::vector<std::vector<mus_float_t>> arrays(size_t(chans), std::vector<mus_float_t>(framples ? framples : 1, -7.0));
  std::vector<mus_float_t *> bufs(static_cast<size_t>(chans));
  for (int c = 0; c < chans; c++) bufs[size_t(c)] = (layout >> (c + 1) & 1) && c < 7 ? nullptr : arrays[size_t(c)].data();
  if ((layout & 1) && chans > 1) bufs[1] = bufs[0];

  mus_long_t got = mus_file_read_buffer(type, 0, chans, mus_long_t(framples), bufs.data(),
                                        const_cast<char *>(reinterpret_cast<const char *>(samples)));
  if (!mus_is_sample_type(type)) {
    FUZZ_CHECK(framples == 0 || got == -1); // an unknown type is refused
    return 0;
  }
  FUZZ_CHECK(got == mus_long_t(framples));

  for (int c = 0; c < chans; c++) {
    const mus_float_t *out = bufs[size_t(c)];
    const bool shared = chans > 1 && bufs[0] && bufs[0] == bufs[1];
    if (!out || (c == 0 && shared)) continue; // a shared array holds the later channel
    for (size_t i = 0; i < framples; i++) {
      const unsigned char *p = samples + (i * size_t(chans) + size_t(c)) * size_t(width);
      double want;
      if (reference(type, p, &want))
        FUZZ_CHECK(same(out[i], want));
      else
        FUZZ_CHECK(out[i] >= -1.0 && out[i] < 1.0); // mu-law and A-law lie within the full range
    }
  }
  return 0;
}
