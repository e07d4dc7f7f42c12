// A small byte builder for hand-made header fixtures: every field is appended in the byte
// order the format asks for, so a fixture reads like the header it stands for.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace fixture {

class Bytes {
public:
  Bytes &str(const std::string &s) { b_.insert(b_.end(), s.begin(), s.end()); return *this; }
  Bytes &u8(unsigned v) { b_.push_back(static_cast<unsigned char>(v)); return *this; }
  Bytes &be16(unsigned v) { return u8(v >> 8).u8(v & 0xFF); }
  Bytes &le16(unsigned v) { return u8(v & 0xFF).u8(v >> 8); }
  Bytes &le24(uint32_t v) { return u8(v & 0xFF).u8((v >> 8) & 0xFF).u8((v >> 16) & 0xFF); }
  Bytes &be32(uint32_t v) { return be16(v >> 16).be16(v & 0xFFFF); }
  Bytes &le32(uint32_t v) { return le16(v & 0xFFFF).le16(v >> 16); }
  Bytes &be64(uint64_t v) { return be32(static_cast<uint32_t>(v >> 32)).be32(static_cast<uint32_t>(v)); }
  Bytes &bfloat(float f) { uint32_t v; std::memcpy(&v, &f, 4); return be32(v); }
  Bytes &lfloat(float f) { uint32_t v; std::memcpy(&v, &f, 4); return le32(v); }
  Bytes &bdouble(double d) { uint64_t v; std::memcpy(&v, &d, 8); return be64(v); }
  Bytes &zeros(size_t n) { b_.insert(b_.end(), n, 0); return *this; }
  Bytes &fill(size_t n, unsigned char c) { b_.insert(b_.end(), n, c); return *this; }
  // Zeros up to the given length (nothing when the bytes are already that long).
  Bytes &pad_to(size_t n) { if (b_.size() < n) b_.resize(n, 0); return *this; }
  // Overwrites bytes in place, for fields whose value is known only after the rest.
  Bytes &put_be32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) b_[at + i] = static_cast<unsigned char>(v >> (24 - 8 * i));
    return *this;
  }

  size_t size() const { return b_.size(); }
  operator std::vector<unsigned char>() const { return b_; }

private:
  std::vector<unsigned char> b_;
};

} // namespace fixture
