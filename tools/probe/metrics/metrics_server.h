// The probe's metrics endpoint: GET /metrics over HTTP on a thread of its
// own, answering with the text last published. It renders nothing and the
// capture never waits for it: Publish swaps a pointer under a lock held
// for nothing else, and no lock is held while a socket is read or written.
// One request per connection; a client that is silent, slow or never
// reads is closed at a deadline without delaying any other client.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/probe/metrics/http_request.h"
#include "tools/probe/metrics/metrics_answer.h"
#include "tools/probe/metrics/metrics_connection.h"
#include "tools/probe/os/probe_net.h"

struct MetricsServerLimits {
  double RequestSeconds = 5;   // from the accept to the request's end
  double AnswerSeconds = 10;   // from the request's end to the answer's last byte
  size_t MaxConnections = 64;  // open at once; one more is closed as soon as accepted
};

class MetricsServer {
 public:
  MetricsServer();
  explicit MetricsServer(const MetricsServerLimits& limits);
  // Stops the thread and closes every socket; safe when never started.
  ~MetricsServer();
  MetricsServer(const MetricsServer&) = delete;
  MetricsServer& operator=(const MetricsServer&) = delete;

  // Listens on address (dotted IPv4, e.g. "127.0.0.1" or "0.0.0.0") and
  // port (0: a free one), and starts the thread. False with a reason, e.g.
  // "cannot listen on 127.0.0.1:9000: Address already in use".
  bool Start(const std::string& address, uint16_t port, std::string* error);
  uint16_t Port() const { return port_; }  // the port actually bound
  // "http://127.0.0.1:PORT/metrics", with the address as given.
  std::string Url() const;

  // The text served from now on (the whole exposition text); null serves
  // 503 again. Returns its generation: 1, 2, ...
  uint64_t Publish(std::shared_ptr<const std::string> text);
  // Waits until a GET /metrics has been answered completely with the text
  // of that generation or a later one, or seconds have passed. True when
  // it was.
  bool WaitServed(uint64_t generation, double seconds);
  // How many connections were closed at their deadline before their
  // answer had gone whole (silent, slow or not reading), and a wait for
  // that count as above.
  uint64_t Dropped() const;
  bool WaitDropped(uint64_t count, double seconds);

 private:
  typedef MetricsConnection::Clock Clock;

  void Run();
  void Serve(MetricsConnection* connection, bool ready, Clock::time_point now);
  void AcceptWaiting(std::vector<MetricsConnection>* connections, Clock::time_point now);
  MetricsAnswer Answer(const HttpRequest& request) const;
  void Served(uint64_t generation);
  void CountDrop();
  bool WaitFor(const uint64_t& counter, uint64_t target, double seconds);

  const MetricsServerLimits limits_;
  std::string address_;
  uint16_t port_ = 0;
  OwnedSocket listener_;  // used by the thread alone while it runs

  mutable std::mutex mutex_;  // guards the four below, never held over a socket call
  std::condition_variable changed_;
  std::shared_ptr<const std::string> text_;
  uint64_t generation_ = 0;
  uint64_t served_ = 0;
  uint64_t dropped_ = 0;

  std::atomic<bool> stop_{false};
  std::thread thread_;
};
