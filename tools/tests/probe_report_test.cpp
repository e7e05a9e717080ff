// The probe's reading of the plug-in's status lines, its output writer and
// its JSON.
#include <errno.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <limits>
#include <string>
#include <vector>

#include "tools/probe/helper/capture_writer.h"
#include "tools/probe/helper/status_figures.h"
#include "tools/probe/report/probe_json.h"
#include "tools/probe/report/probe_plot.h"
#include "tools/probe/report/probe_report.h"
#include "tools/probe/report/whole_file.h"
#include "tools/probe/report/status_line.h"
#include "tools/ts/stream_generator.h"

namespace {

// Checks the probe's text handling and file output by feeding in fixed input and comparing the
// exact text, bytes or coordinates that come out. Tables of rows drive the parameterised suites
// for the signal line, the SNR and BER line, the width limit and the event wording, so a failing
// row is reported on its own. The file tests write to a temporary stream or a folder under /tmp
// and read the result back. The plot tests look up an element in the SVG text and compare its
// coordinates with values worked out from the time axis. Tests that expect times of day hold a
// UtcZone while they run, because that text depends on the process's TZ.
struct SignalCase {
  const char* Line;
  bool Parsed;
  int32_t Strength;
  int32_t Quality;
  LockState Lock;
};

class SignalLines : public ::testing::TestWithParam<SignalCase> {};

// The parser's verdict is read from HaveSignal in the figures, which start out fresh for every
// row. The check on it is an ASSERT because the figures mean nothing when the verdict is wrong.
TEST_P(SignalLines, FiguresOnlyFromTheExactForm) {
  SignalFigures figures;
  ParseSignalLine(GetParam().Line, &figures);
  ASSERT_EQ(figures.HaveSignal, GetParam().Parsed) << GetParam().Line;
  // A rejected line must leave the lock state without a word, which is how the rest of the probe
  // can tell it from a real state. The row's own strength, quality and lock are not compared here;
  // they only fill the struct.
  if (!GetParam().Parsed) {
    EXPECT_EQ(LockWord(figures.Lock), nullptr);
    return;
  }
  EXPECT_EQ(figures.StrengthPercent, GetParam().Strength);
  EXPECT_EQ(figures.QualityPercent, GetParam().Quality);
  EXPECT_EQ(figures.Lock, GetParam().Lock);
}

// The rejected rows each differ from an accepted one in a single detail: a space at the end or the
// start, a missing space after the percent sign, lower case. The value 99999999999 does not fit an
// int32_t (at most 2147483647) and must make the whole line fail rather than wrap. The figures are
// not held to 0 to 100: -3 is accepted as it stands.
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

// The RF level has a flag apart from the one for SNR and BER, because a line may carry the last
// two without the first. A number in a row counts only where its flag is true.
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
  // The comparison hangs on what the parser reported, not on the row. A wrong flag has already
  // failed above, so skipping the figure here hides nothing.
  if (figures.HaveRf) {
    EXPECT_EQ(figures.RfDbm, GetParam().RfDbm);
  }
  if (figures.HaveSnrBer) {
    EXPECT_DOUBLE_EQ(figures.SnrDb, GetParam().Snr);
    EXPECT_DOUBLE_EQ(figures.Ber, GetParam().Ber);
  }
}

// Two spellings are accepted: with an RF figure there is no space after the colons, without one
// there is a space after each. Mixing them fails, as in "SNR:12.3dB BER:0.0001000". A line is
// taken whole or not at all: with "nan" for the SNR, or with no BER, the good RF figure of -52 is
// dropped as well.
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
  // The last argument, 0, means no width limit; the rows of StatusLineWidths pass a real one. BER
  // 0.0000002 is printed in short form as 2e-07.
  const std::string named = FormatStatusLine(1.0, 4760000, 37.98e6, "80% Quality: 64% LOCKED",
                                             "RF:-42dBm SNR:12.8dB BER:0.0000002", 0);
  EXPECT_NE(named.find("| strength 80%, quality 64%, locked | RF -42 dBm, SNR 12.8 dB, BER 2e-07"),
            std::string::npos)
      << named;
  // A signal text that does not parse is shown word for word, so a plug-in with its own wording
  // still tells the user something.
  const std::string raw = FormatStatusLine(1.0, 0, 0, "weak", "", 0);
  EXPECT_NE(raw.find("| weak | -"), std::string::npos) << raw;
}

// The line kept to a terminal's width: the least important figures go
// first, the lock state and the rate stay as long as anything can.
struct WidthCase {
  // Greatest length of the line in characters. It also makes up the test's name, so no two rows
  // may share a value.
  size_t MaxLength;
  const char* Kept;     // a part that is still there
  const char* Dropped;  // null, or a part that went
};

class StatusLineWidths : public ::testing::TestWithParam<WidthCase> {};

TEST_P(StatusLineWidths, FitsByDroppingTheLeastImportantFigures) {
  const std::string line = FormatStatusLine(12.0, 47600000, 37.98e6, "80% Quality: 64% LOCKED",
                                            "RF:-42dBm SNR:12.8dB BER:0.0000002", GetParam().MaxLength);
  EXPECT_LE(line.size(), GetParam().MaxLength) << line;
  EXPECT_NE(line.find(GetParam().Kept), std::string::npos) << line;
  if (GetParam().Dropped != nullptr) {
    EXPECT_EQ(line.find(GetParam().Dropped), std::string::npos) << line;
  }
}

// Going down the rows shows the order of dropping: first BER, then the amount in MB and the RF
// level, then quality, then strength and SNR. At 40 the lock word stands directly after the rate.
// At 20 even time and rate do not fit, since "  12.0 s    37.98 Mbit/s" has 24 characters, so the
// text is cut inside the unit.
INSTANTIATE_TEST_SUITE_P(
    Widths, StatusLineWidths,
    ::testing::Values(WidthCase{200, "RF -42 dBm, SNR 12.8 dB, BER 2e-07", nullptr},
                      WidthCase{100, "locked | RF -42 dBm, SNR 12.8 dB", "BER"},
                      WidthCase{79, "37.98 Mbit/s | strength 80%, quality 64%, locked | SNR 12.8 dB",
                                "MB"},
                      WidthCase{62, "37.98 Mbit/s | strength 80%, locked | SNR 12.8 dB", "quality"},
                      WidthCase{40, "  12.0 s    37.98 Mbit/s | locked", "SNR"},
                      WidthCase{20, "  12.0 s    37.98 M", nullptr}),
    [](const ::testing::TestParamInfo<WidthCase>& info) {
      // GoogleTest takes only letters, digits and underscores in these names and wants them
      // unique; the row for 79 becomes Columns79.
      return "Columns" + std::to_string(info.param.MaxLength);
    });

// One million is the first value in Mbit/s, with two decimals where kbit/s has one. The second
// argument is the least width of the number without its unit: 0.0 at width 8 gets five spaces in
// front, which keeps columns aligned.
TEST(StatusLine, RatesBelowOneMegabitInKilobits) {
  EXPECT_EQ(FormatBitRate(950000, 0), "950.0 kbit/s");
  EXPECT_EQ(FormatBitRate(1000000, 0), "1.00 Mbit/s");
  EXPECT_EQ(FormatBitRate(0, 8), "     0.0 kbit/s");
}

TEST(WholeFile, AWriteErrorIsKeptWithTheSystemsReason) {
  WholeFile full;
  // On Linux /dev/full opens normally and answers writes with ENOSPC, which stands in for a full
  // disk. Systems without the device skip the test.
  if (!full.Create("/dev/full")) GTEST_SKIP() << "no /dev/full";
  // More than a buffer's worth: a JSON file cut short by a full disk.
  full.Write(std::string(70000, 'x') + "\n");
  // A further write after the failed one must not wipe out the error: Close still returns false
  // and the first reason is still there.
  full.Write("{}\n");
  EXPECT_FALSE(full.Close());
  EXPECT_STREQ(full.Reason(), "No space left on device");
  WholeFile missing;
  // When Create itself fails, the reason can be read at once, with no Close in between.
  EXPECT_FALSE(missing.Create("/nonexistent-folder/run.json"));
  EXPECT_STREQ(missing.Reason(), "No such file or directory");
}

// One escaper: quotes, backslashes and control bytes always; bytes from
// 0x80 up as Latin-1 characters, or left as they are in UTF-8 text.
TEST(Json, OneEscaperWithTheHighByteRule) {
  const std::string text = "a\"b\\c\x01\x7f\xc3\xa9";
  EXPECT_EQ(JsonQuoted(text, HighBytes::Latin1), "\"a\\\"b\\\\c\\u0001\\u007f\\u00c3\\u00a9\"");
  EXPECT_EQ(JsonQuoted(text, HighBytes::Utf8), "\"a\\\"b\\\\c\\u0001\\u007f\xc3\xa9\"");
  EXPECT_EQ(JsonOptionalText("", HighBytes::Utf8), "null");
  // JSON has no way to write infinity, so a number that is not finite becomes null and the
  // document stays readable.
  EXPECT_EQ(JsonNumber(std::numeric_limits<double>::infinity()), "null");
  JsonObject inner;
  // The largest 64-bit value, 2^64 - 1. Passing it through a double on the way would change its
  // last digits.
  inner.Add("n", JsonUnsigned(18446744073709551615ull));
  JsonList list;
  // A list takes finished JSON text and adds no quotes, which is how an object can be nested in
  // it.
  list.Add(inner.Text());
  list.Add(JsonSigned(-2));
  JsonObject outer;
  outer.Add("list", list.Text());
  // AddFields puts the fields of another object side by side with the outer ones, without braces
  // of their own. The empty object added next must leave no stray comma behind.
  outer.AddFields(inner);
  outer.AddFields(JsonObject{});
  EXPECT_EQ(outer.Text(), "{\"list\":[{\"n\":18446744073709551615},-2],\"n\":18446744073709551615}");
  EXPECT_EQ(JsonList{}.Text(), "[]");
}

// The text of a file, or "(none)" when it is not there.
std::string FileText(const std::string& path) {
  FILE* file = fopen(path.c_str(), "r");
  // Any failure to open ends up here, not only a missing file, so a file without read permission
  // would also read as "(none)".
  if (file == nullptr) return "(none)";
  std::string text;
  char buffer[256];
  size_t got = 0;
  while ((got = fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
  fclose(file);
  return text;
}

// A report file appears under its name whole, at its close: until then an
// older file of that name stays as it was, and nothing else is left over.
TEST(WholeFile, AppearsWholeAtItsClose) {
  // mkdtemp writes the chosen name over the six X's, so this has to be a writable array and not a
  // pointer to a literal.
  char folder[] = "/tmp/report-file-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string path = std::string(folder) + "/run.json";
  FILE* old = fopen(path.c_str(), "w");
  ASSERT_NE(old, nullptr);
  fputs("old\n", old);
  fclose(old);
  {
    WholeFile json;
    ASSERT_TRUE(json.Create(path));
    json.Write("{\"a\":1}\n");
    // The new text has been handed over but not closed, so a reader must still find the old
    // contents. Only the Close below puts the new file in place.
    EXPECT_EQ(FileText(path), "old\n");
    EXPECT_TRUE(json.Close());
  }
  EXPECT_EQ(FileText(path), "{\"a\":1}\n");
  EXPECT_EQ(FileText(path + ".tmp"), "(none)");
  // A live file (JSON lines) has its name from its first line on, not before.
  const std::string lines = std::string(folder) + "/lines.json";
  WholeFile live;
  // The second argument asks for a live file. Its line must be readable right after Write, without
  // waiting for Close, so that another program can follow the run.
  ASSERT_TRUE(live.Create(lines, true));
  EXPECT_EQ(FileText(lines), "(none)");
  live.Write("{}\n");
  EXPECT_EQ(FileText(lines), "{}\n");
  EXPECT_TRUE(live.Close());
  EXPECT_EQ(FileText(lines + ".tmp"), "(none)");
  // A folder in the way is refused at once, with the system's reason.
  WholeFile folderFile;
  // The refusal has to come from Create and not from Close, or a whole run would be recorded
  // before the user learned that the name cannot be used.
  EXPECT_FALSE(folderFile.Create(folder));
  EXPECT_STREQ(folderFile.Reason(), "Is a directory");
  // rmdir removes only an empty folder, so both files have to go first.
  remove(path.c_str());
  remove(lines.c_str());
  rmdir(folder);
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
  // The position after the last write is taken as the file's length, so nothing may move it back
  // between writing and this call. The rewind also flushes what stdio still holds and allows the
  // change from writing to reading.
  std::vector<uint8_t> data(static_cast<size_t>(ftell(file)));
  rewind(file);
  EXPECT_EQ(fread(data.data(), 1, data.size(), file), data.size());
  return data;
}

TEST(CaptureWriter, WritesWholePacketsOnlyAndKeepsTheChosenPids) {
  std::vector<uint8_t> stream(3000 * kTsPacketSize);
  StreamGenerator generator(GeneratorSettings{});
  generator.Fill(stream.data(), 3000);
  // One byte for every PID, indexed by the PID itself; a value other than 0 keeps its packets. A
  // null pointer in place of this table keeps everything.
  std::vector<uint8_t> wanted(kPidCount, 0);
  wanted[0x101] = 1;
  wanted[0] = 1;
  FILE* all = tmpfile();
  FILE* some = tmpfile();
  CaptureWriter everything(all, nullptr);
  CaptureWriter chosen(some, wanted.data());
  // Blocks that cut packets, and a tail that is not a whole packet.
  const size_t total = stream.size() - 100;
  // 1001 bytes are five packets and 61 bytes, so the cut falls at a different place in the packet
  // from one block to the next. The writer has to join the pieces across calls.
  for (size_t at = 0; at < total; at += 1001) {
    const size_t length = std::min<size_t>(1001, total - at);
    everything.Write(stream.data() + at, length);
    chosen.Write(stream.data() + at, length);
  }
  // Finish comes before the contents are read back, because the writer gathers packets in a buffer
  // of its own. An incomplete tail is no error: the result is still true.
  EXPECT_TRUE(everything.Finish());
  EXPECT_TRUE(chosen.Finish());
  const std::vector<uint8_t> allData = Written(all);
  ASSERT_EQ(allData.size(), 2999 * kTsPacketSize) << "the incomplete last packet is left out";
  EXPECT_TRUE(std::equal(allData.begin(), allData.end(), stream.begin()));
  std::vector<uint8_t> expected;
  for (size_t packet = 0; packet < 2999; ++packet) {
    const uint8_t* p = stream.data() + packet * kTsPacketSize;
    // The PID is the low five bits of byte 1 followed by byte 2; the upper three bits are flags.
    // Bytes 0x41 0x01 therefore give 0x101.
    if (wanted[((p[1] & 0x1Fu) << 8) | p[2]] != 0) expected.insert(expected.end(), p, p + 188);
  }
  // Without this the comparison below could pass with nothing on either side, if the generated
  // stream held neither chosen PID.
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
    // The damaged packet keeps the chosen PID in the bytes after this one, so only the missing
    // sync byte can be what keeps it out.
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
  // Takes out bytes 188 to 375, the middle packet, from a copy of the input.
  expected.erase(expected.begin() + kTsPacketSize, expected.begin() + 2 * kTsPacketSize);
  EXPECT_EQ(Written(file), expected);
  fclose(file);
}

// A reader that fails the first write and would take every later one (0 is
// how a cookie stream's write says it failed).
ssize_t FailFirstWrite(void* cookie, const char*, size_t size) {
  // The counter belongs to the test, which can therefore see how many writes reached the stream.
  int* calls = static_cast<int*>(cookie);
  return ++*calls == 1 ? 0 : static_cast<ssize_t>(size);
}

TEST(CaptureWriter, AFailedWriteIsCountedNotRetried) {
  int calls = 0;
  FILE* file = fopencookie(&calls, "w", cookie_io_functions_t{nullptr, FailFirstWrite, nullptr,
                                                              nullptr});
  ASSERT_NE(file, nullptr);
  // Without stdio's own buffer a write reaches FailFirstWrite at once. With one, the failure could
  // show up only at a later flush, and the number of calls would no longer match the writer's
  // attempts.
  setvbuf(file, nullptr, _IONBF, 0);
  CaptureWriter writer(file, nullptr);
  // Two buffers' worth: the second would go through if it were tried.
  std::vector<uint8_t> block(CaptureWriter::kBufferPackets * kTsPacketSize * 2, kTsSyncByte);
  writer.Write(block.data(), block.size());
  EXPECT_TRUE(writer.Failed());
  EXPECT_FALSE(writer.Finish());
  // Both buffers count as unwritten: the one whose write failed and the one that was not tried.
  // The single call checked next shows that a recording with a hole in it is not continued.
  EXPECT_EQ(writer.UnwrittenBytes(), block.size());
  EXPECT_EQ(calls, 1);
  fclose(file);
}

// One sample of a short capture: its value across the whole time axis, and
// the 100 % grid line inside the frame rather than on it.
TEST(Plot, OneSampleIsDrawnAndTheTopLineIsInsideTheFrame) {
  StatusSample sample;
  sample.ElapsedSeconds = 0.4;
  sample.BitsPerSecond = 20e6;
  sample.Signal.HaveSignal = true;
  sample.Signal.StrengthPercent = 100;
  sample.Signal.QualityPercent = 100;
  sample.Signal.Lock = LockState::Locked;
  FILE* file = tmpfile();
  ASSERT_NE(file, nullptr);
  ASSERT_TRUE(WritePlot(file, {sample}, PlotMarks{}, "one"));
  const std::vector<uint8_t> data = Written(file);
  fclose(file);
  const std::string svg(data.begin(), data.end());
  const size_t strength = svg.find("id=\"strength\"");
  ASSERT_NE(strength, std::string::npos);
  // Searching from the id onwards finds the curve's own points and not those of an element drawn
  // earlier.
  const size_t points = svg.find("points=\"", strength);
  ASSERT_NE(points, std::string::npos);
  // A reading holds from its sample on: from x 374 (0.4 s of the axis's
  // 1 s) to x 830 (the axis's end), below the lower panel's top edge (y
  // 290), inside the panel.
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  ASSERT_EQ(sscanf(svg.c_str() + points, "points=\"%f,%f %f,%f\"", &x0, &y0, &x1, &y1), 4);
  // The plot area runs from x 70 to x 830, 760 wide, so 0.4 s of 1 s lies at 70 + 760 * 0.4 = 374.
  EXPECT_FLOAT_EQ(x0, 374);
  EXPECT_FLOAT_EQ(x1, 830);
  EXPECT_FLOAT_EQ(y0, y1);
  EXPECT_GT(y0, 292) << "the 100 % line lies on the frame";
  // A rate is measured over the interval before its sample: 0 to 0.4 s.
  const size_t rate = svg.find("points=\"", svg.find("id=\"bitrate\""));
  ASSERT_EQ(sscanf(svg.c_str() + rate, "points=\"%f,%f %f,%f\"", &x0, &y0, &x1, &y1), 4);
  // The rate's line ends where the strength's begins: it covers the time from the left edge at 0 s
  // up to the sample at 374.
  EXPECT_FLOAT_EQ(x0, 70);
  EXPECT_FLOAT_EQ(x1, 374);
}

// The lock band begins at the sample that saw the change, where the lock
// events are placed: lost at 2 s, back at 4 s (of a 5 s axis).
TEST(Plot, TheLockBandChangesAtTheSampleThatSawIt) {
  std::vector<StatusSample> samples;
  const LockState states[] = {LockState::Locked, LockState::NoLock, LockState::NoLock,
                              LockState::Locked, LockState::Locked};
  for (int i = 0; i < 5; ++i) {
    StatusSample sample;
    // The samples lie at 1, 2, 3, 4 and 5 s, so states[1] is the loss seen at 2 s and states[3]
    // the return seen at 4 s.
    sample.ElapsedSeconds = i + 1;
    sample.Signal.Lock = states[i];
    samples.push_back(sample);
  }
  FILE* file = tmpfile();
  ASSERT_NE(file, nullptr);
  ASSERT_TRUE(WritePlot(file, samples, PlotMarks{}, "lock"));
  const std::vector<uint8_t> data = Written(file);
  fclose(file);
  const std::string svg(data.begin(), data.end());
  // No lock: from x 70 + 760 * 2 / 5 = 374 to x 70 + 760 * 4 / 5 = 678.
  const size_t band = svg.find("fill=\"#fde8c8\" shape-rendering");
  ASSERT_NE(band, std::string::npos);
  // The fill colour stands late in the element, so the search goes back to the start of the same
  // rect to read its position and width.
  const size_t start = svg.rfind("<rect", band);
  float x = 0, y = 0, width = 0;
  ASSERT_EQ(sscanf(svg.c_str() + start, "<rect x=\"%f\" y=\"%f\" width=\"%f\"", &x, &y, &width),
            3);
  EXPECT_FLOAT_EQ(x, 374);
  EXPECT_FLOAT_EQ(x + width, 678);
}

// The data gaps hatched over both panels, the events marked with their
// words; a gap at the stop, after the last sample, stretches the time axis.
TEST(Plot, GapsAreHatchedAndEventsMarked) {
  std::vector<StatusSample> samples(4);
  for (size_t i = 0; i < samples.size(); ++i) samples[i].ElapsedSeconds = 1.0 + i;
  PlotMarks marks;
  // A gap is its start and its length. The second runs from 3.5 to 4.5 s while the last sample is
  // at 4 s, so the axis must be 4.5 s long for the gap to fit.
  marks.Gaps = {DataGap{1.0, 1.5}, DataGap{3.5, 1.0}};
  CaptureEvent continuity;
  continuity.Seconds = 1.2;
  continuity.Kind = EventKind::StreamFault;
  continuity.Finding = StreamFinding::Continuity;
  continuity.Pid = 0x101;
  continuity.Count = 1;
  // The copy keeps the continuity finding, yet its title must read "lock lost": the Kind decides
  // the words, and the finding counts only for a stream fault.
  CaptureEvent lost = continuity;
  lost.Seconds = 2.0;
  lost.Kind = EventKind::LockLost;
  lost.Pid = kNoPid;
  marks.Events = {continuity, lost};
  FILE* file = tmpfile();
  ASSERT_NE(file, nullptr);
  ASSERT_TRUE(WritePlot(file, samples, marks, "marks"));
  const std::vector<uint8_t> data = Written(file);
  fclose(file);
  const std::string svg(data.begin(), data.end());
  const size_t gaps = svg.find("<g class=\"gaps\">");
  ASSERT_NE(gaps, std::string::npos);
  // Cutting out the group up to its closing tag keeps an equal rect elsewhere in the drawing from
  // satisfying the checks.
  const std::string gapGroup = svg.substr(gaps, svg.find("</g>", gaps) - gaps);
  // Two panels each: from x 70 + 760 * 1.0 / 4.5 for 760 * 1.5 / 4.5, and
  // the last one up to the right edge (x 830).
  EXPECT_NE(gapGroup.find("<rect x=\"238.9\" y=\"50.0\" width=\"253.3\""), std::string::npos)
      << gapGroup;
  EXPECT_NE(gapGroup.find("<rect x=\"238.9\" y=\"290.0\" width=\"253.3\""), std::string::npos);
  EXPECT_NE(gapGroup.find("<rect x=\"661.1\" y=\"50.0\" width=\"168.9\""), std::string::npos);
  const size_t events = svg.find("<g class=\"events\">");
  ASSERT_NE(events, std::string::npos);
  const std::string eventGroup = svg.substr(events, svg.find("</g>", events) - events);
  EXPECT_NE(eventGroup.find("<title>1.20 s: continuity error, PID 0x0101</title>"),
            std::string::npos)
      << eventGroup;
  EXPECT_NE(eventGroup.find("<title>2.00 s: lock lost</title>"), std::string::npos);
}

TEST(JsonSummary, TextsAreEscapedAndMissingFiguresAreNull) {
  RunFacts facts;
  facts.Source = "A \"quoted\" \\ name\n\xe9";
  facts.ExitStatus = 4;
  facts.Result = "no device";
  // A sample with no figures parsed. Its strength and lock must come out as null, since a 0 would
  // look like a measured value.
  StatusSample sample;
  facts.Samples.Add(sample);
  const std::string json = JsonSummary(facts);
  EXPECT_NE(json.find("\"source\":\"A \\\"quoted\\\" \\\\ name\\u000a\\u00e9\""),
            std::string::npos)
      << json;
  EXPECT_NE(json.find("\"device\":null"), std::string::npos) << json;
  EXPECT_NE(json.find("\"strength_percent\":null"), std::string::npos) << json;
  EXPECT_NE(json.find("\"lock\":null"), std::string::npos) << json;
  EXPECT_NE(json.find("\"result\":\"FAILED\""), std::string::npos) << json;
  EXPECT_EQ(json.find("\"bytes\""), std::string::npos) << "no capture, no stream figures";
  EXPECT_NE(json.find("\"stream_id\":null"), std::string::npos) << json;
  EXPECT_NE(json.find("\"warnings\":[]"), std::string::npos) << json;
}

TEST(JsonSummary, TheStreamTheEndAndTheWarnings) {
  RunFacts facts;
  facts.StreamId = 3;
  facts.End = CaptureEnd::ReaderClosed;
  // The quotes inside the first warning check that list entries are escaped one by one, while the
  // quotes around them stay as they are.
  facts.Warnings = {"stream 3 has no effect: \"why\"", "Quorvel_Stop returned 0"};
  const std::string json = JsonSummary(facts);
  EXPECT_NE(json.find("\"stream_id\":3"), std::string::npos) << json;
  EXPECT_NE(json.find("\"end\":\"reader closed\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"warnings\":[\"stream 3 has no effect: \\\"why\\\"\",\"Quorvel_Stop "
                      "returned 0\"]"),
            std::string::npos)
      << json;
}

// Local time as UTC while a test runs, so that times of day are known.
class UtcZone {
 public:
  // The old value is copied before setenv, which may make the pointer from getenv invalid. tzset
  // then has the C library read TZ again.
  UtcZone() {
    const char* old = getenv("TZ");
    Had = old != nullptr;
    if (Had) Saved = old;
    setenv("TZ", "UTC0", 1);
    tzset();
  }
  // Puts back the former state, so that tests running later see the zone they started with. A TZ
  // that was not set is removed again, because an empty TZ is not the same as none.
  ~UtcZone() {
    if (Had) {
      setenv("TZ", Saved.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  bool Had = false;
  std::string Saved;
};

CaptureEvent Event(double seconds, EventKind kind, int32_t pid, uint64_t count, double length) {
  CaptureEvent event;
  event.Seconds = seconds;
  event.Kind = kind;
  event.Pid = pid;
  event.Count = count;
  event.Length = length;
  return event;
}

// The type of the second argument picks between the two functions: a StreamFinding comes here and
// goes through StreamEvent, the probe's own builder, while an EventKind fills the fields directly.
CaptureEvent Event(double seconds, StreamFinding finding, int32_t pid, uint64_t count) {
  return StreamEvent(seconds, finding, pid, count);
}

CaptureEvent FileEvent(EventKind kind, uint64_t count, const char* name, int32_t error = 0) {
  CaptureEvent event = Event(1, kind, kNoPid, count, 0);
  // snprintf cuts a name that is too long for the fixed array and still ends it with a zero byte.
  snprintf(event.File, sizeof event.File, "%s", name);
  event.Error = error;
  return event;
}

struct EventText {
  CaptureEvent Event;
  const char* Text;
};

class EventLines : public ::testing::TestWithParam<EventText> {};

TEST_P(EventLines, SayWhatHappenedWhereAndHowOften) {
  EXPECT_EQ(DescribeEvent(GetParam().Event), GetParam().Text);
}

// A count of 1 is left unsaid, higher ones are added as "3 times". Lost packets and deleted files
// put the number in front instead. For several gaps the length is that of the longest, and "no
// data" gives the event's own time. PIDs are written with four hex digits, so PID 0 is 0x0000.
INSTANTIATE_TEST_SUITE_P(
    Cases, EventLines,
    ::testing::Values(
        EventText{Event(1, StreamFinding::PacketsLost, kNoPid, 1), "1 packet lost"},
        EventText{Event(1, StreamFinding::PacketsLost, kNoPid, 12), "12 packets lost"},
        EventText{Event(1, StreamFinding::Continuity, 0x101, 1), "continuity error, PID 0x0101"},
        EventText{Event(1, StreamFinding::Continuity, kSeveralPids, 3),
                  "continuity error, several PIDs, 3 times"},
        EventText{Event(1, StreamFinding::Duplicate, 0x1FFF, 2),
                  "duplicate packet, PID 0x1fff, 2 times"},
        EventText{Event(1, StreamFinding::SyncLoss, kNoPid, 1), "sync loss"},
        EventText{Event(1, StreamFinding::SyncByteError, 0x101, 2),
                  "sync byte error, PID 0x0101, 2 times"},
        EventText{Event(1, StreamFinding::TransportError, 0, 1), "transport error, PID 0x0000"},
        EventText{Event(1, EventKind::DataGap, kNoPid, 1, 1.25), "data gap of 1.25 s"},
        EventText{Event(1, EventKind::DataGap, kNoPid, 2, 0.75),
                  "data gap of 0.75 s (the longest of them), 2 times"},
        EventText{Event(1.97, EventKind::NoData, kNoPid, 1, 0), "no data since 1.97 s"},
        EventText{Event(1, EventKind::LockLost, kNoPid, 1, 0), "lock lost"},
        EventText{Event(1, EventKind::LockRegained, kNoPid, 1, 0), "locked"},
        EventText{FileEvent(EventKind::FileOpened, 1, "r-20250307T140307Z-000000002.ts"),
                  "file opened: r-20250307T140307Z-000000002.ts"},
        EventText{FileEvent(EventKind::FileDeleted, 3, "r-20250307T140307Z-000000001.ts"),
                  "3 files deleted, the first r-20250307T140307Z-000000001.ts"},
        EventText{FileEvent(EventKind::FileNotDeleted, 1, "r.ts", EACCES),
                  "file not deleted: r.ts (Permission denied), tried again before the next "
                  "new file"}));

TEST(EventLines, CarryTheTimeFromTheStartAndOfTheDay) {
  UtcZone utc;
  const CaptureEvent event = Event(1.52, StreamFinding::Continuity, 0x101, 3);
  // The start is 09:46:40 UTC in milliseconds since 1970. Adding 1.52 s gives 09:46:41.520: the
  // text line cuts the fraction off and does not round up to 42, while the JSON keeps it.
  EXPECT_EQ(FormatEventLine(event, 1720000000000LL),
            "Event:     1.52 s  09:46:41  continuity error, PID 0x0101, 3 times");
  EXPECT_EQ(JsonEvent(event, 1720000000000LL),
            "{\"event\":\"continuity error\",\"elapsed_s\":1.520,"
            "\"time\":\"2024-07-03T09:46:41.520+00:00\",\"pid\":257,\"count\":3,"
            "\"text\":\"continuity error, PID 0x0101, 3 times\"}");
  // Several PIDs cannot be given as one number, so pid is null and a flag of its own tells this
  // from an event that has no PID.
  const std::string gap = JsonEvent(Event(2, EventKind::DataGap, kSeveralPids, 1, 1.5), 0);
  EXPECT_NE(gap.find("\"pid\":null,\"several_pids\":true"), std::string::npos) << gap;
  EXPECT_NE(gap.find("\"length_s\":1.500"), std::string::npos) << gap;
}

TEST(JsonSummary, TheTimeLineOfACapture) {
  UtcZone utc;
  RunFacts facts;
  facts.Captured = true;
  facts.StartedMs = 1720000000000LL;
  facts.EndedMs = facts.StartedMs + 3000;
  facts.LockedAfter = 1.25;
  facts.Stream = std::make_unique<ProbeStreamFigures>();
  facts.Delivery.GapCount = 3;
  facts.Delivery.LongestGap = 1.5;
  // Three gaps were counted but only one was kept with its details. The summary must give the full
  // count of 3 and list just the one entry.
  facts.Delivery.GapsKept = 1;
  facts.Delivery.Gaps[0] = DataGap{0.5, 1.5};
  facts.Stream->BlocksAfterStop = 4;
  facts.Lock.Start(LockState::Locked);
  // Lost at 1 s and back at 2 s: one loss and 1.000 s without lock.
  facts.Lock.Sample(1, LockState::NoLock);
  facts.Lock.Sample(2, LockState::Locked);
  facts.Events.Add(Event(1, EventKind::LockLost, kNoPid, 1, 0));
  // Six gaps and the lock loss before them make the event_count of 7 expected below.
  for (int i = 0; i < 6; ++i) facts.Events.Add(Event(2 + i, EventKind::DataGap, kNoPid, 1, 0.7));
  const std::string json = JsonSummary(facts);
  // The parts are looked for one at a time, so their order in the document is not tested, only the
  // order inside a part.
  for (const char* part :
       {"\"locked_after_s\":1.250",
        "\"started\":\"2024-07-03T09:46:40.000+00:00\",\"ended\":\"2024-07-03T09:46:43.000+00:00\"",
        "\"data_gaps\":{\"count\":3,\"longest_s\":1.500,\"gaps\":[{\"elapsed_s\":0.500,"
        "\"time\":\"2024-07-03T09:46:40.500+00:00\",\"length_s\":1.500}]}",
        "\"lock_losses\":{\"count\":1,\"unlocked_s\":1.000,\"losses\":[{\"elapsed_s\":1.000,"
        "\"time\":\"2024-07-03T09:46:41.000+00:00\"}]}",
        "\"blocks_after_stop\":4", "\"events\":[{\"event\":\"lock lost\"", "\"event_count\":7",
        "\"event_counts\":{\"packets lost\":0,", "\"data gap\":6,\"lock lost\":1,"}) {
    EXPECT_NE(json.find(part), std::string::npos) << part << "\n" << json;
  }
}

// A rotated output's files: the summary's line, the JSON's list (null
// keys for one file), and a file event's own fields.
TEST(JsonSummary, TheFilesOfARotatedOutput) {
  RunFacts facts;
  facts.Captured = true;
  facts.Stream = std::make_unique<ProbeStreamFigures>();
  // Without rotation the three keys are still there as null, so a reader of the JSON finds the
  // same keys in either case.
  EXPECT_NE(JsonSummary(facts).find("\"files\":null,\"files_started\":null,\"files_deleted\":null"),
            std::string::npos);
  facts.Files.Rotating = true;
  // The counts are set apart from the list, which holds only files 11 and 12; the summary must
  // take 12 and 9 from here and not count the entries.
  facts.Files.Started = 12;
  facts.Files.Deleted = 9;
  facts.Files.MaxFiles = 3;
  for (const uint64_t number : {11, 12}) {
    RotatedFile file;
    file.Number = number;
    file.Name = "d/r-" + std::to_string(number) + ".ts";
    // The JSON's packets figure follows from the bytes: 188 * 11 = 2068 gives 11 packets, 188 * 12
    // = 2256 gives 12.
    file.Bytes = 188 * number;
    // A negative time means that none is known, and it comes out as null in the JSON.
    file.FirstSeconds = number == 11 ? 10.5 : -1;
    file.LastSeconds = number == 11 ? 11.25 : -1;
    file.Deleted = number == 11;
    facts.Files.Files.push_back(file);
  }
  const std::string json = JsonSummary(facts);
  EXPECT_NE(json.find("\"files\":[{\"name\":\"d/r-11.ts\",\"bytes\":2068,\"packets\":11,"
                      "\"first_s\":10.500,\"last_s\":11.250,\"deleted\":true},{\"name\":"
                      "\"d/r-12.ts\",\"bytes\":2256,\"packets\":12,\"first_s\":null,"
                      "\"last_s\":null,\"deleted\":false}],\"files_started\":12,"
                      "\"files_deleted\":9"),
            std::string::npos)
      << json;
  FILE* out = tmpfile();
  ASSERT_NE(out, nullptr);
  PrintFilesLine(out, facts.Files);
  rewind(out);
  char line[256] = "";
  EXPECT_NE(fgets(line, sizeof line, out), nullptr);
  fclose(out);
  EXPECT_STREQ(line, "  Files:             12 written, 9 deleted (--max-files 3), the newest d/r-12.ts\n");
  // The stored errno value is turned into the system's words under "reason", next to the name of
  // the file.
  const std::string event = JsonEvent(FileEvent(EventKind::FileNotDeleted, 1, "r.ts", EACCES), 0);
  EXPECT_NE(event.find("\"file\":\"r.ts\",\"reason\":\"Permission denied\",\"text\":"),
            std::string::npos)
      << event;
}

}  // namespace
