// Sound files that sox and libsndfile write, read back by the header reader and the sample
// reader and compared with what those programs themselves make of them. Shared by the real-file
// test and by the format table (scripts/formats), so that the table reports what the test checks.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>

#include "mus.h"
#include "test_util.h"

namespace toolfiles {

// How far a file is read, and so what is compared.
enum Level {
  DECODED,    // channels, rate, frames and every sample
  COUNTED,    // channels, rate and frames; the samples are not decoded (sample type 0)
  RECOGNISED, // the header type only
  RAW_DATA    // no header is seen: the samples are compared as the raw defaults read them
};

// Where the other program's view comes from.
enum Oracle {
  SOX,     // soxi for channels and rate, sox for the samples (and so the frames)
  SNDFILE  // sndfile-info for the facts; libsndfile copies the samples unchanged into a WAVE file
           // for sox to decode (sox reads floats through libsndfile scaled by 32767/32768, so
           // float files go this way)
};

struct ToolFile {
  const char *label;
  const char *file;    // the name written; its extension picks the format
  const char *command; // $SRC (stereo 16-bit, 11025 Hz), $MONO (mono 16-bit, 8000 Hz), $OUT
  int header_type;
  int sample_type;
  Level level;
  Oracle oracle;
  bool mine;           // a format of this test area (the others are covered where they are read)
  double scale = 1;    // the reader's value / the other program's (32-bit ints are fractions of 2^23)
  const char *note = nullptr; // why the reading differs from the other program's on purpose
  int srate = 0;       // the rate the reader must give when it differs on purpose from the other program's
  int skip = 0;        // samples the reader does not see at the start (the other program's frame skip + i = ours i)
};

inline const std::vector<ToolFile> &files() {
  static const std::vector<ToolFile> list = {
      // ---------------------------------------------------------------- formats of this area
      {"AVR 16-bit stereo", "s16.avr", "sox $SRC $OUT", MUS_AVR, MUS_BSHORT, DECODED, SOX, true},
      {"AVR 8-bit signed", "s8.avr", "sndfile-convert -pcms8 $MONO $OUT", MUS_AVR, MUS_BYTE, DECODED, SOX, true},
      {"AVR 8-bit unsigned", "u8.avr", "sox $MONO -b 8 -e unsigned $OUT", MUS_AVR, MUS_UBYTE, DECODED, SOX, true},
      {"AVR at 96 kHz", "hi.avr", "sox $MONO -r 96000 $OUT", MUS_AVR, MUS_BSHORT, DECODED, SOX, true},
      {"MAUD 16-bit stereo", "s16.maud", "sox $SRC $OUT", MUS_MAUD, MUS_BSHORT, DECODED, SOX, true},
      {"MAUD 8-bit unsigned", "u8.maud", "sox $MONO -b 8 -e unsigned $OUT", MUS_MAUD, MUS_UBYTE, DECODED, SOX, true},
      {"MAUD mu-law", "mu.maud", "sox $MONO -e u-law $OUT", MUS_MAUD, MUS_MULAW, DECODED, SOX, true},
      {"MAUD A-law", "a.maud", "sox $MONO -e a-law $OUT", MUS_MAUD, MUS_ALAW, DECODED, SOX, true},
      {"Matlab 5 16-bit stereo", "s16.mat5", "sndfile-convert $SRC $OUT", MUS_MATLAB, MUS_LSHORT, DECODED, SOX, true},
      {"Matlab 5 by sox", "sox.mat5", "sox $MONO -t mat5 $OUT", MUS_MATLAB, MUS_LSHORT, DECODED, SOX, true},
      {"Matlab 5 32-bit", "s32.mat5", "sndfile-convert -pcm32 $SRC $OUT", MUS_MATLAB, MUS_LINTN, DECODED, SOX, true},
      {"Matlab 5 float", "f.mat5", "sndfile-convert -float32 $SRC $OUT", MUS_MATLAB, MUS_LFLOAT, DECODED, SNDFILE, true},
      {"Matlab 5 double", "d.mat5", "sndfile-convert -float64 $MONO $OUT", MUS_MATLAB, MUS_LDOUBLE, DECODED, SNDFILE, true},
      {"Matlab 5 big-endian", "be.mat5", "sndfile-convert -endian=big $SRC $OUT", MUS_MATLAB, MUS_BSHORT, DECODED, SOX, true},
      {"Paris 16-bit big-endian", "s16.paf", "sox $SRC $OUT", MUS_ENSONIQ_PARIS, MUS_BSHORT, DECODED, SOX, true},
      {"Paris 16-bit little-endian", "le.fap", "sndfile-convert -endian=little $SRC $OUT", MUS_ENSONIQ_PARIS, MUS_LSHORT, DECODED, SOX, true},
      {"Paris 8-bit", "s8.paf", "sndfile-convert -pcms8 $SRC $OUT", MUS_ENSONIQ_PARIS, MUS_BYTE, DECODED, SOX, true},
      {"Paris 24-bit", "s24.paf", "sndfile-convert -pcm24 $SRC $OUT", MUS_ENSONIQ_PARIS, MUS_UNKNOWN_SAMPLE, RECOGNISED, SOX, true, 1,
       "24-bit Paris samples come packed in blocks, which are not decoded"},
      {"SMP", "m.smp", "sox $MONO $OUT", MUS_SMP, MUS_LSHORT, DECODED, SOX, true},
      {"SMP at 22050 Hz", "hi.smp", "sox $MONO -r 22050 $OUT", MUS_SMP, MUS_LSHORT, DECODED, SOX, true},
      {"SNDT", "m.sndt", "sox $MONO $OUT", MUS_SNDT, MUS_UBYTE, DECODED, SOX, true},
      {"TX-16W", "m.txw", "sox $MONO $OUT", MUS_TX_16W, MUS_UNKNOWN_SAMPLE, COUNTED, SOX, true, 1,
       "12-bit packed samples are counted, not decoded; the rate is the sampler's nominal 16 kHz where sox gives 16666.7 Hz",
       16000},
      {"Psion A-law by sox", "m.wve", "sox $MONO $OUT", MUS_PSION, MUS_ALAW, DECODED, SOX, true},
      {"Psion A-law by libsndfile", "s.wve", "sndfile-convert -alaw $MONO $OUT", MUS_PSION, MUS_ALAW, DECODED, SOX, true},
      {"Sound Designer II", "s.sd2", "sndfile-convert $SRC $OUT", MUS_RAW, MUS_BSHORT, RAW_DATA, SNDFILE, true, 1,
       "the format lives in the resource fork (the AppleDouble file ._NAME), which is not read: the data fork reads as raw, "
       "at the raw default rate"},
      {"MIDI sample dump", "m.sds", "sndfile-convert $MONO $OUT", MUS_MIDI_SAMPLE_DUMP, MUS_UNKNOWN_SAMPLE, COUNTED, SOX, true, 1,
       "the samples travel in 7-bit MIDI packets, which are counted, not decoded"},
      {"HCOM", "m.hcom", "sox $MONO -r 22050 $OUT", MUS_HCOM, MUS_UNKNOWN_SAMPLE, RECOGNISED, SOX, true, 1,
       "Huffman-compressed: recognised only"},
      {"PVF 16-bit stereo", "s16.pvf", "sox $SRC $OUT", MUS_PORTABLE_VOICE_FORMAT, MUS_BSHORT, DECODED, SOX, true},
      {"PVF 8-bit", "s8.pvf", "sndfile-convert -pcms8 $MONO $OUT", MUS_PORTABLE_VOICE_FORMAT, MUS_BYTE, DECODED, SOX, true},
      {"PVF 32-bit", "s32.pvf", "sndfile-convert -pcm32 $MONO $OUT", MUS_PORTABLE_VOICE_FORMAT, MUS_BINT, DECODED, SOX, true, 256},
      {"Sox native", "s.sox", "sox $SRC $OUT", MUS_SOX, MUS_LINTN, DECODED, SOX, true},
      {"Wave64 16-bit", "s16.w64", "sox $SRC $OUT", MUS_SOUNDFORGE, MUS_LSHORT, DECODED, SOX, true},
      {"Wave64 24-bit", "s24.w64", "sndfile-convert -pcm24 $SRC $OUT", MUS_SOUNDFORGE, MUS_L24INT, DECODED, SOX, true},
      {"Wave64 float", "f.w64", "sndfile-convert -float32 $SRC $OUT", MUS_SOUNDFORGE, MUS_LFLOAT, DECODED, SNDFILE, true},
      {"Wave64 8-bit", "u8.w64", "sndfile-convert -pcmu8 $MONO $OUT", MUS_SOUNDFORGE, MUS_UBYTE, DECODED, SOX, true},
      {"FLAC", "s.flac", "sox $SRC $OUT", MUS_FLAC, MUS_UNKNOWN_SAMPLE, RECOGNISED, SOX, true, 1, "compressed: recognised only"},
      {"Ogg Vorbis", "s.ogg", "sox $SRC $OUT", MUS_OGG_VORBIS, MUS_UNKNOWN_SAMPLE, RECOGNISED, SOX, true, 1, "compressed: recognised only"},
      {"WavPack", "s.wv", "sox $SRC $OUT", MUS_WAVPACK, MUS_UNKNOWN_SAMPLE, RECOGNISED, SOX, true, 1, "compressed: recognised only"},
      {"Ogg Opus", "s.opus", "sndfile-convert $MONO $OUT", MUS_UNKNOWN_HEADER, MUS_UNKNOWN_SAMPLE, RECOGNISED, SNDFILE, true, 1,
       "an Ogg stream that is neither Vorbis nor Speex: read with header type 0 and nothing else"},

      // ---------------------------------------------------------------- formats read elsewhere, for the table
      {"WAVE 16-bit", "s16.wav", "sox $SRC $OUT", MUS_RIFF, MUS_LSHORT, DECODED, SOX, false},
      {"WAVE 24-bit", "s24.wav", "sox $SRC -b 24 $OUT", MUS_RIFF, MUS_L24INT, DECODED, SOX, false},
      {"WAVE float", "f.wav", "sox $SRC -e floating-point $OUT", MUS_RIFF, MUS_LFLOAT, DECODED, SOX, false},
      {"WAVE mu-law", "mu.wav", "sox $SRC -e u-law $OUT", MUS_RIFF, MUS_MULAW, DECODED, SOX, false},
      {"WAVE IMA ADPCM", "ima.wav", "sox $SRC -e ima-adpcm $OUT", MUS_RIFF, MUS_UNKNOWN_SAMPLE, RECOGNISED, SOX, false, 1,
       "ADPCM: the format is named, the samples are not decoded"},
      {"RIFX", "x.wav", "sox $SRC -B $OUT", MUS_RIFF, MUS_BSHORT, DECODED, SOX, false},
      {"RF64", "s.rf64", "sndfile-convert $SRC $OUT", MUS_RF64, MUS_LSHORT, DECODED, SOX, false},
      {"AIFF 16-bit", "s16.aiff", "sox $SRC $OUT", MUS_AIFF, MUS_BSHORT, DECODED, SOX, false},
      {"AIFC float", "f.aifc", "sox $SRC -e floating-point $OUT", MUS_AIFC, MUS_BFLOAT, DECODED, SOX, false},
      {"AIFC sowt", "sowt.aif", "sndfile-convert -endian=little $SRC $OUT", MUS_AIFC, MUS_LSHORT, DECODED, SOX, false},
      {"8SVX", "m.8svx", "sox $MONO $OUT", MUS_SVX, MUS_BYTE, DECODED, SOX, false},
      {"NeXT/Sun 16-bit", "s16.au", "sox $SRC $OUT", MUS_NEXT, MUS_BSHORT, DECODED, SOX, false},
      {"NeXT/Sun mu-law", "mu.au", "sox $SRC -e u-law $OUT", MUS_NEXT, MUS_MULAW, DECODED, SOX, false},
      {"IRCAM", "s.sf", "sox $SRC $OUT", MUS_IRCAM, MUS_LSHORT, DECODED, SOX, false},
      {"NIST SPHERE", "s.sph", "sox $SRC $OUT", MUS_NIST, MUS_LSHORT, DECODED, SOX, false},
      {"Creative VOC", "m.voc", "sox $MONO $OUT", MUS_VOC, MUS_LSHORT, DECODED, SOX, false},
      {"CAFF", "s.caf", "sox $SRC $OUT", MUS_CAFF, MUS_BSHORT, DECODED, SOX, false},
  };
  return list;
}

// ---------------------------------------------------------------- running the other programs

using testutil::capture;

inline bool succeeds(const std::string &command) { return system((command + " >/dev/null 2>&1").c_str()) == 0; }

inline bool have_tools() { return succeeds("command -v sox") && succeeds("command -v soxi") && succeeds("command -v sndfile-convert") && succeeds("command -v sndfile-info"); }

inline std::string shell_quote(const std::string &s) { return "'" + s + "'"; }

inline std::string expand(std::string command, const std::string &src, const std::string &mono, const std::string &out) {
  for (auto [key, value] : {std::pair<std::string, std::string>{"$SRC", src}, {"$MONO", mono}, {"$OUT", out}})
    for (size_t at; (at = command.find(key)) != std::string::npos;) command.replace(at, key.size(), shell_quote(value));
  return command;
}

// The two sources every file is made from, written once into dir.
inline bool make_sources(const std::string &dir) {
  return succeeds("sox -n -r 11025 -c 2 -b 16 " + shell_quote(dir + "/src.wav") + " synth 0.3 sine 440 sine 1003 gain -2") &&
         succeeds("sox -n -r 8000 -c 1 -b 16 " + shell_quote(dir + "/mono.wav") + " synth 0.2 sine 300 gain -1");
}

// One numeric field of sndfile-info's summary ("Channels    : 2").
inline double sndfile_info_field(const std::string &info, const std::string &field) {
  size_t summary = info.rfind("----------");
  size_t at = info.find("\n" + field, summary == std::string::npos ? 0 : summary);
  if (at == std::string::npos) return -1;
  size_t colon = info.find(':', at);
  return colon == std::string::npos ? -1 : atof(info.c_str() + colon + 1);
}

// What the other program makes of the file: channels, rate and its samples, interleaved.
struct View {
  int chans = 0;
  double srate = 0;
  std::vector<double> samples;
};

inline std::vector<double> doubles_of(const std::string &raw) {
  std::vector<double> v(raw.size() / 8);
  if (!v.empty()) memcpy(v.data(), raw.data(), v.size() * 8);
  return v;
}

inline View other_view(const ToolFile &f, const std::string &path, const std::string &dir) {
  View v;
  if (f.oracle == SOX) {
    v.chans = atoi(capture("soxi -c " + shell_quote(path) + " 2>/dev/null").c_str());
    v.srate = atof(capture("soxi -r " + shell_quote(path) + " 2>/dev/null").c_str());
    if (f.level != RECOGNISED) v.samples = doubles_of(capture("sox " + shell_quote(path) + " -t f64 - 2>/dev/null"));
  } else {
    std::string info = capture("sndfile-info " + shell_quote(path) + " 2>/dev/null");
    v.chans = int(sndfile_info_field(info, "Channels"));
    v.srate = sndfile_info_field(info, "Sample Rate");
    std::string wav = dir + "/decoded.wav";
    if (f.level != RECOGNISED && succeeds("sndfile-convert " + shell_quote(path) + " " + shell_quote(wav)))
      v.samples = doubles_of(capture("sox " + shell_quote(wav) + " -t f64 - 2>/dev/null"));
  }
  return v;
}

// ---------------------------------------------------------------- reading it ourselves

// Every frame from the header reader's facts, block frames per mus_file_read.
inline std::vector<std::vector<double>> decode(const std::string &path, int sample_type, long long location, int chans, long long frames,
                                               int block) {
  std::vector<std::vector<double>> out(static_cast<size_t>(chans));
  int fd = mus_file_open_read(path.c_str());
  if (fd < 0) return out;
  if (mus_file_open_descriptors(fd, path.c_str(), sample_type, mus_bytes_per_sample(sample_type), location, chans, mus_header_type()) != 0 ||
      mus_file_seek_frample(fd, 0) != location) {
    mus_file_close(fd);
    return out;
  }
  std::vector<std::vector<double>> bufs(static_cast<size_t>(chans), std::vector<double>(static_cast<size_t>(block)));
  std::vector<double *> ptrs(static_cast<size_t>(chans));
  for (int c = 0; c < chans; c++) ptrs[size_t(c)] = bufs[size_t(c)].data();
  for (long long done = 0; done < frames; done += block) {
    long long n = std::min<long long>(block, frames - done);
    if (mus_file_read(fd, done, n, chans, ptrs.data()) != n) break;
    for (int c = 0; c < chans; c++) out[size_t(c)].insert(out[size_t(c)].end(), bufs[size_t(c)].begin(), bufs[size_t(c)].begin() + n);
  }
  mus_file_close(fd);
  return out;
}

// The outcome for one file: every way in which the reading fell short of the case's expectations.
struct Outcome {
  std::vector<std::string> problems;
  bool ok() const { return problems.empty(); }
  std::string summary() const {
    std::string s;
    for (const std::string &p : problems) s += (s.empty() ? "" : "; ") + p;
    return s;
  }
};

inline std::string str(double v) {
  char buf[64];
  snprintf(buf, sizeof buf, "%.10g", v);
  return buf;
}

// Writes the file with the other program (in dir, which holds the sources), reads it and compares.
inline Outcome check(const ToolFile &f, const std::string &dir) {
  Outcome o;
  auto problem = [&](const std::string &what) { o.problems.push_back(what); };
  std::string path = dir + "/" + f.file;
  remove(path.c_str());
  if (!succeeds(expand(f.command, dir + "/src.wav", dir + "/mono.wav", path))) {
    problem(std::string("the program failed: ") + f.command);
    return o;
  }

  mus_error_handler_t *previous = mus_error_set_handler([](int, char *) {});
  int read = mus_header_read(path.c_str());
  mus_error_set_handler(previous);
  if (read != 0) {
    problem("the header could not be read");
    return o;
  }
  if (mus_header_type() != f.header_type) problem("header type " + std::string(mus_header_type_name(mus_header_type())));
  if (mus_header_sample_type() != f.sample_type) problem("sample type " + std::string(mus_sample_type_name(mus_header_sample_type())));
  if (f.level == RECOGNISED) return o;

  View v = other_view(f, path, dir);
  int chans = mus_header_chans(), srate = mus_header_srate();
  int sample_type = mus_header_sample_type();
  long long location = mus_header_data_location(), samples = mus_header_samples();
  if (f.level == RAW_DATA) {
    int raw_srate, raw_chans, raw_type;
    mus_header_raw_defaults(&raw_srate, &raw_chans, &raw_type);
    if (srate != raw_srate) problem("rate " + str(srate) + " is not the raw default");
  } else if (f.srate ? srate != f.srate : std::fabs(srate - v.srate) >= 0.5) {
    problem("rate " + str(srate) + " where " + str(v.srate) + " was expected");
  }
  if (chans != v.chans || chans < 1) {
    problem("channels " + str(chans) + " where " + str(v.chans) + " were expected");
    return o;
  }
  long long frames = samples / chans, other_frames = (long long)v.samples.size() / chans;
  if (frames != other_frames) problem("frames " + str(double(frames)) + " where " + str(double(other_frames)) + " were expected");
  if (f.level == COUNTED || frames < 1) return o;

  for (int block : {7, 256}) {
    auto got = decode(path, sample_type, location, chans, frames, block);
    if (got.empty() || (long long)got[0].size() != frames) {
      problem("the samples could not be read");
      return o;
    }
    for (long long i = 0; i + f.skip < frames; i++)
      for (int c = 0; c < chans; c++) {
        double want = v.samples[size_t((i + f.skip) * chans + c)] * f.scale, have = got[size_t(c)][size_t(i)];
        if (std::fabs(have - want) > 1e-6) {
          problem("frame " + str(double(i)) + " channel " + str(c) + ": " + str(have) + " where " + str(want) + " was expected (block " +
                  str(block) + ")");
          return o;
        }
      }
  }
  return o;
}

// A fresh folder for one run, with the two sources in it; empty when that failed.
inline std::string make_work_dir() {
  const char *base = getenv("TMPDIR");
  std::string templ = std::string(base && *base ? base : "/tmp") + "/trivorn-formats-XXXXXX";
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) return "";
  std::string dir = buf.data();
  return make_sources(dir) ? dir : "";
}

} // namespace toolfiles
