/*
 * Keeps the sections of one PAT version and derives from them the programme PIDs that PMTs are
 * checked against, so a PMT is refused until a PAT lists its programme.
 */
#include "tools/ts/table_follower.h"

bool TableFollower::TakePat(const uint8_t* section, size_t length, std::vector<PatEntry>* entries,
                            bool* renewed) {
  SectionHeader header;
  std::vector<PatEntry> listed;
  if (!ReadSectionHeader(section, length, &header) || !header.Current ||
      header.TableId != kTablePat || !ParsePat(section, length, &listed)) {
    return false;
  }
  const bool held = HavePat();
  const bool fresh = Pat.Renew(header);
  if (fresh) PatSections.clear();
  if (renewed != nullptr) *renewed = fresh && held;
  PatSections[header.Number] = listed;
  // Rebuilt from all sections held, so a section sent again leaves no stale entries.
  Pids.clear();
  Network = -1;
  for (const auto& [number, sectionEntries] : PatSections) {
    for (const PatEntry& entry : sectionEntries) {
      if (entry.ProgramNumber == 0) {
        if (Network < 0) Network = entry.Pid;
      } else {
        // If sections 0 and 1 both list programme 5, section 0 wins, whichever arrived first.
        Pids.emplace(entry.ProgramNumber, entry.Pid);
      }
    }
  }
  if (entries != nullptr) *entries = std::move(listed);
  return true;
}

bool TableFollower::TakePmt(uint16_t pid, const uint8_t* section, size_t length,
                            ProgramMap* map) const {
  SectionHeader header;
  if (!ReadSectionHeader(section, length, &header) || !header.Current ||
      header.TableId != kTablePmt || !ParsePmt(section, length, map)) {
    return false;
  }
  const auto named = Pids.find(map->ProgramNumber);
  // The caller's map is already filled here, even when the answer is false.
  return named != Pids.end() && named->second == pid;
}
