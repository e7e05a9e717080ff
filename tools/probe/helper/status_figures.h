// The figures in the plug-in's status lines. The signal line is
// "<strength>% Quality: <quality>% <LOCKED|NO LOCK|NO SIGNAL>"; the misc line
// "RF:<n>dBm SNR:<x.x>dB BER:<x.xxxxxxx>" or "SNR: <x.x>dB BER: <x.xxxxxxx>".
// A line that is missing or has another form gives no figures.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

enum class LockState { Unknown, Locked, NoLock, NoSignal };

struct SignalFigures {
  bool HaveSignal = false;  // from the signal line
  int32_t StrengthPercent = 0;
  int32_t QualityPercent = 0;
  LockState Lock = LockState::Unknown;
  bool HaveRf = false;  // from the misc line
  int32_t RfDbm = 0;
  bool HaveSnrBer = false;
  double SnrDb = 0;
  double Ber = 0;
};

void ParseSignalLine(const char* line, SignalFigures* figures);
void ParseMiscLine(const char* line, SignalFigures* figures);

// "locked", "no lock", "no signal"; null for Unknown.
const char* LockWord(LockState lock);

// One figure with its name and unit, e.g. "RF -42 dBm".
enum class SignalPart { Strength, Quality, Lock, Rf, Snr, Ber };
struct NamedFigure {
  SignalPart Part;
  std::string Text;
};
// The figures there are, in the order strength, quality, lock, RF, SNR, BER.
std::vector<NamedFigure> NameFigures(const SignalFigures& figures);

// The figures with their names, e.g. "strength 80%, quality 64%, locked,
// RF -42 dBm, SNR 12.8 dB, BER 2e-07"; empty when there are none.
std::string DescribeSignal(const SignalFigures& figures);
