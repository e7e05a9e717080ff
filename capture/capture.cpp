// Starting and stopping stream delivery.
#include "plugin/exports.h"

extern "C" int32_t TARVIO_CDECL Quorvel_Start(void) { return 0; }
extern "C" int32_t TARVIO_CDECL Quorvel_Stop(void) { return 0; }
