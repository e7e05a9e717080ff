// The host's helper library, "Quorvel_SourceHelper.dll", imported by ordinal
// only. The names are ours; the ordinals are the interface (see helper.def).
#pragma once

#include <stdint.h>

#include "driver/abi.h"

struct SourceContext;

extern "C" {
// Ordinal 4: may rewrite the satellite argument text in place before it is scanned.
int32_t TARVIO_CDECL HelperPrepareArguments(char* text);
// Ordinal 14: ATSC channel number to its centre frequency in MHz.
int32_t TARVIO_CDECL HelperChannelToFrequency(int32_t channel);
// Ordinal 32: a device has started; tells the host the DSS mode.
int32_t TARVIO_CDECL HelperDeviceStarted(SourceContext* context, int32_t dssMode);
// Ordinal 33: the device has been closed.
int32_t TARVIO_CDECL HelperDeviceClosed(void);
// Ordinal 34: one block of stream data; both values are passed through unchanged.
int32_t TARVIO_CDECL HelperDeliverBlock(intptr_t first, intptr_t second);
// The host's tuning dialogs, by tuner family.
int32_t TARVIO_CDECL HelperTerrestrialDialog(intptr_t value);     // ordinal 10
int32_t TARVIO_CDECL HelperSatelliteType3Dialog(intptr_t value);  // ordinal 11
int32_t TARVIO_CDECL HelperAtscDialog(intptr_t value);            // ordinal 12
int32_t TARVIO_CDECL HelperCableDialog(intptr_t value);           // ordinal 13
int32_t TARVIO_CDECL HelperSatelliteDialog(intptr_t value);       // ordinal 15
int32_t TARVIO_CDECL HelperFrequencyDialog(intptr_t value);       // ordinal 47
int32_t TARVIO_CDECL HelperCableType9Dialog(intptr_t value);      // ordinal 63
}
