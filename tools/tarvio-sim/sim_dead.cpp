/*
 * Decides at each tune whether the front end will go dead, from the outcome of the tune before it.
 */
#include "tools/tarvio-sim/sim_dead.h"

#include <algorithm>

TuneFate DeadTuner::Tune(const SimChannel* channel, double since) {
  const bool afterDead = Last.Number > 0 && since >= Last.DeadFrom;
  if (afterDead && !Last.DeadTune) {
    // The tune before went dead: its channel's dead tunes come now.
    GoneDead.push_back(LastChannel);
    // Set once per death, as dead tunes do not pass the test above: with DeadTunes = 2, two tunes
    // stay dead and the third recovers.
    DeadTunesLeft = LastChannel->Faults.DeadTunes;
  }
  TuneFate fate;
  fate.Number = Last.Number + 1;
  if (afterDead && DeadTunesLeft > 0) {
    --DeadTunesLeft;
    fate.DeadFrom = 0;
    fate.DeadTune = true;
  } else if (channel != nullptr && channel->Faults.DeadSeconds >= 0 && !HasGoneDead(channel)) {
    fate.DeadFrom = channel->Faults.DeadSeconds;
  }
  Last = fate;
  LastChannel = channel;
  return fate;
}

bool DeadTuner::HasGoneDead(const SimChannel* channel) const {
  return std::find(GoneDead.begin(), GoneDead.end(), channel) != GoneDead.end();
}
