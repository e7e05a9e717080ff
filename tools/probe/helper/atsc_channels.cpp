#include "tools/probe/helper/atsc_channels.h"

// Each band is a run of adjacent 6 MHz channels. Centre = lower edge + 3.
struct ChannelBand {
  int32_t First;
  int32_t Last;
  int32_t FirstCentreMhz;
};

static const ChannelBand kBands[] = {
    {2, 4, 57},     // VHF low: 54-72 MHz
    {5, 6, 79},     // VHF low: 76-88 MHz
    {7, 13, 177},   // VHF high: 174-216 MHz
    {14, 36, 473},  // UHF: 470-608 MHz
    {37, 69, 611},  // UHF: 608-806 MHz
};

int32_t AtscCentreFrequency(int32_t channel) {
  for (const ChannelBand& band : kBands) {
    if (channel >= band.First && channel <= band.Last) {
      return band.FirstCentreMhz + 6 * (channel - band.First);
    }
  }
  return 0;
}
