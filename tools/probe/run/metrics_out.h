// Where the probe's metrics go: the endpoint (--metrics), served on a
// thread of its own from the last text handed to it, and the file
// (--metrics-file), written whole and renamed each time. Both get the same
// text, made once from the same figures.
#pragma once

#include <memory>
#include <string>

#include "tools/probe/record/live_figures.h"
#include "tools/probe/run/probe_options.h"

class MetricsServer;

class MetricsOut {
 public:
  explicit MetricsOut(const ProbeOptions& options);
  ~MetricsOut();
  MetricsOut(const MetricsOut&) = delete;
  MetricsOut& operator=(const MetricsOut&) = delete;

  // Starts the endpoint, if asked for, and shows the figures of a run not
  // yet started. False with the reason when it cannot listen.
  bool Open(std::string* error);
  // "http://127.0.0.1:PORT/metrics"; empty: no endpoint.
  std::string Url() const;
  bool On() const { return Port >= 0 || !FilePath.empty(); }

  // What the run is, from the tune on.
  void SetIdentity(const LiveIdentity& identity) { Identity = identity; }
  const LiveIdentity& GetIdentity() const { return Identity; }

  // The figures of this moment, to the endpoint and the file.
  void Show(const LiveFigures& figures);
  // The final figures: shown, then served until a scrape has taken them,
  // for at most linger seconds (0: not waited for). Ctrl-C ends the wait.
  void Finish(const LiveFigures& figures, double linger);

 private:
  uint64_t Put(const LiveFigures& figures);

  std::string Address;
  int32_t Port;
  std::string FilePath;
  std::unique_ptr<MetricsServer> Server;
  LiveIdentity Identity;
  bool FileFailed = false;  // said once
};
