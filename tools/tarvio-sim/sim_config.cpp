#include "tools/tarvio-sim/sim_config.h"

#include <ctype.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tools/tarvio-sim/sim_number.h"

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
  config->Tuners.push_back(tuner);
  return true;
}

bool DefaultSimConfig(SimConfig* config, std::string* error) {
  SimConfig built;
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

static bool ParseInteger(const std::string& text, int64_t minimum, int64_t maximum,
                         int64_t* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const long long parsed = strtoll(text.c_str(), &end, 0);  // 0x... allowed
  if (errno != 0 || end == text.c_str() || *end != '\0') return false;
  if (parsed < minimum || parsed > maximum) return false;
  *value = parsed;
  return true;
}

// A decimal quantity scaled to an integer unit, range checked before the
// conversion.
static bool ParseScaled(const std::string& text, double scale, double maximum, uint64_t* value) {
  double parsed = 0;
  if (!ParseDecimal(text, &parsed) || parsed < 0) return false;
  const double scaled = parsed * scale + 0.5;
  if (scaled > maximum) return false;
  *value = static_cast<uint64_t>(scaled);
  return true;
}

// "every Nth packet": N from 1; 0 leaves the fault off.
static bool ParseEvery(const std::string& value, uint32_t* every) {
  int64_t integer = 0;
  if (!ParseInteger(value, 0, INT32_MAX, &integer)) return false;
  *every = static_cast<uint32_t>(integer);
  return true;
}

// blockbytes=MIN-MAX: 1 <= MIN <= MAX <= 4 MiB.
static bool ParseByteRange(const std::string& value, SimFaults* faults) {
  const size_t dash = value.find('-');
  int64_t low = 0;
  int64_t high = 0;
  if (dash == std::string::npos || !ParseInteger(value.substr(0, dash), 1, 1 << 22, &low) ||
      !ParseInteger(value.substr(dash + 1), low, 1 << 22, &high)) {
    return false;
  }
  faults->BlockBytesMin = static_cast<uint32_t>(low);
  faults->BlockBytesMax = static_cast<uint32_t>(high);
  return true;
}

static bool ApplyFaultKey(const std::string& key, const std::string& value, SimFaults* faults) {
  int64_t integer = 0;
  double real = 0;
  if (key == "drop") {
    return ParseEvery(value, &faults->DropEvery);
  } else if (key == "dup") {
    return ParseEvery(value, &faults->DupEvery);
  } else if (key == "nosync") {
    return ParseEvery(value, &faults->NoSyncEvery);
  } else if (key == "tei") {
    return ParseEvery(value, &faults->TeiEvery);
  } else if (key == "ccjump") {
    return ParseEvery(value, &faults->CcJumpEvery);
  } else if (key == "blockbytes") {
    return ParseByteRange(value, faults);
  } else if (key == "stall") {  // T+S[,T+S...] seconds after the tune
    return ParseWindows(value, &faults->Stalls);
  } else if (key == "unlock") {
    return ParseWindows(value, &faults->Unlocks);
  } else if (key == "late") {  // seconds
    if (!ParseDecimal(value, &real) || real < 0 || real > 1e6) return false;
    faults->LateSeconds = real;
  } else if (key == "tunefail") {
    if (!ParseInteger(value, 0, INT32_MAX, &integer)) return false;
    faults->TuneFails = static_cast<uint32_t>(integer);
  } else if (key == "afterstop") {  // blocks
    if (!ParseInteger(value, 0, 100000, &integer)) return false;
    faults->AfterStopBlocks = static_cast<uint32_t>(integer);
  } else if (key == "seed") {
    if (!ParseInteger(value, 0, INT64_MAX, &integer)) return false;
    faults->Seed = static_cast<uint64_t>(integer);
  } else {
    return false;
  }
  return true;
}

static bool ApplyChannelKey(const std::string& key, const std::string& value, SimChannel* channel) {
  uint64_t scaled = 0;
  int64_t integer = 0;
  double real = 0;
  if (key == "freq") {  // MHz
    if (!ParseScaled(value, 1000.0, 4.0e9, &scaled) || scaled == 0) return false;
    channel->FrequencyKhz = static_cast<uint32_t>(scaled);
  } else if (key == "pol") {
    if (value == "H" || value == "h" || value == "L" || value == "l") {
      channel->Polarization = 0;
    } else if (value == "V" || value == "v" || value == "R" || value == "r") {
      channel->Polarization = 1;
    } else {
      return false;
    }
  } else if (key == "sr") {  // kS/s
    if (!ParseScaled(value, 1000.0, 4.0e9, &scaled)) return false;
    channel->SymbolRate = static_cast<uint32_t>(scaled);
  } else if (key == "bw") {  // MHz
    if (!ParseScaled(value, 1000.0, 1.0e6, &scaled)) return false;
    channel->BandwidthKhz = static_cast<uint32_t>(scaled);
  } else if (key == "input") {
    if (!ParseInteger(value, 0, 6, &integer)) return false;
    channel->DiseqcInput = static_cast<int32_t>(integer);
  } else if (key == "stream") {
    if (!ParseInteger(value, -1, 255, &integer)) return false;
    channel->StreamId = static_cast<int32_t>(integer);
  } else if (key == "pls") {
    if (!ParseInteger(value, -1, 0x3FFFF, &integer)) return false;
    channel->PlsCode = static_cast<int32_t>(integer);
  } else if (key == "rate" && value == "pcr") {
    channel->PaceByPcr = true;
  } else if (key == "rate") {  // Mbit/s
    channel->PaceByPcr = false;
    if (!ParseScaled(value, 1.0e6, 4.0e9, &scaled) || scaled < 1000000) return false;
    channel->BitRate = scaled;
  } else if (key == "level") {
    if (!ParseInteger(value, -150, 50, &integer)) return false;
    channel->LevelDbm = static_cast<int32_t>(integer);
  } else if (key == "snr") {
    if (!ParseDecimal(value, &real) || real < -50 || real > 100) return false;
    channel->SnrDb = real;
  } else if (key == "ber") {
    if (!ParseDecimal(value, &real) || real < 0 || real > 1) return false;
    channel->Ber = real;
  } else if (key == "name" || key == "name2") {
    // Blanks cannot appear in a value; underscores stand for them.
    if (value.empty() || value.size() > 32) return false;
    std::string& name = key == "name" ? channel->ServiceName : channel->SecondServiceName;
    name = value;
    for (char& c : name) c = c == '_' ? ' ' : c;
  } else if (key == "file") {
    if (value.empty()) return false;
    channel->File = value;
  } else if (key == "loop") {
    if (value != "0" && value != "1") return false;
    channel->Loop = value == "1";
  } else if (key == "stopdelay") {  // seconds
    if (!ParseDecimal(value, &real) || real < 0 || real > 60) return false;
    channel->StopDelaySeconds = real;
  } else {
    return ApplyFaultKey(key, value, &channel->Faults);
  }
  return true;
}

bool ParseChannel(const char* text, SimChannel* channel, std::string* error) {
  SimChannel parsed;
  const char* at = text;
  while (*at != '\0') {
    while (isspace(static_cast<unsigned char>(*at)) != 0) ++at;
    if (*at == '\0') break;
    const char* start = at;
    while (*at != '\0' && isspace(static_cast<unsigned char>(*at)) == 0) ++at;
    const std::string token(start, at);
    const size_t equals = token.find('=');
    if (equals == std::string::npos ||
        !ApplyChannelKey(token.substr(0, equals), token.substr(equals + 1), &parsed)) {
      *error = "bad channel item \"" + token + "\"";
      return false;
    }
  }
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
  *channel = parsed;
  return true;
}

// --- INI -------------------------------------------------------------------

static std::string Trim(const std::string& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && isspace(static_cast<unsigned char>(text[begin])) != 0) ++begin;
  while (end > begin && isspace(static_cast<unsigned char>(text[end - 1])) != 0) --end;
  return text.substr(begin, end - begin);
}

static std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return text;
}

// False for a bad value; for a key it does not know, also the message.
static bool ApplySimulatorKey(const std::string& key, const std::string& value, SimConfig* config,
                              std::string* error) {
  int64_t integer = 0;
  if (key == "pace") {
    const std::string pace = Lower(value);
    if (pace == "realtime") {
      config->Unthrottled = false;
    } else if (pace == "unthrottled") {
      config->Unthrottled = true;
    } else {
      return false;
    }
  } else if (key == "blockpackets") {
    if (!ParseInteger(value, 1, 100000, &integer)) return false;
    config->BlockPackets = static_cast<uint32_t>(integer);
  } else if (key == "report") {
    config->Report = value;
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
    if (!ParseInteger(value, 0, UINT32_MAX, &integer)) return false;
    tuner->Caps = static_cast<int32_t>(static_cast<uint32_t>(integer));
  } else if (key == "channel") {
    SimChannel channel;
    if (!ParseChannel(value.c_str(), &channel, error)) return false;
    tuner->Channels.push_back(channel);
  } else {
    *error = "unknown key " + key;
    return false;
  }
  return true;
}

bool ParseSimConfig(const char* text, SimConfig* config, std::string* error) {
  SimConfig parsed = *config;
  std::vector<SimTuner> tuners;
  enum { None, Simulator, Tuner } section = None;
  int lineNumber = 0;
  const char* at = text;
  while (*at != '\0') {
    const char* end = strchr(at, '\n');
    if (end == nullptr) end = at + strlen(at);
    const std::string line = Trim(std::string(at, end));
    at = *end == '\0' ? end : end + 1;
    ++lineNumber;
    const std::string where = "line " + std::to_string(lineNumber) + ": ";
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line[0] == '[') {
      const std::string name = Lower(Trim(line.substr(1, line.find(']') - 1)));
      if (line.back() != ']' || (name != "simulator" && name != "tuner")) {
        // NOLINTNEXTLINE(performance-inefficient-string-concatenation): once, as the loop ends
        *error = where + "unknown section " + line;
        return false;
      }
      section = name == "simulator" ? Simulator : Tuner;
      if (section == Tuner) {
        SimTuner tuner;
        tuner.Id = static_cast<int32_t>(tuners.size());
        tuner.Name = "Tarvio Sim tuner " + std::to_string(tuners.size());
        tuner.Caps = kSimDefaultCaps;
        tuners.push_back(tuner);
      }
      continue;
    }
    const size_t equals = line.find('=');
    if (equals == std::string::npos || section == None) {
      *error = where + "expected key = value inside a section";
      return false;
    }
    const std::string key = Lower(Trim(line.substr(0, equals)));
    const std::string value = Trim(line.substr(equals + 1));
    std::string detail;
    const bool applied = section == Simulator ? ApplySimulatorKey(key, value, &parsed, &detail)
                                              : ApplyTunerKey(key, value, &tuners.back(), &detail);
    if (!applied) {
      // NOLINTNEXTLINE(performance-inefficient-string-concatenation): once, as the loop ends
      *error = where + (detail.empty() ? "bad value for " + key : detail);
      return false;
    }
  }
  if (!tuners.empty()) parsed.Tuners = tuners;
  *config = parsed;
  return true;
}

bool LoadSimConfig(SimConfig* config, std::string* error) {
  SimConfig loaded;
  if (!DefaultSimConfig(&loaded, error)) return false;
  const char* path = getenv("TARVIO_SIM_CONFIG");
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
  const char* report = getenv("TARVIO_SIM_REPORT");
  if (report != nullptr && report[0] != '\0') loaded.Report = report;
  *config = loaded;
  return true;
}
