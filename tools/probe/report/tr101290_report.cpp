/*
 * Turns a copy of the monitor's results into the summary block, the JSON fields and the fail-on
 * text, and single firings into live lines and log events. Fired picks and words the indicators
 * for both the summary and the fail-on check, so the two agree on what counts as fired. An
 * indicator that was not measured is left out of that text, while the JSON keeps it with a null
 * count. Indicator arrays are indexed by the enum's value, in the order that Tr101290At gives.
 */
#include "tools/probe/report/tr101290_report.h"

#include <math.h>

#include "tools/probe/helper/wall_clock.h"

namespace {

// Indexed by the priority itself, 1 to 3; slot 0 only fills the gap.
const char* const kPriorityWords[4] = {"", "First", "Second", "Third"};

std::string Seconds(double value) { return JsonNumber(value, "%.6f"); }

// "PAT_error 3, PMT_error 1" of the indicators chosen that fired; priority
// 0 chooses by the list, else by the priority.
std::string Fired(const Tr101290Results& results, int priority, const bool* chosen) {
  std::string text;
  for (size_t i = 0; i < kTr101290Count; ++i) {
    const Tr101290 indicator = Tr101290At(i);
    // The list is read only for priority 0, so callers that pass 1 to 3 may give nullptr for it.
    const bool choose = priority == 0 ? chosen[i] : Tr101290Priority(indicator) == priority;
    if (results.Tallies[i].Count == 0 || !choose || !Tr101290Measured(results, indicator)) continue;
    if (!text.empty()) text += ", ";
    text += std::string(Tr101290Name(indicator)) + ' ' + JsonUnsigned(results.Tallies[i].Count);
  }
  return text;
}

std::string IndicatorJson(Tr101290 indicator, const Tr101290Tally& tally, bool measured) {
  const bool seen = tally.Count > 0 && measured;
  // Independent of the count: an interval indicator that never fired still reports its longest
  // interval, and a negative value gives null.
  const bool interval = Tr101290IsInterval(indicator) && tally.LongestSeconds >= 0;
  JsonObject fields;
  fields.Add("priority", JsonSigned(Tr101290Priority(indicator)));
  // Null keeps "not measured" apart from a measured count of 0.
  fields.Add("count", measured ? JsonUnsigned(tally.Count) : "null");
  if (!measured) fields.Add("not_measured", "\"variable-rate stream\"");
  fields.Add("first_s", seen ? Seconds(tally.FirstSeconds) : "null");
  fields.Add("last_s", seen ? Seconds(tally.LastSeconds) : "null");
  fields.Add("longest_s", interval ? Seconds(tally.LongestSeconds) : "null");
  return fields.Text();
}

}  // namespace

bool Tr101290FailOn::Any() const {
  for (const bool on : Indicators) {
    if (on) return true;
  }
  return false;
}

// Choices add up: "p1,PTS_error" marks the first priority and that one indicator. They gather in a
// local copy, so failOn is unchanged when a word is refused.
bool ParseTr101290FailOn(const std::string& text, Tr101290FailOn* failOn) {
  Tr101290FailOn parsed;
  size_t at = 0;
  // With <= a trailing comma still yields a last, empty word, which is looked up as a name instead
  // of being skipped.
  while (at <= text.size()) {
    size_t comma = text.find(',', at);
    if (comma == std::string::npos) comma = text.size();
    const std::string word = text.substr(at, comma - at);
    const int priority = word == "p1" ? 1 : word == "p2" ? 2 : word == "p3" ? 3 : 0;
    Tr101290 indicator;
    if (priority > 0) {
      for (size_t i = 0; i < kTr101290Count; ++i) {
        // Priorities are cumulative: p2 marks those of priority 1 and 2, p3 also those of 3.
        if (Tr101290Priority(Tr101290At(i)) <= priority) parsed.Indicators[i] = true;
      }
    } else if (Tr101290FromName(word.c_str(), &indicator)) {
      parsed.Indicators[static_cast<size_t>(indicator)] = true;
    } else {
      return false;
    }
    at = comma + 1;
  }
  *failOn = parsed;
  return true;
}

std::string Tr101290Failures(const Tr101290Results& results, const Tr101290FailOn& failOn) {
  return Fired(results, 0, failOn.Indicators);
}

void PrintTr101290(FILE* out, const Tr101290Results& results) {
  const char* clock = results.PcrClock ? "on the PCR clock" : "on the time of arrival";
  // Needs one true per indicator: if kTr101290Count grows, entries left out become false and a
  // firing of theirs could be summed up as no errors.
  const bool every[kTr101290Count] = {true, true, true, true, true, true, true, true, true,
                                      true, true, true, true, true, true, true, true, true};
  if (Fired(results, 0, every).empty()) {
    fprintf(out, "  TR 101 290:        no errors of any priority (%s)\n", clock);
  } else {
    fprintf(out, "  TR 101 290:        %s\n", clock);
    for (int priority = 1; priority <= 3; ++priority) {
      const std::string fired = Fired(results, priority, nullptr);
      fprintf(out, "    %-16s %s\n", (std::string(kPriorityWords[priority]) + " priority:").c_str(),
              fired.empty() ? "none" : fired.c_str());
    }
  }
  if (results.VariableRate) {
    // RateSwing is a fraction: 0.25 prints as 25 %.
    fprintf(out, "    Variable rate:   from %.2f s, the rate swung by %.0f %%: PCR_accuracy_error not measured\n",
            results.VariableRateSeconds, results.RateSwing * 100);
  }
}

JsonObject Tr101290JsonFields(const Tr101290Results& results) {
  JsonObject indicators;
  for (size_t i = 0; i < kTr101290Count; ++i) {
    const Tr101290 indicator = Tr101290At(i);
    indicators.Add(Tr101290Name(indicator), IndicatorJson(indicator, results.Tallies[i],
                                                          Tr101290Measured(results, indicator)));
  }
  JsonList scrambled;
  for (const ScrambledPid& pid : results.Scrambled) {
    JsonObject entry;
    entry.Add("pid", JsonUnsigned(pid.Pid));
    entry.Add("packets", JsonUnsigned(pid.Packets));
    entry.Add("scrambled_now", JsonBool(pid.ScrambledNow));
    scrambled.Add(entry.Text());
  }
  JsonObject fields;
  fields.Add("tr101290", indicators.Text());
  fields.Add("tr101290_clock", results.PcrClock ? "\"PCR\"" : "\"arrival\"");
  fields.Add("variable_rate", JsonBool(results.VariableRate));
  fields.Add("variable_rate_from_s", results.VariableRate ? Seconds(results.VariableRateSeconds) : "null");
  fields.Add("rate_swing", JsonNumber(results.RateSwing, "%.4f"));
  fields.Add("scrambled_pids", scrambled.Text());
  return fields;
}

// Each indicator remembers its own last second. Firings at 12.3 and 12.9 both floor to 12, so the
// first returns true and the second false; 13.0 returns true again.
bool Tr101290Events::Take(Tr101290 indicator, double seconds) {
  const int64_t second = static_cast<int64_t>(floor(seconds));
  int64_t& last = Second[static_cast<size_t>(indicator)];
  if (last == second) return false;
  last = second;
  return true;
}

std::string Tr101290EventWords(Tr101290 indicator) {
  char text[120];
  snprintf(text, sizeof text, "TR 101 290 %s (%s priority)", Tr101290Name(indicator),
           Tr101290Priority(indicator) == 1   ? "first"
           : Tr101290Priority(indicator) == 2 ? "second"
                                              : "third");
  return text;
}

CaptureEvent Tr101290Event(Tr101290 indicator, double seconds) {
  CaptureEvent event;
  event.Kind = EventKind::Tr101290Finding;
  event.Seconds = seconds;
  event.Count = 1;
  event.Indicator = static_cast<int32_t>(indicator);
  return event;
}

// The extern declaration in the header gives this constant external linkage; a const pointer at
// namespace scope would otherwise be local to this file.
const char* const kVariableRateWords =
    "variable-rate stream: TR 101 290 PCR_accuracy_error not measured";

CaptureEvent VariableRateEvent(double seconds) {
  CaptureEvent event;
  event.Kind = EventKind::VariableRate;
  event.Seconds = seconds;
  event.Count = 1;
  return event;
}

std::string Tr101290EventLine(Tr101290 indicator, double seconds, int64_t startedMs) {
  char text[200];
  // The offset is cut to whole milliseconds before it is added: 1.25 s puts the clock time 1250 ms
  // after startedMs.
  snprintf(text, sizeof text, "Event:     %.2f s  %s  %s", seconds,
           ClockTime(startedMs + static_cast<int64_t>(seconds * 1000)).c_str(),
           Tr101290EventWords(indicator).c_str());
  return text;
}
