/*
 * Turns one set of live figures into the text of a scrape. MetricsExposition hands the same
 * MetricsText to one function per group of metrics, and each of them begins a family and then adds
 * that family's samples. The order matters, since a sample belongs to the family begun last. Plain
 * counters come from a table, whereas figures that need labels, a conversion or a condition have
 * code of their own. Nothing is kept between calls.
 */
#include "tools/probe/report/metrics_report.h"

#include <stddef.h>

#include "tools/probe/report/metrics_text.h"

namespace {

// One plain counter: its metric name, where its value lies and its help text. A new counter of
// LiveFigures needs only a new row, with a name ending in _total, because MetricsText refuses a
// counter without that ending and drops its sample.
struct CounterRow {
  const char* Name;
  // A pointer to member, so that one loop can read a different field of the same figures for each
  // row.
  uint64_t LiveFigures::*Value;
  const char* Help;
};

// The counters of the stream, the signal's history and the output.
const CounterRow kCounters[] = {
    {PROBE_METRIC_PREFIX "packets_total", &LiveFigures::Packets,
     "Transport stream packets received."},
    {PROBE_METRIC_PREFIX "bytes_total", &LiveFigures::Bytes, "Bytes received."},
    {PROBE_METRIC_PREFIX "continuity_errors_total", &LiveFigures::ContinuityErrors,
     "Continuity counter errors."},
    {PROBE_METRIC_PREFIX "lost_packets_total", &LiveFigures::LostPackets,
     "Packets lost, by the packets' stamps (0 for a stream without them)."},
    {PROBE_METRIC_PREFIX "duplicate_packets_total", &LiveFigures::DuplicatePackets,
     "Duplicate packets."},
    {PROBE_METRIC_PREFIX "out_of_order_packets_total", &LiveFigures::OutOfOrderPackets,
     "Packets out of order, by the packets' stamps."},
    {PROBE_METRIC_PREFIX "sync_losses_total", &LiveFigures::SyncLosses,
     "Times the packet alignment was lost."},
    {PROBE_METRIC_PREFIX "sync_byte_errors_total", &LiveFigures::SyncByteErrors,
     "Packets in line whose sync byte alone is damaged."},
    {PROBE_METRIC_PREFIX "transport_errors_total", &LiveFigures::TransportErrors,
     "Packets with the transport_error_indicator set."},
    {PROBE_METRIC_PREFIX "data_gaps_total", &LiveFigures::DataGaps,
     "Pauses in the delivery of blocks."},
    {PROBE_METRIC_PREFIX "lock_losses_total", &LiveFigures::LockLosses,
     "Times the tuner lost its lock."},
    {PROBE_METRIC_PREFIX "retunes_total", &LiveFigures::Retunes, "Re-tunes in place."},
    {PROBE_METRIC_PREFIX "written_bytes_total", &LiveFigures::WrittenBytes,
     "Bytes written to the output."},
    {PROBE_METRIC_PREFIX "files_started_total", &LiveFigures::FilesStarted,
     "Files of a rotated output started."},
};

void AddCounters(const LiveFigures& figures, MetricsText* text) {
  for (const CounterRow& row : kCounters) {
    text->Family(row.Name, MetricType::Counter, row.Help);
    text->Sample(figures.*(row.Value));
  }
  text->Family(PROBE_METRIC_PREFIX "tr101290_errors_total", MetricType::Counter,
               "ETSI TR 101 290 errors, by indicator and priority.");
  // One family with a sample per indicator, told apart by labels. The index i picks both the
  // indicator and its count, so Tr101290Counts has to be in the order of Tr101290At.
  for (size_t i = 0; i < kTr101290Count; ++i) {
    const Tr101290 indicator = Tr101290At(i);
    text->Sample({{"indicator", Tr101290Name(indicator)},
                  {"priority", std::to_string(Tr101290Priority(indicator))}},
                 figures.Tr101290Counts[i]);
  }
}

void AddSignal(const LiveFigures& figures, MetricsText* text) {
  const SignalFigures& signal = figures.Signal;
  // Without a sample the signal's figures are not used: locked is written as 0 and the other
  // gauges are left out.
  const bool sampled = figures.HaveSample;
  // Unknown counts as not locked: the tuner has not said it is.
  text->Family(PROBE_METRIC_PREFIX "locked", MetricType::Gauge,
               "1 when the tuner reports its lock, else 0.");
  // The cast picks the uint64_t overload; a plain int converts to double and to uint64_t equally
  // well, and the call would not compile.
  text->Sample(static_cast<uint64_t>(sampled && signal.Lock == LockState::Locked ? 1 : 0));
  if (sampled && signal.HaveSignal) {
    text->Family(PROBE_METRIC_PREFIX "signal_strength_ratio", MetricType::Gauge,
                 "Signal strength as the tuner reports it, 0 to 1.");
    // Percent to ratio: 85 becomes 0.85. Dividing by 100.0 keeps the fraction even where the
    // percentage is an integer.
    text->Sample(signal.StrengthPercent / 100.0);
    text->Family(PROBE_METRIC_PREFIX "signal_quality_ratio", MetricType::Gauge,
                 "Signal quality as the tuner reports it, 0 to 1.");
    text->Sample(signal.QualityPercent / 100.0);
  }
  if (sampled && signal.HaveSnrBer) {
    text->Family(PROBE_METRIC_PREFIX "snr_decibels", MetricType::Gauge,
                 "Signal-to-noise ratio in dB, as the tuner reports it.");
    text->Sample(signal.SnrDb);
  }
}

void AddCapture(const LiveFigures& figures, MetricsText* text) {
  text->Family(PROBE_METRIC_PREFIX "bitrate_bytes_per_second", MetricType::Gauge,
               "Bytes received per second since the capture started.");
  text->Sample(figures.BytesPerSecond);
  text->Family(PROBE_METRIC_PREFIX "capture_running", MetricType::Gauge,
               "1 while the capture runs, else 0.");
  text->Sample(static_cast<uint64_t>(figures.Running ? 1 : 0));
  // A start of 0 means that there is none to report. The time of the last block is left out with
  // it, because it is counted from the start.
  if (figures.StartedMs == 0) return;
  // Milliseconds to seconds with the fraction kept: 1500 becomes 1.5.
  const double started = static_cast<double>(figures.StartedMs) / 1000.0;
  text->Family(PROBE_METRIC_PREFIX "capture_start_time_seconds", MetricType::Gauge,
               "Start of the capture, in seconds since 1970.");
  text->Sample(started);
  // Negative means that no block has a time to report; 0 is a valid value, a block right at the
  // start.
  if (figures.LastDataSeconds < 0) return;
  text->Family(PROBE_METRIC_PREFIX "last_data_timestamp_seconds", MetricType::Gauge,
               "Arrival of the last block, in seconds since 1970.");
  text->Sample(started + figures.LastDataSeconds);
}

void AddAlarms(const LiveFigures& figures, MetricsText* text) {
  text->Family(PROBE_METRIC_PREFIX "alarm", MetricType::Gauge, "1 while the alarm is raised.");
  // The alarms are numbered from 0, and the number is the index into AlarmRaised and AlarmsRaised
  // alike. There are two loops because the samples of a family must stand together under its own
  // header lines.
  for (size_t i = 0; i < kAlarmCount; ++i) {
    text->Sample({{"name", AlarmName(static_cast<Alarm>(i))}},
                 static_cast<uint64_t>(figures.AlarmRaised[i] ? 1 : 0));
  }
  text->Family(PROBE_METRIC_PREFIX "alarms_raised_total", MetricType::Counter,
               "Times the alarm was raised.");
  for (size_t i = 0; i < kAlarmCount; ++i) {
    text->Sample({{"name", AlarmName(static_cast<Alarm>(i))}}, figures.AlarmsRaised[i]);
  }
}

// Left out until the device is open: an info series whose labels change
// would be two series.
void AddInfo(const LiveIdentity& identity, MetricsText* text) {
  if (identity.Device.empty()) return;
  text->Family(PROBE_METRIC_PREFIX "info", MetricType::Gauge,
               "The plug-in's version, the device and the tuned frequency.");
  // The value is a constant 1, as the labels carry the information. A frequency of 0 is written as
  // an empty label, which Prometheus treats like a missing one.
  text->Sample({{"version", identity.PluginVersion},
                {"device", Latin1ToUtf8(identity.Device)},
                {"device_id", std::to_string(identity.DeviceId)},
                {"tuned", Latin1ToUtf8(identity.Tuned)},
                {"frequency_hertz", identity.FrequencyHertz != 0
                                        ? std::to_string(identity.FrequencyHertz)
                                        : std::string()}},
               static_cast<uint64_t>(1));
}

}  // namespace

std::string MetricsExposition(const LiveFigures& figures) {
  MetricsText text;
  AddInfo(figures.Identity, &text);
  AddCapture(figures, &text);
  AddSignal(figures, &text);
  AddCounters(figures, &text);
  AddAlarms(figures, &text);
  return text.Text();
}
