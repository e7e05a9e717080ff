// The alarms as the probe shows them: a line and a JSON object for each
// raise and clear as it comes, the summary's line, and the JSON's
// "alarms" and "alarm_counts".
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <string>

#include "tools/probe/record/alarm_facts.h"
#include "tools/probe/report/json_text.h"

// "Alarm:     no_lock raised at 13.00 s (14:03:21)",
// "Alarm:     no_lock cleared after 12.0 s, at 25.00 s (14:03:33)".
std::string FormatAlarmLine(const AlarmChange& alarm, int64_t startedMs);
// {"alarm":"no_lock","state":"raised","elapsed_s":...}: not an "event"
// object, since the alarms are not lines of the event log.
std::string JsonAlarm(const AlarmChange& alarm, int64_t startedMs);
// "  Alarms:            no_lock 2, no_data 1; raised at the end: no_lock";
// nothing when none was raised.
void PrintAlarms(FILE* out, const AlarmLog& alarms);
// "alarms": the kept raises with their clears; "alarm_counts": the
// raises of each alarm; "alarms_raised_now": those still raised.
void AddAlarmJsonFields(const AlarmLog& alarms, int64_t startedMs, JsonObject* fields);
