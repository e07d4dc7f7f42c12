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

} // namespace

void *module_entry(const char *file, const char *built, const char *entry, std::string *why)
{
  std::string places[2];
  if (const char *dir = getenv("TRIVORN_MODULE_DIR"); dir && *dir) {
    places[0] = std::string(dir) + "/" + file;
  } else {
    places[0] = beside_program(file);
    places[1] = built ? built : "";
  }
  for (const std::string &path : places) {
    if (path.empty() || access(path.c_str(), F_OK) != 0) continue;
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
  *why = (places[0].empty() ? std::string(file) : places[0]) + " is missing";
  return nullptr;
}

std::string module_program(const char *file, const char *built, std::string *why)
{
  const std::string installed = beside_program(file);
  for (const std::string &path : {installed, std::string(built ? built : "")})
    if (!path.empty() && access(path.c_str(), X_OK) == 0) return path;
  *why = (installed.empty() ? std::string(file) : installed) + " is missing";
  return {};
}
