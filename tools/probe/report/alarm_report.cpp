/*
 * Puts alarms into words and JSON, both for a single change as it comes and for the log of the
 * whole run. Alarm times are seconds on the capture's clock; the wall-clock times shown beside
 * them are worked out from the start time the caller passes, so every call for one run needs the
 * same startedMs.
 */
#include "tools/probe/report/alarm_report.h"

#include <inttypes.h>

#include "tools/probe/helper/wall_clock.h"

namespace {

// Seconds become whole milliseconds, the rest cut off: a start of 1000000 and 13.5 s give 1013500.
int64_t MomentMs(int64_t startedMs, double seconds) {
  return startedMs + static_cast<int64_t>(seconds * 1000);
}

std::string Quoted(const char* text) { return JsonQuoted(text, HighBytes::Utf8); }

std::string TimeOrNull(int64_t startedMs, double seconds) {
  // A moment that IsoTime gives no text for becomes a bare null, not an empty string.
  const std::string iso = IsoTime(MomentMs(startedMs, seconds));
  return iso.empty() ? "null" : Quoted(iso.c_str());
}

}  // namespace

std::string FormatAlarmLine(const AlarmChange& alarm, int64_t startedMs) {
  char line[160];
  const std::string clock = ClockTime(MomentMs(startedMs, alarm.Seconds));
  // A negative RaisedFor marks a raise. Zero is already a clear, of an alarm that lasted no time.
  if (alarm.RaisedFor < 0) {
    snprintf(line, sizeof line, "Alarm:     %s raised at %.2f s (%s)", AlarmName(alarm.Which),
             alarm.Seconds, clock.c_str());
  } else {
    snprintf(line, sizeof line, "Alarm:     %s cleared after %.1f s, at %.2f s (%s)",
             AlarmName(alarm.Which), alarm.RaisedFor, alarm.Seconds, clock.c_str());
  }
  return line;
}

std::string JsonAlarm(const AlarmChange& alarm, int64_t startedMs) {
  JsonObject fields;
  fields.Add("alarm", Quoted(AlarmName(alarm.Which)));
  fields.Add("state", Quoted(alarm.RaisedFor < 0 ? "raised" : "cleared"));
  fields.Add("elapsed_s", JsonNumber(alarm.Seconds, "%.3f"));
  fields.Add("time", TimeOrNull(startedMs, alarm.Seconds));
  // Only a clear carries "raised_s"; on a raise the key is absent, not null.
  if (alarm.RaisedFor >= 0) fields.Add("raised_s", JsonNumber(alarm.RaisedFor, "%.3f"));
  return fields.Text();
}

void PrintAlarms(FILE* out, const AlarmLog& alarms) {
  std::string counts;
  std::string now;
  for (size_t i = 0; i < kAlarmCount; ++i) {
    const char* name = AlarmName(static_cast<Alarm>(i));
    if (alarms.RaisedCount[i] != 0) {
      // The std::string in the middle is needed: two plain character pointers cannot be added.
      counts += (counts.empty() ? "" : ", ") + std::string(name) + " " +
                std::to_string(alarms.RaisedCount[i]);
    }
    if (alarms.Raised[i]) now += (now.empty() ? "" : ", ") + std::string(name);
  }
  // Without a raise in the counts the whole line is left out, whatever the alarms still raised.
  if (counts.empty()) return;
  fprintf(out, "  Alarms raised:     %s", counts.c_str());
  if (!now.empty()) fprintf(out, "; raised at the end: %s", now.c_str());
  fprintf(out, "\n");
}

void AddAlarmJsonFields(const AlarmLog& alarms, int64_t startedMs, JsonObject* fields) {
  JsonList list;
  for (const AlarmRecord& record : alarms.Last) {
    JsonObject alarm;
    alarm.Add("name", Quoted(AlarmName(record.Which)));
    alarm.Add("raised_at_s", JsonNumber(record.RaisedAt, "%.3f"));
    alarm.Add("raised_time", TimeOrNull(startedMs, record.RaisedAt));
    // A negative ClearedAt means no clear was recorded; both cleared fields are then null, so each
    // entry has the same keys.
    const bool cleared = record.ClearedAt >= 0;
    alarm.Add("cleared_at_s", cleared ? JsonNumber(record.ClearedAt, "%.3f") : "null");
    alarm.Add("cleared_time", cleared ? TimeOrNull(startedMs, record.ClearedAt) : "null");
    list.Add(alarm.Text());
  }
  fields->Add("alarms", list.Text());
  JsonObject counts;
  JsonList now;
  for (size_t i = 0; i < kAlarmCount; ++i) {
    const char* name = AlarmName(static_cast<Alarm>(i));
    // Every alarm gets its key here, even at 0, unlike in the summary's line, so readers find a
    // fixed set of names.
    counts.Add(name, JsonUnsigned(alarms.RaisedCount[i]));
    if (alarms.Raised[i]) now.Add(Quoted(name));
  }
  fields->Add("alarm_counts", counts.Text());
  fields->Add("alarms_raised_now", now.Text());
}
