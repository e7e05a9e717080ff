// What the driver says about itself, asked afresh at every use: the
// capability gate and the tuner type.
#pragma once

#include <stdint.h>

#include "plugin/state.h"

// A gated call is made when the driver cannot tell its capabilities (no
// GetCaps), or when GetCaps, asked afresh, reports the bit.
inline bool DriverCapsAllow(int32_t bit) {
  return DriverTable.GetCaps == nullptr || (DriverTable.GetCaps() & bit) != 0;
}

// The tuner family code; 0 when the driver has no GetTunerType. Its result
// is not looked at.
inline int32_t DriverTunerType() {
  int32_t type = 0;
  if (DriverTable.GetTunerType != nullptr) DriverTable.GetTunerType(&type);
  return type;
}
