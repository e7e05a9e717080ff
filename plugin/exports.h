// The plug-in's exports, declared from their one list (export_list.h, which
// also gives their ordinals). C convention, 32-bit integer results; the
// host's opaque values are pointer-sized.
#pragma once

#include <stdint.h>

#include "driver/abi.h"
#include "host/source_context.h"
#include "plugin/export_list.h"

extern "C" {
#define QUORVEL_DECLARE_EXPORT(ordinal, name, parameters, arguments) \
  int32_t TARVIO_CDECL Quorvel_##name parameters;
QUORVEL_EXPORTS(QUORVEL_DECLARE_EXPORT)
#undef QUORVEL_DECLARE_EXPORT
}
