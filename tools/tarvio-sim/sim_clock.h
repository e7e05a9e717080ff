// The simulated tuner's clock: seconds since the tune, the time every timed
// fault and the pace of the stream count on. It can be told to stand still:
// at each hold (hold=T[,T...] on the channel) it stops until the gate file
// (TARVIO_SIM_GATE) has as many lines as holds have been reached, so that a
// test keeps the tuner in a known state (locked, unlocked, before a fault)
// until whatever it watches has certainly seen that state, and then lets it
// go on by adding a line. While it stands, nothing is delivered and the lock
// stays as it is at the hold. Without a gate file the holds are ignored.
#pragma once

#include <stddef.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

// The holds, pure: real seconds since the tune in, the clock's seconds out.
class HoldTimeline {
 public:
  HoldTimeline() = default;
  explicit HoldTimeline(std::vector<double> holds);  // sorted here

  // The clock at real seconds `real` (calls come in order of time);
  // released(k) says whether the k-th hold (from 0) may be passed now.
  double Seconds(double real, const std::function<bool(size_t)>& released);
  // The real seconds at which the clock reaches `seconds`, as far as can be
  // told now; infinity while a hold not yet passed lies before it.
  double RealAt(double seconds) const;

 private:
  std::vector<double> Holds;
  size_t Next = 0;       // the first hold not yet passed
  bool Holding = false;  // the clock stands at Holds[Next]
  double Offset = 0;     // real seconds the clock has stood still
};

class SimClock {
 public:
  using Moment = std::chrono::steady_clock::time_point;

  // From now, without holds.
  SimClock();
  SimClock(Moment tuneTime, std::vector<double> holds, std::string gatePath);

  double Now();  // seconds since the tune
  // The real moment at which Now() reaches `seconds`; while the clock
  // stands before it, a moment soon, to look again then.
  Moment MomentOf(double seconds);

 private:
  bool Released(size_t hold) const;

  std::mutex Mutex;  // taken alone, never with another lock held inside
  Moment TuneTime;
  HoldTimeline Timeline;
  std::string GatePath;
};
