/*
 * Judges each step of a fuzz run against a model. An Expect function takes the state from before
 * the step and the record of what the step did, checks calls, boxes and result, and moves the
 * state on. Order matters inside it: a check that depends on the earlier state, such as whether a
 * filter was live, has to run before that state is overwritten. CheckBalance then compares the
 * moved state with the fake driver's own view. Any mismatch ends the process through Require. The
 * guarded buffers and the copy of host bytes serve the checks on the host's memory.
 */
#include "export_model.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <initializer_list>

// Aborting makes the fuzzer keep the input as a crash, and it stops the run before a state that
// has gone wrong can cause misleading later failures.
void Require(bool condition, const char* step, const char* what) {
  if (condition) return;
  fprintf(stderr, "fuzz_exports: %s: %s\n", step, what);
  abort();
}

// The phase serves as an index, so kPhases has to stay in the order of ModelPhase. A bound,
// initialised state with an open device and no filter reads "initialised, device open".
std::string ModelStateName(const ModelState& state) {
  static const char* const kPhases[] = {"loaded", "initialised", "deinitialised"};
  std::string name = state.Bound ? "" : "unbound, ";
  name += kPhases[static_cast<int>(state.Phase)];
  name += state.DeviceOpen ? ", device open" : ", no device";
  if (state.FilterLive) name += ", capturing";
  return name;
}

namespace {

// The step called no driver entry point outside allowed.
void AllowOnly(const StepRecord& step, std::initializer_list<EntryPointIndex> allowed) {
  // With an empty list nothing can match, so listed stays false and the first non-zero count
  // aborts; RequireQuiet relies on this.
  for (int i = 0; i < kEntryPointCount; ++i) {
    if (step.Events.Calls[i] == 0) continue;
    bool listed = false;
    for (EntryPointIndex index : allowed) listed = listed || index == i;
    Require(listed, step.Name, "called a driver entry point it has no use for");
  }
}

// No driver call, no helper call, no message box.
void RequireQuiet(const StepRecord& step) {
  AllowOnly(step, {});
  // These are counts, so a zero sum means that each of them is zero.
  Require(step.DeviceStarted + step.DeviceClosed + step.Dialogs == 0, step.Name,
          "called the host's helper");
  Require(step.Boxes == 0, step.Name, "showed a message box");
}

// The driver may offer the device check in three variants. Summing them lets the callers demand
// one check without fixing which variant the plug-in picks.
int Checks(const StepRecord& step) {
  const int* calls = step.Events.Calls;
  return calls[EpCheckForDVB] + calls[EpCheckForDVBEx] + calls[EpCheckForDVBExEx];
}

// What the gate leaves for the caller to verify: whether the export may go on, and how many boxes
// the gate itself accounts for, so that the caller can add its own to the total.
struct CheckOutcome {
  bool Passed;
  int Boxes;  // "CheckForDVB failed"
};

// The device gate: the driver is asked until one check has succeeded, once
// per export; without a bound driver the gate fails with its message.
CheckOutcome ExpectDeviceCheck(ModelState& state, const StepRecord& step) {
  // Moves the model as well as checking, so an Expect function calls it once per step. With a
  // check answer of 0 it returns {false, 1} and the next export has to ask again; with any other
  // answer it returns {true, 0} and later steps must make no check at all.
  if (!state.Bound) {
    Require(Checks(step) == 0, step.Name, "asked an unbound driver");
    return {false, 1};
  }
  // Nothing in the model clears DevicesSettled, not even ExpectDeInit, so a second initialisation
  // must manage without a new check.
  if (state.DevicesSettled) {
    Require(Checks(step) == 0, step.Name, "checked the devices again after a success");
    return {true, 0};
  }
  Require(Checks(step) == 1, step.Name, "device check not made exactly once");
  // CheckAnswer holds the last answer of the step, which is the answer of this check because
  // exactly one was made.
  state.DevicesSettled = step.Events.CheckAnswer != 0;
  return {state.DevicesSettled, state.DevicesSettled ? 0 : 1};
}

// The step's helper calls other than ordinal 34 are these.
void RequireHelpers(const StepRecord& step, int started, int closed, int dialogs) {
  Require(step.DeviceStarted == started, step.Name, "helper 32 calls");
  Require(step.DeviceClosed == closed, step.Name, "helper 33 calls");
  Require(step.Dialogs == dialogs, step.Name, "dialog helper calls");
}

void RequireFilterUntouched(const StepRecord& step) {
  const DriverEvents& events = step.Events;
  // A refused SetFilter is in none of these counts; callers that must rule it out do so with their
  // AllowOnly list.
  Require(events.Registrations + events.FilterRemovals + events.StaleRemovals == 0, step.Name,
          "touched the filter");
}

}  // namespace

void ExpectInit(ModelState& state, const StepRecord& step) {
  AllowOnly(step, {EpCheckForDVB, EpCheckForDVBEx, EpCheckForDVBExEx, EpStartDVB, EpStartDVBEx,
                   EpStopDVB});
  // A filter from an earlier start survives another initialisation: the step may not touch it, and
  // FilterLive keeps its value.
  RequireFilterUntouched(step);
  if (step.NullRecord) {
    // No record to open a device from: refused before anything is done.
    Require(step.Result == 0, step.Name, "a null record was not refused");
    RequireQuiet(step);
    return;
  }
  // Set before the device check, because the record counts as held even when the check or the
  // start fails. ExpectStop then expects the host's lock to be used, and ExpectTune no longer
  // expects a refusal for want of a record.
  state.HasRecord = true;
  state.Phase = ModelPhase::Initialised;
  const CheckOutcome check = ExpectDeviceCheck(state, step);
  if (!check.Passed) {
    Require(step.Result == 0, step.Name, "a failed device check was reported as success");
    Require(step.Events.DeviceOpens + step.Events.Calls[EpStopDVB] == 0, step.Name,
            "started or stopped a device after a failed check");
    Require(step.Boxes == check.Boxes, step.Name, "message boxes");
    RequireHelpers(step, 0, 0, 0);
    return;
  }
  // An open device is stopped once before the new start.
  Require(step.Events.Calls[EpStopDVB] == (state.DeviceOpen ? 1 : 0), step.Name,
          "StopDVB calls before the start");
  // The sum covers both start variants, so calling one of each in a step fails as well as calling
  // neither.
  Require(step.Events.Calls[EpStartDVB] + step.Events.Calls[EpStartDVBEx] == 1, step.Name,
          "device start not made exactly once");
  // The only place where a device becomes open, and it lies behind a passed check, so an open
  // device implies DevicesSettled. The old device is already stopped here: if one was open and the
  // start answers 0, the model expects one StopDVB, one start, result 0, no helper 32 and no
  // device left.
  state.DeviceOpen = step.Events.OpenAnswer != 0;
  Require(step.Result == step.Events.OpenAnswer, step.Name, "result is not the start's answer");
  RequireHelpers(step, state.DeviceOpen ? 1 : 0, 0, 0);
  Require(step.Boxes == (!state.DeviceOpen && !step.Silent ? 1 : 0), step.Name,
          "\"StartDVB failed\" box");
}

// The live filter, if any, removed once by the step.
void RequireLiveFilterRemoved(const ModelState& state, const StepRecord& step, const char* what) {
  // Reads FilterLive as it was before the step, so callers must run this before they assign the
  // new value.
  Require(step.Events.FilterRemovals == (state.FilterLive ? 1 : 0), step.Name, what);
}

// Bound, the step called `entry` once and returned its answer; unbound,
// neither call nor answer.
void RequireOneCallsAnswer(const ModelState& state, const StepRecord& step, EntryPointIndex entry,
                           int32_t answer, const char* what) {
  Require(step.Events.Calls[entry] == (state.Bound ? 1 : 0), step.Name, what);
  Require(step.Result == (state.Bound ? answer : 0), step.Name, what);
}

// Needs no earlier initialisation: a bound driver gets its one StopDVB even with no device open,
// and helper 33 is expected once even when unbound.
void ExpectDeInit(ModelState& state, const StepRecord& step) {
  AllowOnly(step, {EpStopDVB, EpDelFilter});
  Require(step.Events.StaleRemovals == 0, step.Name, "removed a filter it had not registered");
  // A filter the host left registered goes before the device stops.
  RequireLiveFilterRemoved(state, step, "left the filter registered");
  RequireOneCallsAnswer(state, step, EpStopDVB, step.Events.StopAnswer, "StopDVB's call and answer");
  RequireHelpers(step, 0, 1, 0);
  Require(step.Boxes == 0, step.Name, "showed a message box");
  state.Phase = ModelPhase::Deinitialised;
  // Has to come before HasRecord is cleared. Without a held record step.Silent says nothing about
  // the record last let go, so a second DeInit in a row keeps the earlier value for
  // ExpectTuneDialog.
  if (state.HasRecord) state.SilentLetGo = step.Silent;
  state.HasRecord = false;  // the host may release it now
  state.DeviceOpen = false;
  state.FilterLive = false;
  // A command line parsed before this point no longer suppresses the dialog in the next session.
  state.TuneDialogShown = true;
}

void ExpectStart(ModelState& state, const StepRecord& step) {
  AllowOnly(step, {EpSetFilter, EpDelFilter});
  RequireHelpers(step, 0, 0, 0);
  Require(step.Boxes == 0 && step.LockEnters == 0, step.Name, "box or lock");
  Require(step.Events.StaleRemovals == 0, step.Name, "removed a filter it had not registered");
  // The filter of an earlier start goes first: one handle, one filter.
  RequireLiveFilterRemoved(state, step, "the earlier filter was not removed");
  RequireOneCallsAnswer(state, step, EpSetFilter, step.Events.SetFilterAnswer,
                        "SetFilter's call and answer");
  // A refusal leaves no filter at all, since the earlier one is already gone: live filter,
  // SetFilter answers 0, one removal, FilterLive false.
  state.FilterLive = state.Bound && step.Events.SetFilterAnswer != 0;
}

// Differs from ExpectDeInit in that a bound driver gets one DelFilter call even when no filter is
// live. That call may name a handle that is not registered, so StaleRemovals is left unchecked
// here.
void ExpectStop(ModelState& state, const StepRecord& step) {
  AllowOnly(step, {EpDelFilter});
  RequireHelpers(step, 0, 0, 0);
  Require(step.Boxes == 0, step.Name, "showed a message box");
  RequireLiveFilterRemoved(state, step, "the live filter was not removed");
  RequireOneCallsAnswer(state, step, EpDelFilter, step.Events.DelFilterAnswer,
                        "DelFilter's call and answer");
  // The lock is part of the host's record, so without a record there is none to take. Equal counts
  // also show that the lock was released again.
  const int locks = state.HasRecord ? 1 : 0;
  Require(step.LockEnters == locks && step.LockLeaves == locks, step.Name, "host lock use");
  // The filter counts as gone whatever DelFilter answered; an answer of 0 is passed on as the
  // result but keeps nothing live.
  state.FilterLive = false;
}

void ExpectTune(ModelState& state, const StepRecord& step) {
  AllowOnly(step, {EpCheckForDVB, EpCheckForDVBEx, EpCheckForDVBExEx, EpGetTunerType, EpGetCaps,
                   EpSendDiSEqC, EpPLSSel, EpMISSel, EpSetChannel, EpSetChannelEx, EpSetChannelExEx,
                   EpSetChannel2, EpSetChannel2Ex, EpSetChannel2ExEx});
  RequireFilterUntouched(step);
  RequireHelpers(step, 0, 0, 0);
  if (!state.HasRecord) {
    // No record to tune from.
    Require(step.Result == 0, step.Name, "tuned without a record");
    RequireQuiet(step);
    return;
  }
  const CheckOutcome check = ExpectDeviceCheck(state, step);
  // Silent mode lets a tune go on without an open device: SetChannel must then still be called
  // once and its answer returned. Without silent mode the same state is refused with one box.
  const bool refused = !check.Passed || (!state.DeviceOpen && !step.Silent);
  if (refused) {
    Require(step.Result == 0, step.Name, "a refused tune was reported as success");
    Require(step.Events.ChannelCalls == 0, step.Name, "tuned after refusing");
    // A failed device check shows its box even in silent mode; silence suppresses just the boxes
    // for a missing device and a failed tune.
    Require(step.Boxes == (check.Passed ? 1 : check.Boxes), step.Name, "message boxes");
    return;
  }
  Require(step.Events.ChannelCalls == 1, step.Name, "not one SetChannel call");
  Require(step.Result == step.Events.ChannelAnswer, step.Name,
          "result is not the SetChannel answer");
  Require(step.Boxes == (step.Result == 0 && !step.Silent ? 1 : 0), step.Name,
          "\"Failed tune\" box");
}

// Holds in any state, bound or not, so the model is neither read nor moved. A device check is not
// among the allowed calls.
void ExpectGetDescription(ModelState&, const StepRecord& step) {
  AllowOnly(step, {EpGetTunerType, EpGetCaps});
  RequireHelpers(step, 0, 0, 0);
  Require(step.Result == 1 && step.Boxes == 0, step.Name, "result or box");
}

void ExpectParseCommandLine(ModelState& state, const StepRecord& step) {
  AllowOnly(step, {EpCheckForDVB, EpCheckForDVBEx, EpCheckForDVBExEx});
  RequireHelpers(step, 0, 0, 0);
  // Refused before the device check, so DevicesSettled stays as it was.
  if (step.NullRecord || step.NullText) {
    Require(step.Result == 0, step.Name, "a null argument was not refused");
    RequireQuiet(step);
    return;
  }
  const CheckOutcome check = ExpectDeviceCheck(state, step);
  // Both cases end before any parsing. Empty text after a passed check is a success with result 1;
  // a failed check gives 0 and its one box, whatever the text.
  if (!check.Passed || step.EmptyText) {
    Require(step.Result == (check.Passed ? 1 : 0), step.Name, "result");
    Require(step.Boxes == check.Boxes, step.Name, "message boxes");
  } else {
    Require(step.Result == 1, step.Name, "result");
    // Just an upper bound, because this model does not scan the text and cannot tell whether the
    // usage box is due.
    Require(step.Boxes <= (step.Quiet ? 0 : 1), step.Name, "usage box");
    // Whether the text parsed is unknown here, so the plug-in's flag is adopted. The comparison
    // below therefore has force for the early returns and holds by itself after a parse.
    state.TuneDialogShown = step.ShowTuneDialogAfter != 0;
  }
  Require((step.ShowTuneDialogAfter != 0) == state.TuneDialogShown, step.Name,
          "ShowTuneDialog changed by an early return");
}

void ExpectTuneDialog(ModelState& state, const StepRecord& step) {
  AllowOnly(step, {EpCheckForDVB, EpCheckForDVBEx, EpCheckForDVBExEx, EpGetTunerType});
  RequireFilterUntouched(step);
  const CheckOutcome check = ExpectDeviceCheck(state, step);
  bool shown = check.Passed && state.TuneDialogShown;
  // With no record held, the silence of the last one let go still decides; before any record it is
  // false.
  const bool silent = state.HasRecord ? step.Silent : state.SilentLetGo;
  // The missing device matters just when a dialog would be shown. After a parsed command line the
  // step succeeds with result 1 even with no device open.
  bool refused = shown && !state.DeviceOpen && !silent;
  if (refused || !check.Passed) {
    Require(step.Result == 0, step.Name, "a refused dialog was reported as success");
    shown = false;
  } else if (!shown) {
    Require(step.Result == 1, step.Name, "a parsed command line did not skip the dialog");
    Require(step.Events.Calls[EpGetTunerType] == 0, step.Name, "asked the tuner type for nothing");
  } else {
    Require(step.Result == step.DialogAnswer, step.Name, "result is not the dialog's");
  }
  RequireHelpers(step, 0, 0, shown ? 1 : 0);
  Require(step.Boxes == (refused ? 1 : check.Boxes), step.Name, "message boxes");
}

void ExpectSendDiSEqC(ModelState& state, const StepRecord& step) {
  AllowOnly(step, {EpCheckForDVB, EpCheckForDVBEx, EpCheckForDVBExEx, EpGetCaps, EpSendDiseqCmd});
  RequireHelpers(step, 0, 0, 0);
  const CheckOutcome check = ExpectDeviceCheck(state, step);
  Require(step.Boxes == check.Boxes, step.Name, "message boxes");
  // Not sending is accepted after a passed check too, and the result must then be 0. What is sent
  // must carry the host's two values unchanged.
  const int sent = step.Events.Calls[EpSendDiseqCmd];
  Require(check.Passed || sent == 0, step.Name, "sent after a failed check");
  Require(sent <= 1 && step.Events.DiseqcArgumentsKept, step.Name, "the command was altered");
  Require(step.Result == (sent == 1 ? step.Events.SendDiseqCmdAnswer : 0), step.Name,
          "result is not SendDiseqCmd's answer");
}

namespace {

// These exports answer the same in every phase, bound or unbound, and leave the model alone.
void ExpectConstant(const StepRecord& step, int32_t value) {
  Require(step.Result == value, step.Name, "a constant export's result");
  RequireQuiet(step);
}

// A status line: no driver call without an open device or without a buffer.
void ExpectStatusLine(const ModelState& state, const StepRecord& step,
                      std::initializer_list<EntryPointIndex> allowed) {
  // Without a buffer there is no line to inspect, so the test for an empty line applies just when
  // the device is what is missing.
  if (step.NullText || !state.DeviceOpen) {
    RequireQuiet(step);
    Require(step.NullText || step.LineEmpty, step.Name, "a line without an open device");
  } else {
    AllowOnly(step, allowed);
  }
  RequireHelpers(step, 0, 0, 0);
  Require(step.Boxes == 0, step.Name, "showed a message box");
}

}  // namespace

void ExpectPIDManagement(ModelState&, const StepRecord& step) { ExpectConstant(step, 1); }
void ExpectIsPIDActive(ModelState&, const StepRecord& step) { ExpectConstant(step, 1); }
void ExpectSetChannel(ModelState&, const StepRecord& step) { ExpectConstant(step, 1); }
void ExpectGetSyncLossCount(ModelState&, const StepRecord& step) { ExpectConstant(step, 0); }
void ExpectGetRetuneCount(ModelState&, const StepRecord& step) { ExpectConstant(step, 0); }
// Native build: no dialog to show; the id is kept for the chooser.
void ExpectDisplayMultipleDevices(ModelState&, const StepRecord& step) { ExpectConstant(step, 1); }

void ExpectGetSignalString(ModelState& state, const StepRecord& step) {
  ExpectStatusLine(state, step, {EpStatistic, EpGetSignal, EpGetSignalStrength});
  // Result 1 holds even for a null buffer or a closed device, unlike ExpectGetMiscString, which
  // demands 0 there.
  Require(step.Result == 1, step.Name, "result");
}

void ExpectGetTunerString(ModelState& state, const StepRecord& step) {
  ExpectStatusLine(state, step, {});
  Require(step.Result == 1, step.Name, "result");
}

void ExpectGetMiscString(ModelState& state, const StepRecord& step) {
  ExpectStatusLine(state, step,
                   {EpGetTunerType, EpGetCaps, EpSignalInfo, EpSignalInfo2, EpGetSignalEx});
  // With a buffer and an open device the result is left open, since it may depend on what the
  // driver answers.
  if (step.NullText || !state.DeviceOpen) Require(step.Result == 0, step.Name, "result");
}

// Whether the block arrived unchanged is not tested here; the driver counts that in BlocksAltered.
void ExpectBlock(const ModelState&, const StepRecord& step) { RequireQuiet(step); }

// Meaningful just after the step's Expect function has moved the model; before that the two views
// may differ rightly.
void CheckBalance(const ModelState& state, const char* step, bool driverDeviceOpen,
                  bool driverFilterLive) {
  Require(driverDeviceOpen == state.DeviceOpen, step, "the driver's device is not as expected");
  Require(driverFilterLive == state.FilterLive, step, "the driver's filter is not as expected");
}

// One allocation holds guard, data and guard: a size of 4 takes 36 bytes, with data at 16 to 19.
// The size comes from the parameter because block_ is declared before size_ and so is initialised
// first.
GuardedBuffer::GuardedBuffer(size_t size)
    : block_(static_cast<char*>(malloc(size + 2 * kGuard))), size_(size) {
  memset(block_, 0xA5, size + 2 * kGuard);
}

GuardedBuffer::~GuardedBuffer() { free(block_); }

// The filler is not 0, so a terminator found later was written by the export. The guards keep
// their own pattern.
void GuardedBuffer::Scribble() { memset(Data(), 'Q', size_); }

bool GuardedBuffer::GuardsIntact() const {
  for (size_t i = 0; i < kGuard; ++i) {
    // The cast is needed where char is signed: the byte 0xA5 would then read as -91 and never
    // equal 165.
    if (static_cast<unsigned char>(block_[i]) != 0xA5) return false;
    if (static_cast<unsigned char>(block_[kGuard + size_ + i]) != 0xA5) return false;
  }
  return true;
}

// The search stops at size_, so a 0 beyond the data cannot pass for a terminator.
bool GuardedBuffer::Terminated() const { return memchr(block_ + kGuard, 0, size_) != nullptr; }

std::vector<unsigned char> HostOwnedBytes(const SourceContext& record) {
  struct Range {
    size_t Offset;
    size_t Size;
  };
  // The third range spans two neighbouring members and relies on HostArea3 following HostLock
  // directly. A new host-owned member needs a range here, or writes to it go unnoticed.
  const Range kRanges[] = {
      {offsetof(SourceContext, HostArea1), sizeof record.HostArea1},
      {offsetof(SourceContext, HostArea2), sizeof record.HostArea2},
      {offsetof(SourceContext, HostLock), sizeof record.HostLock + sizeof record.HostArea3},
      {offsetof(SourceContext, HostArea4), sizeof record.HostArea4},
      {offsetof(SourceContext, HostArea5), sizeof record.HostArea5},
      {offsetof(SourceContext, HostWindow), sizeof record.HostWindow},
  };
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&record);
  std::vector<unsigned char> owned;
  for (const Range& range : kRanges) {
    // The ranges are joined in a fixed order, so two copies can be compared with a plain ==.
    owned.insert(owned.end(), bytes + range.Offset, bytes + range.Offset + range.Size);
  }
  return owned;
}
