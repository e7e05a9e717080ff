// The probe's capture loop: from Quorvel_Start to the moment the capture
// should stop, a status line once a second.
#pragma once

#include <stdint.h>

#include <mutex>
#include <string>

#include "tools/probe/record/run_facts.h"
#include "tools/probe/report/whole_file.h"
#include "tools/probe/run/driver_peek.h"
#include "tools/probe/run/plugin_api.h"
#include "tools/probe/run/probe_options.h"
#include "tools/probe/run/tr101290_capture.h"

// The tables of the multiplex, read on the driver's thread as the packets
// pass, and asked about by the capture loop on the probe's.
class TableWatch {
 public:
  explicit TableWatch(PsiReader* tables) : Tables(tables) {}
  // The helper's packet observer; watch: this.
  static void Feed(void* watch, const uint8_t* packet);
  // The programme asked for (its number, or -1 and its service's name) is
  // certainly not in the stream: a complete PAT (and for a name, the SDT)
  // has come without it.
  bool Missing(int32_t number, const std::string& serviceName);

 private:
  std::mutex Lock;
  PsiReader* Tables;
};

class Recovery;
class LiveWatch;

// Who else is told what the capture loop sees; each may be null.
struct CaptureWatchers {
  TableWatch* Tables = nullptr;  // asked whether the programme asked for is missing
  Tr101290Capture* Measures = nullptr;  // told the checker's findings
  WholeFile* JsonLines = nullptr;       // a JSON object per status and per event
  Recovery* Retunes = nullptr;  // told each sample's lock; re-tunes when the signal is lost
  LiveWatch* Live = nullptr;    // the alarms and the metrics, at each sample
};

// Polls the status once a second and the stop conditions every 100 ms,
// until the time is over (never for 0 seconds), a stop is asked for, the
// stream ends, no data has come for the receive timeout or the output
// fails, or the programme asked for is missing (watchers.Tables: null when
// none is asked for). Each status goes to the report as a line, and to the
// JSON lines as an object; so does each event of the log as it comes (one
// per kind and second, from the helper, and the losses of the lock).
CaptureEnd Capture(const PluginApi& plugin, const ProbeOptions& options,
                   StreamEndedFunction streamEnded, const CaptureWatchers& watchers,
                   CaptureFacts* facts);

// After the stop: the events still held, every one.
void FinishEventLog(const CaptureWatchers& watchers, CaptureFacts* facts);

// The lock state the plug-in reports now.
LockState LockNow(const PluginApi& plugin);

// After the tune: polls the status until it says locked, the timeout has
// passed or a stop is asked for (Ctrl-C); a line a second meanwhile, unless
// quiet (a re-tune, which the capture's status lines and its event tell).
// waited: the seconds it took.
enum class LockWait { Locked, TimedOut, Stopped };
enum class LockWaitLines { Shown, Quiet };
LockWait WaitForLock(const PluginApi& plugin, double timeout, double* waited,
                     LockWaitLines lines = LockWaitLines::Shown);
