#include "modules.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

namespace {

/* The installed place, from the program's own path. */
std::string beside_program(const char *file)
{
  char exe[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return {};
  const std::string path(exe, static_cast<size_t>(n));
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return path.substr(0, slash) + "/../lib/trivorn/" + file;
}

/* Where `file` is: TRIVORN_MODULE_DIR's folder when `named_dir` and it is set, else the installed
 * place, else `built`; empty, with *why set, when it is in none of them (`mode` as for access). */
std::string locate(const char *file, const char *built, bool named_dir, int mode, std::string *why)
{
  std::string places[2];
  if (const char *dir = getenv("TRIVORN_MODULE_DIR"); named_dir && dir && *dir) {
    places[0] = std::string(dir) + "/" + file;
  } else {
    places[0] = beside_program(file);
    places[1] = built ? built : "";
  }
  for (const std::string &path : places)
    if (!path.empty() && access(path.c_str(), mode) == 0) return path;
  *why = (places[0].empty() ? std::string(file) : places[0]) + " is missing";
  return {};
}

} // namespace

void *module_entry(const char *file, const char *built, const char *entry, std::string *why)
{
  const std::string path = locate(file, built, true, F_OK, why);
  if (path.empty()) return nullptr;
  /* Never closed: what the module hands out stays in use as long as the process runs. */
  void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char *text = dlerror();
    *why = text ? text : path + " cannot be loaded";
    return nullptr;
  }
  void *symbol = dlsym(handle, entry);
  if (!symbol) *why = path + " has no " + entry;
  return symbol;
}

std::string module_program(const char *file, const char *built, std::string *why)
{
  return locate(file, built, false, X_OK, why);
}
