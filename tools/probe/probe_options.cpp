/*
 * Turns the command line into one ProbeOptions value and holds the usage text. A single pass over
 * argv sorts the words into switches, options with a value and tuning arguments; the last are
 * joined into one string that is not interpreted here. Numbers go through two strict helpers that
 * refuse a word unless it converts to its end. Results gather in a local copy, so the caller's
 * options stay untouched when a bad word ends the parse.
 */
#include "tools/probe/probe_options.h"

#include <errno.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

const char kProbeUsage[] =
    "Usage: probe [options] [--] [tuning arguments]\n"
    "Loads the Quorvel_TarvioEx plug-in, tunes a tuner and captures its transport stream.\n"
    "\n"
    "  -d, --device N     device id to open (default 0)\n"
    "  -t, --seconds S    capture time in seconds (default 5)\n"
    "  -o, --output FILE  write the stream to FILE\n"
    "  -s, --silent       silent mode: the plug-in shows no failure messages\n"
    "  -p, --plugin FILE  the plug-in library (default: beside the probe)\n"
    "      --driver FILE  load this tuner driver instead of the one the plug-in finds\n"
    "      --stream N     stream id for multistream channels (default -1: none)\n"
    "  -h, --help         this text\n"
    "      --version      the probe's version\n"
    "\n"
    "Tuning arguments, by tuner family (commas may separate them too):\n"
    "  satellite:   freq(MHz) pol sr(kS/s) lnbf(MHz) 22khz mode fec [input]\n"
    "  terrestrial: freq(kHz) inversion bandwidth(0=6,1=7,2=8 MHz)\n"
    "  cable:       freq(kHz) sr(kS/s) QAM(0-4) inversion bandwidth\n"
    "  ATSC:        freq(MHz), or 0 and the channel number (031 = channel 31)\n"
    "Without tuning arguments the probe asks for them when run on a terminal.\n"
    "\n"
    "Exit status: 0 stream received without loss, 1 stream damaged or lost,\n"
    "2 bad command line, 3 plug-in or driver not loaded, 4 device not started,\n"
    "5 tuning failed, 6 no data, 7 output file not written.\n";

// strtoll reports overflow through errno but does not reset it on success, hence the clearing
// first. The end pointer rules out "" and "5x". The explicit range test is needed because long
// long is wider than the result: 3000000000 converts well and is still refused.
static bool ParseInteger(const char* text, int32_t* value) {
  char* end = nullptr;
  errno = 0;
  const long long parsed = strtoll(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || parsed < INT32_MIN || parsed > INT32_MAX) {
    return false;
  }
  *value = static_cast<int32_t>(parsed);
  return true;
}

// strtod also reads "inf" and "nan", so a finite result is asked for besides the range, which is
// above 0 up to and including 86400.
static bool ParseSeconds(const char* text, double* value) {
  char* end = nullptr;
  errno = 0;
  const double parsed = strtod(text, &end);
  if (errno != 0 || end == text || *end != '\0' || !isfinite(parsed) || parsed <= 0 ||
      parsed > 86400) {
    return false;
  }
  *value = parsed;
  return true;
}

bool ParseProbeOptions(int argc, char** argv, ProbeOptions* options, std::string* error) {
  ProbeOptions parsed;
  bool onlyArguments = false;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    // A lone "-" and words such as "-5" count as tuning arguments, so a negative number needs no
    // "--" before it.
    const bool isOption = !onlyArguments && argument.size() > 1 && argument[0] == '-' &&
                          !(argument[1] >= '0' && argument[1] <= '9');
    if (!isOption) {
      if (!parsed.TuningArguments.empty()) parsed.TuningArguments += ' ';
      parsed.TuningArguments += argument;
      continue;
    }
    if (argument == "--") {
      onlyArguments = true;
      continue;
    }
    if (argument == "-h" || argument == "--help") {
      // Parsing goes on after a help or version switch, so a bad option later in the line still
      // fails the call.
      parsed.Help = true;
      continue;
    }
    if (argument == "--version") {
      parsed.Version = true;
      continue;
    }
    if (argument == "-s" || argument == "--silent") {
      parsed.Silent = true;
      continue;
    }
    // The rest take a value.
    if (i + 1 >= argc) {
      *error = "option " + argument + " needs a value";
      return false;
    }
    // The next word is taken whatever it looks like: "-o -s" names an output file "-s" and does
    // not switch on silent mode.
    const char* value = argv[++i];
    bool valid = true;
    if (argument == "-d" || argument == "--device") {
      valid = ParseInteger(value, &parsed.DeviceId);
    } else if (argument == "-t" || argument == "--seconds") {
      valid = ParseSeconds(value, &parsed.Seconds);
    } else if (argument == "-o" || argument == "--output") {
      parsed.OutputPath = value;
    } else if (argument == "-p" || argument == "--plugin") {
      parsed.PluginPath = value;
    } else if (argument == "--driver") {
      parsed.DriverPath = value;
    } else if (argument == "--stream") {
      valid = ParseInteger(value, &parsed.StreamId);
    } else {
      *error = "unknown option " + argument;
      return false;
    }
    if (!valid) {
      *error = "bad value for " + argument + ": " + value;
      return false;
    }
  }
  *options = parsed;
  return true;
}
