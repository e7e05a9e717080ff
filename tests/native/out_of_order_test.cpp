// Exports out of the host's usual order, as the exports' fuzz target found
// them: a null record for Quorvel_Init, Quorvel_DeInit with a filter still
// registered, exports after Quorvel_DeInit, when the host may have released
// its record. Each row is a program of exports and the driver calls it makes.
#include <string>
#include <vector>

#include "plugin/exports.h"
#include "plugin_test.h"

namespace {

enum class Step { Init, InitNull, Start, Stop, DeInit };

struct OrderCase {
  const char* Name;
  std::vector<Step> Program;  // after a bound driver; calls logged from here
  int32_t SetFilterAnswer;
  std::vector<std::string> Calls;
  int32_t LastResult;
  bool RecordKept;  // HostContext is the test's record at the end
  int Locks;        // the host lock entered (and left) this often
};
void PrintTo(const OrderCase& row, std::ostream* out) { *out << row.Name; }

const char kSetFilter[] = "SetFilter(8192, ptr, 2, 1, ptr)";

const OrderCase kOrderCases[] = {
    {"InitWithoutRecordAsksNothing", {Step::InitNull}, 1, {}, 0, false, 0},
    {"InitWithoutRecordKeepsTheOpenDevice",
     {Step::Init, Step::InitNull},
     1,
     {"CheckForDVB()", "StartDVB()", "Helper32(ptr, 0)"},
     0,
     true,
     0},
    {"DeInitWhileCapturingRemovesTheFilterBeforeTheStop",
     {Step::Init, Step::Start, Step::DeInit},
     1,
     {"CheckForDVB()", "StartDVB()", "Helper32(ptr, 0)", kSetFilter, "DelFilter(31)", "StopDVB()",
      "Helper33()"},
     1,
     false,
     0},
    {"DeInitAfterStopRemovesNothingMore",
     {Step::Init, Step::Start, Step::Stop, Step::DeInit},
     1,
     {"CheckForDVB()", "StartDVB()", "Helper32(ptr, 0)", kSetFilter, "DelFilter(31)", "StopDVB()",
      "Helper33()"},
     1,
     false,
     1},
    {"DeInitAfterARefusedStartRemovesNothing",
     {Step::Init, Step::Start, Step::DeInit},
     0,
     {"CheckForDVB()", "StartDVB()", "Helper32(ptr, 0)", kSetFilter, "StopDVB()", "Helper33()"},
     1,
     false,
     0},
    {"DeInitWithoutInitRemovesTheFilterOfAStart",
     {Step::Start, Step::DeInit},
     1,
     {kSetFilter, "DelFilter(31)", "StopDVB()", "Helper33()"},
     1,
     false,
     0},
    // The record is forgotten at Quorvel_DeInit: nothing is written into it.
    {"StartAndStopAfterDeInitWriteNoRecord",
     {Step::Init, Step::DeInit, Step::Start, Step::Stop},
     1,
     {"CheckForDVB()", "StartDVB()", "Helper32(ptr, 0)", "StopDVB()", "Helper33()", kSetFilter,
      "DelFilter(31)"},
     1,
     false,
     0},
};

class OutOfOrderTest : public PluginTest, public ::testing::WithParamInterface<OrderCase> {
 protected:
  int32_t Run(Step step) {
    switch (step) {
      case Step::Init:
        return Quorvel_Init(Context());
      case Step::InitNull:
        return Quorvel_Init(nullptr);
      case Step::Start:
        return Quorvel_Start();
      case Step::Stop:
        return Quorvel_Stop();
      case Step::DeInit:
        return Quorvel_DeInit();
    }
    return -1;
  }
};

TEST_P(OutOfOrderTest, DriverCallsAndResult) {
  const OrderCase& row = GetParam();
  const int32_t answer = row.SetFilterAnswer;
  Fake().Driver.SetFilter = [answer](int32_t, StreamDataCallbackType, int32_t, int32_t,
                                     int32_t* handle) {
    *handle = 31;
    return answer;
  };
  Bind();
  int32_t result = -1;
  for (Step step : row.Program) result = Run(step);
  EXPECT_EQ(Fake().Calls, row.Calls);
  EXPECT_EQ(result, row.LastResult);
  EXPECT_EQ(HostContext, row.RecordKept ? Context() : nullptr);
  EXPECT_TRUE(Fake().MessageBoxes.empty());
  EXPECT_EQ(Fake().LockEnters, row.Locks);
  EXPECT_EQ(Fake().LockLeaves, row.Locks);
}

INSTANTIATE_TEST_SUITE_P(Programs, OutOfOrderTest, ::testing::ValuesIn(kOrderCases),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
