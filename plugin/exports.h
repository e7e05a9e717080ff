// The plug-in's exports (ordinals in plugin/exports.def). C convention,
// 32-bit integer results; the host's opaque values are pointer-sized.
#pragma once

#include <stdint.h>

#include "driver/abi.h"
#include "host/source_context.h"

extern "C" {
int32_t TARVIO_CDECL Quorvel_Init(SourceContext* context);                          // 2
int32_t TARVIO_CDECL Quorvel_DeInit(void);                                          // 3
int32_t TARVIO_CDECL Quorvel_Start(void);                                           // 4
int32_t TARVIO_CDECL Quorvel_Stop(void);                                            // 5
int32_t TARVIO_CDECL Quorvel_Tune(void);                                            // 6
int32_t TARVIO_CDECL Quorvel_GetDescription(char* description, char* usage, int32_t* zero,
                                            int32_t* blockSize, int32_t* flags);    // 7
int32_t TARVIO_CDECL Quorvel_ParseCommandLine(SourceContext* context, char* text,
                                              int32_t quiet);                       // 8
int32_t TARVIO_CDECL Quorvel_TuneDialog(intptr_t value);                            // 9
int32_t TARVIO_CDECL Quorvel_PIDManagement(intptr_t ignored);                       // 10
int32_t TARVIO_CDECL Quorvel_IsPIDActive(intptr_t ignored);                         // 11
int32_t TARVIO_CDECL Quorvel_SetChannel(intptr_t ignored);                          // 12
int32_t TARVIO_CDECL Quorvel_GetSignalString(char* out);                            // 13
int32_t TARVIO_CDECL Quorvel_GetTunerString(char* out);                             // 14
int32_t TARVIO_CDECL Quorvel_SendDiSEqC(intptr_t first, intptr_t second);           // 15
int32_t TARVIO_CDECL Quorvel_GetSyncLossCount(intptr_t ignored);                    // 16
int32_t TARVIO_CDECL Quorvel_GetRetuneCount(intptr_t ignored);                      // 17
int32_t TARVIO_CDECL Quorvel_GetMiscString(char* out);                              // 18
int32_t TARVIO_CDECL Quorvel_DisplayMultipleDevices(WindowHandle owner, int32_t deviceId);  // 19
}
