/* Byte-order conversions for header fields.
 *
 * Each reader takes a pointer to raw bytes at any address and returns one field of fixed
 * width, signedness and byte order, whatever the host's order; each writer stores exactly
 * the field's bytes. Bytes are moved with memcpy (no alignment needed, no aliasing games)
 * and swapped with the compiler's byte-swap builtins when the field's order is not the
 * host's. Signed results come from the unsigned pattern by a defined conversion, never by
 * shifting a negative value. Sample data do not come through here: io.cpp decodes samples.
 */
#include <string.h>

#include "mus.h"

#if !defined(__BYTE_ORDER__) || !defined(__ORDER_LITTLE_ENDIAN__) || !defined(__ORDER_BIG_ENDIAN__)
#error "the byte order of the host must be known at compile time"
#endif

static constexpr bool host_little_endian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

/* ---------------------------------------------------------------- raw loads and stores */

static inline uint16_t load16(const unsigned char *p) { uint16_t v; memcpy(&v, p, 2); return v; }
static inline uint32_t load32(const unsigned char *p) { uint32_t v; memcpy(&v, p, 4); return v; }
static inline uint64_t load64(const unsigned char *p) { uint64_t v; memcpy(&v, p, 8); return v; }
static inline void store16(unsigned char *p, uint16_t v) { memcpy(p, &v, 2); }
static inline void store32(unsigned char *p, uint32_t v) { memcpy(p, &v, 4); }
static inline void store64(unsigned char *p, uint64_t v) { memcpy(p, &v, 8); }

/* host order to and from big- or little-endian */
static inline uint16_t big16(uint16_t v) { return host_little_endian ? __builtin_bswap16(v) : v; }
static inline uint32_t big32(uint32_t v) { return host_little_endian ? __builtin_bswap32(v) : v; }
static inline uint64_t big64(uint64_t v) { return host_little_endian ? __builtin_bswap64(v) : v; }
static inline uint16_t little16(uint16_t v) { return host_little_endian ? v : __builtin_bswap16(v); }
static inline uint32_t little32(uint32_t v) { return host_little_endian ? v : __builtin_bswap32(v); }
static inline uint64_t little64(uint64_t v) { return host_little_endian ? v : __builtin_bswap64(v); }

/* two's complement patterns to signed values, without relying on out-of-range conversions */
static inline int signed16(uint16_t v) { return v < 0x8000u ? (int)v : (int)v - 0x10000; }
static inline int signed32(uint32_t v) { int32_t r; memcpy(&r, &v, 4); return r; }
static inline mus_long_t signed64(uint64_t v) { int64_t r; memcpy(&r, &v, 8); return r; }

static inline float float_bits(uint32_t v) { float f; memcpy(&f, &v, 4); return f; }
static inline double double_bits(uint64_t v) { double d; memcpy(&d, &v, 8); return d; }

/* ---------------------------------------------------------------- readers */

int mus_char_to_bshort(const unsigned char *inp) { return signed16(big16(load16(inp))); }
int mus_char_to_lshort(const unsigned char *inp) { return signed16(little16(load16(inp))); }
int mus_char_to_ubshort(const unsigned char *inp) { return big16(load16(inp)); }
int mus_char_to_ulshort(const unsigned char *inp) { return little16(load16(inp)); }

int mus_char_to_bint(const unsigned char *inp) { return signed32(big32(load32(inp))); }
int mus_char_to_lint(const unsigned char *inp) { return signed32(little32(load32(inp))); }
unsigned int mus_char_to_ubint(const unsigned char *inp) { return big32(load32(inp)); }
unsigned int mus_char_to_ulint(const unsigned char *inp) { return little32(load32(inp)); }

/* The four bytes as the host loads them: chunk tags compare against constants built alike. */
int mus_char_to_uninterpreted_int(const unsigned char *inp) { return signed32(load32(inp)); }

mus_long_t mus_char_to_blong(const unsigned char *inp) { return signed64(big64(load64(inp))); }
mus_long_t mus_char_to_llong(const unsigned char *inp) { return signed64(little64(load64(inp))); }

float mus_char_to_bfloat(const unsigned char *inp) { return float_bits(big32(load32(inp))); }
float mus_char_to_lfloat(const unsigned char *inp) { return float_bits(little32(load32(inp))); }
double mus_char_to_bdouble(const unsigned char *inp) { return double_bits(big64(load64(inp))); }
double mus_char_to_ldouble(const unsigned char *inp) { return double_bits(little64(load64(inp))); }

/* ---------------------------------------------------------------- writers */

/* the low 16 bits of x, taken from its pattern (a conversion to unsigned is always defined) */
void mus_bshort_to_char(unsigned char *j, int x) { store16(j, big16((uint16_t)(unsigned int)x)); }
void mus_lshort_to_char(unsigned char *j, int x) { store16(j, little16((uint16_t)(unsigned int)x)); }
void mus_bint_to_char(unsigned char *j, int x) { store32(j, big32((uint32_t)x)); }
void mus_lint_to_char(unsigned char *j, int x) { store32(j, little32((uint32_t)x)); }
void mus_blong_to_char(unsigned char *j, mus_long_t x) { store64(j, big64((uint64_t)x)); }
void mus_llong_to_char(unsigned char *j, mus_long_t x) { store64(j, little64((uint64_t)x)); }

void mus_bfloat_to_char(unsigned char *j, float x)
{
  uint32_t v;
  memcpy(&v, &x, 4);
  store32(j, big32(v));
}

void mus_lfloat_to_char(unsigned char *j, float x)
{
  uint32_t v;
  memcpy(&v, &x, 4);
  store32(j, little32(v));
}

void mus_bdouble_to_char(unsigned char *j, double x)
{
  uint64_t v;
  memcpy(&v, &x, 8);
  store64(j, big64(v));
}
