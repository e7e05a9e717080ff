// What the probe asks the tuner driver itself, beside the plug-in: the
// list of its tuners, what a stream id does on the started tuner, and (the
// simulated driver only) whether a replay has ended. Each looks the
// function up in the driver that is loaded; a driver without it is asked
// nothing.
#pragma once

#include <stdint.h>

#include <string>

#include "driver/abi.h"

// Lists the driver's tuners on the report. False with the reason in *error
// when it cannot; nothing is printed then.
bool ListDriverTuners(const std::string& driverPath, std::string* error);

// Why a stream id has no effect on the tuner the plug-in started (flags:
// the plug-in's description flags), or null when it may have one.
const char* StreamIgnoredBecause(const std::string& driverPath, int32_t flags);

// The simulated driver's end of a play-once replay; real drivers lack it.
typedef int32_t(TARVIO_CDECL* StreamEndedFunction)(void);
StreamEndedFunction FindStreamEnded(const std::string& driverPath);
