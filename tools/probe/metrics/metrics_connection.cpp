#include "tools/probe/metrics/metrics_connection.h"

#include <utility>

namespace {

// What a client may still send after its answer before it is closed
// regardless: enough for any request sent after the one answered.
constexpr size_t kDrainBytes = size_t{64} * 1024;

constexpr size_t kReadBytes = 4096;

}  // namespace

MetricsConnection::MetricsConnection(OwnedSocket socket, Clock::time_point deadline)
    : Client(std::move(socket)), Deadline(deadline) {}

bool MetricsConnection::ReadRequest(HttpRequest* request) {
  char buffer[kReadBytes];
  while (Current == Phase::Request) {
    // Never more than one byte past the limit: by then the request is
    // judged whatever it holds (too large at the latest).
    const size_t room = kMaxRequestBytes + 1 - Received.size();
    size_t moved = 0;
    const ProbeIo io = ProbeReceive(Client.Get(), buffer, room < kReadBytes ? room : kReadBytes,
                                    &moved);
    if (io == ProbeIo::WouldBlock) return false;
    if (io == ProbeIo::Ended) {
      Client.Close();
      Current = Phase::Closed;
      return false;
    }
    Received.append(buffer, moved);
    *request = JudgeRequest(Received);
    if (request->Verdict == HttpVerdict::Incomplete && Received.size() > kMaxRequestBytes) {
      request->Verdict = HttpVerdict::TooLarge;  // JudgeRequest never leaves it so; kept safe
    }
    if (request->Verdict != HttpVerdict::Incomplete) return true;
  }
  return false;
}

void MetricsConnection::StartAnswer(MetricsAnswer answer, Clock::time_point deadline) {
  Reply = std::move(answer);
  Received.clear();
  Received.shrink_to_fit();
  Written = 0;
  Deadline = deadline;
  Current = Phase::Answer;
}

bool MetricsConnection::WriteAnswer(uint64_t* generation) {
  const std::string& head = Reply.Head;
  const size_t bodySize = Reply.Body != nullptr ? Reply.Body->size() : 0;
  while (Current == Phase::Answer) {
    if (Written == head.size() + bodySize) {
      ProbeShutdownSend(Client.Get());
      Current = Phase::Drain;
      *generation = Reply.Generation;
      Reply = MetricsAnswer();
      return true;
    }
    const bool inHead = Written < head.size();
    const char* data = inHead ? head.data() + Written : Reply.Body->data() + (Written - head.size());
    const size_t size = inHead ? head.size() - Written : head.size() + bodySize - Written;
    size_t moved = 0;
    const ProbeIo io = ProbeSend(Client.Get(), data, size, &moved);
    if (io == ProbeIo::WouldBlock) return false;
    if (io == ProbeIo::Ended) {
      Client.Close();
      Current = Phase::Closed;
      return false;
    }
    Written += moved;
  }
  return false;
}

void MetricsConnection::Drain() {
  char buffer[kReadBytes];
  while (Current == Phase::Drain) {
    size_t moved = 0;
    const ProbeIo io = ProbeReceive(Client.Get(), buffer, sizeof buffer, &moved);
    if (io == ProbeIo::WouldBlock) return;
    Drained += io == ProbeIo::Moved ? moved : 0;
    if (io == ProbeIo::Ended || Drained > kDrainBytes) {
      Client.Close();
      Current = Phase::Closed;
    }
  }
}

bool MetricsConnection::Expire(Clock::time_point now) {
  if (Current == Phase::Closed || now < Deadline) return false;
  const bool cutShort = Current != Phase::Drain;
  Client.Close();
  Current = Phase::Closed;
  return cutShort;
}
