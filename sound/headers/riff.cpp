/* Placeholder parsers: the format is recognised but not read yet. */
#include "../mus_private.h"

int read_riff_header(const char *name, int fd)
{
  (void)fd;
  return mus_error(MUS_HEADER_READ_FAILED, "%s: this header format is not read yet", name);
}

int read_rf64_header(const char *name, int fd)
{
  (void)fd;
  return mus_error(MUS_HEADER_READ_FAILED, "%s: this header format is not read yet", name);
}

int riff_sample_type(int format_tag, int bits, bool little)
{
  (void)format_tag; (void)bits; (void)little;
  return MUS_UNKNOWN_SAMPLE;
}
