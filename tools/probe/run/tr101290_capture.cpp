#include "tools/probe/run/tr101290_capture.h"

Tr101290Capture::Tr101290Capture(const Tr101290Settings& settings, PacketObserver next,
                                 void* nextContext)
    : Next(next), NextContext(nextContext), Settings(settings),
      Monitor(std::make_unique<Tr101290Monitor>(settings)) {
  Monitor->SetListener(this);
}

void Tr101290Capture::Watch(void* context, const uint8_t* packet, double seconds) {
  Tr101290Capture* capture = static_cast<Tr101290Capture*>(context);
  capture->Next(capture->NextContext, packet);
  std::lock_guard<std::mutex> guard(capture->Lock);
  capture->Monitor->Feed(packet, seconds);
}

void Tr101290Capture::Heard(void* context, StreamFinding finding, uint64_t count, double seconds) {
  Tr101290Capture* capture = static_cast<Tr101290Capture*>(context);
  Tr101290 indicator = Tr101290::ContinuityCountError;
  if (finding == StreamFinding::SyncLoss) {
    indicator = Tr101290::TsSyncLoss;
  } else if (finding == StreamFinding::SyncByteError) {
    indicator = Tr101290::SyncByteError;
  } else if (finding != StreamFinding::Continuity) {
    return;
  }
  std::lock_guard<std::mutex> guard(capture->Lock);
  for (uint64_t i = 0; i < count; ++i) capture->Monitor->Occurred(indicator, seconds);
}

// Called under Lock, from Feed or Occurred.
void Tr101290Capture::Fired(Tr101290 indicator, double seconds) {
  ++Counts[static_cast<size_t>(indicator)];
  if (!Folder.Take(indicator, seconds)) return;
  Unshown.push_back(Tr101290Event(indicator, seconds));
  if (Marks.size() < kKeptTr101290Marks) Marks.push_back({indicator, seconds});
}

// Called under Lock, from Feed.
void Tr101290Capture::RateVaries(double seconds) { Unshown.push_back(VariableRateEvent(seconds)); }

std::vector<CaptureEvent> Tr101290Capture::TakeEvents(double now) {
  std::vector<CaptureEvent> taken;
  std::lock_guard<std::mutex> guard(Lock);
  Monitor->Waited(now);
  taken.swap(Unshown);
  return taken;
}

void Tr101290Capture::Seam() {
  std::lock_guard<std::mutex> guard(Lock);
  // What was open at the seam is not measured: the outage is the re-tune's.
  // The packets before it that waited for a PCR are judged.
  Monitor->Drain();
  Tr101290Results stretch = Tr101290ResultsOf(*Monitor);
  if (HaveEarlier) MergeTr101290Results(Earlier, &stretch);
  Earlier = std::move(stretch);
  HaveEarlier = true;
  // The old one goes first, so that the new one takes its memory: a run of
  // many re-tunes keeps its memory flat. (The capture is stopped: no block
  // waits for the lock meanwhile.)
  Monitor.reset();
  Monitor = std::make_unique<Tr101290Monitor>(Settings);
  Monitor->SetListener(this);
}

void Tr101290Capture::CountsNow(uint64_t counts[kTr101290Count]) {
  std::lock_guard<std::mutex> guard(Lock);
  for (size_t i = 0; i < kTr101290Count; ++i) counts[i] = Counts[i];
}

Tr101290Results Tr101290Capture::Finish() {
  std::lock_guard<std::mutex> guard(Lock);
  Monitor->Finish();
  Tr101290Results results = Tr101290ResultsOf(*Monitor);
  if (HaveEarlier) MergeTr101290Results(Earlier, &results);
  results.Marks = Marks;
  return results;
}
