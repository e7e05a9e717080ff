/*
 * Decides whether a tune request reaches one of a simulated tuner's channels and turns the result
 * into the driver's signal records. A DiSEqC command is first reduced to a switch input; that
 * number, with the stream and scrambling selections, is then compared along with the request
 * against each channel in turn. The channel found, or null for no lock, goes through one set of
 * figures that every record writer shares, so the records agree on lock, level and quality.
 * Nothing is kept between calls: the selections and the tuned request come from the caller.
 */
#include "tools/tarvio-sim/sim_tuner.h"

#include <string.h>

// In mode 2 bits 2 and 3 hold the input and the low two bits are ignored: 0xF0 to 0xF3 give 1,
// 0xF4 gives 2, 0xFF gives 4. Mode 1 gives 5 or 6.
int32_t InputOfDiseqc(int32_t mode, int32_t value) {
  if (mode == 2 && value >= 0xF0 && value <= 0xFF) return ((value >> 2) & 3) + 1;
  if (mode == 1 && (value == 0 || value == 1)) return 5 + value;
  return 0;
}

static uint32_t Distance(uint32_t a, uint32_t b) { return a > b ? a - b : b - a; }

// The tuner's input covers an intermediate frequency of 950 to 2150 MHz.
static bool IntermediateInRange(const TuneRequest& request) {
  // Without an oscillator frequency there is nothing to subtract, so the range is not checked.
  if (request.LnbKhz <= 0) return true;
  const int64_t intermediate = static_cast<int64_t>(request.FrequencyKhz) - request.LnbKhz;
  // The oscillator may lie above or below the carrier, so only the distance counts: 11954000 kHz
  // with 10600000 gives 1354000, which is in range.
  const int64_t magnitude = intermediate < 0 ? -intermediate : intermediate;
  return magnitude >= 950000 && magnitude <= 2150000;
}

static bool Matches(TunerFamily family, const SimChannel& channel, const TuneRequest& request,
                    const FrontEndSelections& selections) {
  const uint32_t tolerance = family == TunerFamily::Satellite ? 3000 : 250;
  if (Distance(channel.FrequencyKhz, request.FrequencyKhz) > tolerance) return false;
  // One percent either way is accepted, so 27500000 symbols per second allows 275000. Zero on
  // either side skips the check.
  if (channel.SymbolRate != 0 && request.SymbolRate != 0 &&
      Distance(channel.SymbolRate, request.SymbolRate) > channel.SymbolRate / 100) {
    return false;
  }
  if (channel.BandwidthKhz != 0 && request.BandwidthKhz != 0 &&
      channel.BandwidthKhz != request.BandwidthKhz) {
    return false;
  }
  if (family == TunerFamily::Satellite) {
    if (!IntermediateInRange(request)) return false;
    // A negative value in the channel accepts any polarization, but a request left at -1 misses a
    // channel that names one.
    if (channel.Polarization >= 0 && channel.Polarization != request.Polarization) return false;
    if (channel.DiseqcInput != 0 && channel.DiseqcInput != selections.DiseqcInput) return false;
    // A single-stream carrier ignores the stream filter; a multistream one
    // needs its stream (and its scrambling code) selected.
    if (channel.StreamId >= 0 && channel.StreamId != selections.StreamId) return false;
    if (channel.PlsCode >= 0 && channel.PlsCode != selections.PlsCode) return false;
  } else if (channel.StreamId >= 0 && channel.StreamId != request.StreamId) {
    return false;
  }
  return true;
}

// The first match in list order wins, so overlapping channels depend on their order. The result
// points into the tuner's own list.
const SimChannel* FindChannel(const SimTuner& tuner, const TuneRequest& request,
                              const FrontEndSelections& selections) {
  const TunerFamily family = FamilyOfType(tuner.Type);
  for (const SimChannel& channel : tuner.Channels) {
    if (Matches(family, channel, request, selections)) return &channel;
  }
  return nullptr;
}

static int32_t Percent(double value) {
  // Written as a negation so that NaN also ends as 0; it would pass a plain value <= 0 test and
  // reach the cast.
  if (!(value > 0)) return 0;
  if (value > 100) return 100;
  return static_cast<int32_t>(value);
}

SimSignalFigures FiguresOf(const SimChannel* channel) {
  if (channel == nullptr) return SimSignalFigures{0, 0, 0, 0, -100, 0.0, 0.5};
  SimSignalFigures figures;
  figures.Locked = 1;
  figures.SignalPresent = 1;
  // -90 dBm is the floor of the input, -30 dBm full scale; 20 dB SNR is
  // full quality.
  figures.StrengthPercent = Percent((channel->LevelDbm + 90) * 100.0 / 60.0);
  figures.QualityPercent = Percent(channel->SnrDb * 5.0);
  figures.LevelDbm = channel->LevelDbm;
  figures.SnrDb = channel->SnrDb;
  figures.Ber = channel->Ber;
  return figures;
}

static void PutInt32(uint8_t* at, int32_t value) {
  const uint32_t bits = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(bits >> (8 * i));
}

static void PutDouble(uint8_t* at, double value) {
  uint64_t bits;
  static_assert(sizeof bits == sizeof value);
  memcpy(&bits, &value, sizeof bits);
  for (int i = 0; i < 8; ++i) at[i] = static_cast<uint8_t>(bits >> (8 * i));
}

// Both records begin with the tuned frequency, symbol rate and lock flag;
// the level, SNR and BER lie where the record's version puts them.
static void FillCommon(uint8_t* record, size_t size, const SimChannel* channel,
                       const TuneRequest& tuned) {
  // This clears the whole record, so callers must write their own fields after it.
  memset(record, 0, size);
  PutInt32(record + 0, static_cast<int32_t>(tuned.FrequencyKhz));
  PutInt32(record + 4, static_cast<int32_t>(tuned.SymbolRate));
  PutInt32(record + 8, channel != nullptr ? 1 : 0);
}

void FillSignalInfo(uint8_t* record, const SimChannel* channel, const TuneRequest& tuned) {
  const SimSignalFigures figures = FiguresOf(channel);
  FillCommon(record, kSignalInfoSize, channel, tuned);
  // The last field ends at 104 + 8 = 112, exactly kSignalInfoSize.
  PutInt32(record + 88, figures.LevelDbm);
  PutDouble(record + 96, figures.SnrDb);
  PutDouble(record + 104, figures.Ber);
}

void FillSignalInfo2(uint8_t* record, const SimChannel* channel, const TuneRequest& tuned) {
  const SimSignalFigures figures = FiguresOf(channel);
  FillCommon(record, kSignalInfo2Size, channel, tuned);
  PutInt32(record + 108, figures.LevelDbm);
  PutDouble(record + 112, figures.SnrDb);
  PutDouble(record + 120, figures.Ber);
}

// Four integers fill all 16 bytes, so no clearing is needed. Quality comes before strength.
void FillStatistic(uint8_t* record16, const SimChannel* channel) {
  const SimSignalFigures figures = FiguresOf(channel);
  PutInt32(record16 + 0, figures.Locked);
  PutInt32(record16 + 4, figures.QualityPercent);
  PutInt32(record16 + 8, figures.SignalPresent);
  PutInt32(record16 + 12, figures.StrengthPercent);
}
