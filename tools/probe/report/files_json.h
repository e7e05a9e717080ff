// The files of a rotated output in the JSON: the summary's list and the
// file events' fields.
#pragma once

#include "tools/probe/helper/capture_events.h"
#include "tools/probe/report/files_report.h"
#include "tools/probe/report/probe_json.h"

// "files": the last kKeptFiles files, each {"name", "bytes", "packets",
// "first_s", "last_s", "deleted"} (the first and the last packet written
// to it, on the capture's clock, null for none); "files_started";
// "files_deleted". All null when the output was not rotated.
JsonObject FilesJsonFields(const OutputFileFacts& files);

// A file event's own fields: "file" (its name without the folder), and
// "reason" for one not deleted.
void AddFileEventFields(JsonObject* fields, const CaptureEvent& event);
