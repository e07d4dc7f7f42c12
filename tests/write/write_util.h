// Helpers of the writing tests: signals on an encoding's own grid, files written with the
// library, and what the library, sox and libsndfile read back from them.
#pragma once

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <sndfile.h>

#include "mus.h"
#include "test_util.h"

namespace writetest {

using Channels = std::vector<std::vector<double>>;

// Values an encoding holds exactly: random bytes of that encoding decoded by the library's
// reader (floats: random values in [-1, 1), which a float holds exactly once rounded to one).
inline Channels grid_signal(int samp_type, int chans, int framples, unsigned seed) {
  std::mt19937 gen(seed);
  Channels out(chans, std::vector<double>(framples));
  const bool floating = samp_type == MUS_BFLOAT || samp_type == MUS_LFLOAT || samp_type == MUS_BDOUBLE ||
                        samp_type == MUS_LDOUBLE;
  if (floating) {
    std::uniform_real_distribution<double> d(-1.0, 1.0);
    const bool single = samp_type == MUS_BFLOAT || samp_type == MUS_LFLOAT;
    for (auto &c : out)
      for (auto &v : c) v = single ? (double)(float)d(gen) : d(gen);
    return out;
  }
  const int width = mus_bytes_per_sample(samp_type);
  std::vector<unsigned char> bytes((size_t)width * chans * framples);
  for (auto &b : bytes) b = (unsigned char)gen();
  std::vector<double *> bufs;
  for (auto &c : out) bufs.push_back(c.data());
  mus_file_read_buffer(samp_type, 0, chans, framples, bufs.data(), reinterpret_cast<char *>(bytes.data()));
  // the extremes of the range too, where an encoder is most likely to slip
  if (framples >= 2) {
    std::vector<unsigned char> lo((size_t)width * chans, 0), hi((size_t)width * chans, 0xFF);
    std::vector<double> a(chans), b(chans);
    std::vector<double *> pa, pb;
    for (int c = 0; c < chans; c++) { pa.push_back(&a[c]); pb.push_back(&b[c]); }
    mus_file_read_buffer(samp_type, 0, chans, 1, pa.data(), reinterpret_cast<char *>(lo.data()));
    mus_file_read_buffer(samp_type, 0, chans, 1, pb.data(), reinterpret_cast<char *>(hi.data()));
    for (int c = 0; c < chans; c++) { out[c][0] = a[c]; out[c][1] = b[c]; }
  }
  return out;
}

// Writes the channels with the library; "" or the library's last message.
inline std::string write_sound(const std::string &path, int type, int samp_type, int srate, const Channels &data,
                               const char *comment = nullptr, int flags = 0) {
  testutil::ErrorCapture errors;
  int chans = (int)data.size();
  int fd = mus_sound_open_output_with(path.c_str(), srate, chans, samp_type, type, comment, flags);
  if (fd < 0) return errors.last_message();
  std::vector<double *> bufs;
  for (auto &c : data) bufs.push_back(const_cast<double *>(c.data()));
  const long long n = (long long)data[0].size();
  // in uneven blocks, so that the writer's own blocking is crossed at odd places
  for (long long at = 0; at < n;) {
    long long step = std::min<long long>(n - at, 777);
    if (mus_file_write(fd, at, at + step - 1, chans, bufs.data()) != 0) return errors.last_message();
    at += step;
  }
  if (mus_sound_close_output(fd) != 0) return errors.last_message();
  return "";
}

// Everything the library reads from a file.
inline Channels library_read(const std::string &path) {
  int chans = mus_sound_chans(path.c_str());
  long long framples = mus_sound_framples(path.c_str());
  if (chans < 1 || framples < 0) return {};
  Channels out(chans, std::vector<double>((size_t)framples));
  int fd = mus_sound_open_input(path.c_str());
  if (fd < 0) return {};
  std::vector<double *> bufs;
  for (auto &c : out) bufs.push_back(c.data());
  if (framples > 0) mus_file_read(fd, 0, framples, chans, bufs.data());
  mus_sound_close_input(fd);
  return out;
}

using testutil::capture;

struct Judged {
  bool ok = false;
  int srate = 0, chans = 0;
  long long framples = 0;
  Channels data;
};

inline Channels deinterleave(const std::vector<double> &all, int chans) {
  Channels out(chans);
  for (size_t i = 0; i < all.size(); i++) out[i % chans].push_back(all[i]);
  return out;
}

// sox's view: the facts from soxi and the samples as doubles. sox_type: "" for a header it
// recognises, else the options that describe a headerless file.
inline Judged sox_read(const std::string &path, const std::string &sox_type = "") {
  Judged j;
  const std::string in = sox_type + " '" + path + "'";
  if (sox_type.empty()) {
    std::string facts = capture("soxi -r '" + path + "' 2>/dev/null; soxi -c '" + path + "' 2>/dev/null; soxi -s '" +
                                path + "' 2>/dev/null");
    if (sscanf(facts.c_str(), "%d %d %lld", &j.srate, &j.chans, &j.framples) != 3 || j.chans < 1) return j;
  } else if (sscanf(sox_type.c_str(), "-t raw -r %d -c %d", &j.srate, &j.chans) != 2 || j.chans < 1) {
    return j; // a headerless file has only the facts it is given, and its length
  }
  std::string raw = capture("sox -V1 " + in + " -t f64 - 2>/dev/null");
  std::vector<double> all(raw.size() / 8);
  if (!all.empty()) memcpy(all.data(), raw.data(), all.size() * 8);
  if (!sox_type.empty()) j.framples = (long long)all.size() / j.chans;
  if (raw.empty() && j.framples > 0) return j;
  j.data = deinterleave(all, j.chans);
  j.ok = true;
  return j;
}

// libsndfile's view, samples normalised to ±1 as it reads them.
inline Judged sndfile_read(const std::string &path, const SF_INFO *raw_info = nullptr) {
  Judged j;
  SF_INFO info{};
  if (raw_info) info = *raw_info;
  SNDFILE *f = sf_open(path.c_str(), SFM_READ, &info);
  if (!f) return j;
  j.srate = info.samplerate;
  j.chans = info.channels;
  j.framples = info.frames;
  std::vector<double> all((size_t)(info.frames * info.channels));
  sf_readf_double(f, all.data(), info.frames);
  sf_close(f);
  j.data = deinterleave(all, j.chans);
  j.ok = true;
  return j;
}

} // namespace writetest
