/*
 * Records what the driver delivers, for a test to look at. The delivery thread enters
 * ReceiveBlock, which finds its receiver through the global Receiving and fills it under the
 * receiver's Mutex. Meanwhile the test's thread follows the count with WaitForBlocks and
 * BlocksSoFar under the same lock.
 */
#include "tools/tests/sim_receiver.h"

#include <gtest/gtest.h>

#include <thread>

SimReceiver* Receiving = nullptr;

int32_t TARVIO_STDCALL ReceiveBlock(intptr_t address, intptr_t length) {
  SimReceiver& receiver = *Receiving;
  receiver.Inside.fetch_add(1);
  if (receiver.AfterStop.load()) receiver.CalledAfterStop = true;
  {
    std::unique_lock<std::mutex> lock(receiver.Mutex);
    ++receiver.Blocks;
    receiver.Changed.notify_all();
    // The block was counted and announced above, so WaitForBlocks can return while this one is
    // held and its bytes are not in yet. Waiting gives up Mutex, which lets the test set Released.
    if (receiver.HoldBlocks) receiver.Changed.wait(lock, [&] { return receiver.Released; });
    const uint8_t* data = reinterpret_cast<const uint8_t*>(address);
    const size_t size = length > 0 ? static_cast<size_t>(length) : 0;
    receiver.Bytes.insert(receiver.Bytes.end(), data, data + size);
    receiver.Checker.Feed(data, size);
    if (length <= 0 || length % kTsPacketSize != 0) ++receiver.SplitBlocks;
    receiver.Changed.notify_all();
  }
  // Sleeps without Mutex, so the test can go on reading, but still counted in Inside.
  if (receiver.Linger.count() > 0) std::this_thread::sleep_for(receiver.Linger);
  receiver.Inside.fetch_sub(1);
  return 1;
}

bool WaitForBlocks(SimReceiver& receiver, uint64_t blocks) {
  std::unique_lock<std::mutex> lock(receiver.Mutex);
  return receiver.Changed.wait_for(lock, std::chrono::seconds(10),
                                   [&] { return receiver.Blocks >= blocks; });
}

uint64_t BlocksSoFar(SimReceiver& receiver) {
  std::lock_guard<std::mutex> lock(receiver.Mutex);
  return receiver.Blocks;
}

void ExpectWholeStream(const StreamTotals& totals) {
  EXPECT_GT(totals.Packets, 0u);
  EXPECT_EQ(totals.FirstStamp, 0u);
  EXPECT_EQ(totals.StampedPackets, totals.Packets);
  EXPECT_EQ(totals.StampsMissing, 0u);
  EXPECT_EQ(totals.StampsOutOfOrder, 0u);
  EXPECT_EQ(totals.DuplicatePackets, 0u);
  EXPECT_EQ(totals.ContinuityErrors, 0u);
}
