// Quorvel_TuneDialog: the short cut after a parse, the device test and the
// helper dialog chosen by the driver's TunerType.
#include <string>
#include <vector>

#include "devices/enumeration.h"
#include "plugin/exports.h"
#include "plugin_test.h"

namespace {

// Wider than 32 bits where intptr_t is: the host's value goes through whole.
const intptr_t kHostValue =
    sizeof(intptr_t) > 4 ? static_cast<intptr_t>(0x12345678ABLL) : 0x1234567;

std::string DialogCall(int ordinal) {
  return "Helper" + std::to_string(ordinal) + "(" +
         std::to_string(static_cast<long long>(kHostValue)) + ")";
}

class TuneDialogTest : public PluginTest {
 protected:
  void ReportType(int32_t tunerType) {
    Fake().Driver.GetTunerType = [tunerType](int32_t* type) {
      *type = tunerType;
      return 1;
    };
  }
};

TEST_F(TuneDialogTest, HelperOrdinalByTunerType) {
  const std::pair<int32_t, int> rows[] = {{3, 11},  {6, 10},  {7, 10}, {8, 13}, {9, 63},
                                          {10, 12}, {11, 47}, {12, 47}, {0, 15}, {1, 15},
                                          {2, 15},  {4, 15},  {5, 15}, {-1, 15}, {13, 15}};
  ReportType(0);  // present when the driver is bound; each row changes the answer
  StartDevice(0);
  Fake().DialogResult = -42;
  for (const auto& [tunerType, ordinal] : rows) {
    SCOPED_TRACE("type " + std::to_string(tunerType));
    ReportType(tunerType);
    Fake().Calls.clear();
    EXPECT_EQ(Quorvel_TuneDialog(kHostValue), -42);
    EXPECT_EQ(Fake().Calls, (std::vector<std::string>{"GetTunerType(ptr)", DialogCall(ordinal)}));
  }
}

TEST_F(TuneDialogTest, TunerTypeStartsAtZero) {
  StartDevice(0);
  // Absent: the type stays 0.
  EXPECT_EQ(Quorvel_TuneDialog(kHostValue), 0);
  EXPECT_EQ(Fake().Calls, std::vector<std::string>{DialogCall(15)});
  // Present but writes nothing: the type is still 0, not a leftover.
  ResetPluginState();
  ResetFakes();
  Fake().Driver.GetTunerType = [](int32_t*) { return 0; };
  StartDevice(0);
  Quorvel_TuneDialog(kHostValue);
  EXPECT_EQ(Fake().Calls, (std::vector<std::string>{"GetTunerType(ptr)", DialogCall(15)}));
}

TEST_F(TuneDialogTest, SkippedAfterASuccessfulParseUntilDeInitOrAFailedParse) {
  Fake().Driver.CheckForDVBExEx = [](DeviceReportWithTypeCallback report) {
    report(0, "Tuner", 10);
    return 1;
  };
  Answer(Fake().Driver.StartDVBEx, 1);
  ReportType(10);
  StartDevice(0);
  char good[] = "575";
  char bad[] = "x";
  ASSERT_EQ(Quorvel_ParseCommandLine(Context(), good, 1), 1);
  Fake().Calls.clear();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Quorvel_TuneDialog(kHostValue), 1);
  EXPECT_TRUE(Fake().Calls.empty());

  ASSERT_EQ(Quorvel_ParseCommandLine(Context(), bad, 1), 1);
  Fake().Calls.clear();
  Quorvel_TuneDialog(kHostValue);
  EXPECT_EQ(CallsStartingWith("Helper"), std::vector<std::string>{DialogCall(12)});

  ASSERT_EQ(Quorvel_ParseCommandLine(Context(), good, 1), 1);
  Quorvel_DeInit();
  Answer(Fake().Driver.StartDVBEx, 1);
  ASSERT_NE(Quorvel_Init(Context()), 0);
  Fake().Calls.clear();
  Quorvel_TuneDialog(kHostValue);
  EXPECT_EQ(CallsStartingWith("Helper"), std::vector<std::string>{DialogCall(12)});
}

TEST_F(TuneDialogTest, FailedDeviceCheckReturnsZero) {
  Answer(Fake().Driver.CheckForDVB, 0);
  Bind();
  ShowTuneDialog = 0;  // the gate comes before the short cut
  EXPECT_EQ(Quorvel_TuneDialog(kHostValue), 0);
  EXPECT_TRUE(CallsStartingWith("Helper").empty());
  ASSERT_EQ(Fake().MessageBoxes.size(), 1u);
  EXPECT_EQ(Fake().MessageBoxes[0].Text, "CheckForDVB failed");
}

// Whose SilentMode the refusal honours: the record Quorvel_Init gave, none
// before any, or the one the last Quorvel_DeInit let go.
enum class RecordNow { Held, NoneYet, LetGo };

struct NotStartedRow {
  const char* Name;
  RecordNow Record;
  int32_t SilentMode;
  bool Shown;
};

TEST_F(TuneDialogTest, DeviceNotStarted) {
  const NotStartedRow rows[] = {
      {"record, not silent", RecordNow::Held, 0, true},
      {"record, silent", RecordNow::Held, 1, false},
      {"no record yet", RecordNow::NoneYet, 0, true},
      {"after Quorvel_DeInit of a silent record", RecordNow::LetGo, 1, false},
      {"after Quorvel_DeInit of a record not silent", RecordNow::LetGo, 0, true},
  };
  for (const NotStartedRow& row : rows) {
    SCOPED_TRACE(row.Name);
    ResetPluginState();
    ResetFakes();
    ReportType(6);
    Bind();
    Fake().DialogResult = 5;
    Context()->SilentMode = row.SilentMode;
    HostContext = row.Record == RecordNow::NoneYet ? nullptr : Context();
    if (row.Record == RecordNow::LetGo) {
      Quorvel_DeInit();
      Context()->SilentMode = 1 - row.SilentMode;  // the host's later changes are not read
    }
    ASSERT_NE(EnsureDevicesChecked(), 0);
    Fake().Calls.clear();

    int32_t result = Quorvel_TuneDialog(kHostValue);
    if (row.Shown) {
      EXPECT_EQ(result, 0);
      EXPECT_TRUE(Fake().Calls.empty());
      ExpectOneErrorBox("Device not started");
    } else {
      EXPECT_EQ(result, 5);
      EXPECT_EQ(Fake().Calls, (std::vector<std::string>{"GetTunerType(ptr)", DialogCall(10)}));
      EXPECT_TRUE(Fake().MessageBoxes.empty());
    }
  }
}

}  // namespace
