/* Trivorn's loadable modules: the parts that bring FFmpeg's libraries (over a hundred shared
 * libraries, about 35 ms of the dynamic loader's time at every start) are modules, loaded the
 * first time something needs them, so that a program that opens a WAVE, FLAC or MP3 file never
 * pays for them. A module is found in the installed place beside the program
 * (BINDIR/../lib/trivorn/FILE), else where the build made it; TRIVORN_MODULE_DIR names another
 * folder to look in instead of both. No Qt. */
#ifndef TRIVORN_MODULES_H
#define TRIVORN_MODULES_H

#include <string>

/* Loads the module `file` (a file name, "trivorn-ffmpeg.so") and returns its symbol `entry`, or
 * null with *why set (the module is missing, or the loader's reason). `built` is the module's
 * path in the build tree. A module once loaded stays for the life of the process. */
void *module_entry(const char *file, const char *built, const char *entry, std::string *why);

/* The path of a program of Trivorn's that another starts (a part of a program kept apart, so that
 * the program starts without the libraries only that part needs): installed beside the program
 * (BINDIR/../lib/trivorn/FILE), else `built`, its path in the build tree; empty, with *why set, when
 * it is in neither. TRIVORN_MODULE_DIR does not move it: it is a part of the program, not a module. */
std::string module_program(const char *file, const char *built, std::string *why);

#endif
