// The capability gate shared by every call that depends on a DriverCaps bit.
#pragma once

#include <stdint.h>

#include "plugin/state.h"

// A gated call is made when the driver cannot tell its capabilities (no
// GetCaps), or when GetCaps, asked afresh, reports the bit.
inline bool DriverCapsAllow(int32_t bit) {
  return DriverTable.GetCaps == nullptr || (DriverTable.GetCaps() & bit) != 0;
}
