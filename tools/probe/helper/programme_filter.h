// Keeps one programme of a multiplex for the output file, as a receiver
// that records one programme does: a PAT rewritten to list that programme
// alone, its PMT, its elementary streams and its PCR PID, and an SDT
// rewritten to describe that service alone. The tables go out in packets of
// their own, with continuity counters of their own, whenever the multiplex
// sends them: the PAT and SDT with a new CRC, the PMT as it came (without
// the PMTs of other programmes that may share its PID). The PIDs follow the
// PMT: a new version brings the PIDs it lists and drops those it no longer
// does.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tools/ts/psi_sections.h"
#include "tools/ts/psi_tables.h"
#include "tools/ts/table_follower.h"
#include "tools/ts/ts_packets.h"

class ProgrammeFilter final : private SectionSink {
 public:
  // At most this many packets come out for one packet in (a rewritten SDT
  // of the largest size).
  static constexpr size_t kMaxOutPackets = 8;

  // number >= 0: the programme of that number; otherwise the programme of
  // the service of that name in the SDT (FindServiceByName).
  ProgrammeFilter(int32_t number, const std::string& serviceName);

  // One whole packet in; writes the packets to keep into out (room for
  // kMaxOutPackets) and returns how many.
  size_t Pass(const uint8_t* packet, uint8_t* out);

 private:
  void OnSection(uint16_t pid, const uint8_t* section, size_t length) override;
  void OnPat(const uint8_t* section, size_t length);
  void OnPmt(uint16_t pid, const uint8_t* section, size_t length);
  void OnSdt(const uint8_t* section, size_t length);
  void FollowPmtPid();
  void Emit(uint16_t pid, unsigned* counter, const std::vector<uint8_t>& section);

  int32_t Number;  // -1 while the SDT has not named the service
  std::string ServiceName;
  SectionAssembler PatAssembler{kPidPat};
  SectionAssembler SdtAssembler{kPidSdt};
  std::unique_ptr<SectionAssembler> PmtAssembler;
  SectionCounts Counts;  // the probe's own reader reports them
  TableFollower Tables;  // the current PAT: each programme's PMT PID
  int32_t PmtPid = -1;
  int MapVersion = -1;           // of the PMT the wanted PIDs come from
  std::vector<uint8_t> Wanted;  // kPidCount flags
  unsigned PatCounter = 0;
  unsigned PmtCounter = 0;
  unsigned SdtCounter = 0;
  uint8_t* Out = nullptr;
  size_t OutPackets = 0;
};
