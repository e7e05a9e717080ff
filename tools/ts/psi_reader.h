// What a multiplex carries, read from its PAT, CAT, PMTs and SDT (actual
// transport stream) as the packets pass. Sections with a bad CRC are counted
// and ignored; a new version of a table replaces the old one, and sections
// that announce the next version are not used before it applies.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <memory>
#include <vector>

#include "tools/ts/psi_sections.h"
#include "tools/ts/psi_tables.h"
#include "tools/ts/table_follower.h"

struct Programme {
  uint16_t Number = 0;
  uint16_t PmtPid = 0;
  bool HaveMap = false;  // its PMT has been received from that PID
  ProgramMap Map;
  bool HaveService = false;  // the SDT lists it
  ServiceEntry Service;
};

struct PsiCounts {
  SectionCounts Sections;
  uint64_t NewVersions = 0;  // tables replaced by a new version
};

class PsiReader final : private SectionSink {
 public:
  PsiReader();

  // Any whole packet of the multiplex.
  void Feed(const uint8_t* packet);

  // The programmes of the current PAT, by number.
  std::vector<Programme> Programmes() const;
  bool HavePat() const { return Tables.HavePat(); }
  int PatVersionNumber() const { return Tables.PatVersion().Version; }
  int SdtVersionNumber() const { return Sdt.Version; }
  // The network PID the PAT names (programme 0), or -1.
  int NetworkPid() const { return Tables.NetworkPid(); }
  // Every service of the current SDT, in its order.
  std::vector<ServiceEntry> Services() const;
  const PsiCounts& Counts() const { return Totals; }
  // The EMM PIDs of the CAT's CA descriptors; empty without a CAT.
  const std::vector<uint16_t>& EmmPids() const { return Emms; }

 private:
  void OnSection(uint16_t pid, const uint8_t* section, size_t length) override;
  void OnPat(const uint8_t* section, size_t length);
  void OnPmt(uint16_t pid, const uint8_t* section, size_t length);
  void OnSdt(const uint8_t* section, size_t length);
  void Listen(uint16_t pid);
  bool Renewed(TableVersion* table, const SectionHeader& header);

  std::map<uint16_t, std::unique_ptr<SectionAssembler>> Assemblers;  // by PID
  PsiCounts Totals;
  TableFollower Tables;
  struct ReceivedMap {
    uint16_t Pid = 0;
    ProgramMap Map;
  };
  std::map<uint16_t, ReceivedMap> Maps;  // by programme number
  TableVersion Sdt;
  std::map<uint8_t, std::vector<ServiceEntry>> SdtSections;  // by section number
  std::vector<uint16_t> Emms;  // of the last CAT section
};
