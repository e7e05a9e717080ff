// One scrape of the probe's metrics endpoint over loopback, as Prometheus
// makes it: connect, send the GET, read the answer until the server
// closes. The text is a probe's usual one (about 10 KiB: its counters and
// gauges, every TR 101 290 indicator, every alarm). Not a test; run it by
// hand: build/linux/bench/metrics_scrape_bench.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "tools/probe/metrics/metrics_server.h"
#include "tools/probe/report/metrics_text.h"

namespace {

// No header asks the server to close the connection, yet Scrape reads until it does, so the
// benchmark relies on the server ending the connection after one answer.
const char kRequest[] =
    "GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: Prometheus/2.42.0\r\n"
    "Accept: text/plain;version=0.0.4\r\nX-Prometheus-Scrape-Timeout-Seconds: 10\r\n\r\n";

// A lower bound: ProbeLikeText stops at the first whole line that reaches it, so the text may run
// over by part of a line.
constexpr size_t kTextBytes = 10240;

// Families of the probe's sort, with helps of its length.
std::string ProbeLikeText() {
  MetricsText text;
  const char* counters[] = {"packets", "bytes", "continuity_errors", "lost_packets",
                            "duplicate_packets", "out_of_order_packets", "sync_losses",
                            "sync_byte_errors", "transport_errors", "data_gaps", "lock_losses",
                            "retunes", "written_bytes", "files_started"};
  uint64_t count = 987654321;
  for (const char* counter : counters) {
    const std::string name = std::string("quorvel_probe_") + counter + "_total";
    text.Family(name.c_str(), MetricType::Counter,
                "What the capture has counted of this kind since the probe started.");
    text.Sample(count);
    // Gives each counter a different, mostly shorter number: 987654321 is followed by 329218124.
    count = count / 3 + 17;
  }
  text.Family("quorvel_probe_tr101290_errors_total", MetricType::Counter,
              "TR 101 290 errors by indicator and priority since the capture started.");
  for (int indicator = 0; indicator < 18; ++indicator) {
    // Indicators 0 to 6 get priority 1, 7 to 13 priority 2, and 14 to 17 priority 3.
    const std::string priority = std::to_string(1 + indicator / 7);
    text.Sample(MetricLabels{{"indicator", "indicator_number_" + std::to_string(indicator)},
                             {"priority", priority}},
                static_cast<uint64_t>(indicator) * 41);
  }
  const char* alarms[] = {"no_lock", "no_data", "tr101290_p1", "tr101290_p2",
                          "bitrate_low", "bitrate_high", "snr_low"};
  text.Family("quorvel_probe_alarm", MetricType::Gauge, "1 while the alarm is raised, else 0.");
  for (const char* alarm : alarms) text.Sample(MetricLabels{{"name", alarm}}, 0.0);
  text.Family("quorvel_probe_alarms_raised_total", MetricType::Counter,
              "How often each alarm was raised since the capture started.");
  for (const char* alarm : alarms) text.Sample(MetricLabels{{"name", alarm}}, uint64_t{2});
  const char* gauges[] = {"locked", "signal_strength_ratio", "signal_quality_ratio",
                          "snr_decibels", "bitrate_bytes_per_second", "capture_running",
                          "last_data_timestamp_seconds", "capture_start_time_seconds"};
  double value = 0.8125;
  for (const char* gauge : gauges) {
    const std::string name = std::string("quorvel_probe_") + gauge;
    text.Family(name.c_str(), MetricType::Gauge,
                "The latest figure the capture has of this, as the status line shows it.");
    text.Sample(value);
    // Keeps fractions in the figures while they grow: 0.8125, then 6.34375, then 47.828125.
    value = value * 7.5 + 0.25;
  }
  std::string whole = text.Text();
  // The rest of a probe's text, as far as its size goes: the per-PID rates.
  for (int pid = 0; whole.size() < kTextBytes; ++pid) {
    // Appended as finished sample lines, without a family header; the first is for pid 256 with
    // 123456, the next for 257 with 124456.
    whole += "quorvel_probe_pid_packets_total{pid=\"" + std::to_string(256 + pid) + "\"} " +
             std::to_string(123456 + pid * 1000) + "\n";
  }
  return whole;
}

// Returns a connected descriptor that the caller must close, or -1. A failed socket call needs no
// test of its own, because connect then fails on the descriptor -1.
int Connect(uint16_t port) {
  const int descriptor = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in server{};
  server.sin_family = AF_INET;
  server.sin_port = htons(port);
  server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(descriptor, reinterpret_cast<const sockaddr*>(&server), sizeof server) != 0) {
    close(descriptor);
    return -1;
  }
  return descriptor;
}

// One scrape; the bytes of the answer, or 0 when it failed.
size_t Scrape(uint16_t port) {
  const int descriptor = Connect(port);
  if (descriptor < 0) return 0;
  size_t received = 0;
  // The terminator of the string is not sent, and a partial send counts as a failure. Without
  // MSG_NOSIGNAL, a connection closed by the server would raise SIGPIPE and end the benchmark.
  if (send(descriptor, kRequest, sizeof kRequest - 1, MSG_NOSIGNAL) ==
      static_cast<ssize_t>(sizeof kRequest - 1)) {
    char buffer[65536];
    // Both the server's close (0) and an error (-1) end the loop, so an answer that breaks off
    // shows only in the byte count, which OneScrape checks.
    for (ssize_t count; (count = recv(descriptor, buffer, sizeof buffer, 0)) > 0;) {
      received += static_cast<size_t>(count);
    }
  }
  close(descriptor);
  return received;
}

void OneScrape(benchmark::State& state) {
  MetricsServer server;
  std::string error;
  // Port 0 lets the system pick a free port; server.Port() tells Scrape which one it was.
  if (!server.Start("127.0.0.1", 0, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  const auto text = std::make_shared<const std::string>(ProbeLikeText());
  server.Publish(text);
  size_t bytes = 0;
  for (auto _ : state) {
    const size_t received = Scrape(server.Port());
    // A complete answer has HTTP headers in front of the text, so it must be longer than the text
    // alone; the 0 of a failed scrape is caught here too.
    if (received <= text->size()) {
      state.SkipWithError("a scrape failed");
      break;
    }
    bytes += received;
  }
  // Counts the headers as well, whereas text_bytes below is the size of the text alone.
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  state.counters["text_bytes"] = static_cast<double>(text->size());
}

// The scraping thread spends part of each round blocked in recv while the server works, which its
// own CPU time would leave out.
BENCHMARK(OneScrape)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
