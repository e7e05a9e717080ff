// The signal, tuner and misc lines: sources in order, capability gates, the
// driver's records read at their offsets, exact texts and results.
#include <math.h>
#include <string.h>

#include <limits>

#include "capture/fixed_text.h"
#include "plugin/exports.h"
#include "plugin_test.h"

namespace {

enum : int { kHostBufferSize = 256, kLineBound = 128 };

class StatusTest : public PluginTest {
 protected:
  // A host buffer larger than the bound, filled so that writes show.
  void FillBuffer() { memset(buffer_, 'X', sizeof buffer_); }
  bool TailUntouched() const {
    for (size_t i = kLineBound; i < sizeof buffer_; ++i) {
      if (buffer_[i] != 'X') return false;
    }
    return true;
  }

  char buffer_[kHostBufferSize];
};

// ---- signal line -----------------------------------------------------------

// NoneAnswers: all three present, each answering 0. NoSource: all absent.
enum SignalSource { Statistic, GetSignal, GetSignalStrength, NoneAnswers, NoSource };

struct SignalRow {
  SignalSource Source;  // the one that answers; the earlier ones answer 0
  int32_t Locked, Quality, SignalPresent, Strength;  // Statistic record, or the int values
  float FloatStrength;                               // GetSignalStrength
  const char* Line;
};
void PrintTo(const SignalRow& row, std::ostream* out) { *out << '"' << row.Line << '"'; }

class SignalLineTest : public StatusTest, public ::testing::WithParamInterface<SignalRow> {};

// Every source after the answering one is present with values that would give
// another line, so a call to it would show.
TEST_P(SignalLineTest, FirstAnsweringSourceSuppliesTheLine) {
  const SignalRow row = GetParam();
  if (row.Source != NoSource) {
    FakeDriver& driver = Fake().Driver;
    driver.Statistic = [row](void* record) {
      if (row.Source != Statistic) return 0;
      const int32_t fields[4] = {row.Locked, row.Quality, row.SignalPresent, row.Strength};
      memcpy(record, fields, sizeof fields);
      return 1;
    };
    driver.GetSignal = [row](int32_t* strength, int32_t* quality) {
      if (row.Source != GetSignal) return 0;
      *strength = row.Strength;
      *quality = row.Quality;
      return 1;
    };
    driver.GetSignalStrength = [row](float* strength, int32_t* quality) {
      if (row.Source != GetSignalStrength) return 0;
      *strength = row.FloatStrength;
      *quality = row.Quality;
      return 1;
    };
  }
  std::vector<std::string> expectedCalls;
  const char* names[] = {"Statistic(ptr)", "GetSignal(ptr, ptr)", "GetSignalStrength(ptr, ptr)"};
  for (int i = 0; i < 3 && row.Source != NoSource && i <= row.Source; ++i) {
    expectedCalls.push_back(names[i]);
  }
  StartDevice();

  FillBuffer();
  EXPECT_EQ(Quorvel_GetSignalString(buffer_), 1);
  EXPECT_STREQ(buffer_, row.Line);
  EXPECT_EQ(Fake().Calls, expectedCalls);
}

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInfinity = std::numeric_limits<float>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Lines, SignalLineTest,
    ::testing::Values(
        SignalRow{Statistic, 1, 85, 0, 40, 0, "40% Quality: 85% NO SIGNAL"},
        SignalRow{Statistic, 0, 5, 1, 60, 0, "60% Quality: 5% NO LOCK"},
        SignalRow{Statistic, 1, 3, 1, 73, 0, "73% Quality: 3% LOCKED"},
        SignalRow{GetSignal, 0, 10, 0, 50, 0, "50% Quality: 10% NO LOCK"},
        SignalRow{GetSignal, 0, 11, 0, 50, 0, "50% Quality: 11% LOCKED"},
        SignalRow{GetSignal, 0, 90, 0, 0, 0, "0% Quality: 90% NO SIGNAL"},
        SignalRow{GetSignalStrength, 0, 60, 0, 0, 45.7f, "45% Quality: 60% LOCKED"},
        SignalRow{GetSignalStrength, 0, 60, 0, 0, 0.9f, "0% Quality: 60% NO SIGNAL"},
        SignalRow{GetSignalStrength, 0, 60, 0, 0, -3.9f, "-3% Quality: 60% NO SIGNAL"},
        SignalRow{NoSource, 0, 0, 0, 0, 0, "0% Quality: 0% NO SIGNAL"},
        SignalRow{NoneAnswers, 0, 0, 0, 0, 0, "0% Quality: 0% NO SIGNAL"},
        // Signed comparisons, and the record's flags alone with Statistic.
        SignalRow{GetSignal, 0, 95, 0, -20, 0, "-20% Quality: 95% NO SIGNAL"},
        SignalRow{GetSignal, 0, -11, 0, 1, 0, "1% Quality: -11% NO LOCK"},
        SignalRow{Statistic, 1, 0, 7, -5, 0, "-5% Quality: 0% LOCKED"},
        SignalRow{Statistic, 0, 99, 1, 100, 0, "100% Quality: 99% NO LOCK"},
        SignalRow{GetSignal, 0, INT32_MIN, 0, INT32_MAX, 0,
                  "2147483647% Quality: -2147483648% NO LOCK"},
        // Floats that are not numbers give 0; beyond the 32-bit range they
        // saturate; the largest floats inside it convert exactly.
        SignalRow{GetSignalStrength, 0, 60, 0, 0, kNaN, "0% Quality: 60% NO SIGNAL"},
        SignalRow{GetSignalStrength, 0, 60, 0, 0, -kNaN, "0% Quality: 60% NO SIGNAL"},
        SignalRow{GetSignalStrength, 0, 60, 0, 0, 3.0e9f, "2147483647% Quality: 60% LOCKED"},
        SignalRow{GetSignalStrength, 0, 60, 0, 0, 2147483648.0f,
                  "2147483647% Quality: 60% LOCKED"},
        SignalRow{GetSignalStrength, 0, 60, 0, 0, kInfinity, "2147483647% Quality: 60% LOCKED"},
        SignalRow{GetSignalStrength, 0, 60, 0, 0, 2147483520.0f,
                  "2147483520% Quality: 60% LOCKED"},
        SignalRow{GetSignalStrength, 0, 60, 0, 0, -2147483648.0f,
                  "-2147483648% Quality: 60% NO SIGNAL"},
        SignalRow{GetSignalStrength, 0, 60, 0, 0, -3.0e9f, "-2147483648% Quality: 60% NO SIGNAL"},
        SignalRow{GetSignalStrength, 0, 60, 0, 0, -kInfinity,
                  "-2147483648% Quality: 60% NO SIGNAL"}));

// The two int32 values are shared: a source that fails after writing them
// leaves its values for the next source and for the line.
TEST_F(StatusTest, ValuesWrittenByAFailingSourceStay) {
  bool strengthAnswers = false;
  Fake().Driver.GetSignal = [](int32_t* strength, int32_t* quality) {
    *strength = 33;
    *quality = 44;
    return 0;
  };
  Fake().Driver.GetSignalStrength = [&strengthAnswers](float* strength, int32_t*) {
    *strength = 70.0f;  // quality left as GetSignal wrote it
    return strengthAnswers ? 1 : 0;
  };
  StartDevice();
  FillBuffer();
  EXPECT_EQ(Quorvel_GetSignalString(buffer_), 1);
  EXPECT_STREQ(buffer_, "33% Quality: 44% NO SIGNAL");

  strengthAnswers = true;
  EXPECT_EQ(Quorvel_GetSignalString(buffer_), 1);
  EXPECT_STREQ(buffer_, "70% Quality: 44% LOCKED");
}

// The driver is lent exactly 16 bytes for its StatisticRecord (ASan sees more).
TEST_F(StatusTest, StatisticIsLentSixteenBytes) {
  Fake().Driver.Statistic = [](void* record) {
    memset(record, 0, 16);
    return 1;
  };
  StartDevice();
  EXPECT_EQ(Quorvel_GetSignalString(buffer_), 1);
  EXPECT_STREQ(buffer_, "0% Quality: 0% NO SIGNAL");
}

// ---- no device, no buffer ----------------------------------------------------

TEST_F(StatusTest, WithoutADeviceEachLineIsEmptyAndTheDriverIsNotAsked) {
  Answer(Fake().Driver.GetSignal, 1);
  Answer(Fake().Driver.GetTunerType, 1);
  Answer(Fake().Driver.SignalInfo, 1);
  Bind();
  CopyText(TunerDescription, sizeof TunerDescription, "12000 MHz");
  ASSERT_EQ(DeviceHandle, 0);
  FillBuffer();
  EXPECT_EQ(Quorvel_GetSignalString(buffer_), 1);
  EXPECT_EQ(buffer_[0], '\0');
  FillBuffer();
  EXPECT_EQ(Quorvel_GetTunerString(buffer_), 1);
  EXPECT_EQ(buffer_[0], '\0');
  FillBuffer();
  EXPECT_EQ(Quorvel_GetMiscString(buffer_), 0);
  EXPECT_EQ(buffer_[0], '\0');
  EXPECT_TRUE(Fake().Calls.empty());
}

// A null buffer from the host means nowhere to write: the exports return as
// for no line and ask the driver nothing.
TEST_F(StatusTest, NullBufferIsNothingToWrite) {
  Answer(Fake().Driver.GetSignal, 1);
  Answer(Fake().Driver.GetTunerType, 1);
  StartDevice();
  EXPECT_EQ(Quorvel_GetSignalString(nullptr), 1);
  EXPECT_EQ(Quorvel_GetTunerString(nullptr), 1);
  EXPECT_EQ(Quorvel_GetMiscString(nullptr), 0);
  EXPECT_TRUE(Fake().Calls.empty());
}

// ---- tuner line ---------------------------------------------------------------

TEST_F(StatusTest, TunerLineCopiesTheTunedChannelLine) {
  StartDevice();
  FillBuffer();
  EXPECT_EQ(Quorvel_GetTunerString(buffer_), 1);  // never tuned
  EXPECT_EQ(buffer_[0], '\0');

  CopyText(TunerDescription, sizeof TunerDescription, "11778 MHz V 27500 kS/s 100%");
  FillBuffer();
  EXPECT_EQ(Quorvel_GetTunerString(buffer_), 1);
  EXPECT_STREQ(buffer_, "11778 MHz V 27500 kS/s 100%");

  // The longest line fits the host's buffer, terminated.
  memset(TunerDescription, 'T', sizeof TunerDescription - 1);
  TunerDescription[sizeof TunerDescription - 1] = '\0';
  FillBuffer();
  EXPECT_EQ(Quorvel_GetTunerString(buffer_), 1);
  EXPECT_EQ(strlen(buffer_), 127u);
  EXPECT_TRUE(TailUntouched());
  EXPECT_TRUE(Fake().Calls.empty());
}

// ---- misc line ----------------------------------------------------------------

const int32_t kAbsent = INT32_MIN;  // the entry point is not offered

// A driver filling the whole 140-byte buffer: a pattern over the bytes the
// plug-in must not read, the three fields at the given offsets.
std::function<int32_t(void*)> FillRecord(int32_t result, size_t rfOffset, size_t snrOffset,
                                         size_t berOffset, int32_t rfLevel, double snr,
                                         double ber) {
  return [=](void* buffer) {
    unsigned char* bytes = static_cast<unsigned char*>(buffer);
    memset(bytes, 0xA5, 140);
    memcpy(bytes + rfOffset, &rfLevel, sizeof rfLevel);
    memcpy(bytes + snrOffset, &snr, sizeof snr);
    memcpy(bytes + berOffset, &ber, sizeof ber);
    return result;
  };
}
std::function<int32_t(void*)> SignalInfoAnswer(int32_t result, int32_t rfLevel, double snr,
                                               double ber) {
  return FillRecord(result, 88, 96, 104, rfLevel, snr, ber);
}
std::function<int32_t(void*)> SignalInfo2Answer(int32_t result, int32_t rfLevel, double snr,
                                                double ber) {
  return FillRecord(result, 108, 112, 120, rfLevel, snr, ber);
}

struct MiscRow {
  const char* Name;
  int32_t TunerType;    // kAbsent: no GetTunerType
  int32_t Caps;         // kAbsent: no GetCaps
  int32_t SignalInfo;   // answer, or kAbsent
  int32_t SignalInfo2;  // answer, or kAbsent
  int32_t SignalEx;     // answer, or kAbsent
  const char* Line;
  int32_t Result;
  const char* Calls;  // the driver calls made, in order
};
void PrintTo(const MiscRow& row, std::ostream* out) { *out << row.Name; }

// SignalInfo reports RF -61, SNR 7.5, BER 0.0000005; SignalInfo2 RF -52,
// SNR 11.4, BER 0.0000021; GetSignalEx 12.3 and 0.0001.
const char kInfoLine[] = "RF:-61dBm SNR:7.5dB BER:0.0000005";
const char kInfo2Line[] = "RF:-52dBm SNR:11.4dB BER:0.0000021";
const char kExLine[] = "SNR: 12.3dB BER: 0.0001000";

const MiscRow kMiscRows[] = {
    // name, TunerType, caps, SignalInfo, SignalInfo2, GetSignalEx, line, result, calls
    {"Terrestrial", 8, kAbsent, 1, 1, 1, kInfo2Line, 1, "GetTunerType SignalInfo2"},
    {"TerrestrialLowEnd", 6, 0x4000, kAbsent, 2, kAbsent, kInfo2Line, 2,
     "GetTunerType GetCaps SignalInfo2"},
    {"FrequencyOnlyHighEnd", 12, 0x4000, kAbsent, 3, kAbsent, kInfo2Line, 3,
     "GetTunerType GetCaps SignalInfo2"},
    {"AboveTwelveIsSatellite", 13, 0x2000, 4, 1, kAbsent, kInfoLine, 4,
     "GetTunerType GetCaps SignalInfo"},
    {"FiveIsSatellite", 5, 0x2000, 1, 1, kAbsent, kInfoLine, 1, "GetTunerType GetCaps SignalInfo"},
    {"NegativeTypeIsSatellite", -1, kAbsent, 1, 1, kAbsent, kInfoLine, 1,
     "GetTunerType SignalInfo"},
    {"SignalInfoResultPassedOn", 2, kAbsent, 5, kAbsent, kAbsent, kInfoLine, 5,
     "GetTunerType SignalInfo"},
    {"NoTunerTypeMeansSatellite", kAbsent, kAbsent, 1, 1, 1, kInfoLine, 1, "SignalInfo"},
    {"CableWithoutSignalInfo2FallsToSignalEx", 8, kAbsent, 1, kAbsent, 1, kExLine, 1,
     "GetTunerType GetSignalEx"},
    {"CableWithoutSignalInfo2OrSignalEx", 8, kAbsent, 1, kAbsent, kAbsent, "", 0, "GetTunerType"},
    {"CapsSignalExOnly", 2, 0x8, 1, kAbsent, 1, kExLine, 1,
     "GetTunerType GetCaps GetCaps GetSignalEx"},
    {"CapsSignalExOnlyTerrestrial", 7, 0x8, kAbsent, 1, 9, kExLine, 9,
     "GetTunerType GetCaps GetCaps GetSignalEx"},
    {"SatelliteBitDoesNotOpenSignalInfo2", 7, 0x2000, 1, 1, 1, "", 0,
     "GetTunerType GetCaps GetCaps"},
    {"SignalInfo2AnswersZero", 9, kAbsent, kAbsent, 0, 3, kExLine, 3,
     "GetTunerType SignalInfo2 GetSignalEx"},
    {"SignalInfoAnswersZeroGated", 1, 0x2008, 0, kAbsent, 6, kExLine, 6,
     "GetTunerType GetCaps SignalInfo GetCaps GetSignalEx"},
    {"SignalExAnswersZero", 1, kAbsent, kAbsent, kAbsent, 0, "", 0, "GetTunerType GetSignalEx"},
    {"NothingButTunerType", 1, 0x6008, kAbsent, kAbsent, kAbsent, "", 0, "GetTunerType"},
    {"CapsZero", 1, 0, 1, 1, 1, "", 0, "GetTunerType GetCaps GetCaps"},
};

class MiscLineTest : public StatusTest, public ::testing::WithParamInterface<MiscRow> {};

TEST_P(MiscLineTest, LineResultAndCalls) {
  const MiscRow row = GetParam();
  FakeDriver& driver = Fake().Driver;
  if (row.TunerType != kAbsent) {
    driver.GetTunerType = [type = row.TunerType](int32_t* tunerType) {
      *tunerType = type;
      return 0;  // ignored
    };
  }
  if (row.Caps != kAbsent) Answer(driver.GetCaps, row.Caps);
  if (row.SignalInfo != kAbsent) {
    driver.SignalInfo = SignalInfoAnswer(row.SignalInfo, -61, 7.5, 0.0000005);
  }
  if (row.SignalInfo2 != kAbsent) {
    driver.SignalInfo2 = SignalInfo2Answer(row.SignalInfo2, -52, 11.4, 0.0000021);
  }
  if (row.SignalEx != kAbsent) {
    driver.GetSignalEx = [result = row.SignalEx](float* snr, float* ber) {
      *snr = 12.3f;
      *ber = 0.0001f;
      return result;
    };
  }
  StartDevice();
  FillBuffer();
  EXPECT_EQ(Quorvel_GetMiscString(buffer_), row.Result);
  EXPECT_STREQ(buffer_, row.Line);
  std::string calls;
  for (const std::string& call : Fake().Calls) {
    calls += (calls.empty() ? "" : " ") + call.substr(0, call.find('('));
  }
  EXPECT_EQ(calls, row.Calls);
}

INSTANTIATE_TEST_SUITE_P(Lines, MiscLineTest, ::testing::ValuesIn(kMiscRows),
                         [](const ::testing::TestParamInfo<MiscRow>& info) {
                           return std::string(info.param.Name);
                         });

// Absurd values from the driver: the line is cut at 128 bytes with its
// terminator, and nothing past that is written.
TEST_F(StatusTest, MiscLineIsCutToTheHostsBuffer) {
  int32_t infoResult = 1;
  Fake().Driver.SignalInfo = [&infoResult](void* buffer) {
    return SignalInfoAnswer(infoResult, INT32_MIN, -1.0e300, 1.0e300)(buffer);
  };
  Fake().Driver.GetSignalEx = [](float* snr, float* ber) {
    *snr = std::numeric_limits<float>::max();
    *ber = -std::numeric_limits<float>::max();
    return 1;
  };
  StartDevice();
  FillBuffer();
  EXPECT_EQ(Quorvel_GetMiscString(buffer_), 1);
  EXPECT_EQ(strlen(buffer_), 127u);
  EXPECT_EQ(strncmp(buffer_, "RF:-2147483648dBm SNR:-1000000000000000052504760255204420", 57), 0);
  EXPECT_TRUE(TailUntouched());

  // The widest floats of GetSignalEx still fit whole.
  infoResult = 0;
  FillBuffer();
  EXPECT_EQ(Quorvel_GetMiscString(buffer_), 1);
  EXPECT_STREQ(buffer_,
               "SNR: 340282346638528859811704183484516925440.0dB "
               "BER: -340282346638528859811704183484516925440.0000000");
}

struct NonFiniteRow {
  double Snr;
  double Ber;
  const char* InfoLine;
  const char* SignalExLine;
};
void PrintTo(const NonFiniteRow& row, std::ostream* out) { *out << '"' << row.InfoLine << '"'; }

class NonFiniteMiscTest : public StatusTest, public ::testing::WithParamInterface<NonFiniteRow> {};

// Infinite and not-a-number values print as the C library spells them.
TEST_P(NonFiniteMiscTest, PrintsTheLibrarysSpelling) {
  const NonFiniteRow row = GetParam();
  int32_t infoResult = 1;
  Fake().Driver.SignalInfo = [&infoResult, row](void* buffer) {
    return SignalInfoAnswer(infoResult, -40, row.Snr, row.Ber)(buffer);
  };
  Fake().Driver.GetSignalEx = [row](float* snr, float* ber) {
    *snr = static_cast<float>(row.Snr);
    *ber = static_cast<float>(row.Ber);
    return 1;
  };
  StartDevice();
  FillBuffer();
  EXPECT_EQ(Quorvel_GetMiscString(buffer_), 1);
  EXPECT_STREQ(buffer_, row.InfoLine);

  infoResult = 0;
  FillBuffer();
  EXPECT_EQ(Quorvel_GetMiscString(buffer_), 1);
  EXPECT_STREQ(buffer_, row.SignalExLine);
}

INSTANTIATE_TEST_SUITE_P(
    Values, NonFiniteMiscTest,
    ::testing::Values(
        NonFiniteRow{INFINITY, NAN, "RF:-40dBm SNR:infdB BER:nan", "SNR: infdB BER: nan"},
        NonFiniteRow{-INFINITY, INFINITY, "RF:-40dBm SNR:-infdB BER:inf",
                     "SNR: -infdB BER: inf"}));

// ---- the decimal point ------------------------------------------------------

struct FullStopRow {
  const char* Text;
  const char* Expected;
};
void PrintTo(const FullStopRow& row, std::ostream* out) { *out << '"' << row.Text << '"'; }

class FullStopTest : public ::testing::TestWithParam<FullStopRow> {};

// Whatever the locale put between the integer digits and the decimals
// becomes a full stop; texts that are no number stay.
TEST_P(FullStopTest, DecimalPointBecomesAFullStop) {
  char text[32];
  snprintf(text, sizeof text, "%s", GetParam().Text);
  UseFullStop(text);
  EXPECT_STREQ(text, GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, FullStopTest,
    ::testing::Values(FullStopRow{"12,3", "12.3"}, FullStopRow{"-0,0000005", "-0.0000005"},
                      // U+066B, the Arabic decimal separator: two bytes in UTF-8.
                      FullStopRow{"7\xD9\xAB" "5", "7.5"}, FullStopRow{"12.3", "12.3"},
                      FullStopRow{"123", "123"}, FullStopRow{"123,", "123."},
                      FullStopRow{"inf", "inf"}, FullStopRow{"-inf", "-inf"},
                      FullStopRow{"nan", "nan"}, FullStopRow{"-nan", "-nan"},
                      FullStopRow{"-", "-"}, FullStopRow{"", ""}));

TEST_F(StatusTest, MiscLineUsesAFullStopWhateverTheLocale) {
  CommaLocale commaLocale;
  if (!commaLocale.Found()) GTEST_SKIP() << "no locale with a decimal comma on this machine";
  Fake().Driver.SignalInfo = SignalInfoAnswer(1, -61, 7.5, 0.0000005);
  StartDevice();
  EXPECT_EQ(Quorvel_GetMiscString(buffer_), 1);
  EXPECT_STREQ(buffer_, "RF:-61dBm SNR:7.5dB BER:0.0000005");
}

}  // namespace
