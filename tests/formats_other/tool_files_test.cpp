// Files written at test time by sox and libsndfile in the formats of this area: the header facts
// agree with what soxi or sndfile-info report, and the samples decoded from the reader's data
// location agree with sox's own decoding to doubles (read in blocks of 7 and of 256 frames).
// Where the reading differs on purpose (a format only recognised, samples only counted, a header
// the writer lays out otherwise), the case says why, and the test checks the documented behaviour.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "test_util.h"
#include "tool_files.h"

namespace {

class ToolFiles : public ::testing::TestWithParam<toolfiles::ToolFile> {
protected:
  static void SetUpTestSuite() {
    mus_header_initialize();
    if (toolfiles::have_tools()) dir_ = new std::string(toolfiles::make_work_dir());
  }
  static void TearDownTestSuite() {
    if (dir_ && !dir_->empty()) testutil::run("rm -rf '" + *dir_ + "'");
    delete dir_;
    dir_ = nullptr;
  }
  static std::string *dir_;
};
std::string *ToolFiles::dir_ = nullptr;

TEST_P(ToolFiles, ReadAsTheWritingProgramReadsThem) {
  if (!dir_) GTEST_SKIP() << "sox or the libsndfile programs are missing";
  ASSERT_FALSE(dir_->empty()) << "no work folder";
  const toolfiles::ToolFile &f = GetParam();
  toolfiles::Outcome o = toolfiles::check(f, *dir_);
  EXPECT_TRUE(o.ok()) << f.label << ": " << o.summary();
}

std::vector<toolfiles::ToolFile> mine() {
  std::vector<toolfiles::ToolFile> list;
  for (const auto &f : toolfiles::files())
    if (f.mine) list.push_back(f);
  return list;
}

INSTANTIATE_TEST_SUITE_P(Written, ToolFiles, ::testing::ValuesIn(mine()), [](const ::testing::TestParamInfo<toolfiles::ToolFile> &info) {
  std::string name;
  for (const char *p = info.param.label; *p; p++) name += isalnum((unsigned char)*p) ? *p : '_';
  return name;
});

} // namespace
