// The sound table: facts per file name, the cache and its modification-time check, the
// headerless refresh, loops, comments and opening for input.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "mus.h"
#include "test_util.h"

using namespace fixtures;
using testutil::ErrorCapture;
using testutil::TempDir;
using testutil::write_file;

namespace {

timespec mtime_of(const std::string &path)
{
  struct stat st;
  // The nanosecond part is returned along with the seconds, because
  // ARewriteWithinTheSameSecondIsNoticed relies on moments inside one second.
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st.st_mtim;
}

void set_mtime(const std::string &path, timespec t)
{
  // The first entry is the access time, which UTIME_OMIT leaves as it is. The second entry sets
  // the modification time. A flag of 0 follows symbolic links.
  timespec times[2] = {{0, UTIME_OMIT}, t};
  // A failed ASSERT here returns only from this helper, so the calling test carries on.
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// New bytes under the old modification time: a cached record cannot notice the change.
void replace_keeping_mtime(const std::string &path, const Bytes &content)
{
  // The time must be read before writing, since write_file itself moves the modification time to
  // now.
  timespec t = mtime_of(path);
  write_file(path, content);
  set_mtime(path, t);
}

// The same bytes, another modification time.
void touch_later(const std::string &path, int seconds = 10)
{
  timespec t = mtime_of(path);
  // With the default shift, a file stamped at second 1000 gets 1010, so any record stored at 1000
  // is out of date.
  t.tv_sec += seconds;
  set_mtime(path, t);
}

Bytes silence16(int chans, int srate, int frames)
{
  // The samples are interleaved, one per channel per frame: 2 channels of 10 frames give a vector
  // of 20 zeros.
  return wav16(chans, srate, std::vector<int16_t>(static_cast<size_t>(chans * frames), 0));
}

class SoundTable : public ::testing::Test {
protected:
  // Runs before every test. InitialisationInstallsTheDefaultHandlerOnce shows that a repeated call
  // still returns 0.
  void SetUp() override { ASSERT_EQ(mus_sound_initialize(), 0); }
  // A fresh directory for each test, so the file names of one test never meet the records of
  // another.
  TempDir dir;
};

} // namespace

// ---------------------------------------------------------------- facts

TEST_F(SoundTable, InitialisationInstallsTheDefaultHandlerOnce)
{
  // The handler can only be read by setting a new one, so null goes in and the old one is put
  // straight back, leaving later tests unaffected.
  mus_error_handler_t *current = mus_error_set_handler(nullptr);
  mus_error_set_handler(current);
  EXPECT_EQ(current, &default_mus_error);
  EXPECT_EQ(mus_sound_initialize(), 0);
}

TEST_F(SoundTable, FactsOfAWaveFile)
{
  std::string name = dir.file("facts.wav");
  Bytes data(1000, 0);
  // The LIST chunk follows the data chunk, so it adds nothing to the data location but does supply
  // the comment.
  write_file(name, wave({fmt(1, 2, 44100, 16), riff_chunk("data", data), info_list("INAM", "Song")}));
  struct stat st;
  ASSERT_EQ(stat(name.c_str(), &st), 0);

  EXPECT_EQ(mus_sound_chans(name.c_str()), 2);
  EXPECT_EQ(mus_sound_srate(name.c_str()), 44100);
  // 1000 data bytes of 16-bit samples make 500 samples. Split over 2 channels, that is 250
  // framples, and the duration is 250 / 44100 seconds.
  EXPECT_EQ(mus_sound_samples(name.c_str()), 500);
  EXPECT_EQ(mus_sound_framples(name.c_str()), 250);
  EXPECT_EQ(mus_sound_header_type(name.c_str()), MUS_RIFF);
  EXPECT_EQ(mus_sound_sample_type(name.c_str()), MUS_LSHORT);
  EXPECT_EQ(mus_sound_datum_size(name.c_str()), 2);
  // 44 is the 12-byte RIFF/WAVE preamble, plus the fmt chunk with its 8-byte header and 16-byte
  // body, plus the 8-byte data chunk header.
  EXPECT_EQ(mus_sound_data_location(name.c_str()), 44);
  EXPECT_EQ(mus_sound_length(name.c_str()), st.st_size);
  EXPECT_EQ(mus_sound_bits_per_sample(name.c_str()), 16);
  EXPECT_EQ(mus_sound_original_sample_type(name.c_str()), 1);
  // The write date is whole seconds, so it is compared with st_mtime rather than the full
  // timespec.
  EXPECT_EQ(mus_sound_write_date(name.c_str()), st.st_mtime);
  EXPECT_FLOAT_EQ(mus_sound_duration(name.c_str()), 250.0f / 44100.0f);
  // The file has no instrument chunk, so it has no loop information.
  EXPECT_EQ(mus_sound_loop_info(name.c_str()), nullptr);

  char *comment = mus_sound_comment(name.c_str());
  ASSERT_NE(comment, nullptr);
  EXPECT_STREQ(comment, "INAM: Song\n");
  // The comment is returned as a fresh allocation that the caller frees.
  free(comment);
}

TEST_F(SoundTable, FactsOfAnAiffFile)
{
  std::string name = dir.file("facts.aiff");
  Bytes data(200, 0);
  Bytes file = aiff({comm(1, 100, 16, 8000), ssnd(data)});
  write_file(name, file);
  EXPECT_EQ(mus_sound_header_type(name.c_str()), MUS_AIFF);
  EXPECT_EQ(mus_sound_sample_type(name.c_str()), MUS_BSHORT);
  EXPECT_EQ(mus_sound_chans(name.c_str()), 1);
  EXPECT_EQ(mus_sound_srate(name.c_str()), 8000);
  EXPECT_EQ(mus_sound_framples(name.c_str()), 100);
  // SSND is the last chunk, so the samples end at the end of the file and begin 200 bytes before
  // it.
  EXPECT_EQ(mus_sound_data_location(name.c_str()), static_cast<mus_long_t>(file.size() - data.size()));
  EXPECT_EQ(mus_sound_comment(name.c_str()), nullptr);
}

TEST_F(SoundTable, AnUnreadableHeaderIsReadAgainAtEveryQuestion)
{
  std::string name = dir.file("bad.wav");
  // The RIFF size field says 4 and the form type is not WAVE, so no header can be parsed from this
  // file.
  write_file(name, cat({bytes("RIFF"), Bytes{4, 0, 0, 0}, bytes("ABCDxxxxxxxxxxxx")}));
  // ErrorCapture collects the code and message of each error reported while it exists.
  ErrorCapture errors;
  EXPECT_EQ(mus_sound_chans(name.c_str()), -1);
  EXPECT_EQ(mus_sound_srate(name.c_str()), -1);
  EXPECT_EQ(mus_sound_samples(name.c_str()), -1);
  EXPECT_EQ(mus_sound_framples(name.c_str()), -1);
  EXPECT_EQ(mus_sound_write_date(name.c_str()), -1);
  EXPECT_EQ(mus_sound_data_location(name.c_str()), -1);
  EXPECT_EQ(mus_sound_length(name.c_str()), -1);
  EXPECT_EQ(mus_sound_duration(name.c_str()), -1.0f);
  EXPECT_EQ(mus_sound_header_type(name.c_str()), MUS_UNKNOWN_HEADER);
  EXPECT_EQ(mus_sound_sample_type(name.c_str()), MUS_UNKNOWN_SAMPLE);
  EXPECT_EQ(mus_sound_comment(name.c_str()), nullptr);
  EXPECT_EQ(mus_sound_loop_info(name.c_str()), nullptr);
  // Opening for input consults the same table, so it is the thirteenth question to fail.
  EXPECT_EQ(mus_sound_open_input(name.c_str()), -1);
  // One message for each of the 13 questions: nothing was cached.
  ASSERT_EQ(errors.count(), 13);
  for (int i = 0; i < errors.count(); i++) {
    EXPECT_EQ(errors.codes[i], MUS_HEADER_READ_FAILED);
    EXPECT_EQ(errors.messages[i], name + ": unrecognized \"RIFF\" (i.e. 'wave') header");
  }
}

TEST_F(SoundTable, FramplesAreZeroWithoutChannelsAndMinusOneWithoutAHeader)
{
  // A name ending in ".mp3" without a known magic is recognised by its name only: no channels.
  std::string none = dir.file("song.mp3");
  // The 0x55 filler contains no magic, so only the name can identify the file.
  write_file(none, Bytes(1000, 0x55));
  EXPECT_EQ(mus_sound_header_type(none.c_str()), MUS_MPEG);
  EXPECT_EQ(mus_sound_chans(none.c_str()), 0);
  EXPECT_EQ(mus_sound_framples(none.c_str()), 0);
  // No channels gives 0 framples and a duration of 0, not the -1 returned for a missing header.
  EXPECT_EQ(mus_sound_duration(none.c_str()), 0.0f);

  ErrorCapture errors;
  EXPECT_EQ(mus_sound_framples(dir.file("missing.wav").c_str()), -1);
  EXPECT_EQ(errors.last_code(), MUS_CANT_OPEN_FILE);
  // A null name gives -1 without reporting anything, so the count stays at the one message from
  // the missing file.
  EXPECT_EQ(mus_sound_framples(nullptr), -1);
  EXPECT_EQ(errors.count(), 1);
}

// ---------------------------------------------------------------- the cache

TEST_F(SoundTable, ASecondQuestionReadsNoHeaderAndATouchReadsItAgain)
{
  std::string name = dir.file("cached.wav");
  write_file(name, silence16(2, 44100, 10));
  // This first question stores a record holding the mtime of the 2-channel file.
  EXPECT_EQ(mus_sound_chans(name.c_str()), 2);

  // The new header would say 1 channel at 22050, but the modification time is unchanged.
  replace_keeping_mtime(name, silence16(1, 22050, 10));
  EXPECT_EQ(mus_sound_chans(name.c_str()), 2) << "the record answers while the time is unchanged";
  EXPECT_EQ(mus_sound_srate(name.c_str()), 44100);

  touch_later(name);
  // After the touch the stored time no longer matches, so the header is read again.
  EXPECT_EQ(mus_sound_chans(name.c_str()), 1);
  EXPECT_EQ(mus_sound_srate(name.c_str()), 22050);
  EXPECT_EQ(mus_sound_write_date(name.c_str()), mtime_of(name).tv_sec);
}

TEST_F(SoundTable, ARewriteWithinTheSameSecondIsNoticed)
{
  std::string name = dir.file("quick.wav");
  write_file(name, silence16(2, 44100, 10));
  timespec t = mtime_of(name);
  // The file is pinned at 0.1 s into its second, so the rewrite below can stay inside that same
  // second.
  t.tv_nsec = 100000000;
  set_mtime(name, t);
  EXPECT_EQ(mus_sound_chans(name.c_str()), 2);

  write_file(name, silence16(1, 44100, 10));
  t.tv_nsec = 600000000; // the same second, a later moment
  set_mtime(name, t);
  EXPECT_EQ(mus_sound_chans(name.c_str()), 1);
  // Even though the record tracks sub-second changes, the write date is still given in whole
  // seconds.
  EXPECT_EQ(mus_sound_write_date(name.c_str()), t.tv_sec);
}

TEST_F(SoundTable, TwoFormsOfOneNameAreTwoRecords)
{
  std::string name = dir.file("twice.wav");
  // The doubled slash names the same file through a different string, and records are keyed by the
  // string.
  std::string doubled = dir.path() + "//twice.wav";
  write_file(name, silence16(2, 44100, 10));
  EXPECT_EQ(mus_sound_chans(name.c_str()), 2);

  replace_keeping_mtime(name, silence16(1, 44100, 10));
  EXPECT_EQ(mus_sound_chans(doubled.c_str()), 1) << "a new name reads the header";
  EXPECT_EQ(mus_sound_chans(name.c_str()), 2) << "the first name keeps its own record";
}

// Names of one length whose four bucket bytes have the same sum and whose quick-reject byte is
// the same: they share a bucket, and only the full comparison tells them apart.
TEST_F(SoundTable, NamesSharingABucketKeepTheirOwnRecords)
{
  std::vector<std::string> names;
  for (char x = 'A'; x <= 'Z'; x++) {
    // Each pair of letters sums to 'A' + 'z', running from "AQz", "BQy" down to "ZQa". That gives
    // 26 names of equal length and equal letter sum.
    char y = static_cast<char>('A' + 'z' - x);
    names.push_back(dir.path() + "/" + x + "Q" + y + ".wav");
  }
  ASSERT_GT(names.size(), 16u) << "more names than one bucket's first 16 slots";
  // Each name gets its own rate, 8000 + i, so a record answering for the wrong name would show up.
  for (size_t i = 0; i < names.size(); i++) write_file(names[i], silence16(1, 8000 + static_cast<int>(i), 4));
  for (size_t i = 0; i < names.size(); i++) EXPECT_EQ(mus_sound_srate(names[i].c_str()), 8000 + static_cast<int>(i));

  // After this, any answer other than 8000 + i would mean a header was read instead of a record.
  for (const std::string &n : names) replace_keeping_mtime(n, silence16(1, 1000, 4));
  for (size_t i = 0; i < names.size(); i++)
    EXPECT_EQ(mus_sound_srate(names[i].c_str()), 8000 + static_cast<int>(i)) << names[i] << " is cached";

  // Releasing one record frees its slot; the others stay as they were.
  touch_later(names[3]);
  // Only names[3] sees its new modification time, so only it reads the replaced header.
  EXPECT_EQ(mus_sound_srate(names[3].c_str()), 1000);
  EXPECT_EQ(mus_sound_srate(names[4].c_str()), 8004);
  // Index 20 lies beyond the first 16 entries and still keeps its record.
  EXPECT_EQ(mus_sound_srate(names[20].c_str()), 8020);
}

// Short relative names: a name of fewer than 8 bytes lives in the bucket of its length, and
// the quick-reject byte sits in its middle ("a.wav" and "b.wav" share both, "c.aif" neither).
TEST_F(SoundTable, ShortNamesKeepTheirOwnRecords)
{
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  // Changing directory lets the names stay relative and shorter than the temporary path.
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  const char *short_names[] = {"a.wav", "b.wav", "c.aif", "ab.wav", "x"};
  // Each name gets a rate of 1000 times its position plus one, from 1000 for "a.wav" up to 5000
  // for "x".
  for (int i = 0; i < 5; i++) write_file(short_names[i], silence16(1, 1000 * (i + 1), 4));
  for (int i = 0; i < 5; i++) EXPECT_EQ(mus_sound_srate(short_names[i]), 1000 * (i + 1)) << short_names[i];
  // Each file is given rate 44100 under its old time, so a reading of 44100 would show one name
  // answering from another's record.
  for (int i = 0; i < 5; i++) replace_keeping_mtime(short_names[i], silence16(1, 44100, 4));
  for (int i = 0; i < 5; i++) EXPECT_EQ(mus_sound_srate(short_names[i]), 1000 * (i + 1)) << short_names[i];
  ASSERT_EQ(chdir(cwd), 0);
}

TEST_F(SoundTable, AHeaderlessFileOnlyHasItsSizeRefreshed)
{
  std::string name = dir.file("noise.raw");
  // 1000 bytes with no magic and a name that suggests no format are taken as raw.
  write_file(name, Bytes(1000, 1));
  EXPECT_EQ(mus_sound_header_type(name.c_str()), MUS_RAW);
  EXPECT_EQ(mus_sound_samples(name.c_str()), 500); // 16-bit samples by default
  // With the defaults in force, 1000 bytes read as 500 two-byte samples on 2 channels.
  EXPECT_EQ(mus_sound_chans(name.c_str()), 2);

  // Another default would show if the header were read again: the refresh keeps the record.
  int srate, chans, type;
  // The current defaults are saved so they can be restored at the end.
  mus_header_raw_defaults(&srate, &chans, &type);
  mus_header_set_raw_defaults(22050, 1, MUS_BYTE);
  // The size triples while nothing else about the file is read again.
  write_file(name, Bytes(3000, 1));
  touch_later(name);
  // 3000 bytes divided by the kept 2-byte sample size gives 1500. A new read under the changed
  // defaults would give 3000 one-byte samples.
  EXPECT_EQ(mus_sound_samples(name.c_str()), 1500);
  EXPECT_EQ(mus_sound_length(name.c_str()), 3000);
  EXPECT_EQ(mus_sound_chans(name.c_str()), 2);
  // MUS_BSHORT comes from the kept record, whereas a new read under the changed defaults would
  // give MUS_BYTE.
  EXPECT_EQ(mus_sound_sample_type(name.c_str()), MUS_BSHORT);
  EXPECT_EQ(mus_sound_write_date(name.c_str()), mtime_of(name).tv_sec);

  // A header that has appeared is read as such.
  write_file(name, silence16(1, 8000, 10));
  // write_file resets the time to now, which is earlier than the earlier touch of now plus 10. A
  // shift of 20 puts the new time past the stored one.
  touch_later(name, 20);
  EXPECT_EQ(mus_sound_header_type(name.c_str()), MUS_RIFF);
  EXPECT_EQ(mus_sound_srate(name.c_str()), 8000);
  // Later tests rely on the raw defaults being back as they were.
  mus_header_set_raw_defaults(srate, chans, type);
}

// ---------------------------------------------------------------- loops and markers

TEST_F(SoundTable, LoopInfoOfAnAiffInstrument)
{
  struct Case {
    const char *what;
    Loop sustain, release;
    std::vector<int> expected; // null when empty
  };
  // For each Loop, the second and third fields are marker ids that become positions, and the first
  // field becomes the last two outputs. In the first case, sustain {1,1,2} gives 100 and 200,
  // release {2,3,4} gives 300 and 400, and inst supplies 60 and 5. A release whose first field is
  // 0 gives zeros, and a sustain whose first field is 0 gives null.
  const Case cases[] = {
      {"both loops", {1, 1, 2}, {2, 3, 4}, {100, 200, 300, 400, 60, 5, 1, 2}},
      {"only loop 0", {1, 2, 4}, {0, 1, 3}, {200, 400, 0, 0, 60, 5, 1, 0}},
      {"no sustain loop", {0, 1, 2}, {1, 3, 4}, {}},
  };
  int n = 0;
  for (const Case &c : cases) {
    // The files are named loop0, loop1 and loop2, so loop0.aiff below is the "both loops" file.
    std::string name = dir.file("loop" + std::to_string(n++) + ".aiff");
    write_file(name, aiff({comm(1, 500, 16, 44100), mark({{1, 100}, {2, 200}, {3, 300}, {4, 400}}),
                           inst(60, 5, c.sustain, c.release), ssnd(Bytes(1000, 0))}));
    int *info = mus_sound_loop_info(name.c_str());
    if (c.expected.empty()) {
      EXPECT_EQ(info, nullptr) << c.what;
      continue;
    }
    ASSERT_NE(info, nullptr) << c.what;
    // The loop information holds exactly 8 ints.
    EXPECT_EQ(std::vector<int>(info, info + 8), c.expected) << c.what;
    free(info);
  }

  int *ids = nullptr, *positions = nullptr;
  std::string name = dir.file("loop0.aiff");
  // The count is returned, and the ids and positions come out in the order the markers were
  // written.
  ASSERT_EQ(mus_sound_mark_info(name.c_str(), &ids, &positions), 4);
  EXPECT_EQ(std::vector<int>(ids, ids + 4), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(std::vector<int>(positions, positions + 4), (std::vector<int>{100, 200, 300, 400}));
}

// ---------------------------------------------------------------- comments

TEST_F(SoundTable, Comments)
{
  struct Case {
    const char *what;
    Bytes file;
    const char *expected; // null: no comment
  };
  // 400 zero bytes give 200 one-channel 16-bit frames to every file.
  const Bytes data = Bytes(400, 0);
  // When the main comment and text chunks are joined, the main comment comes first and each text
  // chunk is followed by a newline. A main comment alone has no newline, and LIST/INFO entries
  // read as "ID: text\n".
  const Case cases[] = {
      {"AIFF main comment and text chunks joined",
       aiff({comm(1, 200, 16, 8000), zuk_comment("main text"), aiff_chunk("ANNO", bytes("aux one")),
             aiff_chunk("NAME", bytes("two")), ssnd(data)}),
       "main text\naux one\ntwo\n"},
      {"AIFF main comment alone", aiff({comm(1, 200, 16, 8000), zuk_comment("only"), ssnd(data)}), "only"},
      {"AIFF text chunks alone", aiff({comm(1, 200, 16, 8000), aiff_chunk("AUTH", bytes("me")), ssnd(data)}),
       "me\n"},
      {"WAVE zuk chunk", wave({fmt(1, 1, 8000, 16), riff_chunk("zuk ", bytes("said")), riff_chunk("data", data)}),
       "said"},
      {"WAVE LIST/INFO", wave({fmt(1, 1, 8000, 16), riff_chunk("data", data), info_list("ICMT", "hello")}),
       "ICMT: hello\n"},
      {"no comment", wave({fmt(1, 1, 8000, 16), riff_chunk("data", data)}), nullptr},
      // Chunks that claim far more than the file holds give what the file holds, no more.
      {"WAVE zuk chunk past the end",
       wave({fmt(1, 1, 8000, 16), riff_chunk("data", data), riff_chunk("zuk ", bytes("said"), 0x7ffffff0)}),
       "said"},
      {"WAVE LIST past the end",
       wave({fmt(1, 1, 8000, 16), riff_chunk("data", data),
             riff_chunk("LIST", cat({bytes("INFO"), riff_chunk("INAM", bytes("x"))}), 0x7ffffff0)}),
       "INAM: x\n"},
      {"AIFF text chunk past the end",
       aiff({comm(1, 200, 16, 8000), ssnd(data), aiff_chunk("ANNO", bytes("aux"), 0x7ffffff0)}), "aux \n"},
      {"AIFF main comment past the end",
       aiff({comm(1, 200, 16, 8000), ssnd(data), aiff_chunk("APPL", bytes("ZUK hi"), 0x7ffffff0)}), "hi"},
  };
  int n = 0;
  for (const Case &c : cases) {
    std::string name = dir.file("comment" + std::to_string(n++));
    write_file(name, c.file);
    // Requiring the header to read first means a null comment cannot be blamed on a failed read.
    ASSERT_GT(mus_sound_chans(name.c_str()), 0) << c.what << ": the header must read";
    char *comment = mus_sound_comment(name.c_str());
    if (!c.expected) {
      // If a comment appears unexpectedly, its text is printed alongside the failure.
      EXPECT_EQ(comment, nullptr) << c.what << ": " << (comment ? comment : "");
    } else {
      ASSERT_NE(comment, nullptr) << c.what;
      EXPECT_STREQ(comment, c.expected) << c.what;
    }
    // free of null does nothing, so every branch can reach this line.
    free(comment);
  }
}

// ---------------------------------------------------------------- opening for input

TEST_F(SoundTable, OpenInputPositionsAtTheFirstSample)
{
  std::string name = dir.file("open.wav");
  write_file(name, wav16(1, 8000, {1000, -2000, 3000}));
  int fd = mus_sound_open_input(name.c_str());
  ASSERT_GE(fd, 0);
  // The descriptor is left at the data location, 44 for this layout, rather than at byte 0.
  EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 44);
  mus_float_t samples[3];
  mus_float_t *bufs[1] = {samples};
  // This reads 3 frames starting at frame 0 from 1 channel, and it returns the frame count.
  EXPECT_EQ(mus_file_read(fd, 0, 3, 1, bufs), 3);
  // 16-bit samples are scaled by 1/32768, so 1000 becomes 0.030517578125 exactly.
  EXPECT_EQ(samples[0], 1000.0 / 32768);
  EXPECT_EQ(samples[1], -2000.0 / 32768);
  EXPECT_EQ(samples[2], 3000.0 / 32768);
  EXPECT_EQ(mus_sound_close_input(fd), 0);
  // The first close unregisters the descriptor, so closing it again fails.
  EXPECT_NE(mus_sound_close_input(fd), 0) << "a closed descriptor is no longer registered";
}

// Whatever stage finds the fault, opening fails with exactly one message naming the file.
TEST_F(SoundTable, OpenInputRefusesWhatCannotBeRead)
{
  struct Case {
    const char *what;
    Bytes file; // empty: no file at all
    int code;
  };
  const Bytes data(200, 0);
  // Each case breaks one stage of opening: the file itself, the channel count, or where the data
  // lies.
  const Case cases[] = {
      {"missing file", {}, MUS_CANT_OPEN_FILE},
      {"no channels", wave({fmt(1, 0, 8000, 16), riff_chunk("data", data)}), MUS_HEADER_READ_FAILED},
      {"data beyond the file", aiff({comm(1, 10, 16, 8000), ssnd(data, 0x10000000)}), MUS_HEADER_READ_FAILED},
      {"data before the file", aiff({comm(1, 10, 16, 8000), ssnd(data, 0xfff00000)}), MUS_HEADER_READ_FAILED},
      {"NeXT data beyond the file", [] { Bytes b = next(1, 8000, 3, Bytes(100, 0)); b[5] = 0x10; return b; }(),
       MUS_HEADER_READ_FAILED},
      {"NeXT without channels", next(0, 8000, 3, Bytes(100, 0)), MUS_HEADER_READ_FAILED},
  };
  int n = 0;
  for (const Case &c : cases) {
    std::string name = dir.file("refused" + std::to_string(n++));
    // The "missing file" case writes nothing, so refused0 never exists on disk.
    if (!c.file.empty()) write_file(name, c.file);
    // The capture is created inside the loop, so each case counts only its own messages.
    ErrorCapture errors;
    EXPECT_EQ(mus_sound_open_input(name.c_str()), -1) << c.what;
    ASSERT_EQ(errors.count(), 1) << c.what;
    EXPECT_EQ(errors.last_code(), c.code) << c.what;
    EXPECT_NE(errors.last_message().find(name), std::string::npos) << c.what << ": " << errors.last_message();
  }
  ErrorCapture errors;
  // refused0 still does not exist, so this checks the exact wording of the open failure, with the
  // system's error text at the end.
  EXPECT_EQ(mus_sound_open_input(dir.file("refused0").c_str()), -1);
  EXPECT_EQ(errors.last_message(),
            "mus_sound_open_input: can't open " + dir.file("refused0") + ": No such file or directory");
}

TEST_F(SoundTable, OpenInputOfAFileKnownByNameOnly)
{
  // No channels, but nothing to decode either: the descriptor opens and its reads say why not.
  std::string name = dir.file("song.mp3");
  write_file(name, Bytes(1000, 0x55));
  // A file recognised by name alone has 0 channels and no decodable data, yet it opens all the
  // same.
  int fd = mus_sound_open_input(name.c_str());
  ASSERT_GE(fd, 0);
  ErrorCapture errors;
  mus_float_t *bufs[1] = {nullptr};
  // Asking for 4 frames on 0 channels with a null buffer fails with MUS_FILE_CLOSED rather than a
  // crash.
  EXPECT_EQ(mus_file_read(fd, 0, 4, 0, bufs), -1);
  EXPECT_EQ(errors.last_code(), MUS_FILE_CLOSED);
  EXPECT_EQ(mus_sound_close_input(fd), 0);
}

TEST_F(SoundTable, OpenInputOfAnUndecodableFileGivesADescriptorThatRefusesReads)
{
  // A sample type the reader cannot decode still opens: the reads say why they fail.
  std::string name = dir.file("adpcm.wav");
  // Format tag 2 with 4 bits per sample is not a sample type the reader knows, as the next line
  // confirms.
  write_file(name, wave({fmt(2, 1, 8000, 4), riff_chunk("data", Bytes(100, 0))}));
  EXPECT_EQ(mus_sound_sample_type(name.c_str()), MUS_UNKNOWN_SAMPLE);
  int fd = mus_sound_open_input(name.c_str());
  ASSERT_GE(fd, 0);
  ErrorCapture errors;
  mus_float_t samples[4];
  mus_float_t *bufs[1] = {samples};
  // Opening succeeded, but reading 4 frames returns -1 and reports MUS_FILE_CLOSED.
  EXPECT_EQ(mus_file_read(fd, 0, 4, 1, bufs), -1);
  EXPECT_EQ(errors.last_code(), MUS_FILE_CLOSED);
  EXPECT_EQ(mus_sound_close_input(fd), 0);
}
