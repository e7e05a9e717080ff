/*
 * Makes one text from the live figures and hands it to a file, an HTTP endpoint, or both. Open,
 * Show and Finish all go through Put, which adds the run's identity. Open has to come first, since
 * it creates the server that the others look for.
 */
#include "tools/probe/run/metrics_out.h"

#include <chrono>

#include "tools/probe/metrics/metrics_server.h"
#include "tools/probe/os/probe_os.h"
#include "tools/probe/report/metrics_report.h"
#include "tools/probe/report/whole_file.h"
#include "tools/probe/run/probe_console.h"

MetricsOut::MetricsOut(const ProbeOptions& options)
    : Address(options.MetricsAddress), Port(options.MetricsPort), FilePath(options.MetricsFile) {}

// Defined here, where MetricsServer is a complete type; the header only declares it, and
// unique_ptr cannot delete an incomplete one.
MetricsOut::~MetricsOut() = default;

bool MetricsOut::Open(std::string* error) {
  if (Port >= 0) {
    Server = std::make_unique<MetricsServer>();
    if (!Server->Start(Address, static_cast<uint16_t>(Port), error)) {
      // A null Server is how Url, Put and Finish know that there is no endpoint.
      Server.reset();
      return false;
    }
  }
  Put(LiveFigures{});
  return true;
}

std::string MetricsOut::Url() const { return Server != nullptr ? Server->Url() : std::string(); }

uint64_t MetricsOut::Put(const LiveFigures& figures) {
  LiveFigures shown = figures;
  shown.Identity = Identity;
  auto text = std::make_shared<const std::string>(MetricsExposition(shown));
  if (!FilePath.empty()) {
    WholeFile file;
    bool written = file.Create(FilePath);
    if (written) {
      file.Write(*text);
      written = file.Close();
    }
    // Said once: the next second tries again, and the endpoint goes on.
    if (!written && !FileFailed) {
      ProbeMessage("the metrics file %s was not written: %s", FilePath.c_str(), file.Reason());
    }
    FileFailed = FileFailed || !written;
  }
  return Server != nullptr ? Server->Publish(text) : 0;
}

void MetricsOut::Show(const LiveFigures& figures) { Put(figures); }

void MetricsOut::Finish(const LiveFigures& figures, double linger) {
  // Names the text just published, so that the wait below is for this one and not an earlier one.
  const uint64_t generation = Put(figures);
  if (Server == nullptr || linger <= 0) return;
  using Clock = std::chrono::steady_clock;
  const Clock::time_point end =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(linger));
  // In steps, so that a Ctrl-C is seen.
  while (!ProbeStopRequested()) {
    const double left = std::chrono::duration<double>(end - Clock::now()).count();
    if (left <= 0) return;
    if (Server->WaitServed(generation, left < 0.1 ? left : 0.1)) return;
  }
}
