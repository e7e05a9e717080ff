// The test's side of the simulated driver's delivery: a filter callback
// that collects what the delivery thread hands over (blocks, bytes, the
// checker's view of them) into the receiver the test points it at,
// bounded waits for it, and the check that a stream came whole. Shared by
// the programs that test the driver.
#pragma once

#include <stdint.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "driver/abi.h"
#include "tools/ts/stream_checker.h"

struct SimReceiver {
  std::mutex Mutex;
  std::condition_variable Changed;  // a block arrived, or Released was set
  StreamChecker Checker;
  std::vector<uint8_t> Bytes;
  uint64_t Blocks = 0;
  uint64_t SplitBlocks = 0;  // not a whole number of packets
  // With HoldBlocks, each callback waits inside until Released is set
  // (under Mutex, with Changed told), so that the test sees the stream
  // while a block is being handed over.
  bool HoldBlocks = false;
  bool Released = false;
  // Each callback stays inside this long after it has counted the block,
  // so that a stop that does not wait for it would be seen.
  std::chrono::milliseconds Linger{0};
  std::atomic<int> Inside{0};  // callbacks running now
  // Set by the test once no callback may come; a later one sets CalledAfterStop.
  std::atomic<bool> AfterStop{false};
  std::atomic<bool> CalledAfterStop{false};
};

// The receiver the callback fills; set by the test before SetFilter, and
// reset after the filter is gone.
extern SimReceiver* Receiving;

// The filter callback: collects the block into *Receiving.
int32_t TARVIO_STDCALL ReceiveBlock(intptr_t address, intptr_t length);

// Every packet of a stream came once and in order, from its first: stamps
// from 0 without a gap, continuity unbroken.
void ExpectWholeStream(const StreamTotals& totals);

// Waits until the receiver has at least this many blocks; false after 10 s.
bool WaitForBlocks(SimReceiver& receiver, uint64_t blocks);
uint64_t BlocksSoFar(SimReceiver& receiver);
