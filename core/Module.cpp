/*
 * Finds a shared object by name, loads it and returns the interface table its entry function
 * gives. LoadModule keeps one result per name, success or failure, under a lock. Open runs only
 * for a name not yet kept: it searches the folders from ModuleFolders and checks the table's
 * version before giving it out.
 */
#include "core/Module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <vector>

namespace korvan {
namespace {

struct Loaded {
  const void* table = nullptr;
  std::string error;
};

// The folders a module is looked for in, in order.
std::vector<std::filesystem::path> ModuleFolders() {
  // An empty value counts as unset; any other is the only folder searched.
  if (const char* chosen = std::getenv("KORVAN_MODULES"); chosen != nullptr && *chosen != '\0')
    return {chosen};
  std::vector<std::filesystem::path> folders;
  char self[PATH_MAX];
  // readlink adds no terminating zero, so the path is built from the returned length; on failure
  // this folder is left out.
  const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (length > 0)
    folders.push_back(std::filesystem::path(std::string(self, static_cast<size_t>(length))).parent_path());
#ifdef KORVAN_BUILD_MODULE_DIR
  // Tests, benchmarks and fuzz replays run from folders of their own in the build tree.
  folders.emplace_back(KORVAN_BUILD_MODULE_DIR);
#endif
  return folders;
}

Loaded Open(const std::string& name, unsigned interfaceVersion) {
  Loaded loaded;
  const std::string file = name + ".so";
  void* handle = nullptr;
  const std::vector<std::filesystem::path> folders = ModuleFolders();
  for (const std::filesystem::path& folder : folders) {
    const std::filesystem::path path = folder / file;
    // Only a file that access cannot find moves the search on; one that fails to load ends it.
    if (::access(path.c_str(), F_OK) != 0) continue;
    // RTLD_NOW: a module whose libraries are missing or too old fails here, not at its first call.
    handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* reason = ::dlerror();
      loaded.error = reason != nullptr ? reason : path.string() + ": cannot be loaded";
      return loaded;
    }
    break;
  }
  if (handle == nullptr) {
    loaded.error = file + " is not in ";
    for (size_t i = 0; i < folders.size(); ++i)
      loaded.error += (i > 0 ? " nor in " : "") + folders[i].string();
    return loaded;
  }
  const std::string entryName = name + "_entry";
  auto* entry = reinterpret_cast<const void* (*)()>(::dlsym(handle, entryName.c_str()));
  const void* table = entry != nullptr ? entry() : nullptr;
  if (table == nullptr) {
    loaded.error = file + ": " + entryName + " is missing";
    return loaded;
  }
  // The header starts the table, so the version is checked before any caller relies on the rest.
  if (static_cast<const ModuleHeader*>(table)->interfaceVersion != interfaceVersion) {
    loaded.error = file + ": built for another version of the program";
    return loaded;
  }
  loaded.table = table;
  return loaded;
}

}  // namespace

const void* LoadModule(const std::string& name, unsigned interfaceVersion, std::string* error) {
  static std::mutex mutex;
  static std::map<std::string, Loaded> modules;
  // Held through the load, so threads asking for the same name load it once.
  const std::lock_guard<std::mutex> lock(mutex);
  auto found = modules.find(name);
  // The name alone is the key: interfaceVersion counts only in the call that loads.
  if (found == modules.end()) found = modules.emplace(name, Open(name, interfaceVersion)).first;
  if (found->second.table == nullptr && error != nullptr) *error = found->second.error;
  return found->second.table;
}

}  // namespace korvan
