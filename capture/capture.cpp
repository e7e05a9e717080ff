// Starting and stopping stream delivery: Quorvel_Start and Quorvel_Stop.
#include "capture/capture.h"

#include "capture/stream_data.h"
#include "platform/platform.h"
#include "plugin/exports.h"
#include "plugin/shared_state.h"

// The handle of the filter Quorvel_Start registered. Not static: the tests
// look at it (tests/fakes/module_state.h).
int32_t FilterHandle;
// Set while the driver holds a filter registered by Quorvel_Start that
// Quorvel_Stop has not removed yet (FilterHandle names it).
static bool FilterRegistered;

void ResetCapture() {
  FilterHandle = 0;
  FilterRegistered = false;
}

// One PID above the largest 13-bit PID: the driver delivers the whole stream.
static const int32_t kAllPids = 8192;
static const int32_t kStopMarkValue = -1000;

// FilterHandle holds one handle only, so a second start would otherwise leave
// a filter in the driver that nothing could ever remove.
void RemoveLeftoverFilter() {
  if (FilterRegistered && DriverTable.DelFilter != nullptr) DriverTable.DelFilter(FilterHandle);
  FilterRegistered = false;
}

extern "C" int32_t TARVIO_CDECL Quorvel_Start(void) {
  int32_t result = 0;
  RemoveLeftoverFilter();
  if (DriverTable.SetFilter != nullptr) {
    result = DriverTable.SetFilter(kAllPids, StreamDataCallback, 2, 1, &FilterHandle);
    FilterRegistered = result != 0;
  }
  // Before Quorvel_Init and after Quorvel_DeInit there is no host record to mark.
  if (HostContext != nullptr) {
    HostContext->StartMark = 0;
    HostContext->CaptureFlag = 0;
  }
  return result;
}

extern "C" int32_t TARVIO_CDECL Quorvel_Stop(void) {
  int32_t result = 0;
  if (DriverTable.DelFilter != nullptr) result = DriverTable.DelFilter(FilterHandle);
  FilterRegistered = false;
  if (HostContext != nullptr) {
    HostContext->StoppedFlag = 1;
    HostContext->CaptureFlag = 0;
    PlatformEnterLock(&HostContext->HostLock);
    HostContext->StopMark = kStopMarkValue;
    PlatformLeaveLock(&HostContext->HostLock);
  }
  return result;
}
