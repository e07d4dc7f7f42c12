// trivorn-info's verbs and what they share: the library's messages about the file at hand,
// collected and written to standard error with the file's name, and the usage text. Standard
// output carries only the requested data.
#pragma once

#include <vector>

#include "PartOptions.h"
#include "Sound.h"

class QSize;
struct GraphOptions;
struct GraphCamera;

namespace info {

class Arguments;

// The usage text of --help and of every usage error.
extern const char usageText[];

// Puts the library's error and print handlers in place of its own (after the library's first
// use, which installs its own).
void collectMessages();
// Opens file into sound, forgetting the messages of the file before.
bool openFile(Sound &sound, const char *file);
// What the library said about file, one line each, then forgotten.
void printMessages(const char *file);
// The library's messages, or the system's reason when it said nothing.
void reportFailure(const char *file);
// "trivorn-info: what", the usage text, status 2.
int usageError(const char *what);

// The verbs. Each returns the exit status: 0, or 1 when a file could not be read (reported).
// FILE...: the info text of each file.
int printInfo(Sound &sound, const std::vector<const char *> &files);
// --samples FILE
int writeSamples(Sound &sound, const char *file);
// --map FILE, over the part asked for
int printMap(Sound &sound, const char *file, const PartOptions &part);
// --map-plain FILE
int printMapPlain(Sound &sound, const char *file);
// --suggest-delay FILE: the suggested delay of the part's channel on the first line (or 0 when
// there is none), what it is on the second.
int printSuggestedDelay(Sound &sound, const char *file, const PartOptions &part);
// --png FILE OUT.png [options]: argv[first] is "--png"; walks the words after it with its own
// options (2 on a usage error).
int writePng(int argc, char **argv, int first);
// Declares the drawing options --png and --video share (--size, --zoom, --turn, --point-size,
// --axes, --log, --depth-cue).
void addDrawingOptions(Arguments &arguments, QSize &size, GraphOptions &options, GraphCamera &camera);
// --png and --video as trivorn-info runs them: argv[first] is the verb; the words from there on go
// to the drawing program, which takes trivorn-info's place (1 when it cannot be started).
int runDrawing(int argc, char **argv, int first);
// --video FILE OUT [options]: argv[first] is "--video" (2 on a usage error, 1 when FILE cannot
// be read or OUT cannot be written, and then no OUT is left).
int writeVideo(int argc, char **argv, int first);
// --write FILE OUT [options]: argv[first] is "--write"; walks the words after it with its own
// options (2 on a usage error, 1 when FILE cannot be read or OUT cannot be written, and then no
// OUT is left).
int writeSound(int argc, char **argv, int first);
// Declares the options of the written file's form --write and --record share (--type,
// --encoding): the library's header type and the encoding (saving/), as named.
void addFileFormOptions(Arguments &arguments, int &headerType, int &encoding);
// --record OUT --seconds S [options]: argv[first] is "--record" (2 on a usage error, 1 when the
// input cannot be had or OUT cannot be written, and then no OUT is left, or when the input was
// lost while recording, and then OUT holds all that was heard).
int recordSound(int argc, char **argv, int first);
// --list-inputs: the capture devices, one a line: the name, a tab, the description.
int listInputs();

} // namespace info
