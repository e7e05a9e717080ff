#include "tools/probe/helper/programme_filter.h"

#include <string.h>

// PMT and SDT sections are at most 1024 bytes; longer ones are not sent.
enum : size_t { kMaxTableSection = 1024 };

ProgrammeFilter::ProgrammeFilter(int32_t number, const std::string& serviceName)
    : Number(number >= 0 ? number : -1), ServiceName(serviceName), Wanted(kPidCount, 0) {}

size_t ProgrammeFilter::Pass(const uint8_t* packet, uint8_t* out) {
  Out = out;
  OutPackets = 0;
  const uint16_t pid = PacketPid(packet);
  // The original tables never pass; their rewritten forms take their place.
  if (pid == kPidPat) {
    PatAssembler.Feed(packet, this, &Counts);
    return OutPackets;
  }
  if (pid == kPidSdt) {
    SdtAssembler.Feed(packet, this, &Counts);
    return OutPackets;
  }
  if (PmtAssembler != nullptr && pid == PmtPid) {
    PmtAssembler->Feed(packet, this, &Counts);
    return OutPackets;
  }
  if (Wanted[pid] == 0) return 0;
  memcpy(out, packet, kTsPacketSize);
  return 1;
}

void ProgrammeFilter::OnSection(uint16_t pid, const uint8_t* section, size_t length) {
  SectionHeader header;
  if (!ReadSectionHeader(section, length, &header) || !header.Current) return;
  if (pid == kPidPat) {
    OnPat(section, length);
  } else if (header.TableId == kTablePmt && static_cast<int32_t>(pid) == PmtPid) {
    OnPmt(pid, section, length);
  } else if (header.TableId == kTableSdtActual && pid == kPidSdt) {
    OnSdt(section, length);
  }
}

// The programme's PMT PID from the PAT; a new one is followed at once.
void ProgrammeFilter::FollowPmtPid() {
  const auto found = Tables.PmtPids().find(static_cast<uint16_t>(Number));
  if (Number < 0 || found == Tables.PmtPids().end() || found->second == PmtPid) return;
  const int32_t pid = found->second;
  PmtPid = pid;
  PmtAssembler = std::make_unique<SectionAssembler>(static_cast<uint16_t>(pid));
  MapVersion = -1;
}

void ProgrammeFilter::OnPat(const uint8_t* section, size_t length) {
  std::vector<PatEntry> entries;
  if (!Tables.TakePat(section, length, &entries)) return;
  bool listed = false;
  for (const PatEntry& entry : entries) {
    listed = listed || (entry.ProgramNumber != 0 && static_cast<int32_t>(entry.ProgramNumber) == Number);
  }
  if (Number < 0) return;
  FollowPmtPid();
  if (!listed) return;
  std::vector<uint8_t> pat = {kTablePat, 0xB0, 0x00};
  const TableVersion& version = Tables.PatVersion();
  pat.push_back(static_cast<uint8_t>(version.Extension >> 8));
  pat.push_back(static_cast<uint8_t>(version.Extension));
  pat.push_back(static_cast<uint8_t>(0xC1u | (version.Version << 1)));
  pat.push_back(0);  // section_number
  pat.push_back(0);  // last_section_number
  pat.push_back(static_cast<uint8_t>(Number >> 8));
  pat.push_back(static_cast<uint8_t>(Number));
  pat.push_back(static_cast<uint8_t>(0xE0u | (PmtPid >> 8)));
  pat.push_back(static_cast<uint8_t>(PmtPid));
  SealSection(&pat);
  Emit(kPidPat, &PatCounter, pat);
}

void ProgrammeFilter::OnPmt(uint16_t pid, const uint8_t* section, size_t length) {
  ProgramMap map;
  if (!Tables.TakePmt(pid, section, length, &map) || static_cast<int32_t>(map.ProgramNumber) != Number) {
    return;
  }
  if (length <= kMaxTableSection) {
    Emit(pid, &PmtCounter, std::vector<uint8_t>(section, section + length));
  }
  if (map.Version == MapVersion) return;
  MapVersion = map.Version;
  // The PIDs of this version replace those of the last; the tables' PIDs
  // carry the tables written here alone.
  Wanted.assign(kPidCount, 0);
  if (map.PcrPid != kPidNull) Wanted[map.PcrPid] = 1;
  for (const ElementaryStream& stream : map.Streams) Wanted[stream.Pid] = 1;
  Wanted[kPidPat] = 0;
  Wanted[kPidSdt] = 0;
  Wanted[pid] = 0;
}

void ProgrammeFilter::OnSdt(const uint8_t* section, size_t length) {
  ServiceTable table;
  if (!ParseSdt(section, length, &table)) return;
  if (!ServiceName.empty()) {
    // The service may be renumbered; its name decides.
    const ServiceEntry* named = FindServiceByName(table.Services, ServiceName);
    if (named != nullptr && static_cast<int32_t>(named->ServiceId) != Number) {
      Number = named->ServiceId;
      Wanted.assign(kPidCount, 0);
      PmtPid = -1;
      PmtAssembler.reset();
      FollowPmtPid();
    }
  }
  const ServiceEntry* service = nullptr;
  for (const ServiceEntry& entry : table.Services) {
    if (static_cast<int32_t>(entry.ServiceId) == Number) service = &entry;
  }
  if (service == nullptr) return;
  // The header as it came (transport stream, version, original network),
  // as the only section, with the one service's entry unchanged.
  if (11 + service->EntryLength + 4 > kMaxTableSection) return;
  std::vector<uint8_t> sdt(11 + service->EntryLength);
  memcpy(sdt.data(), section, 11);
  sdt[6] = 0;  // section_number
  sdt[7] = 0;  // last_section_number
  memcpy(sdt.data() + 11, section + service->EntryOffset, service->EntryLength);
  SealSection(&sdt);
  Emit(kPidSdt, &SdtCounter, sdt);
}

// The section in packets of its own: the first starts the unit (pointer
// field 0), the last is stuffed with 0xFF.
void ProgrammeFilter::Emit(uint16_t pid, unsigned* counter, const std::vector<uint8_t>& section) {
  size_t sent = 0;
  while (sent < section.size() && OutPackets < kMaxOutPackets) {
    uint8_t* packet = Out + OutPackets * kTsPacketSize;
    const bool first = sent == 0;
    packet[0] = kTsSyncByte;
    packet[1] = static_cast<uint8_t>((first ? 0x40u : 0u) | (pid >> 8));
    packet[2] = static_cast<uint8_t>(pid);
    packet[3] = static_cast<uint8_t>(0x10u | (*counter & 0x0Fu));
    *counter = (*counter + 1) & 0x0Fu;
    size_t at = 4;
    if (first) packet[at++] = 0;
    const size_t room = kTsPacketSize - at;
    const size_t part = section.size() - sent < room ? section.size() - sent : room;
    memcpy(packet + at, section.data() + sent, part);
    memset(packet + at + part, 0xFF, room - part);
    sent += part;
    ++OutPackets;
  }
}
