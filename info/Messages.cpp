/*
 * Holds trivorn-info's usage text and the reporting every verb shares. The sound library's error
 * handler is replaced by collectError, which gathers its messages for the file at hand into a
 * static list; its print handler sends notes to standard error. openFile empties the list before
 * each open, and printMessages or reportFailure write it out under the file's name and empty it
 * again, so every file's report holds only its own messages. Usage errors go to standard error
 * with status 2.
 */
#include "Verbs.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <unistd.h>

#include <QFile>

#include "mus.h"

namespace info {

// Printed on standard output by the --help handler; a usage error only points to --help and does
// not print it.
const char usageText[] =
    "Usage: trivorn-info FILE...\n"
    "       trivorn-info --samples FILE\n"
    "       trivorn-info --map FILE [PART]\n"
    "       trivorn-info --png FILE OUT.png [PART] [--size WxH] [--zoom D] [--turn X,Y,Z]\n"
    "                    [--axes] [--log] [--point-size N] [--depth-cue] [--legend]\n"
    "                    [--at S [--trail MS]]\n"
    "       trivorn-info --suggest-delay FILE [PART]\n"
    "       trivorn-info --write FILE OUT [PART] [--type T] [--encoding E] [--endian big|little]\n"
    "                    [--replace]\n"
    "       trivorn-info --record OUT --seconds S [--device NAME] [--rate R] [--channels C]\n"
    "                    [--type T] [--encoding E]\n"
    "       trivorn-info --list-inputs\n"
    "  PART: [--from S] [--to S] [--channel all|mid|side|N] [--delay N]\n"
    "       trivorn-info --help\n"
    "\n"
    "Shows what Trivorn reads from sound files.\n"
    "\n"
    "  FILE...         For each file, the info text of Trivorn's window: path, sample rate,\n"
    "                  channels, length in seconds, frames (\"samples=\"), header and sample\n"
    "                  type, modification date and comment. Several files are separated by an\n"
    "                  empty line.\n"
    "  --samples FILE  Writes every decoded sample of FILE to standard output, frame by frame\n"
    "                  up to the last frame, channels interleaved, each sample a little-endian\n"
    "                  64-bit float exactly as the sound library decodes it (16-bit samples as\n"
    "                  value / 32768, and so on; FLAC, Ogg Vorbis, Opus and MP3 as their\n"
    "                  decoders give them, in [-1, 1)). Nothing is written past the last frame.\n"
    "  --map FILE      Builds the recurrence map of FILE as the window does (blocks of 256\n"
    "                  frames, each channel's samples counted in one map, the last block only\n"
    "                  with the frames the file has), colours it and prints one line per point, most\n"
    "                  frequent first:\n"
    "                      x,y,z,count,colour\n"
    "                  with x, y and z to two decimals, the number of times the triple occurs\n"
    "                  and its colour as six lower-case hex digits (rrggbb).\n"
    "  --suggest-delay FILE\n"
    "                  Prints the suggested delay in samples on the first line (0 when there is\n"
    "                  none) and what it is on the second: the first minimum of the average\n"
    "                  mutual information between s[n] and s[n+delay], 16 bins, delays up to\n"
    "                  10000, over the part's channel (mid for all channels of a stereo file),\n"
    "                  at most 4194304 samples from the middle of the range.\n"
    "  PART            --from S and --to S: the frames from round(S x rate) up to, not including,\n"
    "                  round(S x rate) of --to (seconds, decimals allowed; either may be left\n"
    "                  out). --channel: all (every channel, the default), mid ((L+R)/2), side\n"
    "                  ((L-R)/2) or a channel number from 1. --delay N: the points are\n"
    "                  (s[n], s[n+N], s[n+2N]), N from 1 (the default) to 100000; above 1 they\n"
    "                  run along the whole range rather than inside blocks.\n"
    "  --png FILE OUT.png\n"
    "                  Draws the graph of FILE's map as the window shows it at its start (no\n"
    "                  turn, camera 3 units away, count colours) into the PNG file OUT.png,\n"
    "                  without a window, through an offscreen OpenGL context. Options:\n"
    "                    --size WxH        image size in pixels (default 800x600, at most 8192)\n"
    "                    --zoom D          camera distance, 1 to 8 (the zoom slider's steps)\n"
    "                    --turn X,Y,Z      turns about x, y and z in degrees, as a drag would\n"
    "                    --axes            the cube, the axes with ticks and their names\n"
    "                    --log             colour by the logarithm of the count\n"
    "                    --point-size N    points of N pixels, 1 to 4\n"
    "                    --depth-cue       fog towards the back\n"
    "                    --legend          the colour scale and its counts, with FILE's name\n"
    "                    --at S            the trail at S seconds: the triples of the sound\n"
    "                                      heard just before, over the map, newest brightest\n"
    "                    --trail MS        the trail's length, 20 to 1000 ms (default 100)\n"
    "                  Draws with the OpenGL of the X server in DISPLAY (Xvfb will do) or,\n"
    "                  without one, with Mesa's surfaceless EGL (no window system at all).\n"
    "  --write FILE OUT\n"
    "                  Writes FILE, or a part of it, to the new file OUT. Options:\n"
    "                    --type T          wav, rf64, w64, aiff, aifc, au, caf, ircam, nist or\n"
    "                                      raw (no header; FILE's rate and channels); by\n"
    "                                      default the one OUT's extension names\n"
    "                    --encoding E      s8, u8, s16, s24, s32, f32, f64, ulaw or alaw; by\n"
    "                                      default FILE's own (FLAC, Ogg Vorbis, Opus and MP3:\n"
    "                                      s16, or s24 when decoded to more than 16 bits)\n"
    "                    --endian big|little  byte order; by default FILE's when the type holds\n"
    "                                      the encoding in it, else the other\n"
    "                    --from S, --to S  the frames from round(S x rate) up to, not including,\n"
    "                                      round(S x rate) of --to (seconds, decimals allowed;\n"
    "                                      by default the start and the end)\n"
    "                    --channel C       all (the default), one channel N (from 1), or mid\n"
    "                                      (L+R)/2 or side (L-R)/2 of the first two, as one\n"
    "                    --replace         replaces an existing OUT (which stays whole until\n"
    "                                      the new one is written); without it OUT must not exist\n"
    "                  An encoding the type cannot hold is refused with the sound library's\n"
    "                  error, never changed. Whatever fails, no OUT is left behind.\n"
    "  --record OUT --seconds S\n"
    "                  Records S seconds (decimals allowed) of what a capture device hears into\n"
    "                  the new file OUT, written as --write writes, its header brought up to date\n"
    "                  every two seconds. Options:\n"
    "                    --device NAME     a capture device of --list-inputs (default: default)\n"
    "                    --rate R          frames a second; by default the device's (48000 when\n"
    "                                      it takes it)\n"
    "                    --channels C      by default the device's (2 when it takes them)\n"
    "                    --type T          as for --write; by default the one OUT's extension\n"
    "                                      names\n"
    "                    --encoding E      as for --write; by default s24\n"
    "                  Interrupted (Ctrl+C), the recording ends there, whole. When no input can be\n"
    "                  had, or OUT cannot be written, no OUT is left behind; a device or server\n"
    "                  lost while recording ends it with a message, OUT holding all that was\n"
    "                  heard (status 1). Frames lost because the input overran are told.\n"
    "  --list-inputs   Lists the capture devices ALSA names, \"default\" first: one a line, the\n"
    "                  name, a tab and the description.\n"
    "  --help          Shows this text.\n"
    "\n"
    "Diagnostic:\n"
    "  --map-plain FILE  The same lines as --map, built the straightforward way: a new key list\n"
    "                  and a tree lookup for every triple, printf for every line. Only there to\n"
    "                  time --map against (scripts/bench-map).\n"
    "\n"
    "A file that cannot be read is reported on standard error with the sound library's message;\n"
    "the exit status is then 1, as it is when --write cannot write OUT. Wrong usage gives\n"
    "status 2.\n";

// The library's messages for the file at hand, in order, without repeats in a row (a header
// that cannot be read is reported once for every question asked about it).
static std::vector<std::string> messages;

// The library's error code is ignored; only the text is kept.
static void collectError(int, char *msg)
{
  // A null message counts as empty and is dropped below.
  std::string text = msg ? msg : "";
  while (!text.empty() && text.back() == '\n') text.pop_back();
  // Trailing newlines are stripped first, so "x\n" and "x" count as the same message, and one made
  // only of newlines is dropped.
  if (text.empty()) return;
  // Only a repeat of the last message is dropped: A, A, B, A are kept as A, B, A.
  if (messages.empty() || messages.back() != text) messages.push_back(text);
}

// Notes and warnings of the library never mix with the data on standard output.
static void printToStderr(char *msg)
{
  // Written as given, newlines and all; a null message prints nothing.
  if (msg) fputs(msg, stderr);
}

// What the library said about `file`, one line each, then forgotten.
void printMessages(const char *file)
{
  // Each message on its own line, prefixed with the program's and the file's names, for example
  // "trivorn-info: a.wav: <message>".
  for (const std::string &m : messages) fprintf(stderr, "trivorn-info: %s: %s\n", file, m.c_str());
  // Emptied so the next file's report starts with nothing of this one.
  messages.clear();
}

void reportFailure(const char *file)
{
  if (messages.empty()) {
    // When the library said nothing, the system is asked whether the file exists at all: a missing
    // file is told by strerror of access's errno, an existing one that could not be opened as
    // "cannot be read". errno is read straight after access, before any other call can change it.
    const int err = access(file, F_OK) == 0 ? 0 : errno;
    fprintf(stderr, "trivorn-info: %s: %s\n", file, err ? strerror(err) : "cannot be read");
  }
  // Prints the library's messages when there were any; after the line above the list is empty and
  // this only clears it.
  printMessages(file);
}

bool openFile(Sound &sound, const char *file)
{
  // Cleared before the open, so the messages met afterwards belong to this file alone.
  messages.clear();
  // The command-line bytes are turned into a QString by Qt's local file-name decoding; the result
  // is whatever Sound::open returns.
  return sound.open(QFile::decodeName(file));
}

void collectMessages()
{
  // Replaces the library's handlers, so they must be installed after the library has set its own,
  // as Verbs.h requires.
  mus_error_set_handler(collectError);
  mus_print_set_handler(printToStderr);
}

int usageError(const char *what)
{
  // The (see --help) hint stands in place of the usage text itself.
  fprintf(stderr, "trivorn-info: %s (see --help)\n", what);
  // Status 2, which a handler returns and walk passes on unchanged as the exit status.
  return 2;
}

} // namespace info
