// Opening and closing a device, the INI value and the constant exports.
#include "devices/enumeration.h"
#include "plugin/exports.h"
#include "plugin/module_entry.h"
#include "plugin_test.h"

namespace {

class LifecycleTest : public PluginTest {};

// With StartDVBEx present, Init passes it the record's DeviceId, and the 55 it answers becomes
// both the result and DeviceHandle. The INI value 1 ends up in DssMode and as the second argument
// of Helper32, which is called only after the start.
TEST_F(LifecycleTest, InitStartsTheRecordsDeviceAndTellsTheHelper) {
  // Answers go in before Bind, because binding settles which entry points the plug-in sees.
  Answer(Fake().Driver.StartDVBEx, 55);
  Bind();
  // Bind does not work out the INI path, so it is computed here; with an empty path Init would
  // read nothing and leave DssMode at 0.
  ComputeIniPath();
  Fake().IniFiles["C:\\Host\\Tarvio.ini"]["Tarvio/DSS"] = 1;
  Context()->DeviceId = 3;
  EXPECT_EQ(Quorvel_Init(Context()), 55);
  EXPECT_EQ(HostContext, Context());
  EXPECT_EQ(DeviceHandle, 55);
  EXPECT_EQ(ActiveDeviceId, 3);
  EXPECT_EQ(DssMode, 1);
  EXPECT_EQ(Fake().Calls,
            (std::vector<std::string>{"CheckForDVB()", "StartDVBEx(3)", "Helper32(ptr, 1)"}));
  EXPECT_EQ(Fake().IniReads, std::vector<std::string>{"C:\\Host\\Tarvio.ini|Tarvio|DSS"});
  EXPECT_TRUE(Fake().MessageBoxes.empty());
}

// StartDVB takes no device id, so the 3 in the record does not reach the driver.
TEST_F(LifecycleTest, WithoutStartDVBExTheDefaultDeviceStarts) {
  Answer(Fake().Driver.StartDVB, 9);
  Bind();
  Context()->DeviceId = 3;
  EXPECT_EQ(Quorvel_Init(Context()), 9);
  EXPECT_EQ(CallsStartingWith("Start"), std::vector<std::string>{"StartDVB()"});
  EXPECT_EQ(DssMode, 0);  // no INI
}

// The second Init goes straight to StopDVB and a new start: CheckForDVB appears once in the log,
// while Helper32 is told again after each start.
TEST_F(LifecycleTest, SecondInitStopsTheOpenDeviceOnceBetweenTheStarts) {
  Bind();
  ASSERT_NE(Quorvel_Init(Context()), 0);
  ASSERT_NE(Quorvel_Init(Context()), 0);
  EXPECT_EQ(Fake().Calls,
            (std::vector<std::string>{"CheckForDVB()", "StartDVB()", "Helper32(ptr, 0)",
                                      "StopDVB()", "StartDVB()", "Helper32(ptr, 0)"}));
}

struct FailedStartCase {
  const char* Name;
  // Zero means loud; the silent row uses 7 to show that a nonzero value other than 1 silences too.
  int32_t SilentMode;
  size_t Boxes;
};

class FailedStartTest : public LifecycleTest,
                        public ::testing::WithParamInterface<FailedStartCase> {};

TEST_P(FailedStartTest, FailedStartReturnsZeroAndShowsTheBoxUnlessSilent) {
  Answer(Fake().Driver.StartDVB, 0);
  Bind();
  // A leftover id makes the reset visible: the failed start must replace 8 with -1.
  ActiveDeviceId = 8;
  Context()->SilentMode = GetParam().SilentMode;
  EXPECT_EQ(Quorvel_Init(Context()), 0);
  EXPECT_EQ(ActiveDeviceId, -1);
  EXPECT_EQ(DeviceHandle, 0);
  EXPECT_TRUE(CallsStartingWith("Helper32").empty());
  ASSERT_EQ(Fake().MessageBoxes.size(), GetParam().Boxes);
  if (GetParam().Boxes == 1) ExpectOneErrorBox("StartDVB failed");
}

INSTANTIATE_TEST_SUITE_P(Silence, FailedStartTest,
                         ::testing::Values(FailedStartCase{"Loud", 0, 1},
                                           FailedStartCase{"Silent", 7, 0}),
                         [](const auto& info) { return std::string(info.param.Name); });

// A zero from CheckForDVB ends Init with result 0 and one box, so neither a start nor Helper32
// follows in the log.
TEST_F(LifecycleTest, FailedDeviceCheckStopsInitBeforeAnyStart) {
  Answer(Fake().Driver.CheckForDVB, 0);
  Bind();
  EXPECT_EQ(Quorvel_Init(Context()), 0);
  EXPECT_EQ(HostContext, Context());  // kept before anything can fail
  EXPECT_EQ(Fake().Calls, std::vector<std::string>{"CheckForDVB()"});
  ASSERT_EQ(Fake().MessageBoxes.size(), 1u);
  EXPECT_EQ(Fake().MessageBoxes[0].Text, "CheckForDVB failed");
}

// Quorvel_DeInit hands back StopDVB's own answer, here 42, even though no device was opened.
TEST_F(LifecycleTest, DeInitWithoutDeviceStillStopsCallsHelperAndRearmsDialog) {
  Answer(Fake().Driver.StopDVB, 42);
  Bind();
  // Cleared first, so that the 1 checked below can only come from Quorvel_DeInit.
  ShowTuneDialog = 0;
  EXPECT_EQ(Quorvel_DeInit(), 42);
  EXPECT_EQ(Fake().Calls, (std::vector<std::string>{"StopDVB()", "Helper33()"}));
  EXPECT_EQ(ShowTuneDialog, 1);
  EXPECT_EQ(DeviceHandle, 0);
  EXPECT_EQ(ActiveDeviceId, -1);
}

// A host that ignores QuorvelPluginLoaded() (native build) calls the
// exports with no driver bound: they fail without calling through a null
// entry point.
TEST_F(LifecycleTest, WithoutABoundDriverInitAndDeInitReturnZero) {
  EXPECT_EQ(Quorvel_Init(Context()), 0);
  ExpectOneErrorBox("CheckForDVB failed");
  EXPECT_EQ(DeviceHandle, 0);
  EXPECT_EQ(ActiveDeviceId, -1);
  EXPECT_EQ(Quorvel_DeInit(), 0);
  // StopDVB is absent because nothing is bound, yet Helper33 is still reached.
  EXPECT_EQ(Fake().Calls, std::vector<std::string>{"Helper33()"});
  EXPECT_EQ(ShowTuneDialog, 1);
}

// The list filled by the first Init outlives Quorvel_DeInit, so the second Init asks no
// CheckForDVB variant again and still finds the name for id 1.
TEST_F(LifecycleTest, DeviceListSurvivesDeInit) {
  Fake().Driver.CheckForDVBExEx = [](DeviceReportWithTypeCallback report) {
    report(1, "Tuner", 2);
    return 1;
  };
  StartDevice(1);
  Quorvel_DeInit();
  Fake().Calls.clear();
  ASSERT_NE(Quorvel_Init(Context()), 0);
  EXPECT_TRUE(CallsStartingWith("CheckForDVB").empty());
  EXPECT_EQ(DeviceCount, 1);
  EXPECT_STREQ(ActiveDeviceName(), "Tuner");
}

// The first pass runs with no driver bound, the second with an open device. StartDevice clears the
// log, so the final check sees only calls made by these exports.
TEST_F(LifecycleTest, ConstantExportsAnswerTheSameWhateverTheArgumentAndState) {
  const intptr_t arguments[] = {0, 1, -1, INTPTR_MAX, INTPTR_MIN};
  for (int started = 0; started < 2; ++started) {
    if (started == 1) StartDevice();
    for (intptr_t argument : arguments) {
      EXPECT_EQ(Quorvel_PIDManagement(argument), 1);
      EXPECT_EQ(Quorvel_IsPIDActive(argument), 1);
      EXPECT_EQ(Quorvel_SetChannel(argument), 1);
      EXPECT_EQ(Quorvel_GetSyncLossCount(argument), 0);
      EXPECT_EQ(Quorvel_GetRetuneCount(argument), 0);
    }
  }
  EXPECT_TRUE(Fake().Calls.empty());
}

// --- the INI path --------------------------------------------------------------

struct IniPathCase {
  const char* Name;
  std::string HostExecutable;
  // True makes the fetch of the host's path fail; the expected result is then the bare file name,
  // without a folder.
  bool Fails;
  std::string Expected;
};

class IniPathTest : public PluginTest, public ::testing::WithParamInterface<IniPathCase> {};

TEST_P(IniPathTest, IniLiesInTheHostExecutablesFolder) {
  Fake().HostExecutable = GetParam().HostExecutable;
  Fake().HostExecutableFails = GetParam().Fails;
  ComputeIniPath();
  EXPECT_EQ(std::string(IniPath), GetParam().Expected);
}

// 3 + 245 + 1 = 249 characters, the longest folder that still leaves room for the file name.
const std::string kLongFolder = "C:\\" + std::string(245, 'f') + "\\";

// One more folder character needs 250 + 10 + 1 = 261 bytes, and the path becomes empty instead of
// being cut. The last row is empty too, although its folder is only "C:\": the executable's path
// itself exceeds the buffer.
INSTANTIATE_TEST_SUITE_P(
    Paths, IniPathTest,
    ::testing::Values(
        IniPathCase{"Folder", "C:\\Program Files\\Quorvel\\quorvel.exe", false,
                    "C:\\Program Files\\Quorvel\\Tarvio.ini"},
        IniPathCase{"NoBackslash", "quorvel.exe", false, ".\\Tarvio.ini"},
        IniPathCase{"FetchFails", "", true, "Tarvio.ini"},
        // 249 + 10 characters and the terminator fill the 260 bytes exactly.
        IniPathCase{"FitsExactly", kLongFolder + "q.exe", false, kLongFolder + "Tarvio.ini"},
        IniPathCase{"FolderTooLong", "C:\\" + std::string(246, 'f') + "\\q.exe", false, ""},
        IniPathCase{"ExecutableNameTooLong", "C:\\" + std::string(300, 'x'), false, ""}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(LifecycleTest, EmptyIniPathMeansNoIniReadAndDssOff) {
  Fake().HostExecutable = "C:\\" + std::string(300, 'x') + "\\q.exe";
  // An INI path that does not fit is no reason to refuse the load: attach still succeeds.
  ASSERT_TRUE(ProcessAttach(nullptr));
  Context()->DeviceId = 0;
  ASSERT_NE(Quorvel_Init(Context()), 0);
  EXPECT_TRUE(Fake().IniReads.empty());
  EXPECT_EQ(DssMode, 0);
  EXPECT_EQ(CallsStartingWith("Helper32"), std::vector<std::string>{"Helper32(ptr, 0)"});
}

// The module handle and INI path are set even when the driver cannot be loaded, and a later attach
// can still succeed. The single free belongs to that second attach.
TEST_F(LifecycleTest, AttachKeepsTheModuleAndFailsWithoutDriver) {
  int module = 0;
  Fake().LibraryLoads = false;
  EXPECT_FALSE(ProcessAttach(&module));
  EXPECT_EQ(ModuleHandle, &module);
  EXPECT_EQ(std::string(IniPath), "C:\\Host\\Tarvio.ini");
  Fake().LibraryLoads = true;
  EXPECT_TRUE(ProcessAttach(&module));
  ProcessDetach(false);
  EXPECT_EQ(Fake().LibraryFrees, 1);
}

// An unload releases the driver; at process termination it is left to the
// system, still bound.
TEST_F(LifecycleTest, DetachReleasesTheDriverOnlyOnUnload) {
  struct Case {
    bool Terminating;
    int Frees;
    bool StillBound;
  };
  for (const Case& row : {Case{false, 1, false}, Case{true, 0, true}}) {
    SCOPED_TRACE(row.Terminating ? "process terminating" : "library unloaded");
    // Starts the free count again for each row; otherwise the second would see the first row's
    // free.
    ResetFakes();
    ASSERT_TRUE(ProcessAttach(nullptr));
    ProcessDetach(row.Terminating);
    EXPECT_EQ(Fake().LibraryFrees, row.Frees);
    EXPECT_EQ(DriverLibrary != nullptr, row.StillBound);
    // The terminating row leaves the driver bound, so it is released here, after the counts have
    // been checked.
    UnbindDriver();
  }
}

}  // namespace
