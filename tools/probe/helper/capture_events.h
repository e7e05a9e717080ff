// What happens to a stream during a capture, in time: data gaps (pauses in
// the delivery), losses of the lock, and the checker's findings folded into
// at most one event per kind and second, as a live log shows them. Pure: the
// times are seconds from the start of the capture, given by the caller.
#pragma once

#include <math.h>
#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "tools/probe/helper/status_figures.h"
#include "tools/ts/stream_checker.h"

// A pause in the delivery longer than this is a data gap.
constexpr double kGapSeconds = 0.5;
// The gaps, lock losses and events kept for the report; the counts go on.
enum : uint32_t { kKeptGaps = 100, kKeptLockLosses = 100 };

struct DataGap {
  double Start = 0;  // seconds from the start of the capture
  double Length = 0;
};

class GapTracker {
 public:
  // True once per gap, with the moment its data stopped, as soon as the
  // pause under way has outlasted kGapSeconds: asked from time to time
  // meanwhile, and before each Block and Finish, so that every gap is said
  // to begin before it is said to end.
  bool Began(double seconds, double* start);
  // A block arrived; true, with the gap, when it ends one.
  bool Block(double seconds, DataGap* gap);
  // The capture ended; a pause under way then is a gap too.
  bool Finish(double seconds, DataGap* gap);
  // The moment from which events must wait: the last block's while its
  // pause may still turn out to be a gap that began before them; no limit
  // otherwise.
  double Settled() const;
  // Seconds without data at the moment (from the start when none came yet).
  double SinceData(double seconds) const { return seconds - Last; }
  uint64_t Count() const { return Gaps; }
  double Longest() const { return LongestLength; }
  const std::vector<DataGap>& First() const { return Kept; }

 private:
  bool Close(double seconds, DataGap* gap);

  double Last = 0;  // the last block, or the start
  bool Said = false;  // the pause since Last has been said to be a gap
  bool Finished = false;
  uint64_t Gaps = 0;
  double LongestLength = 0;
  std::vector<DataGap> Kept;
};

// The lock, from the plug-in's status line once a second.
enum class LockChange { None, Lost, Regained };

class LockTracker {
 public:
  // The state when the capture starts: a loss is a change from locked.
  void Start(LockState state);
  // A status sample; a line without a lock word changes nothing.
  LockChange Sample(double seconds, LockState state);
  uint64_t Losses() const { return LossCount; }
  // From each sample that saw the lock lost to the next that saw it back
  // (or the last sample).
  double UnlockedSeconds() const { return Unlocked; }
  const std::vector<double>& LossTimes() const { return Kept; }

 private:
  bool Locked = false;
  bool Known = false;
  double Since = 0;  // the sample that saw the lock lost, or the last sample
  uint64_t LossCount = 0;
  double Unlocked = 0;
  std::vector<double> Kept;
};

// What a line of the log tells: a fault of the stream (which one is the
// checker's finding, from its one list), or a moment of the capture itself:
// the start of a data gap (NoData, at the last block before it) and its end
// (DataGap, when the data came back, with its length); a re-tune in place,
// when its result is known; or a file of a rotated output opened, deleted,
// or not deleted (to be tried again).
enum class EventKind : int32_t {
  StreamFault,
  DataGap,
  LockLost,
  LockRegained,
  NoData,
  Retune,
  FileOpened,
  FileDeleted,
  FileNotDeleted,
  // A TR 101 290 indicator fired (the probe's monitor, not the helper):
  // which one in Indicator.
  Tr101290Finding,
  // The monitor found the multiplex rate to vary: PCR_accuracy is not
  // measured from then on.
  VariableRate,
};

inline bool IsFileEvent(EventKind kind) {
  return kind == EventKind::FileOpened || kind == EventKind::FileDeleted ||
         kind == EventKind::FileNotDeleted;
}

// Why the probe re-tuned: the tuner reported no lock, or it kept the lock
// and delivered nothing, for the --retune-after seconds.
enum class RetuneCause : int32_t { NoLock, NoData };
// How a re-tune ended: the data came back, or no lock came within the wait
// for it, or the lock came and no data within the --retune-after seconds.
enum class RetuneOutcome : int32_t { DataBack, NoLock, NoData };

enum : int32_t { kNoPid = -1, kSeveralPids = -2 };
// A file's name in an event (without its folder), terminator included.
enum : size_t { kEventFileName = 160 };

// One line of the log: the events of one kind in one second. Plain data, so
// that the helper library can hand it to the probe.
struct CaptureEvent {
  double Seconds = 0;  // of the first
  uint64_t Count = 0;  // events folded; for lost packets the packets
  double Length = 0;   // a data gap that ended: the longest; a re-tune: how long it took
  double Began = 0;    // a re-tune: when it began (the line's time is when its result was known)
  EventKind Kind = EventKind::StreamFault;
  StreamFinding Finding = StreamFinding::PacketsLost;  // a fault of the stream: which
  int32_t Pid = kNoPid;  // or kSeveralPids
  // A re-tune (never folded): why, and how it ended.
  RetuneCause Cause = RetuneCause::NoLock;
  RetuneOutcome Outcome = RetuneOutcome::DataBack;
  // A file event: the file (the first of those folded), and for one not
  // deleted the system's reason (errno).
  int32_t Error = 0;
  char File[kEventFileName] = "";
  int32_t Indicator = 0;  // a TR 101 290 finding: its Tr101290
};

// A finding of the checker as an event.
CaptureEvent StreamEvent(double seconds, StreamFinding finding, int32_t pid, uint64_t count);

// "packets lost", "continuity error", "data gap", "lock lost", ...
const char* EventName(const CaptureEvent& event);

class EventFolder {
 public:
  void Add(const CaptureEvent& event);
  // The events of the seconds before this moment's, in order of time,
  // except those from settled on (GapTracker::Settled), which wait; with
  // all, every one held.
  std::vector<CaptureEvent> Take(double seconds, bool all, double settled = HUGE_VAL);

 private:
  std::vector<CaptureEvent> Open;
};

// The log of a capture in time: the gaps of the delivery, each told as it
// begins (NoData, as soon as the pause has outlasted kGapSeconds) and as it
// ends (DataGap, with its length), and the events added, folded and handed
// out in order of time.
class CaptureTimeline {
 public:
  // A block arrived (before its findings are added).
  void Block(double seconds);
  // The capture ended.
  void Finish(double seconds);
  void Add(const CaptureEvent& event) { Folder.Add(event); }
  // The events ready at this moment (EventFolder::Take): none after the
  // start of a pause that may yet turn out to be a gap.
  std::vector<CaptureEvent> Take(double seconds, bool all);
  const GapTracker& Gaps() const { return Tracker; }

 private:
  void NotePause(double seconds);
  void Note(EventKind kind, double seconds, double length);

  GapTracker Tracker;
  EventFolder Folder;
};
