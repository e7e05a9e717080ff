// Exports the host requires but this source has no use for.
#include "plugin/exports.h"

extern "C" int32_t TARVIO_CDECL Quorvel_PIDManagement(intptr_t) { return 1; }
extern "C" int32_t TARVIO_CDECL Quorvel_IsPIDActive(intptr_t) { return 1; }
extern "C" int32_t TARVIO_CDECL Quorvel_SetChannel(intptr_t) { return 1; }
extern "C" int32_t TARVIO_CDECL Quorvel_GetSyncLossCount(intptr_t) { return 0; }
extern "C" int32_t TARVIO_CDECL Quorvel_GetRetuneCount(intptr_t) { return 0; }
