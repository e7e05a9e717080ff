// The host-to-driver code tables, checked row by row and past their ends.
#include <gtest/gtest.h>

#include <stdint.h>

#include "tuning/translation.h"

namespace {

// Compares the translation functions with literal tables of expected results, so a changed row or
// fallback shows up as a mismatch. QAM mode, bandwidth and polarization are looked up by the whole
// input. Modulation and code rate take their index from the low 16 bits of a mode word, while two
// more tables read bit 16 and bits 17-18 of the same word. The tests therefore join each index
// with several upper halves, and the last test runs whole words through all four mode-word
// functions.
struct CodeCase {
  int32_t Input;
  int32_t Expected;
};

// As a mode word this has only bit 31 set, so its low half is index 0, a valid row.
constexpr int32_t kMin = INT32_MIN;
// The low half is 0xFFFF here, an index past the table.
constexpr int32_t kMax = INT32_MAX;

// Codes 0-6 give the input plus 18. 0x10000 and 0x10004 must miss: cut to 16 bits they would give
// 18 and 22.
TEST(TranslationTest, QamModeTableAndFallback) {
  const CodeCase cases[] = {
      {0, 18}, {1, 19}, {2, 20}, {3, 21}, {4, 22}, {5, 23}, {6, 24},
      {7, 0},  {-1, 0}, {kMin, 0}, {kMax, 0}, {0x10000, 0}, {0x10004, 0},
  };
  for (const CodeCase& c : cases) EXPECT_EQ(MapQamMode(c.Input), c.Expected) << c.Input;
}

// 0x10002 would wrongly give 8000 if only the low 16 bits were compared.
TEST(TranslationTest, BandwidthTableAndFallback) {
  const CodeCase cases[] = {
      {0, 6000}, {1, 7000}, {2, 8000}, {3, 0},        {-1, 0},
      {kMin, 0}, {kMax, 0}, {0x10000, 0}, {0x10002, 0}, {6, 0},
  };
  for (const CodeCase& c : cases) EXPECT_EQ(MapBandwidth(c.Input), c.Expected) << c.Input;
}

// The fallback is -1 rather than 0 because 0 is already the answer for input 1.
TEST(TranslationTest, PolarizationIsReversedAndOthersGiveMinusOne) {
  const CodeCase cases[] = {
      {0, 1}, {1, 0}, {2, -1}, {-1, -1}, {kMin, -1}, {kMax, -1}, {0x10000, -1}, {0x10001, -1},
  };
  for (const CodeCase& c : cases) EXPECT_EQ(MapPolarization(c.Input), c.Expected) << c.Input;
}

// Bit patterns for bits 16-31 of the mode word; none of them may change the
// mode index's results.
const uint32_t kHighBitPatterns[] = {0x00000000, 0x00010000, 0x00020000, 0x00040000,
                                     0x00070000, 0x00080000, 0xFFF80000, 0x80000000,
                                     0x7FFF0000, 0xFFFF0000};

// The index must fit in 16 bits, or the OR would disturb the upper half: 0x00020000 and 8 give
// 0x20008. The parts are joined unsigned, and patterns with bit 31 set come out negative.
int32_t ModeWord(uint32_t highBits, uint32_t index) {
  return static_cast<int32_t>(highBits | index);
}

TEST(TranslationTest, ModulationByModeIndexWhateverTheHighBits) {
  // 0x100 has a zero low byte, so it would give 1 instead of 0 if only eight bits were used as the
  // index.
  const CodeCase rows[] = {
      {0, 1},  {1, 6},  {2, 7}, {3, 8},  {4, 12},  {5, 13},     {6, 14},
      {7, 15}, {8, 2},  {9, 9}, {10, 10}, {11, 0}, {0x100, 0}, {0xFFFF, 0},
  };
  for (uint32_t high : kHighBitPatterns) {
    for (const CodeCase& row : rows) {
      const int32_t word = ModeWord(high, static_cast<uint32_t>(row.Input));
      EXPECT_EQ(MapModulation(word), row.Expected) << std::hex << word;
    }
  }
  EXPECT_EQ(MapModulation(kMin), 1);
  EXPECT_EQ(MapModulation(kMax), 0);
  EXPECT_EQ(MapModulation(-1), 0);
}

// The code-rate grid in full: rows are mode indices 0-10, columns FEC 0-10.
const int32_t kCodeRateGrid[11][11] = {
    {1, 2, 3, 5, 7, 0, 0, 0, 0, 0, 0},         // 0
    {10, 1, 3, 2, 5, 0, 0, 0, 0, 0, 0},        // 1
    {2, 3, 3, 5, 8, 0, 0, 0, 0, 0, 0},         // 2
    {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3},         // 3
    {14, 1, 13, 2, 3, 4, 5, 7, 0, 0, 0},       // 4
    {14, 1, 13, 2, 3, 4, 5, 7, 0, 0, 0},       // 5
    {14, 1, 13, 2, 3, 4, 5, 7, 0, 0, 0},       // 6
    {14, 1, 13, 2, 3, 4, 5, 7, 0, 0, 0},       // 7
    {1, 11, 12, 1, 13, 2, 3, 4, 5, 8, 9},      // 8
    {2, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0},         // 9
    {1, 2, 3, 5, 7, 0, 0, 0, 0, 0, 0},         // 10
};

TEST(TranslationTest, CodeRateGridWhateverTheHighBits) {
  for (uint32_t high : kHighBitPatterns) {
    for (uint32_t index = 0; index < 11; ++index) {
      for (int32_t fec = 0; fec < 11; ++fec) {
        // Both parameters are plain integers, so swapped arguments would compile: the mode word
        // comes first, the FEC code second.
        EXPECT_EQ(MapCodeRate(ModeWord(high, index), fec), kCodeRateGrid[index][fec])
            << "high " << std::hex << high << std::dec << " index " << index << " fec " << fec;
      }
    }
  }
}

// Mode index 3 gives 3 for whatever FEC value is passed, even a negative one. For the other
// indices a FEC code outside 0-10 must give 0 and not read outside a row.
TEST(TranslationTest, CodeRateBeyondTheGridIsZeroExceptModeThree) {
  const int32_t otherFec[] = {11, 12, 0xFF, 0xFFFF, 0x10000, kMax, -1, -11, kMin};
  for (uint32_t index = 0; index < 11; ++index) {
    for (int32_t fec : otherFec) {
      EXPECT_EQ(MapCodeRate(static_cast<int32_t>(index), fec), index == 3 ? 3 : 0)
          << "index " << index << " fec " << fec;
    }
  }
  // An index above 10 gives 0 for each FEC code tried, with the upper half clear or fully set.
  const uint32_t otherIndex[] = {11, 12, 0x100, 0x7FFF, 0xFFFF};
  for (uint32_t index : otherIndex) {
    for (int32_t fec = -1; fec < 12; ++fec) {
      EXPECT_EQ(MapCodeRate(static_cast<int32_t>(index), fec), 0) << index << " " << fec;
      EXPECT_EQ(MapCodeRate(ModeWord(0xFFFF0000, index), fec), 0) << index << " " << fec;
    }
  }
}

// The result is 2 when bit 16 is set and 1 when it is clear. 0xFFFEFFFF has every bit set except
// 16, and so gives 1.
TEST(TranslationTest, ModeBit16) {
  const CodeCase cases[] = {
      {0, 1},        {0x10000, 2}, {0x10003, 2}, {0x7FFFF, 2}, {0xFFFF, 1},
      {0x60000, 1},  {kMin, 1},    {kMax, 2},    {-1, 2},
      {static_cast<int32_t>(0xFFFEFFFFu), 1},
  };
  for (const CodeCase& c : cases) {
    EXPECT_EQ(MapModeBit16(c.Input), c.Expected) << std::hex << c.Input;
  }
}

// Read as a two-bit number, bits 17-18 map 0, 1, 2, 3 to 0, 3, 2, 1. 0xFFFBFFFF clears only bit
// 18, which leaves 1 and gives 3.
TEST(TranslationTest, ModeBits17To18) {
  const CodeCase cases[] = {
      {0, 0},       {0x20000, 3}, {0x40000, 2}, {0x60000, 1},
      // Only bits 17 and 18 count.
      {0x1FFFF, 0}, {0x3FFFF, 3}, {0x5FFFF, 2}, {0x7FFFF, 1}, {0x80000, 0},
      {kMin, 0},    {kMax, 1},    {-1, 1},
      {static_cast<int32_t>(0xFFF9FFFFu), 0},
      {static_cast<int32_t>(0xFFFBFFFFu), 3},
  };
  for (const CodeCase& c : cases) {
    EXPECT_EQ(MapModeBits17To18(c.Input), c.Expected) << std::hex << c.Input;
  }
}

// Whole mode words as the host sends them, through all four mode-word tables.
struct ModeWordCase {
  int32_t ModeWord;
  // The FEC code passed in; the expected result of MapCodeRate is Rate.
  int32_t CodeRate;
  int32_t Modulation;
  int32_t Rate;
  int32_t Bit16;
  int32_t Bits17To18;
};

// For 0x20008 with FEC 10, index 8 gives modulation 2 and rate 9, the clear bit 16 gives 1, and
// bit 17 alone gives 3.
TEST(TranslationTest, WholeModeWords) {
  const ModeWordCase cases[] = {
      {0x10003, 0, 8, 3, 2, 0},
      {0x10003, 10, 8, 3, 2, 0},
      {0x10003, -1, 8, 3, 2, 0},
      {0x10003, kMax, 8, 3, 2, 0},
      {0x7FFFF, 0, 0, 0, 2, 1},
      {0x20008, 10, 2, 9, 1, 3},  // index 8, bit 17 only
      {0, -1, 1, 0, 1, 0},
      {3, -1, 8, 3, 1, 0},
      {9, 0, 9, 2, 1, 0},
      {9, 1, 9, 6, 1, 0},
      {9, 2, 9, 0, 1, 0},
      {4, 8, 12, 0, 1, 0},
      {8, 8, 2, 5, 1, 0},
      {0x4000A, 4, 10, 7, 1, 2},
      {kMin, 0, 1, 1, 1, 0},
      {-1, 0, 0, 0, 2, 1},
  };
  for (const ModeWordCase& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.ModeWord << std::dec << " fec " << c.CodeRate);
    EXPECT_EQ(MapModulation(c.ModeWord), c.Modulation);
    EXPECT_EQ(MapCodeRate(c.ModeWord, c.CodeRate), c.Rate);
    EXPECT_EQ(MapModeBit16(c.ModeWord), c.Bit16);
    EXPECT_EQ(MapModeBits17To18(c.ModeWord), c.Bits17To18);
  }
}

}  // namespace
