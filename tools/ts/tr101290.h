// The measurements field engineers judge a transport stream by (ETSI TR
// 101 290): the first-priority indicators (can a receiver decode it at all),
// the second (is the broadcaster's timing sound) and the third (the service
// information). The monitor has no clock of its own: it is fed the packets
// in stream order with the time each arrived, and measures intervals on the
// stream's own clock where it has one (pcr_clock.h). Between two PCRs of
// the clock's PID the packets wait, so that each is timed on the line
// between the two: the monitor's findings come up to a PCR interval late,
// at the times they belong to.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <memory>
#include <vector>

#include "tools/ts/pcr_clock.h"
#include "tools/ts/psi_sections.h"
#include "tools/ts/table_follower.h"
#include "tools/ts/ts_packets.h"

enum class Tr101290 : uint8_t {
  // First priority.
  TsSyncLoss,
  SyncByteError,
  PatError,
  ContinuityCountError,
  PmtError,
  PidError,
  // Second priority.
  TransportError,
  CrcError,
  PcrRepetitionError,
  PcrDiscontinuityIndicatorError,
  PcrAccuracyError,
  PtsError,
  CatError,
  // Third priority.
  NitError,
  SdtError,
  EitError,
  TdtError,
  UnreferencedPid,
};
enum : size_t { kTr101290Count = 18 };

// The indicator's name as the standard writes it: "PAT_error", ...
const char* Tr101290Name(Tr101290 indicator);
// 1, 2 or 3.
int Tr101290Priority(Tr101290 indicator);
// True for the indicators that measure an interval (a table, a PID, a PCR
// or a PTS that does not come in time).
bool Tr101290IsInterval(Tr101290 indicator);
// The indicator of that name, exactly as Tr101290Name writes it.
bool Tr101290FromName(const char* name, Tr101290* indicator);
inline Tr101290 Tr101290At(size_t index) { return static_cast<Tr101290>(index); }

// One indicator's record: every occurrence counts once, at the stream time
// it was found (seconds).
struct Tr101290Tally {
  uint64_t Count = 0;
  double FirstSeconds = 0;
  double LastSeconds = 0;
  // Interval indicators: the longest interval measured, whether or not it
  // was too long; below 0 when none was.
  double LongestSeconds = -1;
};

class Tr101290Listener {
 public:
  // Each occurrence, as it is found.
  virtual void Fired(Tr101290 indicator, double seconds) = 0;
  // The multiplex rate was found to vary: PCR_accuracy is not measured
  // from here on (nor were the PCRs off the line while the rate was not yet
  // known).
  virtual void RateVaries(double seconds) { (void)seconds; }

 protected:
  ~Tr101290Listener() = default;
};

struct Tr101290Settings {
  double PidTimeout = 5.0;  // PID_error: a PID a PMT names missing for longer
  // TS_sync_loss and Sync_byte_error come by Occurred alone (a receiver's
  // checker that also finds the packets' alignment), so that the two cannot
  // disagree; the monitor then only passes over a packet without its sync
  // byte.
  bool SyncFromOccurred = false;
};

struct ScrambledPid {
  uint16_t Pid = 0;
  uint64_t Packets = 0;  // with transport_scrambling_control set
  bool ScrambledNow = false;  // the PID's last packet was scrambled
};

class Tr101290Monitor final : private SectionSink {
 public:
  explicit Tr101290Monitor(const Tr101290Settings& settings = Tr101290Settings());
  Tr101290Monitor(const Tr101290Monitor&) = delete;
  Tr101290Monitor& operator=(const Tr101290Monitor&) = delete;
  ~Tr101290Monitor();

  void SetListener(Tr101290Listener* listener) { Listener = listener; }
  // The next 188 bytes of the stream where a packet should be, whatever its
  // first byte; arrival in seconds on the receiver's clock.
  void Feed(const uint8_t* packet, double arrival);
  // An occurrence found by another part of the receiver (the stream
  // checker's continuity findings, its sync losses) at the packet last fed:
  // dated at that packet's stream time. arrival: the time, before any packet.
  void Occurred(Tr101290 indicator, double arrival);
  // The packets still waiting for the clock's next PCR are judged now, on
  // from the last PCR at its rate: the stream ends or breaks here.
  void Drain();
  // The receiver's clock reads `arrival` (seconds) and no packet came since
  // the last: those that have waited longer than the monitor waits for a
  // PCR are judged now, as they would be when the next packet came.
  void Waited(double arrival);
  // The end of the stream: Drain, and the intervals still open are measured
  // up to now.
  void Finish();

  const Tr101290Tally& Tally(Tr101290 indicator) const {
    return Tallies[static_cast<size_t>(indicator)];
  }
  // True when intervals were measured on the PCR clock, else on arrival.
  bool OnPcrClock() const { return Clock.Anchored(); }
  // The multiplex rate varies: PCR_accuracy is not measured. Since when
  // (stream seconds), and the largest swing between two spans (a fraction).
  bool VariableRate() const { return Rate.Kind() == RateKind::Variable; }
  double VariableRateSeconds() const { return VariesFrom; }
  double RateSwing() const { return Rate.Swing(); }
  // Stream time of the last packet, seconds.
  double NowSeconds() const { return TicksToSeconds(Now); }
  std::vector<ScrambledPid> ScrambledPids() const;
  // The CAT's EMM PIDs, and the ECM PIDs the PMTs name.
  const std::vector<uint16_t>& EmmPids() const { return Emms; }
  std::vector<uint16_t> EcmPids() const;

 private:
  // A table, PID, PCR or PTS expected within a limit of the last one.
  struct Watch {
    Tr101290 Indicator = Tr101290::PatError;
    int64_t Limit = 0;  // ticks
    int64_t Last = 0;   // stream time of the last one
    bool Active = false;
    bool Late = false;  // the limit passed and was counted
  };
  struct PidState {
    int32_t PmtWatch = -1, PidWatch = -1, PcrWatch = -1, PtsWatch = -1;
    bool Referenced = false;
    bool Tables = false;  // has a section assembler
    bool UnreferencedCounted = false;
    int64_t UnreferencedSince = -1;
    bool Scrambled = false;
    uint64_t ScrambledPackets = 0;
  };

  // tr101290_monitor.cpp
  bool CheckSync(const uint8_t* packet);
  void CheckPacket(const uint8_t* packet, uint16_t pid);
  void CheckScrambling(const uint8_t* packet, uint16_t pid);
  void CheckReference(uint16_t pid);
  void CheckPts(const uint8_t* packet, uint16_t pid);
  void Fire(Tr101290 indicator, int64_t at);
  void Fire(Tr101290 indicator) { Fire(indicator, Now); }
  void Arm(int32_t* watch, Tr101290 indicator, double limitSeconds, bool active);
  void Refresh(int32_t index);
  // A table, PCR or PTS came: its watch is armed the first time.
  void Seen(int32_t* watch, Tr101290 indicator, double limitSeconds);
  void Measure(const Watch& watch);
  void ScanWatches();
  // tr101290_tables.cpp
  void OnSection(uint16_t pid, const uint8_t* section, size_t length) override;
  void FeedSections(const uint8_t* packet, uint16_t pid);
  void OnPat(const uint8_t* section, size_t length);
  void OnPmt(uint16_t pid, const uint8_t* section, size_t length);
  void OnCat(const uint8_t* section, size_t length);
  void OnServiceTable(uint16_t pid, uint8_t table, const uint8_t* section, size_t length);
  void Reference();
  void ChooseClockPid();
  // tr101290_pcr.cpp
  void Process(const uint8_t* packet, int64_t arrival);
  bool Holding() const { return ClockPid >= 0 && Clock.Anchored() && !Overflowed; }
  bool IsClockPcr(const uint8_t* packet, uint64_t* pcr) const;
  void Hold(const uint8_t* packet, int64_t arrival, int32_t occurrence);
  void GiveUpWaiting(int64_t now);
  void CheckClock(const uint8_t* packet, uint16_t pid, bool hasPcr, uint64_t pcr);
  void CheckPcr(const uint8_t* packet, uint16_t pid, uint64_t pcr);
  void JudgeRate(uint16_t pid, uint64_t pcr, PcrBreak brk);
  void OffTheLine();

  Tr101290Settings Settings;
  Tr101290Listener* Listener = nullptr;
  Tr101290Tally Tallies[kTr101290Count];
  std::vector<PidState> Pids;  // by PID
  std::map<uint16_t, PcrTrack> PcrTracks;  // by PID, of those that carry PCRs
  std::vector<Watch> Watches;
  int64_t NextDeadline = INT64_MAX;  // no watch is late before
  // Sync: bad sync bytes in a row, good ones while out of sync.
  bool InSync = false;
  unsigned BadRun = 0;
  unsigned GoodRun = 0;
  // The clock.
  StreamClock Clock;
  int32_t ClockPid = -1;  // the first programme's PCR PID
  int64_t Now = 0;  // stream time of the current packet, ticks
  int64_t Arrival = 0;  // of the current packet, ticks
  uint64_t PacketIndex = 0;  // of the current packet
  bool Started = false;
  // The packets since the clock's last PCR, and the occurrences told after
  // them, waiting for its next one: bounded (Overflowed: judged at once,
  // up to the next PCR).
  struct HeldItem {
    int64_t Arrival = 0;
    int32_t Occurrence = -1;  // a Tr101290 told here; -1: a packet
    uint8_t Packet[kTsPacketSize] = {};
  };
  std::vector<HeldItem> Held;
  size_t HeldPackets = 0;
  bool Overflowed = false;
  // Whether the rate is constant, and the PCRs found off the line while it
  // is not yet known (their times, bounded).
  RateWatch Rate;
  std::vector<int64_t> HeldAccuracy;
  double VariesFrom = 0;
  // Tables.
  std::map<uint16_t, std::unique_ptr<SectionAssembler>> Assemblers;  // by PID
  SectionCounts Sections;
  TableFollower Tables;
  struct Map {
    uint16_t Pid = 0;
    uint16_t PcrPid = kPidNull;
    std::vector<uint16_t> Streams;
    std::vector<uint16_t> Ecms;
  };
  std::map<uint16_t, Map> Maps;  // by programme number
  bool HaveCat = false;
  std::vector<uint16_t> Emms;
  int32_t PatWatch = -1;
  int32_t SiWatches[4] = {-1, -1, -1, -1};  // NIT, SDT, EIT, TDT
};
