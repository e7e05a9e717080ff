// What this source is: description, usage line and capability flags.
#pragma once

#include <stddef.h>

// The host passes its two text buffers without a size. These are the sizes a
// host must provide and the most that Quorvel_GetDescription ever writes into
// each, terminator included: the longest device line is a 259-character
// device name, " - " and "DSS"/"DVB" (265 characters); the longest usage line
// is the general one (143 characters).
enum : size_t { kDescriptionBufferSize = 266, kUsageBufferSize = 144 };

// This module owns SourceDescription (plugin/shared_state.h); its part of
// ResetPluginState puts the source's own name back.
void ResetSourceDescription();
