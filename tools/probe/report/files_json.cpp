/*
 * Builds the JSON fields for a rotated output: the list and totals for the summary, and the extra
 * fields of a single file event, which are added to an object the caller has begun.
 */
#include "tools/probe/report/files_json.h"

#include <errno.h>
#include <string.h>

#include "tools/ts/ts_packets.h"

namespace {

// A negative time stands for no packet and becomes null.
std::string Seconds(double seconds) { return seconds < 0 ? "null" : JsonNumber(seconds, "%.3f"); }

}  // namespace

JsonObject FilesJsonFields(const OutputFileFacts& files) {
  JsonObject fields;
  // The keys stay when nothing was rotated, so null can be told from a rotation with an empty
  // list.
  if (!files.Rotating) {
    fields.Add("files", "null");
    fields.Add("files_started", "null");
    fields.Add("files_deleted", "null");
    return fields;
  }
  JsonList list;
  for (const RotatedFile& file : files.Files) {
    JsonObject entry;
    // As the output's name ("output"): in the system's code page.
    entry.Add("name", JsonQuoted(file.Name, HighBytes::Latin1));
    entry.Add("bytes", JsonUnsigned(file.Bytes));
    // Worked out from the size; the division drops a part of a packet at the end.
    entry.Add("packets", JsonUnsigned(file.Bytes / kTsPacketSize));
    entry.Add("first_s", Seconds(file.FirstSeconds));
    entry.Add("last_s", Seconds(file.LastSeconds));
    entry.Add("deleted", JsonBool(file.Deleted));
    list.Add(entry.Text());
  }
  fields.Add("files", list.Text());
  fields.Add("files_started", JsonUnsigned(files.Started));
  fields.Add("files_deleted", JsonUnsigned(files.Deleted));
  return fields;
}

void AddFileEventFields(JsonObject* fields, const CaptureEvent& event) {
  if (!IsFileEvent(event.Kind)) return;
  fields->Add("file", JsonQuoted(event.File, HighBytes::Latin1));
  if (event.Kind == EventKind::FileNotDeleted) {
    // An event without an error number is given the text of EIO, so "reason" never reports
    // success.
    fields->Add("reason", JsonQuoted(strerror(event.Error != 0 ? event.Error : EIO),
                                     HighBytes::Latin1));
  }
}
