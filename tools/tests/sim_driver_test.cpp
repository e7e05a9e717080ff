// The simulated driver through its exported entry points (libtarvio.so, with
// its built-in configuration): devices, tuning, signal records and the
// delivery thread's hand-over on DelFilter.
#include <gtest/gtest.h>
#include <string.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/tarvio-sim/sim_exports.h"
#include "tools/tests/sim_receiver.h"

namespace {

// Satellite channel 11954 H 27500 behind switch input 1, as the plug-in
// tunes it: DiSEqC byte, then SetChannelExEx in kHz and symbols per second.
int32_t TuneSatelliteDefault() {
  if (SendDiSEqC(2, 0xF3) == 0) return 0;  // input 1, horizontal, tone on
  return SetChannelExEx(11954000, 27500000, 0, 3, 10600000, 10600000, 11944000, 6, 0, 1, 0);
}

class SimDriver : public ::testing::Test {
 protected:
  void TearDown() override { StopDVB(); }
};

std::vector<std::string> ReportedNames;
std::vector<int32_t> ReportedTypes;

void TARVIO_STDCALL Report(int32_t id, const char* name, int32_t type) {
  EXPECT_EQ(id, static_cast<int32_t>(ReportedNames.size()));
  ReportedNames.push_back(name);
  ReportedTypes.push_back(type);
}

TEST_F(SimDriver, ReportsFourTunersAndStartsThemById) {
  ReportedNames.clear();
  ReportedTypes.clear();
  EXPECT_EQ(CheckForDVBExEx(Report), 4);
  EXPECT_EQ(ReportedTypes, (std::vector<int32_t>{2, 6, 8, 10}));
  EXPECT_EQ(CheckForDVB(), 4);
  for (int32_t id = 0; id < 4; ++id) {
    EXPECT_NE(StartDVBEx(id), 0) << id;
    int32_t type = -1;
    EXPECT_EQ(GetTunerType(&type), 1);
    EXPECT_EQ(type, ReportedTypes[static_cast<size_t>(id)]);
  }
  EXPECT_EQ(StartDVBEx(4), 0);
  int32_t type = -1;
  EXPECT_EQ(GetTunerType(&type), 0) << "no device open after a failed start";
}

TEST_F(SimDriver, TunesEachFamilyThroughTheCallsThePluginMakes) {
  ASSERT_NE(StartDVBEx(0), 0);
  EXPECT_EQ(TuneSatelliteDefault(), 1);
  // Same transponder from switch input 2: nothing there.
  EXPECT_EQ(SendDiSEqC(2, 0xF7), 1);
  EXPECT_EQ(SetChannelExEx(11954000, 27500000, 0, 3, 10600000, 10600000, 11944000, 6, 0, 1, 0), 0);

  ASSERT_NE(StartDVBEx(1), 0);
  EXPECT_EQ(SetChannel2Ex(474000, 8000, 0, -1), 1);
  EXPECT_EQ(SetChannel2Ex(522000, 8000, 0, -1), 0) << "needs PLP 1";
  EXPECT_EQ(SetChannel2Ex(522000, 8000, 0, 1), 1);

  ASSERT_NE(StartDVBEx(2), 0);
  EXPECT_EQ(SetChannel2ExEx(330000, 8000, 6900000, 8, -1), 1);
  EXPECT_EQ(SetChannel(330000, 6900000, 0, 0, 5000000, 0, 0), 1);
  EXPECT_EQ(SetChannel2ExEx(338000, 8000, 6900000, 8, -1), 0);

  ASSERT_NE(StartDVBEx(3), 0);
  EXPECT_EQ(SetChannel2(575000, 6000), 1);
  EXPECT_EQ(SetChannel2(581000, 6000), 0);
}

TEST_F(SimDriver, MultistreamChannelNeedsItsStreamSelected) {
  ASSERT_NE(StartDVBEx(0), 0);
  ASSERT_EQ(SendDiSEqC(2, 0xF1), 1);  // input 1, vertical, tone on
  MISSel(0, -1, 255);
  EXPECT_EQ(SetChannelExEx(11720000, 30000000, 1, 3, 10600000, 10600000, 11710000, 6, 0, 1, 0), 0);
  MISSel(1, 3, 255);
  EXPECT_EQ(SetChannelExEx(11720000, 30000000, 1, 3, 10600000, 10600000, 11710000, 6, 0, 1, 0), 1);
}

// The records are written within their size; the plug-in lends 140 bytes.
TEST_F(SimDriver, SignalRecordsHoldTheFiguresAtTheirOffsets) {
  ASSERT_NE(StartDVBEx(0), 0);
  ASSERT_EQ(TuneSatelliteDefault(), 1);
  uint8_t record[256];
  memset(record, 0xAB, sizeof record);
  ASSERT_EQ(SignalInfo(record), 1);
  int32_t level;
  double snr, ber;
  memcpy(&level, record + 88, 4);
  memcpy(&snr, record + 96, 8);
  memcpy(&ber, record + 104, 8);
  EXPECT_EQ(level, -42);
  EXPECT_DOUBLE_EQ(snr, 12.8);
  EXPECT_DOUBLE_EQ(ber, 2e-7);
  for (size_t i = 140; i < sizeof record; ++i) ASSERT_EQ(record[i], 0xAB) << i;

  memset(record, 0xAB, sizeof record);
  ASSERT_EQ(SignalInfo2(record), 1);
  memcpy(&level, record + 108, 4);
  memcpy(&snr, record + 112, 8);
  memcpy(&ber, record + 120, 8);
  EXPECT_EQ(level, -42);
  EXPECT_DOUBLE_EQ(snr, 12.8);
  EXPECT_DOUBLE_EQ(ber, 2e-7);
  for (size_t i = 140; i < sizeof record; ++i) ASSERT_EQ(record[i], 0xAB) << i;

  memset(record, 0xAB, sizeof record);
  ASSERT_EQ(Statistic(record), 1);
  int32_t statistic[4];
  memcpy(statistic, record, sizeof statistic);
  EXPECT_EQ(statistic[0], 1);   // locked
  EXPECT_EQ(statistic[1], 64);  // quality: 12.8 dB of 20
  EXPECT_EQ(statistic[2], 1);   // signal present
  EXPECT_EQ(statistic[3], 80);  // strength: -42 dBm between -90 and -30
  for (size_t i = 16; i < sizeof record; ++i) ASSERT_EQ(record[i], 0xAB) << i;

  float snrFloat = 0, berFloat = 0;
  EXPECT_EQ(GetSignalEx(&snrFloat, &berFloat), 1);
  EXPECT_FLOAT_EQ(snrFloat, 12.8f);
}

TEST_F(SimDriver, UnlockedFrontEndReportsNoSignal) {
  ASSERT_NE(StartDVBEx(0), 0);
  EXPECT_EQ(SetChannelExEx(12345000, 27500000, 0, 3, 10600000, 10600000, 12335000, 6, 0, 1, 0), 0);
  int32_t strength = -1, quality = -1;
  EXPECT_EQ(GetSignal(&strength, &quality), 1);
  EXPECT_EQ(strength, 0);
  EXPECT_EQ(quality, 0);
  uint8_t record[16];
  ASSERT_EQ(Statistic(record), 1);
  int32_t present;
  memcpy(&present, record + 8, 4);
  EXPECT_EQ(present, 0);
}

TEST_F(SimDriver, DeliversWholePacketsUntilDelFilterReturns) {
  SimReceiver receiver;
  receiver.Linger = std::chrono::milliseconds(2);
  Receiving = &receiver;
  ASSERT_NE(StartDVBEx(0), 0);
  ASSERT_EQ(TuneSatelliteDefault(), 1);
  int32_t handle = 0;
  ASSERT_EQ(SetFilter(8192, ReceiveBlock, 2, 1, &handle), 1);
  EXPECT_NE(handle, 0);
  int32_t second = 0;
  EXPECT_EQ(SetFilter(8192, ReceiveBlock, 2, 1, &second), 0) << "one filter at a time";
  ASSERT_TRUE(WaitForBlocks(receiver, 5));
  EXPECT_EQ(DelFilter(handle + 1), 0) << "unknown handle";
  ASSERT_EQ(DelFilter(handle), 1);
  // Returned: no callback runs now, and none comes later.
  EXPECT_EQ(receiver.Inside.load(), 0);
  receiver.AfterStop = true;
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(receiver.CalledAfterStop.load());
  EXPECT_EQ(DelFilter(handle), 0) << "already removed";

  std::lock_guard<std::mutex> lock(receiver.Mutex);
  const StreamTotals& totals = receiver.Checker.Totals();
  EXPECT_EQ(receiver.SplitBlocks, 0u);
  EXPECT_EQ(totals.FirstStamp, 0u);
  EXPECT_EQ(totals.StampedPackets, totals.Packets);
  EXPECT_EQ(totals.StampsMissing, 0u);
  EXPECT_EQ(totals.ContinuityErrors, 0u);
  Receiving = nullptr;
}

// A channel's stream carries on from one tune to the next: what the second
// delivery hands over follows the first without a packet repeated or
// skipped (the read-ahead of the first included), with the stamps and
// continuity counters running on. Only this test delivers this channel.
TEST_F(SimDriver, ARetuneCarriesTheChannelsStreamOn) {
  SimReceiver receiver;
  Receiving = &receiver;
  ASSERT_NE(StartDVBEx(2), 0);
  for (uint64_t delivery = 1; delivery <= 2; ++delivery) {
    ASSERT_EQ(SetChannel2ExEx(346000, 8000, 6900000, 8, -1), 1);
    int32_t handle = 0;
    ASSERT_EQ(SetFilter(8192, ReceiveBlock, 2, 1, &handle), 1);
    ASSERT_TRUE(WaitForBlocks(receiver, 3 * delivery));
    ASSERT_EQ(DelFilter(handle), 1);
  }
  std::lock_guard<std::mutex> lock(receiver.Mutex);
  ExpectWholeStream(receiver.Checker.Totals());
  Receiving = nullptr;
}

TEST_F(SimDriver, FilterOnOnePidDeliversOnlyThatPid) {
  SimReceiver receiver;
  Receiving = &receiver;
  ASSERT_NE(StartDVBEx(0), 0);
  ASSERT_EQ(TuneSatelliteDefault(), 1);
  int32_t handle = 0;
  ASSERT_EQ(SetFilter(0x0101, ReceiveBlock, 2, 1, &handle), 1);
  ASSERT_TRUE(WaitForBlocks(receiver, 2));
  ASSERT_EQ(DelFilter(handle), 1);
  std::lock_guard<std::mutex> lock(receiver.Mutex);
  const StreamTotals& totals = receiver.Checker.Totals();
  EXPECT_GT(totals.PidPackets[0x0101], 0u);
  EXPECT_EQ(totals.PidPackets[0x0101], totals.Packets);
  Receiving = nullptr;
}

// Written by SetFilter before the delivery thread starts.
int32_t OwnHandle = 0;
// DelFilter's answer inside the callback: 1 removed, -1 refused, 0 not yet.
std::atomic<int32_t> StopFromCallback{0};

int32_t TARVIO_STDCALL StopFromInside(intptr_t, intptr_t) {
  // A receiver that removes its own filter from the delivery thread.
  if (StopFromCallback.load() != 0) {
    Receiving->CalledAfterStop = true;  // a later call is a fault
    return 1;
  }
  StopFromCallback = DelFilter(OwnHandle) != 0 ? 1 : -1;
  {
    std::lock_guard<std::mutex> lock(Receiving->Mutex);
    ++Receiving->Blocks;
  }
  Receiving->Changed.notify_all();
  return 1;
}

TEST_F(SimDriver, DelFilterFromTheCallbackDoesNotDeadlock) {
  SimReceiver receiver;
  Receiving = &receiver;
  ASSERT_NE(StartDVBEx(0), 0);
  ASSERT_EQ(TuneSatelliteDefault(), 1);
  ASSERT_EQ(SetFilter(8192, StopFromInside, 2, 1, &OwnHandle), 1);
  ASSERT_TRUE(WaitForBlocks(receiver, 1));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(StopFromCallback.load(), 1);
  EXPECT_FALSE(receiver.CalledAfterStop.load());
  EXPECT_EQ(StopDVB(), 1);
  Receiving = nullptr;
}

TEST_F(SimDriver, NothingIsDeliveredWithoutALock) {
  SimReceiver receiver;
  Receiving = &receiver;
  ASSERT_NE(StartDVBEx(0), 0);
  int32_t handle = 0;
  ASSERT_EQ(SetFilter(8192, ReceiveBlock, 2, 1, &handle), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(DelFilter(handle), 1);
  EXPECT_EQ(receiver.Blocks, 0u);
  Receiving = nullptr;
}

}  // namespace
