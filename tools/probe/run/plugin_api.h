// The plug-in's exports as the probe calls them, resolved by name: every
// one the plug-in has (a library that lacks one is not the plug-in).
#pragma once

#include <string>

#include "plugin/exports.h"

struct PluginApi {
  void* Library = nullptr;
  // Every export, from their one list, named without the prefix:
  // GetDescription, Init, ...
#define PROBE_PLUGIN_MEMBER(ordinal, name, parameters, arguments) \
  decltype(&Quorvel_##name) name = nullptr;
  QUORVEL_EXPORTS(PROBE_PLUGIN_MEMBER)
#undef PROBE_PLUGIN_MEMBER
  // Shared-object builds only: whether the plug-in bound its driver when
  // loaded (a Windows build refuses to load instead).
  int (*Loaded)(void) = nullptr;
};

enum class PluginLoadResult { Loaded, NotLoaded, NoDriver, NotAPlugin };

// Loads the plug-in and resolves its exports; error says what went wrong.
PluginLoadResult LoadPlugin(const std::string& path, PluginApi* api, std::string* error);
void UnloadPlugin(PluginApi* api);
