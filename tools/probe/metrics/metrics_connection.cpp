/*
 * Drives one client's socket through the phases Request, Answer, Drain and Closed, never
 * backwards; an ended socket or a passed deadline leads straight to Closed. ReadRequest,
 * WriteAnswer and Drain each loop only in their own phase and return when the socket would block,
 * so the caller can repeat them whenever the socket is ready. Once ReadRequest returns true, the
 * caller must call StartAnswer, which is what leaves the Request phase.
 */
#include "tools/probe/metrics/metrics_connection.h"

#include <utility>

namespace {

// What a client may still send after its answer before it is closed
// regardless: enough for any request sent after the one answered.
constexpr size_t kDrainBytes = size_t{64} * 1024;

constexpr size_t kReadBytes = 4096;

}  // namespace

MetricsConnection::MetricsConnection(OwnedSocket socket, Clock::time_point deadline)
    : socket_(std::move(socket)), deadline_(deadline) {}

bool MetricsConnection::ReadRequest(HttpRequest* request) {
  char buffer[kReadBytes];
  while (phase_ == Phase::Request) {
    // Never more than one byte past the limit: by then the request is
    // judged whatever it holds (too large at the latest).
    const size_t room = kMaxRequestBytes + 1 - received_.size();
    size_t moved = 0;
    // A request with no blank line is read up to 8193 bytes in all. The size asked for is never 0,
    // because at 8193 bytes the verdict is no longer Incomplete and the loop has returned.
    const ProbeIo io = ProbeReceive(socket_.Get(), buffer, room < kReadBytes ? room : kReadBytes,
                                    &moved);
    if (io == ProbeIo::WouldBlock) return false;
    if (io == ProbeIo::Ended) {
      socket_.Close();
      phase_ = Phase::Closed;
      return false;
    }
    // The whole buffer is judged again, since the blank line can be split between two reads.
    received_.append(buffer, moved);
    *request = JudgeRequest(received_);
    if (request->Verdict == HttpVerdict::Incomplete && received_.size() > kMaxRequestBytes) {
      request->Verdict = HttpVerdict::TooLarge;  // JudgeRequest never leaves it so; kept safe
    }
    if (request->Verdict != HttpVerdict::Incomplete) return true;
  }
  return false;
}

void MetricsConnection::StartAnswer(MetricsAnswer answer, Clock::time_point deadline) {
  answer_ = std::move(answer);
  received_.clear();
  received_.shrink_to_fit();
  written_ = 0;
  // This deadline also covers the Drain phase, which sets none of its own.
  deadline_ = deadline;
  phase_ = Phase::Answer;
}

bool MetricsConnection::WriteAnswer(uint64_t* generation) {
  const std::string& head = answer_.Head;
  const size_t bodySize = answer_.Body != nullptr ? answer_.Body->size() : 0;
  while (phase_ == Phase::Answer) {
    // Tested before each send, so an answer without a body ends here and never reaches the use of
    // answer_.Body below.
    if (written_ == head.size() + bodySize) {
      ProbeShutdownSend(socket_.Get());
      phase_ = Phase::Drain;
      *generation = answer_.Generation;
      // Lets go of the text now, as the drain may last until the deadline.
      answer_ = MetricsAnswer();
      return true;
    }
    const bool inHead = written_ < head.size();
    // written_ counts head and body as one run: with a head of 150 bytes, a body of 1000 and 400
    // written, sending goes on at body offset 250 with 750 bytes left.
    const char* data = inHead ? head.data() + written_ : answer_.Body->data() + (written_ - head.size());
    const size_t size = inHead ? head.size() - written_ : head.size() + bodySize - written_;
    size_t moved = 0;
    const ProbeIo io = ProbeSend(socket_.Get(), data, size, &moved);
    if (io == ProbeIo::WouldBlock) return false;
    if (io == ProbeIo::Ended) {
      socket_.Close();
      phase_ = Phase::Closed;
      return false;
    }
    written_ += moved;
  }
  return false;
}

void MetricsConnection::Drain() {
  char buffer[kReadBytes];
  while (phase_ == Phase::Drain) {
    size_t moved = 0;
    const ProbeIo io = ProbeReceive(socket_.Get(), buffer, sizeof buffer, &moved);
    if (io == ProbeIo::WouldBlock) return;
    drained_ += io == ProbeIo::Moved ? moved : 0;
    // drained_ adds up over all calls, so a client that keeps sending cannot hold the connection
    // open by pausing.
    if (io == ProbeIo::Ended || drained_ > kDrainBytes) {
      socket_.Close();
      phase_ = Phase::Closed;
    }
  }
}

bool MetricsConnection::Expire(Clock::time_point now) {
  if (phase_ == Phase::Closed || now < deadline_) return false;
  // In Drain the answer has already been handed over whole, so closing then is not reported as cut
  // short.
  const bool cutShort = phase_ != Phase::Drain;
  socket_.Close();
  phase_ = Phase::Closed;
  return cutShort;
}
