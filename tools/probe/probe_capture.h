// The probe's capture loop: from Quorvel_Start to the moment the capture
// should stop, a status line once a second.
#pragma once

#include "tools/probe/driver_peek.h"
#include "tools/probe/plugin_api.h"
#include "tools/probe/probe_options.h"
#include "tools/probe/probe_report.h"
#include "tools/probe/report_file.h"

// Polls the status once a second and the stop conditions every 100 ms,
// until the time is over (never for 0 seconds), a stop is asked for, the
// stream ends or the output fails. Each status goes to the report as a
// line, and to jsonLines (when not null) as a JSON object.
CaptureEnd Capture(const PluginApi& plugin, const ProbeOptions& options,
                   StreamEndedFunction streamEnded, ReportFile* jsonLines, RunFacts* facts);
