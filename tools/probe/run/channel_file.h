// Channel files: named channels for --channels FILE --channel NAME, an INI
// in the style of the simulator's, one section per channel:
//
//   ; comments start with ; or #
//   [Sat One]
//   Arguments = 11954 1 27500 10600 1 0 2 1   ; the tuning arguments
//   Device = 0                                 ; optional: the device id
//   Stream = 3                                 ; optional: the stream id
//
// The section's name is the channel's name. Keys are not case-sensitive.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "tools/probe/run/probe_options.h"

struct ChannelEntry {
  std::string Name;
  std::string Arguments;
  bool HaveDevice = false;
  int32_t Device = 0;
  bool HaveStream = false;
  int32_t Stream = -1;
};

// False with "line N: ..." in error on a malformed file.
bool ParseChannelFile(const std::string& text, std::vector<ChannelEntry>* channels,
                      std::string* error);

// The channel of that name, letter case aside (no two names of a file
// differ in case alone); null when none.
const ChannelEntry* FindChannel(const std::vector<ChannelEntry>& channels,
                                const std::string& name);

// Up to count names nearest to name (by edit distance, letter case aside),
// nearest first.
std::vector<std::string> ClosestChannelNames(const std::vector<ChannelEntry>& channels,
                                             const std::string& name, size_t count);

void PrintChannels(FILE* out, const std::string& path, const std::vector<ChannelEntry>& channels);

// Reads options->ChannelsPath; --list-channels prints the channels to out,
// --channel puts the channel's tuning arguments, device and stream into the
// options (a -d or --stream given on the command line stays). False with
// the message in error: a file that cannot be read or is malformed, a name
// it does not hold (with the closest names).
bool ApplyChannelFile(ProbeOptions* options, FILE* out, std::string* error);
