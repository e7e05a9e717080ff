// Quorvel_ParseCommandLine: the family parsers over the record, the device
// lookup, the usage messages and ShowTuneDialog.
#include <string>
#include <vector>

#include "plugin/exports.h"
#include "plugin_test.h"

namespace {

// A pointer to a member, so the tables below can name a field of the record and one loop can fill
// or check that field in whichever record it is given.
typedef int32_t SourceContext::*Field;

// Every parsed field starts with its own sentinel, so a write to the wrong
// field or a write that should not happen shows.
const Field kAllFields[] = {&SourceContext::Inversion,    &SourceContext::Frequency,
                            &SourceContext::Polarization, &SourceContext::SymbolRate,
                            &SourceContext::LnbFrequency, &SourceContext::Tone22k,
                            &SourceContext::DiseqcInput,  &SourceContext::Bandwidth,
                            &SourceContext::Modulation,   &SourceContext::CodeRate,
                            &SourceContext::QamMode,      &SourceContext::StreamId};
// Gives -9000 to -9011 for the twelve fields. No row parses to a value in that range, so a
// leftover sentinel cannot be mistaken for a stored number.
int32_t Sentinel(int index) { return -9000 - index; }

// The usage texts and captions are compared character for character with the recorded message box,
// so any change to the plugin's wording, spacing or line breaks has to be made here as well.
const char kSatelliteUsage[] =
    "Usage for this source: freq pol sr lnbf 22khz mode fec {input}\n\nfreq = frequency to "
    "tune\npol = 0 vertical/RHCP 1 horizontal/LHCP\nsr = symbol rate\nlnbf = LNB "
    "frequency\n22k = 22KHz tone enable\nmode = modulation mode (see readme)\nFEC = code rate "
    "selection (see readme)\ninput = select DiSEqC input number (1-4) - optional";
const char kTerrestrialUsage[] =
    "Usage for this source: freq inversion bandwidth\n\nfreq = frequency to tune in "
    "KHz\ninversion = inverted spectrum (0 or 1)\nbandwidth = bandwidth of signal (0 = 6, 1 = "
    "7, 2 = 8 MHz)";
const char kCableUsage[] =
    "Usage for this source: freq sr QAM inversion bandwidth\n\nfreq = frequency to tune in "
    "KHz\nsr = symbol rate\nQAM = QAM Mode (0=QAM-16 1=QAM-32 2=QAM-64 3=QAM-128 "
    "4=QAM-256)\ninversion = inverted spectrum (0 or 1)\nbandwidth = bandwidth of signal (0 = 6, "
    "1 = 7, 2 = 8 MHz)";
const char kAtscUsage[] =
    "Usage for this source: freq\n\nfreq = frequency to tune in MHz or prefix with 0 for "
    "channel number, e.g. 022 for channel 22";

// Describes one command line format. The order of Fields is the order of the numbers in the text,
// and ExpectFields relies on it to pair the n-th stored value with its field. TunerType is one
// representative type; the full mapping of types to families has its own test.
struct Family {
  const char* Name;
  int32_t TunerType;
  std::vector<Field> Fields;  // in the order of the format
  const char* Caption;
  const char* Usage;
};

// The DiSEqC input comes last because it is optional: seven numbers make a complete parse and the
// eighth is stored when present.
const Family kSatellite = {
    "satellite", 3,
    {&SourceContext::Frequency, &SourceContext::Polarization, &SourceContext::SymbolRate,
     &SourceContext::LnbFrequency, &SourceContext::Tone22k, &SourceContext::Modulation,
     &SourceContext::CodeRate, &SourceContext::DiseqcInput},
    "Satellite source", kSatelliteUsage};
const Family kTerrestrial = {
    "terrestrial", 6,
    {&SourceContext::Frequency, &SourceContext::Inversion, &SourceContext::Bandwidth},
    "Terrestial source", kTerrestrialUsage};
const Family kCable = {
    "cable", 9,
    {&SourceContext::Frequency, &SourceContext::SymbolRate, &SourceContext::QamMode,
     &SourceContext::Inversion, &SourceContext::Bandwidth},
    "Cable source", kCableUsage};
const Family kAtsc = {"ATSC", 10, {&SourceContext::Frequency}, "ATSC-terrestial source",
                      kAtscUsage};

// Stored may be shorter than the family's field list. A scan that stops early keeps what it has
// already written, so a failed row can still have changed the first fields, and Parsed is judged
// separately by whether enough numbers were read.
struct Row {
  const char* Text;
  std::vector<int32_t> Stored;  // the family's first fields; the others keep their sentinel
  bool Parsed;
};

// Numbers need no space between them when a sign starts the next one, so "1-2-3-4-5-6-7" reads as
// seven values, 1 and then -2 to -7. A comma is no separator and ends the scan after the first
// number. Values are not cut to 16 bits (65537 stays), and text after the eighth number is
// ignored.
const Row kSatelliteRows[] = {
    {"11778 0 27500 9750 0 1 3 2", {11778, 0, 27500, 9750, 0, 1, 3, 2}, true},
    {"11778 0 27500 9750 0 1 3", {11778, 0, 27500, 9750, 0, 1, 3}, true},
    {"11778 0 27500 9750 0 1", {11778, 0, 27500, 9750, 0, 1}, false},
    {" \t12188\n1 27500\r10600 1 65537 -3 4 99 junk", {12188, 1, 27500, 10600, 1, 65537, -3, 4},
     true},
    {"11778 0 27500 9750 0 x 3 4", {11778, 0, 27500, 9750, 0}, false},
    {"11778,0,27500,9750,0,1,3", {11778}, false},
    {"1-2-3-4-5-6-7", {1, -2, -3, -4, -5, -6, -7}, true},
    {"   ", {}, false},
    {"x", {}, false},
};

// All three numbers are required here. They are read as decimal, so "08" gives 8 and is not taken
// as octal, and a leading plus is accepted.
const Row kTerrestrialRows[] = {
    {"650000 0 2", {650000, 0, 2}, true},
    {"650000 1 1 5", {650000, 1, 1}, true},
    {"650000 1", {650000, 1}, false},
    {"+474000 -1 08", {474000, -1, 8}, true},
    {"\t\n", {}, false},
    {"abc", {}, false},
};

// The QAM mode has to be a number: "QAM64" stops the scan at the third field, leaving the
// frequency and symbol rate stored and the parse failed.
const Row kCableRows[] = {
    {"346000 6900 2 0 2", {346000, 6900, 2, 0, 2}, true},
    {"346000 6900 4 1 2 7", {346000, 6900, 4, 1, 2}, true},
    {"346000 6900 2 0", {346000, 6900, 2, 0}, false},
    {"346000 6900 QAM64 0 2", {346000, 6900}, false},
    {" ", {}, false},
};

// Texts whose first byte is not '0': the number is the frequency.
const Row kAtscRows[] = {
    {"575", {575}, true},
    {"575 1 2", {575}, true},
    {"-5", {-5}, true},
    {" 022", {22}, true},
    {"channel", {}, false},
    {" \t", {}, false},
};

// Works on the exported parser directly. A typical test reports a device of a chosen type, fills
// the record with sentinels, parses a text, and then checks the fields, ShowTuneDialog, the
// message boxes and the helper calls.
class CommandLineTest : public PluginTest {
 protected:
  // One device of the given type, id 4, enumerated through CheckForDVBExEx.
  void AddTypedDevice(int32_t tunerType) {
    Fake().Driver.CheckForDVBExEx = [tunerType](DeviceReportWithTypeCallback report) {
      report(4, "Tuner", tunerType);
      return 1;
    };
    Bind();
    // The parser is chosen by looking up the record's DeviceId among the reported devices, so this
    // must equal the id reported above.
    Context()->DeviceId = 4;
  }

  void FillSentinels(SourceContext* record) {
    for (int i = 0; i < static_cast<int>(std::size(kAllFields)); ++i) {
      record->*kAllFields[i] = Sentinel(i);
    }
  }

  int32_t Parse(const std::string& text, int32_t quiet, SourceContext* record = nullptr) {
    // The parser takes a writable buffer and the satellite path may change it in place, so the
    // text is copied here. It stays in a member so that a test can read what is left after the
    // call; the next Parse overwrites it.
    text_.assign(text.begin(), text.end());
    text_.push_back('\0');
    return Quorvel_ParseCommandLine(record != nullptr ? record : Context(), text_.data(), quiet);
  }

  // Each field of the family holds its stored value or its sentinel; every
  // other field its sentinel.
  void ExpectFields(const Family& family, const std::vector<int32_t>& stored) {
    for (int i = 0; i < static_cast<int>(std::size(kAllFields)); ++i) {
      int32_t expected = Sentinel(i);
      for (size_t f = 0; f < family.Fields.size(); ++f) {
        // Fields past the end of `stored` keep their sentinel. For cable with {346000, 6900},
        // QamMode is the third field, so index 2 fails the size test and -9010 is expected. An
        // empty list therefore asserts that nothing was written. The record checked is the
        // fixture's own, even when another one was parsed into.
        if (f < stored.size() && family.Fields[f] == kAllFields[i]) expected = stored[f];
      }
      EXPECT_EQ(Context()->*kAllFields[i], expected) << "field " << i;
    }
  }

  void RunRows(const Family& family, const Row* rows, size_t count) {
    AddTypedDevice(family.TunerType);
    for (size_t r = 0; r < count; ++r) {
      const Row& row = rows[r];
      // Every row runs unquiet and quiet. The quiet argument may change only whether the usage box
      // appears, so the fields and ShowTuneDialog are checked the same way in both runs.
      for (int32_t quiet : {0, 1}) {
        SCOPED_TRACE(std::string(family.Name) + " \"" + row.Text + "\" quiet " +
                     std::to_string(quiet));
        FillSentinels(Context());
        ShowTuneDialog = row.Parsed ? 1 : 0;  // the opposite of what the parse leaves
        Fake().MessageBoxes.clear();
        Fake().Calls.clear();

        // The return value is 1 even for text that does not parse; failure shows only in
        // ShowTuneDialog and the usage box.
        EXPECT_EQ(Parse(row.Text, quiet), 1);
        ExpectFields(family, row.Stored);
        EXPECT_EQ(ShowTuneDialog, row.Parsed ? 0 : 1);
        if (row.Parsed || quiet != 0) {
          EXPECT_TRUE(Fake().MessageBoxes.empty());
        } else {
          // Must stop here if the count is wrong, because the next line indexes the first box.
          ASSERT_EQ(Fake().MessageBoxes.size(), 1u);
          const RecordedMessageBox& box = Fake().MessageBoxes[0];
          EXPECT_EQ(box.Owner, nullptr);
          EXPECT_EQ(box.Caption, family.Caption);
          EXPECT_EQ(box.Text, family.Usage);
          EXPECT_EQ(box.Style, 0x10u);
        }
        // Only the satellite parser hands the text to helper ordinal 4, once.
        std::vector<std::string> prepare;
        // Types 1 to 5 are the satellite ones. The helper call is expected for failed and blank
        // texts too, since it comes before the scan.
        if (family.TunerType <= 5) prepare = {"Helper4(ptr)"};
        EXPECT_EQ(CallsStartingWith("Helper4"), prepare);
        // The channel helper must stay unused even for the ATSC rows, as none of those texts
        // begins with '0'.
        EXPECT_TRUE(CallsStartingWith("Helper14").empty());
      }
    }
  }

  std::vector<char> text_;
};

TEST_F(CommandLineTest, SatelliteTable) {
  RunRows(kSatellite, kSatelliteRows, std::size(kSatelliteRows));
}
TEST_F(CommandLineTest, TerrestrialTable) {
  RunRows(kTerrestrial, kTerrestrialRows, std::size(kTerrestrialRows));
}
TEST_F(CommandLineTest, CableTable) { RunRows(kCable, kCableRows, std::size(kCableRows)); }
TEST_F(CommandLineTest, AtscTable) { RunRows(kAtsc, kAtscRows, std::size(kAtscRows)); }

// Every TunerType of a family reaches that family's parser: the same text
// lands in the family's own fields.
TEST_F(CommandLineTest, EachTunerTypeOfAFamilyUsesItsFormat) {
  // Covers each type from 1 to 10, so a shifted boundary between two families, such as 5 and 6 or
  // 7 and 8, lands numbers in the wrong fields and fails.
  const std::pair<int32_t, const Family*> rows[] = {
      {1, &kSatellite}, {2, &kSatellite},   {3, &kSatellite}, {4, &kSatellite},
      {5, &kSatellite}, {6, &kTerrestrial}, {7, &kTerrestrial}, {8, &kCable},
      {9, &kCable},     {10, &kAtsc}};
  for (const auto& [tunerType, family] : rows) {
    SCOPED_TRACE("type " + std::to_string(tunerType));
    // Starts each type from clean state, so a device or field value from the previous type cannot
    // satisfy the checks.
    ResetPluginState();
    ResetFakes();
    AddTypedDevice(tunerType);
    FillSentinels(Context());
    // Nine numbers are more than the longest format takes, so every family fills all its fields
    // and the n-th field must hold n. The text does not begin with '0', which keeps ATSC from
    // treating it as a channel number.
    EXPECT_EQ(Parse("1 2 3 4 5 6 7 8 9", 0), 1);
    std::vector<int32_t> stored;
    for (size_t i = 0; i < family->Fields.size(); ++i) {
      stored.push_back(static_cast<int32_t>(i + 1));
    }
    ExpectFields(*family, stored);
    EXPECT_EQ(ShowTuneDialog, 0);
  }
}

// helper ordinal 4 changes the text in place; the scan reads what it left.
TEST_F(CommandLineTest, SatelliteScansTheTextAsTheHelperLeftIt) {
  AddTypedDevice(1);
  // Turns commas into spaces. Without this change the same text stores only 11778, as the
  // satellite table shows, so a complete parse proves that the scan runs after the helper.
  Fake().PrepareArguments = [](char* text) {
    for (char* c = text; *c != '\0'; ++c) {
      if (*c == ',') *c = ' ';
    }
  };
  FillSentinels(Context());
  EXPECT_EQ(Parse("11778,0,27500,9750,0,1,3", 0), 1);
  ExpectFields(kSatellite, {11778, 0, 27500, 9750, 0, 1, 3});
  EXPECT_EQ(ShowTuneDialog, 0);
  // The caller's own buffer has changed, so the helper was given that buffer and not a private
  // copy.
  EXPECT_EQ(std::string(text_.data()), "11778 0 27500 9750 0 1 3");
}

TEST_F(CommandLineTest, AtscChannelNumberRule) {
  struct ChannelRow {
    const char* Text;
    int32_t Frequency;
    std::vector<std::string> Helper14;
  };
  // The very first byte decides, not the number. "022" scans as 22 and goes to the helper as a
  // channel, while " 022", "\t022" and "+022" also scan as 22 but are stored directly as the
  // frequency. For "0 7" only the first number is used, so the helper gets 0.
  const ChannelRow rows[] = {
      {"022", 521, {"Helper14(22)"}},
      {"0", 521, {"Helper14(0)"}},
      {"00", 521, {"Helper14(0)"}},
      {"0 7", 521, {"Helper14(0)"}},
      {"22", 22, {}},
      {" 022", 22, {}},
      {"\t022", 22, {}},
      {"+022", 22, {}},
  };
  AddTypedDevice(10);
  // The fake helper answers 521 for any channel. No row contains that number, so finding it in
  // Frequency shows that the helper's answer was stored and not the scanned value.
  Fake().ChannelFrequencyResult = 521;
  for (const ChannelRow& row : rows) {
    SCOPED_TRACE(row.Text);
    Fake().Calls.clear();
    // Reset for each row, so a result left by the previous one cannot pass.
    Context()->Frequency = -1;
    EXPECT_EQ(Parse(row.Text, 0), 1);
    EXPECT_EQ(Context()->Frequency, row.Frequency);
    EXPECT_EQ(CallsStartingWith("Helper14"), row.Helper14);
    EXPECT_EQ(ShowTuneDialog, 0);
  }
  // A failed scan of a text starting with '0' asks for no channel.
  Fake().Calls.clear();
  EXPECT_EQ(Parse("0x", 1), 1);  // "0" scans; the 'x' after it is ignored
  EXPECT_EQ(CallsStartingWith("Helper14"), std::vector<std::string>{"Helper14(0)"});
}

struct LookupRow {
  const char* Name;
  std::vector<DeviceEntry> Devices;  // reported in this order
  int32_t DeviceId;
  bool WithoutType;  // reported through CheckForDVBEx, which records type 0
};

// No parser: nothing scanned, no message even unquiet, the dialog stays wanted.
TEST_F(CommandLineTest, DeviceWithoutParserOrNotFoundParsesNothing) {
  // The rows cover an empty list, an id that is not listed, and types just outside 1 to 10. In the
  // last row the device is found, but the callback used carries no type, so its type 3 never
  // reaches the table.
  const LookupRow rows[] = {
      {"no devices", {}, 0, false},
      {"no entry with the id", {{1, "A", 3}, {2, "B", 6}}, 7, false},
      {"type 0", {{4, "A", 0}}, 4, false},
      {"type 11", {{4, "A", 11}}, 4, false},
      {"type 12", {{4, "A", 12}}, 4, false},
      {"type 13", {{4, "A", 13}}, 4, false},
      {"negative type", {{4, "A", -1}}, 4, false},
      {"CheckForDVBEx devices", {{1, "A", 3}, {4, "B", 3}}, 4, true},
  };
  for (const LookupRow& row : rows) {
    SCOPED_TRACE(row.Name);
    ResetPluginState();
    ResetFakes();
    // A copy for the hooks to capture by value; they run later, when Parse enumerates the devices.
    std::vector<DeviceEntry> devices = row.Devices;
    if (row.WithoutType) {
      Fake().Driver.CheckForDVBEx = [devices](DeviceReportCallback report) {
        for (const DeviceEntry& d : devices) report(d.Id, d.Name);
        return 1;
      };
    } else if (!devices.empty()) {
      Fake().Driver.CheckForDVBExEx = [devices](DeviceReportWithTypeCallback report) {
        for (const DeviceEntry& d : devices) report(d.Id, d.Name, d.TunerType);
        return 1;
      };
    }
    Bind();
    Context()->DeviceId = row.DeviceId;
    FillSentinels(Context());
    // Starts at 0 so that the 1 expected below must have been written by the parse.
    ShowTuneDialog = 0;
    // The first text satisfies every family's format and the second satisfies none. Both must give
    // the same outcome, which shows that the text is not looked at without a parser.
    for (const char* text : {"1 2 3 4 5 6 7 8", "bad"}) {
      EXPECT_EQ(Parse(text, 0), 1);
      ExpectFields(kSatellite, {});
      EXPECT_EQ(ShowTuneDialog, 1);
      EXPECT_TRUE(Fake().MessageBoxes.empty());
      // The prefix matches both the argument helper and the channel helper.
      EXPECT_TRUE(CallsStartingWith("Helper").empty());
    }
  }
}

TEST_F(CommandLineTest, FirstEntryWithTheIdDecidesAndStaleEntriesAreNotRead) {
  Fake().Driver.CheckForDVBExEx = [](DeviceReportWithTypeCallback report) {
    // Two devices share the id but differ in type. Under the ATSC format "474000 0 2" would set
    // only the frequency, so the stored inversion and bandwidth show that the first entry was
    // used.
    report(5, "First", 6);
    report(5, "Second", 10);
    return 1;
  };
  Bind();
  Context()->DeviceId = 5;
  FillSentinels(Context());
  EXPECT_EQ(Parse("474000 0 2", 1), 1);  // terrestrial, not ATSC
  ExpectFields(kTerrestrial, {474000, 0, 2});
  EXPECT_EQ(ShowTuneDialog, 0);

  // An entry past DeviceCount is stale, even when it carries the id.
  DeviceTable[2] = DeviceEntry{9, "Stale", 10};
  Context()->DeviceId = 9;
  EXPECT_EQ(Parse("575", 1), 1);
  EXPECT_EQ(ShowTuneDialog, 1);
  EXPECT_EQ(Context()->Frequency, 474000);
}

// Pins the order of the early exits: null pointers first, then the enumeration, then empty text.
// None of them may touch ShowTuneDialog, so the loop tries both starting values; with only one, a
// write of that same value would go unnoticed.
TEST_F(CommandLineTest, EarlyTestsLeaveShowTuneDialogAlone) {
  char text[] = "1 2 3";
  for (int32_t before : {0, 1}) {
    ResetPluginState();
    ResetFakes();
    Bind();
    ShowTuneDialog = before;
    EXPECT_EQ(Quorvel_ParseCommandLine(Context(), nullptr, 0), 0);
    EXPECT_EQ(Quorvel_ParseCommandLine(nullptr, text, 0), 0);
    EXPECT_EQ(Quorvel_ParseCommandLine(nullptr, nullptr, 0), 0);
    EXPECT_TRUE(Fake().Calls.empty()) << "no enumeration before the pointers are tested";

    // A failed driver check returns 0 and shows its message although the quiet argument is 1, so
    // that argument covers the usage text only.
    Fake().Driver.CheckForDVB = [](auto...) { return 0; };
    EXPECT_EQ(Quorvel_ParseCommandLine(Context(), text, 1), 0);
    ASSERT_EQ(Fake().MessageBoxes.size(), 1u);
    EXPECT_EQ(Fake().MessageBoxes[0].Text, "CheckForDVB failed");

    // With the driver answering again, empty text counts as success and returns 1 without choosing
    // a parser.
    Answer(Fake().Driver.CheckForDVB, 1);
    EXPECT_EQ(Parse("", 0), 1);
    EXPECT_EQ(ShowTuneDialog, before);
  }
}

TEST_F(CommandLineTest, EmptyTextAfterASuccessfulParseKeepsTheDialogSkipped) {
  AddTypedDevice(10);
  EXPECT_EQ(Parse("575", 0), 1);
  EXPECT_EQ(ShowTuneDialog, 0);
  // Empty text is not the same as blank text: a string of spaces is scanned, fails and asks for
  // the dialog again, while an empty one leaves the earlier result and the parsed frequency in
  // place.
  EXPECT_EQ(Parse("", 0), 1);
  EXPECT_EQ(ShowTuneDialog, 0);
  EXPECT_EQ(Context()->Frequency, 575);
}

// Only the third argument silences the usage box; the record's SilentMode does not.
TEST_F(CommandLineTest, SilentModeDoesNotSilenceTheUsageBox) {
  AddTypedDevice(6);
  Context()->SilentMode = 1;
  // One number of the three required, passed with quiet 0, so the usage box is due in spite of
  // SilentMode.
  EXPECT_EQ(Parse("650000", 0), 1);
  ASSERT_EQ(Fake().MessageBoxes.size(), 1u);
  EXPECT_EQ(Fake().MessageBoxes[0].Caption, "Terrestial source");
}

// No Quorvel_Init needed, and only the record given is written.
TEST_F(CommandLineTest, WritesOnlyTheRecordGiven) {
  Fake().Driver.CheckForDVBExEx = [](DeviceReportWithTypeCallback report) {
    report(0, "Tuner", 8);
    return 1;
  };
  Answer(Fake().Driver.StartDVBEx, 1);
  // Makes the fixture's record the host record, so there is a second record that a parse could
  // write to by mistake.
  StartDevice(0);
  FillSentinels(Context());
  SourceContext other;
  // Zeroing also sets DeviceId to 0, which matches the id reported above; without a match no
  // parser would be found for this record.
  memset(&other, 0, sizeof other);
  EXPECT_EQ(Parse("346000 6900 2 0 2", 0, &other), 1);
  // Checks the host record, not `other`: all of its sentinels must still be there.
  ExpectFields(kCable, {});
  EXPECT_EQ(other.Frequency, 346000);
  EXPECT_EQ(other.Bandwidth, 2);
  // Parsing into another record must not make that record the host's.
  EXPECT_EQ(HostContext, Context());
}

}  // namespace
