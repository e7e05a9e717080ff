// The simulated tuner's front end: what a tune request asks for, what the
// device has selected before it (switch input, stream), and whether that
// finds one of the tuner's channels.
#pragma once

#include <stdint.h>

#include "tools/tarvio-sim/sim_config.h"

// A tune request in the driver's units; 0 or -1 where the call did not say.
struct TuneRequest {
  uint32_t FrequencyKhz = 0;
  uint32_t SymbolRate = 0;    // symbols per second
  uint32_t BandwidthKhz = 0;
  int32_t Polarization = -1;  // 1 vertical/right, 0 horizontal/left
  int64_t LnbKhz = 0;         // satellite local oscillator, 0 = none given
  int32_t StreamId = -1;      // terrestrial and cable: the stream named in the call
};

// What the device remembers between tunes.
struct FrontEndSelections {
  int32_t DiseqcInput = 0;  // 1..4 committed switch, 5..6 the two single-value positions
  int32_t StreamId = -1;    // satellite multistream filter (MISSel), -1 = off
  int32_t PlsCode = 0;      // satellite physical-layer scrambling code (PLSSel)
};

// The switch input that a DiSEqC command selects; 0 when the command
// selects none. mode 2 is the committed-switch byte, mode 1 a single value.
int32_t InputOfDiseqc(int32_t mode, int32_t value);

// The channel that the request finds, or null.
const SimChannel* FindChannel(const SimTuner& tuner, const TuneRequest& request,
                              const FrontEndSelections& selections);

// The signal figures of the front end, locked on a channel or not.
struct SimSignalFigures {
  int32_t Locked;
  int32_t SignalPresent;
  int32_t StrengthPercent;
  int32_t QualityPercent;
  int32_t LevelDbm;
  double SnrDb;
  double Ber;
};
SimSignalFigures FiguresOf(const SimChannel* channel);

// The driver's signal-information records (little-endian on every target).
enum : size_t { kSignalInfoSize = 112, kSignalInfo2Size = 128 };
void FillSignalInfo(uint8_t* record, const SimChannel* channel, const TuneRequest& tuned);
void FillSignalInfo2(uint8_t* record, const SimChannel* channel, const TuneRequest& tuned);
void FillStatistic(uint8_t* record16, const SimChannel* channel);
