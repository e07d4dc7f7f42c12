/* Placeholder parsers: the format is recognised but not read yet. */
#include "../mus_private.h"

int read_aiff_header(const char *name, int fd, mus_long_t form_offset)
{
  (void)fd;
  (void)form_offset;
  return mus_error(MUS_HEADER_READ_FAILED, "%s: this header format is not read yet", name);
}

int read_8svx_header(const char *name, int fd, bool bytewide)
{
  (void)fd;
  (void)bytewide;
  return mus_error(MUS_HEADER_READ_FAILED, "%s: this header format is not read yet", name);
}

