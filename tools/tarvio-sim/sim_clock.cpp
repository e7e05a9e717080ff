#include "tools/tarvio-sim/sim_clock.h"

#include <math.h>
#include <stdio.h>

#include <algorithm>
#include <limits>
#include <utility>

// How soon a wait before a hold looks at the gate again.
static constexpr std::chrono::milliseconds kGatePoll(20);

HoldTimeline::HoldTimeline(std::vector<double> holds) : Holds(std::move(holds)) {
  std::sort(Holds.begin(), Holds.end());
}

double HoldTimeline::Seconds(double real, const std::function<bool(size_t)>& released) {
  for (;;) {
    const double seconds = real - Offset;
    if (Next >= Holds.size() || seconds < Holds[Next]) return seconds;
    if (!released(Next)) {
      Holding = true;
      return Holds[Next];
    }
    // Stood still until now; a hold released before anyone saw it reached
    // is passed without a stop.
    if (Holding) Offset = real - Holds[Next];
    Holding = false;
    ++Next;
  }
}

double HoldTimeline::RealAt(double seconds) const {
  if (Next < Holds.size() && Holds[Next] <= seconds) return std::numeric_limits<double>::infinity();
  return seconds + Offset;
}

SimClock::SimClock() : TuneTime(std::chrono::steady_clock::now()) {}

SimClock::SimClock(Moment tuneTime, std::vector<double> holds, std::string gatePath)
    : TuneTime(tuneTime), GatePath(std::move(gatePath)) {
  if (!GatePath.empty()) Timeline = HoldTimeline(std::move(holds));
}

double SimClock::Now() {
  std::lock_guard<std::mutex> lock(Mutex);
  const double real =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - TuneTime).count();
  return Timeline.Seconds(real, [this](size_t hold) { return Released(hold); });
}

SimClock::Moment SimClock::MomentOf(double seconds) {
  Now();  // passes a hold whose gate has opened
  std::lock_guard<std::mutex> lock(Mutex);
  const double real = Timeline.RealAt(seconds);
  if (!isfinite(real)) return std::chrono::steady_clock::now() + kGatePoll;
  return TuneTime + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                        std::chrono::duration<double>(real));
}

// The gate lets the k-th hold pass once it has k + 1 lines.
bool SimClock::Released(size_t hold) const {
  FILE* file = fopen(GatePath.c_str(), "rb");
  if (file == nullptr) return false;
  size_t lines = 0;
  int c;
  while (lines <= hold && (c = fgetc(file)) != EOF) {
    if (c == '\n') ++lines;
  }
  fclose(file);
  return lines > hold;
}
