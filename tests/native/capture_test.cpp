// Starting and stopping capture: the filter, the host record's marks, the
// host lock, and the data callback's forwarding.
#include <limits.h>

#include "capture/stream_data.h"
#include "plugin/exports.h"
#include "plugin_test.h"

namespace {

// Values the host never uses for these fields, to see what was written.
const int32_t kUntouched = 0x5A5A5A5A;

class CaptureTest : public PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    SourceContext* context = Context();
    context->StartMark = kUntouched;
    context->CaptureFlag = kUntouched;
    context->StoppedFlag = kUntouched;
    context->StopMark = kUntouched;
  }

  // SetFilter that keeps the callback it is given and stores `handle`.
  void RegisterFilterAs(int32_t handle, int32_t result = 1) {
    Fake().Driver.SetFilter = [this, handle, result](int32_t, StreamDataCallbackType callback,
                                                     int32_t, int32_t, int32_t* filterHandle) {
      callback_ = callback;
      *filterHandle = handle;
      return result;
    };
  }

  StreamDataCallbackType callback_ = nullptr;
};

TEST_F(CaptureTest, StartRegistersTheAllPidFilterAndReturnsItsResult) {
  StartDevice();
  Fake().Driver.SetFilter = [this](int32_t, StreamDataCallbackType callback, int32_t, int32_t,
                                   int32_t* filterHandle) {
    // The record is written only after SetFilter has returned.
    EXPECT_EQ(Context()->StartMark, kUntouched);
    EXPECT_EQ(Context()->CaptureFlag, kUntouched);
    EXPECT_EQ(filterHandle, &FilterHandle);
    callback_ = callback;
    *filterHandle = 4711;
    return -17;
  };
  EXPECT_EQ(Quorvel_Start(), -17);
  EXPECT_EQ(Fake().Calls, std::vector<std::string>{"SetFilter(8192, ptr, 2, 1, ptr)"});
  EXPECT_EQ(callback_, &StreamDataCallback);
  EXPECT_EQ(FilterHandle, 4711);
  EXPECT_EQ(Context()->StartMark, 0);
  EXPECT_EQ(Context()->CaptureFlag, 0);
  EXPECT_EQ(Context()->StoppedFlag, kUntouched);
  EXPECT_EQ(Context()->StopMark, kUntouched);
  EXPECT_EQ(Fake().LockEnters, 0);
  EXPECT_EQ(Fake().LockLeaves, 0);
}

TEST_F(CaptureTest, FailedOrMissingSetFilterStillMarksTheRecord) {
  StartDevice();
  Answer(Fake().Driver.SetFilter, 0);
  EXPECT_EQ(Quorvel_Start(), 0);
  EXPECT_EQ(Context()->StartMark, 0);
  EXPECT_EQ(Context()->CaptureFlag, 0);

  Context()->StartMark = kUntouched;
  Context()->CaptureFlag = kUntouched;
  DriverTable.SetFilter = nullptr;
  EXPECT_EQ(Quorvel_Start(), 0);
  EXPECT_EQ(Context()->StartMark, 0);
  EXPECT_EQ(Context()->CaptureFlag, 0);
  EXPECT_TRUE(Fake().MessageBoxes.empty());
}

TEST_F(CaptureTest, StartWithoutAnOpenDeviceStillRegistersTheFilter) {
  Answer(Fake().Driver.StartDVB, 0);
  Context()->SilentMode = 1;
  Bind();
  ASSERT_EQ(Quorvel_Init(Context()), 0);
  ASSERT_EQ(DeviceHandle, 0);
  Fake().Calls.clear();
  Answer(Fake().Driver.SetFilter, 9);
  EXPECT_EQ(Quorvel_Start(), 9);
  EXPECT_EQ(Fake().Calls, std::vector<std::string>{"SetFilter(8192, ptr, 2, 1, ptr)"});
}

TEST_F(CaptureTest, StopRemovesTheFilterThenMarksTheRecordUnderTheLockOnce) {
  StartDevice();
  RegisterFilterAs(31);
  ASSERT_EQ(Quorvel_Start(), 1);
  Fake().Calls.clear();
  Context()->CaptureFlag = 3;  // the host's own value since the start
  Fake().Driver.DelFilter = [this](int32_t) {
    // The filter goes before any field is written.
    EXPECT_EQ(Context()->StoppedFlag, kUntouched);
    EXPECT_EQ(Context()->CaptureFlag, 3);
    EXPECT_EQ(Context()->StopMark, kUntouched);
    return 6;
  };
  std::vector<std::string> lockEvents;
  // cppcheck-suppress constParameter ; the hook's signature
  Fake().LockHook = [&](HostLockType* lock, bool entering) {
    EXPECT_EQ(lock, &Context()->HostLock);
    // Both flags are written before the lock; StopMark only inside it.
    EXPECT_EQ(Context()->StoppedFlag, 1);
    EXPECT_EQ(Context()->CaptureFlag, 0);
    lockEvents.push_back(std::string(entering ? "enter " : "leave ") +
                         std::to_string(Context()->StopMark));
  };
  EXPECT_EQ(Quorvel_Stop(), 6);
  EXPECT_EQ(Fake().Calls, std::vector<std::string>{"DelFilter(31)"});
  EXPECT_EQ(lockEvents, (std::vector<std::string>{"enter " + std::to_string(kUntouched),
                                                  "leave -1000"}));
  EXPECT_EQ(Fake().LockEnters, 1);
  EXPECT_EQ(Fake().LockLeaves, 1);
  EXPECT_EQ(Context()->StoppedFlag, 1);
  EXPECT_EQ(Context()->CaptureFlag, 0);
  EXPECT_EQ(Context()->StopMark, -1000);
  EXPECT_EQ(Context()->StartMark, 0);
  EXPECT_EQ(FilterHandle, 31);  // kept
}

TEST_F(CaptureTest, StopWithoutStartRemovesHandleZeroAndMarksTheRecord) {
  StartDevice();
  Answer(Fake().Driver.DelFilter, 0);
  EXPECT_EQ(Quorvel_Stop(), 0);
  EXPECT_EQ(Fake().Calls, std::vector<std::string>{"DelFilter(0)"});
  EXPECT_EQ(Context()->StoppedFlag, 1);
  EXPECT_EQ(Context()->CaptureFlag, 0);
  EXPECT_EQ(Context()->StopMark, -1000);
  EXPECT_EQ(Fake().LockEnters, 1);
  EXPECT_EQ(Fake().LockLeaves, 1);
}

TEST_F(CaptureTest, StopWithoutDelFilterReturnsZeroAndMarksTheRecord) {
  StartDevice();
  DriverTable.DelFilter = nullptr;
  EXPECT_EQ(Quorvel_Stop(), 0);
  EXPECT_TRUE(Fake().Calls.empty());
  EXPECT_EQ(Context()->StoppedFlag, 1);
  EXPECT_EQ(Context()->StopMark, -1000);
  EXPECT_EQ(Fake().LockEnters, 1);
  EXPECT_EQ(Fake().LockLeaves, 1);
}

// Before any Quorvel_Init there is no host record: the driver is still asked,
// nothing is written and the lock is not touched.
TEST_F(CaptureTest, StartAndStopBeforeInitCallTheDriverOnly) {
  Bind();
  ASSERT_EQ(HostContext, nullptr);
  RegisterFilterAs(12, 4);
  Answer(Fake().Driver.DelFilter, 5);
  EXPECT_EQ(Quorvel_Start(), 4);
  EXPECT_EQ(Quorvel_Stop(), 5);
  EXPECT_EQ(Fake().Calls,
            (std::vector<std::string>{"SetFilter(8192, ptr, 2, 1, ptr)", "DelFilter(12)"}));
  EXPECT_EQ(Fake().LockEnters, 0);
  EXPECT_EQ(Fake().LockLeaves, 0);
}

// FilterHandle has room for one handle: a second start first removes the
// filter of the first, so the driver never keeps one nobody can remove.
TEST_F(CaptureTest, SecondStartRemovesTheEarlierFilterFirst) {
  StartDevice();
  RegisterFilterAs(21);
  ASSERT_EQ(Quorvel_Start(), 1);
  RegisterFilterAs(22);
  ASSERT_EQ(Quorvel_Start(), 1);
  ASSERT_EQ(Quorvel_Stop(), 1);
  EXPECT_EQ(Fake().Calls,
            (std::vector<std::string>{"SetFilter(8192, ptr, 2, 1, ptr)", "DelFilter(21)",
                                      "SetFilter(8192, ptr, 2, 1, ptr)", "DelFilter(22)"}));
  EXPECT_EQ(Fake().LockEnters, 1);  // only Stop takes the lock
}

TEST_F(CaptureTest, StartAfterStopOrAfterAFailedRegistrationRemovesNothing) {
  StartDevice();
  RegisterFilterAs(41);
  ASSERT_EQ(Quorvel_Start(), 1);
  ASSERT_EQ(Quorvel_Stop(), 1);
  RegisterFilterAs(42, 0);  // the driver refuses: no filter is held
  ASSERT_EQ(Quorvel_Start(), 0);
  RegisterFilterAs(43);
  ASSERT_EQ(Quorvel_Start(), 1);
  EXPECT_EQ(Fake().Calls,
            (std::vector<std::string>{"SetFilter(8192, ptr, 2, 1, ptr)", "DelFilter(41)",
                                      "SetFilter(8192, ptr, 2, 1, ptr)",
                                      "SetFilter(8192, ptr, 2, 1, ptr)"}));
}

struct BlockCase {
  intptr_t First;
  intptr_t Second;
  int32_t Result;
};
void PrintTo(const BlockCase& row, std::ostream* out) {
  *out << row.First << ", " << row.Second << " -> " << row.Result;
}

class StreamCallbackTest : public CaptureTest, public ::testing::WithParamInterface<BlockCase> {};

// Both values reach the helper unchanged and in order, whatever they hold, and
// its answer goes back to the driver unchanged.
TEST_P(StreamCallbackTest, ForwardsBothValuesAndTheHelpersResult) {
  StartDevice();
  RegisterFilterAs(1);
  ASSERT_EQ(Quorvel_Start(), 1);
  ASSERT_NE(callback_, nullptr);
  std::vector<std::pair<intptr_t, intptr_t>> delivered;
  const BlockCase row = GetParam();
  Fake().DeliverBlock = [&](intptr_t first, intptr_t second) {
    delivered.emplace_back(first, second);
    return row.Result;
  };
  const int enters = Fake().LockEnters;
  Fake().Calls.clear();
  EXPECT_EQ(callback_(row.First, row.Second), row.Result);
  EXPECT_EQ(delivered, (std::vector<std::pair<intptr_t, intptr_t>>{{row.First, row.Second}}));
  EXPECT_TRUE(Fake().Calls.empty());
  EXPECT_EQ(Fake().LockEnters, enters);
}

// Values with bits above 32 where intptr_t has them.
const intptr_t kHighA = static_cast<intptr_t>(~static_cast<uintptr_t>(0) / 3 * 2 + 7);
const intptr_t kHighB = static_cast<intptr_t>(~static_cast<uintptr_t>(0) / 5);

INSTANTIATE_TEST_SUITE_P(Values, StreamCallbackTest,
                         ::testing::Values(BlockCase{0, 0, 0}, BlockCase{1, 2, 1},
                                           BlockCase{2, 1, -1},
                                           BlockCase{kHighA, kHighB, INT32_MIN},
                                           BlockCase{kHighB, kHighA, INT32_MAX},
                                           BlockCase{INTPTR_MIN, INTPTR_MAX, 188},
                                           BlockCase{-1, INTPTR_MIN, 0x12345678}));

}  // namespace
