// The sound file library used by several threads at once, as the window now uses it: map
// workers reading whole files, a player playing others (on the virtual device, quickly), a
// selection that opens and describes files in quick succession, and files that change on disk
// so that the sound table reads their headers again. Built under ThreadSanitizer in CI.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <utime.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "ErrorCapture.h"
#include "MapBuild.h"
#include "Player.h"
#include "Sound.h"
#include "audio_virtual.h"
#include "mapper_util.h"

namespace {

struct Files {
  testutil::TempDir dir;
  std::vector<std::string> sounds;   // good files
  std::vector<std::string> broken;   // present, but no sound file the library can read
  Files() {
    const char *names[] = {"a.wav", "b.aiff", "c.wav", "d.au"};
    for (int i = 0; i < 4; i++) {
      const std::string path = dir.file(names[i]);
      if (i % 2 ? mappertest::noise(path, 0.2 + 0.1 * i, 1 + i % 2) : mappertest::chord(path, 0.3 + 0.1 * i))
        sounds.push_back(path);
    }
    for (const char *name : {"text.wav", "short.aiff"}) {
      testutil::write_file(dir.file(name), std::string(name[0] == 't' ? "RIFF? no, only text\n" : "FORM"));
      broken.push_back(dir.file(name));
    }
  }
};

// What one thread's map of a file looks like: enough to see it is the right map, whole.
struct Shape {
  int points = -1;
  int maxCount = -1;
  bool operator==(const Shape &o) const { return points == o.points && maxCount == o.maxCount; }
};

Shape mapShape(const std::string &path) {
  Sound sound;
  SoundMap map;
  if (!sound.open(QString::fromStdString(path)) || !mapper::buildSoundMap(sound, map)) return Shape();
  return {static_cast<int>(map.points.size()), map.maxCount};
}

TEST(LibraryThreads, MappingPlayingAndChoosingAtOnce) {
  Files files;
  ASSERT_EQ(files.sounds.size(), 4u);
  // Each file's map, built alone first.
  std::vector<Shape> expected;
  for (const std::string &path : files.sounds) expected.push_back(mapShape(path));

  mus_audio_virtual_use(true);
  mus_audio_virtual_reset();
  mus_audio_virtual_set_pace(40.0);

  std::atomic<int> wrongMaps{0}, foreignMessages{0}, missingMessages{0}, failedPlays{0};
  std::atomic<bool> choosing{true};
  std::vector<std::thread> threads;

  // Two map workers, each through its own wrapper, over every file several times.
  for (int w = 0; w < 2; w++)
    threads.emplace_back([&, w] {
      for (int round = 0; round < 6; round++)
        for (size_t i = 0; i < files.sounds.size(); i++) {
          const size_t k = (i + w) % files.sounds.size();
          if (!(mapShape(files.sounds[k]) == expected[k])) wrongMaps++;
        }
    });

  // A player: opens a file by name and plays it, as the playback thread does.
  threads.emplace_back([&] {
    for (int round = 0; round < 6; round++) {
      Player player;
      if (!player.open(QString::fromStdString(files.sounds[round % files.sounds.size()])) || !player.play())
        failedPlays++;
      player.close();
    }
  });

  // A quick selection: opens and describes files, good and broken; the reason of each failure
  // it captures names the file it chose, never a file another thread was reading.
  for (int s = 0; s < 2; s++)
    threads.emplace_back([&, s] {
      for (int round = 0; choosing.load() && round < 400; round++) {
        const std::string &path = round % 3 == 0 ? files.broken[(round / 3 + s) % files.broken.size()]
                                                 : files.sounds[(round + s) % files.sounds.size()];
        Sound sound;
        ErrorCapture errors;
        if (sound.open(QString::fromStdString(path))) {
          if (sound.asString().isEmpty()) wrongMaps++;
          sound.read(0);
          sound.close();
        } else if (errors.message().isEmpty()) {
          missingMessages++;
        } else if (!errors.message().contains(QString::fromStdString(path))) {
          foreignMessages++;
        }
      }
    });

  // Files touched on disk: the table drops and rereads their records while others ask.
  threads.emplace_back([&] {
    for (int round = 0; round < 40; round++) {
      const std::string &path = files.sounds[round % files.sounds.size()];
      struct timespec times[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
      utimensat(AT_FDCWD, path.c_str(), times, 0);
      mus_sound_framples(path.c_str());
      std::this_thread::yield();
    }
  });

  for (size_t i = 0; i < 3; i++) threads[i].join(); // the workers and the player
  choosing = false;
  for (size_t i = 3; i < threads.size(); i++) threads[i].join();
  mus_audio_virtual_use(false);

  EXPECT_EQ(wrongMaps.load(), 0);
  EXPECT_EQ(failedPlays.load(), 0);
  EXPECT_EQ(missingMessages.load(), 0);
  EXPECT_EQ(foreignMessages.load(), 0);
}

// Per-thread capture: while one thread captures, another thread's messages still reach the
// process-wide handler, and each capture sees its own thread's messages only.
std::atomic<int> processWide{0};
void countProcessWide(int, char *) { processWide++; }

TEST(LibraryThreads, EachThreadCapturesItsOwnMessages) {
  mus_error_handler_t *previous = mus_error_set_handler(countProcessWide);
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; t++)
    threads.emplace_back([t, &wrong] {
      const std::string mine = "message of thread " + std::to_string(t);
      for (int i = 0; i < 500; i++) {
        ErrorCapture capture;
        mus_error(MUS_READ_ERROR, "%s, number %d", mine.c_str(), i);
        if (capture.message() != QString::fromStdString(mine + ", number " + std::to_string(i)) ||
            capture.code() != MUS_READ_ERROR)
          wrong++;
      }
    });
  for (std::thread &t : threads) t.join();
  mus_error_set_handler(previous);
  EXPECT_EQ(wrong.load(), 0);
  // A capture passes every message on: all of them reached the process-wide handler once.
  EXPECT_EQ(processWide.load(), 4 * 500);
}

TEST(LibraryThreads, AThreadHandlerKeepsOtherThreadsOut) {
  static thread_local int mine = 0;
  static std::atomic<int> theirs{0};
  mus_error_handler_t *previous = mus_error_set_handler([](int, char *) { theirs++; });
  std::atomic<bool> capturing{false}, done{false};
  std::thread quiet([&] {
    mus_error_handler_t *before = mus_error_set_thread_handler([](int, char *) { mine++; });
    capturing = true;
    while (!done) std::this_thread::yield();
    mus_error(MUS_READ_ERROR, "%s", "raised by the capturing thread");
    EXPECT_EQ(mine, 1);
    EXPECT_NE(mus_error_set_thread_handler(before), nullptr);
    EXPECT_EQ(before, nullptr);
  });
  while (!capturing) std::this_thread::yield();
  for (int i = 0; i < 100; i++) mus_error(MUS_READ_ERROR, "raised elsewhere %d", i);
  done = true;
  quiet.join();
  mus_error_set_handler(previous);
  EXPECT_EQ(theirs.load(), 100);
}

} // namespace
