/*
 * Reads a channel file into a list of entries, finds the channel asked for and copies its values
 * into the probe's options. ApplyChannelFile drives the rest: read the whole text, parse it, print
 * the list if wanted, then look up the name. Each step reports failure by returning false with a
 * message in error, and the callers put the line number and then the path in front of it. Nothing
 * is kept between calls.
 */
#include "tools/probe/run/channel_file.h"

#include <errno.h>
#include <string.h>

#include <algorithm>

#include "tools/text/ini_text.h"
#include "tools/text/number_text.h"
#include "tools/ts/dvb_text.h"

namespace {

// One "key = value" line of a channel's section; the key as written.
bool ApplyKey(const std::string& written, const std::string& value, ChannelEntry* channel,
              std::string* error) {
  // Only the comparison uses the lowered key; the unknown-key message quotes it as it was written.
  const std::string key = LowerAscii(written);
  bool seen = false;
  bool valid = true;
  const char* name = "Arguments";
  const char* allowed = "";
  if (key == "arguments") {
    seen = !channel->Arguments.empty();
    channel->Arguments = value;
  } else if (key == "device") {
    name = "Device";
    seen = channel->HaveDevice;
    // Set even when the value turns out to be bad. That does no harm, because the false returned
    // below makes ParseChannelFile drop the whole list.
    channel->HaveDevice = true;
    valid = ParseWholeNumber(value, 0, INT32_MAX, NumberBase::Decimal, &channel->Device);
    allowed = "a device id from 0 to 2147483647";
  } else if (key == "stream") {
    name = "Stream";
    seen = channel->HaveStream;
    channel->HaveStream = true;
    valid = ParseWholeNumber(value, -1, INT32_MAX, NumberBase::Decimal, &channel->Stream);
    allowed = "-1 (none) to 2147483647";
  } else {
    *error = "unknown key \"" + written + "\" (the keys are Arguments, Device and Stream)";
    return false;
  }
  // A repeated key is reported ahead of a bad value, so a second Device line with a wrong number
  // is called a repeat.
  if (seen) {
    *error = std::string(name) + " is given twice for channel \"" + channel->Name + "\"";
  } else if (!valid) {
    *error = std::string("bad value for ") + name + ": \"" + value + "\"; allowed: " + allowed;
  }
  return !seen && valid;
}

// The edit distance of two names, letter case aside.
size_t Distance(const std::string& one, const std::string& other) {
  const std::string a = LowerAscii(one);
  const std::string b = LowerAscii(other);
  // One row of the edit table is enough. Before the outer loop, row[j] is the cost of making the
  // first j letters of b from nothing; after pass i, it is the cost of making them from the first
  // i letters of a.
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    // Holds the previous row's value one column to the left, which row[j] has already overwritten.
    // For "ab" against "b", the row starts as 0 1, becomes 1 1 after "a" and 2 1 after "b", so the
    // distance is 1.
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      const size_t change = diagonal + (a[i - 1] == b[j - 1] ? 0 : 1);
      row[j] = std::min(std::min(above + 1, row[j - 1] + 1), change);
      diagonal = above;
    }
  }
  return row[b.size()];
}

bool ReadWholeFile(const std::string& path, std::string* text, std::string* error) {
  FILE* file = fopen(path.c_str(), "rb");
  if (file == nullptr) {
    *error = "cannot read the channel file " + path + ": " + strerror(errno);
    return false;
  }
  char chunk[4096];
  size_t got = 0;
  while ((got = fread(chunk, 1, sizeof chunk, file)) > 0) text->append(chunk, got);
  // Asked before fclose, after which the stream may no longer be used. fread returns 0 both at the
  // end of the file and on an error, and only ferror tells them apart.
  const bool failed = ferror(file) != 0;
  fclose(file);
  if (failed) *error = "cannot read the channel file " + path;
  return !failed;
}

}  // namespace

bool ParseChannelFile(const std::string& text, std::vector<ChannelEntry>* channels,
                      std::string* error) {
  // Filled apart from *channels, which is assigned only once every line has passed, so a malformed
  // file leaves the caller's list as it was.
  std::vector<ChannelEntry> parsed;
  for (const IniLine& line : ReadIniLines(text, IniComments::AfterValues)) {
    const std::string where = "line " + std::to_string(line.Number) + ": ";
    if (line.Kind == IniLineKind::Section) {
      const std::string name(line.Name);
      if (name.empty()) {
        *error = where + "a channel's section is [its name]";
        return false;
      }
      // Names are compared without letter case here because the second pass of FindChannel relies
      // on there being at most one such match.
      for (const ChannelEntry& channel : parsed) {
        if (!EqualIgnoringCase(channel.Name, name)) continue;
        *error = where;
        *error += "the channel \"" + name + "\" is there twice";
        return false;
      }
      parsed.push_back(ChannelEntry{});
      parsed.back().Name = name;
      continue;
    }
    // The test for an empty list also protects parsed.back() below, which needs a section to have
    // been opened first.
    if (line.Kind != IniLineKind::KeyValue || parsed.empty()) {
      *error = where + "expected [channel name] or key = value inside a channel's section";
      return false;
    }
    if (!ApplyKey(std::string(line.Key), std::string(line.Value), &parsed.back(), error)) {
      *error = where + *error;
      return false;
    }
  }
  *channels = parsed;
  return true;
}

const ChannelEntry* FindChannel(const std::vector<ChannelEntry>& channels,
                                const std::string& name) {
  for (const ChannelEntry& channel : channels) {
    // An exact match wins before letter case is ignored. The pointer returned points into the
    // caller's vector and is valid only as long as that vector is unchanged.
    if (channel.Name == name) return &channel;
  }
  // No two names of a file differ in letter case alone.
  for (const ChannelEntry& channel : channels) {
    if (EqualIgnoringCase(channel.Name, name)) return &channel;
  }
  return nullptr;
}

std::vector<std::string> ClosestChannelNames(const std::vector<ChannelEntry>& channels,
                                             const std::string& name, size_t count) {
  std::vector<std::pair<size_t, std::string>> ranked;
  ranked.reserve(channels.size());
  for (const ChannelEntry& channel : channels) {
    ranked.push_back({Distance(channel.Name, name), channel.Name});
  }
  // Only the distance is compared, and the sort is stable, so names equally far away stay in the
  // order of the file.
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const auto& one, const auto& other) { return one.first < other.first; });
  std::vector<std::string> names;
  for (size_t i = 0; i < ranked.size() && i < count; ++i) names.push_back(ranked[i].second);
  return names;
}

void PrintChannels(FILE* out, const std::string& path, const std::vector<ChannelEntry>& channels) {
  // Starts at 4, the length of the heading "Name", so the heading fits even when all names are
  // shorter.
  size_t width = 4;
  for (const ChannelEntry& channel : channels) width = std::max(width, channel.Name.size());
  const int column = static_cast<int>(width);
  fprintf(out, "Channels in %s: %u\n", path.c_str(), static_cast<unsigned>(channels.size()));
  if (channels.empty()) return;
  fprintf(out, "  %-*s  Device  Stream  Arguments\n", column, "Name");
  for (const ChannelEntry& channel : channels) {
    const std::string device = channel.HaveDevice ? std::to_string(channel.Device) : "-";
    const std::string stream = channel.HaveStream ? std::to_string(channel.Stream) : "-";
    fprintf(out, "  %-*s  %6s  %6s  %s\n", column, channel.Name.c_str(), device.c_str(),
            stream.c_str(), channel.Arguments.c_str());
  }
}

bool ApplyChannelFile(ProbeOptions* options, FILE* out, std::string* error) {
  if (options->ChannelsPath.empty()) return true;
  const std::string& path = options->ChannelsPath;
  std::string text;
  std::vector<ChannelEntry> channels;
  if (!ReadWholeFile(path, &text, error)) return false;
  if (!ParseChannelFile(text, &channels, error)) {
    *error = path + ": " + *error;
    return false;
  }
  if (options->ListChannels) PrintChannels(out, path, channels);
  // Listing alone ends here with the options untouched; with a name given as well, the list is
  // printed and the channel is still applied.
  if (options->ChannelName.empty()) return true;
  const ChannelEntry* channel = FindChannel(channels, options->ChannelName);
  if (channel == nullptr) {
    *error = "no channel \"" + options->ChannelName + "\" in " + path;
    std::string closest;
    for (const std::string& name : ClosestChannelNames(channels, options->ChannelName, 3)) {
      if (!closest.empty()) closest += ", ";
      closest += "\"" + name + "\"";
    }
    *error += closest.empty() ? " (it holds no channels)" : "; the closest: " + closest;
    return false;
  }
  // From here on the name is spelled as in the file, whatever letter case was asked for.
  options->ChannelName = channel->Name;
  options->TuningArguments = channel->Arguments;
  // A device needs both a line in the file and no choice on the command line; otherwise DeviceId
  // stays as it is. The stream below follows the same rule.
  if (channel->HaveDevice && !options->DeviceGiven) options->DeviceId = channel->Device;
  if (channel->HaveStream && !options->StreamGiven) options->StreamId = channel->Stream;
  return true;
}
