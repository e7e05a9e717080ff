// The probe's helper library: the ordinals the plug-in calls (through
// libQuorvel_SourceHelper.so), the terminal dialogs, and the probe's options
// and verdict.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/helper.h"
#include "host/source_context.h"
#include "tools/probe/helper/atsc_channels.h"
#include "tools/probe/helper/probe_helper.h"
#include "tools/probe/helper/tune_prompt.h"
#include "tools/probe/report/probe_report.h"
#include "tools/probe/run/probe_options.h"
#include "tools/ts/stream_generator.h"

namespace {

// One row of the ATSC channel table: a channel number and the centre frequency in MHz expected for
// it. A frequency of 0 means the plan has no such channel, as for 0, 1, 70 and the negative number
// among the rows.
struct AtscRow {
  int32_t Channel;
  int32_t CentreMhz;
};

// Runs the same check once for each row, so a failure is reported under the row that caused it and
// the other rows still run.
class AtscPlan : public ::testing::TestWithParam<AtscRow> {};

// The lookup is reachable both as an exported ordinal and as a plain function, and the two must
// agree. Within a band the centres are 6 MHz apart: channel 14 is at 473, so channel 22 is at 473
// + 8 * 6 = 521 and channel 69 at 473 + 55 * 6 = 803.
TEST_P(AtscPlan, CentreFrequency) {
  EXPECT_EQ(HelperChannelToFrequency(GetParam().Channel), GetParam().CentreMhz);
  EXPECT_EQ(AtscCentreFrequency(GetParam().Channel), GetParam().CentreMhz);
}

// Band edges of the North American plan; the gaps at 72-76 and 88-174 MHz
// are between channels 4/5 and 6/7.
INSTANTIATE_TEST_SUITE_P(Rows, AtscPlan,
                         ::testing::Values(AtscRow{2, 57}, AtscRow{4, 69}, AtscRow{5, 79},
                                           AtscRow{6, 85}, AtscRow{7, 177}, AtscRow{13, 213},
                                           AtscRow{14, 473}, AtscRow{22, 521}, AtscRow{31, 575},
                                           AtscRow{36, 605}, AtscRow{37, 611}, AtscRow{69, 803},
                                           AtscRow{0, 0}, AtscRow{1, 0}, AtscRow{70, 0},
                                           AtscRow{-5, 0}));

// The ordinal edits the caller's text in place, so the test needs a writable array and not a
// pointer to a literal.
TEST(HelperPrepareArguments, TurnsCommasIntoBlanksUpToTheTerminator) {
  // The escape puts a terminator at index 13, after the 13 characters of the three numbers. The
  // two commas behind it, at 14 and 15, are bait: a loop that ran over the array size instead of
  // stopping at the terminator would blank them.
  char text[] = "11954,1,27500\0,,";
  EXPECT_EQ(HelperPrepareArguments(text), 1);
  EXPECT_STREQ(text, "11954 1 27500");
  EXPECT_EQ(memcmp(text + 14, ",,", 2), 0) << "nothing past the terminator";
  // A null pointer is answered with 0 and must not be dereferenced; text that was worked on gives
  // 1.
  EXPECT_EQ(HelperPrepareArguments(nullptr), 0);
}

// The dialogs take the record as an integer because that is how the ordinals receive pointers.
// Each must give up with 0 when nobody can answer, which keeps an unattended run from hanging on a
// prompt. On a real terminal the test is skipped, since the dialogs could then wait for someone to
// type.
TEST(HelperDialogs, WithoutATerminalReturnZeroAndLeaveTheRecord) {
  // The test runs with standard input not a terminal (ctest, CI).
  if (isatty(fileno(stdin))) GTEST_SKIP() << "standard input is a terminal";
  auto record = std::make_unique<SourceContext>();
  // A value no dialog would arrive at by itself, so the last check can tell an untouched record
  // from one that was cleared or partly filled.
  record->Frequency = 123;
  const intptr_t value = reinterpret_cast<intptr_t>(record.get());
  EXPECT_EQ(HelperSatelliteDialog(value), 0);
  EXPECT_EQ(HelperTerrestrialDialog(value), 0);
  EXPECT_EQ(HelperCableDialog(value), 0);
  EXPECT_EQ(HelperAtscDialog(value), 0);
  EXPECT_EQ(HelperFrequencyDialog(value), 0);
  // A zero handle, meaning no record at all, gives the same 0 as a dialog that could not be held.
  EXPECT_EQ(HelperSatelliteDialog(0), 0);
  EXPECT_EQ(record->Frequency, 123);
}

// A dialog fed from a string; what it printed is returned in prompts.
int32_t Ask(PromptFamily family, SourceContext* record, const char* answers,
            std::string* prompts) {
  // Temporary files stand in for the terminal in both directions, which lets the dialog run
  // without one. The system removes them when they are closed.
  FILE* in = tmpfile();
  FILE* out = tmpfile();
  fputs(answers, in);
  // The answers were just written, so the position is at the end of the file. Without going back
  // to the start the dialog would meet the end of input at its first question.
  rewind(in);
  const int32_t result = AskTuningParameters(family, record, in, out);
  // Going back to the start also makes the change from writing to reading legal on the same stream
  // and flushes what the dialog printed.
  rewind(out);
  char buffer[4096];
  // One byte of the buffer is held back for the terminator below, so at most 4095 characters of
  // prompts are returned. A longer dialogue would be cut, and a search for a late prompt would
  // then fail.
  const size_t got = fread(buffer, 1, sizeof buffer - 1, out);
  buffer[got] = '\0';
  *prompts = buffer;
  fclose(in);
  fclose(out);
  return result;
}

// The answers are taken strictly in the order of the prompts: frequency, polarization, symbol
// rate, LNB frequency, tone, modulation, code rate, DiSEqC input, stream. The third and the ninth
// lines are blank, so the symbol rate and the stream must keep what is set here beforehand.
TEST(TunePrompt, SatelliteAnswersFillTheRecordAndBlanksKeepValues) {
  auto record = std::make_unique<SourceContext>();
  record->SymbolRate = 27500;
  // Differs from the 0 of a fresh record, so the check at the end proves that a blank answer kept
  // the value and did not store a zero.
  record->StreamId = -1;
  std::string prompts;
  ASSERT_EQ(Ask(PromptFamily::Satellite, record.get(), "11954\n1\n\n10600\n1\n0\n2\n1\n\n", &prompts),
            1);
  EXPECT_EQ(record->Frequency, 11954);
  EXPECT_EQ(record->Polarization, 1);
  EXPECT_EQ(record->SymbolRate, 27500);
  EXPECT_EQ(record->LnbFrequency, 10600);
  EXPECT_EQ(record->Tone22k, 1);
  EXPECT_EQ(record->CodeRate, 2);
  EXPECT_EQ(record->DiseqcInput, 1);
  EXPECT_EQ(record->StreamId, -1);
  // The value in brackets is the one a blank answer keeps. It has to come from the record and not
  // from a fixed default.
  EXPECT_NE(prompts.find("Symbol rate (kS/s) [27500]"), std::string::npos) << prompts;
}

// The second question gets three answers. 7 is a number but outside 0 to 1, abc is no number, and
// 1 is accepted. Each refusal must repeat the same question, otherwise the later answers would
// slide into the wrong fields and the bandwidth would not end up as 2.
TEST(TunePrompt, InvalidAnswersAreAskedAgainSayingWhy) {
  auto record = std::make_unique<SourceContext>();
  std::string prompts;
  ASSERT_EQ(Ask(PromptFamily::Terrestrial, record.get(), "474000\n7\nabc\n1\n2\n-1\n", &prompts), 1);
  EXPECT_EQ(record->Frequency, 474000);
  EXPECT_EQ(record->Inversion, 1);
  EXPECT_EQ(record->Bandwidth, 2);
  // The two refusals give different reasons but the same allowed range, so both texts are looked
  // for separately.
  EXPECT_NE(prompts.find("not a valid value: out of range; allowed: 0 to 1"), std::string::npos)
      << prompts;
  EXPECT_NE(prompts.find("not a valid value: not a whole number; allowed: 0 to 1"),
            std::string::npos)
      << prompts;
}

// The modulation prompt accepts a base mode with a larger value added to it, which is easier to
// type in hex. The answer 0x10004 is mode 4 plus 0x10000 and has to be stored whole, not cut down
// to the base mode.
TEST(TunePrompt, ModulationAndFecShowTheirRangesAndTakeHex) {
  auto record = std::make_unique<SourceContext>();
  std::string prompts;
  ASSERT_EQ(Ask(PromptFamily::Satellite, record.get(), "11954\n1\n27500\n10600\n1\n0x10004\n3\n1\n\n",
                &prompts),
            1);
  // The same number appears in decimal, 65540, when the record is turned back into tuning
  // arguments at the end of this test.
  EXPECT_EQ(record->Modulation, 0x10004);
  EXPECT_NE(prompts.find("Modulation mode (0-10, 11+ none; may add 0x10000-0x60000) ["),
            std::string::npos)
      << prompts;
  EXPECT_NE(prompts.find("FEC selection (code-rate index, 0-10 by the modulation) ["),
            std::string::npos)
      << prompts;
  // The answers as tuning arguments: the stream is not one of them.
  EXPECT_EQ(TuningArgumentsText(PromptFamily::Satellite, *record), "11954 1 27500 10600 1 65540 3 1");
}

// Two answers are given and then the input ends, before the dialog is complete. The result is 0
// and neither answer may show in the record, so the dialog must hold its answers back until the
// last one is in. Storing them one by one would leave a mixture of old and new tuning values.
TEST(TunePrompt, EndOfInputLeavesTheRecordUnchanged) {
  auto record = std::make_unique<SourceContext>();
  record->Frequency = 1;
  std::string prompts;
  EXPECT_EQ(Ask(PromptFamily::Cable, record.get(), "330000\n6900\n", &prompts), 0);
  EXPECT_EQ(record->Frequency, 1);
  // The second answer, 6900, was a valid symbol rate. Finding 0 here shows that even accepted
  // answers are dropped with the rest.
  EXPECT_EQ(record->SymbolRate, 0);
}

// A leading zero marks the answer as a channel number, which is converted to its centre frequency:
// 022 is channel 22, stored as 521. Without the zero the number is a frequency in MHz, as 575 is.
TEST(TunePrompt, AtscTakesAChannelNumberAfterAZero) {
  auto record = std::make_unique<SourceContext>();
  std::string prompts;
  ASSERT_EQ(Ask(PromptFamily::Atsc, record.get(), "022\n", &prompts), 1);
  EXPECT_EQ(record->Frequency, 521);
  // The second dialog works on the record the first one filled. If the impossible channel were
  // accepted as 0, or ended the dialog, the frequency would not become 575.
  ASSERT_EQ(Ask(PromptFamily::Atsc, record.get(), "099\n575\n", &prompts), 1);
  EXPECT_EQ(record->Frequency, 575) << "channel 99 does not exist: asked again";
}

// A whole capture from begin to end: the blocks go in through the ordinal a driver would call, the
// figures are read after the end, and the file is compared with the input byte for byte.
TEST(ProbeCapture, BlocksAreWrittenAndChecked) {
  // mkstemp replaces the six X characters in place, so this must be a writable array. The name it
  // makes is unique, which lets several test runs share the directory.
  char path[] = "/tmp/probe-helper-test-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  // Only the name is wanted. The capture opens the path itself, so the descriptor is closed first.
  close(fd);
  ProbeCaptureSettings settings;
  settings.OutputPath = path;
  ASSERT_EQ(ProbeHelperBeginCapture(&settings), 1);
  std::vector<uint8_t> stream(1000 * 188);
  // The braces matter: with parentheses after the type name, C++ would read this line as the
  // declaration of a function and the next line would not compile.
  StreamGenerator generator(GeneratorSettings{});
  generator.Fill(stream.data(), 1000);
  // Blocks of odd sizes: packets straddle them.
  for (size_t at = 0; at < stream.size(); at += 1000) {
    // 188000 bytes in steps of 1000 make 188 blocks. The first holds five packets, 940 bytes, and
    // 60 bytes of the sixth, so the checker has to carry the rest over to the next block. The
    // minimum keeps the last block inside the buffer if the sizes are changed.
    const size_t length = std::min<size_t>(1000, stream.size() - at);
    EXPECT_EQ(HelperDeliverBlock(reinterpret_cast<intptr_t>(stream.data() + at),
                                 static_cast<intptr_t>(length)),
              1);
  }
  // A null address and a zero length are each refused with 0 and counted. They must not disturb
  // the packets already taken, and they are the two bad blocks expected below.
  EXPECT_EQ(HelperDeliverBlock(0, 188), 0);
  EXPECT_EQ(HelperDeliverBlock(reinterpret_cast<intptr_t>(stream.data()), 0), 0);
  ASSERT_EQ(ProbeHelperEndCapture(), 1);
  auto figures = std::make_unique<ProbeStreamFigures>();
  ProbeHelperStream(figures.get());
  ProbeOutputState writer;
  ProbeHelperOutput(&writer);
  // Exactly 1000 packets and no missing stamps show that the straddling packets were joined again
  // without losing or repeating one.
  EXPECT_EQ(figures->Totals.Packets, 1000u);
  EXPECT_EQ(figures->Totals.StampsMissing, 0u);
  EXPECT_EQ(figures->BadBlocks, 2u);
  EXPECT_EQ(writer.UnwrittenBytes, 0u);
  // Refused blocks alone are enough for this verdict, although the writer left no bytes unwritten:
  // a block that could not be used is data that never reached the file.
  EXPECT_EQ(StreamDamage(*figures, writer), "blocks not written");

  FILE* file = fopen(path, "rb");
  ASSERT_NE(file, nullptr);
  // One byte larger than the stream, so that a file with anything extra at its end reads as more
  // than the stream's size and fails the check. With an exact buffer the surplus would go
  // unnoticed.
  std::vector<uint8_t> written(stream.size() + 1);
  EXPECT_EQ(fread(written.data(), 1, written.size(), file), stream.size());
  fclose(file);
  remove(path);
  EXPECT_EQ(memcmp(written.data(), stream.data(), stream.size()), 0);
}

// Makes whole 188-byte packets with the generator's default settings. The tests below count on
// packet n starting at byte n * 188.
std::vector<uint8_t> GeneratedStream(size_t packets) {
  std::vector<uint8_t> stream(packets * 188);
  StreamGenerator generator(GeneratorSettings{});
  generator.Fill(stream.data(), packets);
  return stream;
}

// Hands part of a buffer to the ordinal and returns its answer, 1 for taken and 0 for refused.
// Both the offset and the length are in bytes, and together they must stay inside the data.
int32_t Deliver(const std::vector<uint8_t>& data, size_t at, size_t length) {
  return HelperDeliverBlock(reinterpret_cast<intptr_t>(data.data() + at),
                            static_cast<intptr_t>(length));
}

// A faulty driver delivers after its stop has returned, from threads of its
// own, even after the output is closed, while the probe reads the figures:
// each such block is counted, none is written or checked.
TEST(ProbeCapture, BlocksAfterTheStopAreCountedAndNeverWritten) {
  char path[] = "/tmp/probe-helper-test-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  ProbeCaptureSettings settings;
  settings.OutputPath = path;
  ASSERT_EQ(ProbeHelperBeginCapture(&settings), 1);
  const std::vector<uint8_t> stream = GeneratedStream(100);
  // The one block that arrives in time: 50 packets, which are all that the figures and the file
  // may show in the end.
  EXPECT_EQ(Deliver(stream, 0, 50 * 188), 1);
  // From here on, deliveries count as late. The output is still open at this point, so the threads
  // below test the stop mark itself and not merely a closed file.
  ProbeHelperStopped();
  // Shared between this thread and the reader, hence atomic; a plain bool would be a data race.
  std::atomic<bool> done{false};
  std::vector<std::thread> drivers;
  for (int i = 0; i < 2; ++i) {
    // The stream is captured by reference and only read, so the threads can share it. They are
    // joined before it goes out of scope.
    drivers.emplace_back([&stream] {
      for (int block = 0; block < 20; ++block) Deliver(stream, 50 * 188, 188);
    });
  }
  auto report = std::make_unique<ProbeStreamFigures>();
  // Reads all three sets of figures in a loop while the late blocks come in and while the capture
  // ends. The values seen are not checked; the loop is there to make the reads overlap with the
  // counting, where a missing lock could show.
  std::thread reader([&] {
    auto seen = std::make_unique<ProbeStreamFigures>();
    ProbeOutputState writer;
    auto timing = std::make_unique<ProbeDeliveryTiming>();
    while (!done.load()) {
      ProbeHelperStream(seen.get());
      ProbeHelperOutput(&writer);
      ProbeHelperTiming(timing.get());
    }
  });
  // Both threads must have finished before the end of the capture, so that the single block after
  // it is the only one to meet a closed output and the total is exact.
  for (std::thread& driver : drivers) driver.join();
  ASSERT_EQ(ProbeHelperEndCapture(), 1);
  // Even with the capture over, the ordinal has to answer and count instead of touching the closed
  // output.
  EXPECT_EQ(Deliver(stream, 60 * 188, 188), 0);
  // Set only after that last block, so the reader has been running through the end of the capture
  // too.
  done = true;
  reader.join();
  ProbeHelperStream(report.get());
  EXPECT_EQ(report->Stopped, 1);
  // Two threads with 20 blocks each make 40, and the block after the end makes 41. A lost update
  // between the threads would give fewer.
  EXPECT_EQ(report->BlocksAfterStop, 41u);
  EXPECT_EQ(report->Blocks, 1u);
  EXPECT_EQ(report->Totals.Packets, 50u);
  FILE* file = fopen(path, "rb");
  ASSERT_NE(file, nullptr);
  fseek(file, 0, SEEK_END);
  // The position at the end of the file is its size: 9400 bytes, the one block from before the
  // stop.
  EXPECT_EQ(ftell(file), 50 * 188);
  fclose(file);
  remove(path);
}

// The checker's findings come out folded by kind and second, with the PID.
TEST(ProbeCapture, FindingsComeAsEvents) {
  // No output path is set, so the findings have to come from the checker alone, without a file
  // being written.
  ProbeCaptureSettings settings;
  ASSERT_EQ(ProbeHelperBeginCapture(&settings), 1);
  std::vector<uint8_t> stream = GeneratedStream(400);
  // Packet 100 lost; packet 200 (whatever its PID) with the error indicator.
  stream.erase(stream.begin() + 100 * 188, stream.begin() + 101 * 188);
  // The top bit of a packet's second byte is the transport error indicator. The packet meant sits
  // at index 199 and not 200, because the erased one moved everything after it forward by one.
  stream[199 * 188 + 1] |= 0x80;
  // The PID has 13 bits: the low five of the second byte and the whole third byte. The mask also
  // drops the error bit that was just set. Reading it from the packet keeps the test independent
  // of how the generator orders its PIDs.
  const int32_t pid = ((stream[199 * 188 + 1] & 0x1F) << 8) | stream[199 * 188 + 2];
  EXPECT_EQ(Deliver(stream, 0, stream.size()), 1);
  CaptureEvent events[8];
  // With room for one event the call returns one and keeps the others for the next call. The loss
  // comes first because it lies earlier in the stream than the damaged packet.
  ASSERT_EQ(ProbeHelperTakeEvents(events, 1, 1), 1) << "as many as there is room for";
  EXPECT_EQ(events[0].Kind, EventKind::StreamFault);
  EXPECT_EQ(events[0].Finding, StreamFinding::PacketsLost);
  EXPECT_EQ(events[0].Count, 1u);
  // The lost packet was never seen, so nothing can tell which PID it had.
  EXPECT_EQ(events[0].Pid, kNoPid);
  // The second call gets what the first left behind. Other findings may be among the events, so
  // the loop searches for the one it needs and does not rely on a position or a total.
  const int32_t more = ProbeHelperTakeEvents(events, 8, 1);
  bool transportError = false;
  for (int32_t i = 0; i < more; ++i) {
    EXPECT_NE(events[i].Finding, StreamFinding::PacketsLost) << "taken already";
    if (events[i].Finding == StreamFinding::TransportError) {
      transportError = true;
      EXPECT_EQ(events[i].Pid, pid);
    }
  }
  EXPECT_TRUE(transportError);
  ProbeHelperStopped();
  ProbeHelperEndCapture();
}

// What the probe's observers see: the packets, and each finding right
// after the packet that showed it.
struct Seen {
  uint64_t Packets = 0;
  std::vector<std::pair<StreamFinding, uint64_t>> Findings;  // and the packets seen by then
  // The callbacks are static so that they fit plain function pointers; the object travels in the
  // context pointer.
  static void Packet(void* context, const uint8_t*, double) { ++static_cast<Seen*>(context)->Packets; }
  static void Finding(void* context, StreamFinding finding, uint64_t, double) {
    Seen* seen = static_cast<Seen*>(context);
    // Storing the packet count with the finding ties it to a place in the stream. This works only
    // because a packet is reported before its findings.
    seen->Findings.emplace_back(finding, seen->Packets);
  }
};

// Uses the same damaged stream as the event test, but checks where each finding is reported
// instead of how it is folded.
TEST(ProbeCapture, FindingsReachTheObserverAtTheirPacket) {
  Seen seen;
  ProbeCaptureSettings settings;
  settings.Observer = Seen::Packet;
  settings.FindingObserver = Seen::Finding;
  // The helper keeps only this pointer to the local object, so the capture has to be ended before
  // the test returns.
  settings.ObserverContext = &seen;
  ASSERT_EQ(ProbeHelperBeginCapture(&settings), 1);
  std::vector<uint8_t> stream = GeneratedStream(400);
  // Packet 100 lost (the next one shows it); packet 200 with the error indicator.
  stream.erase(stream.begin() + 100 * 188, stream.begin() + 101 * 188);
  stream[199 * 188 + 1] |= 0x80;
  EXPECT_EQ(Deliver(stream, 0, stream.size()), 1);
  ProbeHelperStopped();
  ProbeHelperEndCapture();
  // 400 generated packets less the erased one. The packet with the error indicator is still passed
  // on to the observer.
  EXPECT_EQ(seen.Packets, 399u);
  ASSERT_FALSE(seen.Findings.empty());
  bool lost = false, transport = false;
  for (const auto& [finding, packets] : seen.Findings) {
    // The packet that follows the gap is at index 100 and therefore the 101st seen, and the
    // damaged one at index 199 is the 200th. Each finding assigns its flag anew, so a later
    // finding of the same kind at another place would turn it false again.
    if (finding == StreamFinding::PacketsLost) lost = packets == 101;
    if (finding == StreamFinding::TransportError) transport = packets == 200;
  }
  EXPECT_TRUE(lost);
  EXPECT_TRUE(transport);
}

// The figures a verdict looks at: the stream's and the writer's.
struct Figures {
  // Gathers the inputs of the verdict in one object although they come from two sources, so that a
  // case can alter either side through a single pointer.
  StreamTotals Totals;
  uint64_t BadBlocks = 0;
  uint32_t PendingBytes = 0;
  uint64_t UnwrittenBytes = 0;
  int32_t ReaderClosed = 0;
};

// One case: a change made to healthy figures and the text the verdict must then give. The name
// becomes part of the test's name, so it must be unique and hold only letters and digits.
struct Verdict {
  const char* Name;
  // A plain function pointer, which the lambdas in the table convert to because they capture
  // nothing.
  void (*Damage)(Figures*);
  const char* Kinds;  // empty: whole
};

class CaptureVerdict : public ::testing::TestWithParam<Verdict> {};

// Starts from a healthy capture of ten packets, lets the case damage it, then spreads the figures
// over the two structures the verdict takes. Since each case changes only what it is about, any
// other kind in the text is a false report.
TEST_P(CaptureVerdict, NamesTheKindsOfDamage) {
  auto figures = std::make_unique<Figures>();
  figures->Totals.Bytes = 188 * 10;
  figures->Totals.Packets = 10;
  figures->Totals.StampedPackets = 10;
  // Ten stamped packets numbered 0 to 9, with the first stamp left at 0. The case of a lost head
  // moves that first stamp to 3 and must be read as packets lost, though no gap was counted.
  figures->Totals.LastStamp = 9;
  // Has to come after the healthy values are set and before they are copied, or the change would
  // be overwritten or missed.
  GetParam().Damage(figures.get());
  auto stream = std::make_unique<ProbeStreamFigures>();
  stream->Totals = figures->Totals;
  stream->BadBlocks = figures->BadBlocks;
  stream->PendingBytes = figures->PendingBytes;
  ProbeOutputState writer;
  writer.UnwrittenBytes = figures->UnwrittenBytes;
  writer.ReaderClosed = figures->ReaderClosed;
  EXPECT_EQ(StreamDamage(*stream, writer), GetParam().Kinds);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CaptureVerdict,
    ::testing::Values(
        Verdict{"Complete", [](Figures*) {}, ""},
        Verdict{"Unstamped", [](Figures* r) { r->Totals.StampedPackets = 0; }, ""},
        // Nothing at all is no data, told apart by the caller.
        Verdict{"Empty", [](Figures* r) { r->Totals = StreamTotals{}; }, ""},
        Verdict{"HeadLost", [](Figures* r) { r->Totals.FirstStamp = 3; },
                "packets lost"},
        Verdict{"Gap", [](Figures* r) { r->Totals.StampsMissing = 1; }, "packets lost"},
        // A repeated packet is a duplicate and nothing else.
        Verdict{"Repeat", [](Figures* r) { r->Totals.DuplicatePackets = 1; },
                "duplicate packets"},
        Verdict{"StepBack", [](Figures* r) { r->Totals.StampsOutOfOrder = 1; },
                "packets out of order"},
        Verdict{"Continuity", [](Figures* r) { r->Totals.ContinuityErrors = 1; },
                "continuity errors"},
        // A counter that jumps where packets were lost is the loss again.
        Verdict{"ContinuityAfterLoss",
                [](Figures* r) {
                  // One continuity error in all and one of them after a loss leaves none to report
                  // by itself, so only the loss is named.
                  r->Totals.StampsMissing = 2;
                  r->Totals.ContinuityErrors = 1;
                  r->Totals.ContinuityAfterLoss = 1;
                },
                "packets lost"},
        Verdict{"Unaligned", [](Figures* r) { r->Totals.SyncLosses = 1; },
                "sync losses"},
        // A damaged sync byte in line loses nothing: a kind of its own.
        Verdict{"DamagedSyncByte", [](Figures* r) { r->Totals.SyncByteErrors = 2; },
                "sync byte errors"},
        // A packet cut short by the stop is no damage.
        Verdict{"IncompleteAtTheStop", [](Figures* r) { r->PendingBytes = 5; }, ""},
        Verdict{"Unwritten", [](Figures* r) { r->UnwrittenBytes = 188; },
                "blocks not written"},
        Verdict{"Several",
                [](Figures* r) {
                  // The kinds are listed in a fixed order and not by their counts: transport
                  // errors have the highest count here and still come third. No continuity error
                  // is marked as following a loss, so this one is named next to the lost packets.
                  r->Totals.SyncLosses = 1;
                  r->Totals.StampsMissing = 2;
                  r->Totals.TransportErrors = 3;
                  r->Totals.ContinuityErrors = 1;
                },
                "sync losses, packets lost, transport errors, continuity errors"},
        // What a reader that closed its pipe did not take is no loss.
        Verdict{"ReaderClosed",
                [](Figures* r) {
                  // The same 188 unwritten bytes are damage in an earlier case. The closed reader
                  // is the only difference, and it alone turns the verdict back to whole.
                  r->UnwrittenBytes = 188;
                  r->ReaderClosed = 1;
                },
                ""}),
    [](const ::testing::TestParamInfo<Verdict>& info) { return std::string(info.param.Name); });

// Takes the arguments by value because the program's name has to be put in front, where a real
// command line has it. Whether standard output is a terminal is passed in and not looked up, so
// the result does not depend on where the tests run.
bool Parse(std::vector<const char*> arguments, ProbeOptions* options, std::string* error,
           bool stdoutIsTerminal = false) {
  arguments.insert(arguments.begin(), "probe");
  // The parser takes the type main receives, hence the cast. The strings are literals, so the
  // parser may read them but must not write to them.
  return ParseProbeOptions(static_cast<int>(arguments.size()),
                           const_cast<char**>(arguments.data()), stdoutIsTerminal, options, error);
}

TEST(ProbeOptions, OptionsAndTuningArguments) {
  ProbeOptions options;
  std::string error;
  ASSERT_TRUE(Parse({"-d", "3", "--seconds", "2.5", "-o", "out.ts", "-s", "--stream", "7", "031"},
                    &options, &error))
      << error;
  EXPECT_EQ(options.DeviceId, 3);
  EXPECT_DOUBLE_EQ(options.Seconds, 2.5);
  EXPECT_EQ(options.OutputPath, "out.ts");
  EXPECT_TRUE(options.Silent);
  EXPECT_EQ(options.StreamId, 7);
  // The argument must stay text. Read as a number it would lose its leading zero, which sets a
  // channel number apart from a frequency.
  EXPECT_EQ(options.TuningArguments, "031");
  // Negative numbers are tuning values; after "--" everything is.
  ASSERT_TRUE(Parse({"11954", "-1", "--", "-s", "5"}, &options, &error)) << error;
  // The same options object was silent after the first call, so parsing has to begin by resetting
  // everything. The -s after the double dash must not switch it on again either; it ends up among
  // the tuning values, which are joined with blanks.
  EXPECT_FALSE(options.Silent);
  EXPECT_EQ(options.TuningArguments, "11954 -1 -s 5");
}

// The command line, case by case: either the error message (a part of it)
// or what the options became.
struct OptionCase {
  const char* Name;
  // Without the program's name, which Parse adds.
  std::vector<const char*> Arguments;
  const char* Error;  // null: parsed
  // Called only when no error is expected, and then without a test for null, so each case has to
  // give either an error text or a check.
  void (*Check)(const ProbeOptions&);
  // Comes last and has a default, so only the cases about a terminal need to mention it.
  bool StdoutIsTerminal = false;
};

class ProbeOptionCases : public ::testing::TestWithParam<OptionCase> {};

// A refused command line must also explain itself. Only a part of the message is compared, so the
// wording around it can change without breaking the cases.
TEST_P(ProbeOptionCases, ParseOrExplain) {
  ProbeOptions options;
  std::string error;
  const bool parsed =
      Parse(GetParam().Arguments, &options, &error, GetParam().StdoutIsTerminal);
  if (GetParam().Error != nullptr) {
    // Stops here if the line was accepted, since there would be no message to examine.
    ASSERT_FALSE(parsed);
    EXPECT_NE(error.find(GetParam().Error), std::string::npos) << error;
  } else {
    ASSERT_TRUE(parsed) << error;
    GetParam().Check(options);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProbeOptionCases,
    ::testing::Values(
        OptionCase{"NameEqualsValue",
                   {"--device=2", "--seconds=0.5", "--output=a b.ts", "--stream=-1", "474000"},
                   nullptr,
                   [](const ProbeOptions& o) {
                     EXPECT_EQ(o.DeviceId, 2);
                     EXPECT_DOUBLE_EQ(o.Seconds, 0.5);
                     // The blank belongs to the value: the whole option is one argument, and
                     // everything after the equals sign is the file name.
                     EXPECT_EQ(o.OutputPath, "a b.ts");
                     // A negative value after the equals sign is the option's own and is not taken
                     // for another option. For the stream, -1 means none and is the lowest value
                     // allowed.
                     EXPECT_EQ(o.StreamId, -1);
                     EXPECT_EQ(o.TuningArguments, "474000");
                   }},
        OptionCase{"ZeroSecondsRunsUntilStopped", {"-t", "0"}, nullptr,
                   [](const ProbeOptions& o) { EXPECT_EQ(o.Seconds, 0.0); }},
        OptionCase{"DeviceIsDecimalNotOctal", {"-d", "010"}, nullptr,
                   [](const ProbeOptions& o) { EXPECT_EQ(o.DeviceId, 10); }},
        OptionCase{"Pids", {"--pids", "0,0x11,0x100-0x102", "-o", "-"}, nullptr,
                   [](const ProbeOptions& o) {
                     // The selection is a table with one entry for each of the 8192 values a
                     // 13-bit PID can have. Its size is asserted first because the loop indexes it
                     // directly.
                     ASSERT_EQ(o.WantedPids.size(), 8192u);
                     std::vector<int> wanted;
                     for (int pid = 0; pid < 8192; ++pid) {
                       if (o.WantedPids[static_cast<size_t>(pid)] != 0) wanted.push_back(pid);
                     }
                     // Decimal and hex may be mixed in one list, and a range includes both of its
                     // ends: 0x100-0x102 selects three PIDs.
                     EXPECT_EQ(wanted, (std::vector<int>{0, 0x11, 0x100, 0x101, 0x102}));
                     EXPECT_EQ(o.OutputPath, "-");
                   }},
        // The null packets' PID, the top of the range.
        OptionCase{"PidTopOfRange", {"--pids", "0x1FFF", "-o", "x"}, nullptr,
                   [](const ProbeOptions& o) {
                     ASSERT_EQ(o.WantedPids.size(), 8192u);
                     // Exactly one entry is set, so the highest PID neither wraps around to
                     // another entry nor falls outside the table.
                     EXPECT_EQ(std::count(o.WantedPids.begin(), o.WantedPids.end(), 1), 1);
                     EXPECT_EQ(o.WantedPids[0x1FFF], 1);
                   }},
        OptionCase{"JsonAndPlot", {"--json=-", "--json-lines", "--plot", "p.svg", "-l"}, nullptr,
                   [](const ProbeOptions& o) {
                     // Standard output is free for the report here because no stream is sent
                     // there. Asking for both is refused in a later case.
                     EXPECT_EQ(o.JsonPath, "-");
                     EXPECT_TRUE(o.JsonLines);
                     EXPECT_EQ(o.PlotPath, "p.svg");
                     EXPECT_TRUE(o.List);
                   }},
        OptionCase{"Timeouts", {"--receive-timeout", "60", "--lock-timeout=2.5"}, nullptr,
                   [](const ProbeOptions& o) {
                     // Both spellings of an option with a value, separate and with an equals sign,
                     // lead to the same place, and fractions of a second are allowed.
                     EXPECT_DOUBLE_EQ(o.ReceiveTimeout, 60);
                     EXPECT_DOUBLE_EQ(o.LockTimeout, 2.5);
                   }},
        OptionCase{"NoTimeoutsByDefault", {}, nullptr,
                   [](const ProbeOptions& o) {
                     // Zero stands for no timeout and is reachable only by leaving the option out.
                     // Typing it is refused, as the next case shows.
                     EXPECT_EQ(o.ReceiveTimeout, 0.0);
                     EXPECT_EQ(o.LockTimeout, 0.0);
                   }},
        OptionCase{"ReceiveTimeoutZero", {"--receive-timeout", "0"},
                   "allowed: seconds, above 0 and up to 86400", nullptr},
        OptionCase{"LockTimeoutNotANumber", {"--lock-timeout", "soon"},
                   "bad value for --lock-timeout", nullptr},
        OptionCase{"DiseqcBytes", {"--diseqc=e0,10,38,F4"}, nullptr,
                   [](const ProbeOptions& o) {
                     // The bytes are hex without a prefix, in either letter case. Four bytes lie
                     // within the 3 to 6 allowed; the cases further down try two and seven.
                     EXPECT_EQ(o.DiseqcCommand, (std::vector<uint8_t>{0xE0, 0x10, 0x38, 0xF4}));
                   }},
        OptionCase{"NoSilent", {"--no-silent"}, nullptr,
                   [](const ProbeOptions& o) { EXPECT_TRUE(o.NoSilent && !o.Silent); }},
        // An unknown option is unknown, last or not.
        OptionCase{"UnknownLast", {"--verbose"}, "unknown option --verbose", nullptr},
        OptionCase{"UnknownWithValue", {"--colour=red"}, "unknown option --colour", nullptr},
        OptionCase{"UnknownShort", {"-x", "1"}, "unknown option -x", nullptr},
        OptionCase{"ShortTakesNoEquals", {"-t=3"}, "unknown option -t=3", nullptr},
        OptionCase{"MissingValue", {"-d"}, "option -d needs a value", nullptr},
        OptionCase{"FlagWithValue", {"--silent=1"}, "option --silent takes no value", nullptr},
        // Bad values name the allowed range.
        OptionCase{"DeviceNotANumber", {"-d", "x"}, "allowed: a device id from 0 to 2147483647",
                   nullptr},
        OptionCase{"DeviceTooLarge", {"-d", "99999999999"}, "from 0 to 2147483647", nullptr},
        OptionCase{"SecondsNegative", {"-t", "-1"}, "allowed: 0 (until stopped) or 0 to 2678400",
                   nullptr},
        OptionCase{"SecondsNan", {"-t", "nan"}, "0 to 2678400", nullptr},
        OptionCase{"SecondsTooMany", {"--seconds", "2678400.5"}, "0 to 2678400", nullptr},
        OptionCase{"StreamBelowNone", {"--stream", "-2"}, "-1 (none) to 2147483647", nullptr},
        OptionCase{"PidTooLarge", {"--pids", "0x2000", "-o", "x"}, "PIDs 0 to 8191", nullptr},
        OptionCase{"PidRangeBackwards", {"--pids", "0x20-0x10", "-o", "x"}, "PIDs 0 to 8191",
                   nullptr},
        OptionCase{"PidListEmptyItem", {"--pids", "1,,2", "-o", "x"}, "PIDs 0 to 8191", nullptr},
        OptionCase{"EmptyOutput", {"--output="}, "bad value for --output", nullptr},
        OptionCase{"DiseqcTooShort", {"--diseqc", "E0,10"}, "3 to 6 bytes in hex", nullptr},
        OptionCase{"DiseqcTooLong", {"--diseqc", "E0,10,38,F4,1,2,3"}, "3 to 6 bytes", nullptr},
        OptionCase{"DiseqcNotAByte", {"--diseqc", "E0,100,38"}, "3 to 6 bytes", nullptr},
        OptionCase{"DiseqcEmptyItem", {"--diseqc", "E0,,38"}, "3 to 6 bytes", nullptr},
        // Combinations.
        OptionCase{"PidsNeedOutput", {"--pids", "0"}, "give -o as well", nullptr},
        OptionCase{"TwoOnStdout", {"-o", "-", "--json", "-"}, "cannot both write to standard output",
                   nullptr},
        OptionCase{"JsonLinesNeedJson", {"--json-lines"}, "--json-lines needs --json", nullptr},
        OptionCase{"SilentContradicted", {"-s", "--no-silent"}, "contradict", nullptr},
        // One programme, channel files.
        OptionCase{"ProgramAndChannel",
                   {"--program", "2", "-o", "x.ts", "--channels", "c.ini", "--channel", "One",
                    "-d", "1"},
                   nullptr,
                   [](const ProbeOptions& o) {
                     EXPECT_EQ(o.ProgramNumber, 2);
                     EXPECT_EQ(o.ChannelsPath, "c.ini");
                     EXPECT_EQ(o.ChannelName, "One");
                     // Being given is recorded apart from the value, so that an explicit device
                     // can be told from the default. No stream was named, so its flag must stay
                     // false.
                     EXPECT_TRUE(o.DeviceGiven && !o.StreamGiven);
                   }},
        OptionCase{"ServiceByName", {"--service=Das Erste", "-o", "x.ts"}, nullptr,
                   [](const ProbeOptions& o) {
                     EXPECT_EQ(o.ServiceName, "Das Erste");
                     // A service chosen by name leaves the number at -1, meaning not chosen. The
                     // two are alternatives, and giving both is an error.
                     EXPECT_EQ(o.ProgramNumber, -1);
                   }},
        OptionCase{"ProgramZero", {"--program", "0", "-o", "x"}, "from 1 to 65535", nullptr},
        OptionCase{"ProgramTooLarge", {"--program", "65536", "-o", "x"}, "from 1 to 65535",
                   nullptr},
        OptionCase{"ProgramNeedsOutput", {"--program", "1"}, "--program selects what -o writes",
                   nullptr},
        OptionCase{"PidsAndProgram", {"--pids", "0", "--program", "1", "-o", "x"},
                   "--pids and --program cannot be combined", nullptr},
        OptionCase{"PidsAndService", {"--service", "A", "--pids", "0", "-o", "x"},
                   "--pids and --service cannot be combined", nullptr},
        OptionCase{"ProgramAndService", {"--service", "A", "--program", "1", "-o", "x"},
                   "--program and --service cannot be combined", nullptr},
        // A value left out: the next option is not taken as a file name.
        OptionCase{"JsonValueLeftOut", {"--json", "--driver", "x.so"},
                   "option --json needs a file name, not the option \"--driver\" (a file of "
                   "that name: ./--driver)",
                   nullptr},
        OptionCase{"OutputValueLeftOut", {"-o", "--plot", "x.svg"}, "./--plot", nullptr},
        OptionCase{"ChannelsValueLeftOut", {"--channels=--list"}, "./--list", nullptr},
        OptionCase{"FileNamedLikeAnOption", {"--json", "./--driver"}, nullptr,
                   [](const ProbeOptions& o) { EXPECT_EQ(o.JsonPath, "./--driver"); }},
        OptionCase{"ChannelNeedsFile", {"--channel", "One"}, "--channel needs --channels FILE",
                   nullptr},
        OptionCase{"ListChannelsNeedsFile", {"--list-channels"}, "--list-channels needs --channels",
                   nullptr},
        OptionCase{"ChannelAndArguments", {"--channels", "c.ini", "--channel", "One", "474000"},
                   "--channel gives the tuning arguments", nullptr},
        // A rotated output: sizes in bytes with 1024-based suffixes.
        OptionCase{"Rotation",
                   {"-o", "r.ts", "--max-size", "2M", "--max-files=3", "--min-free", "1G",
                    "--max-duration", "1.5"},
                   nullptr,
                   [](const ProbeOptions& o) {
                     // The suffix multiplies by powers of 1024, so 2M is 2097152 bytes. The
                     // product has to be checked for overflow: 17179869184G in a case below is
                     // 2^34 * 2^30 = 2^64, one more than 64 bits can hold, and must be refused
                     // rather than wrap to 0.
                     EXPECT_EQ(o.MaxFileBytes, 2u * 1024 * 1024);
                     EXPECT_EQ(o.MaxFiles, 3u);
                     EXPECT_EQ(o.MinFreeBytes, 1024ull * 1024 * 1024);
                     EXPECT_DOUBLE_EQ(o.MaxFileSeconds, 1.5);
                   }},
        OptionCase{"MaxSizeOnePacket", {"-o", "r.ts", "--max-size", "188", "--min-free=3k"},
                   nullptr,
                   [](const ProbeOptions& o) {
                     // One transport packet is the smallest size accepted, since a smaller file
                     // could not hold even one; 187 is refused below. The free space has no such
                     // lower limit except that it must be above 0.
                     EXPECT_EQ(o.MaxFileBytes, 188u);
                     EXPECT_EQ(o.MinFreeBytes, 3072u);
                   }},
        OptionCase{"MaxSizeBelowAPacket", {"-o", "r.ts", "--max-size", "187"}, "at least 188",
                   nullptr},
        OptionCase{"MaxSizeTwoSuffixes", {"-o", "r.ts", "--max-size", "1Mk"}, "bad value", nullptr},
        OptionCase{"MaxSizeFraction", {"-o", "r.ts", "--max-size", "1.5M"}, "bad value", nullptr},
        OptionCase{"MaxSizeSuffixAlone", {"-o", "r.ts", "--max-size", "G"}, "bad value", nullptr},
        OptionCase{"MaxSizeOverflow", {"-o", "r.ts", "--max-size", "17179869184G"}, "bad value",
                   nullptr},
        OptionCase{"MinFreeZero", {"-o", "r.ts", "--max-size", "1M", "--min-free", "0"},
                   "bytes, above 0", nullptr},
        OptionCase{"MaxDurationZero", {"-o", "r.ts", "--max-duration", "0"}, "above 0", nullptr},
        OptionCase{"MaxFilesZero", {"-o", "r.ts", "--max-size", "1M", "--max-files", "0"},
                   "from 1 to 1000000", nullptr},
        OptionCase{"RotationNeedsOutput", {"--max-size", "1M"}, "give -o FILE as well", nullptr},
        OptionCase{"RotationNotToStdout", {"-o", "-", "--max-duration", "60"}, "not with -o -",
                   nullptr},
        OptionCase{"MetricsPortAlone", {"--metrics", "9464", "--metrics-file=m.prom"}, nullptr,
                   [](const ProbeOptions& o) {
                     // A port without an address listens on the loopback interface only. Being
                     // reachable from other machines takes an address given on purpose.
                     EXPECT_EQ(o.MetricsAddress, "127.0.0.1");
                     EXPECT_EQ(o.MetricsPort, 9464);
                     EXPECT_EQ(o.MetricsFile, "m.prom");
                   }},
        OptionCase{"MetricsAddressAndFreePort", {"--metrics=0.0.0.0:0", "--metrics-linger", "30"},
                   nullptr,
                   [](const ProbeOptions& o) {
                     EXPECT_EQ(o.MetricsAddress, "0.0.0.0");
                     // Port 0 is a valid request and lets the system pick a free port, so it
                     // cannot double as the mark for no endpoint.
                     EXPECT_EQ(o.MetricsPort, 0);
                     EXPECT_DOUBLE_EQ(o.MetricsLinger, 30);
                   }},
        OptionCase{"NoMetricsByDefault", {}, nullptr,
                   [](const ProbeOptions& o) {
                     // Since 0 is a real request, -1 marks the endpoint as switched off.
                     EXPECT_EQ(o.MetricsPort, -1);
                     EXPECT_TRUE(o.MetricsFile.empty());
                     EXPECT_DOUBLE_EQ(o.Alarms.RaiseAfter, 0);
                     EXPECT_DOUBLE_EQ(o.Alarms.ClearAfter, 10);
                     // A negative bound means that there is no such limit, which works because a
                     // bitrate cannot be negative.
                     EXPECT_LT(o.Alarms.BitrateMinMbps, 0);
                     EXPECT_LT(o.Alarms.BitrateMaxMbps, 0);
                     // A signal-to-noise limit may well be below zero, as the -1.5 in a later
                     // case, so no number is free to mean unset and a separate flag says whether
                     // there is one.
                     EXPECT_FALSE(o.Alarms.HaveSnrMin);
                   }},
        OptionCase{"MetricsPortTooHigh", {"--metrics", "65536"}, "bad value for --metrics",
                   nullptr},
        OptionCase{"MetricsHostName", {"--metrics", "localhost:9464"}, "bad value for --metrics",
                   nullptr},
        OptionCase{"MetricsAddressPartTooHigh", {"--metrics", "10.0.0.256:9464"},
                   "bad value for --metrics", nullptr},
        OptionCase{"MetricsAddressShort", {"--metrics", "10.0.1:9464"}, "bad value for --metrics",
                   nullptr},
        OptionCase{"MetricsFileNotStandardOutput", {"--metrics-file", "-"},
                   "bad value for --metrics-file", nullptr},
        OptionCase{"LingerNeedsTheEndpoint", {"--metrics-file", "m.prom", "--metrics-linger", "5"},
                   "--metrics-linger keeps the endpoint up", nullptr},
        OptionCase{"Alarms",
                   {"--alarm-raise", "2", "--alarm-clear=0", "--alarm-bitrate", "30.5:45",
                    "--alarm-snr", "-1.5"},
                   nullptr,
                   [](const ProbeOptions& o) {
                     EXPECT_DOUBLE_EQ(o.Alarms.RaiseAfter, 2);
                     // The zero given here has to replace the default of 10, so an explicit 0 must
                     // not be mistaken for an option left out.
                     EXPECT_DOUBLE_EQ(o.Alarms.ClearAfter, 0);
                     EXPECT_DOUBLE_EQ(o.Alarms.BitrateMinMbps, 30.5);
                     EXPECT_DOUBLE_EQ(o.Alarms.BitrateMaxMbps, 45);
                     EXPECT_TRUE(o.Alarms.HaveSnrMin);
                     EXPECT_DOUBLE_EQ(o.Alarms.SnrMinDb, -1.5);
                   }},
        OptionCase{"AlarmBitrateOneBound", {"--alarm-bitrate", ":45"}, nullptr,
                   [](const ProbeOptions& o) {
                     // Either side of the colon may be empty, and the missing bound keeps its
                     // negative default. At least one must be there: a colon alone is refused, as
                     // is a lower bound above the upper one.
                     EXPECT_LT(o.Alarms.BitrateMinMbps, 0);
                     EXPECT_DOUBLE_EQ(o.Alarms.BitrateMaxMbps, 45);
                   }},
        OptionCase{"AlarmBitrateNoBound", {"--alarm-bitrate", ":"},
                   "bad value for --alarm-bitrate", nullptr},
        OptionCase{"AlarmBitrateNoColon", {"--alarm-bitrate", "30"},
                   "bad value for --alarm-bitrate", nullptr},
        OptionCase{"AlarmBitrateReversed", {"--alarm-bitrate", "45:30"},
                   "bad value for --alarm-bitrate", nullptr},
        OptionCase{"AlarmSnrNotANumber", {"--alarm-snr", "low"}, "bad value for --alarm-snr",
                   nullptr},
        OptionCase{"MaxFilesNeedRotation", {"-o", "r.ts", "--max-files", "3"},
                   "--max-files keeps the files of a sequence", nullptr},
        OptionCase{"MinFreeNeedsRotation", {"-o", "r.ts", "--min-free", "1G"},
                   "--min-free keeps the files of a sequence", nullptr},
        // Standard output on a terminal: no binary stream there.
        OptionCase{"StreamToATerminal", {"-o", "-"},
                   "-o - writes the binary stream to standard output, which is a terminal",
                   nullptr, true},
        OptionCase{"FileFromATerminal", {"-o", "x.ts"}, nullptr,
                   [](const ProbeOptions& o) { EXPECT_EQ(o.OutputPath, "x.ts"); }, true}),
    [](const ::testing::TestParamInfo<OptionCase>& info) { return std::string(info.param.Name); });

}  // namespace
