// The data callback handed to the driver with the all-PID filter.
#pragma once

#include <stdint.h>

#include "driver/abi.h"

// Runs on the driver's thread for every block and hands it to the host's
// helper unchanged; it touches no plug-in state.
int32_t TARVIO_STDCALL StreamDataCallback(intptr_t first, intptr_t second);
