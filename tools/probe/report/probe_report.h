// What the probe prints while capturing and at the end.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <string>

#include "tools/probe/helper/capture_events.h"
#include "tools/probe/helper/probe_helper.h"
#include "tools/probe/helper/status_figures.h"
#include "tools/probe/record/run_facts.h"
#include "tools/probe/report/files_report.h"

// The capability flags of the description in words, e.g. "satellite tuner,
// DiSEqC switch inputs 1-4".
std::string DescribeFlags(int32_t flags);

// The summary of a capture (facts.Stream holds its figures), from its
// start to its end on the wall clock.
void PrintSummary(FILE* out, const RunFacts& facts);

// An event of the log in words: "continuity error, PID 0x0101, 3 times",
// "5 packets lost", "data gap of 1.20 s".
std::string DescribeEvent(const CaptureEvent& event);
// "Event:       1.52 s  14:03:07  continuity error, PID 0x0101"
std::string FormatEventLine(const CaptureEvent& event, int64_t startedMs);

// The kinds of damage the stream shows, e.g. "packets lost, continuity
// errors"; empty when it arrived whole (or nothing arrived).
std::string StreamDamage(const ProbeStreamFigures& stream, const ProbeOutputState& writer);
// What happened to an intact stream on its way, e.g. "data gaps: 1, lock
// lost: 1, re-tunes: 1, blocks after stop: 3"; empty when nothing did.
std::string CaptureNotes(const ProbeStreamFigures& stream, const ProbeDeliveryTiming& delivery,
                         const LockTracker& lock, const RetuneLog& retunes);
// "no lock", "no data".
const char* RetuneCauseWords(RetuneCause cause);
