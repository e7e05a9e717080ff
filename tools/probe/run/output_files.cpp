/*
 * Carries the rotation options into the helper's capture settings and, after the capture, copies
 * the helper's record of the files into the report's own types. Both directions do nothing much
 * for an output that is not rotated.
 */
#include "tools/probe/run/output_files.h"

#include <memory>

bool RotationAsked(const ProbeOptions& options) {
  return options.MaxFileBytes > 0 || options.MaxFileSeconds > 0;
}

void SetFileRotation(const ProbeOptions& options, ProbeCaptureSettings* settings) {
  // The settings keep whatever the caller put there.
  if (!RotationAsked(options)) return;
  settings->MaxFileBytes = options.MaxFileBytes;
  settings->MaxFileSeconds = options.MaxFileSeconds;
  settings->MaxFiles = options.MaxFiles;
  settings->MinFreeBytes = options.MinFreeBytes;
  settings->JsonLineFiles = options.JsonLines ? 1 : 0;
}

OutputFileFacts ReadOutputFiles(const ProbeOptions& options) {
  OutputFileFacts facts;
  ProbeOutputState state;
  ProbeHelperOutput(&state);
  // Here the helper's state decides, not the options; the facts go back with their defaults.
  if (state.Rotating == 0) return facts;
  facts.Rotating = true;
  facts.Started = state.FilesStarted;
  facts.Deleted = state.FilesDeleted;
  facts.NotDeleted = state.FilesNotDeleted;
  facts.FreeSpaceShort = state.FreeSpaceShort != 0;
  facts.MaxFiles = options.MaxFiles;
  facts.MinFreeBytes = options.MinFreeBytes;
  const auto file = std::make_unique<ProbeOutputFile>();
  // Indexes run from 0 until the helper returns 0, and the one buffer is refilled for each file,
  // so its values are copied out before the next call.
  for (int32_t index = 0; ProbeHelperFile(index, file.get()) != 0; ++index) {
    RotatedFile listed;
    listed.Number = file->Number;
    listed.Name = file->Name;
    listed.Bytes = file->Bytes;
    listed.FirstSeconds = file->FirstSeconds;
    listed.LastSeconds = file->LastSeconds;
    listed.Deleted = file->Deleted != 0;
    facts.Files.push_back(listed);
  }
  return facts;
}
