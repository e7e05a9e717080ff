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

// The simulator's own export, beside the driver's: 1 once a file played
// once (loop=0) has been delivered to its end, after the callback of its
// last block has returned; 0 before that and for every other stream. It
// stays 1 after DelFilter until the next tune, filter or device.
TARVIO_SIM_EXPORT int32_t TARVIO_CDECL TarvioSimStreamEnded(void);
