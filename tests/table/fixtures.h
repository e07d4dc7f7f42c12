// Small sound files built byte by byte: RIFF/WAVE, AIFF and NeXT headers with exactly the
// chunks a test needs, so that each case shows the one fact it is about.
#pragma once

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace fixtures {

using Bytes = std::vector<unsigned char>;

inline void le16(Bytes &b, uint32_t v) { b.push_back(v & 0xff); b.push_back((v >> 8) & 0xff); }
inline void le32(Bytes &b, uint32_t v) { le16(b, v & 0xffff); le16(b, v >> 16); }
inline void be16(Bytes &b, uint32_t v) { b.push_back((v >> 8) & 0xff); b.push_back(v & 0xff); }
inline void be32(Bytes &b, uint32_t v) { be16(b, v >> 16); be16(b, v & 0xffff); }
inline void text(Bytes &b, const std::string &s) { for (char c : s) b.push_back(static_cast<unsigned char>(c)); }
inline Bytes bytes(const std::string &s) { return Bytes(s.begin(), s.end()); }
inline Bytes cat(std::initializer_list<Bytes> parts)
{
  Bytes b;
  for (const Bytes &p : parts) b.insert(b.end(), p.begin(), p.end());
  return b;
}

// id, size, body and the pad byte of an odd size; size_override claims another size.
inline Bytes chunk(const char *id, const Bytes &body, bool big_endian, int64_t size_override = -1)
{
  Bytes b;
  text(b, std::string(id, 4));
  uint32_t size = size_override >= 0 ? static_cast<uint32_t>(size_override) : static_cast<uint32_t>(body.size());
  if (big_endian) be32(b, size); else le32(b, size);
  b.insert(b.end(), body.begin(), body.end());
  if (body.size() % 2) b.push_back(0);
  return b;
}
inline Bytes riff_chunk(const char *id, const Bytes &body, int64_t size = -1) { return chunk(id, body, false, size); }
inline Bytes aiff_chunk(const char *id, const Bytes &body, int64_t size = -1) { return chunk(id, body, true, size); }

// ---------------------------------------------------------------- RIFF/WAVE

inline Bytes fmt(int tag, int chans, int srate, int bits)
{
  Bytes b;
  int block = chans * ((bits + 7) / 8);
  le16(b, tag); le16(b, chans); le32(b, srate); le32(b, srate * block); le16(b, block); le16(b, bits);
  return riff_chunk("fmt ", b);
}

inline Bytes wave(std::initializer_list<Bytes> chunks)
{
  Bytes body = bytes("WAVE");
  for (const Bytes &c : chunks) body.insert(body.end(), c.begin(), c.end());
  Bytes b = bytes("RIFF");
  le32(b, static_cast<uint32_t>(body.size()));
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

// A LIST/INFO chunk with one entry.
inline Bytes info_list(const char *id, const std::string &value)
{
  Bytes entry = bytes(value);
  entry.push_back(0);
  return riff_chunk("LIST", cat({bytes("INFO"), riff_chunk(id, entry)}));
}

// A canonical 16-bit PCM WAVE file.
inline Bytes wav16(int chans, int srate, const std::vector<int16_t> &samples)
{
  Bytes data;
  for (int16_t s : samples) le16(data, static_cast<uint16_t>(s));
  return wave({fmt(1, chans, srate, 16), riff_chunk("data", data)});
}

// ---------------------------------------------------------------- AIFF

// The 80-bit extended form of a positive whole rate.
inline Bytes extended(uint32_t rate)
{
  Bytes b;
  int e = 0;
  while ((rate >> e) > 1) e++;
  be16(b, 16383 + e);
  uint64_t mantissa = static_cast<uint64_t>(rate) << (63 - e);
  be32(b, static_cast<uint32_t>(mantissa >> 32));
  be32(b, static_cast<uint32_t>(mantissa));
  return b;
}

inline Bytes comm(int chans, uint32_t frames, int bits, uint32_t srate)
{
  Bytes b;
  be16(b, chans); be32(b, frames); be16(b, bits);
  Bytes r = extended(srate);
  b.insert(b.end(), r.begin(), r.end());
  return aiff_chunk("COMM", b);
}

inline Bytes ssnd(const Bytes &data, uint32_t offset = 0)
{
  Bytes b;
  be32(b, offset); be32(b, 0);
  b.insert(b.end(), data.begin(), data.end());
  return aiff_chunk("SSND", b);
}

struct Marker { int id; uint32_t position; };

inline Bytes mark(std::initializer_list<Marker> markers)
{
  Bytes b;
  be16(b, static_cast<uint32_t>(markers.size()));
  for (const Marker &m : markers) {
    be16(b, static_cast<uint16_t>(m.id)); be32(b, m.position);
    b.push_back(0); b.push_back(0); // empty name, padded to even
  }
  return aiff_chunk("MARK", b);
}

struct Loop { int mode, start_id, end_id; };

inline Bytes inst(int note, int detune, Loop sustain, Loop release)
{
  Bytes b;
  b.push_back(note); b.push_back(detune);
  b.push_back(0); b.push_back(127); b.push_back(1); b.push_back(127); // note and velocity range
  be16(b, 0);                                                        // gain
  for (const Loop &l : {sustain, release}) { be16(b, l.mode); be16(b, l.start_id); be16(b, l.end_id); }
  return aiff_chunk("INST", b);
}

// The "ZUK " application chunk that carries the main comment.
inline Bytes zuk_comment(const std::string &comment) { return aiff_chunk("APPL", cat({bytes("ZUK "), bytes(comment)})); }

inline Bytes aiff(std::initializer_list<Bytes> chunks)
{
  Bytes body = bytes("AIFF");
  for (const Bytes &c : chunks) body.insert(body.end(), c.begin(), c.end());
  Bytes b = bytes("FORM");
  be32(b, static_cast<uint32_t>(body.size()));
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

// ---------------------------------------------------------------- NeXT/Sun

// A 28-byte header (encoding 3 is 16-bit big-endian linear) followed by data.
inline Bytes next(uint32_t chans, uint32_t srate, uint32_t encoding, const Bytes &data)
{
  Bytes b = bytes(".snd");
  be32(b, 28); be32(b, static_cast<uint32_t>(data.size())); be32(b, encoding); be32(b, srate); be32(b, chans);
  be32(b, 0);
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

} // namespace fixtures
