// The user's guide in the release archive (package/README.txt) lists the
// driver codes the plug-in passes for the satellite mode and fec numbers.
// Those tables are written by hand; here they are read back and compared
// with the translation functions, so that the two cannot drift apart.
#include <gtest/gtest.h>

#include <stdint.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tuning/translation.h"

namespace {

std::vector<std::string> ReadmeLines() {
  std::ifstream file(QUORVEL_SOURCE_DIR "/package/README.txt");
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  return lines;
}

// The index of the first line that contains text, or the line count.
size_t Find(const std::vector<std::string>& lines, const std::string& text) {
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].find(text) != std::string::npos) return i;
  }
  return lines.size();
}

// The line at row; empty past the end, so that a short table fails the
// comparisons instead of ending the test.
std::string LineAt(const std::vector<std::string>& lines, size_t row) {
  return row < lines.size() ? lines[row] : std::string();
}

TEST(ReleaseReadme, ModulationTableMatchesMapModulation) {
  const std::vector<std::string> lines = ReadmeLines();
  size_t row = Find(lines, "mode   driver modulation code");
  ASSERT_LT(row, lines.size()) << "table heading not found";
  for (int32_t mode = 0; mode <= 10; ++mode) {
    const std::string line = LineAt(lines, ++row);
    std::istringstream cells(line);
    int32_t shownMode = -1;
    int32_t shownCode = -1;
    cells >> shownMode >> shownCode;
    EXPECT_EQ(shownMode, mode) << line;
    EXPECT_EQ(shownCode, MapModulation(mode)) << line;
  }
  const std::string last = LineAt(lines, ++row);
  EXPECT_NE(last.find("11 and above: 0"), std::string::npos) << last;
  EXPECT_EQ(MapModulation(11), 0);
}

TEST(ReleaseReadme, CodeRateGridMatchesMapCodeRate) {
  const std::vector<std::string> lines = ReadmeLines();
  size_t row = Find(lines, "mode | fec 0");
  ASSERT_LT(row, lines.size()) << "grid heading not found";
  ++row;  // the rule under the heading
  for (int32_t mode = 0; mode <= 10; ++mode) {
    const std::string line = LineAt(lines, ++row);
    const size_t bar = line.find('|');
    ASSERT_NE(bar, std::string::npos) << line;
    EXPECT_EQ(std::stoi(line.substr(0, bar)), mode) << line;
    std::istringstream cells(line.substr(bar + 1));
    std::vector<std::string> shown;
    for (std::string cell; cells >> cell;) shown.push_back(cell);
    if (mode == 3) {
      // "3 for every fec": the one row that ignores the fec number.
      EXPECT_EQ(shown, (std::vector<std::string>{"3", "for", "every", "fec"})) << line;
      for (int32_t fec : {-1, 0, 4, 10, 11, 1000}) EXPECT_EQ(MapCodeRate(mode, fec), 3) << fec;
      continue;
    }
    ASSERT_EQ(shown.size(), 11u) << line;
    for (int32_t fec = 0; fec <= 10; ++fec) {
      const std::string& cell = shown[static_cast<size_t>(fec)];
      const int32_t code = cell == "-" ? 0 : std::stoi(cell);
      EXPECT_EQ(code, MapCodeRate(mode, fec)) << "mode " << mode << " fec " << fec;
    }
    // "also the code for every fec not shown"
    EXPECT_EQ(MapCodeRate(mode, 11), 0) << mode;
    EXPECT_EQ(MapCodeRate(mode, -1), 0) << mode;
  }
}

}  // namespace
