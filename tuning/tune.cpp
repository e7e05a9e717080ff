// Tuning the open device: Quorvel_Tune and Quorvel_SendDiSEqC.
#include "plugin/exports.h"

extern "C" int32_t TARVIO_CDECL Quorvel_Tune(void) { return 0; }
extern "C" int32_t TARVIO_CDECL Quorvel_SendDiSEqC(intptr_t, intptr_t) { return 0; }
