// The plug-in's exports as the probe calls them, resolved by name.
#pragma once

#include <string>

#include "plugin/exports.h"

struct PluginApi {
  void* Library = nullptr;
  decltype(&Quorvel_GetDescription) GetDescription = nullptr;
  decltype(&Quorvel_Init) Init = nullptr;
  decltype(&Quorvel_DeInit) DeInit = nullptr;
  decltype(&Quorvel_ParseCommandLine) ParseCommandLine = nullptr;
  decltype(&Quorvel_TuneDialog) TuneDialog = nullptr;
  decltype(&Quorvel_Tune) Tune = nullptr;
  decltype(&Quorvel_Start) Start = nullptr;
  decltype(&Quorvel_Stop) Stop = nullptr;
  decltype(&Quorvel_GetSignalString) GetSignalString = nullptr;
  decltype(&Quorvel_GetTunerString) GetTunerString = nullptr;
  decltype(&Quorvel_GetMiscString) GetMiscString = nullptr;
  decltype(&Quorvel_SendDiSEqC) SendDiSEqC = nullptr;
  // Shared-object builds only: whether the plug-in bound its driver when
  // loaded (a Windows build refuses to load instead).
  int (*Loaded)(void) = nullptr;
};

enum class PluginLoadResult { Loaded, NotLoaded, NoDriver, NotAPlugin };

// Loads the plug-in and resolves its exports; error says what went wrong.
PluginLoadResult LoadPlugin(const std::string& path, PluginApi* api, std::string* error);
void UnloadPlugin(PluginApi* api);
