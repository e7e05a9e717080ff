/*
 * Collects a transport stream's programme tables and joins them into a list of programmes. Feed
 * passes a packet to the assembler of its PID, and finished sections come back through OnSection,
 * which sends them on by PID and table id. A PAT opens the PIDs of its PMTs, so a PMT that passes
 * before its PAT is not read. Programmes joins PAT, PMT and SDT data when asked, so it reflects
 * whatever has arrived by then.
 */
#include "tools/ts/psi_reader.h"

#include "tools/ts/ts_packets.h"

PsiReader::PsiReader() {
  Listen(kPidPat);
  Listen(kPidCat);
  Listen(kPidSdt);
}

void PsiReader::Listen(uint16_t pid) {
  // The lookup creates an empty slot for a new PID. A PID already listened to keeps its assembler,
  // and with it a half-gathered section, when the PAT repeats.
  std::unique_ptr<SectionAssembler>& assembler = Assemblers[pid];
  if (assembler == nullptr) assembler = std::make_unique<SectionAssembler>(pid);
}

void PsiReader::Feed(const uint8_t* packet) {
  const auto found = Assemblers.find(PacketPid(packet));
  // A PAT completed here can reach Listen and add to Assemblers while this assembler is at work;
  // held by unique_ptr, the assembler itself does not move.
  if (found != Assemblers.end()) found->second->Feed(packet, this, &Totals.Sections);
}

void PsiReader::OnSection(uint16_t pid, const uint8_t* section, size_t length) {
  SectionHeader header;
  // A section of the next version waits until it is sent as current.
  if (!ReadSectionHeader(section, length, &header) || !header.Current) return;
  if (pid == kPidPat) {
    OnPat(section, length);
  } else if (header.TableId == kTablePmt) {
    // PMTs have no fixed PID, so the PID goes along to be matched with the PAT's entry.
    OnPmt(pid, section, length);
  } else if (header.TableId == kTableSdtActual && pid == kPidSdt) {
    OnSdt(section, length);
  } else if (header.TableId == kTableCat && pid == kPidCat) {
    ParseCat(section, length, &Emms);
  }
}

// A new version of a table (or the table of another transport stream)
// replaces the sections held, and is counted when it follows another.
bool PsiReader::Renewed(TableVersion* table, const SectionHeader& header) {
  // Read before Renew, which may change the version. A negative one means no table is held yet, so
  // the first is not counted as new.
  const bool held = table->Version >= 0;
  if (!table->Renew(header)) return false;
  if (held) ++Totals.NewVersions;
  return true;
}

void PsiReader::OnPat(const uint8_t* section, size_t length) {
  std::vector<PatEntry> entries;
  bool renewed = false;
  if (!Tables.TakePat(section, length, &entries, &renewed)) return;
  if (renewed) ++Totals.NewVersions;
  for (const PatEntry& entry : entries) {
    // Programme number 0 marks the network information PID rather than a programme, so no PMT is
    // expected there.
    if (entry.ProgramNumber != 0) Listen(entry.Pid);
  }
}

void PsiReader::OnPmt(uint16_t pid, const uint8_t* section, size_t length) {
  ProgramMap map;
  if (!Tables.TakePmt(pid, section, length, &map)) return;
  const auto old = Maps.find(map.ProgramNumber);
  // Must come before the map is stored, which overwrites the old version. Going from version 3 to
  // 4 counts once; a repeated 4 does not.
  if (old != Maps.end() && old->second.Map.Version != map.Version) ++Totals.NewVersions;
  ReceivedMap& received = Maps[map.ProgramNumber];
  received.Pid = pid;
  received.Map = map;
}

void PsiReader::OnSdt(const uint8_t* section, size_t length) {
  ServiceTable table;
  if (!ParseSdt(section, length, &table)) return;
  SectionHeader header;
  ReadSectionHeader(section, length, &header);
  // Clearing comes before storing, so services of two versions do not mix. A repeated section
  // replaces its own slot and adds no duplicates.
  if (Renewed(&Sdt, header)) SdtSections.clear();
  SdtSections[header.Number] = table.Services;
}

std::vector<ServiceEntry> PsiReader::Services() const {
  std::vector<ServiceEntry> services;
  for (const auto& [number, section] : SdtSections) {
    services.insert(services.end(), section.begin(), section.end());
  }
  return services;
}

std::vector<Programme> PsiReader::Programmes() const {
  std::map<uint16_t, Programme> programmes;
  for (const auto& [number, entries] : Tables.Sections()) {
    for (const PatEntry& entry : entries) {
      // The first PAT entry for a programme number wins; later duplicates are passed over.
      if (entry.ProgramNumber == 0 || programmes.count(entry.ProgramNumber) != 0) continue;
      Programme& programme = programmes[entry.ProgramNumber];
      programme.Number = entry.ProgramNumber;
      programme.PmtPid = entry.Pid;
      const auto map = Maps.find(entry.ProgramNumber);
      // A map received on another PID than the PAT now names is held back, so a programme that has
      // moved shows no map until its PMT arrives on the new PID.
      if (map != Maps.end() && map->second.Pid == entry.Pid) {
        programme.HaveMap = true;
        programme.Map = map->second.Map;
      }
    }
  }
  for (const ServiceEntry& service : Services()) {
    const auto programme = programmes.find(service.ServiceId);
    // A service id equals its programme's number. Services without a PAT entry are left out, and
    // the first of several with one id is kept.
    if (programme == programmes.end() || programme->second.HaveService) continue;
    programme->second.HaveService = true;
    programme->second.Service = service;
  }
  std::vector<Programme> list;
  list.reserve(programmes.size());
  for (const auto& [number, programme] : programmes) list.push_back(programme);
  return list;
}
