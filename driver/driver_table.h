// The resolved driver entry points and the driver's capability bits.
#pragma once

#include <stddef.h>

#include "driver/entry_points.h"

// One function-pointer type per entry point: CheckForDVB_Fn, SetChannel_Fn, ...
#define TARVIO_DECLARE_FN_TYPE(name, mandatory, params, args) \
  typedef int32_t(TARVIO_CDECL* name##_Fn) params;
TARVIO_ENTRY_POINTS(TARVIO_DECLARE_FN_TYPE)
#undef TARVIO_DECLARE_FN_TYPE

// The entry points of one bound driver library.
// Null members are entry points the driver does not offer; every optional one
// is tested before each call.
struct DriverFunctions {
#define TARVIO_DECLARE_MEMBER(name, mandatory, params, args) name##_Fn name;
  TARVIO_ENTRY_POINTS(TARVIO_DECLARE_MEMBER)
#undef TARVIO_DECLARE_MEMBER
};

// Lookup description of one entry point, in lookup order.
struct DriverEntryPoint {
  const char* Name;
  size_t Offset;  // of the member in DriverFunctions
  bool Mandatory;
};

extern const DriverEntryPoint kDriverEntryPoints[];
extern const size_t kDriverEntryPointCount;

// DriverCaps bits, as reported by GetCaps.
enum : int32_t {
  CapsSignalEx = 0x8,
  CapsDiseqcMode1 = 0x10,
  CapsDiseqcMode2 = 0x20,
  CapsDiseqcCommand = 0x40,
  CapsStreamSelection = 0x800,
  CapsSignalInfo = 0x2000,
  CapsSignalInfo2 = 0x4000,
  CapsPlsSelection = 0x40000,
};
