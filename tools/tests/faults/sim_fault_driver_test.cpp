// The simulated driver's faults through its exports (libtarvio.so): tunes
// that fail, a lock that comes late or is lost, a tuner that goes dead and
// recovers, packet faults counted in the report exactly as a receiver sees
// them, and blocks after DelFilter. Its own
// program, because the driver reads its configuration once per process.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tools/tarvio-sim/sim_exports.h"
#include "tools/tests/sim_receiver.h"

namespace {

std::string Folder;

class FaultConfig : public ::testing::Environment {
 public:
  void SetUp() override {
    char pattern[] = "/tmp/sim-faults.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    Folder = pattern;
    const std::string config =
        "[Simulator]\nPace = unthrottled\nBlockPackets = 64\n[Tuner]\nType = 8\n"
        "Channel = freq=330 rate=2 tunefail=2\n"
        "Channel = freq=346 rate=2 late=1000 level=-48 snr=20\n"
        "Channel = freq=362 rate=2 unlock=0+1000,2000+1 level=-48 snr=20\n"
        "Channel = freq=378 rate=2 drop=97 dup=89 tei=83\n"
        "Channel = freq=394 rate=2 afterstop=3\n"
        "Channel = freq=410 rate=2 dead=0\n"
        "Channel = freq=426 rate=2 dead=0 deadtunes=3\n";
    FILE* file = fopen((Folder + "/sim.ini").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    fputs(config.c_str(), file);
    fclose(file);
    setenv("TARVIO_SIM_CONFIG", (Folder + "/sim.ini").c_str(), 1);
    setenv("TARVIO_SIM_REPORT", (Folder + "/report.txt").c_str(), 1);
  }

  void TearDown() override {
    remove((Folder + "/sim.ini").c_str());
    remove((Folder + "/report.txt").c_str());
    rmdir(Folder.c_str());
  }
};

::testing::Environment* const Config = ::testing::AddGlobalTestEnvironment(new FaultConfig);

int32_t Tune(int32_t frequencyKhz) { return SetChannel2ExEx(frequencyKhz, 8000, 6900000, 8, -1); }

// The last report line, its words and numbers by name.
std::string LastReportLine() {
  std::ifstream file(Folder + "/report.txt");
  std::string line;
  std::string last;
  while (std::getline(file, line)) last = line;
  return last;
}

// The last count lines of the report, oldest first.
std::vector<std::string> LastReportLines(size_t count) {
  std::ifstream file(Folder + "/report.txt");
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(file, line)) lines.push_back(line);
  if (lines.size() > count) lines.erase(lines.begin(), lines.end() - static_cast<ptrdiff_t>(count));
  return lines;
}

uint64_t ReportValue(const std::string& line, const std::string& word) {
  std::istringstream words(line);
  std::string name;
  uint64_t value = 0;
  while (words >> name) {
    if (name == word && words >> value) return value;
  }
  ADD_FAILURE() << "no \"" << word << "\" in: " << line;
  return 0;
}

class SimFaultDriver : public ::testing::Test {
 protected:
  void SetUp() override {
    Receiving = &Received;
    ASSERT_NE(StartDVBEx(0), 0);
  }
  void TearDown() override {
    StopDVB();
    Receiving = nullptr;
  }
  SimReceiver Received;
};

TEST_F(SimFaultDriver, TheFirstTunesFailAsManyAsTold) {
  EXPECT_EQ(Tune(330000), 0);
  EXPECT_EQ(Tune(330000), 0);
  EXPECT_EQ(Tune(330000), 1);
  EXPECT_EQ(Tune(330000), 1);
}

// Tuned, but not locked: the carrier is there, faded; nothing comes.
TEST_F(SimFaultDriver, ALateOrLostLockShowsInTheStatusAndStopsTheData) {
  for (const int32_t frequency : {346000, 362000}) {
    ASSERT_EQ(Tune(frequency), 1) << "the tune itself succeeds";
    uint8_t record[16];
    ASSERT_EQ(Statistic(record), 1);
    int32_t figures[4];
    memcpy(figures, record, sizeof figures);
    EXPECT_EQ(figures[0], 0) << frequency << ": locked";
    EXPECT_EQ(figures[1], 0) << frequency << ": quality";
    EXPECT_EQ(figures[2], 1) << frequency << ": signal present";
    EXPECT_EQ(figures[3], 36) << frequency << ": strength of -68 dBm, 20 dB below the channel";
    uint8_t info[128];
    ASSERT_EQ(SignalInfo2(info), 1);
    int32_t lock = -1;
    memcpy(&lock, info + 8, sizeof lock);
    EXPECT_EQ(lock, 0) << frequency;
    int32_t handle = 0;
    ASSERT_EQ(SetFilter(8192, ReceiveBlock, 2, 1, &handle), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(DelFilter(handle), 1);
    EXPECT_EQ(BlocksSoFar(Received), 0u) << frequency;
    const std::string report = LastReportLine();
    EXPECT_EQ(ReportValue(report, "unlocks"), frequency == 362000 ? 1u : 0u) << report;
  }
}

// The report counts what the receiver could see, fault by fault.
TEST_F(SimFaultDriver, TheReportCountsWhatTheReceiverSaw) {
  ASSERT_EQ(Tune(378000), 1);
  int32_t handle = 0;
  ASSERT_EQ(SetFilter(8192, ReceiveBlock, 2, 1, &handle), 1);
  ASSERT_TRUE(WaitForBlocks(Received, 400));
  ASSERT_EQ(DelFilter(handle), 1);
  const std::string report = LastReportLine();
  std::lock_guard<std::mutex> lock(Received.Mutex);
  const StreamTotals& seen = Received.Checker.Totals();
  EXPECT_GT(ReportValue(report, "dropped"), 100u) << report;
  EXPECT_EQ(ReportValue(report, "blocks"), Received.Blocks) << report;
  EXPECT_EQ(ReportValue(report, "bytes"), seen.Bytes) << report;
  EXPECT_EQ(ReportValue(report, "dropped"), seen.StampsMissing) << report;
  EXPECT_EQ(ReportValue(report, "duplicated"), seen.DuplicatePackets) << report;
  EXPECT_EQ(ReportValue(report, "tei"), seen.TransportErrors) << report;
  EXPECT_EQ(seen.ContinuityErrors, seen.ContinuityAfterLoss) << "each one after a lost packet";
  EXPECT_EQ(ReportValue(report, "nosync"), 0u) << report;
  EXPECT_EQ(ReportValue(report, "afterstop"), 0u) << report;
}

// The lock flag of the status read a host takes its lock from.
bool LockShown() {
  uint8_t record[16];
  EXPECT_EQ(Statistic(record), 1);
  int32_t locked = -1;
  memcpy(&locked, record, sizeof locked);
  return locked == 1;
}

// dead=0: the tuner is dead from the first tune on, with neither lock nor
// data; the tunes after it (as many as deadtunes says) stay dead, each
// still a successful tune, and the one after them locks and delivers. The
// filter set after the first tune gets every tune's stream, and each tune
// ends a tally line.
TEST_F(SimFaultDriver, ADeadTunerRecoversAfterItsDeadTunes) {
  for (const int32_t frequency : {410000, 426000}) {
    const uint64_t deadTunes = frequency == 426000 ? 3 : 0;
    const uint64_t blocksBefore = BlocksSoFar(Received);
    ASSERT_EQ(Tune(frequency), 1);
    EXPECT_FALSE(LockShown()) << frequency;
    int32_t handle = 0;
    ASSERT_EQ(SetFilter(8192, ReceiveBlock, 2, 1, &handle), 1);
    for (uint64_t i = 0; i < deadTunes; ++i) {
      ASSERT_EQ(Tune(frequency), 1) << "a dead tune is a successful tune";
      EXPECT_FALSE(LockShown()) << frequency << " dead tune " << i + 1;
    }
    EXPECT_EQ(BlocksSoFar(Received), blocksBefore) << frequency;
    ASSERT_EQ(Tune(frequency), 1);
    EXPECT_TRUE(LockShown()) << frequency;
    ASSERT_TRUE(WaitForBlocks(Received, blocksBefore + 5)) << frequency;
    ASSERT_EQ(DelFilter(handle), 1);
    const std::vector<std::string> lines = LastReportLines(deadTunes + 2);
    ASSERT_EQ(lines.size(), deadTunes + 2);
    const uint64_t first = ReportValue(lines[0], "tunes");
    for (size_t i = 0; i < lines.size(); ++i) {
      const bool last = i + 1 == lines.size();
      EXPECT_EQ(ReportValue(lines[i], "tunes"), first + i) << lines[i];
      EXPECT_EQ(ReportValue(lines[i], "dead"), i == 0 ? 1u : 0u) << lines[i];
      EXPECT_EQ(ReportValue(lines[i], "deadtunes"), i == 0 || last ? 0u : 1u) << lines[i];
      EXPECT_EQ(ReportValue(lines[i], "unlocks"), 0u) << lines[i];
      EXPECT_EQ(ReportValue(lines[i], "blocks") != 0, last) << lines[i];
    }
  }
}

// A faulty driver: afterstop=3 delivers three more blocks after DelFilter
// has returned, once the host calls into the driver again.
TEST_F(SimFaultDriver, BlocksAfterDelFilterComeWithTheNextCall) {
  ASSERT_EQ(Tune(394000), 1);
  int32_t handle = 0;
  ASSERT_EQ(SetFilter(8192, ReceiveBlock, 2, 1, &handle), 1);
  ASSERT_TRUE(WaitForBlocks(Received, 5));
  ASSERT_EQ(DelFilter(handle), 1);
  const uint64_t atStop = BlocksSoFar(Received);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(BlocksSoFar(Received), atStop) << "before the next call";
  int32_t strength = 0;
  int32_t quality = 0;
  EXPECT_EQ(GetSignal(&strength, &quality), 1);
  // StopDVB waits for them; the report follows them.
  EXPECT_EQ(StopDVB(), 1);
  EXPECT_EQ(BlocksSoFar(Received), atStop + 3);
  const std::string report = LastReportLine();
  EXPECT_EQ(ReportValue(report, "afterstop"), 3u) << report;
  EXPECT_EQ(ReportValue(report, "blocks"), atStop) << report;
}

}  // namespace
