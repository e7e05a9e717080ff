#include "tools/probe/metrics/metrics_server.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace {

// The thread's poll wakes at least this often: to close connections whose
// deadline has passed, and to see that the server is being destroyed. A
// wake-up socket would end the wait at once, but Windows has no pipe that
// WSAPoll can wait on, and a loopback pair made by hand is one more port
// and more ways to fail; ten idle wake-ups a second cost nothing
// measurable, and the destructor waits 100 ms at most.
constexpr int kTickMilliseconds = 100;

// Connections taken from the listener per wake-up, so that a flood of
// them cannot keep the thread from the clients it has.
constexpr int kAcceptsPerTick = 16;

// A wait of that many seconds, within what the clock can add.
std::chrono::steady_clock::duration Seconds(double seconds) {
  const double bounded = std::clamp(seconds, 0.0, 1e7);
  return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(bounded));
}

}  // namespace

MetricsServer::MetricsServer() : MetricsServer(MetricsServerLimits()) {}

MetricsServer::MetricsServer(const MetricsServerLimits& limits) : limits_(limits) {}

MetricsServer::~MetricsServer() {
  stop_.store(true);
  if (thread_.joinable()) thread_.join();
}

bool MetricsServer::Start(const std::string& address, uint16_t port, std::string* error) {
  if (thread_.joinable()) {
    *error = "cannot listen on " + address + ":" + std::to_string(port) + ": already serving " +
             Url();
    return false;
  }
  OwnedSocket listener(ProbeListen(address, port, error));
  if (!listener.Open()) return false;
  address_ = address;
  port_ = ProbeBoundPort(listener.Get());
  listener_ = std::move(listener);
  thread_ = std::thread(&MetricsServer::Run, this);
  return true;
}

std::string MetricsServer::Url() const {
  return "http://" + address_ + ":" + std::to_string(port_) + "/metrics";
}

uint64_t MetricsServer::Publish(std::shared_ptr<const std::string> text) {
  // The text replaced goes with the argument, after the lock; a scrape
  // still writing it holds a reference of its own.
  std::lock_guard<std::mutex> lock(mutex_);
  text_.swap(text);
  return ++generation_;
}

bool MetricsServer::WaitServed(uint64_t generation, double seconds) {
  return WaitFor(served_, generation, seconds);
}

uint64_t MetricsServer::Dropped() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return dropped_;
}

bool MetricsServer::WaitDropped(uint64_t count, double seconds) {
  return WaitFor(dropped_, count, seconds);
}

bool MetricsServer::WaitFor(const uint64_t& counter, uint64_t target, double seconds) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, Seconds(seconds), [&] { return counter >= target; });
}

void MetricsServer::Run() {
  // Every connection is closed when this vector goes, on any way out.
  std::vector<MetricsConnection> connections;
  std::vector<ProbePollItem> items;
  while (!stop_.load()) {
    items.assign(1, ProbePollItem{listener_.Get(), true, false, false});
    for (const MetricsConnection& connection : connections) {
      const bool answering = connection.State() == MetricsConnection::Phase::Answer;
      items.push_back(ProbePollItem{connection.Socket(), !answering, answering, false});
    }
    if (!ProbePoll(&items, kTickMilliseconds)) {
      // Refused (out of memory, say): try again later rather than spin.
      std::this_thread::sleep_for(std::chrono::milliseconds(kTickMilliseconds));
      continue;
    }
    const Clock::time_point now = Clock::now();
    for (size_t i = 0; i < connections.size(); ++i) Serve(&connections[i], items[i + 1].Ready, now);
    std::erase_if(connections, [](const MetricsConnection& connection) {
      return connection.State() == MetricsConnection::Phase::Closed;
    });
    if (items[0].Ready) AcceptWaiting(&connections, now);
  }
}

void MetricsServer::Serve(MetricsConnection* connection, bool ready, Clock::time_point now) {
  if (ready) {
    HttpRequest request;
    if (connection->State() == MetricsConnection::Phase::Request &&
        connection->ReadRequest(&request)) {
      connection->StartAnswer(Answer(request), now + Seconds(limits_.AnswerSeconds));
    }
    // Written at once: a fresh connection's socket takes a usual answer whole.
    uint64_t generation = 0;
    if (connection->State() == MetricsConnection::Phase::Answer &&
        connection->WriteAnswer(&generation)) {
      Served(generation);
    }
    if (connection->State() == MetricsConnection::Phase::Drain) connection->Drain();
  }
  if (connection->Expire(now)) CountDrop();
}

void MetricsServer::AcceptWaiting(std::vector<MetricsConnection>* connections,
                                  Clock::time_point now) {
  for (int i = 0; i < kAcceptsPerTick; ++i) {
    OwnedSocket socket(ProbeAccept(listener_.Get()));
    if (!socket.Open()) return;
    // Beyond the bound a connection is closed at once rather than left
    // waiting in the listener's queue: its client learns at once instead
    // of at its own timeout, and the listener, still readable, would end
    // every wait at once.
    if (connections->size() >= limits_.MaxConnections) continue;
    connections->emplace_back(std::move(socket), now + Seconds(limits_.RequestSeconds));
  }
}

MetricsAnswer MetricsServer::Answer(const HttpRequest& request) const {
  std::shared_ptr<const std::string> text;
  uint64_t generation = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    text = text_;
    generation = generation_;
  }
  return ComposeAnswer(request, std::move(text), generation);
}

void MetricsServer::Served(uint64_t generation) {
  if (generation == 0) return;  // a HEAD, or a refusal: no figures taken
  std::lock_guard<std::mutex> lock(mutex_);
  served_ = std::max(served_, generation);
  changed_.notify_all();
}

void MetricsServer::CountDrop() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++dropped_;
  changed_.notify_all();
}
