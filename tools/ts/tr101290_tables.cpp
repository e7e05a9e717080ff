// The tables: PAT, CAT and PMTs name the PIDs that must come and those
// that may; the service information must come in time where it is carried.
#include <algorithm>

#include "tools/ts/psi_tables.h"
#include "tools/ts/tr101290.h"

namespace {

const double kPsiSeconds = 0.5;

// The service information on its PIDs: the table that times it, how long
// it may stay away, and the tables its PID may carry (ST, 0x72, on all).
struct SiRow {
  double Seconds;
  uint16_t Pid;
  Tr101290 Indicator;
  uint8_t TimedTable;
  uint8_t FirstAllowed, LastAllowed;  // a range of table_ids
  uint8_t OtherAllowed[2];
};

const SiRow kSiRows[4] = {
    {10.0, 0x10, Tr101290::NitError, 0x40, 0x40, 0x41, {0x72, 0x72}},
    {2.0, 0x11, Tr101290::SdtError, 0x42, 0x42, 0x42, {0x46, 0x4A}},
    {2.0, 0x12, Tr101290::EitError, 0x4E, 0x4E, 0x6F, {0x72, 0x72}},
    {30.0, 0x14, Tr101290::TdtError, 0x70, 0x70, 0x70, {0x72, 0x73}},
};

bool Allowed(const SiRow& row, uint8_t table) {
  return (table >= row.FirstAllowed && table <= row.LastAllowed) || table == 0x72 ||
         table == row.OtherAllowed[0] || table == row.OtherAllowed[1];
}

bool LongForm(const uint8_t* section) { return (section[1] & 0x80u) != 0; }

}  // namespace

void Tr101290Monitor::FeedSections(const uint8_t* packet, uint16_t pid) {
  const uint64_t bad = Sections.BadCrc;
  Assemblers[pid]->Feed(packet, this, &Sections);
  for (uint64_t i = bad; i < Sections.BadCrc; ++i) Fire(Tr101290::CrcError);
}

void Tr101290Monitor::OnSection(uint16_t pid, const uint8_t* section, size_t length) {
  const uint8_t table = section[0];
  if (pid == kPidPat) {
    if (table != kTablePat) {
      Fire(Tr101290::PatError);
    } else if (LongForm(section)) {
      Refresh(PatWatch);
      OnPat(section, length);
    }
  } else if (pid == 0x0001) {
    if (table != kTableCat) {
      Fire(Tr101290::CatError);
    } else if (LongForm(section)) {
      OnCat(section, length);
    }
  } else if (Pids[pid].PmtWatch >= 0 && Watches[Pids[pid].PmtWatch].Active) {
    if (table == kTablePmt && LongForm(section)) {
      Refresh(Pids[pid].PmtWatch);
      OnPmt(pid, section, length);
    }
  } else {
    OnServiceTable(pid, table, section, length);
  }
}

void Tr101290Monitor::OnServiceTable(uint16_t pid, uint8_t table, const uint8_t* section,
                                     size_t length) {
  // The TOT is short in form but carries a CRC of its own.
  if (table == 0x73 && Crc32Mpeg(section, length) != 0) {
    Fire(Tr101290::CrcError);
    return;
  }
  for (size_t i = 0; i < 4; ++i) {
    const SiRow& row = kSiRows[i];
    if (row.Pid != pid) continue;
    if (!Allowed(row, table)) {
      Fire(row.Indicator);
    } else if (table == row.TimedTable) {
      Seen(&SiWatches[i], row.Indicator, row.Seconds);
    }
  }
}

void Tr101290Monitor::OnPat(const uint8_t* section, size_t length) {
  // The same programmes sent again change nothing.
  const std::map<uint16_t, uint16_t> before = Tables.PmtPids();
  const int32_t network = Tables.NetworkPid();
  if (!Tables.TakePat(section, length)) return;
  const std::map<uint16_t, uint16_t>& pmts = Tables.PmtPids();
  if (pmts == before && Tables.NetworkPid() == network) return;
  for (auto map = Maps.begin(); map != Maps.end();) {
    const auto named = pmts.find(map->first);
    map = named == pmts.end() || named->second != map->second.Pid ? Maps.erase(map) : ++map;
  }
  Reference();
}

void Tr101290Monitor::OnPmt(uint16_t pid, const uint8_t* section, size_t length) {
  ProgramMap parsed;
  if (!Tables.TakePmt(pid, section, length, &parsed)) return;
  Map map;
  map.Pid = pid;
  map.PcrPid = parsed.PcrPid;
  for (const ElementaryStream& stream : parsed.Streams) map.Streams.push_back(stream.Pid);
  map.Ecms = parsed.EcmPids;
  const auto held = Maps.find(parsed.ProgramNumber);
  if (held != Maps.end() && held->second.PcrPid == map.PcrPid &&
      held->second.Streams == map.Streams && held->second.Ecms == map.Ecms) {
    return;
  }
  Maps[parsed.ProgramNumber] = map;
  Reference();
}

void Tr101290Monitor::OnCat(const uint8_t* section, size_t length) {
  std::vector<uint16_t> emms;
  if (!ParseCat(section, length, &emms)) return;
  HaveCat = true;
  if (emms == Emms) return;
  Emms = emms;
  Reference();
}

// After a table changed: which PIDs are named, which must come (PMTs,
// elementary streams), and which PID's PCRs are the clock.
void Tr101290Monitor::Reference() {
  std::vector<uint8_t> role(kPidCount, 0);  // 1: named, 2: PMT, 4: must come
  for (const auto& [number, pid] : Tables.PmtPids()) role[pid] |= 1 | 2;
  if (Tables.NetworkPid() >= 0) role[static_cast<size_t>(Tables.NetworkPid())] |= 1;
  for (const uint16_t pid : Emms) role[pid] |= 1;
  for (const auto& [number, map] : Maps) {
    if (map.PcrPid != kPidNull) role[map.PcrPid] |= 1;
    for (const uint16_t pid : map.Streams) role[pid] |= 1 | 4;
    for (const uint16_t pid : map.Ecms) role[pid] |= 1;
  }
  for (size_t pid = 0; pid < kPidCount; ++pid) {
    PidState& state = Pids[pid];
    state.Referenced = role[pid] != 0;
    Arm(&state.PmtWatch, Tr101290::PmtError, kPsiSeconds, (role[pid] & 2) != 0);
    Arm(&state.PidWatch, Tr101290::PidError, Settings.PidTimeout, (role[pid] & 4) != 0);
    if ((role[pid] & 2) != 0 && !state.Tables) {
      Assemblers[static_cast<uint16_t>(pid)] = std::make_unique<SectionAssembler>(pid);
      state.Tables = true;
    }
  }
  ChooseClockPid();
}

std::vector<uint16_t> Tr101290Monitor::EcmPids() const {
  std::vector<uint16_t> pids;
  for (const auto& [number, map] : Maps) pids.insert(pids.end(), map.Ecms.begin(), map.Ecms.end());
  std::sort(pids.begin(), pids.end());
  pids.erase(std::unique(pids.begin(), pids.end()), pids.end());
  return pids;
}
