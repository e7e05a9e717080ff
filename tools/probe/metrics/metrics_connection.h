// One client of the metrics endpoint, from its accept to its close: it
// reads the request, writes the answer, then ends its side and reads (and
// drops) what the client still sends until the client closes too. Closing
// with unread bytes would reset the connection, and a reset can lose the
// end of an answer the client has not read yet. Every step is bounded by a
// deadline and never blocks: the server's one thread serves all clients.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <chrono>
#include <string>

#include "tools/probe/metrics/http_request.h"
#include "tools/probe/metrics/metrics_answer.h"
#include "tools/probe/os/probe_net.h"

class MetricsConnection {
 public:
  typedef std::chrono::steady_clock Clock;
  enum class Phase { Request, Answer, Drain, Closed };

  // deadline: by when the whole request must have come.
  MetricsConnection(OwnedSocket socket, Clock::time_point deadline);

  Phase State() const { return phase_; }
  ProbeSocket Socket() const { return socket_.Get(); }

  // Reads what has come. True when the request is complete, judged in
  // *request; false while more is to come, or when the client has gone
  // (then Closed).
  bool ReadRequest(HttpRequest* request);
  // The answer to write, completely by deadline.
  void StartAnswer(MetricsAnswer answer, Clock::time_point deadline);
  // Writes what the socket takes. True when the answer's last byte has
  // just gone; then the generation of the text it carried is in
  // *generation (0 for none).
  bool WriteAnswer(uint64_t* generation);
  // Reads and drops what the client still sends; Closed at its end.
  void Drain();
  // Closes the connection when its deadline has passed; true when that
  // cut the request or the answer short.
  bool Expire(Clock::time_point now);

 private:
  OwnedSocket socket_;
  Phase phase_ = Phase::Request;
  Clock::time_point deadline_;
  std::string received_;
  MetricsAnswer answer_;
  size_t written_ = 0;
  size_t drained_ = 0;
};
