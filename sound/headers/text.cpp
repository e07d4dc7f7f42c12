/* Placeholder parsers: the format is recognised but not read yet. */
#include "../mus_private.h"

int read_comdisco_header(const char *name, int fd)
{
  (void)fd;
  return mus_error(MUS_HEADER_READ_FAILED, "%s: this header format is not read yet", name);
}

int read_snack_smp_header(const char *name, int fd)
{
  (void)fd;
  return mus_error(MUS_HEADER_READ_FAILED, "%s: this header format is not read yet", name);
}

int read_pvf_header(const char *name, int fd)
{
  (void)fd;
  return mus_error(MUS_HEADER_READ_FAILED, "%s: this header format is not read yet", name);
}

int read_esps_header(const char *name, int fd)
{
  (void)fd;
  return mus_error(MUS_HEADER_READ_FAILED, "%s: this header format is not read yet", name);
}

