// What the simulated driver offers: its tuners, their channels and how the
// stream is delivered. Built in, or read from the INI file named by the
// environment variable TARVIO_SIM_CONFIG.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "tools/tarvio-sim/sim_content_faults.h"
#include "tools/tarvio-sim/sim_faults.h"

enum class TunerFamily { Satellite, Terrestrial, Cable, Atsc };

// The grouping of tuner types that the plug-in's tune uses.
TunerFamily FamilyOfType(int32_t tunerType);

struct SimChannel {
  uint32_t FrequencyKhz = 0;
  int32_t Polarization = -1;    // driver code: 1 vertical/right, 0 horizontal/left, -1 any
  uint32_t SymbolRate = 0;      // symbols per second, 0 = any
  uint32_t BandwidthKhz = 0;    // 0 = any
  int32_t DiseqcInput = 0;      // the switch input that must be selected: 1..6, 0 = none needed
  int32_t StreamId = -1;        // stream (ISI, PLP) that must be selected, -1 = single stream
  int32_t PlsCode = -1;         // satellite PLS code that must be selected, -1 = any
  uint64_t BitRate = 20000000;  // bits per second of the multiplex
  int32_t LevelDbm = -45;
  double SnrDb = 12.0;
  double Ber = 1e-7;
  std::string ServiceName = "Tarvio Sim";
  std::string SecondServiceName;  // a second programme in the generated stream; empty: none
  std::string File;       // replayed instead of the generated stream
  bool Loop = true;       // replay the file endlessly; false: once, then the stream ends
  bool PaceByPcr = false;  // replay at the pace of the file's own PCR (rate=pcr)
  // DelFilter returns only this many seconds after it was called, and the
  // stream goes on until then: a slow stop, for the tests of a stop under way.
  double StopDelaySeconds = 0;
  SimFaults Faults;        // drop=, dup=, stall=, ... (sim_faults.h)
  SimContentFaults Content;  // patgap=, crc=, pcrjump=, ... (sim_content_faults.h)
};

struct SimTuner {
  int32_t Id = 0;
  std::string Name;
  int32_t Type = 2;
  int32_t Caps = 0;
  std::vector<SimChannel> Channels;
};

// Every capability the simulator implements.
enum : int32_t { kSimDefaultCaps = 0x8 | 0x10 | 0x20 | 0x40 | 0x800 | 0x2000 | 0x4000 | 0x40000 };
enum : uint32_t { kSimDefaultBlockPackets = 348 };  // 65424 bytes

struct SimConfig {
  std::vector<SimTuner> Tuners;
  bool Unthrottled = false;  // deliver as fast as the receiver takes it
  uint32_t BlockPackets = kSimDefaultBlockPackets;
  // The file that receives the tally: one line per finished filter, what
  // was delivered and injected (named by Report = or TARVIO_SIM_REPORT).
  std::string TallyPath;
  // The file whose lines let the channels' clocks go on past their holds
  // (TARVIO_SIM_GATE; sim_clock.h). Empty: the holds are ignored.
  std::string GatePath;
};

// The four built-in tuners and their channels. False with a message in
// error should a built-in line not parse.
bool DefaultSimConfig(SimConfig* config, std::string* error);

// Reads an INI text over the defaults. Tuner sections, if any, replace the
// built-in tuners. False with a message in error on a malformed line.
bool ParseSimConfig(const char* text, SimConfig* config, std::string* error);

// Loads the configuration the environment names (TARVIO_SIM_CONFIG,
// TARVIO_SIM_REPORT for the tally's file, TARVIO_SIM_GATE for the holds'
// gate); the defaults when none is named.
bool LoadSimConfig(SimConfig* config, std::string* error);

// Parses one "Channel =" value ("freq=11954 pol=H sr=27500 ...").
bool ParseChannel(const char* text, SimChannel* channel, std::string* error);
