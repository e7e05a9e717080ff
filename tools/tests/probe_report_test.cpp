// The probe's reading of the plug-in's status lines, its output writer and
// its JSON.
#include <gtest/gtest.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "tools/probe/capture_writer.h"
#include "tools/probe/probe_report.h"
#include "tools/probe/status_figures.h"
#include "tools/ts/stream_generator.h"

namespace {

struct SignalCase {
  const char* Line;
  bool Parsed;
  int32_t Strength;
  int32_t Quality;
  LockState Lock;
};

class SignalLines : public ::testing::TestWithParam<SignalCase> {};

TEST_P(SignalLines, FiguresOnlyFromTheExactForm) {
  SignalFigures figures;
  ParseSignalLine(GetParam().Line, &figures);
  ASSERT_EQ(figures.HaveSignal, GetParam().Parsed) << GetParam().Line;
  if (!GetParam().Parsed) {
    EXPECT_EQ(LockWord(figures.Lock), nullptr);
    return;
  }
  EXPECT_EQ(figures.StrengthPercent, GetParam().Strength);
  EXPECT_EQ(figures.QualityPercent, GetParam().Quality);
  EXPECT_EQ(figures.Lock, GetParam().Lock);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SignalLines,
    ::testing::Values(SignalCase{"80% Quality: 64% LOCKED", true, 80, 64, LockState::Locked},
                      SignalCase{"60% Quality: 5% NO LOCK", true, 60, 5, LockState::NoLock},
                      SignalCase{"-3% Quality: 60% NO SIGNAL", true, -3, 60, LockState::NoSignal},
                      SignalCase{"", false, 0, 0, LockState::Unknown},
                      SignalCase{"80% Quality: 64% LOCKED ", false, 0, 0, LockState::Unknown},
                      SignalCase{"80%Quality: 64% LOCKED", false, 0, 0, LockState::Unknown},
                      SignalCase{" 80% Quality: 64% LOCKED", false, 0, 0, LockState::Unknown},
                      SignalCase{"80% Quality: 64% locked", false, 0, 0, LockState::Unknown},
                      SignalCase{"99999999999% Quality: 1% LOCKED", false, 0, 0,
                                 LockState::Unknown}));

struct MiscCase {
  const char* Line;
  bool Rf;
  bool SnrBer;
  int32_t RfDbm;
  double Snr;
  double Ber;
};

class MiscLines : public ::testing::TestWithParam<MiscCase> {};

TEST_P(MiscLines, FiguresOnlyFromTheExactForm) {
  SignalFigures figures;
  ParseMiscLine(GetParam().Line, &figures);
  EXPECT_EQ(figures.HaveRf, GetParam().Rf) << GetParam().Line;
  ASSERT_EQ(figures.HaveSnrBer, GetParam().SnrBer) << GetParam().Line;
  if (figures.HaveRf) {
    EXPECT_EQ(figures.RfDbm, GetParam().RfDbm);
  }
  if (figures.HaveSnrBer) {
    EXPECT_DOUBLE_EQ(figures.SnrDb, GetParam().Snr);
    EXPECT_DOUBLE_EQ(figures.Ber, GetParam().Ber);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, MiscLines,
    ::testing::Values(MiscCase{"RF:-52dBm SNR:11.4dB BER:0.0000021", true, true, -52, 11.4, 2.1e-6},
                      MiscCase{"SNR: 12.3dB BER: 0.0001000", false, true, 0, 12.3, 1e-4},
                      MiscCase{"", false, false, 0, 0, 0},
                      MiscCase{"RF:-52dBm SNR:nandB BER:0.0000021", false, false, 0, 0, 0},
                      MiscCase{"RF:-52dBm SNR:11.4dB", false, false, 0, 0, 0},
                      MiscCase{"SNR:12.3dB BER:0.0001000", false, false, 0, 0, 0},
                      MiscCase{"SNR: 12.3dB BER: 0.0001000x", false, false, 0, 0, 0}));

TEST(StatusLine, NamesTheFiguresAndKeepsOtherFormsAsTheyAre) {
  const std::string named = FormatStatusLine(1.0, 4760000, 37.98e6, "80% Quality: 64% LOCKED",
                                             "RF:-42dBm SNR:12.8dB BER:0.0000002");
  EXPECT_NE(named.find("| strength 80%, quality 64%, locked | RF -42 dBm, SNR 12.8 dB, BER 2e-07"),
            std::string::npos)
      << named;
  const std::string raw = FormatStatusLine(1.0, 0, 0, "weak", "");
  EXPECT_NE(raw.find("| weak | -"), std::string::npos) << raw;
}

TEST(DescribeFlags, EachRuleInWordsAndUnknownBitsByValue) {
  EXPECT_EQ(DescribeFlags(0x122a7),
            "several tuners, chosen by id, satellite tuner, DiSEqC switch inputs 1-4, second "
            "switch command (inputs 5-6), raw DiSEqC commands, stream selection (multistream / "
            "PLP)");
  EXPECT_EQ(DescribeFlags(0), "none");
  EXPECT_EQ(DescribeFlags(0x10200), "stream selection (multistream / PLP), other bits 0x200");
}

// The writer's file, read back.
std::vector<uint8_t> Written(FILE* file) {
  std::vector<uint8_t> data(static_cast<size_t>(ftell(file)));
  rewind(file);
  EXPECT_EQ(fread(data.data(), 1, data.size(), file), data.size());
  return data;
}

TEST(CaptureWriter, WritesWholePacketsOnlyAndKeepsTheChosenPids) {
  std::vector<uint8_t> stream(3000 * kTsPacketSize);
  StreamGenerator generator(GeneratorSettings{});
  generator.Fill(stream.data(), 3000);
  std::vector<uint8_t> wanted(kPidCount, 0);
  wanted[0x101] = 1;
  wanted[0] = 1;
  FILE* all = tmpfile();
  FILE* some = tmpfile();
  CaptureWriter everything(all, nullptr);
  CaptureWriter chosen(some, wanted.data());
  // Blocks that cut packets, and a tail that is not a whole packet.
  const size_t total = stream.size() - 100;
  for (size_t at = 0; at < total; at += 1001) {
    const size_t length = std::min<size_t>(1001, total - at);
    everything.Write(stream.data() + at, length);
    chosen.Write(stream.data() + at, length);
  }
  EXPECT_TRUE(everything.Finish());
  EXPECT_TRUE(chosen.Finish());
  const std::vector<uint8_t> allData = Written(all);
  ASSERT_EQ(allData.size(), 2999 * kTsPacketSize) << "the incomplete last packet is left out";
  EXPECT_TRUE(std::equal(allData.begin(), allData.end(), stream.begin()));
  std::vector<uint8_t> expected;
  for (size_t packet = 0; packet < 2999; ++packet) {
    const uint8_t* p = stream.data() + packet * kTsPacketSize;
    if (wanted[((p[1] & 0x1Fu) << 8) | p[2]] != 0) expected.insert(expected.end(), p, p + 188);
  }
  EXPECT_FALSE(expected.empty());
  EXPECT_EQ(Written(some), expected);
  fclose(all);
  fclose(some);
}

TEST(CaptureWriter, APacketWithoutTheSyncByteIsNeverWritten) {
  // Three packets of a chosen PID; the middle one has lost its sync byte.
  std::vector<uint8_t> stream(3 * kTsPacketSize, 0xFF);
  for (size_t i = 0; i < 3; ++i) {
    uint8_t* packet = stream.data() + i * kTsPacketSize;
    packet[0] = i == 1 ? 0x00 : kTsSyncByte;
    packet[1] = 0x01;
    packet[2] = 0x01;
    packet[3] = static_cast<uint8_t>(0x10u | i);
  }
  std::vector<uint8_t> wanted(kPidCount, 0);
  wanted[0x101] = 1;
  FILE* file = tmpfile();
  ASSERT_NE(file, nullptr);
  CaptureWriter writer(file, wanted.data());
  writer.Write(stream.data(), stream.size());
  EXPECT_TRUE(writer.Finish());
  // The first and the last packet.
  std::vector<uint8_t> expected = stream;
  expected.erase(expected.begin() + kTsPacketSize, expected.begin() + 2 * kTsPacketSize);
  EXPECT_EQ(Written(file), expected);
  fclose(file);
}

// A reader that fails the first write and would take every later one (0 is
// how a cookie stream's write says it failed).
ssize_t FailFirstWrite(void* cookie, const char*, size_t size) {
  int* calls = static_cast<int*>(cookie);
  return ++*calls == 1 ? 0 : static_cast<ssize_t>(size);
}

TEST(CaptureWriter, AFailedWriteIsCountedNotRetried) {
  int calls = 0;
  FILE* file = fopencookie(&calls, "w", cookie_io_functions_t{nullptr, FailFirstWrite, nullptr,
                                                              nullptr});
  ASSERT_NE(file, nullptr);
  setvbuf(file, nullptr, _IONBF, 0);
  CaptureWriter writer(file, nullptr);
  // Two buffers' worth: the second would go through if it were tried.
  std::vector<uint8_t> block(CaptureWriter::kBufferPackets * kTsPacketSize * 2, kTsSyncByte);
  writer.Write(block.data(), block.size());
  EXPECT_TRUE(writer.Failed());
  EXPECT_FALSE(writer.Finish());
  EXPECT_EQ(writer.UnwrittenBytes(), block.size());
  EXPECT_EQ(calls, 1);
  fclose(file);
}

TEST(JsonSummary, TextsAreEscapedAndMissingFiguresAreNull) {
  RunFacts facts;
  facts.Source = "A \"quoted\" \\ name\n\xe9";
  facts.ExitStatus = 4;
  facts.Result = "no device";
  StatusSample sample;
  facts.Samples.push_back(sample);
  const std::string json = JsonSummary(facts);
  EXPECT_NE(json.find("\"source\":\"A \\\"quoted\\\" \\\\ name\\u000a\\u00e9\""),
            std::string::npos)
      << json;
  EXPECT_NE(json.find("\"device\":null"), std::string::npos) << json;
  EXPECT_NE(json.find("\"strength_percent\":null"), std::string::npos) << json;
  EXPECT_NE(json.find("\"lock\":null"), std::string::npos) << json;
  EXPECT_NE(json.find("\"result\":\"FAILED\""), std::string::npos) << json;
  EXPECT_EQ(json.find("\"bytes\""), std::string::npos) << "no capture, no stream figures";
}

}  // namespace
