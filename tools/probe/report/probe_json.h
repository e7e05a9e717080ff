// The run's objects in JSON (a status sample, an event of the log, the
// whole run), each one object on one line.
#pragma once

#include <stdint.h>

#include <string>

#include "tools/probe/helper/capture_events.h"
#include "tools/probe/report/json_text.h"

struct RunFacts;
struct StatusSample;

// startedMs: the wall-clock time the elapsed times count from.
std::string JsonSample(const StatusSample& sample, int64_t startedMs);
std::string JsonEvent(const CaptureEvent& event, int64_t startedMs);
std::string JsonSummary(const RunFacts& facts);
