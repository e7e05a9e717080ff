// Quorvel_Tune and Quorvel_SendDiSEqC against the fake driver: which entry
// point is called with which arguments, the gates, the lines and the boxes.
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "devices/enumeration.h"
#include "platform/platform.h"
#include "plugin/exports.h"
#include "plugin_test.h"

namespace {

using Calls = std::vector<std::string>;

// Scripts a fake driver, fills the host's record, runs a tune or a raw DiSEqC command, and
// compares the recorded driver calls with literal text. Entry points a test wants present are set
// before the device is opened; record fields and the answers of present entry points may change
// afterwards, because each tune reads them afresh. The parameterised fixtures share the set-up in
// TuneTest and take their rows from tables. Besides the calls, the tests check the returned value,
// the text left in TunerDescription and the message boxes.
const WindowHandle kHostWindow = reinterpret_cast<WindowHandle>(static_cast<uintptr_t>(0x5A17));

// Makes the named entry point present, answering `answer`.
void Present(const std::string& name, int32_t answer) {
  // A reference, so that the assignments below change the fake in use and not a copy.
  FakeDriver& driver = Fake().Driver;
// Becomes one name comparison per entry point: the stringised name is matched, the member of the
// same name is scripted, and the return leaves Present. The list's other three arguments are not
// needed here.
#define TUNE_TEST_PRESENT(entry, mandatory, params, args) \
  if (name == #entry) {                                   \
    Answer(driver.entry, answer);                         \
    return;                                               \
  }
  // A name that matches nothing falls through to ADD_FAILURE, so a misspelt row fails instead of
  // silently testing with the entry point absent.
  TARVIO_ENTRY_POINTS(TUNE_TEST_PRESENT)
#undef TUNE_TEST_PRESENT
  ADD_FAILURE() << "no entry point " << name;
}

// Also makes GetTunerType present. Calling it again after the device is open changes the type that
// the next tune sees.
void ReportTunerType(int32_t type) {
  // The result of GetTunerType is not looked at: 0 here.
  Fake().Driver.GetTunerType = [type](int32_t* out) {
    *out = type;
    return 0;
  };
}

// Answers GetCaps with the given values, one per call, then 0.
void AnswerCapsInTurn(std::vector<int32_t> answers) {
  // The position lives inside the lambda, which must be mutable to advance it. Scripting GetCaps
  // again therefore begins at the first value of the new list.
  Fake().Driver.GetCaps = [answers, next = size_t{0}]() mutable {
    return next < answers.size() ? answers[next++] : 0;
  };
}

// One sample type for each group of the tune. Terrestrial also takes 7, cable 9, and
// frequency-only 11 and 12; the other types tried, negative ones included, are tuned as satellite.
enum { kTerrestrial = 6, kCable = 8, kFrequencyOnly = 10, kSatellite = 1 };

// Common set-up for the tune tests. A test scripts the driver, calls Start, adjusts the record
// through Context() and then tunes.
class TuneTest : public PluginTest {
 protected:
  // A record with distinct values in every field the tune reads.
  void FillRecord() {
    SourceContext* c = Context();
    c->Frequency = 474;
    c->Polarization = 1;
    c->SymbolRate = 6900;
    c->LnbFrequency = 9750;
    c->Tone22k = 1;
    // Outside 1-6, so no switch command is sent unless a test sets an input.
    c->DiseqcInput = 0;
    c->Bandwidth = 2;
    // With CodeRate 10 this word translates to modulation 2, rate 9, 1 for bit 16 and 3 for bits
    // 17-18.
    c->Modulation = 0x20008;  // mode index 8, bit 17
    c->CodeRate = 10;
    // Translates to 22, the last argument of the cable SetChannelEx call.
    c->QamMode = 4;
    // The low byte selects stream 3 and the bits from 16 up hold PLS code 5. Terrestrial and cable
    // calls that take the id get it whole, as 327683.
    c->StreamId = 0x00050003;
    // Not silent, so a test that finds no message box shows that none was raised, not that one was
    // suppressed.
    c->SilentMode = 0;
    SetHostWindow(c, kHostWindow);
  }

  // Opens device 0 over the fakes scripted so far, with the record filled.
  void Start() {
    // Call this after scripting the entry points, since the device is opened over whatever is
    // present now. The tests compare whole call logs afterwards, so the log holds only what
    // follows the start.
    FillRecord();
    StartDevice(0);
  }

  // Quorvel_Init failed to open a device (silently), so the record is known
  // but DeviceHandle is 0.
  void StartWithoutDevice(int32_t silentMode) {
    // Scripts for other entry points must come before this call, because the driver is bound
    // inside it.
    FillRecord();
    // Makes opening the device fail while the device check still succeeds.
    Answer(Fake().Driver.StartDVB, 0);
    Bind();
    // Silent for the failing Quorvel_Init only; the mode the test asked for is set once that is
    // over.
    Context()->SilentMode = 1;
    // A failed ASSERT leaves only this helper, not the calling test, which would then run on with
    // the wrong state.
    ASSERT_EQ(Quorvel_Init(Context()), 0);
    ASSERT_EQ(DeviceHandle, 0);
    Context()->SilentMode = silentMode;
    // Drops what the failed start recorded, so that a test can demand an empty log or exactly one
    // box.
    Fake().Calls.clear();
    Fake().MessageBoxes.clear();
  }
};

// --- One SetChannel-family call per group --------------------------------------

const char* const kFamily[] = {"SetChannel",  "SetChannelEx",  "SetChannelExEx",
                               "SetChannel2", "SetChannel2Ex", "SetChannel2ExEx"};

// Each family member answers its own value, so the result shows who was called.
int32_t FamilyAnswer(const std::string& name) {
  // The answers run from 101 for SetChannel to 106 for SetChannel2ExEx. All are non-zero, so none
  // of them counts as a failed tune.
  for (size_t i = 0; i < sizeof kFamily / sizeof kFamily[0]; ++i) {
    if (name == kFamily[i]) return static_cast<int32_t>(101 + i);
  }
  return 0;
}

// Absent leaves GetTunerType out, Reports writes the row's TunerType, and WritesNothing answers 1
// without storing a type. The tune must treat the last like type 0, which is satellite.
enum class TypeReport { Absent, Reports, WritesNothing };

struct ChannelCase {
  // Becomes the suffix of the test name, so it must be unique in its table and hold only letters,
  // digits and underscores.
  const char* Name;
  TypeReport Report;
  // Used only when Report is Reports.
  int32_t TunerType;
  // Family members present beside the mandatory SetChannel.
  std::vector<std::string> Present;
  // The full text of the one channel call. The part before the bracket also tells which answer the
  // tune must return.
  std::string Expected;
};
// GoogleTest finds this by argument-dependent lookup and prints the row's name instead of the
// bytes of the struct.
void PrintTo(const ChannelCase& c, std::ostream* out) { *out << c.Name; }

// Record: Frequency 474, Polarization 1, SymbolRate 6900, LnbFrequency 9750,
// Tone22k 1, Bandwidth 2, mode word 0x20008, CodeRate 10, QamMode 4,
// StreamId 0x50003 (327683).
const ChannelCase kChannelCases[] = {
    // Terrestrial: SetChannel2Ex, SetChannel2, SetChannelEx, SetChannel.
    {"Terrestrial6_SetChannel2Ex", TypeReport::Reports, 6,
     {"SetChannel2Ex", "SetChannel2", "SetChannelEx", "SetChannel2ExEx", "SetChannelExEx"},
     "SetChannel2Ex(474, 8000, 0, 327683)"},
    {"Terrestrial7_SetChannel2", TypeReport::Reports, 7,
     {"SetChannel2", "SetChannelEx", "SetChannel2ExEx", "SetChannelExEx"},
     "SetChannel2(474, 8000)"},
    {"Terrestrial6_SetChannelEx", TypeReport::Reports, 6,
     {"SetChannelEx", "SetChannel2ExEx", "SetChannelExEx"},
     "SetChannelEx(474, 8000, 0, 0, 6000000, 0, 0, 0)"},
    {"Terrestrial7_SetChannel", TypeReport::Reports, 7, {"SetChannel2ExEx", "SetChannelExEx"},
     "SetChannel(474, 8000, 0, 0, 6000000, 0, 0)"},
    // Cable: SetChannel2ExEx, SetChannel2Ex, SetChannel2, SetChannelEx, SetChannel.
    {"Cable8_SetChannel2ExEx", TypeReport::Reports, 8,
     {"SetChannel2ExEx", "SetChannel2Ex", "SetChannel2", "SetChannelEx", "SetChannelExEx"},
     "SetChannel2ExEx(474, 8000, 6900000, 8, 327683)"},
    {"Cable9_SetChannel2ExExBesideSetChannel", TypeReport::Reports, 9, {"SetChannel2ExEx"},
     "SetChannel2ExEx(474, 8000, 6900000, 8, 327683)"},
    {"Cable9_SetChannel2Ex", TypeReport::Reports, 9,
     {"SetChannel2Ex", "SetChannel2", "SetChannelEx", "SetChannelExEx"},
     "SetChannel2Ex(474, 8000, 8, 0)"},
    {"Cable8_SetChannel2", TypeReport::Reports, 8,
     {"SetChannel2", "SetChannelEx", "SetChannelExEx"},
     "SetChannel2(474, 8000)"},
    {"Cable9_SetChannelEx", TypeReport::Reports, 9, {"SetChannelEx", "SetChannelExEx"},
     "SetChannelEx(474, 6900000, 0, 0, 5000000, 0, 0, 22)"},
    {"Cable8_SetChannel", TypeReport::Reports, 8, {"SetChannelExEx"},
     "SetChannel(474, 6900000, 0, 0, 5000000, 0, 0)"},
    // Frequency-only: SetChannel2, SetChannelEx, SetChannel.
    {"FrequencyOnly10_SetChannel2", TypeReport::Reports, 10,
     {"SetChannel2", "SetChannelEx", "SetChannel2Ex", "SetChannel2ExEx", "SetChannelExEx"},
     "SetChannel2(474000, 8000)"},
    {"FrequencyOnly11_SetChannelEx", TypeReport::Reports, 11,
     {"SetChannelEx", "SetChannel2Ex", "SetChannel2ExEx", "SetChannelExEx"},
     "SetChannelEx(474000, 8000, 0, 0, 6000000, 0, 0, 0)"},
    {"FrequencyOnly12_SetChannel", TypeReport::Reports, 12,
     {"SetChannel2Ex", "SetChannel2ExEx", "SetChannelExEx"},
     "SetChannel(474000, 8000, 0, 0, 6000000, 0, 0)"},
    // Satellite: SetChannelExEx, SetChannelEx, SetChannel; every other type.
    {"SatelliteNoTypeEntry_SetChannelExEx", TypeReport::Absent, 0,
     {"SetChannelExEx", "SetChannelEx", "SetChannel2", "SetChannel2Ex", "SetChannel2ExEx"},
     "SetChannelExEx(474000, 6900000, 0, 9, 9750000, 9750000, 464000, 2, 0, 1, 3)"},
    {"SatelliteTypeNotWritten_SetChannelExEx", TypeReport::WritesNothing, 0,
     {"SetChannelExEx", "SetChannelEx"},
     "SetChannelExEx(474000, 6900000, 0, 9, 9750000, 9750000, 464000, 2, 0, 1, 3)"},
    {"Satellite0_SetChannelEx", TypeReport::Reports, 0,
     {"SetChannelEx", "SetChannel2", "SetChannel2Ex", "SetChannel2ExEx"},
     "SetChannelEx(474000, 6900000, 0, 9, 9750000, 9750000, 464000, 2)"},
    {"Satellite5_SetChannel", TypeReport::Reports, 5,
     {"SetChannel2", "SetChannel2Ex", "SetChannel2ExEx"},
     "SetChannel(474000, 6900000, 0, 9, 9750000, 9750000, 464000)"},
    {"Satellite13_SetChannelExEx", TypeReport::Reports, 13,
     {"SetChannelExEx", "SetChannelEx", "SetChannel2", "SetChannel2Ex", "SetChannel2ExEx"},
     "SetChannelExEx(474000, 6900000, 0, 9, 9750000, 9750000, 464000, 2, 0, 1, 3)"},
    {"SatelliteMinus1_SetChannelExEx", TypeReport::Reports, -1,
     {"SetChannelExEx", "SetChannelEx", "SetChannel2", "SetChannel2Ex", "SetChannel2ExEx"},
     "SetChannelExEx(474000, 6900000, 0, 9, 9750000, 9750000, 464000, 2, 0, 1, 3)"},
    {"SatelliteInt32Min_SetChannelEx", TypeReport::Reports, INT32_MIN, {"SetChannelEx"},
     "SetChannelEx(474000, 6900000, 0, 9, 9750000, 9750000, 464000, 2)"},
    {"SatelliteInt32Max_SetChannel", TypeReport::Reports, INT32_MAX, {},
     "SetChannel(474000, 6900000, 0, 9, 9750000, 9750000, 464000)"},
};

class TuneChannelTest : public TuneTest, public ::testing::WithParamInterface<ChannelCase> {};

// Rows list entry points that must not be used beside the one that must. Since each answers a
// different value, the result and the log have to agree on which was called.
TEST_P(TuneChannelTest, CallsTheFirstPresentEntryPointOfTheGroupOnly) {
  const ChannelCase& c = GetParam();
  // Present in every row, as the driver's mandatory entry point, and the last choice of each
  // group.
  Present("SetChannel", FamilyAnswer("SetChannel"));
  for (const std::string& name : c.Present) Present(name, FamilyAnswer(name));
  if (c.Report == TypeReport::Reports) ReportTunerType(c.TunerType);
  // The entry point succeeds but leaves the caller's variable as it was.
  if (c.Report == TypeReport::WritesNothing) Answer(Fake().Driver.GetTunerType, 1);
  Start();

  // "SetChannel2(474, 8000)" is cut to "SetChannel2", whose answer is 104.
  const std::string called = c.Expected.substr(0, c.Expected.find('('));
  EXPECT_EQ(Quorvel_Tune(), FamilyAnswer(called));
  Calls expected;
  if (c.Report != TypeReport::Absent) expected.push_back("GetTunerType(ptr)");
  expected.push_back(c.Expected);
  // Compares the whole log, so a second channel call, or a switch or stream command, fails the
  // row. None is due, as the input is 0 and GetCaps is absent.
  EXPECT_EQ(Fake().Calls, expected);
  EXPECT_TRUE(Fake().MessageBoxes.empty());
}

INSTANTIATE_TEST_SUITE_P(Groups, TuneChannelTest, ::testing::ValuesIn(kChannelCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// Changing the type between two tunes of the same open device must change the group. Type 6 uses
// SetChannel2 and returns 5; type 1 has no use for it and falls to SetChannel, which answers 1.
TEST_F(TuneTest, TunerTypeIsAskedOnEveryTune) {
  Present("SetChannel2", 5);
  ReportTunerType(kTerrestrial);
  Start();
  EXPECT_EQ(Quorvel_Tune(), 5);
  ReportTunerType(kSatellite);
  EXPECT_EQ(Quorvel_Tune(), 1);
  EXPECT_EQ(Fake().Calls, (Calls{"GetTunerType(ptr)", "SetChannel2(474, 8000)", "GetTunerType(ptr)",
                                 "SetChannel(474000, 6900000, 0, 9, 9750000, 9750000, 464000)"}));
}

// The choice depends on which entry points are present, never on what they return. Trying the next
// one after a 0 would return 1 here and hide the failure.
TEST_F(TuneTest, ZeroFromTheCalledEntryPointIsNotFollowedByTheNext) {
  Present("SetChannelExEx", 0);
  Present("SetChannelEx", 1);
  Start();
  EXPECT_EQ(Quorvel_Tune(), 0);
  // This prefix matches the whole family, so a count of one rules out a further call to another
  // member; the next check tells which one it was.
  EXPECT_EQ(CallsStartingWith("SetChannel").size(), 1u);
  EXPECT_EQ(CallsStartingWith("SetChannelExEx(").size(), 1u);
}

// --- Satellite: DiSEqC switch ---------------------------------------------------------

const char* const kCaps = "GetCaps()";

// For inputs 1-4 the second argument is 240, plus 4 for each input above 1, plus 2 for
// polarization and 1 for tone. Input 3 with both set gives 240 + 8 + 2 + 1 = 251. Inputs 5 and 6
// send 0 and 1 with a first argument of 1 and ignore both flags.
struct DiseqcCase {
  const char* Name;
  int32_t DiseqcInput;
  int32_t Polarization;
  int32_t Tone22k;
  bool HasSendDiSEqC;
  bool HasCaps;
  // Answer of GetCaps, used only when HasCaps is set.
  int32_t Caps;
  Calls Expected;  // before the SetChannel call
};
void PrintTo(const DiseqcCase& c, std::ostream* out) { *out << c.Name; }

// Bit 0x20 of the caps admits inputs 1-4 and bit 0x10 inputs 5 and 6; without GetCaps the command
// is sent anyway. Where two GetCaps calls are expected, the first belongs to this gate and the
// second to the stream selection, which stops there because its own bit is clear.
const DiseqcCase kDiseqcCases[] = {
    {"Input3HorizontalTone", 3, 1, 1, true, true, 0x20, {kCaps, "SendDiSEqC(2, 251)", kCaps}},
    {"Input1VerticalNoTone", 1, 0, 0, true, true, 0x20, {kCaps, "SendDiSEqC(2, 240)", kCaps}},
    {"Input4BothFlags", 4, 1, 1, true, true, 0x20, {kCaps, "SendDiSEqC(2, 255)", kCaps}},
    // Any non-zero polarization or tone sets its bit.
    {"Input2Polarization2", 2, 2, 0, true, true, 0x20, {kCaps, "SendDiSEqC(2, 246)", kCaps}},
    {"Input2NegativeFlags", 2, -1, -5, true, true, 0x20, {kCaps, "SendDiSEqC(2, 247)", kCaps}},
    {"Input2WithoutCapsBit", 2, 0, 0, true, true, 0x10, {kCaps, kCaps}},
    {"Input1WithoutGetCaps", 1, 0, 0, true, false, 0, {"SendDiSEqC(2, 240)"}},
    {"Input5", 5, 1, 1, true, true, 0x10, {kCaps, "SendDiSEqC(1, 0)", kCaps}},
    {"Input6", 6, 0, 0, true, true, 0x10, {kCaps, "SendDiSEqC(1, 1)", kCaps}},
    {"Input6WithoutCapsBit", 6, 0, 0, true, true, 0x20, {kCaps, kCaps}},
    {"Input6WithoutGetCaps", 6, 0, 0, true, false, 0, {"SendDiSEqC(1, 1)"}},
    // Out of range or no SendDiSEqC: no command, and GetCaps is only asked for
    // the stream selection.
    {"Input0", 0, 1, 1, true, true, 0x30, {kCaps}},
    {"Input7", 7, 1, 1, true, true, 0x30, {kCaps}},
    {"InputMinus1", -1, 1, 1, true, true, 0x30, {kCaps}},
    {"InputInt32Min", INT32_MIN, 1, 1, true, true, 0x30, {kCaps}},
    {"Input3WithoutSendDiSEqC", 3, 1, 1, false, true, 0x30, {kCaps}},
    {"Input5WithoutSendDiSEqCOrGetCaps", 5, 1, 1, false, false, 0, {}},
};

class TuneDiseqcTest : public TuneTest, public ::testing::WithParamInterface<DiseqcCase> {};

// GetTunerType is left absent, so each row is tuned as satellite.
TEST_P(TuneDiseqcTest, SendsTheSwitchCommandBeforeTheTune) {
  const DiseqcCase& c = GetParam();
  if (c.HasSendDiSEqC) Present("SendDiSEqC", 1);
  if (c.HasCaps) Present("GetCaps", c.Caps);
  Start();
  // Changed after the device is open: the tune has to read the record as it stands now.
  Context()->DiseqcInput = c.DiseqcInput;
  Context()->Polarization = c.Polarization;
  Context()->Tone22k = c.Tone22k;
  EXPECT_EQ(Quorvel_Tune(), 1);
  // Must be an ASSERT. It guarantees at least one recorded call, without which end() - 1 and
  // back() below would be invalid.
  ASSERT_EQ(Fake().Calls.size(), c.Expected.size() + 1);
  EXPECT_EQ(Calls(Fake().Calls.begin(), Fake().Calls.end() - 1), c.Expected);
  // A starts-with test; the bracket keeps SetChannelEx and the longer names from matching.
  EXPECT_EQ(Fake().Calls.back().rfind("SetChannel(", 0), 0u) << Fake().Calls.back();
}

INSTANTIATE_TEST_SUITE_P(Inputs, TuneDiseqcTest, ::testing::ValuesIn(kDiseqcCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// --- Satellite: stream selection ------------------------------------------------------

struct StreamCase {
  const char* Name;
  // -1 means no stream: PLS code 0 and MISSel(0, -1, 255). Any other value selects, with the low
  // byte as the stream and 18 bits from bit 16 up as the PLS code. For -2 that is 254 and 0x3FFFF,
  // or 262143.
  int32_t StreamId;
  bool HasCaps;
  int32_t Caps;
  bool HasPlsSel;
  bool HasMisSel;
  Calls Expected;  // before the SetChannel call
};
void PrintTo(const StreamCase& c, std::ostream* out) { *out << c.Name; }

// The first GetCaps call looks for 0x800, without which nothing is selected; the second looks for
// 0x40000, which PLSSel alone needs. Unlike the switch command, the selection is skipped
// altogether when GetCaps is absent. A missing PLSSel or MISSel drops only its own call.
const StreamCase kStreamCases[] = {
    {"NoStream", -1, true, 0x40800, true, true,
     {"GetCaps()", "GetCaps()", "PLSSel(1, 0)", "MISSel(0, -1, 255)"}},
    {"PlsAndStream", 0x00050003, true, 0x40800, true, true,
     {"GetCaps()", "GetCaps()", "PLSSel(1, 5)", "MISSel(1, 3, 255)"}},
    {"Stream255", 0x1FF, true, 0x40800, true, true,
     {"GetCaps()", "GetCaps()", "PLSSel(1, 0)", "MISSel(1, 255, 255)"}},
    {"Bits8To15Unused", 0x0005AB03, true, 0x40800, true, true,
     {"GetCaps()", "GetCaps()", "PLSSel(1, 5)", "MISSel(1, 3, 255)"}},
    {"LargestPositive", INT32_MAX, true, 0x40800, true, true,
     {"GetCaps()", "GetCaps()", "PLSSel(1, 32767)", "MISSel(1, 255, 255)"}},
    // A negative id other than -1 selects, with the sign in the PLS code's bits.
    {"Minus2", -2, true, 0x40800, true, true,
     {"GetCaps()", "GetCaps()", "PLSSel(1, 262143)", "MISSel(1, 254, 255)"}},
    {"Int32Min", INT32_MIN, true, 0x40800, true, true,
     {"GetCaps()", "GetCaps()", "PLSSel(1, 229376)", "MISSel(1, 0, 255)"}},
    {"WithoutPlsBit", 0x00050003, true, 0x800, true, true,
     {"GetCaps()", "GetCaps()", "MISSel(1, 3, 255)"}},
    {"WithoutPlsSel", 0x00050003, true, 0x40800, false, true,
     {"GetCaps()", "GetCaps()", "MISSel(1, 3, 255)"}},
    {"WithoutMisSel", 0x00050003, true, 0x40800, true, false,
     {"GetCaps()", "GetCaps()", "PLSSel(1, 5)"}},
    {"WithoutStreamBit", 0x00050003, true, 0x40000, true, true, {"GetCaps()"}},
    {"WithoutGetCaps", 0x00050003, false, 0, true, true, {}},
};

class TuneStreamTest : public TuneTest, public ::testing::WithParamInterface<StreamCase> {};

// The record's DiseqcInput stays 0, so the GetCaps calls seen here all come from the stream
// selection.
TEST_P(TuneStreamTest, SelectsTheStreamBeforeTheTune) {
  const StreamCase& c = GetParam();
  if (c.HasCaps) Present("GetCaps", c.Caps);
  // Failing selections do not matter to the tune.
  if (c.HasPlsSel) Present("PLSSel", 0);
  if (c.HasMisSel) Present("MISSel", 0);
  Start();
  Context()->StreamId = c.StreamId;
  EXPECT_EQ(Quorvel_Tune(), 1);
  ASSERT_EQ(Fake().Calls.size(), c.Expected.size() + 1);
  EXPECT_EQ(Calls(Fake().Calls.begin(), Fake().Calls.end() - 1), c.Expected);
  EXPECT_EQ(Fake().Calls.back().rfind("SetChannel(", 0), 0u) << Fake().Calls.back();
}

INSTANTIATE_TEST_SUITE_P(StreamIds, TuneStreamTest, ::testing::ValuesIn(kStreamCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// Fixes the order of a full satellite tune: type, switch command, stream selection, channel call.
// 0x40820 joins the bits 0x20, 0x800 and 0x40000, so all three gates open.
TEST_F(TuneTest, SatelliteTuneSwitchesSelectsThenTunes) {
  Present("SendDiSEqC", 1);
  Present("GetCaps", 0x40820);
  Present("PLSSel", 1);
  Present("MISSel", 1);
  Present("SetChannelExEx", 1);
  ReportTunerType(kSatellite);
  Start();
  Context()->DiseqcInput = 3;
  EXPECT_EQ(Quorvel_Tune(), 1);
  EXPECT_EQ(Fake().Calls,
            (Calls{"GetTunerType(ptr)", "GetCaps()", "SendDiSEqC(2, 251)", "GetCaps()", "GetCaps()",
                   "PLSSel(1, 5)", "MISSel(1, 3, 255)",
                   "SetChannelExEx(474000, 6900000, 0, 9, 9750000, 9750000, 464000, 2, 0, 1, 3)"}));
}

// The gates ask GetCaps separately, and an answer kept from one must not be reused for the next.
TEST_F(TuneTest, EachCapsGateUsesItsOwnFreshAnswer) {
  Present("SendDiSEqC", 1);
  Present("PLSSel", 1);
  Present("MISSel", 1);
  // The switch gate lacks 0x20 in the first answer and the stream gate lacks 0x800 in the second.
  // The third value is never fetched, because the PLS gate is not reached.
  AnswerCapsInTurn({0x40800, 0x20, 0});  // each answer opens only the gate it is not asked for
  Start();
  Context()->DiseqcInput = 1;
  Quorvel_Tune();
  EXPECT_EQ(Calls(Fake().Calls.begin(), Fake().Calls.end() - 1), (Calls{"GetCaps()", "GetCaps()"}));

  // Now each answer holds just the bit its gate looks for, so everything is sent. Input 1 with
  // polarization and tone set gives 240 + 2 + 1 = 243.
  AnswerCapsInTurn({0x20, 0x800, 0x40000});
  Fake().Calls.clear();
  Quorvel_Tune();
  EXPECT_EQ(Calls(Fake().Calls.begin(), Fake().Calls.end() - 1),
            (Calls{"GetCaps()", "SendDiSEqC(2, 243)", "GetCaps()", "GetCaps()", "PLSSel(1, 5)",
                   "MISSel(1, 3, 255)"}));
}

// One value is read in three ways: any non-zero polarization sets the command's bit (240 + 2 =
// 242), MapPolarization knows only 0 and 1 and gives -1, and the line shows H/L for a positive
// value. With the tone off the last argument is 474000 + 10000.
TEST_F(TuneTest, PolarizationTwoIsHorizontalInTheLineAndByteButUnknownToTheDriver) {
  Present("SendDiSEqC", 1);
  Start();
  Context()->Polarization = 2;
  Context()->Tone22k = 0;
  Context()->DiseqcInput = 1;
  Quorvel_Tune();
  EXPECT_EQ(Fake().Calls,
            (Calls{"SendDiSEqC(2, 242)",
                   "SetChannel(474000, 6900000, -1, 9, 9750000, 9750000, 484000)"}));
  EXPECT_STREQ(TunerDescription, "474MHz, H/L, SR: 6900KS");
}

// --- Scaled values wrap as 32-bit products --------------------------------------------

struct WrapCase {
  const char* Name;
  // Decides what is multiplied by 1000: frequency, symbol rate and LNB frequency for satellite,
  // the frequency alone for frequency-only, the symbol rate alone for cable, and nothing for
  // terrestrial.
  int32_t TunerType;
  int32_t Frequency;
  int32_t SymbolRate;
  int32_t LnbFrequency;
  // For satellite, non-zero makes the last argument the scaled frequency minus 10000, and zero
  // makes it plus 10000.
  int32_t Tone22k;
  std::string Expected;
};
void PrintTo(const WrapCase& c, std::ostream* out) { *out << c.Name; }

// Products keep their low 32 bits: 3000000 * 1000 is 3000000000, and less 4294967296 that is
// -1294967296. The offset wraps as well: 2147484 * 1000 becomes -2147483296, and taking 10000 away
// crosses the limit to 2147474000. Plain signed arithmetic would overflow here, which is undefined
// in C++.
const WrapCase kWrapCases[] = {
    {"SatelliteToneOn", kSatellite, 11000, 27500, 9750, 1,
     "SetChannel(11000000, 27500000, 0, 9, 9750000, 9750000, 10990000)"},
    {"SatelliteToneOff", kSatellite, 11000, 27500, 9750, 0,
     "SetChannel(11000000, 27500000, 0, 9, 9750000, 9750000, 11010000)"},
    {"SatelliteThreeMillionMhz", kSatellite, 3000000, 3000000, -3000000, 1,
     "SetChannel(-1294967296, -1294967296, 0, 9, 1294967296, 1294967296, -1294977296)"},
    {"SatelliteLimitsToneOn", kSatellite, INT32_MIN, INT32_MAX, INT32_MIN, 1,
     "SetChannel(0, -1000, 0, 9, 0, 0, -10000)"},
    {"SatelliteLimitsToneOff", kSatellite, INT32_MAX, INT32_MIN, INT32_MAX, 0,
     "SetChannel(-1000, 0, 0, 9, -1000, -1000, 9000)"},
    {"SatelliteToneOffsetCrossesTheTop", kSatellite, 2147484, 1, 0, 1,
     "SetChannel(-2147483296, 1000, 0, 9, 0, 0, 2147474000)"},
    {"FrequencyOnlyThreeMillionMhz", kFrequencyOnly, 3000000, 0, 0, 0,
     "SetChannel(-1294967296, 8000, 0, 0, 6000000, 0, 0)"},
    {"CableSymbolRate", kCable, INT32_MAX, 3000000, 0, 0,
     "SetChannel(2147483647, -1294967296, 0, 0, 5000000, 0, 0)"},
    {"TerrestrialUnscaled", kTerrestrial, INT32_MIN, INT32_MAX, 0, 0,
     "SetChannel(-2147483648, 8000, 0, 0, 6000000, 0, 0)"},
};

class TuneWrapTest : public TuneTest, public ::testing::WithParamInterface<WrapCase> {};

TEST_P(TuneWrapTest, ScaledValuesWrap) {
  const WrapCase& c = GetParam();
  ReportTunerType(c.TunerType);
  Start();
  Context()->Frequency = c.Frequency;
  Context()->SymbolRate = c.SymbolRate;
  Context()->LnbFrequency = c.LnbFrequency;
  Context()->Tone22k = c.Tone22k;
  // Keeps the third argument of the satellite calls at 0.
  Context()->Polarization = 1;
  Quorvel_Tune();
  // The filter leaves out the GetTunerType call, which comes first in the log.
  EXPECT_EQ(CallsStartingWith("SetChannel"), Calls{c.Expected});
}

INSTANTIATE_TEST_SUITE_P(Products, TuneWrapTest, ::testing::ValuesIn(kWrapCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// --- The tuned-channel line -----------------------------------------------------------

struct LineCase {
  const char* Name;
  int32_t TunerType;
  int32_t Frequency;
  // The line shows H/L only for values above 0, so -1 reads V/R here although it sets the
  // polarization bit of the switch command.
  int32_t Polarization;
  // Printed as unsigned, so -1 appears as 4294967295.
  int32_t SymbolRate;
  int32_t Bandwidth;
  const char* Expected;
};
void PrintTo(const LineCase& c, std::ostream* out) { *out << c.Name; }

// Cable and terrestrial frequencies are shown in thousandths, the other two groups in whole units.
// The sign must survive a zero whole part, as in -5 giving -0.005, and INT32_MIN has no positive
// counterpart in 32 bits. Unknown bandwidth codes print 0. The spacing before MHz and KS differs
// between groups and is part of the expected text.
const LineCase kLineCases[] = {
    {"SatelliteHorizontal", kSatellite, 123, 1, 456, 0, "123MHz, H/L, SR: 456KS"},
    {"SatelliteVertical", kSatellite, 123, 0, 456, 0, "123MHz, V/R, SR: 456KS"},
    {"SatelliteMinus1IsVertical", kSatellite, 123, -1, 456, 0, "123MHz, V/R, SR: 456KS"},
    {"SatellitePolarization2IsHorizontal", kSatellite, 123, 2, 456, 0, "123MHz, H/L, SR: 456KS"},
    {"SatelliteLimits", kSatellite, INT32_MIN, INT32_MIN, -1, 0,
     "-2147483648MHz, V/R, SR: 4294967295KS"},
    {"Cable", kCable, 330, 0, 690, 0, "0.330 MHz, SR: 690 KS"},
    {"CableWholeMhz", 9, 450000, 0, 6900, 0, "450.000 MHz, SR: 6900 KS"},
    {"CableNegative", kCable, -5, 0, -1, 0, "-0.005 MHz, SR: 4294967295 KS"},
    {"CableInt32Min", kCable, INT32_MIN, 0, 0, 0, "-2147483.648 MHz, SR: 0 KS"},
    {"CableInt32Max", kCable, INT32_MAX, 0, INT32_MAX, 0, "2147483.647 MHz, SR: 2147483647 KS"},
    {"Terrestrial8Mhz", kTerrestrial, 474, 0, 0, 2, "0.474MHz, BW: 8MHz"},
    {"Terrestrial7Mhz", 7, 474000, 0, 0, 1, "474.000MHz, BW: 7MHz"},
    {"TerrestrialUnknownBandwidth", kTerrestrial, 474, 0, 0, 5, "0.474MHz, BW: 0MHz"},
    {"TerrestrialNegative", kTerrestrial, -1999, 0, 0, -1, "-1.999MHz, BW: 0MHz"},
    {"FrequencyOnly6Mhz", kFrequencyOnly, 575, 0, 0, 0, "575MHz, BW: 6MHz"},
    {"FrequencyOnlyUnknownBandwidth", 12, -575, 0, 0, 3, "-575MHz, BW: 0MHz"},
};

class TuneLineTest : public TuneTest, public ::testing::WithParamInterface<LineCase> {};

// The fields are set after the start, and the line is read straight after the tune that wrote it.
TEST_P(TuneLineTest, WritesTheTunedChannelLine) {
  const LineCase& c = GetParam();
  ReportTunerType(c.TunerType);
  Start();
  Context()->Frequency = c.Frequency;
  Context()->Polarization = c.Polarization;
  Context()->SymbolRate = c.SymbolRate;
  Context()->Bandwidth = c.Bandwidth;
  Quorvel_Tune();
  EXPECT_STREQ(TunerDescription, c.Expected);
}

INSTANTIATE_TEST_SUITE_P(Groups, TuneLineTest, ::testing::ValuesIn(kLineCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// Uses the values of the "Cable" row, so the locale is the only difference. The test is skipped
// where no suitable locale is installed.
TEST_F(TuneTest, FractionUsesAFullStopWhateverTheLocale) {
  CommaLocale commaLocale;
  if (!commaLocale.Found()) GTEST_SKIP() << "no locale with a decimal comma on this machine";
  ReportTunerType(kCable);
  Start();
  Context()->Frequency = 330;
  Context()->SymbolRate = 690;
  Quorvel_Tune();
  EXPECT_STREQ(TunerDescription, "0.330 MHz, SR: 690 KS");
}

// --- Results and message boxes --------------------------------------------------------

TEST_F(TuneTest, DriverResultIsReturnedUnchanged) {
  // Only 0 counts as failure; a negative answer is passed on and raises no box.
  Present("SetChannelExEx", -7);
  Start();
  EXPECT_EQ(Quorvel_Tune(), -7);
  EXPECT_TRUE(Fake().MessageBoxes.empty());
}

TEST_F(TuneTest, FailedTuneBoxIsOwnedByTheHostWindowWithTheSourceCaption) {
  Answer(Fake().Driver.SetChannel, 0);
  Start();
  // Set after the start and just before the tune, so the caption has to come from the text as it
  // stands then.
  CopyText(SourceDescription, sizeof SourceDescription, "Tuner A");
  // Stale text, to show that a failing tune still replaces the line.
  CopyText(TunerDescription, sizeof TunerDescription, "old line");
  EXPECT_EQ(Quorvel_Tune(), 0);
  ASSERT_EQ(Fake().MessageBoxes.size(), 1u);
  const RecordedMessageBox& box = Fake().MessageBoxes[0];
  // The handle that FillRecord stored in the record.
  EXPECT_EQ(box.Owner, kHostWindow);
  EXPECT_EQ(box.Text, "Failed tune");
  EXPECT_EQ(box.Caption, "Tuner A");
  EXPECT_EQ(box.Style, static_cast<uint32_t>(PlatformIconError));
  // The line of the failed tune stays.
  EXPECT_STREQ(TunerDescription, "474MHz, H/L, SR: 6900KS");
}

// Silent mode removes the box and nothing else: the result is still 0 and the line is still
// written.
TEST_F(TuneTest, FailedTuneIsSilentInSilentMode) {
  Answer(Fake().Driver.SetChannel, 0);
  Start();
  Context()->SilentMode = 1;
  EXPECT_EQ(Quorvel_Tune(), 0);
  EXPECT_TRUE(Fake().MessageBoxes.empty());
  EXPECT_STREQ(TunerDescription, "474MHz, H/L, SR: 6900KS");
}

// The outcome rests on the channel call alone. A switch command answering 7 does not rescue a
// failed tune, and one answering 0 does not spoil a tune that returns 9.
TEST_F(TuneTest, SetChannelResultReplacesTheDiseqcResult) {
  Answer(Fake().Driver.SetChannel, 0);
  Present("SendDiSEqC", 7);
  Start();
  Context()->DiseqcInput = 2;
  EXPECT_EQ(Quorvel_Tune(), 0);
  EXPECT_EQ(Fake().MessageBoxes.size(), 1u);

  Answer(Fake().Driver.SetChannel, 9);
  Answer(Fake().Driver.SendDiSEqC, 0);
  EXPECT_EQ(Quorvel_Tune(), 9);
}

TEST_F(TuneTest, WithoutAnySetChannelTheDiseqcResultStands) {
  Present("SendDiSEqC", 7);
  ReportTunerType(kSatellite);
  Start();
  // Cleared after binding, in the plugin's own table, so the tune finds no channel call to make
  // and the result so far is left standing.
  DriverTable.SetChannel = nullptr;  // cannot happen with a bound driver
  Context()->DiseqcInput = 2;
  EXPECT_EQ(Quorvel_Tune(), 7);
  EXPECT_EQ(Fake().Calls, (Calls{"GetTunerType(ptr)", "SendDiSEqC(2, 247)"}));
  EXPECT_STREQ(TunerDescription, "474MHz, H/L, SR: 6900KS");

  // Cable sends no switch command, so nothing replaces the initial 0.
  ReportTunerType(kCable);
  EXPECT_EQ(Quorvel_Tune(), 0);
  EXPECT_STREQ(TunerDescription, "0.474 MHz, SR: 6900 KS");
  // Counts both tunes: the first returned 7 and showed no box, the second returned 0 and showed
  // this one.
  EXPECT_EQ(Fake().MessageBoxes.size(), 1u);
}

// The refusal comes before the type is asked for and before the line is written, so the log is
// empty and the old text stays.
TEST_F(TuneTest, NoDeviceShowsDeviceNotStartedAndTouchesNothing) {
  StartWithoutDevice(0);
  CopyText(TunerDescription, sizeof TunerDescription, "old line");
  EXPECT_EQ(Quorvel_Tune(), 0);
  EXPECT_TRUE(Fake().Calls.empty());
  ExpectOneErrorBox("Device not started");
  EXPECT_STREQ(TunerDescription, "old line");
}

// In silent mode a missing device is not a reason to refuse: the driver is called although
// DeviceHandle is 0, and its answer is returned.
TEST_F(TuneTest, NoDeviceInSilentModeTunesAnyway) {
  Present("SetChannelEx", 3);
  ReportTunerType(kFrequencyOnly);
  StartWithoutDevice(1);
  EXPECT_EQ(Quorvel_Tune(), 3);
  EXPECT_EQ(Fake().Calls,
            (Calls{"GetTunerType(ptr)", "SetChannelEx(474000, 8000, 0, 0, 6000000, 0, 0, 0)"}));
  EXPECT_TRUE(Fake().MessageBoxes.empty());
  EXPECT_STREQ(TunerDescription, "474MHz, BW: 8MHz");
}

// The device check runs inside the tune, ahead of GetTunerType and the line, and its failure ends
// the call with 0.
TEST_F(TuneTest, FailedDeviceCheckStopsBeforeTheDriver) {
  Answer(Fake().Driver.CheckForDVB, 0);
  ReportTunerType(kSatellite);
  FillRecord();
  Bind();
  // Set by hand because Quorvel_Init is not called here; with no record the tune would return
  // before reaching the device check.
  HostContext = Context();
  EXPECT_EQ(Quorvel_Tune(), 0);
  EXPECT_EQ(Fake().Calls, Calls{"CheckForDVB()"});
  ASSERT_EQ(Fake().MessageBoxes.size(), 1u);
  EXPECT_EQ(Fake().MessageBoxes[0].Text, "CheckForDVB failed");
  EXPECT_STREQ(TunerDescription, "");
}

// Without a record even the device check is not run: CheckForDVB would otherwise appear in the
// log.
TEST_F(TuneTest, BeforeInitReturnsZeroWithoutTouchingTheDriver) {
  ReportTunerType(kSatellite);
  Bind();
  ASSERT_EQ(HostContext, nullptr);
  EXPECT_EQ(Quorvel_Tune(), 0);
  EXPECT_TRUE(Fake().Calls.empty());
  EXPECT_TRUE(Fake().MessageBoxes.empty());
  EXPECT_STREQ(TunerDescription, "");
}

// --- Quorvel_SendDiSEqC -----------------------------------------------------------------

// Pointer-sized host values; above 32 bits where pointers are wider.
const intptr_t kFirst = static_cast<intptr_t>(UINT64_C(0x000000123456789A));
// Bit 63 is set, so the value is written as unsigned and becomes negative in a 64-bit intptr_t.
// Where pointers have 32 bits, only the low half remains.
const intptr_t kSecond = static_cast<intptr_t>(UINT64_C(0xFFFFFFF0FEDCBA98));

struct CommandCase {
  const char* Name;
  bool HasCaps;
  int32_t Caps;
  bool HasCommand;
  // What the driver returns. The caller must see it unchanged when the command is forwarded, and 0
  // otherwise.
  int32_t Answer;
  bool Forwarded;
};
void PrintTo(const CommandCase& c, std::ostream* out) { *out << c.Name; }

// Bit 0x40 of the caps admits raw commands, and a missing GetCaps admits them too. 0xFFFFFFBF has
// every other bit set, so it shows that no other bit opens the gate.
const CommandCase kCommandCases[] = {
    {"WithoutGetCaps", false, 0, true, 5, true},
    {"CapsBitSet", true, 0x40, true, 5, true},
    {"CapsBitClear", true, static_cast<int32_t>(0xFFFFFFBFu), true, 5, false},
    {"DriverAnswersZero", true, 0x40, true, 0, true},
    {"DriverAnswersNegative", false, 0, true, -3, true},
    {"NoSendDiseqCmd", true, 0x40, false, 5, false},
};

class SendDiseqcTest : public TuneTest, public ::testing::WithParamInterface<CommandCase> {};

// Both values must reach the driver at full pointer width, with no 32-bit step on the way.
TEST_P(SendDiseqcTest, ForwardsTheHostsValuesUnchanged) {
  const CommandCase& c = GetParam();
  if (c.HasCaps) Present("GetCaps", c.Caps);
  if (c.HasCommand) Present("SendDiseqCmd", c.Answer);
  Present("SendDiseqCmdEx", 1);  // never used for raw commands
  Start();
  EXPECT_EQ(Quorvel_SendDiSEqC(kFirst, kSecond), c.Forwarded ? c.Answer : 0);
  Calls expected;
  // The command's presence is tested first, so GetCaps is not asked when SendDiseqCmd is absent.
  if (c.HasCommand && c.HasCaps) expected.push_back("GetCaps()");
  // Built by the fakes' formatter because the decimal text depends on the width of a pointer.
  if (c.Forwarded) expected.push_back(FakeFormatCall("SendDiseqCmd", kFirst, kSecond));
  EXPECT_EQ(Fake().Calls, expected);
  EXPECT_TRUE(Fake().MessageBoxes.empty());
}

INSTANTIATE_TEST_SUITE_P(Gates, SendDiseqcTest, ::testing::ValuesIn(kCommandCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// Spells out the decimals, so the check does not depend on the formatter used for the expected
// text above. A truncated value would print differently.
TEST_F(TuneTest, SendDiseqcLogShowsTheWideValues) {
  if (sizeof(intptr_t) < 8) GTEST_SKIP() << "pointers are 32 bits here";
  Present("SendDiseqCmd", 1);
  Start();
  Quorvel_SendDiSEqC(kFirst, kSecond);
  EXPECT_EQ(Fake().Calls, Calls{"SendDiseqCmd(78187493530, -64443598184)"});
}

// Only the driver is bound. Unlike Quorvel_Tune, this call needs neither a record nor an open
// device, but it still runs the device check before sending.
TEST_F(TuneTest, SendDiseqcWorksWithoutADeviceOrRecord) {
  Present("SendDiseqCmd", 4);
  Bind();
  EXPECT_EQ(Quorvel_SendDiSEqC(1, 2), 4);
  EXPECT_EQ(Fake().Calls, (Calls{"CheckForDVB()", "SendDiseqCmd(1, 2)"}));
}

// The command is present and would answer 4, so the 0 and the short log show that the failed check
// stopped it.
TEST_F(TuneTest, SendDiseqcStopsAtAFailedDeviceCheck) {
  Answer(Fake().Driver.CheckForDVB, 0);
  Present("SendDiseqCmd", 4);
  Bind();
  EXPECT_EQ(Quorvel_SendDiSEqC(1, 2), 0);
  EXPECT_EQ(Fake().Calls, Calls{"CheckForDVB()"});
  ASSERT_EQ(Fake().MessageBoxes.size(), 1u);
  EXPECT_EQ(Fake().MessageBoxes[0].Text, "CheckForDVB failed");
}

}  // namespace
