// The simulated driver's configuration and its channel matching.
#include <gtest/gtest.h>
#include <locale.h>

#include "tools/tarvio-sim/sim_config.h"
#include "tools/tarvio-sim/sim_tuner.h"
#include "tools/text/number_text.h"

namespace {

// The built-in tuners, for the tests that read a text over them.
SimConfig Defaults() {
  SimConfig config;
  std::string error;
  // EXPECT and not ASSERT: ASSERT returns without a value, which does not compile in a function
  // that returns a config.
  EXPECT_TRUE(DefaultSimConfig(&config, &error)) << error;
  return config;
}

TEST(SimConfig, DefaultsOfferOneTunerOfEachFamily) {
  const SimConfig config = Defaults();
  ASSERT_EQ(config.Tuners.size(), 4u);
  const int32_t types[] = {2, 6, 8, 10};
  const TunerFamily families[] = {TunerFamily::Satellite, TunerFamily::Terrestrial,
                                  TunerFamily::Cable, TunerFamily::Atsc};
  for (size_t i = 0; i < 4; ++i) {
    // Ids are positions in the list, counted from 0.
    EXPECT_EQ(config.Tuners[i].Id, static_cast<int32_t>(i));
    EXPECT_EQ(config.Tuners[i].Type, types[i]);
    EXPECT_EQ(FamilyOfType(config.Tuners[i].Type), families[i]);
    EXPECT_FALSE(config.Tuners[i].Channels.empty());
  }
  EXPECT_FALSE(config.Unthrottled);
}

TEST(SimConfig, IniReplacesTunersAndSettings) {
  SimConfig config = Defaults();
  std::string error;
  // The text mixes what a hand-edited file may hold: a comment, one line ending in CR LF among
  // plain ones, a value with a space in it and a hexadecimal number.
  const char* text =
      "; a comment\n"
      "[Simulator]\n"
      "Pace = unthrottled\r\n"
      "BlockPackets = 100\n"
      "[Tuner]\n"
      "Name = Bench tuner\n"
      "Type = 8\n"
      "Caps = 0x4008\n"
      "Channel = freq=330 sr=6900 rate=200 name=Bench_Channel name2=Bench_Radio\n"
      "Channel = freq=346.5 file=/tmp/x.ts\n"
      "Channel = freq=362 rate=pcr loop=0 file=/tmp/y.ts stopdelay=2.5\n";
  ASSERT_TRUE(ParseSimConfig(text, &config, &error)) << error;
  EXPECT_TRUE(config.Unthrottled);
  EXPECT_EQ(config.BlockPackets, 100u);
  // One [Tuner] section is enough to drop the four built-in tuners; the new one does not join
  // them, and its Id starts at 0 again.
  ASSERT_EQ(config.Tuners.size(), 1u);
  const SimTuner& tuner = config.Tuners[0];
  EXPECT_EQ(tuner.Id, 0);
  EXPECT_EQ(tuner.Name, "Bench tuner");
  EXPECT_EQ(tuner.Type, 8);
  EXPECT_EQ(tuner.Caps, 0x4008);
  ASSERT_EQ(tuner.Channels.size(), 3u);
  // The units change on reading: freq is in MHz and kept in kHz (330 becomes 330000), sr is in
  // thousands of symbols a second and rate in millions of bits a second, both kept in single
  // units.
  EXPECT_EQ(tuner.Channels[0].FrequencyKhz, 330000u);
  EXPECT_EQ(tuner.Channels[0].SymbolRate, 6900000u);
  EXPECT_EQ(tuner.Channels[0].BitRate, 200000000u);
  // Spaces separate the items of a channel line, so a name writes its spaces as underscores.
  EXPECT_EQ(tuner.Channels[0].ServiceName, "Bench Channel");
  EXPECT_EQ(tuner.Channels[0].SecondServiceName, "Bench Radio");
  EXPECT_EQ(tuner.Channels[1].SecondServiceName, "") << "one programme unless told otherwise";
  EXPECT_EQ(tuner.Channels[1].FrequencyKhz, 346500u);
  EXPECT_EQ(tuner.Channels[1].File, "/tmp/x.ts");
  EXPECT_TRUE(tuner.Channels[1].Loop) << "a file loops unless told otherwise";
  // Playing from a file does not by itself pace by the PCR; only rate=pcr does, as on the third
  // channel.
  EXPECT_FALSE(tuner.Channels[1].PaceByPcr);
  EXPECT_FALSE(tuner.Channels[2].Loop);
  EXPECT_TRUE(tuner.Channels[2].PaceByPcr);
  EXPECT_EQ(tuner.Channels[2].StopDelaySeconds, 2.5);
  EXPECT_EQ(tuner.Channels[1].StopDelaySeconds, 0.0) << "a stop is prompt unless told otherwise";
}

// The section, key and value are in lower case here and capitalised in the test above: both
// spellings are read. Without a [Tuner] section the list of tuners is left alone.
TEST(SimConfig, SettingsAloneKeepTheBuiltInTuners) {
  SimConfig config = Defaults();
  std::string error;
  ASSERT_TRUE(ParseSimConfig("[simulator]\npace=realtime\n", &config, &error)) << error;
  EXPECT_EQ(config.Tuners.size(), 4u);
}

class SimConfigRejects : public ::testing::TestWithParam<const char*> {};

// The config starts with the four built-in tuners, so a parser that cleared or replaced them
// before it met the bad line would be caught by the last check. The error must also say which line
// was wrong.
TEST_P(SimConfigRejects, MalformedText) {
  SimConfig config = Defaults();
  std::string error;
  EXPECT_FALSE(ParseSimConfig(GetParam(), &config, &error));
  EXPECT_NE(error.find("line"), std::string::npos) << error;
  EXPECT_EQ(config.Tuners.size(), 4u) << "a rejected file changes nothing";
}

// A key that no section knows is said to be unknown, not badly valued.
TEST(SimConfig, AMisspelledKeyIsUnknown) {
  SimConfig config = Defaults();
  std::string error;
  EXPECT_FALSE(ParseSimConfig("[Tuner]\nChanel = freq=11954\n", &config, &error));
  // Lines are counted from 1 with the section header included, and the key is reported in lower
  // case however it was written.
  EXPECT_EQ(error, "line 2: unknown key chanel");
  EXPECT_FALSE(ParseSimConfig("[Simulator]\nPase = realtime\n", &config, &error));
  EXPECT_EQ(error, "line 2: unknown key pase");
  EXPECT_FALSE(ParseSimConfig("[Tuner]\nType = x\n", &config, &error));
  EXPECT_EQ(error, "line 2: bad value for type");
}

// Apart from the item under test the texts are valid, so that the refusal has one cause. loop=2
// comes with a file, for example, so that only its value is wrong, while loop=0 is a good value
// that lacks a file. 1e300 has to be refused as a double, because converting it to an integer type
// too small for it is undefined.
INSTANTIATE_TEST_SUITE_P(
    Cases, SimConfigRejects,
    ::testing::Values("Pace = realtime\n",                          // outside a section
                      "[Other]\n",                                  // unknown section
                      "[Simulator]\nPace = fast\n",                 // unknown pace
                      "[Simulator]\nBlockPackets = 0\n",            // no packets per block
                      "[Tuner]\nChannel = pol=H\n",                 // no frequency
                      "[Tuner]\nChannel = freq=abc\n",              // not a number
                      "[Tuner]\nChannel = freq=11954 rate=0.5\n",   // below the generator's minimum
                      "[Tuner]\nChannel = freq=11954 input=7\n",    // no such switch input
                      "[Tuner]\nChannel = freq=1e300\n",            // out of range before conversion
                      "[Tuner]\nChannel = freq=11954 colour=red\n",  // unknown item
                      "[Tuner]\nChannel = freq=11954 loop=2 file=a.ts\n",  // loop is 0 or 1
                      "[Tuner]\nChannel = freq=11954 loop=0\n",    // nothing to play once
                      "[Tuner]\nChannel = freq=11954 rate=pcr\n",  // no PCR to pace by
                      "[Tuner]\nChannel = freq=11954 stopdelay=-1\n",  // a delay is not negative
                      "[Tuner]\nChannel = freq=11954 stopdelay=61\n",  // nor longer than a minute
                      "[Tuner]\nType\n"));                          // no value

TEST(SimChannelKeys, EveryKeyIsReadIntoItsMember) {
  SimChannel channel;
  std::string error;
  // Many values sit on the last accepted step of their range: input=6, stream=-1, pls=0x3FFFF,
  // level=-150, snr=-50, ber=1 and stopdelay=60. Refusals just past some of these are in the
  // rejected texts above and the key edges below.
  ASSERT_TRUE(ParseChannel("freq=11720.5 pol=l sr=29999.5 bw=7 input=6 stream=-1 pls=0x3FFFF "
                           "rate=45.5 level=-150 snr=-50 ber=1 name=A_B name2=C file=f.ts loop=0 "
                           "stopdelay=60",
                           &channel, &error))
      << error;
  EXPECT_EQ(channel.FrequencyKhz, 11720500u);
  // Circular left gives 0 and, further down, circular right gives 1, the same 1 that the satellite
  // channel's pol=V has to match in a request. Small letters count as well as capitals.
  EXPECT_EQ(channel.Polarization, 0);
  EXPECT_EQ(channel.SymbolRate, 29999500u);
  EXPECT_EQ(channel.BandwidthKhz, 7000u);
  EXPECT_EQ(channel.DiseqcInput, 6);
  EXPECT_EQ(channel.StreamId, -1);
  EXPECT_EQ(channel.PlsCode, 0x3FFFF);
  EXPECT_EQ(channel.BitRate, 45500000u);
  EXPECT_FALSE(channel.PaceByPcr);
  EXPECT_EQ(channel.LevelDbm, -150);
  EXPECT_EQ(channel.SnrDb, -50.0);
  EXPECT_EQ(channel.Ber, 1.0);
  EXPECT_EQ(channel.ServiceName, "A B");
  EXPECT_EQ(channel.SecondServiceName, "C");
  EXPECT_EQ(channel.File, "f.ts");
  EXPECT_FALSE(channel.Loop);
  EXPECT_EQ(channel.StopDelaySeconds, 60.0);
  // A line has one rate, either a number or pcr, so the second form needs a line of its own. It
  // names a file because pcr is refused without one.
  ASSERT_TRUE(ParseChannel("freq=1 pol=R rate=pcr file=f.ts", &channel, &error)) << error;
  EXPECT_EQ(channel.Polarization, 1);
  EXPECT_TRUE(channel.PaceByPcr);
}

// Each key's range, at its edges: the item, and whether it is taken.
struct KeyEdge {
  const char* Item;
  bool Taken;
};

class SimChannelKeyRange : public ::testing::TestWithParam<KeyEdge> {};

TEST_P(SimChannelKeyRange, HoldsAtTheEdges) {
  SimChannel channel;
  std::string error;
  // The frequency in front makes the line complete, as a channel without one is refused; the
  // verdict then rests on the item. The last row gives freq a second time.
  EXPECT_EQ(ParseChannel((std::string("freq=11954 ") + GetParam().Item).c_str(), &channel, &error),
            GetParam().Taken)
      << error;
}

// Most limits are tried from both sides: a rate of 3999.9 is taken and 4000.001 is not, 1 is taken
// and 0.9999 is not. The two long names have 32 and 33 characters, so 32 is the longest allowed.
INSTANTIATE_TEST_SUITE_P(
    Cases, SimChannelKeyRange,
    ::testing::Values(KeyEdge{"rate=3999.9", true}, KeyEdge{"rate=4000.001", false},
                      KeyEdge{"rate=1", true}, KeyEdge{"rate=0.9999", false},
                      KeyEdge{"level=50", true}, KeyEdge{"level=51", false},
                      KeyEdge{"stream=255", true}, KeyEdge{"stream=-2", false},
                      KeyEdge{"pls=0x40000", false}, KeyEdge{"snr=100.5", false},
                      KeyEdge{"ber=-0.1", false}, KeyEdge{"bw=999.9", true},
                      KeyEdge{"bw=1000.001", false}, KeyEdge{"pol=X", false},
                      KeyEdge{"pol=HV", false}, KeyEdge{"name=", false},
                      KeyEdge{"name=ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", true},
                      KeyEdge{"name=ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456", false},
                      KeyEdge{"file=", false}, KeyEdge{"freq=0.0004", false}));

// Tune requests against a satellite channel that needs switch input 2 and
// stream 3, and a terrestrial one that needs stream (PLP) 1.
struct MatchCase {
  const char* Name;
  // Chooses which of the two tuners below the request goes to.
  bool Satellite;
  TuneRequest Request;
  FrontEndSelections Selections;
  bool Locks;
};

SimTuner SatelliteTuner() {
  SimTuner tuner;
  tuner.Type = 2;
  SimChannel channel;
  std::string error;
  // Parsed from text like a configured channel, so these tests also depend on ParseChannel. The
  // stream is 3 and not the default, so a request has to select it.
  EXPECT_TRUE(ParseChannel("freq=11720 pol=V sr=30000 input=2 stream=3", &channel, &error));
  tuner.Channels.push_back(channel);
  return tuner;
}

SimTuner TerrestrialTuner() {
  SimTuner tuner;
  tuner.Type = 6;
  SimChannel channel;
  std::string error;
  EXPECT_TRUE(ParseChannel("freq=522 bw=8 stream=1", &channel, &error));
  tuner.Channels.push_back(channel);
  return tuner;
}

// Frequency and LNB oscillator are in kHz but the symbol rate is in symbols a second. The stream
// is not set here: for satellite it comes from the front-end selections.
TuneRequest Satellite(uint32_t frequency, int32_t polarization, uint32_t symbolRate, int64_t lnb) {
  TuneRequest request;
  request.FrequencyKhz = frequency;
  request.Polarization = polarization;
  request.SymbolRate = symbolRate;
  request.LnbKhz = lnb;
  return request;
}

// Here the stream (PLP) is part of the request itself, and the rows pass empty selections. A
// bandwidth of 0 leaves the choice to the tuner and fits the 8 MHz channel.
TuneRequest Terrestrial(uint32_t frequency, uint32_t bandwidth, int32_t stream) {
  TuneRequest request;
  request.FrequencyKhz = frequency;
  request.BandwidthKhz = bandwidth;
  request.StreamId = stream;
  return request;
}

class ChannelMatch : public ::testing::TestWithParam<MatchCase> {};

TEST_P(ChannelMatch, LocksOnlyWhenEverythingFits) {
  const MatchCase& c = GetParam();
  const SimTuner tuner = c.Satellite ? SatelliteTuner() : TerrestrialTuner();
  // The tuner has a single channel, so any result but null is that channel.
  EXPECT_EQ(FindChannel(tuner, c.Request, c.Selections) != nullptr, c.Locks);
}

// Switch input first, then stream. An input of 0 means no switch command was sent and a stream of
// -1 that none was selected.
const FrontEndSelections kInput2Stream3{2, 3, 0};

// Each satellite row after the first changes one thing from Exact. 2 MHz off still locks and 40
// MHz off does not; 30.2 million symbols a second passes for 30, 27.5 does not. With the 10600 MHz
// oscillator the intermediate frequency is 11720 - 10600 = 1120 MHz, inside the tuner's range.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChannelMatch,
    ::testing::Values(
        MatchCase{"Exact", true, Satellite(11720000, 1, 30000000, 10600000), kInput2Stream3, true},
        MatchCase{"WithinTolerance", true, Satellite(11722000, 1, 30200000, 10600000),
                  kInput2Stream3, true},
        MatchCase{"OtherFrequency", true, Satellite(11760000, 1, 30000000, 10600000),
                  kInput2Stream3, false},
        MatchCase{"OtherPolarization", true, Satellite(11720000, 0, 30000000, 10600000),
                  kInput2Stream3, false},
        MatchCase{"SymbolRateOff", true, Satellite(11720000, 1, 27500000, 10600000),
                  kInput2Stream3, false},
        // 11720 - 9750 = 1970 MHz fits the tuner's input; 11720 - 5150 does not.
        MatchCase{"LowBandLnb", true, Satellite(11720000, 1, 30000000, 9750000), kInput2Stream3,
                  true},
        MatchCase{"IntermediateOutOfRange", true, Satellite(11720000, 1, 30000000, 5150000),
                  kInput2Stream3, false},
        MatchCase{"WrongInput", true, Satellite(11720000, 1, 30000000, 10600000),
                  FrontEndSelections{1, 3, 0}, false},
        MatchCase{"NoDiseqcSent", true, Satellite(11720000, 1, 30000000, 10600000),
                  FrontEndSelections{0, 3, 0}, false},
        MatchCase{"NoStreamSelected", true, Satellite(11720000, 1, 30000000, 10600000),
                  FrontEndSelections{2, -1, 0}, false},
        MatchCase{"TerrestrialWithPlp", false, Terrestrial(522000, 8000, 1), {}, true},
        MatchCase{"TerrestrialOtherPlp", false, Terrestrial(522000, 8000, 0), {}, false},
        MatchCase{"TerrestrialBandwidthAuto", false, Terrestrial(522000, 0, 1), {}, true},
        MatchCase{"TerrestrialOtherBandwidth", false, Terrestrial(522000, 7000, 1), {}, false}),
    [](const ::testing::TestParamInfo<MatchCase>& info) { return std::string(info.param.Name); });

struct DiseqcCase {
  int32_t Mode;
  int32_t Value;
  // 0 when the command selects no input.
  int32_t Input;
};

class DiseqcInputs : public ::testing::TestWithParam<DiseqcCase> {};

// Mode 2 takes the switch byte: 0xFB has the low bits 1011, whose upper two are 2, so input 3.
// 0xEF lacks the leading 0xF and 0x100 is no byte, so both give 0. Mode 1 numbers its two inputs
// on from there, 0 as 5 and 1 as 6.
TEST_P(DiseqcInputs, SelectTheSwitchInput) {
  EXPECT_EQ(InputOfDiseqc(GetParam().Mode, GetParam().Value), GetParam().Input);
}

// The committed-switch byte: 0xF0 | input-1 << 2 | pol << 1 | tone.
INSTANTIATE_TEST_SUITE_P(Cases, DiseqcInputs,
                         ::testing::Values(DiseqcCase{2, 0xF0, 1}, DiseqcCase{2, 0xFB, 3},
                                           DiseqcCase{2, 0xFF, 4}, DiseqcCase{2, 0xEF, 0},
                                           DiseqcCase{2, 0x100, 0}, DiseqcCase{1, 0, 5},
                                           DiseqcCase{1, 1, 6}, DiseqcCase{1, 2, 0},
                                           DiseqcCase{3, 0xF0, 0}));

// Numbers read the same whatever the process's locale: under one with a
// decimal comma (installed by scripts/install-packages; the wine scenario
// sim_reads_numbers_under_a_decimal_comma_locale always has one) the
// built-in lines still parse and a decimal point still counts.
TEST(SimConfig, NumbersIgnoreTheLocale) {
  // A null locale only asks. The answer is copied into a string because a later setlocale may
  // overwrite the text it points to.
  const std::string previous = setlocale(LC_NUMERIC, nullptr);
  // Systems spell the encoding in two ways, so both are tried. A failed call leaves the locale as
  // it was, so the skip has nothing to restore.
  if (setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr &&
      setlocale(LC_NUMERIC, "de_DE.utf8") == nullptr) {
    GTEST_SKIP() << "no locale with a decimal comma on this machine";
  }
  ASSERT_EQ(localeconv()->decimal_point[0], ',');
  SimConfig config;
  std::string error;
  // Everything that depends on the locale runs here and only stores its result. The old locale is
  // back before the results are checked, so a failed check does not leave the comma to later
  // tests.
  const bool parsed = DefaultSimConfig(&config, &error);
  double value = 0;
  const bool point = ParseDecimalNumber("38.5", &value);
  const bool comma = ParseDecimalNumber("38,5", &value);
  setlocale(LC_NUMERIC, previous.c_str());
  EXPECT_TRUE(parsed) << error;
  EXPECT_TRUE(point);
  // Refused even though the comma was the locale's own decimal point at the time.
  EXPECT_FALSE(comma);
}

}  // namespace
