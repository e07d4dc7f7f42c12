// Damaged and hostile compressed files: cut at every length, a bit flipped in every byte, and
// headers that state absurd channel counts, rates and lengths. Each one ends in a clean refusal
// with a message through the library's error path, or reads as far as it can: never a crash, a
// hang or a sample outside [-1, 1). (The sanitizer builds run the same cases.)
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QString>

#include "Sound.h"
#include "codec_files.h"

namespace {

using codecfiles::extension;

typedef std::vector<unsigned char> Bytes;

const int codecs[] = {DECODE_FLAC, DECODE_VORBIS, DECODE_OPUS, DECODE_MP3};

// What reading a file whole gave.
struct Outcome {
  bool opened = false;
  mus_long_t stated = 0; // frames when opened
  mus_long_t read = 0;   // frames that came from the stream
  bool inRange = true;
};

// Opens path as codec and reads it to the end in blocks of 256 frames, as the window does.
Outcome read_whole(const std::string &path, int codec) {
  Outcome o;
  decode_file *f = decode_open(path.c_str(), codec);
  if (!f) return o;
  o.opened = true;
  o.stated = decode_framples(f);
  const int chans = decode_chans(f);
  std::vector<std::vector<double>> planes(static_cast<size_t>(chans), std::vector<double>(256));
  std::vector<double *> bufs;
  for (auto &p : planes) bufs.push_back(p.data());
  for (;;) {
    const mus_long_t got = decode_read(f, 256, chans, bufs.data());
    for (auto &p : planes)
      if (!std::all_of(p.begin(), p.end(), [](double v) { return v >= -1.0 && v < 1.0; })) o.inRange = false;
    o.read += got;
    if (got < 256) break;
  }
  EXPECT_EQ(decode_framples(f), o.read); // what the stream held, once it has ended
  decode_close(f);
  return o;
}

class HostileFiles : public ::testing::Test {
protected:
  // The library installs its own error handler when it is first used: before the tests' capture.
  HostileFiles() { mus_sound_initialize(); }

  // A small file of the codec: a fifth of a second of mono (stereo for MP3's joint coding).
  Bytes small_file(int codec) {
    const std::string src = dir.file("src.wav"), out = dir.file(std::string("small") + extension(codec));
    EXPECT_TRUE(codecfiles::make_source(src, codec == DECODE_OPUS ? 48000 : 8000, codec == DECODE_MP3 ? 2 : 1, 16, 0.2));
    EXPECT_TRUE(testutil::run(codecfiles::encode_command(codec, src, out, "t") + " 2>/dev/null"));
    return testutil::read_file(out);
  }
  testutil::TempDir dir;
};

TEST_F(HostileFiles, EveryCutEndsCleanly) {
  testutil::ErrorCapture errors;
  for (int codec : codecs) {
    SCOPED_TRACE(decode_codec_name(codec));
    const Bytes whole = small_file(codec);
    ASSERT_GT(whole.size(), 100u);
    const std::string path = dir.file(std::string("cut") + extension(codec));
    testutil::write_file(path, whole);
    const Outcome full = read_whole(path, codec);
    ASSERT_TRUE(full.opened);
    for (size_t n = 0; n < whole.size(); n++) {
      testutil::write_file(path, Bytes(whole.begin(), whole.begin() + static_cast<long>(n)));
      errors.clear();
      const Outcome o = read_whole(path, codec);
      // Refused with a message, or read no further than the whole file's frames.
      if (!o.opened) {
        ASSERT_GE(errors.count(), 1) << "cut at " << n;
      }
      // (An MP3 cut short no longer ends where lame's tag says: its padding, up to two frames
      // of 1152, stays in.)
      ASSERT_LE(o.read, full.read + (codec == DECODE_MP3 ? 2 * 1152 : 0)) << "cut at " << n;
      ASSERT_TRUE(o.inRange) << "cut at " << n;
      // A stream that ends before its stated length says so.
      if (o.opened && o.read < o.stated) {
        ASSERT_GE(errors.count(), 1) << "cut at " << n;
      }
    }
  }
}

TEST_F(HostileFiles, AFlippedBitInAnyByteEndsCleanly) {
  testutil::ErrorCapture errors;
  for (int codec : codecs) {
    SCOPED_TRACE(decode_codec_name(codec));
    Bytes bytes = small_file(codec);
    const std::string path = dir.file(std::string("flip") + extension(codec));
    for (size_t i = 0; i < bytes.size(); i++) {
      bytes[i] ^= static_cast<unsigned char>(1u << (i % 8));
      testutil::write_file(path, bytes);
      bytes[i] ^= static_cast<unsigned char>(1u << (i % 8));
      errors.clear();
      const Outcome o = read_whole(path, codec);
      if (!o.opened) {
        ASSERT_GE(errors.count(), 1) << "bit flipped in byte " << i;
      }
      ASSERT_TRUE(o.inRange) << "bit flipped in byte " << i;
    }
  }
}

// The CRC of an Ogg page (polynomial 0x04C11DB7, no reflection), over the page with its CRC
// field zeroed, so that an edited header page is still read as intact.
void fix_ogg_crc(Bytes &b) {
  const size_t segments = b[26];
  size_t length = 27 + segments;
  for (size_t i = 0; i < segments; i++) length += b[27 + i];
  for (int i = 22; i < 26; i++) b[static_cast<size_t>(i)] = 0;
  uint32_t crc = 0;
  for (size_t i = 0; i < length; i++) {
    crc ^= uint32_t(b[i]) << 24;
    for (int k = 0; k < 8; k++) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
  }
  for (int i = 0; i < 4; i++) b[22 + static_cast<size_t>(i)] = static_cast<unsigned char>(crc >> (8 * i));
}

TEST_F(HostileFiles, AbsurdHeaderFieldsAreRefusedOrBounded) {
  testutil::ErrorCapture errors;
  struct Edit {
    const char *label;
    int codec;
    void (*edit)(Bytes &);
    bool opens; // false: refused with a message
  } edits[] = {
      // STREAMINFO: rate (20 bits) from byte 18, channels - 1 (3 bits), bits - 1 (5), frames (36).
      {"FLAC at 0 frames per second", DECODE_FLAC, [](Bytes &b) { b[18] = 0; b[19] = 0; b[20] &= 0x0F; }, false},
      {"FLAC stating 2^36 - 1 frames", DECODE_FLAC, [](Bytes &b) { b[21] |= 0x0F; b[22] = b[23] = b[24] = b[25] = 0xFF; }, true},
      {"FLAC of 32-bit samples in 16-bit frames", DECODE_FLAC, [](Bytes &b) { b[20] |= 0x01; b[21] |= 0xF0; }, true},
      // Vorbis identification header from byte 28: channels at 39, rate at 40.
      {"Vorbis of 0 channels", DECODE_VORBIS, [](Bytes &b) { b[39] = 0; fix_ogg_crc(b); }, false},
      {"Vorbis at 0 frames per second", DECODE_VORBIS, [](Bytes &b) { b[40] = b[41] = b[42] = b[43] = 0; fix_ogg_crc(b); }, false},
      {"Vorbis at 4 GHz", DECODE_VORBIS, [](Bytes &b) { b[40] = b[41] = b[42] = b[43] = 0xFF; fix_ogg_crc(b); }, false},
      {"Vorbis of 255 channels", DECODE_VORBIS, [](Bytes &b) { b[39] = 255; fix_ogg_crc(b); }, true},
      // OpusHead from byte 28: channels at 37.
      {"Opus of 0 channels", DECODE_OPUS, [](Bytes &b) { b[37] = 0; fix_ogg_crc(b); }, false},
      {"Opus of 255 channels in the mono mapping", DECODE_OPUS, [](Bytes &b) { b[37] = 255; fix_ogg_crc(b); }, false},
      {"MP3 that is text", DECODE_MP3, [](Bytes &b) { std::fill(b.begin(), b.end(), 'x'); }, false},
  };
  for (const Edit &e : edits) {
    SCOPED_TRACE(e.label);
    Bytes bytes = small_file(e.codec);
    e.edit(bytes);
    const std::string path = dir.file(std::string("edited") + extension(e.codec));
    testutil::write_file(path, bytes);
    errors.clear();
    const Outcome o = read_whole(path, e.codec);
    EXPECT_TRUE(o.inRange);
    if (!e.opens) {
      EXPECT_FALSE(o.opened);
      EXPECT_GE(errors.count(), 1);
    } else if (o.opened && o.read < o.stated) {
      EXPECT_GE(errors.count(), 1);
    }
    // Sound opens it, or fails, without leaving anything open; the window's loop ends.
    Sound sound;
    if (sound.open(QString::fromStdString(path))) {
      for (long long frame = 0; frame < sound.frames; frame += Sound::blockFrames) sound.read(frame);
      EXPECT_LE(sound.frames, std::max<mus_long_t>(o.read, 0));
      sound.close();
    }
  }
}

// A FLAC stream that states no length (written as it was made, 0 in its stream information) is
// counted from its frames before the first sample is read: every frame, no more.
TEST_F(HostileFiles, FlacWithoutAStatedLengthIsCountedFromItsFrames) {
  Bytes bytes = small_file(DECODE_FLAC);
  const std::string path = dir.file("nolength.flac");
  testutil::write_file(path, bytes);
  const Outcome stated = read_whole(path, DECODE_FLAC);
  bytes[21] &= 0xF0;
  bytes[22] = bytes[23] = bytes[24] = bytes[25] = 0;
  testutil::write_file(path, bytes);
  const Outcome counted = read_whole(path, DECODE_FLAC);
  ASSERT_TRUE(counted.opened);
  EXPECT_EQ(counted.stated, stated.read);
  EXPECT_EQ(counted.read, stated.read);
}

// The window's reading of a stream cut short: the length given at open shrinks to what the
// stream holds once the reading reaches its end, so the block loop stops there.
TEST_F(HostileFiles, SoundReadsACutStreamToItsRealEnd) {
  testutil::ErrorCapture errors;
  const std::string src = dir.file("long.wav"), flac = dir.file("long.flac");
  ASSERT_TRUE(codecfiles::make_source(src, 44100, 2, 16, 4.0));
  ASSERT_TRUE(testutil::run("flac -s -f -o '" + flac + "' '" + src + "'"));
  Bytes bytes = testutil::read_file(flac);
  bytes.resize(bytes.size() / 2);
  testutil::write_file(flac, bytes);
  Sound sound;
  ASSERT_TRUE(sound.open(QString::fromStdString(flac)));
  EXPECT_EQ(sound.frames, 4 * 44100);
  long long blocks = 0;
  for (long long frame = 0; frame < sound.frames; frame += Sound::blockFrames) {
    ASSERT_EQ(sound.read(frame), Sound::blockFrames);
    blocks++;
  }
  EXPECT_LT(sound.frames, 4 * 44100);
  EXPECT_GT(sound.frames, 44100);
  // The end is found by the read that asks past it: at most one block of zeros beyond it.
  EXPECT_LE(blocks, (sound.frames + Sound::blockFrames - 1) / Sound::blockFrames + 1);
  EXPECT_NE(errors.last_message().find("ends at frame"), std::string::npos) << errors.last_message();
  sound.close();
}

// Names the library reads as raw data although the file is compressed: an MP3 whose name ends in
// upper-case .MP3 is decoded as MP3, not taken for 16-bit samples.
TEST_F(HostileFiles, UpperCaseMp3IsDecodedNotRaw) {
  const std::string src = dir.file("s.wav"), mp3 = dir.file("LOUD.MP3");
  ASSERT_TRUE(codecfiles::make_source(src, 44100, 2, 16, 0.5));
  ASSERT_TRUE(testutil::run("lame --quiet --noreplaygain -t '" + src + "' '" + mp3 + "'"));
  EXPECT_EQ(mus_sound_header_type(mp3.c_str()), MUS_RAW); // the library's answer stays
  Sound sound;
  ASSERT_TRUE(sound.open(QString::fromStdString(mp3)));
  EXPECT_TRUE(sound.isDecoded());
  EXPECT_EQ(sound.srate, 44100);
  EXPECT_EQ(sound.chans, 2);
  EXPECT_STREQ(sound.headerTypeName, "mpeg");
  sound.close();
}

} // namespace
