// The device gate, the enumeration callbacks and the open device's name.
#include <string.h>

#include "devices/enumeration.h"
#include "plugin_test.h"

namespace {

// Exercises the device list from its filling to its use, with a fake driver in place of the real
// one. The gate picks one enumeration function and hands it a callback, each report through that
// callback adds an entry to the global table, and the open device's name is later looked up there
// by id. The tests share that table, its count and the active id with the code under test. Those
// that go through the gate install the fake functions and call Bind before it, while the storage
// and name tests add entries directly.
class EnumerationTest : public PluginTest {
 protected:
  // A driver that reports these devices through CheckForDVBExEx, then answers `result`.
  void Reports(std::vector<DeviceEntry> devices, int32_t result = 1) {
    // Both values are captured by copy because the lambda runs after this function has returned.
    Fake().Driver.CheckForDVBExEx = [devices, result](DeviceReportWithTypeCallback report) {
      for (const DeviceEntry& device : devices) report(device.Id, device.Name, device.TunerType);
      return result;
    };
  }
};

// Which enumeration entry point is called, given which are present.
struct GateCase {
  const char* Name;
  bool Ex;
  bool ExEx;
  // Given to each function present, so the return value cannot tell which one ran; the recorded
  // calls do.
  int32_t Answer;
  std::vector<std::string> Calls;
  int32_t Result;
};

class GateTest : public EnumerationTest, public ::testing::WithParamInterface<GateCase> {};

TEST_P(GateTest, FirstPresentMemberIsCalledAndNoOther) {
  const GateCase& c = GetParam();
  Answer(Fake().Driver.CheckForDVB, c.Answer);
  if (c.Ex) Answer(Fake().Driver.CheckForDVBEx, c.Answer);
  if (c.ExEx) Answer(Fake().Driver.CheckForDVBExEx, c.Answer);
  Bind();
  Context()->SilentMode = 1;  // ignored: the failure is always shown
  // The gate takes no context argument, so the context is made available through this global.
  HostContext = Context();
  EXPECT_EQ(EnsureDevicesChecked(), c.Result);
  EXPECT_EQ(Fake().Calls, c.Calls);
  // The driver's raw answer is kept, whether it is 0 or a success value such as 5.
  EXPECT_EQ(DeviceCheckResult, c.Answer);
  if (c.Result == 0) {
    // The text names CheckForDVB even when CheckForDVBExEx was the function that failed.
    ExpectOneErrorBox("CheckForDVB failed");
  } else {
    EXPECT_TRUE(Fake().MessageBoxes.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Members, GateTest,
    ::testing::Values(
        GateCase{"OnlyCheckForDVB", false, false, 5, {"CheckForDVB()"}, 5},
        GateCase{"ExPreferred", true, false, 1, {"CheckForDVBEx(ptr)"}, 1},
        GateCase{"ExExPreferred", true, true, 3, {"CheckForDVBExEx(ptr)"}, 3},
        GateCase{"ExExFailsNoFallBack", true, true, 0, {"CheckForDVBExEx(ptr)"}, 0},
        GateCase{"CheckForDVBFails", false, false, 0, {"CheckForDVB()"}, 0}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(EnumerationTest, SuccessIsCachedForTheLifeOfTheLibrary) {
  Reports({{4, "A", 2}}, 9);
  Bind();
  // The first check passes on the driver's own 9. Later ones return 1 without asking the driver,
  // so the log stays at one call.
  EXPECT_EQ(EnsureDevicesChecked(), 9);
  EXPECT_EQ(EnsureDevicesChecked(), 1);
  EXPECT_EQ(EnsureDevicesChecked(), 1);
  EXPECT_EQ(Fake().Calls.size(), 1u);
  EXPECT_EQ(DeviceCount, 1);
}

TEST_F(EnumerationTest, FailedCheckKeepsPartialListUntilTheNextAttemptStartsAfresh) {
  Reports({{1, "A", 2}, {2, "B", 6}}, 0);
  Bind();
  EXPECT_EQ(EnsureDevicesChecked(), 0);
  // Reports are stored as they arrive, before the driver's result is known, so both entries remain
  // after the failure.
  EXPECT_EQ(DeviceCount, 2);
  // Replacing the fake after Bind still takes effect on the next check.
  Reports({{7, "C", 8}}, 1);
  EXPECT_EQ(EnsureDevicesChecked(), 1);
  EXPECT_EQ(DeviceCount, 1);
  // The new device sits in slot 0, which shows that the count was reset instead of C being
  // appended as a third entry.
  EXPECT_EQ(DeviceTable[0].Id, 7);
  // The single box comes from the failed first attempt.
  EXPECT_EQ(Fake().MessageBoxes.size(), 1u);
}

TEST_F(EnumerationTest, ReportsAreStoredInOrderWithTheirTypes) {
  // A decoy: if this function were used, the table would hold ids of -5 and the wrong number of
  // entries.
  Fake().Driver.CheckForDVBEx = [](DeviceReportCallback report) {
    report(-5, "first");
    report(-5, "duplicate");
    return 1;
  };
  Reports({{3, "sat", 2}, {-1, "negative type", -7}, {3, "same id", 6}});
  Bind();
  ASSERT_NE(EnsureDevicesChecked(), 0);
  // Id 3 is reported twice and both entries are kept; storing does not merge duplicates.
  ASSERT_EQ(DeviceCount, 3);
  EXPECT_EQ(DeviceTable[1].Id, -1);
  EXPECT_STREQ(DeviceTable[1].Name, "negative type");
  EXPECT_EQ(DeviceTable[1].TunerType, -7);
  EXPECT_EQ(DeviceTable[2].TunerType, 6);
}

TEST_F(EnumerationTest, AddDeviceStoresTypeZero) {
  AddDeviceWithType(1, "typed", 9);
  AddDevice(2, "untyped");
  ASSERT_EQ(DeviceCount, 2);
  EXPECT_EQ(DeviceTable[0].TunerType, 9);
  EXPECT_EQ(DeviceTable[1].TunerType, 0);
}

TEST_F(EnumerationTest, ThirtyThirdReportIsDropped) {
  // Ids run from 100 to 132. Slot 31 must keep 131, so the last report neither overwrites an entry
  // nor raises the count.
  for (int i = 0; i < 33; ++i) AddDeviceWithType(100 + i, "tuner", 2);
  EXPECT_EQ(DeviceCount, 32);
  EXPECT_EQ(DeviceTable[31].Id, 131);
}

struct NameCase {
  const char* Name;
  size_t Length;  // of the reported name; SIZE_MAX = null pointer
  size_t Stored;
};

class NameTest : public EnumerationTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(NameTest, NameIsBoundedByTheFieldAndTerminated) {
  DeviceTable[0].TunerType = 0x55555555;  // the field after the name must survive
  // SIZE_MAX stands for a null pointer and cannot be a length, so the comparison string is empty
  // in that case.
  std::string name(GetParam().Length == SIZE_MAX ? 0 : GetParam().Length, 'n');
  AddDeviceWithType(1, GetParam().Length == SIZE_MAX ? nullptr : name.c_str(), 6);
  ASSERT_EQ(DeviceCount, 1);
  EXPECT_EQ(strlen(DeviceTable[0].Name), GetParam().Stored);
  EXPECT_EQ(std::string(DeviceTable[0].Name), name.substr(0, GetParam().Stored));
  EXPECT_EQ(DeviceTable[0].TunerType, 6);
}

// The longest stored name is 259 characters plus a terminator. A name of 260 loses its last
// character, and one of 5000 keeps its first 259.
INSTANTIATE_TEST_SUITE_P(Lengths, NameTest,
                         ::testing::Values(NameCase{"Empty", 0, 0}, NameCase{"Null", SIZE_MAX, 0},
                                           NameCase{"Longest", 259, 259},
                                           NameCase{"OneTooLong", 260, 259},
                                           NameCase{"FarTooLong", 5000, 259}),
                         [](const auto& info) { return std::string(info.param.Name); });

// ActiveDeviceName over the table's contents and the open device's id.
struct ActiveNameCase {
  const char* Name;
  std::vector<int32_t> Ids;
  int32_t ActiveId;
  int Expected;  // index of the entry named, -1 = SourceDescription
};

class ActiveNameTest : public EnumerationTest,
                       public ::testing::WithParamInterface<ActiveNameCase> {};

TEST_P(ActiveNameTest, NamesTheFirstEntryCarryingTheId) {
  const ActiveNameCase& c = GetParam();
  for (size_t i = 0; i < c.Ids.size(); ++i) {
    std::string name = "tuner " + std::to_string(i);
    AddDeviceWithType(c.Ids[i], name.c_str(), 2);
  }
  ActiveDeviceId = c.ActiveId;
  const char* name = ActiveDeviceName();
  if (c.Expected < 0) {
    // Compares addresses, not text: the result must be the shared string itself or, below, the
    // name inside the table entry.
    EXPECT_EQ(name, SourceDescription);
  } else {
    EXPECT_EQ(name, DeviceTable[c.Expected].Name);
  }
}

// Builds consecutive ids: Range(100, 32) gives 100 to 131, so id 131 is at index 31.
std::vector<int32_t> Range(int32_t first, int count) {
  std::vector<int32_t> ids;
  for (int i = 0; i < count; ++i) ids.push_back(first + i);
  return ids;
}

// An active id of -1 means that no device is open, but other negative ids are looked up normally,
// as -2 at index 1 shows.
INSTANTIATE_TEST_SUITE_P(
    Tables, ActiveNameTest,
    ::testing::Values(
        ActiveNameCase{"EmptyTable", {}, 0, -1},
        ActiveNameCase{"NoDeviceOpen", {0, 1}, -1, -1},
        ActiveNameCase{"SecondEntry", {0, 1}, 1, 1},
        // An id at or above the entry count still names its entry.
        ActiveNameCase{"IdAboveCount", {5, 7}, 5, 0},
        ActiveNameCase{"NoEntryCarriesId", {5, 7}, 6, -1},
        ActiveNameCase{"DuplicateIdsNameTheFirst", {3, 9, 9}, 9, 1},
        ActiveNameCase{"NegativeIdOtherThanMinusOne", {4, -2}, -2, 1},
        // A full table names its devices too.
        ActiveNameCase{"FullTableLastEntry", Range(100, 32), 131, 31},
        ActiveNameCase{"FullTableFirstEntry", Range(0, 32), 0, 0}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(EnumerationTest, StaleEntriesBeyondTheCountAreNeverNamed) {
  AddDeviceWithType(4, "stale", 2);
  // Lowering the count leaves id 4 in slot 0, so a lookup that ignored the count would still find
  // it.
  DeviceCount = 0;
  ActiveDeviceId = 4;
  EXPECT_EQ(ActiveDeviceName(), SourceDescription);
}

}  // namespace
