// The probe's side of its helper library (Quorvel_SourceHelper): besides
// the twelve functions the plug-in imports (host/helper.h), the library
// exports these by name for the probe program. Ordinal 34 writes every
// block to the output (whole packets, optionally of chosen PIDs only) and
// checks the whole stream as it passes.
#pragma once

#include <stdint.h>

#include "tools/ts/stream_checker.h"

#if defined(_WIN32)
#define PROBE_HELPER_API extern "C"
#else
#define PROBE_HELPER_API extern "C" __attribute__((visibility("default")))
#endif

struct ProbeStreamReport {
  StreamTotals Totals;
  uint64_t Blocks = 0;
  uint64_t BadBlocks = 0;      // null address or a length of 0 or less
  uint64_t UnwrittenBytes = 0;  // the output file refused them
  uint32_t PendingBytes = 0;    // the start of a packet never completed
  int32_t DeviceStarted = 0;    // ordinal 32 was called ...
  int32_t DssMode = 0;          // ... with this DSS mode
  int32_t DeviceClosed = 0;     // ordinal 33 was called
  int32_t OutputFailed = 0;     // a write failed (a full disk, a closed pipe)
  int32_t OutputError = 0;      // the system's error number (errno) of that failure, or
                                // of the output that could not be created
  int32_t ReaderClosed = 0;     // the output was a pipe whose reader went away
  double LastBlockAgeSeconds = -1;  // how long ago the last block came; -1: none yet
  // The last tuning dialog on the terminal found no terminal (1) or the end
  // of its input (2); 0 when it was answered or not shown.
  int32_t DialogRefusal = 0;
  // The values typed at the last tuning dialog, as tuning arguments; empty
  // when none was answered.
  char TypedArguments[160] = "";
};

enum : int32_t { kDialogNoTerminal = 1, kDialogInputEnded = 2 };

struct ProbeCaptureSettings {
  const char* OutputPath = nullptr;     // null or empty: none; "-": standard output
  const uint8_t* WantedPids = nullptr;  // null: every packet; else kPidCount flags
};

// Starts a capture: resets the checks and opens the output. 0 when the file
// cannot be created; the report's OutputError then says why.
PROBE_HELPER_API int32_t ProbeHelperBeginCapture(const ProbeCaptureSettings* settings);
// Copies the figures so far; safe while blocks arrive.
PROBE_HELPER_API void ProbeHelperReport(ProbeStreamReport* report);
// Closes the output. 0 when it could not be written completely.
PROBE_HELPER_API int32_t ProbeHelperEndCapture(void);
