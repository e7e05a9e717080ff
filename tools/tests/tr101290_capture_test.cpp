// The TR 101 290 monitor of a capture across a re-tune: the outage is the
// re-tune's, so nothing is measured across the seam; the counts of both
// stretches add up.
#include "tools/probe/run/tr101290_capture.h"

#include <gtest/gtest.h>

#include <vector>

#include "tools/ts/stream_generator.h"

namespace {

const uint64_t kBitRate = 1000000;
const double kPacketSeconds = static_cast<double>(kTsPacketSize) * 8.0 / kBitRate;

void Ignore(void*, const uint8_t*) {}

uint64_t AllCounts(const Tr101290Results& results) {
  uint64_t count = 0;
  for (const Tr101290Tally& tally : results.Tallies) count += tally.Count;
  return count;
}

// 2 s of a clean stream, 3 s of it lost while the tuner had no signal,
// 2 s more; with or without a seam at the outage.
Tr101290Results AcrossAnOutage(bool seam) {
  GeneratorSettings settings;
  settings.BitRate = kBitRate;
  StreamGenerator generator(settings);
  const size_t stretch = static_cast<size_t>(2 / kPacketSeconds);
  const size_t lost = static_cast<size_t>(3 / kPacketSeconds);
  std::vector<uint8_t> stream((2 * stretch + lost) * kTsPacketSize);
  generator.Fill(stream.data(), 2 * stretch + lost);
  Tr101290Capture capture(Tr101290Settings(), Ignore, nullptr);
  for (size_t i = 0; i < 2 * stretch + lost; ++i) {
    if (i >= stretch && i < stretch + lost) continue;
    if (i == stretch + lost && seam) capture.Seam();
    Tr101290Capture::Watch(&capture, stream.data() + i * kTsPacketSize, i * kPacketSeconds);
  }
  return capture.Finish();
}

TEST(Tr101290CaptureTest, NothingIsMeasuredAcrossASeam) {
  const Tr101290Results results = AcrossAnOutage(true);
  EXPECT_EQ(AllCounts(results), 0u);
  // Both stretches were measured: the PAT's interval is the stream's own.
  const Tr101290Tally& pat = results.Tallies[static_cast<size_t>(Tr101290::PatError)];
  EXPECT_GT(pat.LongestSeconds, 0);
  EXPECT_LT(pat.LongestSeconds, 0.5);
}

TEST(Tr101290CaptureTest, WithoutASeamTheOutageIsMeasured) {
  const Tr101290Results results = AcrossAnOutage(false);
  // The PCRs jump over the outage.
  EXPECT_EQ(results.Tallies[static_cast<size_t>(Tr101290::PcrDiscontinuityIndicatorError)].Count,
            1u);
}

TEST(Tr101290CaptureTest, TheStretchesAddUp) {
  Tr101290Results earlier;
  Tr101290Results later;
  Tr101290Tally& before = earlier.Tallies[static_cast<size_t>(Tr101290::PatError)];
  before = {2, 1.5, 2.5, 0.9};
  Tr101290Tally& after = later.Tallies[static_cast<size_t>(Tr101290::PatError)];
  after = {3, 10.0, 12.0, 0.7};
  earlier.Tallies[static_cast<size_t>(Tr101290::PmtError)] = {1, 4.0, 4.0, 0.6};
  earlier.EmmPids = {0x30, 0x20};
  later.EmmPids = {0x20, 0x40};
  earlier.Scrambled.push_back({0x101, 10, true});
  later.Scrambled.push_back({0x101, 5, true});
  earlier.Scrambled.push_back({0x102, 7, true});
  MergeTr101290Results(earlier, &later);
  const Tr101290Tally& pat = later.Tallies[static_cast<size_t>(Tr101290::PatError)];
  EXPECT_EQ(pat.Count, 5u);
  EXPECT_EQ(pat.FirstSeconds, 1.5);
  EXPECT_EQ(pat.LastSeconds, 12.0);
  EXPECT_EQ(pat.LongestSeconds, 0.9);
  const Tr101290Tally& pmt = later.Tallies[static_cast<size_t>(Tr101290::PmtError)];
  EXPECT_EQ(pmt.Count, 1u);
  EXPECT_EQ(pmt.LastSeconds, 4.0);
  EXPECT_EQ(later.EmmPids, (std::vector<uint16_t>{0x20, 0x30, 0x40}));
  ASSERT_EQ(later.Scrambled.size(), 2u);
  EXPECT_EQ(later.Scrambled[0].Packets, 15u);
  EXPECT_TRUE(later.Scrambled[0].ScrambledNow);
  EXPECT_FALSE(later.Scrambled[1].ScrambledNow);
}

}  // namespace
