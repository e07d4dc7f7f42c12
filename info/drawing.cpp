// --png and --video: trivorn-info starts trivorn-info-draw in its place. Only these two verbs draw,
// and drawing needs Qt's GUI library, OpenGL and EGL (about twenty shared libraries, half of the
// time trivorn-info takes to start); kept in a program of their own, they are loaded only when
// asked for. The words from the verb on go over unchanged, and the drawing program answers for
// them: its messages, its output and its exit status are trivorn-info's.
#include "Verbs.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "modules.h"

namespace info {

int runDrawing(int argc, char **argv, int first)
{
  std::string why;
  const std::string program = module_program("trivorn-info-draw", TRIVORN_INFO_DRAW_BUILT, &why);
  if (!program.empty()) {
    // The program's own name first, then the verb and what follows it (options of the part put
    // before the verb are ignored, as they always were).
    std::vector<char *> words{argv[0]};
    for (int i = first; i < argc; i++) words.push_back(argv[i]);
    words.push_back(nullptr);
    fflush(nullptr);
    execv(program.c_str(), words.data());
    why = program + ": " + strerror(errno);
  }
  fprintf(stderr, "trivorn-info: %s cannot be drawn: the drawing program cannot be started (%s)\n", argv[first], why.c_str());
  return 1;
}

} // namespace info
