// The simulated driver replaying files, through its exports (libtarvio.so):
// a file played once arrives whole and unchanged and then the stream ends;
// a looping file and a generated stream never end; a file paced by its PCR
// needs one. Its own program, because the driver reads its configuration
// once per process: this one is written here before the first call.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/tarvio-sim/sim_exports.h"
#include "tools/tests/sim_receiver.h"
#include "tools/ts/stream_generator.h"
#include "tools/ts/ts_packets.h"

namespace {

constexpr size_t kFilePackets = 1000;
constexpr size_t kTrailingBytes = 100;

std::string Folder;
std::vector<uint8_t> StreamFile;  // what stream.ts holds, the trailing part included

void WriteFile(const std::string& path, const void* data, size_t length) {
  FILE* file = fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr) << path;
  EXPECT_EQ(fwrite(data, 1, length, file), length);
  fclose(file);
}

// stream.ts: generated packets numbered from 5000 (a replay that renumbered
// them would show), then a part of a packet. nopcr.ts: null packets only.
class ReplayFiles : public ::testing::Environment {
 public:
  void SetUp() override {
    char pattern[] = "/tmp/sim-replay.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    Folder = pattern;
    GeneratorSettings settings;
    settings.BitRate = 2000000;
    settings.FirstStamp = 5000;
    StreamGenerator generator(settings);
    StreamFile.resize(kFilePackets * kTsPacketSize);
    generator.Fill(StreamFile.data(), kFilePackets);
    StreamFile.insert(StreamFile.end(), StreamFile.begin(), StreamFile.begin() + kTrailingBytes);
    WriteFile(Folder + "/stream.ts", StreamFile.data(), StreamFile.size());

    std::vector<uint8_t> nulls(50 * kTsPacketSize, 0xFF);
    for (size_t at = 0; at < nulls.size(); at += kTsPacketSize) {
      const uint8_t header[4] = {kTsSyncByte, 0x1F, 0xFF, 0x10};
      memcpy(nulls.data() + at, header, sizeof header);
    }
    WriteFile(Folder + "/nopcr.ts", nulls.data(), nulls.size());

    const std::string config =
        "[Simulator]\nPace = unthrottled\nBlockPackets = 64\n[Tuner]\nType = 8\n"
        "Channel = freq=330 loop=0 file=" +
        Folder +
        "/stream.ts\n"
        "Channel = freq=346 file=" +
        Folder +
        "/stream.ts\n"
        "Channel = freq=362 rate=pcr loop=0 file=" +
        Folder +
        "/stream.ts\n"
        "Channel = freq=378 rate=pcr file=" +
        Folder +
        "/nopcr.ts\n"
        "Channel = freq=394 rate=2\n"
        "Channel = freq=410 loop=0 blockbytes=1-100000 seed=3 file=" +
        Folder + "/stream.ts\n";
    WriteFile(Folder + "/sim.ini", config.data(), config.size());
    setenv("TARVIO_SIM_CONFIG", (Folder + "/sim.ini").c_str(), 1);
  }

  void TearDown() override {
    for (const char* name : {"/stream.ts", "/nopcr.ts", "/sim.ini"})
      remove((Folder + name).c_str());
    rmdir(Folder.c_str());
  }
};

::testing::Environment* const Files = ::testing::AddGlobalTestEnvironment(new ReplayFiles);

int32_t Tune(int32_t frequencyKhz) { return SetChannel2ExEx(frequencyKhz, 8000, 0, 0, -1); }

bool WaitForEnd() {
  for (int i = 0; i < 10000; ++i) {
    if (TarvioSimStreamEnded() == 1) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

class SimReplay : public ::testing::Test {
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

TEST_F(SimReplay, PlayedOnceEveryWholePacketArrivesUnchangedThenTheStreamEnds) {
  Received.HoldBlocks = true;
  ASSERT_EQ(Tune(330000), 1);
  int32_t handle = 0;
  ASSERT_EQ(SetFilter(8192, ReceiveBlock, 2, 1, &handle), 1);
  {
    std::unique_lock<std::mutex> lock(Received.Mutex);
    ASSERT_TRUE(Received.Changed.wait_for(lock, std::chrono::seconds(10),
                                          [&] { return Received.Blocks == 1; }));
  }
  EXPECT_EQ(TarvioSimStreamEnded(), 0) << "ended while a block is still being handed over";
  {
    std::lock_guard<std::mutex> lock(Received.Mutex);
    Received.Released = true;
    Received.Changed.notify_all();
  }
  ASSERT_TRUE(WaitForEnd());
  EXPECT_EQ(Received.Inside.load(), 0) << "ended before the last callback returned";
  uint64_t blocks = 0;
  {
    std::lock_guard<std::mutex> lock(Received.Mutex);
    blocks = Received.Blocks;
    // The trailing part of a packet is not delivered.
    ASSERT_EQ(Received.Bytes.size(), kFilePackets * kTsPacketSize);
    EXPECT_TRUE(std::equal(Received.Bytes.begin(), Received.Bytes.end(), StreamFile.begin()));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  {
    std::lock_guard<std::mutex> lock(Received.Mutex);
    EXPECT_EQ(Received.Blocks, blocks) << "a callback after the end";
  }
  EXPECT_EQ(DelFilter(handle), 1);
  EXPECT_EQ(TarvioSimStreamEnded(), 1) << "forgotten when the filter was removed";
  ASSERT_EQ(Tune(330000), 1);
  EXPECT_EQ(TarvioSimStreamEnded(), 0) << "a new tune starts a new stream";
}

TEST_F(SimReplay, PacedByItsPcrAndPlayedOnceTheFileArrivesWhole) {
  ASSERT_EQ(Tune(362000), 1);
  int32_t handle = 0;
  ASSERT_EQ(SetFilter(8192, ReceiveBlock, 2, 1, &handle), 1);
  ASSERT_TRUE(WaitForEnd());
  EXPECT_EQ(DelFilter(handle), 1);
  std::lock_guard<std::mutex> lock(Received.Mutex);
  ASSERT_EQ(Received.Bytes.size(), kFilePackets * kTsPacketSize);
  EXPECT_TRUE(std::equal(Received.Bytes.begin(), Received.Bytes.end(), StreamFile.begin()));
}

// Blocks of 1 to 100000 bytes, packets split across them: nothing is lost,
// the last part of the stream included.
TEST_F(SimReplay, PlayedOnceInSplitBlocksTheFileArrivesWhole) {
  ASSERT_EQ(Tune(410000), 1);
  int32_t handle = 0;
  ASSERT_EQ(SetFilter(8192, ReceiveBlock, 2, 1, &handle), 1);
  ASSERT_TRUE(WaitForEnd());
  EXPECT_EQ(DelFilter(handle), 1);
  std::lock_guard<std::mutex> lock(Received.Mutex);
  EXPECT_GT(Received.SplitBlocks, 0u);
  ASSERT_EQ(Received.Bytes.size(), kFilePackets * kTsPacketSize);
  EXPECT_TRUE(std::equal(Received.Bytes.begin(), Received.Bytes.end(), StreamFile.begin()));
}

TEST_F(SimReplay, PacingByPcrNeedsAFileWithAPcr) {
  EXPECT_EQ(Tune(378000), 0);
  EXPECT_EQ(TarvioSimStreamEnded(), 0);
}

// A looping file and a generated stream go on for ever: never ended.
TEST_F(SimReplay, EndlessStreamsNeverEnd) {
  for (const int32_t frequency : {346000, 394000}) {
    ASSERT_EQ(Tune(frequency), 1) << frequency;
    int32_t handle = 0;
    ASSERT_EQ(SetFilter(8192, ReceiveBlock, 2, 1, &handle), 1);
    std::unique_lock<std::mutex> lock(Received.Mutex);
    ASSERT_TRUE(Received.Changed.wait_for(lock, std::chrono::seconds(10), [&] {
      return Received.Bytes.size() > 3 * kFilePackets * kTsPacketSize;
    }));
    lock.unlock();
    EXPECT_EQ(TarvioSimStreamEnded(), 0) << frequency;
    EXPECT_EQ(DelFilter(handle), 1);
    EXPECT_EQ(TarvioSimStreamEnded(), 0) << frequency;
    lock.lock();
    Received.Bytes.clear();
  }
}

}  // namespace
