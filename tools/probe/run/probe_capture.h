// The probe's capture loop: from Quorvel_Start to the moment the capture
// should stop, a status line once a second.
#pragma once

#include "tools/probe/report/probe_report.h"
#include "tools/probe/report/report_file.h"
#include "tools/probe/run/driver_peek.h"
#include "tools/probe/run/plugin_api.h"
#include "tools/probe/run/probe_options.h"

// Polls the status once a second and the stop conditions every 100 ms,
// until the time is over (never for 0 seconds), a stop is asked for, the
// stream ends, no data has come for the receive timeout or the output
// fails. Each status goes to the report as a line, and to jsonLines (when
// not null) as a JSON object; so does each event of the log as it comes
// (one per kind and second, from the helper, and the losses of the lock).
CaptureEnd Capture(const PluginApi& plugin, const ProbeOptions& options,
                   StreamEndedFunction streamEnded, ReportFile* jsonLines, RunFacts* facts);

// After the stop: the events still held, every one.
void FinishEventLog(ReportFile* jsonLines, RunFacts* facts);

// After the tune: polls the status until it says locked (true, with the
// seconds it took) or the timeout has passed; a line a second meanwhile.
bool WaitForLock(const PluginApi& plugin, double timeout, double* lockedAfter);
