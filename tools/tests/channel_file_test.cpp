// Channel files: what a file may hold and what it may not, finding a channel
// by name (and the closest names when it is not there), and a channel's
// values in the probe's options.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "tools/probe/run/channel_file.h"

namespace {

// Mixes what one file may contain: a byte order mark, both kinds of line end, both comment signs,
// keys in different case and a section without keys. The semicolon also ends the last hex escape;
// a hex digit in its place would be read as part of it.
const char kFile[] =
    "\xEF\xBB\xBF; the probe's channels\r\n"
    "[Sat One]\r\n"
    "Arguments = 11954 1 27500 10600 1 0 2 1   ; vertical\r\n"
    "Device = 0\r\n"
    "\r\n"
    "[Terrestrial Mux 1]\n"
    "arguments=474000 0 2\n"
    "DEVICE = 1\n"
    "Stream = 3  # PLP\n"
    "[Radio]\n";

TEST(ChannelFile, SectionsKeysCommentsAndLineEnds) {
  std::vector<ChannelEntry> channels;
  std::string error;
  // An assertion, because the indexing below needs the entries to be there.
  ASSERT_TRUE(ParseChannelFile(kFile, &channels, &error)) << error;
  ASSERT_EQ(channels.size(), 3u);
  EXPECT_EQ(channels[0].Name, "Sat One");
  EXPECT_EQ(channels[0].Arguments, "11954 1 27500 10600 1 0 2 1");
  EXPECT_TRUE(channels[0].HaveDevice && channels[0].Device == 0 && !channels[0].HaveStream);
  EXPECT_EQ(channels[1].Arguments, "474000 0 2");
  EXPECT_TRUE(channels[1].HaveStream && channels[1].Stream == 3 && channels[1].Device == 1);
  EXPECT_EQ(channels[2].Name, "Radio");
  // A section without keys is still a channel, with its values left unset.
  EXPECT_TRUE(channels[2].Arguments.empty() && !channels[2].HaveDevice);
}

// The line numbers count from 1 and name the line at fault: for a repeated key or section that is
// the second one, not the first. Names repeat even when only their case differs.
TEST(ChannelFile, MalformedFilesSayWhereAndWhy) {
  const struct {
    const char* Text;
    const char* Error;
  } kCases[] = {
      {"Arguments = 1\n", "line 1: expected [channel name] or key = value"},
      {"[One]\nFrequency = 474\n", "line 2: unknown key \"Frequency\""},
      {"[One]\nDevice = x\n", "line 2: bad value for Device: \"x\"; allowed: a device id"},
      {"[One]\nStream = -2\n", "line 2: bad value for Stream"},
      {"[One]\nDevice = 1\nDevice = 2\n", "line 3: Device is given twice for channel \"One\""},
      {"[One]\n[one]\n", "line 2: the channel \"one\" is there twice"},
      {"[One\n", "line 1: a channel's section is [its name]"},
      {"[ ]\n", "line 1: a channel's section is [its name]"},
      {"[One]\njust text\n", "line 2: expected"},
  };
  for (const auto& row : kCases) {
    std::vector<ChannelEntry> channels;
    std::string error;
    EXPECT_FALSE(ParseChannelFile(row.Text, &channels, &error)) << row.Text;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // Rows may therefore leave out the end of a message, as the one for Stream does.
    EXPECT_EQ(error.rfind(row.Error, 0), 0u) << error;
  }
}

// Finding ignores case but needs the whole name, so "Sat" finds nothing although two names begin
// with it. The suggestions are compared as a list, so their order, closest first, matters as well
// as the limit.
TEST(ChannelFile, FindByNameAndTheClosestNames) {
  std::vector<ChannelEntry> channels;
  std::string error;
  ASSERT_TRUE(ParseChannelFile("[Sat One]\n[Sat Two]\n[Cable]\n[Radio Nord]\n", &channels,
                               &error));
  EXPECT_EQ(FindChannel(channels, "Sat One")->Name, "Sat One");
  EXPECT_EQ(FindChannel(channels, "SAT ONE")->Name, "Sat One");
  EXPECT_EQ(FindChannel(channels, "Sat"), nullptr);
  EXPECT_EQ(ClosestChannelNames(channels, "Sat Onne", 3),
            (std::vector<std::string>{"Sat One", "Sat Two", "Cable"}));
  EXPECT_EQ(ClosestChannelNames(channels, "radio north", 1),
            (std::vector<std::string>{"Radio Nord"}));
}

// The file as the probe reads it: the channel's values go into the
// options, unless the command line gave its own device or stream.
TEST(ChannelFile, AppliedToTheOptions) {
  // mkstemp writes the final name over the X's, so this must be a writable array and not a pointer
  // to a literal.
  char path[] = "/tmp/probe-channels-XXXXXX";
  const int descriptor = mkstemp(path);
  ASSERT_GE(descriptor, 0);
  FILE* file = fdopen(descriptor, "w");
  fputs(kFile, file);
  // Closing flushes the text to disk before it is read back, and also closes the descriptor that
  // fdopen took over.
  fclose(file);

  ProbeOptions options;
  options.ChannelsPath = path;
  options.ChannelName = "terrestrial mux 1";
  std::string error;
  ASSERT_TRUE(ApplyChannelFile(&options, stdout, &error)) << error;
  // The name was asked for in lower case; the option ends up with the file's own spelling.
  EXPECT_EQ(options.ChannelName, "Terrestrial Mux 1");
  EXPECT_EQ(options.TuningArguments, "474000 0 2");
  EXPECT_EQ(options.DeviceId, 1);
  EXPECT_EQ(options.StreamId, 3);

  ProbeOptions given;
  given.ChannelsPath = path;
  given.ChannelName = "Terrestrial Mux 1";
  given.DeviceId = 4;
  // The flag marks the device as coming from the command line, so 4 stays although the file says
  // 1. The stream was not given, so it is still taken from the file.
  given.DeviceGiven = true;
  ASSERT_TRUE(ApplyChannelFile(&given, stdout, &error)) << error;
  EXPECT_EQ(given.DeviceId, 4);
  EXPECT_EQ(given.StreamId, 3);

  // A name that is not found is an error, and the message offers the three closest names instead
  // of picking one.
  ProbeOptions unknown;
  unknown.ChannelsPath = path;
  unknown.ChannelName = "Sat On";
  EXPECT_FALSE(ApplyChannelFile(&unknown, stdout, &error));
  EXPECT_EQ(error, std::string("no channel \"Sat On\" in ") + path +
                       "; the closest: \"Sat One\", \"Radio\", \"Terrestrial Mux 1\"");
  remove(path);

  // The same options worked before; only the file is gone now, so the error must come from reading
  // it.
  EXPECT_FALSE(ApplyChannelFile(&options, stdout, &error));
  EXPECT_NE(error.find("cannot read the channel file"), std::string::npos) << error;
}

}  // namespace
