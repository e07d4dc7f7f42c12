// Shared by the header tests: byte builders for hand-made fixtures (fields in either byte order,
// pieces placed at fixed offsets, chunks), and a test base that writes a fixture and reads its
// header, checking its facts or its one error.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "mus.h"
#include "test_util.h"

namespace fixture {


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


// ---------------------------------------------------------------- reading a fixture's header

// The facts a read leaves in the header state; -1 in an expectation means "not checked".
struct Facts {
  int header_type = -1;
  int sample_type = -1;
  int chans = -1;
  int srate = -1;
  long long location = -1;
  long long samples = -1;
};

inline Facts current_facts() {
  Facts f;
  f.header_type = mus_header_type();
  f.sample_type = mus_header_sample_type();
  f.chans = mus_header_chans();
  f.srate = mus_header_srate();
  f.location = mus_header_data_location();
  f.samples = mus_header_samples();
  return f;
}

inline void expect_facts(const Facts &want, const Facts &got, const std::string &label) {
  SCOPED_TRACE(label);
  if (want.header_type != -1) {
    EXPECT_EQ(want.header_type, got.header_type);
  }
  if (want.sample_type != -1) {
    EXPECT_EQ(want.sample_type, got.sample_type);
  }
  if (want.chans != -1) {
    EXPECT_EQ(want.chans, got.chans);
  }
  if (want.srate != -1) {
    EXPECT_EQ(want.srate, got.srate);
  }
  if (want.location != -1) {
    EXPECT_EQ(want.location, got.location);
  }
  if (want.samples != -1) {
    EXPECT_EQ(want.samples, got.samples);
  }
}

// A temporary folder and the header reader ready to use.
class HeaderTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { mus_header_initialize(); }

  std::string put(const std::string &name, const Bytes &bytes) {
    std::string path = dir.file(name);
    testutil::write_file(path, bytes);
    return path;
  }

  // Reads the header of bytes written under name; the read must succeed without any error reaching the caller.
  void expect_read(const std::string &label, const Bytes &bytes, const Facts &want, const std::string &name = "f.snd") {
    std::string path = put(name, bytes);
    testutil::ErrorCapture errors;
    ASSERT_EQ(0, mus_header_read(path.c_str())) << label << ": " << errors.last_message();
    EXPECT_EQ(0, errors.count()) << label << ": " << errors.last_message();
    expect_facts(want, current_facts(), label);
  }

  // The read must fail with exactly one error: code and message, where "%s" stands for the path.
  void expect_failure(const std::string &label, const Bytes &bytes, int code, const std::string &message) {
    std::string path = put("bad.snd", bytes);
    testutil::ErrorCapture errors;
    EXPECT_EQ(-1, mus_header_read(path.c_str())) << label;
    EXPECT_EQ(1, errors.count()) << label;
    EXPECT_EQ(code, errors.last_code()) << label;
    std::string want = message;
    if (size_t at = want.find("%s"); at != std::string::npos) want.replace(at, 2, path);
    EXPECT_EQ(want, errors.last_message()) << label;
  }

  // The same for a message that is the path followed by tail.
  void expect_failure(const std::string &label, const Bytes &bytes, const std::string &tail, int code = MUS_HEADER_READ_FAILED) {
    expect_failure(label, bytes, code, "%s" + tail);
  }

  testutil::TempDir dir;
};

} // namespace fixture
