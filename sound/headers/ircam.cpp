/* Placeholder parsers: the format is recognised but not read yet. */
#include "../mus_private.h"

int read_ircam_header(const char *name, int fd)
{
  (void)fd;
  return mus_error(MUS_HEADER_READ_FAILED, "%s: this header format is not read yet", name);
}

