/* A preload library for fuzz/seeds/make-seeds: every regular file that a test program opens for
 * reading below HARVEST_FROM is copied, cut to HARVEST_MAX bytes, into HARVEST_TO under the hash
 * of its bytes. The test suites build small files of every format they read, valid and hostile;
 * this keeps them as seeds without copying their builders. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static void harvest(const char *path, int fd)
{
  const char *from = getenv("HARVEST_FROM"), *to = getenv("HARVEST_TO"), *max_text = getenv("HARVEST_MAX");
  if (fd < 0 || !from || !to || strncmp(path, from, strlen(from)) != 0) return;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return;
  size_t max = max_text ? (size_t)atol(max_text) : 4096;
  size_t n = (size_t)st.st_size < max ? (size_t)st.st_size : max;
  unsigned char *buf = malloc(n ? n : 1);
  if (!buf) return;
  ssize_t got = pread(fd, buf, n, 0);
  if (got >= 0) {
    uint64_t h = 1469598103934665603ull; /* FNV-1a */
    for (ssize_t i = 0; i < got; i++) h = (h ^ buf[i]) * 1099511628211ull;
    char out[4096];
    snprintf(out, sizeof out, "%s/%016llx", to, (unsigned long long)h);
    FILE *f = fopen(out, "wb");
    if (f) {
      fwrite(buf, 1, (size_t)got, f);
      fclose(f);
    }
  }
  free(buf);
}

typedef int open_fn(const char *, int, ...);

static int wrap(const char *name, const char *path, int flags, va_list ap)
{
  open_fn *real = (open_fn *)dlsym(RTLD_NEXT, name);
  mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(ap, mode_t) : 0;
  int fd = real(path, flags, mode);
  if ((flags & O_ACCMODE) == O_RDONLY) harvest(path, fd);
  return fd;
}

int open(const char *path, int flags, ...)
{
  va_list ap;
  va_start(ap, flags);
  int fd = wrap("open", path, flags, ap);
  va_end(ap);
  return fd;
}

int open64(const char *path, int flags, ...)
{
  va_list ap;
  va_start(ap, flags);
  int fd = wrap("open64", path, flags, ap);
  va_end(ap);
  return fd;
}
