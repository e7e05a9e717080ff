// The rules every reader of the tables follows, pinned once on the one
// follower they share: which PAT applies, what a new version does, and
// which PMT counts.
#include "tools/ts/table_follower.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "tools/tests/psi_builders.h"

namespace {

// The PAT's second section (section_number 1 of 1), with its CRC again.
Bytes SecondSection(Bytes section) {
  section[6] = 1;
  section[7] = 1;
  // Cuts off the old CRC's four bytes, which no longer match the changed header, before the
  // section is sealed again.
  section.resize(section.size() - 4);
  SealSection(&section);
  return section;
}

// Another transport stream's PAT, of the same version.
Bytes OtherStream(Bytes section) {
  // Byte 4 is the low byte of the transport_stream_id; the version in byte 5 stays, so only the id
  // tells this PAT from the first.
  section[4] = 8;
  section.resize(section.size() - 4);
  SealSection(&section);
  return section;
}

TEST(TableFollowerTest, OnlyTheCurrentPatAppliesAndANewVersionReplacesIt) {
  const Bytes first = PatSection(0, {{1, 0x100}, {2, 0x200}});
  // Pmts is the whole map expected at the end, so a programme left over from a replaced PAT fails
  // the row. Network is -1 while no PAT lists programme 0; the row with {0, 0x10} expects that PID
  // here and not among the PMTs.
  const struct {
    const char* Name;
    std::vector<Bytes> Pats;  // after `first`
    std::map<uint16_t, uint16_t> Pmts;
    int32_t Network;
  } rows[] = {
      {"one PAT", {}, {{1, 0x100}, {2, 0x200}}, -1},
      {"the next version announced", {PatSection(1, {{3, 0x300}}, false)}, {{1, 0x100}, {2, 0x200}}, -1},
      {"a new version, of one section where there were two",
       {SecondSection(PatSection(0, {{4, 0x400}})), PatSection(1, {{3, 0x300}, {0, 0x10}})},
       {{3, 0x300}},
       0x10},
      {"the same version again", {PatSection(0, {{1, 0x100}, {2, 0x200}})}, {{1, 0x100}, {2, 0x200}}, -1},
      {"a second section adds up", {SecondSection(PatSection(0, {{4, 0x400}}))},
       {{1, 0x100}, {2, 0x200}, {4, 0x400}}, -1},
      {"another transport stream", {OtherStream(PatSection(0, {{5, 0x500}}))}, {{5, 0x500}}, -1},
      {"another table on PID 0", {PmtSection(1, 0, 0x101, {})}, {{1, 0x100}, {2, 0x200}}, -1},
  };
  for (const auto& row : rows) {
    TableFollower follower;
    ASSERT_TRUE(follower.TakePat(first.data(), first.size())) << row.Name;
    // The result is not checked, as some rows feed sections that must not apply; what counts is
    // the state they leave.
    for (const Bytes& pat : row.Pats) follower.TakePat(pat.data(), pat.size());
    EXPECT_EQ(follower.PmtPids(), row.Pmts) << row.Name;
    EXPECT_EQ(follower.NetworkPid(), row.Network) << row.Name;
  }
}

TEST(TableFollowerTest, APmtCountsOnlyFromThePidThePatGivesItsProgramme) {
  TableFollower follower;
  const Bytes pat = PatSection(0, {{1, 0x100}, {2, 0x200}});
  ProgramMap before;
  const Bytes one = PmtSection(1, 0, 0x101, {{0x1B, 0x101, {}}});
  // The same section counts in the first row below, so here it is the lack of a PAT that turns it
  // down.
  EXPECT_FALSE(follower.TakePmt(0x100, one.data(), one.size(), &before)) << "before any PAT";
  ASSERT_TRUE(follower.TakePat(pat.data(), pat.size()));
  // The two bodies written out by hand are alike: PCR PID 0x101 behind three reserved bits (0xE1,
  // 0x01), then an empty programme info (0xF0, 0x00). What rules them out is the false at the end
  // of one and the table id 0x03 of the other.
  const struct {
    const char* Name;
    uint16_t Pid;
    Bytes Section;
    bool Counts;
  } rows[] = {
      {"on its PID", 0x100, one, true},
      {"on another programme's PID", 0x200, one, false},
      {"of a programme the PAT does not list", 0x300, PmtSection(3, 0, 0x301, {}), false},
      {"not yet current", 0x100, MakeSection(0x02, 1, 1, {0xE1, 0x01, 0xF0, 0x00}, false), false},
      {"another table on its PID", 0x100, MakeSection(0x03, 1, 0, {0xE1, 0x01, 0xF0, 0x00}), false},
  };
  // One follower serves all rows in turn, so the refusals are tested after a PMT has already
  // counted.
  for (const auto& row : rows) {
    ProgramMap map;
    EXPECT_EQ(follower.TakePmt(row.Pid, row.Section.data(), row.Section.size(), &map), row.Counts)
        << row.Name;
    if (row.Counts) {
      EXPECT_EQ(map.PcrPid, 0x101) << row.Name;
    }
  }
}

}  // namespace
