/* Placeholder parsers: the format is recognised but not read yet. */
#include "../mus_private.h"

int read_avi_header(const char *name, int fd)
{
  (void)fd;
  return mus_error(MUS_HEADER_READ_FAILED, "%s: this header format is not read yet", name);
}

int read_soundfont_header(const char *name, int fd)
{
  (void)fd;
  return mus_error(MUS_HEADER_READ_FAILED, "%s: this header format is not read yet", name);
}

int read_maud_header(const char *name, int fd)
{
  (void)fd;
  return mus_error(MUS_HEADER_READ_FAILED, "%s: this header format is not read yet", name);
}

int read_csl_header(const char *name, int fd)
{
  (void)fd;
  return mus_error(MUS_HEADER_READ_FAILED, "%s: this header format is not read yet", name);
}

int read_soundforge_header(const char *name, int fd)
{
  (void)fd;
  return mus_error(MUS_HEADER_READ_FAILED, "%s: this header format is not read yet", name);
}

