// The driver entry points that tarvio-sim exports, declared from the one
// entry-point list so that the signatures cannot drift from the plug-in's.
#pragma once

#include "driver/entry_points.h"

#if defined(_WIN32)
#define TARVIO_SIM_EXPORT extern "C" __declspec(dllexport)
#else
#define TARVIO_SIM_EXPORT extern "C" __attribute__((visibility("default")))
#endif

#define TARVIO_SIM_DECLARE(name, mandatory, params, args) \
  TARVIO_SIM_EXPORT int32_t TARVIO_CDECL name params;
TARVIO_ENTRY_POINTS(TARVIO_SIM_DECLARE)
#undef TARVIO_SIM_DECLARE
