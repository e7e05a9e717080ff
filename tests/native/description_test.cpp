// Quorvel_GetDescription: texts, fixed integers and capability flags.
#include <string.h>

#include <string>
#include <vector>

#include "plugin/description.h"
#include "plugin/exports.h"
#include "plugin_test.h"

namespace {

// Checks the plugin's description call against a table of rows, each giving a device state, the
// driver functions present and the arguments passed as null. The fixture installs the fake driver
// functions a row asks for, brings the plugin into the wanted state and then clears the call log,
// so what the log holds afterwards was caused by the description call alone. Texts and integers
// land in storage prefilled with a marker, which exposes both missing and stray writes. A second
// fixture drives the longest texts into buffers of the documented sizes.
const char kSource[] = "TarvioEx proxy source";
// Expected while no device is started, and also for a started device when the flags argument is
// null.
const char kGeneral[] =
    "ATSC: freq;  Terrestial: freq inversion bandwidth;  Cable: freq sr QAM inversion bandwidth;  "
    "Satellite: freq pol sr lnbf 22khz mode fec {input}";
const char kSatellite[] = "freq pol sr lnbf 22khz mode fec {input}";
const char kTerrestrial[] = "freq inversion bandwidth";
const char kCable[] = "freq sr QAM inversion bandwidth";
const char kFrequencyOnly[] = "freq";

// Optional entry points a row makes present.
enum : unsigned {
  // Each value is a separate bit, so a row combines them with |. Prepare tests them one by one and
  // installs nothing for a clear bit.
  StartEx = 1u << 0,
  CheckEx = 1u << 1,
  CheckExEx = 1u << 2,
  DiSEqC = 1u << 3,
  DiseqcCmd = 1u << 4,
  DiseqcCmdEx = 1u << 5,
  TunerType = 1u << 6,
  Caps = 1u << 7,
  AllDiseqc = DiSEqC | DiseqcCmd | DiseqcCmdEx,
};

// Arguments a row passes as null.
enum : unsigned {
  // A set bit makes the test pass nullptr for that argument and expect the marker in the matching
  // local variable to survive.
  NullDescription = 1u << 0,
  NullUsage = 1u << 1,
  NullZero = 1u << 2,
  NullBlockSize = 1u << 3,
  NullFlags = 1u << 4,
};

// A failed start is expected to look the same as no start at all: source text, general usage line
// and entry point flags.
enum class Device { NotInitialised, StartFailed, Started };

// Rows fill this struct by position, so a field inserted in the middle shifts the values of the
// existing rows.
struct DescriptionCase {
  const char* Name;
  Device State;
  unsigned EntryPoints;
  int32_t Type;                // GetTunerType's answer, when present
  std::vector<int32_t> CapsAnswers;  // GetCaps's answers in call order; the last repeats
  // Copied to DssMode after the start. Comparing DssModeGivesDss with Type8 shows its reach: the
  // suffix changes from DVB to DSS, while the cable text and flags of 0 stay.
  int32_t Dss;
  unsigned Nulls;
  const char* Description;  // expected texts (for arguments that are not null)
  const char* Usage;
  // Not compared in rows with NullFlags, where the test looks for the untouched 0x7777 instead.
  int32_t Flags;
  // An exact count: 1 when a device is started, GetTunerType is present and flags are requested,
  // otherwise 0.
  size_t TunerTypeCalls;
  // SendDiSEqC alone accounts for 3 calls (flags 0x2, 0x1 and 0x10000) and a command function
  // alone for 2 (0x1 and 0x20). With both kinds present the 0x1 test is shared, which gives 4
  // rather than 5.
  size_t CapsCalls;
};

const char kTunerDvb[] = "Tuner A - DVB";

// Expected flags are sums. StartEx together with CheckEx or CheckExEx gives 0x2200 in any device
// state, a started satellite tuner gives 0x84, and types 6 and 7 give 0x10000. So
// Type6NoDiseqcBitsWhateverOffered expects 0x2200 + 0x10000 = 0x12200, and CapsZeroAllDiseqc
// expects 0x2200 + 0x84 = 0x2284.
const DescriptionCase kCases[] = {
    // No device started: fixed texts, flags only from the entry points present.
    {"NotInitialisedMandatoryOnly", Device::NotInitialised, 0, 0, {}, 0, 0, kSource, kGeneral, 0, 0, 0},
    {"NotInitialisedStartExAndCheckEx", Device::NotInitialised, StartEx | CheckEx | TunerType | AllDiseqc,
     6, {}, 0, 0, kSource, kGeneral, 0x2200, 0, 0},
    {"NotInitialisedStartExAndCheckExEx", Device::NotInitialised, StartEx | CheckExEx | Caps, 0, {0x870},
     0, 0, kSource, kGeneral, 0x2200, 0, 0},
    {"NotInitialisedStartExWithoutCheckEx", Device::NotInitialised, StartEx, 0, {}, 0, 0, kSource,
     kGeneral, 0, 0, 0},
    {"NotInitialisedCheckExWithoutStartEx", Device::NotInitialised, CheckEx | CheckExEx, 0, {}, 0, 0,
     kSource, kGeneral, 0, 0, 0},
    {"StartFailed", Device::StartFailed, StartEx | CheckEx | TunerType | Caps | AllDiseqc, 6, {0x870}, 1,
     0, kSource, kGeneral, 0x2200, 0, 0},
    // Flags argument null: nothing beyond the fixed texts, the driver is not asked.
    {"StartedFlagsNull", Device::Started, CheckEx | TunerType | Caps | AllDiseqc, 6, {0x870}, 1,
     NullFlags, kSource, kGeneral, 0, 0, 0},
    // Device started: the device line and the tuner family.
    {"StartedWithoutGetTunerTypeIsSatellite", Device::Started, CheckEx, 0, {}, 0, 0, kTunerDvb,
     kSatellite, 0x84, 0, 0},
    {"StartedNoDeviceListNamesSourceDescription", Device::Started, 0, 0, {}, 0, 0,
     "TarvioEx proxy source - DVB", kSatellite, 0x84, 0, 0},
    {"DssModeGivesDss", Device::Started, CheckExEx | TunerType, 8, {}, 1, 0, "Tuner A - DSS", kCable, 0,
     1, 0},
    {"Type6NoDiseqcBitsWhateverOffered", Device::Started, StartEx | CheckEx | TunerType | Caps | AllDiseqc,
     6, {-1}, 0, 0, kTunerDvb, kTerrestrial, 0x12200, 1, 0},
    {"Type7", Device::Started, CheckEx | TunerType | AllDiseqc, 7, {}, 0, 0, kTunerDvb,
     kTerrestrial, 0x10000, 1, 0},
    {"Type8", Device::Started, CheckEx | TunerType | Caps | AllDiseqc, 8, {-1}, 0, 0, kTunerDvb,
     kCable, 0, 1, 0},
    {"Type9", Device::Started, CheckEx | TunerType, 9, {}, 0, 0, kTunerDvb, kCable, 0, 1, 0},
    {"Type10", Device::Started, CheckEx | TunerType, 10, {}, 0, 0, kTunerDvb, kFrequencyOnly, 0,
     1, 0},
    {"Type11", Device::Started, CheckEx | TunerType | Caps | AllDiseqc, 11, {-1}, 0, 0,
     kTunerDvb, kFrequencyOnly, 0, 1, 0},
    {"Type12", Device::Started, CheckEx | TunerType, 12, {}, 0, 0, kTunerDvb, kFrequencyOnly, 0,
     1, 0},
    {"Type5Satellite", Device::Started, CheckEx | TunerType, 5, {}, 0, 0, kTunerDvb, kSatellite,
     0x84, 1, 0},
    {"Type13Satellite", Device::Started, CheckEx | TunerType, 13, {}, 0, 0, kTunerDvb,
     kSatellite, 0x84, 1, 0},
    {"NegativeTypeSatellite", Device::Started, CheckEx | TunerType, -6, {}, 0, 0, kTunerDvb,
     kSatellite, 0x84, 1, 0},
    // DiSEqC rule without GetCaps.
    {"NoCapsAllThreeDiseqc", Device::Started, CheckEx | AllDiseqc, 0, {}, 0, 0, kTunerDvb,
     kSatellite, 0xA7, 0, 0},
    {"NoCapsSendDiSEqC", Device::Started, CheckEx | DiSEqC, 0, {}, 0, 0, kTunerDvb, kSatellite,
     0x87, 0, 0},
    {"NoCapsSendDiseqCmd", Device::Started, CheckEx | DiseqcCmd, 0, {}, 0, 0, kTunerDvb,
     kSatellite, 0xA5, 0, 0},
    {"NoCapsSendDiseqCmdEx", Device::Started, CheckEx | DiseqcCmdEx, 0, {}, 0, 0, kTunerDvb,
     kSatellite, 0xA5, 0, 0},
    // DiSEqC rule with GetCaps: one call per test whose entry points are present.
    {"CapsZeroAllDiseqc", Device::Started, StartEx | CheckEx | Caps | AllDiseqc, 0, {0}, 0, 0,
     kTunerDvb, kSatellite, 0x2284, 0, 4},
    {"CapsWithoutDiseqcEntryPoints", Device::Started, CheckEx | Caps, 0, {-1}, 0, 0, kTunerDvb,
     kSatellite, 0x84, 0, 0},
    {"Caps800WithoutSendDiSEqC", Device::Started, CheckEx | Caps | DiseqcCmd | DiseqcCmdEx, 0, {0x800},
     0, 0, kTunerDvb, kSatellite, 0x84, 0, 2},
    {"CapsAllBitsSendDiSEqC", Device::Started, CheckEx | Caps | DiSEqC, 0, {0x870}, 0, 0,
     kTunerDvb, kSatellite, 0x10087, 0, 3},
    {"CapsAllBitsCommandOnly", Device::Started, CheckEx | Caps | DiseqcCmdEx, 0, {0x870}, 0, 0,
     kTunerDvb, kSatellite, 0xA5, 0, 2},
    {"CapsAllBitsAllDiseqc", Device::Started, CheckEx | TunerType | Caps | AllDiseqc, 3, {0x870}, 0, 0,
     kTunerDvb, kSatellite, 0x100A7, 1, 4},
    {"CapsMode1Only", Device::Started, CheckEx | Caps | AllDiseqc, 0, {0x10}, 0, 0, kTunerDvb,
     kSatellite, 0x86, 0, 4},
    // Each test reads its own call: 0x2 <- 0x10, 0x1 <- 0, 0x20 <- 0x40, 0x10000 <- 0x800.
    {"CapsAskedAnewInOrder", Device::Started, CheckEx | Caps | AllDiseqc, 0, {0x10, 0, 0x40, 0x800}, 0,
     0, kTunerDvb, kSatellite, 0x100A6, 0, 4},
    // Null text and integer arguments are skipped; the flags are still completed.
    {"StartedUsageNull", Device::Started, CheckEx | TunerType, 6, {}, 0, NullUsage, kTunerDvb,
     nullptr, 0x10000, 1, 0},
    {"StartedDescriptionNull", Device::Started, CheckEx | DiSEqC, 0, {}, 0, NullDescription, nullptr,
     kSatellite, 0x87, 0, 0},
    {"StartedIntegersNull", Device::Started, CheckEx, 0, {}, 0, NullZero | NullBlockSize,
     kTunerDvb, kSatellite, 0x84, 0, 0},
    {"StartedAllNull", Device::Started, CheckEx | TunerType | Caps | AllDiseqc, 6, {-1}, 0,
     NullDescription | NullUsage | NullZero | NullBlockSize | NullFlags, nullptr, nullptr, 0, 0, 0},
    {"NotInitialisedAllNull", Device::NotInitialised, StartEx | CheckEx, 0, {}, 0,
     NullDescription | NullUsage | NullZero | NullBlockSize | NullFlags, nullptr, nullptr, 0, 0, 0},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// DescriptionCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const DescriptionCase& row, std::ostream* out) { *out << row.Name; }

class DescriptionTest : public PluginTest, public ::testing::WithParamInterface<DescriptionCase> {
 protected:
  // Installs the driver functions first, then binds or starts, and sets the DSS mode and empties
  // the log last.
  void Prepare(const DescriptionCase& row) {
    FakeDriver& driver = Fake().Driver;
    unsigned present = row.EntryPoints;
    if (present & StartEx) Answer(driver.StartDVBEx, 1);
    if (present & CheckEx) {
      driver.CheckForDVBEx = [](DeviceReportCallback report) {
        // Id 0 is the device that StartDevice(0) opens below, which is how the expected line comes
        // to read "Tuner A".
        report(0, "Tuner A");
        return 1;
      };
    }
    if (present & CheckExEx) {
      driver.CheckForDVBExEx = [](DeviceReportWithTypeCallback report) {
        // The type 1 reported here does not decide the usage text: DssModeGivesDss expects the
        // cable text because GetTunerType answers 8.
        report(0, "Tuner A", 1);
        return 1;
      };
    }
    if (present & DiSEqC) Answer(driver.SendDiSEqC, 1);
    if (present & DiseqcCmd) Answer(driver.SendDiseqCmd, 1);
    if (present & DiseqcCmdEx) Answer(driver.SendDiseqCmdEx, 1);
    if (present & TunerType) {
      // A local copy lets the lambda capture the value instead of a reference to the row.
      int32_t type = row.Type;
      driver.GetTunerType = [type](int32_t* out) {
        *out = type;
        return 1;
      };
    }
    if (present & Caps) {
      // Must not be empty when the Caps bit is set, because the fallback index is size() - 1.
      std::vector<int32_t> answers = row.CapsAnswers;
      // The counter lives in the closure and stops at the end of the list: {0x870} answers 0x870
      // on each call, while {0x10, 0, 0x40, 0x800} gives four different answers and then repeats
      // 0x800.
      driver.GetCaps = [answers, call = size_t{0}]() mutable {
        return answers[call < answers.size() ? call++ : answers.size() - 1];
      };
    }
    switch (row.State) {
      case Device::NotInitialised:
        Bind();
        break;
      case Device::StartFailed:
        Bind();
        // Overridden only if the row made it present; answering unconditionally would add an entry
        // point and change the expected flags.
        if (driver.StartDVBEx) Answer(driver.StartDVBEx, 0);
        Answer(driver.StartDVB, 0);
        Context()->SilentMode = 1;
        ASSERT_EQ(Quorvel_Init(Context()), 0);
        break;
      case Device::Started:
        StartDevice(0);
        break;
    }
    DssMode = row.Dss;
    // Binding and starting may have called the driver. Those entries must go, or the exact call
    // counts in the test would not hold.
    Fake().Calls.clear();
  }
};

// Extra bytes behind each buffer; an overrun is noticed within this distance.
const size_t kGuard = 32;

// Nothing may be written past the documented size of the host's buffer.
void ExpectText(const char* buffer, size_t documentedSize, const char* expected) {
  // The buffer was filled with 'Z' and has no terminator of its own, so a match also proves that
  // the terminator was written.
  EXPECT_STREQ(buffer, expected);
  EXPECT_EQ(std::string(buffer + documentedSize, kGuard), std::string(kGuard, 'Z'));
}

TEST_P(DescriptionTest, WritesTextsIntegersAndFlags) {
  const DescriptionCase& row = GetParam();
  Prepare(row);
  char description[kDescriptionBufferSize + kGuard];
  char usage[kUsageBufferSize + kGuard];
  memset(description, 'Z', sizeof description);
  memset(usage, 'Z', sizeof usage);
  // Nonzero markers, since 0 is itself an expected result for zero and for flags.
  int32_t zero = 0x5555, blockSize = 0x5555, flags = 0x7777;

  EXPECT_EQ(Quorvel_GetDescription(row.Nulls & NullDescription ? nullptr : description,
                                   row.Nulls & NullUsage ? nullptr : usage,
                                   row.Nulls & NullZero ? nullptr : &zero,
                                   row.Nulls & NullBlockSize ? nullptr : &blockSize,
                                   row.Nulls & NullFlags ? nullptr : &flags),
            1);

  if (row.Nulls & NullDescription) {
    // The call was given nullptr, so the local buffer must still hold its fill.
    EXPECT_EQ(description[0], 'Z');
  } else {
    ExpectText(description, kDescriptionBufferSize, row.Description);
  }
  if (row.Nulls & NullUsage) {
    EXPECT_EQ(usage[0], 'Z');
  } else {
    ExpectText(usage, kUsageBufferSize, row.Usage);
  }
  EXPECT_EQ(zero, row.Nulls & NullZero ? 0x5555 : 0);
  EXPECT_EQ(blockSize, row.Nulls & NullBlockSize ? 0x5555 : 8192);
  EXPECT_EQ(flags, row.Nulls & NullFlags ? 0x7777 : row.Flags) << std::hex << flags;
  // The opening parenthesis ends the function name, so a longer name with the same beginning is
  // not counted.
  EXPECT_EQ(CallsStartingWith("GetTunerType(").size(), row.TunerTypeCalls);
  EXPECT_EQ(CallsStartingWith("GetCaps(").size(), row.CapsCalls);
  // Nothing is started, enumerated or shown.
  EXPECT_EQ(Fake().Calls.size(), row.TunerTypeCalls + row.CapsCalls);
  EXPECT_TRUE(Fake().MessageBoxes.empty());
}

// The row's Name becomes part of the test name, so it must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Rows, DescriptionTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.Name); });

class DescriptionTextTest : public PluginTest {};

// With its terminator the line takes 144 bytes, the whole of kUsageBufferSize.
TEST_F(DescriptionTextTest, GeneralUsageLineIs143Characters) { EXPECT_EQ(strlen(kGeneral), 143u); }

// The longest texts fill the documented buffer sizes exactly; the bytes
// after them stay untouched.
TEST_F(DescriptionTextTest, LongestTextsStayWithinTheDocumentedBufferSizes) {
  // The lengths below are chosen for exactly these sizes, so a changed constant stops the test
  // here.
  ASSERT_EQ(kDescriptionBufferSize, 266u);
  ASSERT_EQ(kUsageBufferSize, 144u);
  // 259 characters plus the 6 of " - DSS" make 265, and the terminator brings that to 266.
  const std::string name(259, 'N');
  Fake().Driver.CheckForDVBExEx = [name](DeviceReportWithTypeCallback report) {
    report(0, name.c_str(), 1);
    return 1;
  };
  Answer(Fake().Driver.StartDVBEx, 1);
  StartDevice(0);
  DssMode = 1;
  char description[kDescriptionBufferSize + kGuard];
  char usage[kUsageBufferSize + kGuard];
  int32_t zero, blockSize;

  // Flags null: the general usage line, the longest usage text.
  memset(usage, 'Z', sizeof usage);
  memset(description, 'Z', sizeof description);
  Quorvel_GetDescription(description, usage, &zero, &blockSize, nullptr);
  EXPECT_STREQ(usage, kGeneral);
  EXPECT_EQ(std::string(usage + kUsageBufferSize, kGuard), std::string(kGuard, 'Z'));

  // With flags: the device line of the 259-character name, the longest description.
  memset(description, 'Z', sizeof description);
  int32_t flags;
  Quorvel_GetDescription(description, usage, &zero, &blockSize, &flags);
  EXPECT_EQ(std::string(description), name + " - DSS");
  // One less than the size, so the terminator sits in the last documented byte and the guard
  // begins right after it.
  EXPECT_EQ(strlen(description), kDescriptionBufferSize - 1);
  EXPECT_EQ(std::string(description + kDescriptionBufferSize, kGuard), std::string(kGuard, 'Z'));
}

}  // namespace
