// The TR 101 290 monitor during a capture: every packet the checks see is
// shown to it (and to the reader of the tables) on the driver's thread,
// with the time it arrived, and so is every finding of the checker, in order
// with the packets. Its occurrences wait, under a lock, for the probe's
// thread to show them as events.
#pragma once

#include <stdint.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tools/probe/report/tr101290_report.h"
#include "tools/ts/stream_checker.h"
#include "tools/ts/tr101290.h"

class Tr101290Capture final : private Tr101290Listener {
 public:
  // Each packet is shown first to next (the reader of the tables).
  Tr101290Capture(const Tr101290Settings& settings, PacketObserver next, void* nextContext);

  // The helper's packet observer (CapturePacketObserver): context is the
  // Tr101290Capture, seconds the time on the capture's clock.
  static void Watch(void* context, const uint8_t* packet, double seconds);
  // The helper's finding observer (CaptureFindingObserver), on the
  // driver's thread: the checker's continuity errors, sync losses and sync
  // byte errors count for the monitor's indicators of the same meaning, at
  // the packet that showed them.
  static void Heard(void* context, StreamFinding finding, uint64_t count, double seconds);
  // The event lines of the occurrences since the last call: the first of
  // each indicator in each second. startedMs: the wall clock at Start, the
  // one the probe's other event lines take their time of day from.
  // now: the capture's clock; packets that have waited longer for the
  // clock's next PCR than the monitor waits are judged first (a stall).
  std::vector<CaptureEvent> TakeEvents(double now = 0);
  // The stream breaks here (a re-tune): every watch starts afresh with the
  // next packet, as on a new stream, so that the outage is not measured as
  // late tables, PCRs or PIDs. The counts go on.
  void Seam();
  // Each indicator's count so far, of every stretch (those Finish gives,
  // but for the intervals still open).
  void CountsNow(uint64_t counts[kTr101290Count]);
  // After the capture: the monitor's results, of every stretch.
  Tr101290Results Finish();

 private:
  void Fired(Tr101290 indicator, double seconds) override;
  void RateVaries(double seconds) override;

  std::mutex Lock;  // the driver's thread feeds, the probe's thread takes
  PacketObserver Next;
  void* NextContext;
  Tr101290Settings Settings;
  std::unique_ptr<Tr101290Monitor> Monitor;  // of the stretch since the last seam
  bool HaveEarlier = false;
  Tr101290Results Earlier;  // of the stretches before it
  Tr101290Events Folder;
  std::vector<CaptureEvent> Unshown;  // waiting for TakeEvents
  std::vector<Tr101290Mark> Marks;
  uint64_t Counts[kTr101290Count] = {};  // every occurrence, as the monitor counts them
};
