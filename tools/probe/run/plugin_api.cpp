/*
 * Loads the plug-in library and fills a table of function pointers from its exports. LoadPlugin
 * hands over the library only on success and frees it on failures after loading; UnloadPlugin then
 * gives it back.
 */
#include "tools/probe/run/plugin_api.h"

#include <string.h>

#include "tools/probe/os/probe_os.h"

// Adds a name it cannot find to missing and leaves *out alone, so one load attempt can report all
// the absent exports together.
template <typename Function>
static bool Resolve(void* library, const char* name, Function* out, std::string* missing) {
  void* address = ProbeResolve(library, name);
  if (address == nullptr) {
    if (!missing->empty()) *missing += ", ";
    *missing += name;
    return false;
  }
  static_assert(sizeof *out == sizeof address);
  memcpy(out, &address, sizeof *out);
  return true;
}

PluginLoadResult LoadPlugin(const std::string& path, PluginApi* api, std::string* error) {
  // Filled apart from *api, which stays unchanged unless everything succeeds.
  PluginApi loaded;
  std::string reason;
  loaded.Library = ProbeLoadLibrary(path.c_str(), &reason);
  if (loaded.Library == nullptr) {
    *error = reason;
    // The Windows plug-in refuses to load when it cannot bind its driver.
    return ProbeLastLoadRefused() ? PluginLoadResult::NoDriver : PluginLoadResult::NotLoaded;
  }
  std::string missing;
// Expands to one Resolve call per export, so a new entry in the list is required here without
// further edits.
#define PROBE_RESOLVE_EXPORT(ordinal, name, parameters, arguments) \
  Resolve(loaded.Library, "Quorvel_" #name, &loaded.name, &missing);
  QUORVEL_EXPORTS(PROBE_RESOLVE_EXPORT)
#undef PROBE_RESOLVE_EXPORT
  // cppcheck-suppress knownConditionTrueFalse ; Resolve adds each name it does not find
  if (!missing.empty()) {
    *error = "not a Quorvel source plug-in, missing " + missing;
    ProbeFreeLibrary(loaded.Library);
    return PluginLoadResult::NotAPlugin;
  }
  std::string optional;
  // Absence of this export is no failure: the && then skips the call through a null pointer, and
  // optional is not read.
  if (Resolve(loaded.Library, "QuorvelPluginLoaded", &loaded.Loaded, &optional) &&
      loaded.Loaded() == 0) {
    *error = "the plug-in could not bind its tuner driver";
    ProbeFreeLibrary(loaded.Library);
    return PluginLoadResult::NoDriver;
  }
  *api = loaded;
  return PluginLoadResult::Loaded;
}

// Clearing the table makes a second call harmless and leaves no pointers into a freed library.
void UnloadPlugin(PluginApi* api) {
  if (api->Library != nullptr) ProbeFreeLibrary(api->Library);
  *api = PluginApi{};
}
