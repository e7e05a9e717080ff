// The faults of a channel's content, one for each of the indicators a
// broadcast monitor measures (TR 101 290): tables that pause or come with a
// bad CRC, an elementary stream that stops, PCRs that pause, jump or
// jitter, PTS that pause, a PID marked scrambled. Pure: applied packet by
// packet to the stream as made, with the stream time of each packet.
//
// A packet taken out is replaced by a null packet that keeps its stamp, and
// its PID's continuity counters run on without it, as a multiplexer that
// never sent it would number them: the stream keeps its rate and its order.
// The PIDs are learnt from the stream's own PAT and first programme's PMT.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "tools/tarvio-sim/sim_faults.h"
#include "tools/ts/psi_reader.h"
#include "tools/ts/ts_packets.h"

struct SimContentFaults {
  std::vector<SimWindow> PatGaps;  // patgap=T+S: no PAT
  std::vector<SimWindow> PmtGaps;  // pmtgap=T+S: no PMT of the first programme
  std::vector<SimWindow> PidGaps;  // pidgap=T+S: its first elementary stream stops
  uint32_t CrcEvery = 0;           // crc=N: every Nth table section with a wrong CRC
  std::vector<SimWindow> PcrGaps;  // pcrgap=T+S: no PCR
  std::vector<double> PcrJumps;    // pcrjump=T: the PCR 1 s ahead from T on
  uint32_t PcrJitterNs = 0;        // pcrjitter=NS: PCRs off by NS, + and - in turn
  std::vector<SimWindow> PtsGaps;  // ptsgap=T+S: no PTS on the first elementary stream
  int32_t ScramblePid = -1;        // scramble=PID: its packets marked scrambled

  bool Any() const;
};

struct ContentFaultCounts {
  uint64_t PatGaps = 0;
  uint64_t PmtGaps = 0;
  uint64_t PidGaps = 0;
  uint64_t Crc = 0;  // sections sent damaged
  uint64_t PcrGaps = 0;
  uint64_t PcrJumps = 0;
  uint64_t PcrJitter = 0;  // PCRs moved
  uint64_t PtsGaps = 0;
  uint64_t Scrambled = 0;  // packets marked
};

// "patgaps N pmtgaps N pidgaps N crc N pcrgaps N pcrjumps N pcrjitter N ptsgaps N scrambled N"
std::string ContentFaultWords(const ContentFaultCounts& counts);
// "T[,T...]" in seconds.
bool ParseMoments(const std::string& text, std::vector<double>* moments);

class ContentFaults {
 public:
  explicit ContentFaults(const SimContentFaults& settings);

  // One packet of the stream, at `seconds` of stream time, changed in place.
  void Apply(uint8_t* packet, double seconds);
  const ContentFaultCounts& Counts() const { return Totals; }

 private:
  // A window list with the windows already counted.
  struct Windows {
    std::vector<SimWindow> List;
    std::vector<bool> Counted;
    bool Holds(double seconds, uint64_t* count);
  };
  void Learn(const uint8_t* packet);
  bool TakeOut(uint8_t* packet, uint16_t pid, double seconds);
  void ChangePcr(uint8_t* packet, double seconds);
  void DamageSection(uint8_t* packet);

  SimContentFaults Settings;
  Windows PatGaps, PmtGaps, PidGaps, PcrGaps, PtsGaps;
  std::vector<bool> JumpsCounted;
  PsiReader Tables;
  int32_t PmtPid = -1;
  int32_t EsPid = -1;
  int32_t PcrPid = -1;
  uint64_t Sections = 0;  // table sections begun, for crc=N
  uint64_t Pcrs = 0;      // PCRs seen, for pcrjitter
  uint8_t Removed[kPidCount] = {};  // packets taken out, modulo 16
  ContentFaultCounts Totals;
};
