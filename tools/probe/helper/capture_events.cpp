/*
 * Turns block arrival times, lock samples and stream findings into a time-ordered list of events.
 * CaptureTimeline joins a GapTracker and an EventFolder: its Block, Finish and Take first note a
 * pause that has become a gap, and the tracker's Settled then limits which folded events may
 * leave. LockTracker stands apart and just reports changes to its caller. No clock is read and no
 * lock is taken here.
 */
#include "tools/probe/helper/capture_events.h"

#include <math.h>

#include <algorithm>

// Measures from Last without moving it; that is left to Block. A pause of exactly kGapSeconds is
// not a gap, and gap is untouched when the result is false.
bool GapTracker::Close(double seconds, DataGap* gap) {
  const double length = seconds - Last;
  if (length <= kGapSeconds) return false;
  gap->Start = Last;
  gap->Length = length;
  ++Gaps;
  if (length > LongestLength) LongestLength = length;
  if (Kept.size() < kKeptGaps) Kept.push_back(*gap);
  return true;
}

bool GapTracker::Began(double seconds, double* start) {
  if (Finished || Said || seconds - Last <= kGapSeconds) return false;
  Said = true;
  *start = Last;
  return true;
}

bool GapTracker::Block(double seconds, DataGap* gap) {
  if (Finished) return false;
  const bool ended = Close(seconds, gap);
  // A time that is not later neither moves Last back nor lets the same pause be announced again.
  if (seconds > Last) {
    Last = seconds;
    Said = false;
  }
  return ended;
}

// While a pause is undecided, a NoData event stamped Last may still have to precede later events.
// Once it is said, or the capture is over, nothing earlier can turn up.
double GapTracker::Settled() const { return Finished || Said ? HUGE_VAL : Last; }

bool GapTracker::Finish(double seconds, DataGap* gap) {
  if (Finished) return false;
  Finished = true;
  return Close(seconds, gap);
}

// Since stays 0, so a capture that starts unlocked counts its unlocked time from the beginning.
void LockTracker::Start(LockState state) {
  Known = state != LockState::Unknown;
  Locked = state == LockState::Locked;
}

LockChange LockTracker::Sample(double seconds, LockState state) {
  if (state == LockState::Unknown) return LockChange::None;
  const bool locked = state == LockState::Locked;
  const bool wasLocked = Locked;
  const bool wasKnown = Known;
  // The span since the previous sample is charged to the state seen then: lost at 3, still
  // unlocked at 4, locked at 5 adds 1 + 1 seconds.
  if (wasKnown && !wasLocked) Unlocked += seconds - Since;
  Known = true;
  Locked = locked;
  Since = seconds;
  // The first known state after an unknown start is taken silently, as there is nothing to compare
  // it with.
  if (!wasKnown || locked == wasLocked) return LockChange::None;
  if (locked) return LockChange::Regained;
  ++LossCount;
  if (Kept.size() < kKeptLockLosses) Kept.push_back(seconds);
  return LockChange::Lost;
}

CaptureEvent StreamEvent(double seconds, StreamFinding finding, int32_t pid, uint64_t count) {
  CaptureEvent event;
  event.Seconds = seconds;
  event.Kind = EventKind::StreamFault;
  event.Finding = finding;
  event.Pid = pid;
  event.Count = count;
  return event;
}

const char* EventName(const CaptureEvent& event) {
  switch (event.Kind) {
    case EventKind::StreamFault:
      return FindingName(event.Finding);
    case EventKind::DataGap:
      return "data gap";
    case EventKind::LockLost:
      return "lock lost";
    case EventKind::LockRegained:
      return "locked";
    case EventKind::NoData:
      return "no data";
    case EventKind::Retune:
      return "re-tune";
    case EventKind::FileOpened:
      return "file opened";
    case EventKind::FileDeleted:
      return "file deleted";
    case EventKind::FileNotDeleted:
      return "file not deleted";
    case EventKind::Tr101290Finding:
      return "TR 101 290";
    case EventKind::VariableRate:
      return "variable rate";
  }
  return "event";
}

static double SecondOf(double seconds) { return floor(seconds); }

void EventFolder::Add(const CaptureEvent& event) {
  for (CaptureEvent& open : Open) {
    if (event.Kind == EventKind::Retune) break;  // each its own line
    // Stream faults share one kind, so they must agree in the finding as well to be folded.
    const bool sameKind = open.Kind == event.Kind &&
                          (open.Kind != EventKind::StreamFault || open.Finding == event.Finding);
    if (!sameKind || SecondOf(open.Seconds) != SecondOf(event.Seconds)) continue;
    open.Count += event.Count;
    if (open.Pid != event.Pid) open.Pid = kSeveralPids;
    if (event.Length > open.Length) open.Length = event.Length;
    // Events can arrive out of order, since NoData is backdated to the last block; the line keeps
    // the earliest time.
    if (event.Seconds < open.Seconds) open.Seconds = event.Seconds;
    return;
  }
  Open.push_back(event);
}

std::vector<CaptureEvent> EventFolder::Take(double seconds, bool all, double settled) {
  std::vector<CaptureEvent> taken;
  std::vector<CaptureEvent> keep;
  for (const CaptureEvent& open : Open) {
    // The current second stays open for more folding. Asked at 12.3, an event at 11.9 leaves and
    // one at 12.0 waits; with settled at 11.5, the one at 11.9 waits too.
    if (all || (SecondOf(open.Seconds) < SecondOf(seconds) && open.Seconds < settled)) {
      taken.push_back(open);
    } else {
      keep.push_back(open);
    }
  }
  Open = keep;
  // Stable, so events of equal time keep the order in which they were added.
  std::stable_sort(taken.begin(), taken.end(), [](const CaptureEvent& a, const CaptureEvent& b) {
    return a.Seconds < b.Seconds;
  });
  return taken;
}

void CaptureTimeline::Note(EventKind kind, double seconds, double length) {
  CaptureEvent event;
  event.Seconds = seconds;
  event.Kind = kind;
  event.Count = 1;
  event.Length = length;
  Folder.Add(event);
}

void CaptureTimeline::NotePause(double seconds) {
  double start = 0;
  if (Tracker.Began(seconds, &start)) Note(EventKind::NoData, start, 0);
}

void CaptureTimeline::Block(double seconds) {
  // Must precede Tracker.Block, which moves Last and clears Said: a gap that nobody polled for
  // would otherwise end without its NoData.
  NotePause(seconds);
  DataGap gap;
  if (Tracker.Block(seconds, &gap)) Note(EventKind::DataGap, seconds, gap.Length);
}

void CaptureTimeline::Finish(double seconds) {
  NotePause(seconds);
  DataGap gap;
  if (Tracker.Finish(seconds, &gap)) Note(EventKind::DataGap, seconds, gap.Length);
}

std::vector<CaptureEvent> CaptureTimeline::Take(double seconds, bool all) {
  // Runs before Settled is asked, so a pause that has just become a gap no longer holds events
  // back and its NoData can leave in this same call.
  NotePause(seconds);
  return Folder.Take(seconds, all, Tracker.Settled());
}
