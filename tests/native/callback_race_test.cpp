// The data callback on the driver's own thread against the host's calls that
// end a capture (Quorvel_Stop, Quorvel_DeInit) and the status exports, in
// orders forced by a handshake between the test's driver and helper, never by
// timing. Run under ThreadSanitizer by the tsan preset.
//
// The handshake that holds a block inside the callback uses relaxed atomics
// only: they order the events but give ThreadSanitizer no happens-before
// edge. The plug-in's code on the two threads is then ordered by nothing but
// what a real driver orders (SetFilter before the first callback, the last
// callback before DelFilter or StopDVB returns), so any access to the
// plug-in's state that relies on more is reported as a race.
#include <string.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "plugin/exports.h"
#include "plugin_test.h"

namespace {

enum : int { kBlocksPerCapture = 4, kNoHold = -1 };

// Both values of block n use the full width of intptr_t.
intptr_t BlockFirst(long n) {
  return static_cast<intptr_t>(static_cast<uintptr_t>(n) * 0x9E3779B97F4A7C15u);
}
int32_t BlockResult(long n) { return static_cast<int32_t>((n * 7 + 3) & 0x7FFFFFFF); }

// Waits on a relaxed atomic: the order is certain, and no edge is made.
template <typename Done>
void SpinUntil(Done done) {
  while (!done()) std::this_thread::yield();
}

// The driver's delivery thread and the host's helper behind it, for one
// device. SetFilter, DelFilter, StartDVB and StopDVB are its entry points.
// A filter gets kBlocksPerCapture numbered blocks; the one at the planned
// index stays inside the helper until the host releases it or the driver
// ends the delivery. DelFilter and StopDVB end it and return only when no
// callback is in progress, as a driver's do; StopDVB drops the filter with
// the device. A faulty driver, when planned, calls the removed filter's
// callback once more after DelFilter has returned, once the host has said so
// (HostLeftStop); that block too is held until the next StopDVB.
class CallbackDriver {
 public:
  CallbackDriver() : thread_([this] { Run(); }) {}
  ~CallbackDriver() {
    quitting_.store(true, std::memory_order_relaxed);  // frees a held block
    {
      std::lock_guard<std::mutex> lock(mutex_);
      quit_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }

  // For the next filter: which of its blocks to hold, and whether a block
  // follows its DelFilter.
  void Plan(int holdAt, bool lateBlock) {
    std::lock_guard<std::mutex> lock(mutex_);
    holdAt_ = holdAt;
    lateBlock_ = lateBlock;
  }

  int32_t SetFilter(StreamDataCallbackType callback, int32_t* handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (callback_ != nullptr) return 0;  // one filter at a time
    callback_ = callback;
    handle_ = ++lastHandle_;
    *handle = handle_;
    nextIndex_ = 0;
    ++filtersSet_;
    changed_.notify_all();
    return 1;
  }
  int32_t DelFilter(int32_t handle) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (callback_ == nullptr || handle != handle_) return 0;
    StreamDataCallbackType removed = callback_;
    EndDelivery(lock);
    if (lateBlock_) {
      ++lateScheduled_;
      lateCallback_ = removed;
      lateAfterMark_ = hostMark_.load(std::memory_order_relaxed) + 1;
      changed_.notify_all();
    }
    return 1;
  }
  static int32_t StartDVB() { return 1; }
  int32_t StopDVB() {
    std::unique_lock<std::mutex> lock(mutex_);
    lateCallback_ = nullptr;  // one not begun does not come
    EndDelivery(lock);
    return 1;
  }

  // Host side of the handshake.
  // Waits until a block is held in the helper; returns its token.
  long WaitForHeldBlock() {
    long token = lastHeld_;
    SpinUntil([&] { return (token = held_.load(std::memory_order_relaxed)) != lastHeld_; });
    lastHeld_ = token;
    return token;
  }
  void Release(long token) { release_.store(token, std::memory_order_relaxed); }
  // Quorvel_Stop has returned: a planned late block may come now.
  void HostLeftStop() { hostMark_.fetch_add(1, std::memory_order_relaxed); }
  // Counted on the host's thread, where the entry points are called: a
  // wait for a block that nothing will deliver is not begun.
  long FiltersSet() const { return filtersSet_; }
  long LateScheduled() const { return lateScheduled_; }

  // The host's helper, on the delivery thread: checks block n arrived
  // unchanged and in order, holds it when planned, answers for it.
  int32_t Receive(intptr_t first, intptr_t second) {
    const long n = received_.load(std::memory_order_relaxed);
    if (first != BlockFirst(n) || second != ~first) wrongBlocks_.fetch_add(1);
    received_.fetch_add(1);
    if (holdThis_) Hold(n);
    return BlockResult(n);
  }

  long Received() const { return received_.load(); }
  long Delivered() const { return delivered_.load(); }
  long LateDelivered() const { return lateDelivered_.load(); }
  long Held() const { return heldCount_.load(); }
  long WrongBlocks() const { return wrongBlocks_.load(); }
  long WrongResults() const { return wrongResults_.load(); }

 private:
  struct Delivery {
    StreamDataCallbackType Callback;
    bool Late;
    long Mark;  // a late block waits until the host's mark reaches it
  };

  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] {
        return quit_ || lateCallback_ != nullptr ||
               (callback_ != nullptr && nextIndex_ < kBlocksPerCapture);
      });
      if (quit_) return;
      const Delivery delivery = Take();
      lock.unlock();
      Deliver(delivery);
      lock.lock();
      inFlight_ = false;
      changed_.notify_all();
    }
  }

  // Under the lock: the next block to deliver, marked in flight.
  Delivery Take() {
    Delivery delivery{callback_, false, 0};
    if (lateCallback_ != nullptr) {
      delivery = Delivery{lateCallback_, true, lateAfterMark_};
      lateCallback_ = nullptr;
      holdThis_ = true;
    } else {
      holdThis_ = nextIndex_ == holdAt_;
      ++nextIndex_;
    }
    inFlight_ = true;
    inFlightBlock_ = nextBlock_;
    return delivery;
  }

  void Deliver(const Delivery& delivery) {
    if (delivery.Late) {
      SpinUntil([&] {
        return hostMark_.load(std::memory_order_relaxed) >= delivery.Mark ||
               quitting_.load(std::memory_order_relaxed);
      });
    }
    const long n = nextBlock_++;
    const intptr_t first = BlockFirst(n);
    if (delivery.Callback(first, ~first) != BlockResult(n)) wrongResults_.fetch_add(1);
    delivered_.fetch_add(1);
    if (delivery.Late) lateDelivered_.fetch_add(1);
  }

  // Inside the callback: stays until released by the host or by the end of
  // the delivery.
  void Hold(long n) {
    heldCount_.fetch_add(1);
    held_.store(n + 1, std::memory_order_relaxed);
    SpinUntil([&] {
      return release_.load(std::memory_order_relaxed) == n + 1 ||
             quitting_.load(std::memory_order_relaxed);
    });
  }

  // Under the lock: no block of this filter follows; returns once the one in
  // progress, if any, has returned.
  void EndDelivery(std::unique_lock<std::mutex>& lock) {
    callback_ = nullptr;
    if (inFlight_) release_.store(inFlightBlock_ + 1, std::memory_order_relaxed);
    changed_.wait(lock, [this] { return !inFlight_; });
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  // Guarded by mutex_.
  StreamDataCallbackType callback_ = nullptr;
  StreamDataCallbackType lateCallback_ = nullptr;
  long lateAfterMark_ = 0;
  long inFlightBlock_ = 0;
  int32_t handle_ = 0;
  int32_t lastHandle_ = 0;
  int nextIndex_ = 0;
  int holdAt_ = kNoHold;
  bool lateBlock_ = false;
  bool inFlight_ = false;
  bool quit_ = false;
  // The delivery thread's own.
  bool holdThis_ = false;
  long nextBlock_ = 0;
  // The host thread's own.
  long lastHeld_ = 0;
  long filtersSet_ = 0;
  long lateScheduled_ = 0;
  // The handshake: relaxed.
  std::atomic<long> held_{0};
  std::atomic<long> release_{0};
  std::atomic<long> hostMark_{0};
  // Counts, read by the host at the end.
  std::atomic<long> received_{0};
  std::atomic<long> delivered_{0};
  std::atomic<long> lateDelivered_{0};
  std::atomic<long> heldCount_{0};
  std::atomic<long> wrongBlocks_{0};
  std::atomic<long> wrongResults_{0};
  std::atomic<bool> quitting_{false};  // the handshake's way out
  std::thread thread_;
};

// What the host does while the capture runs.
enum class Order {
  StopDuringCallback,    // Quorvel_Stop while a block is inside the callback
  DeInitDuringCallback,  // Quorvel_DeInit, without Quorvel_Stop, likewise
  StatusDuringCallback,  // the five status exports likewise, then stop
  BlockAfterDelFilter,   // a block comes after DelFilter has returned
};

struct RaceCase {
  const char* Name;
  Order Orders[4];  // the first Count taken in turn, one per round
  size_t Count;
};
void PrintTo(const RaceCase& row, std::ostream* out) { *out << row.Name; }

const int kRounds = 200;

// The host's record byte for byte, what no callback may change.
using ContextBytes = std::array<unsigned char, sizeof(SourceContext)>;
ContextBytes BytesOf(const SourceContext& context) {
  ContextBytes bytes;
  memcpy(bytes.data(), &context, bytes.size());
  return bytes;
}
const char kSignalLine[] = "61% Quality: 83% LOCKED";
const char kTunerLine[] = "0.474MHz, BW: 8MHz";
const char kMiscLine[] = "RF:-52dBm SNR:11.4dB BER:0.0000021";

class CallbackRaceTest : public PluginTest, public ::testing::WithParamInterface<RaceCase> {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    driver_.emplace();
    ConnectDriver();
    AnswerStatus();
    Context()->Frequency = 474;
    Context()->Bandwidth = 2;
    Context()->SilentMode = 1;
    Bind();
  }
  // The delivery thread ends before the fakes that call into it are dropped.
  void TearDown() override {
    driver_.reset();
    ResetFakes();
  }
  void ConnectDriver();
  void AnswerStatus();
  void Round(Order order, int round);
  void ExpectStatusLines();
  void StopNow();

  std::optional<CallbackDriver> driver_;
  char line_[kTextSize + 1];
};

void CallbackRaceTest::ConnectDriver() {
  FakeDriver& fake = Fake().Driver;
  fake.SetFilter = [this](int32_t, StreamDataCallbackType callback, int32_t, int32_t,
                          int32_t* handle) { return driver_->SetFilter(callback, handle); };
  fake.DelFilter = [this](int32_t handle) { return driver_->DelFilter(handle); };
  fake.StartDVB = [this] { return driver_->StartDVB(); };
  fake.StopDVB = [this] { return driver_->StopDVB(); };
  Fake().DeliverBlock = [this](intptr_t first, intptr_t second) {
    return driver_->Receive(first, second);
  };
}

// A terrestrial tuner, locked, with a signal-information record.
void CallbackRaceTest::AnswerStatus() {
  FakeDriver& fake = Fake().Driver;
  fake.GetTunerType = [](int32_t* type) {
    *type = 6;
    return 1;
  };
  fake.GetSignal = [](int32_t* strength, int32_t* quality) {
    *strength = 61;
    *quality = 83;
    return 1;
  };
  fake.SignalInfo2 = [](void* record) {
    const int32_t rfLevel = -52;
    const double snr = 11.4;
    const double ber = 0.0000021;
    memcpy(static_cast<char*>(record) + 108, &rfLevel, sizeof rfLevel);
    memcpy(static_cast<char*>(record) + 112, &snr, sizeof snr);
    memcpy(static_cast<char*>(record) + 120, &ber, sizeof ber);
    return 1;
  };
}

void CallbackRaceTest::ExpectStatusLines() {
  EXPECT_EQ(Quorvel_GetSignalString(line_), 1);
  EXPECT_STREQ(line_, kSignalLine);
  EXPECT_EQ(Quorvel_GetTunerString(line_), 1);
  EXPECT_STREQ(line_, kTunerLine);
  EXPECT_EQ(Quorvel_GetMiscString(line_), 1);
  EXPECT_STREQ(line_, kMiscLine);
  EXPECT_EQ(Quorvel_GetSyncLossCount(0), 0);
  EXPECT_EQ(Quorvel_GetRetuneCount(0), 0);
}

void CallbackRaceTest::StopNow() {
  Context()->StopMark = 0;
  EXPECT_EQ(Quorvel_Stop(), 1);
  EXPECT_EQ(Context()->StopMark, -1000);
}

// Init, Tune, Start, the order's events, DeInit.
void CallbackRaceTest::Round(Order order, int round) {
  const bool late = order == Order::BlockAfterDelFilter;
  driver_->Plan(late ? kNoHold : round % kBlocksPerCapture, late);
  Fake().Calls.clear();  // only the host thread logs driver calls
  ASSERT_EQ(Quorvel_Init(Context()), 1);
  ASSERT_EQ(Quorvel_Tune(), 1);
  const long filtersBefore = driver_->FiltersSet();
  ASSERT_EQ(Quorvel_Start(), 1);  // the driver holds no filter of an earlier round
  ASSERT_EQ(driver_->FiltersSet(), filtersBefore + 1);
  switch (order) {
    case Order::StopDuringCallback:
      driver_->WaitForHeldBlock();
      StopNow();  // DelFilter releases the block and waits for it
      break;
    case Order::DeInitDuringCallback:
      driver_->WaitForHeldBlock();
      break;  // StopDVB releases the block and waits for it
    case Order::StatusDuringCallback: {
      const long held = driver_->WaitForHeldBlock();
      ExpectStatusLines();
      driver_->Release(held);  // the rest of the capture's blocks flow during the stop
      StopNow();
      break;
    }
    case Order::BlockAfterDelFilter: {
      const long lateBefore = driver_->LateScheduled();
      StopNow();
      ASSERT_EQ(driver_->LateScheduled(), lateBefore + 1);
      const ContextBytes stopped = BytesOf(*Context());
      driver_->HostLeftStop();
      driver_->WaitForHeldBlock();  // the late block, held until StopDVB
      ExpectStatusLines();
      ASSERT_EQ(Quorvel_DeInit(), 1);
      // Forwarded to the helper (Receive checked it), and nothing else.
      EXPECT_TRUE(BytesOf(*Context()) == stopped);
      return;
    }
  }
  ASSERT_EQ(Quorvel_DeInit(), 1);
}

TEST_P(CallbackRaceTest, EveryBlockReachesTheHelperOnceWhateverTheHostCallsMeanwhile) {
  const RaceCase& row = GetParam();
  long lateRounds = 0;
  for (int round = 0; round < kRounds; ++round) {
    const Order order = row.Orders[static_cast<size_t>(round) % row.Count];
    if (order == Order::BlockAfterDelFilter) ++lateRounds;
    Round(order, round);
    if (HasFatalFailure()) return;
  }
  EXPECT_EQ(driver_->Held(), kRounds);
  EXPECT_EQ(driver_->LateDelivered(), lateRounds);
  EXPECT_EQ(driver_->Received(), driver_->Delivered());
  EXPECT_EQ(driver_->WrongBlocks(), 0);
  EXPECT_EQ(driver_->WrongResults(), 0);
}

const RaceCase kRaceCases[] = {
    {"StopDuringCallback", {Order::StopDuringCallback}, 1},
    {"DeInitDuringCallback", {Order::DeInitDuringCallback}, 1},
    {"StatusDuringCallback", {Order::StatusDuringCallback}, 1},
    {"BlockAfterDelFilter", {Order::BlockAfterDelFilter}, 1},
    {"AllInTurn",
     {Order::StopDuringCallback, Order::DeInitDuringCallback, Order::StatusDuringCallback,
      Order::BlockAfterDelFilter},
     4},
};

INSTANTIATE_TEST_SUITE_P(Orders, CallbackRaceTest, ::testing::ValuesIn(kRaceCases),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
