// Binding the driver library: lookup order, mandatory entry points, release.
#include <string.h>

#include "plugin/module_entry.h"
#include "plugin_test.h"

namespace {

// Runs BindDriver and UnbindDriver against a fake driver and loader. A test first sets up what the
// fake offers, because binding is when the entry points are looked up. It then checks the return
// code, the globals DriverTable and DriverLibrary, and the fake's record of loads and frees.
class BindingTest : public PluginTest {};

TEST_F(BindingTest, ListHoldsTheFiftyThreeEntryPointsInLookupOrder) {
  ASSERT_EQ(kDriverEntryPointCount, 53u);
  const char* expectedStart[] = {"CheckForDVB", "CheckForDVBEx", "CheckForDVBExEx", "StartDVB",
                                 "StartDVBEx", "StopDVB", "GetTunerType"};
  // Only the first seven names and the last, index 52 of 53, are pinned to their positions here.
  for (size_t i = 0; i < 7; ++i) EXPECT_STREQ(kDriverEntryPoints[i].Name, expectedStart[i]);
  EXPECT_STREQ(kDriverEntryPoints[52].Name, "FFTTerm");
  std::vector<std::string> mandatory;
  for (size_t i = 0; i < kDriverEntryPointCount; ++i) {
    if (kDriverEntryPoints[i].Mandatory) mandatory.push_back(kDriverEntryPoints[i].Name);
  }
  // Comparing vectors checks order as well as membership, so an extra mandatory entry fails, and
  // so does swapping two of these six.
  EXPECT_EQ(mandatory, (std::vector<std::string>{"CheckForDVB", "StartDVB", "StopDVB",
                                                 "SetChannel", "SetFilter", "DelFilter"}));
}

TEST_F(BindingTest, BindsTarvioDllAndResolvesPresentEntryPointsOnly) {
  // Reading 0x40 back through DriverTable shows that the bound pointer really reaches the fake's
  // function, not just that it is set.
  Answer(Fake().Driver.GetCaps, 0x40);
  EXPECT_EQ(BindDriver(), BindOk);
  EXPECT_EQ(Fake().LoadedLibraries, std::vector<std::string>{"tarvio.dll"});
  ASSERT_NE(DriverTable.GetCaps, nullptr);
  EXPECT_EQ(DriverTable.GetCaps(), 0x40);
  EXPECT_EQ(DriverTable.GetTunerType, nullptr);
  EXPECT_EQ(DriverTable.SetChannelExEx, nullptr);
  EXPECT_NE(DriverTable.SetChannel, nullptr);
}

TEST_F(BindingTest, SecondBindKeepsTheLoadedLibrary) {
  ASSERT_EQ(BindDriver(), BindOk);
  EXPECT_EQ(BindDriver(), BindOk);
  // BindOk alone would not tell a reuse from a reload; the single recorded load does.
  EXPECT_EQ(Fake().LoadedLibraries.size(), 1u);
}

TEST_F(BindingTest, LibraryThatDoesNotLoadGivesMinusOne) {
  Fake().LibraryLoads = false;
  EXPECT_EQ(BindDriver(), BindLibraryNotLoaded);
  EXPECT_EQ(DriverLibrary, nullptr);
}

// Remove is a plain function pointer, so the lambdas given for it must capture nothing.
struct MissingCase {
  const char* Name;
  void (*Remove)(FakeDriver&);
};

class MandatoryTest : public BindingTest, public ::testing::WithParamInterface<MissingCase> {};

TEST_P(MandatoryTest, MissingMandatoryEntryPointReleasesAndClearsEverything) {
  Answer(Fake().Driver.GetCaps, 1);  // an optional one, resolved before the failure
  GetParam().Remove(Fake().Driver);
  EXPECT_EQ(BindDriver(), BindMandatoryMissing);
  EXPECT_EQ(Fake().LibraryFrees, 1);
  EXPECT_EQ(DriverLibrary, nullptr);
  // The byte comparison covers the whole table, so the GetCaps pointer resolved before the failure
  // must be gone too.
  DriverFunctions empty;
  memset(&empty, 0, sizeof empty);
  EXPECT_EQ(memcmp(&DriverTable, &empty, sizeof empty), 0);
}

// Each Name becomes the suffix of a test name, so it must be unique and a valid identifier part.
INSTANTIATE_TEST_SUITE_P(
    EachMandatory, MandatoryTest,
    ::testing::Values(MissingCase{"CheckForDVB", [](FakeDriver& d) { d.CheckForDVB = nullptr; }},
                      MissingCase{"StartDVB", [](FakeDriver& d) { d.StartDVB = nullptr; }},
                      MissingCase{"StopDVB", [](FakeDriver& d) { d.StopDVB = nullptr; }},
                      MissingCase{"SetChannel", [](FakeDriver& d) { d.SetChannel = nullptr; }},
                      MissingCase{"SetFilter", [](FakeDriver& d) { d.SetFilter = nullptr; }},
                      MissingCase{"DelFilter", [](FakeDriver& d) { d.DelFilter = nullptr; }}),
    [](const ::testing::TestParamInfo<MissingCase>& info) { return std::string(info.param.Name); });

TEST_F(BindingTest, UnbindReleasesOnceAndForgetsTheLibrary) {
  ASSERT_EQ(BindDriver(), BindOk);
  UnbindDriver();
  // The second call must find nothing left to release, so the count of frees stays at 1.
  UnbindDriver();
  EXPECT_EQ(Fake().LibraryFrees, 1);
  EXPECT_EQ(DriverLibrary, nullptr);
}

}  // namespace
