// The probe's alarms: a condition of the stream or the signal that has held
// long enough is raised, and cleared once it has been gone long enough.
// What the alarms of a run did, for the event lines, the JSON and the
// metrics.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

enum class Alarm : uint8_t {
  NoLock,       // the tuner reports no lock
  NoData,       // no block in the last status interval
  Tr101290P1,   // a first-priority TR 101 290 error in the last interval
  Tr101290P2,   // a second-priority one
  BitrateLow,   // --alarm-bitrate: the last interval's bitrate below MIN
  BitrateHigh,  // ... above MAX
  SnrLow,       // --alarm-snr: the SNR below MIN
};
enum : size_t { kAlarmCount = 7 };

// "no_lock", "no_data", "tr101290_p1", ...: the names the metrics label
// and the JSON use.
const char* AlarmName(Alarm alarm);

// One raise of an alarm, and its clear. Times on the capture's clock.
struct AlarmRecord {
  Alarm Which = Alarm::NoLock;
  double RaisedAt = 0;
  double ClearedAt = -1;  // below 0: still raised
};
// A raise or a clear, at seconds of the capture.
struct AlarmChange {
  Alarm Which = Alarm::NoLock;
  double Seconds = 0;
  double RaisedFor = -1;  // a clear: the seconds it was raised; below 0: a raise
  bool Raise() const { return RaisedFor < 0; }
};

// The alarm records kept for the JSON (the last ones); the counts go on.
enum : size_t { kKeptAlarms = 1000 };

struct AlarmLog {
  bool Raised[kAlarmCount] = {};         // raised now
  uint64_t RaisedCount[kAlarmCount] = {};  // times raised
  std::vector<AlarmRecord> Last;         // the last kKeptAlarms, in the order raised
  // Notes a raise (kept, dropping the oldest beyond the bound), or a
  // clear of the alarm's open record (if it is still kept).
  void Note(const AlarmChange& change);

 private:
  void Raise(Alarm alarm, double seconds);
  void Clear(Alarm alarm, double seconds);
};
