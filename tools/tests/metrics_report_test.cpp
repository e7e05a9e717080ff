/*
 * Checks the frequency read from a tuner's text, and the figures of a run as two reports give
 * them: the JSON summary and the metrics text that a scrape reads. The tests fill in a run's facts
 * or a bare set of live figures, turn them into one string and search it for the expected pieces.
 * A finished run goes through FinalFigures before MetricsExposition, while JsonSummary takes the
 * same facts directly, so the two texts can be compared count by count.
 */
#include "tools/probe/report/metrics_report.h"

#include <gtest/gtest.h>

#include <string>

#include "tools/probe/report/probe_json.h"

namespace {

struct FrequencyCase {
  const char* Tuned;
  uint64_t Hertz;
};

TEST(TunedFrequency, FromTheStartOfTheTunersText) {
  // Zero stands for a text without a usable frequency. Otherwise the number is scaled by its unit:
  // 575250 kHz is 575250 * 1000 = 575250000 Hz. The GHz row would come to about 1e20 Hz, more than
  // the 1.8e19 a uint64_t can hold.
  const FrequencyCase cases[] = {
      {"11954MHz, H/L, SR: 27500KS", 11954000000ull},
      {"474.000MHz, BW: 8MHz", 474000000ull},
      {"330.000 MHz, SR: 6900 KS", 330000000ull},
      {"575250 kHz", 575250000ull},
      {"", 0},
      {"MHz 474", 0},
      {"474", 0},            // no unit: not guessed
      {"1.2.3MHz", 0},
      {"99999999999GHz", 0},  // no tuner's
  };
  for (const FrequencyCase& row : cases) {
    EXPECT_EQ(TunedFrequencyHertz(row.Tuned), row.Hertz) << row.Tuned;
  }
}

// A run's facts with a distinct value in every counter, so that a counter
// shown under another's name cannot go unnoticed.
RunFacts CountedFacts() {
  RunFacts facts;
  facts.Captured = true;
  facts.StartedMs = 1700000000000;
  facts.Stream = std::make_unique<ProbeStreamFigures>();
  StreamTotals& totals = facts.Stream->Totals;
  totals.Packets = 1001;
  // A transport-stream packet has 188 bytes, so 1001 packets give the 188188 bytes expected in
  // both reports.
  totals.Bytes = 1001 * 188;
  totals.ContinuityErrors = 3;
  totals.StampedPackets = 1001;
  totals.StampsMissing = 5;
  totals.DuplicatePackets = 7;
  totals.StampsOutOfOrder = 11;
  totals.SyncLosses = 13;
  totals.SyncByteErrors = 17;
  totals.TransportErrors = 19;
  facts.Delivery.GapCount = 23;
  // 29 packets make 5452 bytes, which cannot be mistaken for the 188188 received.
  facts.Writer.WrittenBytes = 29 * 188;
  facts.Writer.FilesStarted = 31;
  // The divisor of the bitrate: 188188 / 2 is 94094 bytes per second, or 752752 bits per second,
  // which the JSON rounds to 0.7528 Mbit/s.
  facts.Timing.WallSeconds = 2;
  facts.HaveTr101290 = true;
  // The count tells which tally a line came from: 102 has to stand beside the indicator at index
  // 2, and 117 beside the one at index 17.
  for (size_t i = 0; i < kTr101290Count; ++i) facts.Tr101290.Tallies[i].Count = 100 + i;
  return facts;
}

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(MetricsReport, TheFinalFiguresAreTheJsonsCounts) {
  const RunFacts facts = CountedFacts();
  const std::string json = JsonSummary(facts);
  const std::string metrics = MetricsExposition(FinalFigures(LiveIdentity{}, facts));
  const struct {
    const char* Json;
    const char* Metric;
    const char* Value;
  } pairs[] = {
      {"\"packets\":", "packets_total ", "1001"},
      {"\"continuity_errors\":", "continuity_errors_total ", "3"},
      {"\"missing\":", "lost_packets_total ", "5"},
      {"\"duplicate_packets\":", "duplicate_packets_total ", "7"},
      {"\"out_of_order\":", "out_of_order_packets_total ", "11"},
      {"\"sync_losses\":", "sync_losses_total ", "13"},
      {"\"sync_byte_errors\":", "sync_byte_errors_total ", "17"},
      {"\"transport_errors\":", "transport_errors_total ", "19"},
      {"\"count\":", "data_gaps_total ", "23"},
      {"\"written_bytes\":", "written_bytes_total ", "5452"},
      {"\"bytes\":", "bytes_total ", "188188"},
  };
  for (const auto& pair : pairs) {
    EXPECT_TRUE(Has(json, std::string(pair.Json) + pair.Value)) << pair.Json << pair.Value;
    // The line feeds on both sides pin a whole line, so that a value of 3 does not match the start
    // of 31.
    EXPECT_TRUE(Has(metrics, "\n" PROBE_METRIC_PREFIX + std::string(pair.Metric) + pair.Value +
                                 "\n"))
        << pair.Metric << pair.Value;
  }
  // The summary's bitrate: 188188 bytes in 2 s.
  EXPECT_TRUE(Has(json, "\"bitrate_mbps\":0.7528"));
  EXPECT_TRUE(Has(metrics, "\n" PROBE_METRIC_PREFIX "bitrate_bytes_per_second 94094\n"));
  EXPECT_TRUE(Has(metrics, "{indicator=\"PAT_error\",priority=\"1\"} 102\n"));
  EXPECT_TRUE(Has(metrics, "{indicator=\"Unreferenced_PID\",priority=\"3\"} 117\n"));
}

TEST(MetricsReport, EveryCounterAndIndicatorFromTheFirstScrape) {
  const std::string metrics = MetricsExposition(LiveFigures{});
  size_t indicators = 0;
  // The opening brace keeps the HELP and TYPE lines, which carry the bare name, out of the count.
  // Going on from at + 1 finds the next sample instead of the same one again.
  for (size_t at = metrics.find("tr101290_errors_total{"); at != std::string::npos;
       at = metrics.find("tr101290_errors_total{", at + 1)) {
    ++indicators;
  }
  EXPECT_EQ(indicators, kTr101290Count);
  for (size_t i = 0; i < kAlarmCount; ++i) {
    // A counter that first appears at 1 shows Prometheus no increase, so each alarm needs its
    // series at 0 before it is first raised.
    const std::string name = AlarmName(static_cast<Alarm>(i));
    EXPECT_TRUE(Has(metrics, "alarm{name=\"" + name + "\"} 0\n")) << name;
    EXPECT_TRUE(Has(metrics, "alarms_raised_total{name=\"" + name + "\"} 0\n")) << name;
  }
  EXPECT_TRUE(Has(metrics, "\n" PROBE_METRIC_PREFIX "locked 0\n"));
  EXPECT_TRUE(Has(metrics, "\n" PROBE_METRIC_PREFIX "capture_running 0\n"));
  // Figures nobody gave are left out rather than made up.
  EXPECT_FALSE(Has(metrics, "snr_decibels"));
  EXPECT_FALSE(Has(metrics, "signal_strength_ratio"));
  EXPECT_FALSE(Has(metrics, "capture_start_time_seconds"));
  // No device yet: its info series comes once, with its labels.
  EXPECT_FALSE(Has(metrics, "_info"));
  EXPECT_EQ(metrics.back(), '\n');
}

TEST(MetricsReport, InfoNamesTheDeviceInUtf8) {
  LiveFigures figures;
  figures.Identity.PluginVersion = "1.2.0.0";
  // The name holds both kinds of character that need work: quotes, which are escaped within a
  // label, and the Latin-1 byte E9, which becomes C3 A9 in UTF-8.
  figures.Identity.Device = "Tuner \"A\" \xE9t\xE9";
  figures.Identity.DeviceId = 3;
  figures.Identity.Tuned = "474.000MHz, BW: 8MHz";
  figures.Identity.FrequencyHertz = 474000000;
  const std::string metrics = MetricsExposition(figures);
  EXPECT_TRUE(Has(metrics, PROBE_METRIC_PREFIX
                  "info{version=\"1.2.0.0\",device=\"Tuner \\\"A\\\" \xC3\xA9t\xC3\xA9\","
                  "device_id=\"3\",tuned=\"474.000MHz, BW: 8MHz\",frequency_hertz=\"474000000\"} 1\n"))
      << metrics;
}

}  // namespace
