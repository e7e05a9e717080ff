// The Prometheus text format as the probe writes it: one family at a time,
// escaped labels, values as Prometheus reads them, names it takes.
#include "tools/probe/report/metrics_text.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(MetricsText, FamiliesWithTheirHelpTypeAndSamples) {
  MetricsText text;
  // Family opens a family and writes its HELP and TYPE lines; the samples that follow belong to it
  // until the next Family call. The order of the calls is therefore the order of the text.
  ASSERT_TRUE(text.Family("probe_packets_total", MetricType::Counter, "Packets received."));
  text.Sample(uint64_t{12345});
  ASSERT_TRUE(text.Family("probe_alarm", MetricType::Gauge, "An alarm: 1 raised, 0 clear."));
  text.Sample({{"name", "no_lock"}}, 1.0);
  text.Sample({{"name", "no_data"}, {"priority", "1"}}, 0.0);
  EXPECT_EQ(text.Text(),
            "# HELP probe_packets_total Packets received.\n"
            "# TYPE probe_packets_total counter\n"
            "probe_packets_total 12345\n"
            "# HELP probe_alarm An alarm: 1 raised, 0 clear.\n"
            "# TYPE probe_alarm gauge\n"
            "probe_alarm{name=\"no_lock\"} 1\n"
            "probe_alarm{name=\"no_data\",priority=\"1\"} 0\n");
}

// A raw line feed would split a line in two, so it is escaped in both places, as is the backslash
// that marks an escape. In a label value the quote is escaped too, because it would end the value.
TEST(MetricsText, OutsideTextsAreEscaped) {
  MetricsText text;
  ASSERT_TRUE(text.Family("probe_info", MetricType::Gauge, "A help with \\ and\na line feed."));
  text.Sample({{"device", "Tuner \"A\" \\ 2\nsecond line"}}, 1.0);
  EXPECT_EQ(text.Text(),
            "# HELP probe_info A help with \\\\ and\\na line feed.\n"
            "# TYPE probe_info gauge\n"
            "probe_info{device=\"Tuner \\\"A\\\" \\\\ 2\\nsecond line\"} 1\n");
}

struct NameCase {
  const char* Name;
  MetricType Type;
  bool Taken;
};

class MetricNames : public ::testing::TestWithParam<NameCase> {};

// A name Prometheus refuses, or a counter without _total (or a gauge with
// it), leaves the family out with its samples.
TEST_P(MetricNames, AreTakenOnlyWhenValid) {
  const NameCase& c = GetParam();
  MetricsText text;
  EXPECT_EQ(text.Family(c.Name, c.Type, "help"), c.Taken) << c.Name;
  // Sample is called even after Family refused the name and must then write nothing, so a caller
  // can ignore the result without leaving samples that have no family.
  text.Sample(1.0);
  EXPECT_EQ(text.Text().empty(), !c.Taken) << c.Name;
}

// A colon is allowed in a metric name; a hyphen, a leading digit and an empty name are not. The
// first four rows vary only the type and the _total ending, each way round.
INSTANTIATE_TEST_SUITE_P(
    Names, MetricNames,
    ::testing::Values(NameCase{"probe_bytes_total", MetricType::Counter, true},
                      NameCase{"probe_bytes", MetricType::Counter, false},
                      NameCase{"probe_locked", MetricType::Gauge, true},
                      NameCase{"probe_locked_total", MetricType::Gauge, false},
                      NameCase{"ns:probe_locked", MetricType::Gauge, true},
                      NameCase{"9probe", MetricType::Gauge, false},
                      NameCase{"probe-locked", MetricType::Gauge, false},
                      NameCase{"", MetricType::Gauge, false}));

TEST(MetricsText, ALabelWithABadNameIsLeftOut) {
  MetricsText text;
  ASSERT_TRUE(text.Family("probe_locked", MetricType::Gauge, "h"));
  // Only the label is lost: the sample stays, with its other label and no stray comma.
  text.Sample({{"bad-name", "x"}, {"good", "y"}}, 1.0);
  // Cuts out the last line. The backward search starts at size - 2 to pass over the line feed that
  // ends the text, and the + 1 steps onto the first character of the line.
  EXPECT_EQ(text.Text().substr(text.Text().rfind('\n', text.Text().size() - 2) + 1),
            "probe_locked{good=\"y\"} 1\n");
}

struct ValueCase {
  double Value;
  const char* Text;
};

class MetricValues : public ::testing::TestWithParam<ValueCase> {};

TEST_P(MetricValues, ReadAsPrometheusReadsThem) {
  EXPECT_EQ(MetricValue(GetParam().Value), GetParam().Text);
}

// A value must read back as the same double without needless digits: 0.3 - 0.1 falls just short of
// 0.2 and has to show it, while 0.1 must not become 0.10000000000000001. The infinities and NaN
// have Prometheus's spelling, where printf would write inf and nan.
INSTANTIATE_TEST_SUITE_P(
    Values, MetricValues,
    ::testing::Values(ValueCase{0, "0"}, ValueCase{1, "1"}, ValueCase{0.1, "0.1"},
                      ValueCase{-2.5, "-2.5"}, ValueCase{12500000, "12500000"},
                      ValueCase{1.7976931348623157e308, "1.7976931348623157e+308"},
                      ValueCase{1e-7, "1e-07"}, ValueCase{0.3 - 0.1, "0.19999999999999998"},
                      ValueCase{std::numeric_limits<double>::infinity(), "+Inf"},
                      ValueCase{-std::numeric_limits<double>::infinity(), "-Inf"},
                      ValueCase{std::numeric_limits<double>::quiet_NaN(), "NaN"}));

TEST(MetricsText, CountersKeepEveryUnit) {
  MetricsText text;
  ASSERT_TRUE(text.Family("probe_bytes_total", MetricType::Counter, "h"));
  // This is 2^64 - 1. A double holds every whole number only up to 2^53, so a count passed through
  // one would come out as 18446744073709551616.
  text.Sample(std::numeric_limits<uint64_t>::max());
  EXPECT_NE(text.Text().find("probe_bytes_total 18446744073709551615\n"), std::string::npos);
}

TEST(MetricsText, PlugInTextsBecomeUtf8) {
  // A byte from 80 upwards becomes two: E9 gives C0 | (E9 >> 6) = C3 and 80 | (E9 & 3F) = A9.
  // Plain ASCII stays as it is.
  EXPECT_EQ(Latin1ToUtf8("Tuner \xe9t\xe9"), "Tuner \xc3\xa9t\xc3\xa9");
  EXPECT_EQ(Latin1ToUtf8("plain"), "plain");
}

}  // namespace
