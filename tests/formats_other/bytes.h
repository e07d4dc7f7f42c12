// Byte builders for hand-made header fixtures: fields in either byte order, and pieces placed at
// fixed offsets of a buffer (most of these formats are a handful of fields at known places).
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace bytes {

using Bytes = std::vector<unsigned char>;

inline Bytes operator+(Bytes a, const Bytes &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

inline Bytes text(const std::string &s) { return Bytes(s.begin(), s.end()); }
inline Bytes zeros(size_t n, unsigned char fill = 0) { return Bytes(n, fill); }
inline Bytes raw(std::initializer_list<int> values) {
  Bytes b;
  for (int v : values) b.push_back(static_cast<unsigned char>(v));
  return b;
}

inline Bytes le16(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8)}; }
inline Bytes be16(uint32_t v) { return {uint8_t(v >> 8), uint8_t(v)}; }
inline Bytes le32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }
inline Bytes be32(uint32_t v) { return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }
inline Bytes le64(uint64_t v) { return le32(uint32_t(v)) + le32(uint32_t(v >> 32)); }
inline Bytes be64(uint64_t v) { return be32(uint32_t(v >> 32)) + be32(uint32_t(v)); }

inline uint32_t float_bits(float f) {
  uint32_t u;
  memcpy(&u, &f, 4);
  return u;
}
inline uint64_t double_bits(double d) {
  uint64_t u;
  memcpy(&u, &d, 8);
  return u;
}
inline Bytes lfloat(float f) { return le32(float_bits(f)); }
inline Bytes bfloat(float f) { return be32(float_bits(f)); }
inline Bytes ldouble(double d) { return le64(double_bits(d)); }
inline Bytes bdouble(double d) { return be64(double_bits(d)); }

// A buffer of size bytes (zeros, or fill) with each piece copied to its offset; the buffer grows
// when a piece reaches past its end.
inline Bytes place(size_t size, std::initializer_list<std::pair<size_t, Bytes>> pieces, unsigned char fill = 0) {
  Bytes b(size, fill);
  for (const auto &[offset, piece] : pieces) {
    if (offset + piece.size() > b.size()) b.resize(offset + piece.size(), fill);
    std::copy(piece.begin(), piece.end(), b.begin() + long(offset));
  }
  return b;
}

// A counting ramp of n bytes, so that sample data is never all zeros.
inline Bytes ramp(size_t n) {
  Bytes b(n);
  for (size_t i = 0; i < n; i++) b[i] = uint8_t(i * 7 + 1);
  return b;
}

// Chunks: 4-character id, 32-bit size in either order, data, a pad byte after odd data.
inline Bytes le_chunk(const std::string &id, const Bytes &data, uint32_t size) {
  Bytes c = text(id) + le32(size) + data;
  if (data.size() % 2) c.push_back(0);
  return c;
}
inline Bytes le_chunk(const std::string &id, const Bytes &data) { return le_chunk(id, data, uint32_t(data.size())); }
inline Bytes be_chunk(const std::string &id, const Bytes &data, uint32_t size) {
  Bytes c = text(id) + be32(size) + data;
  if (data.size() % 2) c.push_back(0);
  return c;
}
inline Bytes be_chunk(const std::string &id, const Bytes &data) { return be_chunk(id, data, uint32_t(data.size())); }
inline Bytes le_list(const std::string &type, const Bytes &chunks) { return le_chunk("LIST", text(type) + chunks); }

} // namespace bytes
