// What the driver says about itself, asked afresh at every use: the
// capability gate and the tuner type.
#pragma once

#include <stdint.h>

#include "driver/driver_table.h"

// A gated call is made when the driver cannot tell its capabilities (no
// GetCaps), or when GetCaps, asked afresh, reports the bit.
inline bool DriverCapsAllow(const DriverFunctions& driver, int32_t bit) {
  return driver.GetCaps == nullptr || (driver.GetCaps() & bit) != 0;
}

// The tuner family code; 0 when the driver has no GetTunerType. Its result
// is not looked at.
inline int32_t DriverTunerType(const DriverFunctions& driver) {
  int32_t type = 0;
  if (driver.GetTunerType != nullptr) driver.GetTunerType(&type);
  return type;
}
