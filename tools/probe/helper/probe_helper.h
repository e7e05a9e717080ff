// The probe's side of its helper library (Quorvel_SourceHelper): besides
// the twelve functions the plug-in imports (host/helper.h), the library
// exports these by name for the probe program. Ordinal 34 writes every
// block to the output (whole packets, optionally of chosen PIDs only) and
// checks the whole stream as it passes, timing the pauses between blocks.
// After ProbeHelperStopped a block is only counted: a driver that delivers
// after its stop has returned reaches neither the checks nor the output.
#pragma once

#include <stdint.h>

#include "tools/probe/helper/capture_events.h"
#include "tools/ts/stream_checker.h"

#if defined(_WIN32)
#define PROBE_HELPER_API extern "C"
#else
#define PROBE_HELPER_API extern "C" __attribute__((visibility("default")))
#endif

// The probe asks the helper separate questions, each answered by a record
// of its own: the stream (ProbeHelperStream), the output (ProbeHelperOutput),
// the delivery's timing (ProbeHelperTiming), and the device and the dialog
// (ProbeHelperDevice).

// What arrived: the blocks, and the checker's figures of the stream in them.
struct ProbeStreamFigures {
  StreamTotals Totals;
  uint64_t Blocks = 0;
  uint64_t BadBlocks = 0;     // null address or a length of 0 or less
  uint32_t PendingBytes = 0;  // the start of a packet never completed
  int32_t Stopped = 0;           // ProbeHelperStopped was called
  uint64_t BlocksAfterStop = 0;  // arrived after it: counted, neither checked nor written
};

// The output's state: what the writer could not write, and why.
struct ProbeOutputState {
  uint64_t WrittenBytes = 0;    // in the output (whole packets)
  uint64_t UnwrittenBytes = 0;  // the output file refused them
  int32_t OutputFailed = 0;     // a write failed (a full disk, a closed pipe)
  int32_t OutputError = 0;      // the system's error number (errno) of that failure, or
                                // of the output that could not be created
  int32_t ReaderClosed = 0;     // the output was a pipe whose reader went away
  // A rotated output (ProbeCaptureSettings' limits): its files so far.
  int32_t Rotating = 0;
  int32_t FreeSpaceShort = 0;  // --min-free could not be had: the capture ended
  uint64_t FilesStarted = 0;
  uint64_t FilesDeleted = 0;
  uint64_t FilesNotDeleted = 0;  // refused, to be tried again before the next new file
  uint32_t FilesListed = 0;      // the last ones, which ProbeHelperFile gives
};

// One file of a rotated output.
struct ProbeOutputFile {
  char Name[1024] = "";  // as made: the -o name's folder and a name of the sequence
  uint64_t Number = 0;   // from 1
  uint64_t Bytes = 0;
  // The first and the last packet written to it, on the capture's clock;
  // -1: none.
  double FirstSeconds = -1;
  double LastSeconds = -1;
  int32_t Deleted = 0;
};

// When the blocks came, in seconds from the start of the capture
// (ProbeHelperBeginCapture), and the pauses between them.
struct ProbeDeliveryTiming {
  double Seconds = 0;           // when the record was made
  double SecondsSinceData = 0;  // since the last block (or the start)
  double LastBlockAgeSeconds = -1;  // how long ago the last block came; -1: none yet
  // Pauses of more than kGapSeconds between blocks, or from the start to
  // the first block, or from the last to the stop.
  uint64_t GapCount = 0;
  double LongestGap = 0;
  uint32_t GapsKept = 0;
  DataGap Gaps[kKeptGaps];  // the first ones
  // The last seam (ProbeHelperSeam), and the first block after it; below 0:
  // none yet.
  double SeamSeconds = -1;
  double FirstBlockAfterSeam = -1;
};

enum : int32_t { kDialogNoTerminal = 1, kDialogInputEnded = 2 };

// The device's and the tune dialog's state, apart from any capture.
struct ProbeDeviceState {
  int32_t DeviceStarted = 0;  // ordinal 32 was called ...
  int32_t DssMode = 0;        // ... with this DSS mode
  int32_t DeviceClosed = 0;   // ordinal 33 was called
  // The last tuning dialog on the terminal found no terminal (1) or the end
  // of its input (2); 0 when it was answered or not shown.
  int32_t DialogRefusal = 0;
  // The values typed at the last tuning dialog, as tuning arguments; empty
  // when none was answered.
  char TypedArguments[160] = "";
};

// Sees a whole packet as the checks do; seconds: the arrival of its block,
// on the capture's clock (as the report's and the events' times).
typedef void (*CapturePacketObserver)(void* context, const uint8_t* packet, double seconds);
// Told of each finding of the checks as it is found, right after the packet
// that showed it was seen (or, for a loss of sync, before the next one);
// count as StreamObserver's.
typedef void (*CaptureFindingObserver)(void* context, StreamFinding finding, uint64_t count,
                                       double seconds);

struct ProbeCaptureSettings {
  const char* OutputPath = nullptr;     // null or empty: none; "-": standard output
  const uint8_t* WantedPids = nullptr;  // null: every packet; else kPidCount flags
  // One programme to write instead (ProgrammeFilter): its number, or -1 and
  // the name of its service.
  int32_t ProgramNumber = -1;
  const char* ServiceName = nullptr;
  // Sees every whole packet the checks see, on the driver's thread, until
  // the capture ends.
  CapturePacketObserver Observer = nullptr;
  // And every finding, in order with the packets (null: none).
  CaptureFindingObserver FindingObserver = nullptr;
  void* ObserverContext = nullptr;
  // A sequence of files in place of the one OutputPath (a file's name, not
  // "-"), named and kept as file_rotation.h says: a new file before one
  // would pass MaxFileBytes (at least 188), or MaxFileSeconds after its
  // first packet; 0: no such limit, both 0: one file.
  uint64_t MaxFileBytes = 0;
  double MaxFileSeconds = 0;
  uint32_t MaxFiles = 0;      // the newest this many of the run stay; 0: all
  uint64_t MinFreeBytes = 0;  // free space before each new file; 0: not asked
  int32_t JsonLineFiles = 0;  // a companion beside each file for ProbeHelperJsonLine
};

// Starts a capture: resets the checks and opens the output. 0 when the file
// cannot be created; ProbeHelperOutput's OutputError then says why.
PROBE_HELPER_API int32_t ProbeHelperBeginCapture(const ProbeCaptureSettings* settings);
// Each copies its part of the capture so far; safe while blocks arrive.
PROBE_HELPER_API void ProbeHelperStream(ProbeStreamFigures* figures);
PROBE_HELPER_API void ProbeHelperOutput(ProbeOutputState* state);
PROBE_HELPER_API void ProbeHelperTiming(ProbeDeliveryTiming* timing);
// Copies the device's and the dialog's state.
PROBE_HELPER_API void ProbeHelperDevice(ProbeDeviceState* state);
// Quorvel_Stop has returned: blocks from now on are only counted. A pause
// under way is a data gap when long enough.
PROBE_HELPER_API void ProbeHelperStopped(void);
// An event the probe saw itself (a change of the lock, at the time of the
// capture's clock it was seen), for its place among the others.
PROBE_HELPER_API void ProbeHelperAddEvent(const CaptureEvent* event);
// The events of the seconds already over (the findings, the starts and ends
// of data gaps, those added), folded (at most one per kind and second), in
// order of time: one after the start of a pause waits until the pause has
// ended or is a data gap. With all non-zero every one held. Returns how
// many were written to events, at most capacity; the rest wait for the
// next call.
PROBE_HELPER_API int32_t ProbeHelperTakeEvents(CaptureEvent* events, int32_t capacity, int32_t all);
// The stream breaks here: the probe re-tuned, and the next block begins a
// new stretch of the stream. Nothing is compared across the seam (the
// checker's counters and stamps); an incomplete packet before it is left
// out of the output, and a rotated output starts a new file with the next
// block. ProbeHelperTiming tells the first block after it.
PROBE_HELPER_API void ProbeHelperSeam(void);
// Closes the output. 0 when it could not be written completely.
PROBE_HELPER_API int32_t ProbeHelperEndCapture(void);
// A rotated output: the next block goes to a new file (called around a
// re-tune, between Quorvel_Stop and Quorvel_Start, so that no file spans
// the outage). Nothing when the output is not rotated, or when the current
// file holds no packet yet.
PROBE_HELPER_API void ProbeHelperNextFile(void);
// A rotated output with JsonLineFiles: a line of text (its newline
// included) for the companion of the file being written. Nothing otherwise.
PROBE_HELPER_API void ProbeHelperJsonLine(const char* text);
// A rotated output: its file index of the FilesListed last ones (0 the
// oldest of them). 0 when there is none of that index.
PROBE_HELPER_API int32_t ProbeHelperFile(int32_t index, ProbeOutputFile* file);
