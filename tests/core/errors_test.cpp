// Errors and messages: the message buffer, the handlers, the newline rule, the code table,
// and two threads raising at once.
#include <limits.h>
#include <malloc.h>
#include <string.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core_util.h"
#include "mus.h"
#include "test_util.h"

namespace {

// pointer keeps the address of the buffer the library handed over. Tests compare it across calls
// or ask its allocation size to see whether the buffer was reused or grown. It is never read
// through.
struct Delivery {
  int code;
  std::string text;
  const char *pointer;
};
// The deliveries live at namespace scope because a handler is a plain function pointer with no
// user data.
std::vector<Delivery> deliveries;

void record(int code, char *msg) { deliveries.push_back({code, msg, msg}); }

// Installs record() for one test and puts the previous handler back afterwards.
struct Recording {
  // Earlier deliveries are cleared before record() is installed. The destructor puts the previous
  // handler back, so later tests start with the handler they expect.
  Recording() { deliveries.clear(); previous = mus_error_set_handler(record); }
  ~Recording() { mus_error_set_handler(previous); }
  mus_error_handler_t *previous;
};

// Runs first, while the process's message buffer still has its first size of 1024 bytes.
TEST(MessageBuffer, GrowsOnlyForMessagesThatDoNotFit) {
  Recording rec;
  mus_error(MUS_READ_ERROR, "short");
  const char *first = deliveries.back().pointer;
  // malloc_usable_size gives the real size of the buffer behind the delivered text. Under 2048
  // bytes means the first 1024-byte buffer is still in use.
  EXPECT_LT(malloc_usable_size((void *)first), 2048u);

  const std::string fits(1023, 'a');
  mus_error(MUS_READ_ERROR, "%s", fits.c_str());
  EXPECT_EQ(deliveries.back().text, fits);
  // 1023 characters plus the terminating zero fill exactly 1024 bytes, so no growth is needed.
  // 1024 characters need 1025 bytes, which forces growth to at least 2048.
  EXPECT_EQ(deliveries.back().pointer, first) << "1023 characters fit the 1024-byte buffer";

  const std::string grows(1024, 'b');
  mus_error(MUS_READ_ERROR, "%s", grows.c_str());
  EXPECT_EQ(deliveries.back().text, grows);
  const char *grown = deliveries.back().pointer;
  EXPECT_GE(malloc_usable_size((void *)grown), 2048u);

  mus_error(MUS_READ_ERROR, "again %d", 2);
  EXPECT_EQ(deliveries.back().text, "again 2");
  // The buffer does not shrink back: a short message after growth reuses the grown one.
  EXPECT_EQ(deliveries.back().pointer, grown) << "a later short message uses the grown buffer";

  const std::string huge(100000, 'c');
  mus_error(MUS_READ_ERROR, "<%s>", huge.c_str());
  EXPECT_EQ(deliveries.back().text, "<" + huge + ">");
  EXPECT_EQ(deliveries.back().code, MUS_READ_ERROR);
}

// A null format returns -1. With the handler in place before the test, nothing is written to
// stderr; with record() installed, the handler is never called.
TEST(MusError, NullFormatDoesNothing) {
  {
    coretest::StreamCapture err(stderr);
    EXPECT_EQ(mus_error(MUS_READ_ERROR, nullptr), -1);
    EXPECT_EQ(err.take(), "");
  }
  Recording rec;
  EXPECT_EQ(mus_error(MUS_READ_ERROR, nullptr), -1);
  EXPECT_TRUE(deliveries.empty());
}

// With no handler, the message goes to stderr with a newline added. default_mus_error writes each
// text exactly as formatted, so "one", "two\n" and "three" run together as "onetwo\nthree".
TEST(MusError, NewlineOnlyWithoutHandler) {
  mus_error_handler_t *previous = mus_error_set_handler(nullptr);
  {
    coretest::StreamCapture err(stderr);
    EXPECT_EQ(mus_error(MUS_CANT_OPEN_FILE, "can't open %s: %s", "x.wav", "No such file"), -1);
    EXPECT_EQ(err.take(), "can't open x.wav: No such file\n");
  }
  mus_error_set_handler(default_mus_error);
  {
    coretest::StreamCapture err(stderr);
    mus_error(MUS_READ_ERROR, "one");
    mus_error(MUS_READ_ERROR, "two%c", '\n');
    mus_error(MUS_READ_ERROR, "three");
    EXPECT_EQ(err.take(), "onetwo\nthree");
  }
  mus_error_set_handler(previous);
}

// Setting a handler returns the one it replaces, so nested installs unwind by setting each
// returned pointer back in turn. The lambdas capture nothing, so they convert to handler pointers;
// they are never called here.
TEST(MusError, HandlersRestoreInReverseOrder) {
  mus_error_handler_t *outer = mus_error_set_handler(nullptr);
  auto a = [](int, char *) { deliveries.push_back({1, "a", nullptr}); };
  auto b = [](int, char *) { deliveries.push_back({2, "b", nullptr}); };
  mus_error_handler_t *ha = a, *hb = b;
  EXPECT_EQ(mus_error_set_handler(ha), nullptr);
  EXPECT_EQ(mus_error_set_handler(hb), ha);
  EXPECT_EQ(mus_error_set_handler(ha), hb);
  EXPECT_EQ(mus_error_set_handler(outer), ha);
}

TEST(MusError, CodeAndTextReachTheHandler) {
  Recording rec;
  EXPECT_EQ(mus_error(MUS_HEADER_READ_FAILED, "%s: no fmt chunk?", "a.wav"), -1);
  ASSERT_EQ(deliveries.size(), 1u);
  EXPECT_EQ(deliveries[0].code, MUS_HEADER_READ_FAILED);
  EXPECT_EQ(deliveries[0].text, "a.wav: no fmt chunk?");
}

// A handler that raises again: the inner message arrives whole and the outer one is left intact.
int nested_calls = 0;
std::string outer_after_inner;
// On the first call only, the handler raises again with a message longer than the 1024-byte first
// buffer; the inner delivery also arrives here. Copying msg after the inner raise returns shows
// the outer text was not overwritten. nested_calls stops the recursion after one level.
void raising_handler(int code, char *msg) {
  deliveries.push_back({code, msg, msg});
  if (nested_calls++ == 0) {
    mus_error(MUS_READ_ERROR, "inner %s", std::string(3000, 'i').c_str());
    outer_after_inner = msg;
  }
}

TEST(MusError, HandlerMayRaiseAgain) {
  deliveries.clear();
  nested_calls = 0;
  mus_error_handler_t *previous = mus_error_set_handler(raising_handler);
  mus_error(MUS_HEADER_READ_FAILED, "outer %d", 1);
  mus_error_set_handler(previous);
  ASSERT_EQ(deliveries.size(), 2u);
  EXPECT_EQ(deliveries[1].text, "inner " + std::string(3000, 'i'));
  EXPECT_EQ(outer_after_inner, "outer 1");
}

// The header reader's pattern: capture with a private handler, restore, raise the copy again.
char *captured = nullptr;
int captured_code = 0;
// Only the last error is kept: the earlier copy is freed before the new text is duplicated. On the
// first call captured is null, and free does nothing with null.
void capture(int code, char *msg) {
  captured_code = code;
  free(captured);
  captured = mus_strdup(msg);
}

TEST(MusError, CaptureThenRaiseAgainThroughThePreviousHandler) {
  Recording rec;
  // Because Recording installed record() first, mine is record(); setting it back returns capture.
  // The copy is raised again through "%s", so any percent sign in it is not read as a format. Only
  // the last captured error arrives.
  mus_error_handler_t *mine = mus_error_set_handler(capture);
  mus_error(MUS_HEADER_READ_FAILED, "%s: first", "f");
  mus_error(MUS_READ_ERROR, "%s: last", "f");
  EXPECT_TRUE(deliveries.empty());
  EXPECT_EQ(mus_error_set_handler(mine), capture);
  mus_error(captured_code, "%s", captured);
  ASSERT_EQ(deliveries.size(), 1u);
  EXPECT_EQ(deliveries[0].code, MUS_READ_ERROR);
  EXPECT_EQ(deliveries[0].text, "f: last");
  free(captured);
  captured = nullptr;
}

// Text goes to stdout exactly as formatted, with no newline added. A null format adds nothing.
TEST(MusPrint, PlainTextWithoutHandler) {
  coretest::StreamCapture out(stdout);
  mus_print("%s, aiff header: chunks confused at %lld; will try to continue", "a.aif", 12LL);
  mus_print(nullptr);
  EXPECT_EQ(out.take(), "a.aif, aiff header: chunks confused at 12; will try to continue");
}

std::vector<std::string> printed;
void print_recorder(char *msg) { printed.push_back(msg); }

// With a print handler installed, nothing reaches stdout. The 2001-character text arrives whole,
// and restoring the handler returns the one this test set.
TEST(MusPrint, HandlerGetsTheFormattedText) {
  printed.clear();
  mus_print_handler_t *previous = mus_print_set_handler(print_recorder);
  coretest::StreamCapture out(stdout);
  mus_print("this is an SU700 ssp file?");
  mus_print("%d%s", 7, std::string(2000, 'p').c_str());
  EXPECT_EQ(out.take(), "");
  EXPECT_EQ(mus_print_set_handler(previous), print_recorder);
  ASSERT_EQ(printed.size(), 2u);
  EXPECT_EQ(printed[0], "this is an SU700 ssp file?");
  EXPECT_EQ(printed[1], "7" + std::string(2000, 'p'));
}

TEST(ErrorNames, Table) {
  const struct {
    int code;
    const char *text;
  } cases[] = {
    {MUS_NO_ERROR, "no error"},
    {MUS_MEMORY_ALLOCATION_FAILED, "memory allocation failed"},
    {MUS_CANT_OPEN_FILE, "can't open file"},
    {MUS_HEADER_READ_FAILED, "header read failed"},
    {MUS_FILE_DESCRIPTORS_NOT_INITIALIZED, "file descriptors not initialized"},
    {MUS_NOT_A_SOUND_FILE, "not a sound file"},
    {MUS_FILE_CLOSED, "file closed"},
    {MUS_CANT_CLOSE_FILE, "can't close file"},
    {MUS_NO_FILE_NAME_METHOD, "no file-name method"},
    {MUS_READ_ERROR, "read error"},
    {MUS_NO_INTERP_TYPE_METHOD, "no interp-type method"},
    {MUS_CANT_TRANSLATE, "can't translate"},
    {67, "unknown mus error"},
    {-1, "unknown mus error"},
    {INT_MIN, "unknown mus error"},
    {INT_MAX, "unknown mus error"},
  };
  // Codes past the table and negative codes give "unknown mus error".
  for (const auto &c : cases) EXPECT_STREQ(mus_error_type_to_string(c.code), c.text) << c.code;
}

TEST(ErrorNames, EveryCodeHasItsOwnText) {
  // Each pair among the first MUS_NUM_ERRORS codes is compared once.
  for (int i = 0; i < MUS_NUM_ERRORS; i++)
    for (int j = i + 1; j < MUS_NUM_ERRORS; j++)
      EXPECT_STRNE(mus_error_type_to_string(i), mus_error_type_to_string(j)) << i << " " << j;
}

// An empty string gives null rather than an empty copy. A real copy is a new allocation, freed
// with free.
TEST(MusStrdup, NullAndEmptyGiveNull) {
  EXPECT_EQ(mus_strdup(nullptr), nullptr);
  EXPECT_EQ(mus_strdup(""), nullptr);
  const char *text = "mus-next";
  char *copy = mus_strdup(text);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, text);
  EXPECT_STREQ(copy, text);
  free(copy);
}

// Two threads raise (and one prints) at the same time, with messages long enough to make the
// buffer grow under them; every delivery must be exactly one whole message.
std::atomic<int> deliveries_seen{0};
std::atomic<int> corrupted{0};

// The tail holds i * 37 % 5000 copies of the thread's own letter. For i = 150 that is 5550 % 5000
// = 550 letters, and the length varies up to 4999, so the buffer grows during the run.
std::string expected_text(int thread, int i) {
  return "thread " + std::to_string(thread) + " message " + std::to_string(i) + " " +
         std::string((size_t)(i * 37 % 5000), (char)('a' + thread));
}

// The thread and index are read from the front, the whole expected text is rebuilt from them, and
// the two are compared exactly. A truncated, mixed or overwritten message fails, and so does one
// that does not start with that pattern.
bool is_whole(const char *msg) {
  int thread = -1, i = -1;
  if (sscanf(msg, "thread %d message %d", &thread, &i) != 2) return false;
  return expected_text(thread, i) == msg;
}

void checking_handler(int code, char *msg) {
  deliveries_seen++;
  if (code != MUS_READ_ERROR || !is_whole(msg)) corrupted++;
}
void checking_printer(char *msg) {
  deliveries_seen++;
  if (!is_whole(msg)) corrupted++;
}

TEST(MusError, TwoThreadsRaisingAtOnce) {
  mus_error_handler_t *previous = mus_error_set_handler(checking_handler);
  mus_print_handler_t *previous_print = mus_print_set_handler(checking_printer);
  const int per_thread = 1500;
  auto raiser = [](int thread) {
    for (int i = 0; i < per_thread; i++) {
      std::string text = expected_text(thread, i);
      if (thread == 2) mus_print("%s", text.c_str());
      else mus_error(MUS_READ_ERROR, "thread %d message %d %s", thread, i, text.c_str() + text.rfind(' ') + 1);
    }
  };
  std::thread t0(raiser, 0), t1(raiser, 1), t2(raiser, 2);
  t0.join();
  t1.join();
  t2.join();
  mus_error_set_handler(previous);
  mus_print_set_handler(previous_print);
  // The handlers are restored before checking. Three threads of 1500 messages each make 4500
  // deliveries, none of them corrupted.
  EXPECT_EQ(deliveries_seen.load(), 3 * per_thread);
  EXPECT_EQ(corrupted.load(), 0);
}

} // namespace
