// A small model of the plug-in as a host and a driver see it, written from
// its documented behaviour (docs/architecture.md, "Each export out of its
// order"), not from its code. The exports' fuzz target (fuzz_exports.cpp)
// keeps the model beside the plug-in and, after every step, checks what the
// step did against what the model expects: the export's result in the
// model's state; which driver entry points it called and their balance (one
// device open at a time, one filter registered at a time, nothing open or
// registered after Quorvel_DeInit, only the live filter removed outside
// Quorvel_Stop); the host helper's calls; the host's buffers. A violation
// aborts with a message naming the step and the rule.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "driver/entry_points.h"
#include "host/source_context.h"

// The driver's entry points by number, in the order of their list.
enum EntryPointIndex {
#define QUORVEL_MODEL_ENTRY_INDEX(name, mandatory, params, args) Ep##name,
  TARVIO_ENTRY_POINTS(QUORVEL_MODEL_ENTRY_INDEX)
#undef QUORVEL_MODEL_ENTRY_INDEX
      kEntryPointCount
};

// What the fake driver saw during one step, counted by the fuzz target's
// driver independently of the plug-in's own bookkeeping.
struct DriverEvents {
  int Calls[kEntryPointCount] = {};
  int DeviceOpens = 0;      // StartDVB/StartDVBEx answering non-zero
  int Registrations = 0;    // SetFilter answering non-zero
  int FilterRemovals = 0;   // DelFilter of the live filter
  int StaleRemovals = 0;    // DelFilter of a handle not registered
  int32_t CheckAnswer = 0;  // the last answer of each kind
  int32_t OpenAnswer = 0;
  int32_t StopAnswer = 0;
  int32_t SetFilterAnswer = 0;
  int32_t DelFilterAnswer = 0;
  int32_t SendDiseqCmdAnswer = 0;
  int32_t ChannelAnswer = 0;  // of the SetChannel family
  int ChannelCalls = 0;
  bool DiseqcArgumentsKept = true;  // SendDiseqCmd got the host's values
  int BlocksAltered = 0;            // blocks that did not reach helper 34 once, unchanged
};

// What the host passed and saw in one step.
struct StepRecord {
  const char* Name;
  int32_t Result;
  DriverEvents Events;
  int Boxes;
  int LockEnters;
  int LockLeaves;
  // Helper calls by ordinal.
  int DeviceStarted;  // 32
  int DeviceClosed;   // 33
  int Dialogs;        // 10, 11, 12, 13, 15, 47, 63
  int32_t DialogAnswer;
  bool NullRecord;  // the record argument, where there is one
  bool NullText;    // the text or out buffer argument
  bool EmptyText;
  bool Silent;  // SilentMode of the host's record now
  bool Quiet;
  intptr_t DiseqcFirst;
  intptr_t DiseqcSecond;
  int32_t ShowTuneDialogAfter;  // the plug-in's flag after the step
  bool LineEmpty;               // the status line written is empty
};

// The plug-in's states as a host can tell them apart, with the driver's
// side (device open, filter registered) that the balance checks follow.
enum class ModelPhase { Loaded, Initialised, Deinitialised };

struct ModelState {
  bool Bound = false;  // the driver library was bound at load
  ModelPhase Phase = ModelPhase::Loaded;
  bool HasRecord = false;       // a Quorvel_Init had a record
  bool SilentLetGo = false;     // the record the last Quorvel_DeInit let go was silent
  bool DevicesSettled = false;  // a device check has succeeded
  bool DeviceOpen = false;
  bool FilterLive = false;      // the driver holds the plug-in's filter
  bool TuneDialogShown = true;  // ShowTuneDialog
};

// "loaded", "initialised, device open, capturing" and the like.
std::string ModelStateName(const ModelState& state);

// Aborts with "fuzz_exports: <step>: <what>" unless condition holds.
void Require(bool condition, const char* step, const char* what);

// Checks one export's step and moves the model on. One per export, named
// Expect<name> after the export list.
#define QUORVEL_MODEL_EXPECT(ordinal, name, parameters, arguments) \
  void Expect##name(ModelState& state, const StepRecord& step);
#include "plugin/export_list.h"
QUORVEL_EXPORTS(QUORVEL_MODEL_EXPECT)
#undef QUORVEL_MODEL_EXPECT

// A data callback the driver made outside any export: no driver call, and
// the block reached helper 34 once, unchanged.
void ExpectBlock(const ModelState& state, const StepRecord& step);

// After every step: the fake driver's own view of the device and the filter
// agrees with the model's.
void CheckBalance(const ModelState& state, const char* step, bool driverDeviceOpen,
                  bool driverFilterLive);

// A host buffer of a documented size with guard bytes before and after it,
// in an allocation of its own so that the sanitizer sees accesses beyond.
class GuardedBuffer {
 public:
  explicit GuardedBuffer(size_t size);
  ~GuardedBuffer();
  GuardedBuffer(const GuardedBuffer&) = delete;
  GuardedBuffer& operator=(const GuardedBuffer&) = delete;
  char* Data() { return block_ + kGuard; }
  size_t Size() const { return size_; }
  // Fills the buffer with a byte that is not a terminator.
  void Scribble();
  bool GuardsIntact() const;
  // A terminator within the buffer.
  bool Terminated() const;

 private:
  static const size_t kGuard = 16;
  char* block_;
  size_t size_;
};

// The bytes of the host's record that belong to the host alone, kept to see
// that no step writes them.
std::vector<unsigned char> HostOwnedBytes(const SourceContext& record);
