// The data path under load: a driver thread delivers blocks through the
// callback without pause while the host thread polls the status lines and
// starts and stops capture. Run under ThreadSanitizer by the tsan preset.
#include <atomic>
#include <mutex>
#include <thread>

#include "plugin/exports.h"
#include "plugin_test.h"

namespace {

// A driver's delivery thread: calls the registered callback for numbered
// blocks as fast as it can. DelFilter takes the same lock, so it returns only
// once no callback is in progress, as a driver's filter removal does.
class DeliveryThread {
 public:
  DeliveryThread() : thread_([this] { Run(); }) {}
  ~DeliveryThread() {
    quit_ = true;
    thread_.join();
  }

  int32_t Register(StreamDataCallbackType callback) {
    std::lock_guard<std::mutex> lock(mutex_);
    callback_ = callback;
    return ++handle_;
  }
  // True when `handle` named the registered filter.
  bool Remove(int32_t handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (callback_ == nullptr || handle != handle_) return false;
    callback_ = nullptr;
    return true;
  }

  std::atomic<long> Delivered{0};
  std::atomic<long> WrongResults{0};

 private:
  void Run() {
    intptr_t block = 0;
    while (!quit_) {
      std::unique_lock<std::mutex> lock(mutex_);
      if (callback_ == nullptr) {
        lock.unlock();
        std::this_thread::yield();
        continue;
      }
      // Both values use the full width of intptr_t.
      intptr_t first = static_cast<intptr_t>(static_cast<uintptr_t>(block) * 0x9E3779B97F4A7C15u);
      intptr_t second = ~first;
      if (callback_(first, second) != static_cast<int32_t>(block & 0x7FFFFFFF)) ++WrongResults;
      ++block;
      ++Delivered;
      lock.unlock();
      // std::mutex is not fair: leave DelFilter a way in.
      std::this_thread::yield();
    }
  }

  std::mutex mutex_;
  StreamDataCallbackType callback_ = nullptr;  // guarded by mutex_
  int32_t handle_ = 0;                         // guarded by mutex_
  std::atomic<bool> quit_{false};
  std::thread thread_;
};

class CaptureConcurrencyTest : public PluginTest {};

TEST_F(CaptureConcurrencyTest, BlocksFlowWhileTheHostPollsStartsAndStops) {
  DeliveryThread driver;
  std::atomic<long> received{0};
  std::atomic<long> outOfOrder{0};
  // Runs on the delivery thread only; the helper checks each block is the
  // next one, unchanged.
  intptr_t expectedBlock = 0;
  Fake().DeliverBlock = [&](intptr_t first, intptr_t second) {
    if (first != static_cast<intptr_t>(static_cast<uintptr_t>(expectedBlock) *
                                       0x9E3779B97F4A7C15u) ||
        second != ~first) {
      ++outOfOrder;
    }
    int32_t result = static_cast<int32_t>(expectedBlock & 0x7FFFFFFF);
    ++expectedBlock;
    ++received;
    return result;
  };

  std::atomic<long> unknownHandles{0};
  Fake().Driver.SetFilter = [&](int32_t, StreamDataCallbackType callback, int32_t, int32_t,
                                int32_t* handle) {
    *handle = driver.Register(callback);
    return 1;
  };
  Fake().Driver.DelFilter = [&](int32_t handle) {
    if (!driver.Remove(handle)) ++unknownHandles;
    return 1;
  };
  Answer(Fake().Driver.GetSignal, 1);
  Answer(Fake().Driver.GetTunerType, 8);
  Answer(Fake().Driver.SignalInfo2, 1);
  Answer(Fake().Driver.GetSignalEx, 1);
  StartDevice();
  CopyText(TunerDescription, sizeof TunerDescription, "474000 kHz");

  const int kCycles = 100;
  char line[128];
  for (int cycle = 0; cycle < kCycles; ++cycle) {
    ASSERT_EQ(Quorvel_Start(), 1);
    // Let blocks flow during this start, polling meanwhile.
    const long before = received.load();
    while (received.load() < before + 20) {
      EXPECT_EQ(Quorvel_GetSignalString(line), 1);
      EXPECT_EQ(Quorvel_GetTunerString(line), 1);
      EXPECT_STREQ(line, "474000 kHz");
      EXPECT_EQ(Quorvel_GetMiscString(line), 1);
    }
    ASSERT_EQ(Quorvel_Stop(), 1);
    Fake().Calls.clear();  // only the host thread logs driver calls
    // Stopped: the driver delivers nothing more.
    const long atStop = received.load();
    std::this_thread::yield();
    EXPECT_EQ(received.load(), atStop);
    EXPECT_EQ(Context()->StopMark, -1000);
  }

  EXPECT_EQ(driver.Delivered.load(), received.load());
  EXPECT_EQ(outOfOrder.load(), 0);
  EXPECT_EQ(driver.WrongResults.load(), 0);
  EXPECT_EQ(unknownHandles.load(), 0);
  EXPECT_EQ(Fake().LockEnters, kCycles);
  EXPECT_EQ(Fake().LockLeaves, kCycles);
}

}  // namespace
