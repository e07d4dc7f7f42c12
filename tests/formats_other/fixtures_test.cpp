// The other header formats from hand-built bytes: one small valid header per format with the
// facts it must give, then files built to mislead the parsers, each with the error it must end in.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "header_fixture.h"

using namespace fixture;

namespace {

// An empty subclass of HeaderTest, so every test in this file runs under the suite name Formats
// with whatever setup and teardown HeaderTest supplies.
class Formats : public HeaderTest {};

// ---------------------------------------------------------------- builders for the longer formats

Bytes sox_file(bool little, double rate, int chans, uint64_t count, const std::string &comment, size_t data_bytes) {
  // Writes a 32-bit field in the byte order chosen by little; the 64-bit count and the double rate
  // below pick their order inline, since w32 only handles 32 bits.
  auto w32 = [&](uint32_t v) { return little ? le32(v) : be32(v); };
  // Fields sit at fixed offsets: magic at 0, header size at 4, sample count at 8, rate at 16,
  // channels at 24, comment length at 28, comment text from 32. The size field counts from offset
  // 4, so the samples start at 4 + 28 + comment length. For "hello sox" (9 bytes) the field holds
  // 37 and the data location is 41; a stored size of 5000 puts the data at 5004, as the failure
  // rows expect.
  Bytes fields = text(little ? ".SoX" : "XoS.") + w32(uint32_t(28 + comment.size())) + (little ? le64(count) : be64(count)) +
                 (little ? ldouble(rate) : bdouble(rate)) + w32(uint32_t(chans)) + w32(uint32_t(comment.size())) + text(comment);
  // Samples follow the comment with no padding. The count field is left as given, so a count
  // beyond data_bytes tests how the reader limits it: 1000 is written, and 10 is expected for 40
  // bytes of 32-bit samples.
  return fields + ramp(data_bytes);
}

// mono and is_signed are 16-bit words written as given. The rows expect 0xFFFF to read as stereo
// and signed and 0 as mono and unsigned, and 0x1234 to be rejected with its value printed.
// rate_word is written whole, high byte included.
Bytes avr_file(int mono, int bits, int is_signed, uint32_t rate_word, uint32_t frames, const std::string &comment, size_t data_bytes) {
  // A 128-byte header, zero-filled: magic at 0, name at 4, channel word at 12, bits at 14,
  // signedness at 16, rate at 22, frame count at 26, comment from 64. Samples start at 128. The
  // count is in frames, so 5 stereo 16-bit frames give 10 samples, and a count of 100 over 20
  // bytes is cut to the 10 samples present. The eight-byte comment "my voice" spans offsets 64
  // through 71.
  return place(128, {{0, text("2BIT")}, {4, text("name")}, {12, be16(mono)}, {14, be16(bits)}, {16, be16(is_signed)},
                     {22, be32(rate_word)}, {26, be32(frames)}, {64, text(comment)}}) +
         ramp(data_bytes);
}

// Matlab 5 elements: the tag, then the data padded to 8 bytes; up to 4 bytes fit the short form.
Bytes mat_elem(uint32_t type, const Bytes &data) {
  // Works on a copy so the caller's bytes keep their length; all padding is zeros.
  Bytes padded = data;
  // Short form: data of four bytes or fewer shares one 32-bit word with the tag, so the whole
  // element takes 8 bytes.
  if (data.size() <= 4) {
    padded.resize(4, 0);
    // The size goes in the upper 16 bits and the type in the lower 16, followed by the data padded
    // to 4. A one-character name such as "x" takes 8 bytes in all.
    return le32(type | uint32_t(data.size()) << 16) + padded;
  }
  // Long form: the data is rounded up to a multiple of 8, so the 10-byte name "samplerate"
  // occupies 16 bytes after its 8-byte tag.
  padded.resize((data.size() + 7) / 8 * 8, 0);
  // Type and size are separate words here. The size is the unpadded length, so a reader must round
  // it up itself to reach the next element.
  return le32(type) + le32(uint32_t(data.size())) + padded;
}
// A full matrix element: array flags, dimensions, name and data, wrapped in a type-14 element
// whose size counts the body only.
Bytes mat_matrix(uint32_t rows, uint32_t cols, const std::string &name, uint32_t type, const Bytes &data) {
  // The body order is flags (type 6, 16 bytes), dimensions (type 5, 16 bytes), name, then data.
  // For "x" as a 1 by 5 float row, the samples begin at 128 + 8 + 16 + 16 + 8 + 8 = 184. For
  // "my_sound", the 8-byte name takes the long form (16 bytes), giving 192. Both are the data
  // locations ValidHeaders expects.
  Bytes body = mat_elem(6, le32(6) + le32(0)) + mat_elem(5, le32(rows) + le32(cols)) + mat_elem(1, text(name)) + mat_elem(type, data);
  // The outer tag's size leaves out its own 8 bytes. With a samplerate matrix of 72 bytes in
  // front, the wavedata samples land at 264.
  return le32(14) + le32(uint32_t(body.size())) + body;
}
// A 128-byte text header padded with spaces, not zeros, with four closing bytes at 124. The
// failure rows cut it to 127 bytes or follow it with a lone compressed element.
Bytes mat_header() { return place(128, {{0, text("MATLAB 5.0 MAT-file, by hand")}, {124, raw({0x00, 0x01, 'I', 'M'})}}, ' '); }

// count is in 16-bit samples: the header records it, and 2 × count bytes of data follow.
Bytes smp_file(uint32_t count, bool trailer, uint32_t rate) {
  // A 116-byte header filled with spaces: magic text at 0, comment text at 22, little-endian
  // sample count at 112. The samples start at 116.
  Bytes b = place(116, {{0, text("SOUND SAMPLE DATA 2.1 ")}, {22, text("a comment")}, {112, le32(count)}}, ' ');
  b = b + ramp(2 * count);
  // The optional 215-byte trailer after the samples carries the rate at its own offset 203.
  // Without it, the expected rate falls back to 8000.
  if (trailer) b = b + place(215, {{203, le32(rate)}});
  return b;
}

// Comdisco SPW: "$SIGNAL_FILE 9\n" (15 bytes) then lines.
Bytes comdisco_file(const std::string &lines, size_t data_bytes) { return text("$SIGNAL_FILE 9\n" + lines) + ramp(data_bytes); }

// shorts and floats are the counts of each field type. ValidHeaders expects one short to read as
// mono BSHORT and two floats as stereo LFLOAT_UNSCALED. location is both the stored data offset
// and the length of the padded header.
Bytes esps_file(bool little, int shorts, int floats, double freq, uint32_t location, size_t data_bytes) {
  auto w32 = [&](uint32_t v) { return little ? le32(v) : be32(v); };
  // A generic header item: the name "record_freq", a zero byte, a 32-bit count of 1, a 16-bit 1,
  // then the rate as a double, all in the file's byte order. The item is 26 bytes long.
  Bytes item = text("record_freq") + Bytes{0} + w32(1) + (little ? le16(1) : be16(1)) + (little ? ldouble(freq) : bdouble(freq));
  // Fields: data location at 8, the format's magic word at 16, float count at 136, short count at
  // 144, and the rate item at 340. The buffer is location bytes long, so location must be at least
  // 366 (340 plus the 26-byte item); otherwise place would grow the buffer past it and the samples
  // would no longer start at location.
  return place(location, {{8, w32(location)}, {16, w32(27162)}, {136, w32(uint32_t(floats))}, {144, w32(uint32_t(shorts))}, {340, item}}) +
         ramp(data_bytes);
}

// Wave64: 16-byte ids, 64-bit sizes that count the 24-byte chunk header, chunks padded to 8.
Bytes w64_id(const std::string &four) { return text(four) + raw({0xF3, 0xAC, 0xD3, 0x11, 0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A}); }
// id is 16 bytes, and size is a 64-bit count that includes the 24-byte chunk header. The chunk is
// zero-padded to a multiple of 8.
Bytes w64_chunk(const Bytes &id, const Bytes &data, uint64_t size) {
  Bytes c = id + le64(size) + data;
  // Padding is added whatever size says. A junk chunk of size 27 (24 + 3) still occupies 32 bytes,
  // so the reader must round up to reach the next chunk.
  c.resize((c.size() + 7) / 8 * 8, 0);
  return c;
}
// The usual case: the size counts the header, so a 16-byte fmt body gives 40.
Bytes w64_chunk(const std::string &four, const Bytes &data) { return w64_chunk(w64_id(four), data, 24 + data.size()); }
// The outer size counts the 40-byte preamble: the 16-byte riff id, the 8-byte size itself and the
// 16-byte wave id.
Bytes w64_file(const Bytes &chunks) {
  Bytes riff = text("riff") + raw({0x2E, 0x91, 0xCF, 0x11, 0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00});
  // With a 40-byte fmt chunk and a 24-byte data chunk header, the samples start at 40 + 40 + 24 =
  // 104. A padded junk chunk before fmt adds 32 more, giving 136.
  return riff + le64(40 + chunks.size()) + w64_id("wave") + chunks;
}
// A 16-byte WAVE format body: tag, channels, rate, byte rate, block align and bits.
Bytes wave_format(int tag, int chans, int rate, int bits) {
  // Bytes per frame: 2 channels of 16 bits give 4, and at 22050 Hz the byte rate is then 88200.
  int align = chans * bits / 8;
  return le16(tag) + le16(chans) + le32(rate) + le32(rate * align) + le16(align) + le16(bits);
}

// The RIFF size counts the 4-byte form type plus the chunks, not the 8-byte RIFF header.
Bytes riff_form(const std::string &type, const Bytes &chunks) { return text("RIFF") + le32(uint32_t(4 + chunks.size())) + text(type) + chunks; }

// Builds a header list with a video stream and, when with_audio_stream is set, an audio stream,
// followed by a movi list holding the caller's chunks and a zeroed index. The stream headers are
// zero apart from their type tag.
Bytes avi_file(const Bytes &movi, bool with_audio_stream = true) {
  Bytes video = le_list("strl", le_chunk("strh", text("vids") + zeros(52)) + le_chunk("strf", le32(40) + le32(320) + le32(240) + zeros(28)));
  // The audio stream's format chunk is an ordinary WAVE body for 16-bit stereo at 22050 Hz. The
  // AVI row's channels, rate and LSHORT match it, and its 40 bytes of 01wb data give 20 samples.
  Bytes audio = le_list("strl", le_chunk("strh", text("auds") + zeros(52)) + le_chunk("strf", wave_format(1, 2, 22050, 16)));
  // Leaving the audio stream out keeps movi and idx1 in place. The failure row built that way
  // expects the 'no movi chunk?' error.
  Bytes hdrl = le_list("hdrl", le_chunk("avih", zeros(56)) + video + (with_audio_stream ? audio : Bytes{}));
  return riff_form("AVI ", hdrl + le_list("movi", movi) + le_chunk("idx1", zeros(16)));
}

// One SoundFont sample header (46 bytes).
Bytes sf_sample(const std::string &name, uint32_t start, uint32_t end, uint32_t rate, int type) {
  // The name field is exactly 20 bytes: shorter names are zero-padded and longer ones cut, so a
  // 20-character name has no terminating zero.
  Bytes n = text(name);
  n.resize(20, 0);
  // Then come start and end, a loop start one past start and a loop end one before end, the rate,
  // a pitch byte pair, a 16-bit link of 0 and the sample type. Start 61 and end 90 give loop
  // points 62 and 89.
  return n + le32(start) + le32(end) + le32(start + 1) + le32(end - 1) + le32(rate) + raw({60, 0}) + le16(0) + le16(type);
}
// A minimal sfbk form: INFO with its version chunk, sdta with the sample data, and pdta with a
// zeroed preset header list and the caller's sample headers.
Bytes soundfont_file(const Bytes &samples, const Bytes &records) {
  Bytes info = le_list("INFO", le_chunk("ifil", le16(2) + le16(1)));
  // The samples begin after the RIFF header (12), the INFO list (24), and the sdta list and smpl
  // chunk headers (12 + 8). That puts them at 56, as the SoundFont row expects.
  Bytes sdta = le_list("sdta", le_chunk("smpl", samples));
  Bytes pdta = le_list("pdta", le_chunk("phdr", zeros(38)) + le_chunk("shdr", records));
  return riff_form("sfbk", info + sdta + pdta);
}

// An IFF form with a big-endian size that counts the 4-byte type plus the chunks.
Bytes form(const std::string &type, const Bytes &chunks) { return text("FORM") + be32(uint32_t(4 + chunks.size())) + text(type) + chunks; }

// A 32-byte MHDR body, 40 bytes with its header: sample count, bits twice, clock, divider, channel
// info, a channel count of 2 when channel_info is nonzero (else 1), compression, and 12 zeros. The
// rows expect the rate to be clock over divider (44100 / 2 gives 22050), with a divider of 0 read
// as 1. They expect the count to be in samples, so 10 for 16-bit stereo stays 10.
Bytes maud_header(uint32_t samples, int bits, uint32_t clock, int divide, int channel_info, int compression) {
  return be_chunk("MHDR", be32(samples) + be16(bits) + be16(bits) + be32(clock) + be16(divide) + be16(channel_info) +
                              be16(channel_info ? 2 : 1) + be16(compression) + zeros(12));
}

// Unlike form, the magic and type come as one 8-byte text. The size that follows is little-endian
// and counts only the chunks.
Bytes csl_file(const Bytes &chunks) { return text("FORMDS16") + le32(uint32_t(chunks.size())) + chunks; }
// A 32-byte HEDR body, 40 bytes with its header, zero apart from the rate at 20, a 100 at 24, and
// two 16-bit peak values at 28 and 30. With a 12-byte NOTE chunk and an 8-byte sample chunk header
// after it, the mono row's data starts at 12 + 40 + 12 + 8.
Bytes csl_hedr(uint32_t rate, int peak_a, int peak_b) {
  return le_chunk("HEDR", place(32, {{20, le32(rate)}, {24, le32(100)}, {28, le16(peak_a)}, {30, le16(peak_b)}}));
}

// ---------------------------------------------------------------- valid headers, one or two per format

TEST_F(Formats, ValidHeaders) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  (void)nan;
  // An AIFF form with 1 channel, 10 frames and 16 bits, its rate as an 80-bit float, and a sound
  // data chunk with zero offset and block size. The OMF row places it after 12 bytes, so its
  // samples start at 12 + 12 + 26 + 16: the prefix, the FORM header, the COMM chunk, and the SSND
  // header with its two words.
  Bytes aiff12 = form("AIFF", be_chunk("COMM", be16(1) + be32(10) + be16(16) + raw({0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0})) +
                                  be_chunk("SSND", be32(0) + be32(0) + ramp(20)));
  // Each row holds a label, the file's bytes and the expected facts. As the rows read, the facts
  // are header type, sample type, channels, rate, data location and sample count; formats that are
  // only recognised expect zeros for the last four.
  struct Case {
    const char *label;
    Bytes bytes;
    Facts want;
  } cases[] = {
      {"Sox little-endian", sox_file(true, 8000, 2, 10, "hello sox", 40), {MUS_SOX, MUS_LINTN, 2, 8000, 41, 10}},
      {"Sox big-endian", sox_file(false, 44100.7, 1, 10, "", 40), {MUS_SOX, MUS_BINTN, 1, 44100, 32, 10}},
      {"Sox count beyond the file", sox_file(true, 8000, 1, 1000, "", 40), {MUS_SOX, MUS_LINTN, 1, 8000, 32, 10}},
      {"AVR 16-bit signed stereo at 96 kHz: the size counts frames",
       avr_file(0xFFFF, 16, 0xFFFF, 0xFF017700, 5, "", 20),
       {MUS_AVR, MUS_BSHORT, 2, 96000, 128, 10}},
      {"AVR 8-bit unsigned mono", avr_file(0, 8, 0, 22050, 7, "", 7), {MUS_AVR, MUS_UBYTE, 1, 22050, 128, 7}},
      {"AVR 16-bit unsigned, size cut to the file", avr_file(0, 16, 0, 8000, 100, "", 20), {MUS_AVR, MUS_UBSHORT, 1, 8000, 128, 10}},
      {"Matlab 5 as libsndfile writes it: samplerate, then channels x frames",
       mat_header() + mat_matrix(1, 1, "samplerate", 4, le16(8000)) + mat_matrix(2, 5, "wavedata", 3, ramp(20)),
       {MUS_MATLAB, MUS_LSHORT, 2, 8000, 264, 10}},
      {"Matlab 5 double column, long name", mat_header() + mat_matrix(6, 1, "my_sound", 9, ramp(48)), {MUS_MATLAB, MUS_LDOUBLE, 1, 44100, 192, 6}},
      {"Matlab 5 single row, short name", mat_header() + mat_matrix(1, 5, "x", 7, ramp(20)), {MUS_MATLAB, MUS_LFLOAT, 1, 44100, 184, 5}},
      {"SMP with its trailer", smp_file(4, true, 22050), {MUS_SMP, MUS_LSHORT, 1, 22050, 116, 4}},
      {"SMP without a trailer", smp_file(4, false, 0), {MUS_SMP, MUS_LSHORT, 1, 8000, 116, 4}},
      {"SMP count beyond the file", place(116, {{0, text("SOUND SAMPLE DATA")}, {112, le32(5000)}}) + ramp(20), {MUS_SMP, MUS_LSHORT, 1, 8000, 116, 10}},
      {"SNDT with a 126-byte header: the size at 8 leaves two bytes before the samples",
       place(126, {{0, text("SOUND\x1A")}, {8, le32(10)}, {20, le16(11025)}}) + ramp(10), {MUS_SNDT, MUS_UBYTE, 1, 11025, 126, 10}},
      {"SNDT with a 124-byte header: the size at 8 reaches exactly to the end from 124",
       place(124, {{0, text("SOUND\x1A")}, {8, le32(10)}, {20, le16(11025)}}) + ramp(10), {MUS_SNDT, MUS_UBYTE, 1, 11025, 124, 10}},
      {"SNDT fields two bytes later", place(126, {{0, text("SOUND\x1A")}, {8, raw({0xFF, 0xFF, 0x0C, 0x80, 0, 0})}, {20, le16(1)}, {22, le16(8000)}}) + ramp(12),
       {MUS_SNDT, MUS_UBYTE, 1, 8000, 126, 12}},
      {"Sound Designer 1", place(1336, {{0, be16(1336)}, {1020, be32(22050)}, {1028, be16(16)}, {1064, be16(5)}}) + ramp(20),
       {MUS_SOUND_DESIGNER_1, MUS_BSHORT, 1, 22050, 1336, 10}},
      {"Psion A-law", place(32, {{0, text("ALawSoundFile**")}, {16, be16(0x0F10)}, {18, be32(20)}}) + ramp(20), {MUS_PSION, MUS_ALAW, 1, 8000, 32, 20}},
      {"Psion: a count of 65536 is big-endian (read little-endian it would be 256)",
       place(32, {{0, text("ALawSoundFile**")}, {18, be32(65536)}}) + ramp(65536),
       {MUS_PSION, MUS_ALAW, 1, 8000, 32, 65536}},
      {"Gravis patch, 16-bit", place(337, {{0, text("GF1PATCH110")}, {84, raw({1})}, {247, le32(20)}, {259, le16(22050)}, {294, raw({1})}}) + ramp(20),
       {MUS_GRAVIS_ULTRASOUND_PATCH, MUS_LSHORT, 1, 22050, 337, 10}},
      {"Gravis patch: a wave of 70000 bytes (past a 16-bit size)",
       place(337, {{0, text("GF1PATCH110")}, {247, le32(70000)}, {259, le16(8000)}, {294, raw({2})}}) + ramp(70000),
       {MUS_GRAVIS_ULTRASOUND_PATCH, MUS_UBYTE, 1, 8000, 337, 70000}},
      {"Goldwave", place(28, {{0, text("GOLD SAMPLE")}, {18, le32(22050)}, {22, le32(40)}}) + ramp(40), {MUS_GOLDWAVE_SAMPLE, MUS_LSHORT, 1, 22050, 28, 20}},
      {"Goldwave small size: to the end", place(28, {{0, text("GOLD SAMPLE")}, {18, le32(8000)}, {22, le32(3)}}) + ramp(40),
       {MUS_GOLDWAVE_SAMPLE, MUS_LSHORT, 1, 8000, 28, 20}},
      {"Comdisco SPW",
       comdisco_file("$USER_COMMENT\nmade by hand\n$COMMON_INFO\nSPW Version        = 3.10\nSampling Frequency = 8000\n"
                     "Number of samples  = 10\nSignal Type        = Double\n$DATA BINARY\n",
                     80),
       {MUS_COMDISCO_SPW_SIGNAL, MUS_BDOUBLE, 1, 8000, 172, 10}},
      {"Comdisco SPW, count beyond the file, CR LF lines",
       comdisco_file("Sampling Frequency = 16000\r\nNumber of samples  = 99\r\n$DATA BINARY\r\n", 20),
       {MUS_COMDISCO_SPW_SIGNAL, MUS_BSHORT, 1, 16000, 82, 10}},
      {"Comdisco SPW, ASCII samples are not decoded",
       comdisco_file("Sampling Frequency = 8000\nFixed Point Format = <8,1,t>\n$DATA ASCII\n", 10),
       {MUS_COMDISCO_SPW_SIGNAL, MUS_UNKNOWN_SAMPLE, 1, 8000, 82, 10}},
      {"CSRE adf", place(512, {{0, text("CSRE40")}, {8, le32(20)}, {18, le16(16)}, {22, lfloat(8.0f)}}) + ramp(20),
       {MUS_CSRE_ADF, MUS_LSHORT, 1, 8000, 512, 10}},
      {"CSRE adf unsigned 12-bit", place(512, {{0, text("CSRE40")}, {8, le32(20)}, {18, le16(12)}, {20, le16(1)}, {22, lfloat(20.0f)}}) + ramp(20),
       {MUS_CSRE_ADF, MUS_ULSHORT, 1, 20000, 512, 10}},
      {"DiamondWare", place(56, {{0, text("DiamondWare Digitized")}, {32, le16(11025)}, {34, raw({2, 16})}, {38, le32(40)}, {46, le32(56)}}) + ramp(40),
       {MUS_DIAMONDWARE, MUS_LSHORT, 2, 11025, 56, 20}},
      {"SRFS", place(32, {{0, text("SRFS")}, {6, le32(16000)}}) + ramp(20), {MUS_SRFS, MUS_LSHORT, 1, 16000, 32, 10}},
      {"Ogg Vorbis", place(64, {{0, text("OggS")}, {28, raw({1})}, {29, text("vorbis")}}), {MUS_OGG_VORBIS, MUS_UNKNOWN_SAMPLE, 0, 0, 0, 0}},
      {"Ogg Speex", place(64, {{0, text("OggS")}, {28, text("Speex   ")}}), {MUS_SPEEX, MUS_UNKNOWN_SAMPLE, 0, 0, 0, 0}},
      {"Ogg, another codec", place(64, {{0, text("OggS")}, {28, raw({0x7F})}, {29, text("FLAC")}}), {MUS_UNKNOWN_HEADER, MUS_UNKNOWN_SAMPLE, 0, 0, 0, 0}},
      {"TTA", place(64, {{0, text("TTA1")}}), {MUS_TTA, MUS_UNKNOWN_SAMPLE, 0, 0, 0, 0}},
      {"Shorten", place(64, {{0, text("ajkg")}}), {MUS_SHORTEN, MUS_UNKNOWN_SAMPLE, 0, 0, 0, 0}},
      {"WavPack", place(64, {{0, text("wvpk")}}), {MUS_WAVPACK, MUS_UNKNOWN_SAMPLE, 0, 0, 0, 0}},
      {"FLAC", place(64, {{0, text("fLaC")}}), {MUS_FLAC, MUS_UNKNOWN_SAMPLE, 0, 0, 0, 0}},
      {"snack SMP", place(1024, {{0, text("file=samp\r\nsftot=16000\r\nmsb=first\r\nnchans=2\r\n\x04")}}) + ramp(40),
       {MUS_SNACK_SMP, MUS_BSHORT, 2, 16000, 1024, 20}},
      {"snack SMP defaults", place(1024, {{0, text("file=samp\nmsb=last\n")}}) + ramp(40), {MUS_SNACK_SMP, MUS_LSHORT, 1, 8000, 1024, 20}},
      {"MIDI sample dump: 125000 ns per sample, 320 samples, not decoded",
       raw({0xF0, 0x7E, 0x00, 0x01, 0x00, 0x00, 0x10, 0x48, 0x50, 0x07, 0x40, 0x02, 0x00}) + zeros(40),
       {MUS_MIDI_SAMPLE_DUMP, MUS_UNKNOWN_SAMPLE, 1, 8000, 0, 320}},
      {"Mus10", be32(0xAAAAAAAA) + zeros(60), {MUS_MUS10, MUS_UNKNOWN_SAMPLE, 0, 0, 0, 0}},
      {"IEEE text", text("%//\n1 2 3\n"), {MUS_IEEE_TEXT, MUS_UNKNOWN_SAMPLE, 0, 0, 0, 0}},
      {"IEEE text, second form", text("%---\n1 2 3\n"), {MUS_IEEE_TEXT, MUS_UNKNOWN_SAMPLE, 0, 0, 0, 0}},
      {"PVF1 16-bit", text("PVF1\n1 8000 16\n") + ramp(20), {MUS_PORTABLE_VOICE_FORMAT, MUS_BSHORT, 1, 8000, 15, 10}},
      {"PVF1 defaults for nonsense fields", text("PVF1\n0 -5 3\n") + ramp(20), {MUS_PORTABLE_VOICE_FORMAT, MUS_BYTE, 1, 8000, 12, 20}},
      {"PVF1 32-bit", text("PVF1\n2 44100 32\n") + ramp(16), {MUS_PORTABLE_VOICE_FORMAT, MUS_BINT, 2, 44100, 16, 4}},
      {"Delusion", place(55, {{0, text("DDSF")}, {4, raw({1, 'a', 'b', 'c'})}}) + ramp(21), {MUS_DELUSION, MUS_LSHORT, 1, 8000, 55, 10}},
      {"TX-16W, 12-bit samples counted, not decoded", place(32, {{0, text("LM8953")}, {23, raw({2})}}) + ramp(30),
       {MUS_TX_16W, MUS_UNKNOWN_SAMPLE, 1, 50000, 32, 20}},
      {"TX-16W rate from byte 26", place(32, {{0, text("LM8953")}, {23, raw({0})}, {26, raw({0x07})}}) + ramp(3), {MUS_TX_16W, 0, 1, 33000, 32, 2}},
      {"Farandole 16-bit", place(51, {{0, text("FSM\xFE")}, {49, raw({1})}}) + ramp(20), {MUS_FARANDOLE, MUS_LSHORT, 1, 8000, 51, 10}},
      {"Farandole 8-bit", place(51, {{0, text("FSM\xFE")}}) + ramp(20), {MUS_FARANDOLE, MUS_BYTE, 1, 8000, 51, 20}},
      {"Sample dump", text("SDX:name\x1A") + raw({0, 3}) + text("abc") + place(23, {{5, le32(22050)}, {21, raw({1})}}) + ramp(20),
       {MUS_SAMPLE_DUMP, MUS_ULSHORT, 1, 22050, 37, 10}},
      {"Sample dump, rate out of range", text("SDX:\x1A") + raw({0, 0}) + place(23, {{0, raw({1})}, {5, le32(50)}}) + ramp(20),
       {MUS_SAMPLE_DUMP, MUS_UNKNOWN_SAMPLE, 1, 8000, 30, 20}},
      {"SBStudioII", place(60, {{0, text("SND ")}, {8, text("SNNA")}, {12, le32(12)}, {20, text("SNIN")}, {35, le16(3)}, {46, text("SNDT")}, {50, le32(20)}}) + ramp(20),
       {MUS_SBSTUDIOII, MUS_LSHORT, 1, 8000, 54, 10}},
      {"Sy-85", place(1024, {{0, text("SY85 ")}}) + ramp(20), {MUS_SY_85, MUS_BSHORT, 1, 8000, 1024, 10}},
      {"Sy-99", place(1024, {{0, text("SY80A")}}) + ramp(20), {MUS_SY_99, MUS_BSHORT, 1, 8000, 1024, 10}},
      {"Kurzweil 2000", place(64, {{0, text("PRAM")}, {4, be32(64)}}) + ramp(20), {MUS_KURZWEIL_2000, MUS_BSHORT, 1, 44100, 64, 10}},
      {"Korg", place(70, {{0, text("SMP1")}, {48, be32(32000)}}) + ramp(20), {MUS_KORG, MUS_BSHORT, 1, 32000, 70, 10}},
      {"Turtle Beach", place(776, {{0, text("Maui")}, {420, le32(22050)}, {428, le32(10)}}) + ramp(20), {MUS_TURTLE_BEACH, MUS_LSHORT, 1, 22050, 776, 10}},
      {"Turtle Beach, count beyond the file", place(776, {{0, text("Maui")}, {420, le32(22050)}, {428, le32(4000)}}) + ramp(20),
       {MUS_TURTLE_BEACH, MUS_LSHORT, 1, 22050, 776, 10}},
      {"Impulse Tracker stereo 16-bit", place(80, {{0, text("IMPS")}, {18, raw({1 | 2 | 4})}, {60, le32(44100)}, {72, le32(80)}}) + ramp(40),
       {MUS_IMPULSE_TRACKER, MUS_LSHORT, 2, 44100, 80, 20}},
      {"SoundForge (Wave64)", w64_file(w64_chunk("fmt ", wave_format(1, 2, 22050, 16)) + w64_chunk("data", ramp(40))),
       {MUS_SOUNDFORGE, MUS_LSHORT, 2, 22050, 104, 20}},
      {"SoundForge with a chunk before fmt and odd data",
       w64_file(w64_chunk("junk", zeros(3)) + w64_chunk("fmt ", wave_format(3, 1, 8000, 32)) + w64_chunk("data", ramp(40)) + w64_chunk("levl", zeros(8))),
       {MUS_SOUNDFORGE, MUS_LFLOAT, 1, 8000, 136, 10}},
      {"Ultratracker", place(64, {{35, text("UWFD")}}) + ramp(20), {MUS_ULTRATRACKER, MUS_LSHORT, 1, 8000, 64, 10}},
      {"Digiplayer ST3 16-bit", place(80, {{0, raw({1})}, {1, text("SAMPLE.SMP")}, {31, raw({4})}, {32, le32(22050)}, {76, text("SCRS")}}) + ramp(20),
       {MUS_DIGIPLAYER_ST3, MUS_ULSHORT, 1, 22050, 80, 10}},
      {"Digiplayer ST3 8-bit, no rate", place(80, {{0, raw({1})}, {76, text("SCRS")}}) + ramp(20), {MUS_DIGIPLAYER_ST3, MUS_UBYTE, 1, 8000, 80, 20}},
      {"Digiplayer ST3 packed", place(80, {{0, raw({1})}, {30, raw({1})}, {76, text("SCRS")}}) + ramp(20), {MUS_DIGIPLAYER_ST3, MUS_UNKNOWN_SAMPLE, 1, 8000, 80, 20}},
      {"Covox V8", raw({0xFF, 'U', 0xFF, 0xAA}) + zeros(12) + ramp(20), {MUS_COVOX_V8, MUS_UBYTE, 1, 8000, 16, 20}},
      {"Ensoniq Paris big-endian", place(2048, {{0, text(" paf")}, {12, be32(22050)}, {20, be32(2)}}) + ramp(40),
       {MUS_ENSONIQ_PARIS, MUS_BSHORT, 2, 22050, 2048, 20}},
      {"Ensoniq Paris little-endian 8-bit", place(2048, {{0, text("fap ")}, {8, le32(1)}, {12, le32(8000)}, {16, le32(2)}, {20, le32(1)}}) + ramp(40),
       {MUS_ENSONIQ_PARIS, MUS_BYTE, 1, 8000, 2048, 40}},
      {"Ensoniq Paris 24-bit: not decoded, no samples", place(2048, {{0, text(" paf")}, {12, be32(8000)}, {16, be32(1)}, {20, be32(1)}}) + ramp(40),
       {MUS_ENSONIQ_PARIS, MUS_UNKNOWN_SAMPLE, 1, 8000, 2048, 0}},
      {"TwinVQ", place(64, {{0, text("TWIN97012000")}, {12, be32(40)}, {24, be32(1)}, {32, be32(22)}}) + ramp(36),
       {MUS_TWINVQ, MUS_UNKNOWN_SAMPLE, 2, 22050, 64, 36}},
      {"ESPS big-endian shorts", esps_file(false, 1, 0, 16000, 400, 20), {MUS_ESPS, MUS_BSHORT, 1, 16000, 400, 10}},
      {"ESPS little-endian floats, 2 channels", esps_file(true, 0, 2, 22050, 512, 32), {MUS_ESPS, MUS_LFLOAT_UNSCALED, 2, 22050, 512, 8}},
      {"SPPACK", place(512, {{240, be16(1) + be16(0) + bfloat(8000) + zeros(8) + be16(16) + be16(1)}, {252, raw({0x40, 0xC3, 0xFC, 0x0E})}}) + ramp(20),
       {MUS_SPPACK, MUS_BSHORT, 1, 8000, 512, 10}},
      {"SPPACK mu-law", place(512, {{240, be16(1) + be16(0) + bfloat(8000) + zeros(8) + be16(8) + be16(3)}, {252, raw({0x40, 0xC3, 0xFC, 0x0E})}}) + ramp(20),
       {MUS_SPPACK, MUS_MULAW, 1, 8000, 512, 20}},
      {"HCOM, recognised only", place(200, {{65, text("FSSD")}, {128, text("HCOM")}}), {MUS_HCOM, MUS_UNKNOWN_SAMPLE, 0, 0, 0, 0}},
      {"ADC/OGI big-endian", raw({0, 8, 0, 1}) + be16(1) + be16(500) + be32(10) + be32(0) + ramp(20), {MUS_ADC_OGI, MUS_BSHORT, 1, 8000, 16, 10}},
      {"ADC/OGI little-endian stereo", raw({0, 8, 0, 1}) + be16(2) + be16(250) + be32(10) + be32(1) + ramp(20), {MUS_ADC_OGI, MUS_LSHORT, 2, 16000, 16, 10}},
      {"AKAI 4", place(42, {{0, raw({1, 4})}, {21, raw({1})}, {40, le16(22050)}}) + ramp(40), {MUS_AKAI_4, MUS_LSHORT, 2, 22050, 42, 20}},
      {"Quicktime", zeros(4) + text("mdat") + zeros(4) + ramp(20), {MUS_QUICKTIME, MUS_UBYTE, 1, 11025, 12, 20}},
      {"OMF: an AIFF form at 12", raw({0xFF, 0xFF, 0xFF, 0xFF}) + zeros(8) + aiff12, {MUS_OMF, MUS_BSHORT, 1, 44100, 12 + 12 + 26 + 16, 10}},
      {"INRS, 8000 Hz", place(512, {{0, le32(0xFA460000)}, {6, text("an INRS comment")}}) + ramp(20), {MUS_INRS, MUS_LSHORT, 1, 8000, 512, 10}},
      {"INRS, 20000 Hz written big-endian", place(512, {{0, be32(0x9C470040)}}) + ramp(20), {MUS_INRS, MUS_LSHORT, 1, 20000, 512, 10}},
      {"asf, nothing but the magic", place(64, {{0, raw({0xD1, 0x29, 0xE2, 0xD6, 0xDA, 0x35, 0xD1, 0x11, 0x90, 0x34, 0x00, 0xA0})}}),
       {MUS_ASF, MUS_UNKNOWN_SAMPLE, 0, 0, 0, 0}},
      {"AVI with a video and an audio stream", avi_file(le_chunk("00dc", zeros(10)) + le_chunk("01wb", ramp(40))),
       {MUS_AVI, MUS_LSHORT, 2, 22050, -1, 20}},
      {"SoundFont sample list larger than the file",
       riff_form("sfbk", le_list("sdta", le_chunk("smpl", ramp(8))) + le_list("pdta", le_chunk("shdr", sf_sample("a", 0, 4, 8000, 1), 0xFFFFFFF0))),
       {MUS_SOUNDFONT, MUS_LSHORT, 1, 8000, 32, 4}},
      {"SoundFont", soundfont_file(ramp(40), sf_sample("one", 0, 8, 22050, 1) + sf_sample("two", 10, 18, 11025, 1) + sf_sample("EOS", 0, 0, 0, 0)),
       {MUS_SOUNDFONT, MUS_LSHORT, 1, 22050, 56, 18}},
      {"MAUD 16-bit stereo: the header counts samples", form("MAUD", maud_header(10, 16, 22050, 1, 1, 0) + be_chunk("ANNO", text("hi")) + be_chunk("MDAT", ramp(20))),
       {MUS_MAUD, MUS_BSHORT, 2, 22050, 12 + 40 + 10 + 8, 10}},
      {"MAUD 8-bit A-law, clock divided", form("MAUD", maud_header(20, 8, 44100, 2, 0, 2) + be_chunk("MDAT", ramp(20))),
       {MUS_MAUD, MUS_ALAW, 1, 22050, 12 + 40 + 8, 20}},
      {"MAUD clock divider 0 counts as 1", form("MAUD", maud_header(20, 8, 8000, 0, 0, 0) + be_chunk("MDAT", ramp(20))),
       {MUS_MAUD, MUS_UBYTE, 1, 8000, 60, 20}},
      {"CSL mono", csl_file(csl_hedr(8000, 1000, 65535) + le_chunk("NOTE", text("note")) + le_chunk("SDA_", ramp(20))),
       {MUS_CSL, MUS_LSHORT, 1, 8000, 12 + 40 + 12 + 8, 10}},
      {"CSL stereo", csl_file(csl_hedr(11025, 1000, 2000) + le_chunk("SD_B", ramp(20))), {MUS_CSL, MUS_LSHORT, 2, 11025, 60, 10}},
  };
  // Each row goes through expect_read with its label, so a mismatch names the row it came from.
  for (const Case &c : cases) expect_read(c.label, c.bytes, c.want);
}

// ---------------------------------------------------------------- what else a read leaves

TEST_F(Formats, Comments) {
  // Expected comment spans, as inclusive byte offsets from the file's start. Examples: "hello sox"
  // at 32 through 40; "made" in MAUD at 60 (12 + 40 + 8) through 63; and the Sample dump note,
  // after its 10-byte title and 2-byte length, at 12 through 15.
  struct Case {
    const char *label;
    Bytes bytes;
    // An end below start marks a row that must leave no comment. The Sox row whose comment length
    // runs past its 28-byte header gives 32 and 31.
    long long start, end;
  } cases[] = {
      {"Sox", sox_file(true, 8000, 1, 1, "hello sox", 4), 32, 40},
      {"Sox comment length past the header is cut", place(40, {{0, text(".SoX")}, {4, le32(28)}, {16, ldouble(8000)}, {24, le32(1)}, {28, le32(0xFFFFFF)}}), 32, 31},
      {"AVR", avr_file(0, 8, 0, 8000, 4, "my voice", 4), 64, 71},
      {"Comdisco", comdisco_file("$USER_COMMENT\nline one\nline two\n$COMMON_INFO\nSampling Frequency = 8000\n$DATA BINARY\n", 10), 29, 46},
      {"MAUD", form("MAUD", maud_header(4, 8, 8000, 1, 0, 0) + be_chunk("ANNO", text("made")) + be_chunk("MDAT", ramp(4))), 60, 63},
      {"Sample dump", text("SDX:title\x1A") + raw({0, 4}) + text("note") + zeros(23) + ramp(4), 12, 15},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    std::string path = put("c.snd", c.bytes);
    ASSERT_EQ(0, mus_header_read(path.c_str()));
    // When no comment is expected, the reader must report 0 for both ends rather than some empty
    // span.
    if (c.end < c.start) {
      EXPECT_EQ(0, mus_header_comment_start());
      EXPECT_EQ(0, mus_header_comment_end());
    } else {
      EXPECT_EQ(c.start, mus_header_comment_start());
      EXPECT_EQ(c.end, mus_header_comment_end());
    }
  }
}

// Loop points in two formats whose loop fields sit at fixed places in a short header.
TEST_F(Formats, Loops) {
  // TX-16W: 17-bit start and length, lowest byte first, the top bit in bit 0 of the third byte.
  std::string tx = put("l.txw", place(32, {{0, text("LM8953")}, {22, text("I")}, {23, raw({1})}, {24, raw({0x10, 0x02, 0x01, 0x05, 0x00, 0x00})}}) + ramp(30));
  ASSERT_EQ(0, mus_header_read(tx.c_str()));
  EXPECT_EQ(1, mus_header_loop_mode(0));
  // The start bytes are 0x10, 0x02, 0x01: lowest byte 0x10, next 0x02, and bit 0 of the third adds
  // 0x10000, giving 0x10210.
  EXPECT_EQ(0x10210, mus_header_loop_start(0));
  // The length bytes 0x05, 0x00, 0x00 give 5, and the end is start plus length: 0x10215.
  EXPECT_EQ(0x10215, mus_header_loop_end(0));

  // Sample dump: an empty title, a zero note length, then a 23-byte block with the rate at 5 and
  // the loop start and end at 13 and 17, all little-endian.
  std::string sdx = put("l.sdx", text("SDX:\x1A") + raw({0, 0}) + place(23, {{5, le32(8000)}, {13, le32(100)}, {17, le32(900)}}) + ramp(20));
  ASSERT_EQ(0, mus_header_read(sdx.c_str()));
  EXPECT_EQ(1, mus_header_loop_mode(0));
  EXPECT_EQ(100, mus_header_loop_start(0));
  // Unlike TX-16W, this format stores the loop end itself, so 900 reads back as written even
  // though only 10 samples follow.
  EXPECT_EQ(900, mus_header_loop_end(0));
}

TEST_F(Formats, SoundFontSampleList) {
  // A name of exactly 20 bytes leaves no room for a terminating zero, so reading it back checks
  // that the name stops at the field's end.
  std::string long_name(20, 'L');
  std::string path = put("s.sf2", soundfont_file(ramp(200), sf_sample("piano", 0, 40, 44100, 1) + sf_sample("stereo left", 41, 60, 44100, 4) +
                                                              sf_sample(long_name, 61, 90, 22050, 1) + sf_sample("EOS", 0, 0, 0, 0)));
  ASSERT_EQ(0, mus_header_read(path.c_str()));
  ASSERT_EQ(2, mus_header_sf2_entries()); // only mono samples (type 1) are listed
  EXPECT_STREQ("piano", mus_header_sf2_name(0));
  EXPECT_EQ(std::string(long_name), mus_header_sf2_name(1)); // a full 20-byte name still ends
  // Entry 1 is the third record. The type-4 record between them is not listed, so indices count
  // listed samples only.
  EXPECT_EQ(61, mus_header_sf2_start(1));
  EXPECT_EQ(90, mus_header_sf2_end(1));
  // The loop points come from sf_sample, one inside each end: 61 + 1 and 90 - 1.
  EXPECT_EQ(62, mus_header_sf2_loop_start(1));
  EXPECT_EQ(89, mus_header_sf2_loop_end(1));
  // The rate is that of the first listed sample (44100), not the 22050 of entry 1.
  EXPECT_EQ(44100, mus_header_srate());
  // The sample count equals the end of the last listed record, 90, not the 100 samples that the
  // 200 bytes of smpl hold.
  EXPECT_EQ(90, mus_header_samples());

  // Twenty samples grow the list past its first capacity; a later file reuses it from the start.
  Bytes many;
  // Sample i spans i × 5 to i × 5 + 4, so the last one ends at 99. No EOS record follows, here or
  // in the single-sample file below.
  for (int i = 0; i < 20; i++) many = many + sf_sample("s" + std::to_string(i), uint32_t(i * 5), uint32_t(i * 5 + 4), 8000, 1);
  path = put("m.sf2", soundfont_file(ramp(400), many));
  ASSERT_EQ(0, mus_header_read(path.c_str()));
  ASSERT_EQ(20, mus_header_sf2_entries());
  EXPECT_STREQ("s19", mus_header_sf2_name(19));
  EXPECT_EQ(99, mus_header_sf2_end(19));

  // A one-sample file read after the twenty-sample one must report 1 entry, so the count restarts
  // with each read rather than adding to what is held.
  path = put("o.sf2", soundfont_file(ramp(40), sf_sample("only", 0, 10, 8000, 1)));
  ASSERT_EQ(0, mus_header_read(path.c_str()));
  ASSERT_EQ(1, mus_header_sf2_entries());
  EXPECT_STREQ("only", mus_header_sf2_name(0));

  // A file of another format read afterwards lists no samples of the SoundFont before it.
  path = put("w.avi", avi_file(le_chunk("01wb", ramp(8))));
  ASSERT_EQ(0, mus_header_read(path.c_str()));
  EXPECT_EQ(0, mus_header_sf2_entries());
  EXPECT_EQ(nullptr, mus_header_sf2_name(0));
}

// The header object begins with this 16-byte id, then its 64-bit size, a 32-bit object count and
// two reserved bytes: 30 bytes before the first inner object.
TEST_F(Formats, AsfAudioStreamFormat) {
  Bytes magic = raw({0xD1, 0x29, 0xE2, 0xD6, 0xDA, 0x35, 0xD1, 0x11, 0x90, 0x34, 0x00, 0xA0, 0xC9, 0x03, 0x49, 0xBE});
  Bytes stream_properties = raw({0x91, 0x07, 0xDC, 0xB7, 0xB7, 0xA9, 0xCF, 0x11, 0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65});
  Bytes audio = raw({0x40, 0x9E, 0x69, 0xF8, 0x4D, 0x5B, 0xCF, 0x11, 0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B});
  // A stream properties object of 96 bytes. The first 78 are fixed fields: id, size, stream type,
  // a zero error-correction type, time offset, the two data lengths, flags and reserved. The last
  // 18 are type-specific data, a 16-byte wave format followed by a zero 16-bit extra size.
  Bytes object = stream_properties + le64(78 + 18) + audio + zeros(16) + le64(0) + le32(18) + le32(0) + le16(1) + le32(0) + wave_format(0x161, 2, 22050, 16) + le16(0);
  // An unrelated 32-byte object (16-byte id, 8-byte size, 8 zeros). The walk must step over it by
  // its size before it reaches the stream properties.
  Bytes other = text("some other obj..") + le64(24 + 8) + zeros(8);
  // The header size is 30 plus the two objects. The trailing 50 zeros keep the file longer than
  // the header.
  Bytes file = magic + le64(30 + other.size() + object.size()) + le32(2) + raw({1, 2}) + other + object + zeros(50);
  std::string path = put("a.asf", file);
  ASSERT_EQ(0, mus_header_read(path.c_str()));
  EXPECT_EQ(MUS_ASF, mus_header_type());
  EXPECT_EQ(2, mus_header_chans());
  EXPECT_EQ(22050, mus_header_srate());
  // The format tag from the wave format body comes back unchanged as the original sample type.
  EXPECT_EQ(0x161, mus_header_original_sample_type());
  EXPECT_EQ(MUS_UNKNOWN_SAMPLE, mus_header_sample_type()); // the packets are not decoded
  // Since the packets are not decoded, no sample count is reported.
  EXPECT_EQ(0, mus_header_samples());
}

// ---------------------------------------------------------------- files built to mislead

TEST_F(Formats, Failures) {
  // Rates that no int can hold. The NaN, infinite and huge values in the rows below must each fail
  // with the value printed in the message.
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // 600 lines of 527 bytes each (about 316 KB), none of them $DATA. The reader must get through
  // every line and report the missing field rather than a truncated header.
  Bytes comdisco_long_lines = text("$SIGNAL_FILE 9\n");
  for (int i = 0; i < 600; i++) comdisco_long_lines = comdisco_long_lines + text("Sampling Frequency = 8000 ") + text(std::string(500, 'x')) + text("\n");
  // A junk chunk with a 64-bit size of 0 right after fmt. Stepping by the stored size would stay
  // in place, so the expected end is the missing-data error.
  Bytes w64_zero_size = w64_file(w64_chunk("fmt ", wave_format(1, 1, 8000, 16)) + w64_id("junk") + le64(0) + zeros(64));

  // Each row holds a label, the bytes, the return code mus_header_read must give, and the expected
  // error text with %s where that text has it.
  struct Case {
    const char *label;
    Bytes bytes;
    int code;
    const char *message;
  } cases[] = {
      {"Sox rate NaN", sox_file(true, nan, 1, 1, "", 4), MUS_HEADER_READ_FAILED, "%s: srate = nan?"},
      {"Sox rate infinite", sox_file(true, inf, 1, 1, "", 4), MUS_HEADER_READ_FAILED, "%s: srate = inf?"},
      {"Sox rate beyond an int", sox_file(false, 1e300, 1, 1, "", 4), MUS_HEADER_READ_FAILED, "%s: srate = 1e+300?"},
      {"Sox rate negative", sox_file(true, -8000, 1, 1, "", 4), MUS_HEADER_READ_FAILED, "%s: srate = -8000?"},
      {"Sox without channels", sox_file(true, 8000, 0, 1, "", 4), MUS_HEADER_READ_FAILED, "%s: chans = 0?"},
      {"Sox header size past the file", place(40, {{0, text(".SoX")}, {4, le32(5000)}, {16, ldouble(8000)}, {24, le32(1)}}), MUS_HEADER_READ_FAILED,
       "%s: data_location 5004 > file length: 40"},
      {"AVR channel word", avr_file(0x1234, 16, 0, 8000, 1, "", 2), MUS_HEADER_READ_FAILED, "%s chans: 4660"},
      {"AVR 12 bits", avr_file(0, 12, 0, 8000, 1, "", 2), MUS_HEADER_READ_FAILED, "%s: unknown sample type"},
      {"AVR cut before its comment", place(60, {{0, text("2BIT")}, {14, be16(8)}}), MUS_HEADER_READ_FAILED, "%s avr header: ran off end of file"},
      {"AVR shorter than its header", place(100, {{0, text("2BIT")}, {14, be16(8)}, {26, be32(10)}}), MUS_HEADER_READ_FAILED,
       "%s: data_location 128 > file length: 100"},
      {"Matlab compressed element", mat_header() + le32(15) + le32(100) + zeros(100), MUS_HEADER_READ_FAILED, "%s: unknown Matlab sample type (15)"},
      {"Matlab array cut short", mat_header() + le32(14) + le32(200) + le32(6) + le32(8), MUS_HEADER_READ_FAILED, "%s: Matlab array header truncated?"},
      {"Matlab samplerate NaN", mat_header() + mat_matrix(1, 1, "samplerate", 9, ldouble(nan)) + mat_matrix(1, 4, "w", 3, ramp(8)),
       MUS_HEADER_READ_FAILED, "%s: srate = nan?"},
      {"Matlab only 127 bytes", place(127, {{0, text("MATLAB 5.0")}}), MUS_HEADER_READ_FAILED, "%s Matlab header truncated? found only 127 bytes"},
      {"SMP cut short", place(100, {{0, text("SOUND SAMPLE")}}), MUS_HEADER_READ_FAILED, "%s: SMP header truncated?"},
      {"SOUN without its D", place(200, {{0, text("SOUNX")}}), MUS_HEADER_READ_FAILED, "%s: SNDT[4] != 'D'"},
      {"Sound Designer 1 cut short", place(1000, {{0, be16(1336)}}), MUS_HEADER_READ_FAILED, "%s Sound Designer I header truncated?"},
      {"Sound Designer 1 data past the end", place(1200, {{0, be16(1336)}}), MUS_HEADER_READ_FAILED, "%s: data_location 1336 > file length: 1200"},
      {"Psion stars", place(40, {{0, text("ALawSoundFile*!")}}), MUS_HEADER_READ_FAILED, "%s: PSION[13, 14] != '*'"},
      {"CSRE magic", place(600, {{0, text("CSRE41")}}), MUS_HEADER_READ_FAILED, "%s csre header bad magic number"},
      {"CSRE cut short", place(20, {{0, text("CSRE40")}}), MUS_HEADER_READ_FAILED, "%s csre header truncated?"},
      {"CSRE rate NaN", place(600, {{0, text("CSRE40")}, {18, le16(16)}, {22, lfloat(std::nanf(""))}}), MUS_HEADER_READ_FAILED, "%s: srate = nan?"},
      {"CSRE rate infinite", place(600, {{0, text("CSRE40")}, {18, le16(16)}, {22, lfloat(float(inf))}}), MUS_HEADER_READ_FAILED, "%s: srate = inf?"},
      {"CSRE rate huge", place(600, {{0, text("CSRE40")}, {18, le16(16)}, {22, lfloat(3e9f)}}), MUS_HEADER_READ_FAILED, "%s: srate = 3e+12?"},
      {"DiamondWare compression byte", place(60, {{0, text("DiamondWare")}, {31, raw({1})}}), MUS_HEADER_READ_FAILED, "%s unknown sample type"},
      {"DiamondWare without channels", place(60, {{0, text("DiamondWare")}, {35, raw({8})}, {46, le32(56)}}), MUS_HEADER_READ_FAILED, "%s: chans = 0?"},
      {"Comdisco without a rate", comdisco_file("Number of samples  = 10\n$DATA BINARY\n", 20), MUS_HEADER_READ_FAILED, "%s: srate == 0"},
      {"Comdisco without $DATA in a short file", comdisco_file("Sampling Frequency = 8000\n", 20), MUS_HEADER_READ_FAILED, "%s comdisco header truncated?"},
      {"Comdisco with over-long lines and no $DATA", comdisco_long_lines, MUS_HEADER_READ_FAILED, "%s: no $DATA BINARY field?"},
      {"snack SMP without channels", place(1100, {{0, text("file=samp\nnchans=0\n")}}), MUS_HEADER_READ_FAILED, "%s: chans = 0?"},
      {"snack SMP shorter than its header", place(600, {{0, text("file=samp\n")}}), MUS_HEADER_READ_FAILED, "%s: data_location 1024 > file length: 600"},
      {"MIDI sample dump period 0", raw({0xF0, 0x7E, 0x00, 0x01, 0x00, 0x00, 0x10, 0x80, 0x80, 0x80, 0x40, 0x02, 0x00}), MUS_HEADER_READ_FAILED,
       "%s: sample period 0?"},
      {"PVF without its newline", text("PVF1 1 8000 16\n") + ramp(10), MUS_HEADER_READ_FAILED, "PVF header messed up"},
      {"PVF2 text samples", text("PVF2\n1 8000 16\n0\n1\n"), MUS_HEADER_READ_FAILED, "%s PVF header unknown sample type"},
      {"PVF fields never end", text("PVF1\n1 8000 16 ") + zeros(300, 'x'), MUS_HEADER_READ_FAILED, "%s PVF header bad data location"},
      {"Delusion name", place(80, {{0, text("DDSF")}, {4, raw({1, 200})}}), MUS_HEADER_READ_FAILED, "%s DDSF name bogus"},
      {"TX-16W magic", place(80, {{0, text("LM8954")}}), MUS_HEADER_READ_FAILED, "%s TX16 magic number bogus"},
      {"TX-16W shorter than its header", place(20, {{0, text("LM8953")}}), MUS_HEADER_READ_FAILED, "%s: data_location 32 > file length: 20"},
      {"Sample dump title without its end", text("SDX:") + zeros(252, 'a'), MUS_HEADER_READ_FAILED, "%s sample dump header truncated?"},
      {"SBStudioII sizes that do not move on, no SNDT", place(64, {{0, text("SND ")}, {8, text("SNNA")}, {12, le32(0)}, {20, text("SNNA")}, {24, le32(0xFFFFFFF0)}}),
       MUS_HEADER_READ_FAILED, "%s: no SNDT chunk?"},
      {"SBStudioII without SNIN", place(64, {{0, text("SND ")}, {8, text("SNDT")}, {12, le32(20)}}), MUS_HEADER_READ_FAILED,
       "%s: data size or sample type bogus"},
      {"Sy-85 fifth byte", place(1100, {{0, text("SY85x")}}), MUS_HEADER_READ_FAILED, "%s: unknown magic number"},
      {"MIDI", text("MThd") + be32(6) + zeros(6), MUS_NOT_A_SOUND_FILE, "%s is a MIDI file, not sampled sound"},
      {"Kurzweil negative data location", place(64, {{0, text("PRAM")}, {4, be32(uint32_t(-5))}}), MUS_HEADER_READ_FAILED, "%s: data location: -5?"},
      {"Kurzweil data location past the end", place(64, {{0, text("PRAM")}, {4, be32(65)}}), MUS_HEADER_READ_FAILED, "%s: data_location 65 > file length: 64"},
      {"Turtle Beach cut short", place(450, {{0, text("Maui")}}), MUS_HEADER_READ_FAILED, "%s truncated maui header?"},
      {"Impulse Tracker data location past the end", place(80, {{0, text("IMPS")}, {72, le32(9000)}}), MUS_HEADER_READ_FAILED,
       "%s: data_location 9000 > file length: 80"},
      {"Wave64 chunk of size 0 with an id", w64_zero_size, MUS_HEADER_READ_FAILED, "%s: no data chunk?"},
      {"Wave64 without channels", w64_file(w64_chunk("fmt ", wave_format(1, 0, 8000, 16)) + w64_chunk("data", ramp(8))), MUS_HEADER_READ_FAILED,
       "%s: chans = 0?"},
      {"SDIF fundamental frequency", text("SDIF") + be32(8) + zeros(8) + text("1FQ0") + zeros(40), MUS_HEADER_READ_FAILED,
       "this SDIF file contains fundamental frequency data, not sampled sound"},
      {"SDIF resonance", text("SDIF") + be32(8) + zeros(8) + text("1RES") + zeros(40), MUS_HEADER_READ_FAILED, "this SDIF file contains resonance data, not sampled sound"},
      {"SDIF unknown frames", text("SDIF") + be32(8) + zeros(8) + text("XXXX") + zeros(40), MUS_HEADER_READ_FAILED, "this SDIF file contains unknown data, not sampled sound"},
      {"SDIF time-domain samples", text("SDIF") + be32(8) + zeros(8) + text("1TDS") + zeros(40), MUS_HEADER_READ_FAILED,
       "%s: SDIF time-domain sample frames (1TDS) are not read"},
      {"SDIF cut short", text("SDIF") + zeros(8), MUS_HEADER_READ_FAILED, "%s, sdif header: chunks confused at 16"},
      {"ESPS shorter than its fields", place(300, {{16, be32(27162)}}), MUS_HEADER_READ_FAILED, "%s esps header: ran off end of file"},
      {"ESPS record_freq NaN", esps_file(true, 1, 0, nan, 512, 8), MUS_HEADER_READ_FAILED, "%s: srate = nan?"},
      {"ESPS record_freq huge", esps_file(false, 1, 0, 1e12, 512, 8), MUS_HEADER_READ_FAILED, "%s: srate = 1e+12?"},
      {"SPPACK cut short", place(256, {{252, raw({0x40, 0xC3})}}), MUS_HEADER_READ_FAILED, "%s SPPACK header truncated?"},
      {"SPPACK rate NaN", place(512, {{240, be16(1) + be16(0) + bfloat(std::nanf("")) + zeros(8) + be16(16) + be16(1)}, {252, raw({0x40, 0xC3, 0xFC, 0x0E})}}),
       MUS_HEADER_READ_FAILED, "%s: srate = nan?"},
      {"ADC/OGI period 0", raw({0, 8, 0, 1}) + be16(1) + be16(0) + be32(10) + be32(0) + ramp(20), MUS_HEADER_READ_FAILED, "%s: sample period 0?"},
      {"ADC/OGI without channels", raw({0, 8, 0, 1}) + be16(0) + be16(500) + be32(10) + be32(0) + ramp(20), MUS_HEADER_READ_FAILED, "%s: chans = 0?"},
      {"TwinVQ channel count that overflows", place(64, {{0, text("TWIN")}, {12, be32(0)}, {24, be32(0x7FFFFFFF)}}), MUS_HEADER_READ_FAILED, "%s: chans = 0?"},
      {"Ensoniq Paris without channels", place(2100, {{0, text(" paf")}}), MUS_HEADER_READ_FAILED, "%s: chans = 0?"},
      {"AVI without audio", avi_file(le_chunk("00dc", zeros(10)), false), MUS_HEADER_READ_FAILED, "%s: no movi chunk?"},
      {"AVI chunk header cut", riff_form("AVI ", le_chunk("JUNK", zeros(4))) + text("LIS"), MUS_HEADER_READ_FAILED, "%s avi header: chunks confused at 24"},
      {"SoundFont without samples", riff_form("sfbk", le_list("pdta", le_chunk("shdr", sf_sample("a", 0, 8, 8000, 1)))), MUS_HEADER_READ_FAILED,
       "%s: no sdta chunk?"},
      {"SoundFont without a sample list", riff_form("sfbk", le_list("sdta", le_chunk("smpl", ramp(20)))), MUS_HEADER_READ_FAILED, "%s: srate == 0"},
      {"MAUD without MDAT", form("MAUD", maud_header(10, 16, 8000, 1, 0, 0)), MUS_HEADER_READ_FAILED, "%s: no MDAT chunk?"},
      {"MAUD rate beyond an int", form("MAUD", maud_header(10, 16, 0xFFFFFFFF, 1, 0, 0) + be_chunk("MDAT", ramp(4))), MUS_HEADER_READ_FAILED,
       "%s: srate = 4294967295?"},
      {"CSL without samples", csl_file(csl_hedr(8000, 1, 1)), MUS_HEADER_READ_FAILED, "%s: no SDxx chunk?"},
  };
  // Worked values among the rows: CSRE stores its rate in kHz, so 3e9 becomes 3e+12, as 8.0 became
  // 8000 above. A Sox header size of 5000 counts from after the 4-byte magic, so the data would
  // start at 5004. A TwinVQ channel field of 0x7FFFFFFF ends as 0 channels.
  for (const Case &c : cases) expect_failure(c.label, c.bytes, c.code, c.message);
}

// An object of size 0 in an asf header would never move on: the walk stops and the file is described.
TEST_F(Formats, AsfObjectOfSizeZero) {
  Bytes magic = raw({0xD1, 0x29, 0xE2, 0xD6, 0xDA, 0x35, 0xD1, 0x11, 0x90, 0x34, 0x00, 0xA0, 0xC9, 0x03, 0x49, 0xBE});
  // One inner object only: a 16-byte text id followed by a 64-bit size of 0, then zeros. The
  // header size of 200 reaches past it.
  std::string path = put("z.asf", magic + le64(200) + le32(1) + raw({1, 2}) + text("zero-size object") + le64(0) + zeros(200));
  ASSERT_EQ(0, mus_header_read(path.c_str()));
  EXPECT_EQ(MUS_ASF, mus_header_type());
  // The walk stopped before any stream properties, so no channel count was set.
  EXPECT_EQ(0, mus_header_chans());
}

// Every header in the table above cut at every length, and every byte of its first 64 bytes set
// to 0xFF in turn: the reader must end in success or one clear error, never read out of bounds
// (the sanitizer builds watch that).
TEST_F(Formats, CutAndCorruptedHeadersEndCleanly) {
  // One valid file per builder-based format, plus text-based and chunked ones, kept small so the
  // loops below stay short. The last seed is a snack SMP whose fields are text lines.
  std::vector<Bytes> seeds = {
      sox_file(true, 8000, 2, 10, "x", 40), avr_file(0xFFFF, 16, 0xFFFF, 8000, 5, "c", 20),
      mat_header() + mat_matrix(1, 1, "samplerate", 4, le16(8000)) + mat_matrix(2, 5, "wavedata", 3, ramp(20)),
      comdisco_file("$USER_COMMENT\nx\nSampling Frequency = 8000\n$DATA BINARY\n", 8), text("PVF1\n1 8000 16\n") + ramp(8),
      text("SDX:n\x1A") + raw({0, 1}) + text("a") + zeros(23) + ramp(4),
      place(60, {{0, text("SND ")}, {8, text("SNIN")}, {23, le16(3)}, {34, text("SNDT")}, {38, le32(8)}}) + ramp(8),
      w64_file(w64_chunk("fmt ", wave_format(1, 2, 22050, 16)) + w64_chunk("data", ramp(8))),
      avi_file(le_chunk("01wb", ramp(8))), soundfont_file(ramp(8), sf_sample("a", 0, 4, 8000, 1)),
      form("MAUD", maud_header(4, 16, 8000, 1, 0, 0) + be_chunk("MDAT", ramp(8))), csl_file(csl_hedr(8000, 1, 1) + le_chunk("SDA_", ramp(8))),
      esps_file(true, 1, 0, 8000, 400, 8), place(1030, {{0, text("file=samp\nsftot=8000\nnchans=1\n")}}),
  };
  for (const Bytes &seed : seeds) {
    // Every length from 1 to 64 is tried, then every 37th. A 100-byte seed is cut at 1 through 64,
    // and the next step, 101, ends the loop, so a seed of 64 bytes or fewer is also tried at its
    // full size.
    for (size_t len = 1; len <= seed.size(); len += (len < 64 ? 1 : 37)) {
      // The cut copy goes to the same file name each time; the seed itself is never changed.
      std::string path = put("cut.snd", Bytes(seed.begin(), seed.begin() + long(len)));
      testutil::ErrorCapture errors;
      int result = mus_header_read(path.c_str());
      // A read that succeeds must raise no error, and one that fails must raise exactly one, so no
      // path reports twice or fails silently.
      EXPECT_EQ(result == 0 ? 0 : 1, errors.count()) << "cut at " << len;
    }
    for (size_t at = 0; at < 64 && at < seed.size(); at++) {
      Bytes b = seed;
      // One byte at a time becomes 0xFF, so each magic, size and count field in the first 64 bytes
      // is in turn pushed to an extreme.
      b[at] = 0xFF;
      std::string path = put("bent.snd", b);
      testutil::ErrorCapture errors;
      int result = mus_header_read(path.c_str());
      EXPECT_EQ(result == 0 ? 0 : 1, errors.count()) << "byte " << at;
      // Facts are checked only when the read succeeds with a decodable sample type and a non-raw
      // header. An undecoded or raw result may leave channels and counts at 0.
      if (result == 0 && mus_header_sample_type() != MUS_UNKNOWN_SAMPLE && mus_header_type() != MUS_RAW) {
        EXPECT_GE(mus_header_chans(), 1) << "byte " << at;
        EXPECT_GE(mus_header_samples(), 0) << "byte " << at;
        EXPECT_GE(mus_header_data_location(), 0) << "byte " << at;
        // The data location must lie within the file's true length, so a later sample read starts
        // inside the file.
        EXPECT_LE(mus_header_data_location(), mus_header_true_length()) << "byte " << at;
      }
    }
  }
}

} // namespace
