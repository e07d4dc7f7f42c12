// Shared by the header tests: writing a fixture and reading its header, with its facts or its error.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "bytes.h"
#include "mus.h"
#include "test_util.h"

namespace fixture {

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
    EXPECT_EQ(0, errors.count()) << label;
    expect_facts(want, current_facts(), label);
  }

  // The read must fail with exactly one error: the file name followed by tail.
  void expect_failure(const std::string &label, const Bytes &bytes, const std::string &tail, int code = MUS_HEADER_READ_FAILED) {
    std::string path = put("bad.snd", bytes);
    testutil::ErrorCapture errors;
    EXPECT_EQ(-1, mus_header_read(path.c_str())) << label;
    EXPECT_EQ(1, errors.count()) << label;
    EXPECT_EQ(code, errors.last_code()) << label;
    EXPECT_EQ(path + tail, errors.last_message()) << label;
  }

  testutil::TempDir dir;
};

} // namespace fixture
