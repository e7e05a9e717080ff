// The TR 101 290 results in the probe's reports: --fail-on's words, the
// failure text, the summary block and the JSON fields.
#include <gtest/gtest.h>

#include "tools/probe/helper/wall_clock.h"
#include "tools/probe/report/probe_json.h"
#include "tools/probe/report/probe_report.h"
#include "tools/probe/report/tr101290_report.h"

namespace {

// Results in which just the given indicators fired, all with the same times, 1.5 s and 2.25 s,
// which the JSON test expects back as 1.500000 and 2.250000. The clock and variable-rate fields
// keep their defaults until a test sets them.
Tr101290Results Fired(std::initializer_list<std::pair<Tr101290, uint64_t>> counts) {
  Tr101290Results results;
  for (const auto& [indicator, count] : counts) {
    Tr101290Tally& tally = results.Tallies[static_cast<size_t>(indicator)];
    tally.Count = count;
    tally.FirstSeconds = 1.5;
    tally.LastSeconds = 2.25;
    // Only an interval indicator has a longest gap. That is why the JSON test expects 0.750000 for
    // PAT_error but null for CRC_error.
    if (Tr101290IsInterval(indicator)) tally.LongestSeconds = 0.75;
  }
  return results;
}

TEST(Tr101290ReportTest, FailOnTakesPrioritiesAndNames) {
  const Tr101290Results results =
      Fired({{Tr101290::PatError, 3}, {Tr101290::PtsError, 1}, {Tr101290::SdtError, 2}});
  // A priority word takes in the priorities above it: p2 yields PAT_error and PTS_error but leaves
  // out SDT_error, which is of the third. A name takes that indicator alone, and one that did not
  // fire gives an empty text though the word is valid. Names must match in case, and an empty
  // word, even after a last comma, is refused.
  const struct {
    const char* Words;
    bool Valid;
    const char* Failures;
  } cases[] = {
      {"p1", true, "PAT_error 3"},
      {"p2", true, "PAT_error 3, PTS_error 1"},
      {"SDT_error", true, "SDT_error 2"},
      {"CRC_error,PTS_error", true, "PTS_error 1"},
      {"CRC_error", true, ""},
      {"p3", true, "PAT_error 3, PTS_error 1, SDT_error 2"},
      {"p4", false, ""},
      {"pat_error", false, ""},
      {"PAT_error,", false, ""},
      {"", false, ""},
  };
  for (const auto& c : cases) {
    Tr101290FailOn failOn;
    EXPECT_EQ(ParseTr101290FailOn(c.Words, &failOn), c.Valid) << c.Words;
    // After a refused word failOn is not used; the empty Failures of those rows is only a filler.
    if (c.Valid) {
      EXPECT_EQ(Tr101290Failures(results, failOn), c.Failures) << c.Words;
    }
  }
}

std::string Printed(const Tr101290Results& results) {
  char buffer[1024] = {};
  // The size leaves out the buffer's last byte, which stays zero from the initializer, so the text
  // returned is terminated even if the output fills the rest.
  FILE* out = fmemopen(buffer, sizeof buffer - 1, "w");
  PrintTr101290(out, results);
  // The stream may still hold the text; closing it writes it out, so this has to come before
  // buffer is read.
  fclose(out);
  return buffer;
}

TEST(Tr101290ReportTest, SummaryListsWhatFiredByPriority) {
  // SdtError is given ahead of ContinuityCountError but is printed after it, since the lines go by
  // priority. Once anything has fired, a priority without errors gets its own line saying none.
  Tr101290Results results = Fired({{Tr101290::PatError, 3}, {Tr101290::SdtError, 2},
                                   {Tr101290::ContinuityCountError, 1}});
  results.PcrClock = true;
  EXPECT_EQ(Printed(results),
            "  TR 101 290:        on the PCR clock\n"
            "    First priority:  PAT_error 3, Continuity_count_error 1\n"
            "    Second priority: none\n"
            "    Third priority:  SDT_error 2\n");
  // With nothing fired at all, one line replaces the three, and PcrClock left unset gives the time
  // of arrival as the clock.
  EXPECT_EQ(Printed(Tr101290Results()),
            "  TR 101 290:        no errors of any priority (on the time of arrival)\n");
}

TEST(Tr101290ReportTest, JsonHasEveryIndicatorAndTheClock) {
  Tr101290Results results = Fired({{Tr101290::PatError, 3}, {Tr101290::CrcError, 1}});
  // PID 0x101 is written in decimal, as 257, in the JSON below.
  results.Scrambled.push_back({0x101, 7, true});
  const std::string json = Tr101290JsonFields(results).Text();
  EXPECT_NE(json.find("\"PAT_error\":{\"priority\":1,\"count\":3,\"first_s\":1.500000,"
                      "\"last_s\":2.250000,\"longest_s\":0.750000}"),
            std::string::npos);
  EXPECT_NE(json.find("\"CRC_error\":{\"priority\":2,\"count\":1,\"first_s\":1.500000,"
                      "\"last_s\":2.250000,\"longest_s\":null}"),
            std::string::npos);
  // An indicator that never fired still has its object, with a count of 0 and null for its times,
  // so a reader finds the same keys in every report.
  EXPECT_NE(json.find("\"Unreferenced_PID\":{\"priority\":3,\"count\":0,\"first_s\":null,"
                      "\"last_s\":null,\"longest_s\":null}"),
            std::string::npos);
  EXPECT_NE(json.find("\"tr101290_clock\":\"arrival\""), std::string::npos);
  EXPECT_NE(json.find("\"scrambled_pids\":[{\"pid\":257,\"packets\":7,\"scrambled_now\":true}]"),
            std::string::npos);
}

TEST(Tr101290ReportTest, AnEventLineOncePerIndicatorAndSecond) {
  Tr101290Events events;
  // The seconds are whole ones of the stream's time, not a distance between firings: 1.2 and 1.9
  // both fall in second 1, so the later is dropped, while 2.0 passes only 0.1 s after that. The
  // PMT_error at 1.9 passes because each indicator is judged by itself.
  EXPECT_TRUE(events.Take(Tr101290::PatError, 1.2));
  EXPECT_FALSE(events.Take(Tr101290::PatError, 1.9));
  EXPECT_TRUE(events.Take(Tr101290::PmtError, 1.9));
  EXPECT_TRUE(events.Take(Tr101290::PatError, 2.0));
  // As the probe's other event lines: the time of day is the start's plus
  // the seconds (here into the next second but one).
  const int64_t started = 1720000000900LL;
  EXPECT_EQ(Tr101290EventLine(Tr101290::PatError, 1.25, started),
            "Event:     1.25 s  " + ClockTime(started + 1250) +
                "  TR 101 290 PAT_error (first priority)");
  EXPECT_EQ(Tr101290EventLine(Tr101290::PcrRepetitionError, 12.5, started),
            "Event:     12.50 s  " + ClockTime(started + 12500) +
                "  TR 101 290 PCR_repetition_error (second priority)");
}

// A firing is an event of the log like the others: the same line on the
// console, and an object of the JSON's list that names it.
TEST(Tr101290EventsTest, AFiringIsAnEventOfTheLog) {
  const int64_t started = 1720000000900LL;
  const CaptureEvent event = Tr101290Event(Tr101290::SdtError, 3.5);
  // Checks that the two ways to the line agree; its exact wording is pinned by the test of
  // Tr101290EventLine above.
  EXPECT_EQ(FormatEventLine(event, started), Tr101290EventLine(Tr101290::SdtError, 3.5, started));
  const std::string json = JsonEvent(event, started);
  for (const char* field : {"\"event\":\"TR 101 290\"", "\"indicator\":\"SDT_error\"",
                            "\"priority\":3", "\"elapsed_s\":3.500", "\"count\":1"}) {
    EXPECT_NE(json.find(field), std::string::npos) << field << " in " << json;
  }
}

// On a variable rate PCR_accuracy is not measured: its count is null in
// the JSON with the reason, left out of the summary's lines and of what
// fails the run, and the summary says why.
TEST(Tr101290ReportTest, AVariableRateLeavesPcrAccuracyUnmeasured) {
  // PCR_accuracy_error gets a count of 4 on purpose: it must stay out of the reports because of
  // VariableRate, not because there was nothing to show.
  Tr101290Results results = Fired({{Tr101290::PcrAccuracyError, 4}, {Tr101290::PtsError, 1}});
  results.PcrClock = true;
  results.VariableRate = true;
  results.VariableRateSeconds = 1.5;
  // A fraction: the summary prints it as 84 %, the JSON as 0.8400.
  results.RateSwing = 0.84;
  EXPECT_EQ(Printed(results),
            "  TR 101 290:        on the PCR clock\n"
            "    First priority:  none\n"
            "    Second priority: PTS_error 1\n"
            "    Third priority:  none\n"
            "    Variable rate:   from 1.50 s, the rate swung by 84 %: PCR_accuracy_error not "
            "measured\n");
  const std::string json = Tr101290JsonFields(results).Text();
  for (const char* field :
       {"\"PCR_accuracy_error\":{\"priority\":2,\"count\":null,\"not_measured\":\"variable-rate "
        "stream\",\"first_s\":null,\"last_s\":null,\"longest_s\":null}",
        "\"variable_rate\":true", "\"variable_rate_from_s\":1.500000", "\"rate_swing\":0.8400"}) {
    EXPECT_NE(json.find(field), std::string::npos) << field << " in " << json;
  }
  Tr101290FailOn failOn;
  ASSERT_TRUE(ParseTr101290FailOn("p2", &failOn));
  // p2 covers PCR_accuracy_error as well, so only the variable rate keeps its count from failing
  // the run.
  EXPECT_EQ(Tr101290Failures(results, failOn), "PTS_error 1");
  // The count was hidden, not erased: with the flag cleared the same results fail on it again.
  results.VariableRate = false;
  EXPECT_EQ(Tr101290Failures(results, failOn), "PCR_accuracy_error 4, PTS_error 1");
  // VariableRateSeconds still holds 1.5 here, so the null shows that the flag decides whether the
  // moment is reported.
  EXPECT_NE(Tr101290JsonFields(results).Text().find("\"variable_rate_from_s\":null"), std::string::npos);
}

// The moment the rate is found to vary is an event of the log too.
TEST(Tr101290EventsTest, AVariableRateIsAnEventOfTheLog) {
  const int64_t started = 1720000000900LL;
  const CaptureEvent event = VariableRateEvent(1.5);
  // The line has the form of an indicator's event line, with the time of day again the start plus
  // the elapsed 1500 ms, but it names no priority.
  EXPECT_EQ(FormatEventLine(event, started),
            "Event:     1.50 s  " + ClockTime(started + 1500) +
                "  variable-rate stream: TR 101 290 PCR_accuracy_error not measured");
  const std::string json = JsonEvent(event, started);
  EXPECT_NE(json.find("\"event\":\"variable rate\""), std::string::npos) << json;
}

}  // namespace
