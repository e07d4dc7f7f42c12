// trivorn-info-draw: trivorn-info's --png and --video, in a program of their own (drawing.cpp says
// why). trivorn-info starts it as "trivorn-info-draw --png|--video WORDS...", its own name first.
#include <cstdio>
#include <cstring>

#include "Verbs.h"

int main(int argc, char **argv)
{
  if (argc >= 2 && strcmp(argv[1], "--png") == 0) return info::writePng(argc, argv, 1);
  if (argc >= 2 && strcmp(argv[1], "--video") == 0) return info::writeVideo(argc, argv, 1);
  fprintf(stderr, "trivorn-info-draw: trivorn-info's drawing, started by trivorn-info for --png and --video\n");
  return 2;
}
