// The simulated tuner driver's entry points. One device is open at a time
// and carries at most one filter; the delivery thread of that filter is the
// only other thread.
#include "tools/tarvio-sim/sim_exports.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "tools/tarvio-sim/sim_clock.h"
#include "tools/tarvio-sim/sim_config.h"
#include "tools/tarvio-sim/sim_dead.h"
#include "tools/tarvio-sim/sim_delivery.h"
#include "tools/tarvio-sim/sim_tuner.h"

namespace {

struct FilterState {
  bool Active = false;
  int32_t Handle = 0;
  int32_t Pid = 8192;
  StreamDataCallbackType Callback = nullptr;
};

// A delivery that has stopped, or stops, on its own: joined at the next
// chance, its tally line written then when it is due (a delivery with
// blocks after the stop is tallied once they are out).
struct Finishing {
  std::unique_ptr<Delivery> Stopped;
  int32_t Handle = 0;
  std::string TallyPath;
  bool TallyDue = false;
};

// Everything below is guarded by StateMutex; a function whose name ends in
// Guarded is called with it held. ("Locked" is the tuner's lock on the
// signal.) Joining a delivery thread is done without it, so that a callback
// that calls back into the driver cannot deadlock against a stop.
std::mutex StateMutex;
std::mutex CallLogMutex;  // guards the call log's file alone
SimConfig Config;
bool ConfigLoaded = false;
bool ConfigValid = false;
const SimTuner* OpenTuner = nullptr;
FrontEndSelections Selections;
TuneRequest Tuned;
const SimChannel* TunedChannel = nullptr;
PcrPace TunedPcr;  // of a channel replayed at the pace of its PCR
// The timed faults of the tuned channel count on its clock, from its tune;
// none before the first tune.
std::shared_ptr<SimClock> TunedClock;
FaultSchedule TunedSchedule;
LockLatch TunedLock;  // the lock as the status reads show it
std::map<const SimChannel*, uint32_t> TunesFailed;  // tunefail=N, per channel
DeadTuner Deaths;     // dead=T and deadtunes=N, across the tunes
TuneFate TunedFate;   // of the last tune
// Each channel's generated stream, carried on from one delivery to the next.
std::map<const SimChannel*, std::shared_ptr<ChannelStream>> Streams;
FilterState Filter;
int32_t NextFilterHandle = 1;
std::unique_ptr<Delivery> Running;
// Deliveries stopped from their own callback, and those with blocks to
// deliver after their DelFilter: joined at the next chance.
std::vector<Finishing> Retired;
// The stream of the filter removed last had ended: still reported as ended
// until the next tune, filter or device.
bool EndedAtRemoval = false;

bool EnsureConfig() {
  if (!ConfigLoaded) {
    std::string error;
    ConfigValid = LoadSimConfig(&Config, &error);
    if (!ConfigValid) fprintf(stderr, "tarvio-sim: %s\n", error.c_str());
    ConfigLoaded = true;
  }
  return ConfigValid;
}

// The seconds since the tune, for the timed faults.
double SinceTuneGuarded() {
  return TunedClock != nullptr ? TunedClock->Now() : 0;
}

// Tuned to a channel whose lock is there now (not late, not lost).
bool SignalLockedGuarded() {
  return TunedChannel != nullptr && TunedSchedule.Locked(SinceTuneGuarded());
}

// The lock flag of the reads a host takes its lock from (Statistic,
// GetSignal, GetSignalStrength): a loss is latched until one of them has
// shown it. The other records show the lock as it is.
bool LockFlagGuarded() {
  return TunedChannel != nullptr && TunedLock.Read(SinceTuneGuarded());
}

// Takes StateMutex for an entry point. Blocks waiting to come after a
// DelFilter come now: with this call the host has certainly seen that
// DelFilter return.
std::unique_lock<std::mutex> EnterDriver() {
  std::unique_lock<std::mutex> lock(StateMutex);
  for (Finishing& finishing : Retired) finishing.Stopped->Release(true);
  return lock;
}

// TARVIO_SIM_CALLS names a file that gets the name of each entry point
// called, one a line: which of the driver's alternatives a host chose.
void LogCall(const char* name) {
  std::lock_guard<std::mutex> lock(CallLogMutex);
  const char* path = getenv("TARVIO_SIM_CALLS");
  if (path == nullptr || path[0] == '\0') return;
  FILE* file = fopen(path, "a");
  if (file == nullptr) return;
  fprintf(file, "%s\n", name);
  fclose(file);
}

// The tally line: what the delivery handed over and the faults a receiver
// can see in it.
void WriteTally(const Delivery& delivery, int32_t handle, const std::string& path) {
  if (path.empty()) return;
  FILE* file = fopen(path.c_str(), "a");
  if (file == nullptr) return;
  const DeliveryCounts counts = delivery.Counts();
  fprintf(file,
          "filter %d blocks %llu packets %llu bytes %llu %s %s pauses %llu nearpauses %llu "
          "dead %llu deadtunes %llu tunes %llu\n",
          static_cast<int>(handle),
          static_cast<unsigned long long>(counts.Blocks),
          static_cast<unsigned long long>(counts.Packets),
          static_cast<unsigned long long>(counts.Bytes), FaultWords(counts.Faults).c_str(),
          ContentFaultWords(counts.Content).c_str(), static_cast<unsigned long long>(counts.Pauses),
          static_cast<unsigned long long>(counts.NearPauses),
          static_cast<unsigned long long>(counts.Dead),
          static_cast<unsigned long long>(counts.DeadTunes),
          static_cast<unsigned long long>(counts.Tunes));
  fclose(file);
}

// Stops a delivery taken out of the state, outside StateMutex. With
// lateBlocks (DelFilter) a channel's afterstop blocks are still to come:
// the delivery is retired, and tallied once they are out.
void FinishDelivery(std::unique_ptr<Delivery> delivery, int32_t handle,
                    const std::string& tallyPath, bool lateBlocks) {
  if (delivery == nullptr) return;
  if (delivery->IsDeliveryThread()) {
    // Stopped from inside its own callback: it ends when the callback returns.
    delivery->RequestStop();
    WriteTally(*delivery, handle, tallyPath);
    std::lock_guard<std::mutex> lock(StateMutex);
    Retired.push_back(Finishing{std::move(delivery), handle, tallyPath, false});
    return;
  }
  delivery->RequestStop(lateBlocks);
  if (delivery->WaitQuiet()) {
    std::lock_guard<std::mutex> lock(StateMutex);
    Retired.push_back(Finishing{std::move(delivery), handle, tallyPath, true});
    return;
  }
  delivery->Join();
  WriteTally(*delivery, handle, tallyPath);
}

void JoinRetiredGuarded(std::vector<Finishing>* out) {
  std::vector<Finishing> keep;
  for (Finishing& finishing : Retired) {
    if (finishing.Stopped->IsDeliveryThread()) {
      keep.push_back(std::move(finishing));
    } else {
      out->push_back(std::move(finishing));
    }
  }
  Retired = std::move(keep);
}

// The tuned channel's generated stream, made at its first delivery.
std::shared_ptr<ChannelStream> ChannelStreamGuarded() {
  std::shared_ptr<ChannelStream>& stream = Streams[TunedChannel];
  if (stream != nullptr) return stream;
  GeneratorSettings generator;
  generator.BitRate = TunedChannel->BitRate;
  const ptrdiff_t index = TunedChannel - &OpenTuner->Channels[0];
  generator.TransportStreamId = static_cast<uint16_t>(1 + index);
  snprintf(generator.ServiceName, sizeof generator.ServiceName, "%s",
           TunedChannel->ServiceName.c_str());
  snprintf(generator.SecondServiceName, sizeof generator.SecondServiceName, "%s",
           TunedChannel->SecondServiceName.c_str());
  stream = std::make_shared<ChannelStream>(generator);
  return stream;
}

// Starts the delivery of the locked channel to the active filter.
void StartDeliveryGuarded() {
  if (!Filter.Active || TunedChannel == nullptr || Running != nullptr) return;
  DeliverySettings settings;
  settings.Callback = Filter.Callback;
  settings.Pid = Filter.Pid;
  settings.BitRate = TunedChannel->BitRate;
  settings.Unthrottled = Config.Unthrottled;
  settings.PaceByPcr = TunedChannel->PaceByPcr;
  settings.Pcr = TunedPcr;
  settings.BlockPackets = Config.BlockPackets;
  settings.Faults = TunedChannel->Faults;
  settings.Content = TunedChannel->Content;
  settings.Clock = TunedClock;
  settings.Tune = TunedFate;
  EndedAtRemoval = false;
  std::unique_ptr<PacketSource> source;
  try {
    if (!TunedChannel->File.empty()) {
      source = std::make_unique<ReplaySource>(TunedChannel->File, TunedChannel->Loop);
    } else {
      source = std::make_unique<GeneratedSource>(ChannelStreamGuarded());
    }
    auto delivery = std::make_unique<Delivery>(settings, std::move(source));
    if (delivery->Start()) Running = std::move(delivery);
  } catch (...) {
    fprintf(stderr, "tarvio-sim: cannot start the delivery\n");
  }
}

// Stops the current delivery (if any) with StateMutex released; lateBlocks
// for DelFilter. Deliveries retired earlier are joined.
void StopDelivery(std::unique_lock<std::mutex>& lock, bool lateBlocks = false) {
  std::unique_ptr<Delivery> delivery = std::move(Running);
  std::vector<Finishing> finished;
  JoinRetiredGuarded(&finished);
  const int32_t handle = Filter.Handle;
  const std::string tally = Config.TallyPath;
  lock.unlock();
  for (Finishing& old : finished) {
    old.Stopped->Join();
    if (old.TallyDue) WriteTally(*old.Stopped, old.Handle, old.TallyPath);
  }
  FinishDelivery(std::move(delivery), handle, tally, lateBlocks);
  lock.lock();
}

// tunefail=N: the first N tunes of the channel fail.
bool TuneFailsGuarded(const SimChannel* channel) {
  if (channel == nullptr) return false;
  uint32_t& failed = TunesFailed[channel];
  if (failed >= channel->Faults.TuneFails) return false;
  ++failed;
  return true;
}

int32_t Tune(const TuneRequest& request) {
  std::unique_lock<std::mutex> lock = EnterDriver();
  if (OpenTuner == nullptr) return 0;
  // A retune interrupts the stream; the filter stays and gets the new one.
  StopDelivery(lock);
  if (OpenTuner == nullptr) return 0;
  Tuned = request;
  EndedAtRemoval = false;
  TunedChannel = FindChannel(*OpenTuner, request, Selections);
  if (TuneFailsGuarded(TunedChannel)) TunedChannel = nullptr;
  const double sincePrevious = SinceTuneGuarded();
  TunedClock = std::make_shared<SimClock>(
      std::chrono::steady_clock::now(),
      TunedChannel != nullptr ? TunedChannel->Faults.Holds : std::vector<double>(), Config.GatePath);
  if (TunedChannel != nullptr && TunedChannel->PaceByPcr &&
      !ScanPcrPace(TunedChannel->File, &TunedPcr)) {
    // Without a clock in the file there is no pace to play it at.
    fprintf(stderr, "tarvio-sim: no PCR to pace %s by\n", TunedChannel->File.c_str());
    TunedChannel = nullptr;
  }
  TunedFate = Deaths.Tune(TunedChannel, sincePrevious);
  if (TunedChannel != nullptr) {
    TunedSchedule = FaultSchedule(TunedChannel->Faults, TunedFate.DeadFrom);
    TunedLock = LockLatch(TunedChannel->Faults, TunedFate.DeadFrom);
  } else {
    TunedSchedule = FaultSchedule();
    TunedLock = LockLatch();
  }
  StartDeliveryGuarded();
  return TunedChannel != nullptr ? 1 : 0;
}

TunerFamily OpenFamilyGuarded() { return FamilyOfType(OpenTuner->Type); }

uint32_t NonNegative(int32_t value) { return value > 0 ? static_cast<uint32_t>(value) : 0u; }

// The SetChannel family with seven or more arguments: satellite
// (frequency, symbol rate, polarization, code rate, LNB, ...), cable
// (frequency, symbol rate, ...), terrestrial and ATSC (frequency, bandwidth, ...).
int32_t TuneClassic(int32_t frequency, int32_t second, int32_t polarization, int32_t lnb) {
  TuneRequest request;
  request.FrequencyKhz = NonNegative(frequency);
  {
    const auto lock = EnterDriver();
    if (OpenTuner == nullptr) return 0;
    switch (OpenFamilyGuarded()) {
      case TunerFamily::Satellite:
        request.SymbolRate = NonNegative(second);
        request.Polarization = polarization;
        request.LnbKhz = lnb;
        break;
      case TunerFamily::Cable:
        request.SymbolRate = NonNegative(second);
        break;
      default:
        request.BandwidthKhz = NonNegative(second);
        break;
    }
  }
  return Tune(request);
}

// The SetChannel2 family: frequency, bandwidth, then a symbol rate and a
// stream where the call carries them.
int32_t TuneSecondGeneration(int32_t frequency, int32_t bandwidth, int32_t symbolRate,
                             int32_t streamId) {
  TuneRequest request;
  request.FrequencyKhz = NonNegative(frequency);
  {
    const auto lock = EnterDriver();
    if (OpenTuner == nullptr) return 0;
    if (OpenFamilyGuarded() == TunerFamily::Satellite) {
      request.SymbolRate = NonNegative(bandwidth);
    } else {
      request.BandwidthKhz = NonNegative(bandwidth);
      request.SymbolRate = NonNegative(symbolRate);
      request.StreamId = streamId;
    }
  }
  return Tune(request);
}

int32_t OpenTunerIndexGuarded() { return static_cast<int32_t>(OpenTuner - &Config.Tuners[0]); }

int32_t OpenDevice(const SimTuner* tuner) {
  std::unique_lock<std::mutex> lock = EnterDriver();
  StopDelivery(lock);
  Filter = FilterState{};
  EndedAtRemoval = false;
  OpenTuner = tuner;
  Selections = FrontEndSelections{};
  Tuned = TuneRequest{};
  TunedChannel = nullptr;
  return tuner != nullptr ? OpenTunerIndexGuarded() + 1 : 0;
}

// Stops the deliveries when the library is unloaded with a filter still set
// (or blocks still to come after a DelFilter: they do not come).
struct UnloadGuard {
  ~UnloadGuard() {
    std::vector<std::unique_ptr<Delivery>> deliveries;
    {
      std::lock_guard<std::mutex> lock(StateMutex);
      if (Running != nullptr) deliveries.push_back(std::move(Running));
      for (Finishing& finishing : Retired) deliveries.push_back(std::move(finishing.Stopped));
      Retired.clear();
    }
    for (auto& delivery : deliveries) {
      delivery->RequestStop();
      delivery->Release(false);
#if defined(_WIN32)
      // Waiting for a thread while the loader lock is held can deadlock; the
      // thread ends on its own, and at process exit it is already gone.
      (void)delivery.release();
#else
      delivery->Join();
#endif
    }
  }
} Unload;

}  // namespace

// --- devices ---------------------------------------------------------------

int32_t TARVIO_CDECL CheckForDVB(void) {
  LogCall("CheckForDVB");
  const auto lock = EnterDriver();
  if (!EnsureConfig()) return 0;
  return static_cast<int32_t>(Config.Tuners.size());
}

struct ReportedTuner {
  int32_t Id;
  std::string Name;
  int32_t Type;
};

static std::vector<ReportedTuner> TunersToReport() {
  const auto lock = EnterDriver();
  std::vector<ReportedTuner> tuners;
  if (!EnsureConfig()) return tuners;
  for (const SimTuner& tuner : Config.Tuners) tuners.push_back({tuner.Id, tuner.Name, tuner.Type});
  return tuners;
}

int32_t TARVIO_CDECL CheckForDVBEx(DeviceReportCallback report) {
  LogCall("CheckForDVBEx");
  if (report == nullptr) return 0;
  const std::vector<ReportedTuner> tuners = TunersToReport();
  for (const ReportedTuner& tuner : tuners) report(tuner.Id, tuner.Name.c_str());
  return static_cast<int32_t>(tuners.size());
}

int32_t TARVIO_CDECL CheckForDVBExEx(DeviceReportWithTypeCallback report) {
  LogCall("CheckForDVBExEx");
  if (report == nullptr) return 0;
  const std::vector<ReportedTuner> tuners = TunersToReport();
  for (const ReportedTuner& tuner : tuners) report(tuner.Id, tuner.Name.c_str(), tuner.Type);
  return static_cast<int32_t>(tuners.size());
}

int32_t TARVIO_CDECL StartDVBEx(int32_t deviceId) {
  LogCall("StartDVBEx");
  const SimTuner* found = nullptr;
  {
    const auto lock = EnterDriver();
    if (!EnsureConfig()) return 0;
    for (const SimTuner& tuner : Config.Tuners) {
      if (tuner.Id == deviceId) {
        found = &tuner;
        break;
      }
    }
  }
  if (found == nullptr) {
    OpenDevice(nullptr);
    return 0;
  }
  return OpenDevice(found);
}

int32_t TARVIO_CDECL StartDVB(void) {
  LogCall("StartDVB");
  const SimTuner* first = nullptr;
  {
    const auto lock = EnterDriver();
    if (!EnsureConfig() || Config.Tuners.empty()) return 0;
    first = &Config.Tuners[0];
  }
  return OpenDevice(first);
}

int32_t TARVIO_CDECL StopDVB(void) {
  LogCall("StopDVB");
  bool wasOpen;
  {
    const auto lock = EnterDriver();
    wasOpen = OpenTuner != nullptr;
  }
  OpenDevice(nullptr);
  return wasOpen ? 1 : 0;
}

int32_t TARVIO_CDECL GetTunerType(int32_t* tunerType) {
  LogCall("GetTunerType");
  const auto lock = EnterDriver();
  if (OpenTuner == nullptr || tunerType == nullptr) return 0;
  *tunerType = OpenTuner->Type;
  return 1;
}

int32_t TARVIO_CDECL GetCaps(void) {
  LogCall("GetCaps");
  const auto lock = EnterDriver();
  if (OpenTuner != nullptr) return OpenTuner->Caps;
  if (!EnsureConfig() || Config.Tuners.empty()) return 0;
  return Config.Tuners[0].Caps;
}

// --- front end selections ------------------------------------------------------

int32_t TARVIO_CDECL SendDiSEqC(int32_t mode, int32_t value) {
  LogCall("SendDiSEqC");
  const auto lock = EnterDriver();
  if (OpenTuner == nullptr || OpenFamilyGuarded() != TunerFamily::Satellite) return 0;
  const int32_t input = InputOfDiseqc(mode, value);
  if (input == 0) return 0;
  Selections.DiseqcInput = input;
  return 1;
}

int32_t TARVIO_CDECL SendDiseqCmd(intptr_t, intptr_t) {
  LogCall("SendDiseqCmd");
  // Raw commands are the host's; the simulated switch takes them without
  // looking at them (their form is not known here).
  const auto lock = EnterDriver();
  return OpenTuner != nullptr && OpenFamilyGuarded() == TunerFamily::Satellite ? 1 : 0;
}

int32_t TARVIO_CDECL MISSel(int32_t enable, int32_t stream, int32_t mask) {
  LogCall("MISSel");
  const auto lock = EnterDriver();
  if (OpenTuner == nullptr) return 0;
  Selections.StreamId = enable != 0 ? (stream & mask) : -1;
  return 1;
}

int32_t TARVIO_CDECL PLSSel(int32_t enable, int32_t code) {
  LogCall("PLSSel");
  const auto lock = EnterDriver();
  if (OpenTuner == nullptr) return 0;
  Selections.PlsCode = enable != 0 ? code : 0;
  return 1;
}

// --- tuning ------------------------------------------------------------------------

int32_t TARVIO_CDECL SetChannel(int32_t a1, int32_t a2, int32_t a3, int32_t, int32_t a5, int32_t,
                                int32_t) {
  LogCall("SetChannel");
  return TuneClassic(a1, a2, a3, a5);
}

int32_t TARVIO_CDECL SetChannelEx(int32_t a1, int32_t a2, int32_t a3, int32_t, int32_t a5,
                                  int32_t, int32_t, int32_t) {
  LogCall("SetChannelEx");
  return TuneClassic(a1, a2, a3, a5);
}

int32_t TARVIO_CDECL SetChannelExEx(int32_t a1, int32_t a2, int32_t a3, int32_t, int32_t a5,
                                    int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {
  LogCall("SetChannelExEx");
  return TuneClassic(a1, a2, a3, a5);
}

int32_t TARVIO_CDECL SetChannel2(int32_t a1, int32_t a2) {
  LogCall("SetChannel2");
  return TuneSecondGeneration(a1, a2, 0, -1);
}

int32_t TARVIO_CDECL SetChannel2Ex(int32_t a1, int32_t a2, int32_t, int32_t a4) {
  LogCall("SetChannel2Ex");
  // Terrestrial: the fourth value is the stream (PLP); the cable form
  // carries constants there.
  int32_t stream = -1;
  {
    const auto lock = EnterDriver();
    if (OpenTuner != nullptr && OpenFamilyGuarded() == TunerFamily::Terrestrial) stream = a4;
  }
  return TuneSecondGeneration(a1, a2, 0, stream);
}

int32_t TARVIO_CDECL SetChannel2ExEx(int32_t a1, int32_t a2, int32_t a3, int32_t, int32_t a5) {
  LogCall("SetChannel2ExEx");
  return TuneSecondGeneration(a1, a2, a3, a5);
}

// --- stream ---------------------------------------------------------------------------

int32_t TARVIO_CDECL SetFilter(int32_t pid, StreamDataCallbackType callback, int32_t, int32_t,
                               int32_t* filterHandle) {
  LogCall("SetFilter");
  // The mode and count values are accepted as they come: one filter, all
  // packets of the PID (8192: every PID).
  const auto lock = EnterDriver();
  if (OpenTuner == nullptr || callback == nullptr || filterHandle == nullptr) return 0;
  if (pid < 0 || pid > 8192 || Filter.Active) return 0;
  Filter.Active = true;
  Filter.Handle = NextFilterHandle;
  NextFilterHandle = NextFilterHandle == INT32_MAX ? 1 : NextFilterHandle + 1;
  Filter.Pid = pid;
  Filter.Callback = callback;
  *filterHandle = Filter.Handle;
  StartDeliveryGuarded();
  return 1;
}

// A channel's stopdelay: the stop takes that long, and the stream goes on
// meanwhile (not when the stop comes from the delivery's own callback).
static void DelayStopGuarded(std::unique_lock<std::mutex>& lock) {
  if (TunedChannel == nullptr || TunedChannel->StopDelaySeconds <= 0) return;
  if (Running == nullptr || Running->IsDeliveryThread()) return;
  const std::chrono::duration<double> delay(TunedChannel->StopDelaySeconds);
  lock.unlock();
  std::this_thread::sleep_for(delay);
  lock.lock();
}

int32_t TARVIO_CDECL DelFilter(int32_t filterHandle) {
  LogCall("DelFilter");
  std::unique_lock<std::mutex> lock = EnterDriver();
  if (!Filter.Active || filterHandle != Filter.Handle) return 0;
  DelayStopGuarded(lock);
  if (!Filter.Active || filterHandle != Filter.Handle) return 0;
  const bool ended = Running != nullptr && Running->Ended();
  // Returns once the delivery thread makes no more callbacks (until the
  // blocks of afterstop=N, which come with the host's next call).
  StopDelivery(lock, true);
  Filter = FilterState{};
  EndedAtRemoval = ended;
  return 1;
}

// --- replay ---------------------------------------------------------------------

int32_t TARVIO_CDECL TarvioSimStreamEnded(void) {
  const auto lock = EnterDriver();
  if (Running != nullptr) return Running->Ended() ? 1 : 0;
  return EndedAtRemoval ? 1 : 0;
}

// --- signal -----------------------------------------------------------------------------

int32_t TARVIO_CDECL Statistic(void* record) {
  LogCall("Statistic");
  const auto lock = EnterDriver();
  if (OpenTuner == nullptr || record == nullptr) return 0;
  FillStatistic(static_cast<uint8_t*>(record), TunedChannel, LockFlagGuarded());
  return 1;
}

int32_t TARVIO_CDECL GetSignal(int32_t* strength, int32_t* quality) {
  LogCall("GetSignal");
  const auto lock = EnterDriver();
  if (OpenTuner == nullptr || strength == nullptr || quality == nullptr) return 0;
  const SimSignalFigures figures = FiguresOf(TunedChannel, LockFlagGuarded());
  *strength = figures.StrengthPercent;
  *quality = figures.QualityPercent;
  return 1;
}

int32_t TARVIO_CDECL GetSignalStrength(float* strength, int32_t* quality) {
  LogCall("GetSignalStrength");
  const auto lock = EnterDriver();
  if (OpenTuner == nullptr || strength == nullptr || quality == nullptr) return 0;
  const SimSignalFigures figures = FiguresOf(TunedChannel, LockFlagGuarded());
  *strength = static_cast<float>(figures.StrengthPercent);
  *quality = figures.QualityPercent;
  return 1;
}

int32_t TARVIO_CDECL GetSignalEx(float* snr, float* ber) {
  LogCall("GetSignalEx");
  const auto lock = EnterDriver();
  if (OpenTuner == nullptr || snr == nullptr || ber == nullptr) return 0;
  const SimSignalFigures figures = FiguresOf(TunedChannel, SignalLockedGuarded());
  *snr = static_cast<float>(figures.SnrDb);
  *ber = static_cast<float>(figures.Ber);
  return 1;
}

int32_t TARVIO_CDECL SignalInfo(void* record) {
  LogCall("SignalInfo");
  const auto lock = EnterDriver();
  if (OpenTuner == nullptr || record == nullptr) return 0;
  FillSignalInfo(static_cast<uint8_t*>(record), TunedChannel, SignalLockedGuarded(), Tuned);
  return 1;
}

int32_t TARVIO_CDECL SignalInfo2(void* record) {
  LogCall("SignalInfo2");
  const auto lock = EnterDriver();
  if (OpenTuner == nullptr || record == nullptr) return 0;
  FillSignalInfo2(static_cast<uint8_t*>(record), TunedChannel, SignalLockedGuarded(), Tuned);
  return 1;
}
