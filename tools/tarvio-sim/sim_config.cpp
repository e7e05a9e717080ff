/*
 * Turns text into the simulator's configuration. LoadSimConfig starts from the built-in tuners,
 * lays the settings file over them and applies the environment's paths last. Built-in channels and
 * the file's channel lines both go through ParseChannel, which looks up each key=value item in
 * kChannelKeys; the row found there supplies the parser, the range and the member to write.
 * ParseChannel, DefaultSimConfig, ParseSimConfig and LoadSimConfig work on a local copy and assign
 * it at the end, so after a failure the caller's object is unchanged and error holds the message.
 */
#include "tools/tarvio-sim/sim_config.h"

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tools/text/ini_text.h"
#include "tools/text/number_text.h"

// A type that no range claims, negative ones included, falls through to satellite. ApplyTunerKey
// accepts any 32-bit type, so this must give an answer for each of them.
TunerFamily FamilyOfType(int32_t tunerType) {
  if (tunerType == 6 || tunerType == 7) return TunerFamily::Terrestrial;
  if (tunerType == 8 || tunerType == 9) return TunerFamily::Cable;
  if (tunerType >= 10 && tunerType <= 12) return TunerFamily::Atsc;
  return TunerFamily::Satellite;
}

// A built-in line that does not parse fails the driver's start like a bad
// line of a settings file: the host must never be aborted.
static bool AddTuner(SimConfig* config, int32_t id, const char* name, int32_t type,
                     std::initializer_list<const char*> channels, std::string* error) {
  SimTuner tuner;
  tuner.Id = id;
  tuner.Name = name;
  tuner.Type = type;
  tuner.Caps = kSimDefaultCaps;
  for (const char* line : channels) {
    SimChannel channel;
    std::string problem;
    if (!ParseChannel(line, &channel, &problem)) {
      *error = "built-in channel: " + problem;
      return false;
    }
    tuner.Channels.push_back(channel);
  }
  // Reached only when every channel has parsed, so a bad line never leaves a tuner with part of
  // its channels in the list.
  config->Tuners.push_back(tuner);
  return true;
}

bool DefaultSimConfig(SimConfig* config, std::string* error) {
  SimConfig built;
  // The && chain stops at the first tuner that fails, so error keeps that tuner's message. A
  // channel split over two literals is one line to ParseChannel: the blank at the end of the first
  // literal keeps the two items apart.
  const bool parsed = AddTuner(&built,
      0, "Tarvio Sim DVB-S2", 2,
      {"freq=11954 pol=H sr=27500 input=1 rate=38.0 level=-42 snr=12.8 ber=2e-7 name=Sim_Sat_One",
       "freq=12188 pol=H sr=27500 input=2 rate=33.8 level=-47 snr=10.9 ber=8e-7 name=Sim_Sat_Two",
       "freq=10744 pol=H sr=22000 rate=28.0 level=-51 snr=9.6 ber=3e-6 name=Sim_Sat_Plain",
       "freq=11720 pol=V sr=30000 input=1 stream=3 rate=45.0 level=-44 snr=11.5 ber=5e-7 "
       "name=Sim_Sat_Multistream"},
      error) && AddTuner(&built,
      1, "Tarvio Sim DVB-T2", 6,
      {"freq=474 bw=8 rate=22.1 level=-58 snr=24.1 ber=1e-8 name=Sim_Terrestrial_One "
       "name2=Sim_Terrestrial_Radio",
       "freq=522 bw=8 stream=1 rate=40.2 level=-61 snr=21.7 ber=4e-8 name=Sim_Terrestrial_PLP",
       "freq=650 bw=7 rate=19.9 level=-66 snr=18.3 ber=2e-7 name=Sim_Terrestrial_7MHz"},
      error) && AddTuner(&built,
      2, "Tarvio Sim DVB-C", 8,
      {"freq=330 sr=6900 rate=50.9 level=-52 snr=36.2 ber=1e-9 name=Sim_Cable_One "
       "name2=Sim_Cable_Radio",
       "freq=346 sr=6900 rate=50.9 level=-53 snr=35.8 ber=1e-9 name=Sim_Cable_Two"},
      error) && AddTuner(&built,
      3, "Tarvio Sim ATSC", 10,
      {"freq=575 rate=19.39 level=-63 snr=22.0 ber=3e-8 name=Sim_ATSC_31",
       "freq=189 rate=19.39 level=-70 snr=17.5 ber=6e-7 name=Sim_ATSC_9"},
      error);
  if (!parsed) return false;
  *config = built;
  return true;
}

// --- value parsing -------------------------------------------------------

// A whole number as C writes one (0x... and octal allowed).
static bool ParseInteger(const std::string& text, int64_t minimum, int64_t maximum,
                         int64_t* value) {
  return ParseWholeNumber(text, minimum, maximum, NumberBase::C, value);
}

// A decimal quantity scaled to an integer unit, range checked before the
// conversion.
static bool ParseScaled(const std::string& text, double scale, double maximum, uint64_t* value) {
  double parsed = 0;
  if (!ParseDecimalNumber(text, &parsed) || parsed < 0) return false;
  // The added 0.5 makes the cast below round to the nearest unit instead of cutting: a product
  // that lands a hair under 19390000 still gives 19390000. The range must be checked while the
  // value is a double, as casting one too large for the integer is undefined.
  const double scaled = parsed * scale + 0.5;
  if (scaled > maximum) return false;
  *value = static_cast<uint64_t>(scaled);
  return true;
}

// --- the channel's keys ----------------------------------------------------

// Where a key's value is kept: one member of the channel or of its faults
// (exactly one of these is set), or none where the parse names its members.
struct KeyMember {
  // Pointers to members let one constant table serve every channel object. They default to null,
  // so a row names just the one it uses, and the store functions write through those that are set.
  uint32_t SimChannel::*U32 = nullptr;
  int32_t SimChannel::*I32 = nullptr;
  uint64_t SimChannel::*U64 = nullptr;
  bool SimChannel::*Flag = nullptr;
  double SimChannel::*Real = nullptr;
  std::string SimChannel::*Text = nullptr;
  // A pointer to member belongs to one class, so the nested fault structures need pointers of
  // their own; they are applied to channel->Faults and, further down, channel->Content.
  uint32_t SimFaults::*FaultU32 = nullptr;
  uint64_t SimFaults::*FaultU64 = nullptr;
  double SimFaults::*FaultReal = nullptr;
  std::vector<SimWindow> SimFaults::*FaultTimes = nullptr;
  std::vector<double> SimFaults::*FaultMoments = nullptr;
  uint32_t SimContentFaults::*ContentU32 = nullptr;
  int32_t SimContentFaults::*ContentI32 = nullptr;
  std::vector<SimWindow> SimContentFaults::*ContentTimes = nullptr;
  std::vector<double> SimContentFaults::*ContentMoments = nullptr;
};

// Declared ahead because the two types need each other: a parser receives its row, and the row
// holds the parser. Getting the whole row is what lets one parser serve many keys with different
// ranges.
struct ChannelKey;
// Reads a value's text within the row's range into the row's member.
typedef bool (*KeyParse)(const std::string& text, const ChannelKey& key, SimChannel* channel);

struct ChannelKey {
  const char* Key;
  KeyParse Parse;
  int64_t Minimum;  // the range of the value as kept (a length for texts)
  int64_t Maximum;
  KeyMember Member;
};

// The casts check nothing, so a row's range must fit the type of its member. A negative number
// arrives wrapped and comes back through the int32_t cast: stream=-1 is passed as 2^64 - 1 and
// stored as -1.
static void StoreWhole(const KeyMember& member, uint64_t value, SimChannel* channel) {
  if (member.U32 != nullptr) channel->*member.U32 = static_cast<uint32_t>(value);
  if (member.I32 != nullptr) channel->*member.I32 = static_cast<int32_t>(value);
  if (member.U64 != nullptr) channel->*member.U64 = value;
  if (member.Flag != nullptr) channel->*member.Flag = value != 0;
  if (member.FaultU32 != nullptr) channel->Faults.*member.FaultU32 = static_cast<uint32_t>(value);
  if (member.FaultU64 != nullptr) channel->Faults.*member.FaultU64 = value;
  SimContentFaults& content = channel->Content;
  if (member.ContentU32 != nullptr) content.*member.ContentU32 = static_cast<uint32_t>(value);
  if (member.ContentI32 != nullptr) content.*member.ContentI32 = static_cast<int32_t>(value);
}

// A whole number (0x... allowed).
static bool ParseWhole(const std::string& text, const ChannelKey& key, SimChannel* channel) {
  int64_t value = 0;
  if (!ParseInteger(text, key.Minimum, key.Maximum, &value)) return false;
  StoreWhole(key.Member, static_cast<uint64_t>(value), channel);
  return true;
}

static bool ParseReal(const std::string& text, const ChannelKey& key, SimChannel* channel) {
  // The bounds are whole numbers in the table, but the value between them keeps its fraction:
  // snr=12.8 is stored as 12.8. A value out of range leaves the channel as it was.
  double value = 0;
  if (!ParseDecimalNumber(text, &value) || value < static_cast<double>(key.Minimum) ||
      value > static_cast<double>(key.Maximum)) {
    return false;
  }
  if (key.Member.Real != nullptr) channel->*key.Member.Real = value;
  if (key.Member.FaultReal != nullptr) channel->Faults.*key.Member.FaultReal = value;
  return true;
}

// A decimal number kept in a unit scale times smaller.
static bool StoreScaled(const std::string& text, double scale, const ChannelKey& key,
                        SimChannel* channel) {
  uint64_t value = 0;
  // The range applies to the kept unit, after scaling: freq=11954 is checked as 11954000, and
  // rate=0.5 becomes 500000, which is below the row's minimum of 1000000 and fails. The minimum is
  // compared unsigned, so a row that uses this must not have a negative one.
  if (!ParseScaled(text, scale, static_cast<double>(key.Maximum), &value) ||
      value < static_cast<uint64_t>(key.Minimum)) {
    return false;
  }
  StoreWhole(key.Member, value, channel);
  return true;
}

// MHz kept in kHz, kS/s in S/s.
static bool ParseThousands(const std::string& text, const ChannelKey& key, SimChannel* channel) {
  return StoreScaled(text, 1000.0, key, channel);
}

// Mbit/s kept in bit/s, or "pcr": the file's own PCR sets the pace.
static bool ParseRate(const std::string& text, const ChannelKey& key, SimChannel* channel) {
  // Set on each call, not only for pcr, so a later rate=38 on the same line takes back an earlier
  // rate=pcr. With pcr the bit rate is not written, and ParseChannel then insists on a file.
  channel->PaceByPcr = text == "pcr";
  return channel->PaceByPcr || StoreScaled(text, 1.0e6, key, channel);
}

// H or L: 0 (horizontal, left-hand); V or R: 1 (vertical, right-hand).
static bool ParsePolLetter(const std::string& text, const ChannelKey& key,
                              SimChannel* channel) {
  // The length has to be tested first: strchr also finds the terminating null, so an empty value,
  // whose text[0] is that null, would otherwise pass as a letter.
  if (text.size() != 1 || strchr("HhLlVvRr", text[0]) == nullptr) return false;
  StoreWhole(key.Member, strchr("VvRr", text[0]) != nullptr ? 1 : 0, channel);
  return true;
}

// A text of a length within the range; blanks cannot appear in a value, so
// in a name underscores stand for them.
static bool ParseText(const std::string& text, const ChannelKey& key, SimChannel* channel) {
  // The length is in bytes, not characters, so a name with multi-byte letters reaches the limit of
  // 32 sooner.
  const int64_t length = static_cast<int64_t>(text.size());
  if (length < key.Minimum || length > key.Maximum) return false;
  channel->*key.Member.Text = text;
  return true;
}
static bool ParseName(const std::string& text, const ChannelKey& key, SimChannel* channel) {
  if (!ParseText(text, key, channel)) return false;
  // Works on the stored copy and swaps one byte for one, so the length just checked still holds:
  // Sim_Sat_One becomes "Sim Sat One".
  for (char& c : channel->*key.Member.Text) c = c == '_' ? ' ' : c;
  return true;
}

// blockbytes=MIN-MAX, both within the range, MIN <= MAX.
static bool ParseByteRange(const std::string& text, const ChannelKey& key, SimChannel* channel) {
  // The low end becomes the minimum for the high end, which is how MIN <= MAX is enforced: 500-200
  // fails because 200 is below 500, while 188-188 passes. The order of the || terms matters, since
  // low must be set before the second parse reads it. This writes two members, so its row names
  // none.
  const size_t dash = text.find('-');
  int64_t low = 0;
  int64_t high = 0;
  if (dash == std::string::npos ||
      !ParseInteger(text.substr(0, dash), key.Minimum, key.Maximum, &low) ||
      !ParseInteger(text.substr(dash + 1), low, key.Maximum, &high)) {
    return false;
  }
  channel->Faults.BlockBytesMin = static_cast<uint32_t>(low);
  channel->Faults.BlockBytesMax = static_cast<uint32_t>(high);
  return true;
}

// T+S[,T+S...]: seconds after the tune.
static bool ParseTimes(const std::string& text, const ChannelKey& key, SimChannel* channel) {
  // The row must set one of the two members, as the fault member is used without a test when the
  // content one is null. Minimum and Maximum are not looked at here, so the zeros in these rows
  // set no limit.
  if (key.Member.ContentTimes != nullptr) {
    return ParseWindows(text, &(channel->Content.*key.Member.ContentTimes));
  }
  return ParseWindows(text, &(channel->Faults.*key.Member.FaultTimes));
}

// T[,T...]: seconds of stream time.
static bool ParseInstants(const std::string& text, const ChannelKey& key, SimChannel* channel) {
  // As in ParseTimes, one of the two members must be set: hold is kept with the faults, pcrjump
  // with the content faults.
  if (key.Member.FaultMoments != nullptr) {
    return ParseMoments(text, &(channel->Faults.*key.Member.FaultMoments));
  }
  return ParseMoments(text, &(channel->Content.*key.Member.ContentMoments));
}

// Every item of a "Channel =" line, with the range of its value as kept:
// freq and bw are given in MHz, sr in kS/s, rate in Mbit/s (or pcr), level
// in dBm, snr in dB, stopdelay, late and dead in seconds; stall and unlock
// as T+S[,T+S...] seconds after the tune, hold as T[,T...] seconds after
// it; blockbytes as MIN-MAX. The packet
// faults are "every Nth packet", counted from 1; 0 leaves the fault off.
// The content faults (patgap to scramble) take their times in seconds of
// stream time, crc every Nth section, pcrjitter nanoseconds.
static const ChannelKey kChannelKeys[] = {
    // key         parse          minimum  maximum     member
    {"freq",       ParseThousands, 1,       4000000000, {.U32 = &SimChannel::FrequencyKhz}},
    {"pol",        ParsePolLetter, 0,       1,          {.I32 = &SimChannel::Polarization}},
    {"sr",         ParseThousands, 0,       4000000000, {.U32 = &SimChannel::SymbolRate}},
    {"bw",         ParseThousands, 0,       1000000,    {.U32 = &SimChannel::BandwidthKhz}},
    {"input",      ParseWhole,     0,       6,          {.I32 = &SimChannel::DiseqcInput}},
    {"stream",     ParseWhole,     -1,      255,        {.I32 = &SimChannel::StreamId}},
    {"pls",        ParseWhole,     -1,      0x3FFFF,    {.I32 = &SimChannel::PlsCode}},
    {"rate",       ParseRate,      1000000, 4000000000, {.U64 = &SimChannel::BitRate}},
    {"level",      ParseWhole,     -150,    50,         {.I32 = &SimChannel::LevelDbm}},
    {"snr",        ParseReal,      -50,     100,        {.Real = &SimChannel::SnrDb}},
    {"ber",        ParseReal,      0,       1,          {.Real = &SimChannel::Ber}},
    {"name",       ParseName,      1,       32,         {.Text = &SimChannel::ServiceName}},
    {"name2",      ParseName,      1,       32,         {.Text = &SimChannel::SecondServiceName}},
    {"file",       ParseText,      1,       INT32_MAX,  {.Text = &SimChannel::File}},
    {"loop",       ParseWhole,     0,       1,          {.Flag = &SimChannel::Loop}},
    {"stopdelay",  ParseReal,      0,       60,         {.Real = &SimChannel::StopDelaySeconds}},
    {"drop",       ParseWhole,     0,       INT32_MAX,  {.FaultU32 = &SimFaults::DropEvery}},
    {"dup",        ParseWhole,     0,       INT32_MAX,  {.FaultU32 = &SimFaults::DupEvery}},
    {"nosync",     ParseWhole,     0,       INT32_MAX,  {.FaultU32 = &SimFaults::NoSyncEvery}},
    {"tei",        ParseWhole,     0,       INT32_MAX,  {.FaultU32 = &SimFaults::TeiEvery}},
    {"ccjump",     ParseWhole,     0,       INT32_MAX,  {.FaultU32 = &SimFaults::CcJumpEvery}},
    {"blockbytes", ParseByteRange, 1,       1 << 22,    {}},
    {"stall",      ParseTimes,     0,       0,          {.FaultTimes = &SimFaults::Stalls}},
    {"unlock",     ParseTimes,     0,       0,          {.FaultTimes = &SimFaults::Unlocks}},
    {"late",       ParseReal,      0,       1000000,    {.FaultReal = &SimFaults::LateSeconds}},
    {"dead",       ParseReal,      0,       1000000,    {.FaultReal = &SimFaults::DeadSeconds}},
    {"deadtunes",  ParseWhole,     0,       INT32_MAX,  {.FaultU32 = &SimFaults::DeadTunes}},
    {"tunefail",   ParseWhole,     0,       INT32_MAX,  {.FaultU32 = &SimFaults::TuneFails}},
    {"afterstop",  ParseWhole,     0,       100000,     {.FaultU32 = &SimFaults::AfterStopBlocks}},
    {"seed",       ParseWhole,     0,       INT64_MAX,  {.FaultU64 = &SimFaults::Seed}},
    {"hold",       ParseInstants,  0,       0,          {.FaultMoments = &SimFaults::Holds}},
    {"patgap",     ParseTimes,     0,       0,
     {.ContentTimes = &SimContentFaults::PatGaps}},
    {"pmtgap",     ParseTimes,     0,       0,
     {.ContentTimes = &SimContentFaults::PmtGaps}},
    {"pidgap",     ParseTimes,     0,       0,
     {.ContentTimes = &SimContentFaults::PidGaps}},
    {"crc",        ParseWhole,     0,       1000000000,
     {.ContentU32 = &SimContentFaults::CrcEvery}},
    {"pcrgap",     ParseTimes,     0,       0,
     {.ContentTimes = &SimContentFaults::PcrGaps}},
    {"pcrjump",    ParseInstants,  0,       0,
     {.ContentMoments = &SimContentFaults::PcrJumps}},
    {"pcrjitter",  ParseWhole,     0,       1000000000,
     {.ContentU32 = &SimContentFaults::PcrJitterNs}},
    {"ptsgap",     ParseTimes,     0,       0,
     {.ContentTimes = &SimContentFaults::PtsGaps}},
    {"scramble",   ParseWhole,     0,       kPidNull - 1,
     {.ContentI32 = &SimContentFaults::ScramblePid}},
};

static bool ApplyChannelKey(const std::string& key, const std::string& value, SimChannel* channel) {
  // The comparison is exact, so channel keys must be in lower case, unlike the INI keys, which
  // ParseSimConfig lowers first. A key given twice runs its parser twice; for a plain number the
  // last value stands.
  for (const ChannelKey& row : kChannelKeys) {
    if (key == row.Key) return row.Parse(value, row, channel);
  }
  return false;
}

bool ParseChannel(const char* text, SimChannel* channel, std::string* error) {
  SimChannel parsed;
  const char* at = text;
  while (*at != '\0') {
    while (isspace(static_cast<unsigned char>(*at)) != 0) ++at;
    // Blanks at the end of the line lead here. Without this test they would produce an empty
    // token, which has no equals sign and would be refused.
    if (*at == '\0') break;
    const char* start = at;
    while (*at != '\0' && isspace(static_cast<unsigned char>(*at)) == 0) ++at;
    const std::string token(start, at);
    // Splits at the first equals sign, so a value such as a file path may contain more of them. It
    // cannot contain a blank, because that has already ended the token.
    const size_t equals = token.find('=');
    if (equals == std::string::npos ||
        !ApplyChannelKey(token.substr(0, equals), token.substr(equals + 1), &parsed)) {
      *error = "bad channel item \"" + token + "\"";
      return false;
    }
  }
  // The freq row refuses anything that rounds to 0, so zero here means the key was not given. This
  // and the checks below wait until all items are read, so the keys may come in any order.
  if (parsed.FrequencyKhz == 0) {
    *error = "channel without freq=";
    return false;
  }
  // Both describe how a file is replayed; on a generated stream they would
  // silently do nothing.
  if (parsed.File.empty() && (parsed.PaceByPcr || !parsed.Loop)) {
    *error = parsed.PaceByPcr ? "rate=pcr without file=" : "loop=0 without file=";
    return false;
  }
  // The dead row accepts nothing below 0, so a negative value means dead= was not given; dead=0
  // counts as given.
  if (parsed.Faults.DeadTunes != 0 && parsed.Faults.DeadSeconds < 0) {
    *error = "deadtunes= without dead=";
    return false;
  }
  *channel = parsed;
  return true;
}

// --- INI -------------------------------------------------------------------

// False for a bad value; for a key it does not know, also the message.
static bool ApplySimulatorKey(const std::string& key, const std::string& value, SimConfig* config,
                              std::string* error) {
  int64_t integer = 0;
  if (key == "pace") {
    const std::string pace = LowerAscii(value);
    if (pace == "realtime") {
      config->Unthrottled = false;
    } else if (pace == "unthrottled") {
      config->Unthrottled = true;
    } else {
      // Leaves error empty, which ParseSimConfig takes as the sign to write "bad value for" and
      // the key itself.
      return false;
    }
  } else if (key == "blockpackets") {
    if (!ParseInteger(value, 1, 100000, &integer)) return false;
    config->BlockPackets = static_cast<uint32_t>(integer);
  } else if (key == "report") {
    // Any text is taken as it stands; a non-empty TARVIO_SIM_REPORT replaces it later in
    // LoadSimConfig.
    config->TallyPath = value;
  } else {
    *error = "unknown key " + key;
    return false;
  }
  return true;
}

static bool ApplyTunerKey(const std::string& key, const std::string& value, SimTuner* tuner,
                          std::string* error) {
  int64_t integer = 0;
  if (key == "id") {
    if (!ParseInteger(value, INT32_MIN, INT32_MAX, &integer)) return false;
    tuner->Id = static_cast<int32_t>(integer);
  } else if (key == "name") {
    if (value.empty() || value.size() > 259) return false;
    tuner->Name = value;
  } else if (key == "type") {
    if (!ParseInteger(value, INT32_MIN, INT32_MAX, &integer)) return false;
    tuner->Type = static_cast<int32_t>(integer);
  } else if (key == "caps") {
    // Read as an unsigned 32-bit number so that a mask with its top bit set can be written:
    // 0x80000000 is in range here, and the two casts keep its bits in the signed member.
    if (!ParseInteger(value, 0, UINT32_MAX, &integer)) return false;
    tuner->Caps = static_cast<int32_t>(static_cast<uint32_t>(integer));
  } else if (key == "channel") {
    SimChannel channel;
    // Hands error on, so the message names the bad item inside the line rather than the whole
    // channel value. Each channel line that parses adds one more channel to the tuner, in the
    // order of the file.
    if (!ParseChannel(value.c_str(), &channel, error)) return false;
    tuner->Channels.push_back(channel);
  } else {
    *error = "unknown key " + key;
    return false;
  }
  return true;
}

// A [Simulator] or [Tuner] section (not case-sensitive); a new tuner
// section starts a tuner with its defaults.
enum class SimSection { None, Simulator, Tuner };
static bool StartSection(const IniLine& line, SimSection* section, std::vector<SimTuner>* tuners) {
  // A section's name ends at its first ].
  const std::string_view inside = line.Name.substr(0, line.Name.find(']'));
  // Trimmed and lowered, so "[ TUNER ]" opens a tuner too. Without a ] in the name, find gives
  // npos and substr keeps all of it.
  const std::string name = LowerAscii(TrimBlanks(inside));
  if (name != "simulator" && name != "tuner") return false;
  *section = name == "simulator" ? SimSection::Simulator : SimSection::Tuner;
  if (*section == SimSection::Tuner) {
    SimTuner tuner;
    // The size is taken before the push, so the first section gets id 0, the second id 1; the
    // section's own id and name keys may replace these defaults. A repeated [Simulator] section
    // resets nothing and simply goes on setting keys.
    tuner.Id = static_cast<int32_t>(tuners->size());
    tuner.Name = "Tarvio Sim tuner " + std::to_string(tuners->size());
    tuner.Caps = kSimDefaultCaps;
    tuners->push_back(tuner);
  }
  return true;
}

bool ParseSimConfig(const char* text, SimConfig* config, std::string* error) {
  // Starts from the caller's configuration, so simulator keys that the text does not mention keep
  // their values.
  SimConfig parsed = *config;
  std::vector<SimTuner> tuners;
  SimSection section = SimSection::None;
  for (const IniLine& line : ReadIniLines(text, IniComments::LinesOnly)) {
    const std::string where = "line " + std::to_string(line.Number) + ": ";
    if (line.Kind == IniLineKind::Section) {
      if (!StartSection(line, &section, &tuners)) {
        *error = where + "unknown section " + std::string(line.Text);
        return false;
      }
      continue;
    }
    if (line.Kind != IniLineKind::KeyValue || section == SimSection::None) {
      *error = where + "expected key = value inside a section";
      return false;
    }
    // Only the key is lowered; the value keeps its case, which matters for names and paths.
    const std::string key = LowerAscii(line.Key);
    const std::string value(line.Value);
    std::string detail;
    // tuners.back() is valid here: the section becomes Tuner only in StartSection, which pushes a
    // tuner in the same call.
    const bool applied = section == SimSection::Simulator
                             ? ApplySimulatorKey(key, value, &parsed, &detail)
                             : ApplyTunerKey(key, value, &tuners.back(), &detail);
    if (!applied) {
      // NOLINTNEXTLINE(performance-inefficient-string-concatenation): once, as the loop ends
      *error = where + (detail.empty() ? "bad value for " + key : detail);
      return false;
    }
  }
  // The text's tuners replace the earlier list as a whole and are not merged by id. A file with
  // one [Tuner] section leaves just that tuner, while a file with only [Simulator] keeps the
  // built-in ones.
  if (!tuners.empty()) parsed.Tuners = tuners;
  *config = parsed;
  return true;
}

bool LoadSimConfig(SimConfig* config, std::string* error) {
  SimConfig loaded;
  if (!DefaultSimConfig(&loaded, error)) return false;
  const char* path = getenv("TARVIO_SIM_CONFIG");
  // An empty variable counts as unset, and the built-in tuners are used. A path that is set but
  // cannot be opened is an error, so a mistyped path does not quietly run the built-in tuners
  // instead.
  if (path != nullptr && path[0] != '\0') {
    FILE* file = fopen(path, "rb");
    if (file == nullptr) {
      *error = std::string("cannot open ") + path;
      return false;
    }
    std::string text;
    char chunk[4096];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, got);
    fclose(file);
    if (!ParseSimConfig(text.c_str(), &loaded, error)) {
      *error = std::string(path) + ": " + *error;
      return false;
    }
  }
  // Read after the file so that the environment wins over its report key; an empty variable leaves
  // the file's choice alone.
  const char* report = getenv("TARVIO_SIM_REPORT");
  if (report != nullptr && report[0] != '\0') loaded.TallyPath = report;
  // The settings file has no key for the gate, so it is set from the environment here. SimClock
  // drops its holds when the gate path it is given is empty.
  const char* gate = getenv("TARVIO_SIM_GATE");
  if (gate != nullptr && gate[0] != '\0') loaded.GatePath = gate;
  *config = loaded;
  return true;
}
