// Builders for WAVE and AIFF fixtures, on top of the shared header-test fixture.
#pragma once

#include <cmath>

#include "header_fixture.h"

namespace fixture {

// A chunk with an explicit size field (which may lie), its payload and a pad byte after an odd payload.
inline Bytes chunk_sized(const std::string &id, uint32_t size, const Bytes &payload, bool big = false) {
  return big ? be_chunk(id, payload, size) : le_chunk(id, payload, size);
}

// "fmt " payload of 16 bytes; multi-byte fields in the container's byte order.
inline Bytes fmt_payload(int tag, int chans, int srate, int bits, bool big = false) {
  auto s = [&](uint32_t v) { return big ? be16(v) : le16(v); };
  auto w = [&](uint32_t v) { return big ? be32(v) : le32(v); };
  int align = chans * ((bits + 7) / 8);
  return s(uint32_t(tag)) + s(uint32_t(chans)) + w(uint32_t(srate)) + w(uint32_t(srate * align)) + s(uint32_t(align)) +
         s(uint32_t(bits));
}

// "RIFF" (or "RIFX") size "WAVE" and the chunks.
inline Bytes riff(const Bytes &chunks, bool big = false) {
  return text(big ? "RIFX" : "RIFF") + (big ? be32(uint32_t(chunks.size() + 4)) : le32(uint32_t(chunks.size() + 4))) +
         text("WAVE") + chunks;
}

// The canonical WAVE file: fmt then data.
inline Bytes wave(int tag, int chans, int srate, int bits, const Bytes &data, bool big = false) {
  auto fmt = chunk_sized("fmt ", 16, fmt_payload(tag, chans, srate, bits, big), big);
  return riff(fmt + chunk_sized("data", uint32_t(data.size()), data, big), big);
}

// 80-bit IEEE extended, big-endian, for integral rates (and zero).
inline Bytes ext80(double rate) {
  if (rate == 0) return zeros(10);
  bool neg = rate < 0;
  double r = std::fabs(rate);
  int exp = 0;
  double m = std::frexp(r, &exp); // r = m * 2^exp, 0.5 <= m < 1
  uint64_t mant = uint64_t(std::ldexp(m, 64));
  uint32_t e = uint32_t(exp - 1 + 16383) | (neg ? 0x8000u : 0u);
  return be16(e) + be32(uint32_t(mant >> 32)) + be32(uint32_t(mant));
}

inline Bytes comm_payload(int chans, uint32_t frames, int bits, const Bytes &rate80) {
  return be16(uint32_t(chans)) + be32(frames) + be16(uint32_t(bits)) + rate80;
}

inline Bytes aifc_comm_payload(int chans, uint32_t frames, int bits, double rate, const std::string &code) {
  return comm_payload(chans, frames, bits, ext80(rate)) + text(code) + Bytes{0};
}

// SSND payload: offset, block size, then the samples.
inline Bytes ssnd_payload(const Bytes &samples, uint32_t offset = 0) { return be32(offset) + be32(0) + zeros(offset) + samples; }

inline Bytes form(const std::string &type, const Bytes &chunks) {
  return text("FORM") + be32(uint32_t(chunks.size() + 4)) + text(type) + chunks;
}

} // namespace fixture
