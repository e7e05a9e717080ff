// A tuner that goes dead (dead=T, deadtunes=N on a channel): T seconds after
// a tune of the channel the front end loses its lock and delivers nothing,
// and stays so until the next tune. The first N tunes after that (whatever
// they ask for) stay dead as well, the tune after them recovers. A "tune" is
// every call of the SetChannel family the driver is asked for, failed ones
// included. A channel goes dead once per load of the driver, so that a
// recovered tuner stays well. Pure: the driver tells it the tunes and the
// seconds between them on the clock of the timed faults.
#pragma once

#include <stdint.h>

#include <vector>

#include "tools/tarvio-sim/sim_config.h"

// What a tune gets.
struct TuneFate {
  uint64_t Number = 0;  // the tunes asked for so far, this one included
  // Seconds after this tune from which the front end is dead; 0 for a dead
  // tune, kNeverDead when it does not go dead.
  double DeadFrom = kNeverDead;
  bool DeadTune = false;  // one of the deadtunes=N after a dead
};

class DeadTuner {
 public:
  // A tune to the channel (null: the request found none, or the tune
  // failed), since seconds after the tune before it (not used for the first).
  TuneFate Tune(const SimChannel* channel, double since);

 private:
  bool HasGoneDead(const SimChannel* channel) const;

  TuneFate Last;
  const SimChannel* LastChannel = nullptr;
  uint32_t DeadTunesLeft = 0;
  std::vector<const SimChannel*> GoneDead;  // at most one entry per channel
};
