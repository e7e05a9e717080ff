// The TR 101 290 measurements in what the probe says: the summary's block,
// the JSON fields, the live events, and the indicators a run fails on
// (--fail-on). Pure: from a copy of the monitor's results.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "tools/probe/helper/capture_events.h"
#include "tools/probe/record/tr101290_results.h"
#include "tools/probe/report/json_text.h"
#include "tools/ts/tr101290.h"

// The indicators that fail the run when they fire.
struct Tr101290FailOn {
  bool Indicators[kTr101290Count] = {};
  bool Any() const;
};

// "p1" (the first priority), "p2" (the first and the second), or a list of
// indicator names separated by commas; false when a word is neither.
bool ParseTr101290FailOn(const std::string& text, Tr101290FailOn* failOn);
// Those asked for that fired, with counts: "PAT_error 3, PTS_error 1";
// empty when none did.
std::string Tr101290Failures(const Tr101290Results& results, const Tr101290FailOn& failOn);

// The summary's block: one line per priority, listing the indicators that
// fired with their counts; one line when none did.
void PrintTr101290(FILE* out, const Tr101290Results& results);
// "tr101290":{...},"tr101290_clock":"PCR","scrambled_pids":[...]
JsonObject Tr101290JsonFields(const Tr101290Results& results);

// Live: the first time each indicator fires in a second makes a line; the
// others in that second are counted into it.
class Tr101290Events {
 public:
  // True when this occurrence is the first of its indicator in its second.
  bool Take(Tr101290 indicator, double seconds);

 private:
  int64_t Second[kTr101290Count] = {-1, -1, -1, -1, -1, -1, -1, -1, -1,
                                    -1, -1, -1, -1, -1, -1, -1, -1, -1};
};
// "Event:     1.25 s  14:03:07  TR 101 290 PAT_error (first priority)", as
// the probe's other event lines: seconds from the capture's start, which was
// startedMs on the wall clock.
std::string Tr101290EventLine(Tr101290 indicator, double seconds, int64_t startedMs);
// "TR 101 290 PAT_error (first priority)": the event's words.
std::string Tr101290EventWords(Tr101290 indicator);
// The firing as an event of the log, in order with the others.
CaptureEvent Tr101290Event(Tr101290 indicator, double seconds);
// The moment the rate was found to vary, as an event of the log.
CaptureEvent VariableRateEvent(double seconds);
// Its words, the same in the summary.
extern const char* const kVariableRateWords;
