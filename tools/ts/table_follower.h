// The programmes of a multiplex as its PAT and PMTs say, by the rules that
// every reader of the tables here follows (the programme view, the
// programme filter, the TR 101 290 monitor), written once:
// - a section whose current_next_indicator is 0 announces the next
//   version: it is not applied before it is sent as current;
// - a new version of the PAT (or the PAT of another transport stream)
//   replaces the programmes; the sections of one version add up;
// - a programme's PMT counts only from the PID the PAT gives it.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <vector>

#include "tools/ts/psi_sections.h"
#include "tools/ts/psi_tables.h"

class TableFollower {
 public:
  // A whole section (CRC checked) from PID 0: true when it is a current
  // PAT, now applied. entries: what it lists; renewed: it replaced a
  // version held.
  bool TakePat(const uint8_t* section, size_t length, std::vector<PatEntry>* entries = nullptr,
               bool* renewed = nullptr);
  // A whole section (CRC checked) from pid: true, with its map, when it is
  // the current PMT of a programme the PAT gives that PID.
  bool TakePmt(uint16_t pid, const uint8_t* section, size_t length, ProgramMap* map) const;

  bool HavePat() const { return Pat.Version >= 0; }
  const TableVersion& PatVersion() const { return Pat; }
  // Each programme's PMT PID (a number listed twice: its first entry).
  const std::map<uint16_t, uint16_t>& PmtPids() const { return Pids; }
  // The network PID the PAT names (programme 0), or -1.
  int32_t NetworkPid() const { return Network; }
  // The current PAT's entries, by section number.
  const std::map<uint8_t, std::vector<PatEntry>>& Sections() const { return PatSections; }

 private:
  TableVersion Pat;
  std::map<uint8_t, std::vector<PatEntry>> PatSections;
  std::map<uint16_t, uint16_t> Pids;
  int32_t Network = -1;
};
