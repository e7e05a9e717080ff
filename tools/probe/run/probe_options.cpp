/*
 * Turns the probe's command line into a ProbeOptions, or into one error message. ParseProbeOptions
 * walks argv, looks each option up in kOptions and either sets the row's flag or hands the value
 * text to the row's setter, which converts it and checks its range; the remaining arguments are
 * joined into the tuning arguments. CheckCombination runs after the last argument, because options
 * may come in any order and can be compared only once they are all known. Several fields double as
 * their own "was it given" mark (an empty string, a negative programme number, a limit of 0), so
 * their setters refuse the values that would read as "not given".
 */
#include "tools/probe/run/probe_options.h"

#include <string.h>

#include <string_view>

#include "tools/text/number_text.h"
#include "tools/ts/ts_packets.h"

// One string, joined by the compiler from adjacent literals. The limits and defaults in it are
// plain text: nothing ties them to the setters or to the Allowed texts in kOptions, so a changed
// range has to be changed in all three places.
const char kProbeUsage[] =
    "Usage: probe [options] [--] [tuning arguments]\n"
    "Loads the Quorvel_TarvioEx plug-in, tunes a tuner and captures its stream.\n"
    "Every option that takes a value accepts --name value and --name=value.\n"
    "\n"
    "  -d, --device N     device id to open (default 0; --list shows them)\n"
    "  -t, --seconds S    capture time in seconds, up to 2678400 (31 days; default\n"
    "                     5); 0: until Ctrl-C or the end of a replayed stream\n"
    "  -o, --output FILE  write the stream to FILE; - : to standard output (a file\n"
    "                     or a pipe, not a terminal), with every report line on\n"
    "                     standard error; a reader that closes the pipe ends the\n"
    "                     capture\n"
    "      --pids LIST    write only these PIDs, e.g. 0,0x11,0x100-0x1FF (needs -o);\n"
    "                     the checks and the summary still cover the whole stream\n"
    "      --program N    write only programme N to -o: a PAT and an SDT naming it\n"
    "                     alone, its PMT, streams and PCR; the checks and the\n"
    "                     summary still cover the whole multiplex\n"
    "      --service NAME the same for the programme of the service NAME\n"
    "      --max-size BYTES  with -o FILE: a sequence of files, a new one before\n"
    "                     one would pass BYTES (at least 188; k, M, G: 1024,\n"
    "                     1024^2, 1024^3 bytes), named to sort in the order\n"
    "                     written: STEM-<run start, UTC, YYYYMMDDTHHMMSSZ>-<file\n"
    "                     number from 1, 9 digits>.EXT, e.g. rec.ts ->\n"
    "                     rec-20250307T140307Z-000000001.ts\n"
    "      --max-duration S  the same, a new file once a packet comes S seconds\n"
    "                     (of the capture) or more after the file's first\n"
    "      --max-files N  keep the newest N files of this run (deletes only\n"
    "                     files this run wrote)\n"
    "      --min-free BYTES  before each new file, delete this run's oldest files\n"
    "                     (never the one just finished) until the volume has\n"
    "                     BYTES free; when it cannot, end as a full disk does\n"
    "                     (exit status 7)\n"
    "      --channels FILE\n"
    "                     a channel file: a [name] section per channel with\n"
    "                     Arguments = ..., and optionally Device = and Stream =\n"
    "      --channel NAME tune that channel of the file (-d and --stream override)\n"
    "      --list-channels\n"
    "                     list the channels of the file and end\n"
    "  -s, --silent       silent mode: the plug-in shows no failure messages\n"
    "      --no-silent    show them even when standard input is not a console\n"
    "                     (Windows runs without a console are silent by default)\n"
    "  -l, --list         list the driver's tuners and end\n"
    "      --json FILE    the summary as one JSON object in FILE (- : standard\n"
    "                     output, unless -o - has it)\n"
    "      --json-lines   with --json: one JSON object per second as well, one per line\n"
    "                     (with --max-size or --max-duration in a companion of\n"
    "                     each stream file, its name with .jsonl added, and FILE\n"
    "                     holds the summary alone)\n"
    "      --plot FILE    an SVG chart of bitrate, signal strength, quality and SNR,\n"
    "                     with the data gaps, the time without lock and the events\n"
    "      --receive-timeout S  end the capture when no data has come for S\n"
    "                     seconds (exit status 8); with -t 0: record until the\n"
    "                     signal is lost\n"
    "      --lock-timeout S  after the tune, wait up to S seconds for the lock\n"
    "                     (exit status 9 when it does not come)\n"
    "      --retune-after S  re-tune in place when the tuner has reported no lock,\n"
    "                     or delivered no data, for S seconds: Quorvel_Stop,\n"
    "                     Quorvel_Tune, the wait for the lock (--lock-timeout, 10 s\n"
    "                     when not given), Quorvel_Start\n"
    "      --retune-max-wait S  after a re-tune without lock the next comes after\n"
    "                     1, 2, 4 ... seconds, up to S (default 60); data back\n"
    "                     starts again at 1\n"
    "      --give-up-after N  end the run after N failed re-tunes in a row (exit\n"
    "                     status 10)\n"
    "      --pid-timeout S  TR 101 290: a PID a PMT names that is missing for\n"
    "                     longer than S seconds is a PID_error (default 5)\n"
    "      --fail-on LIST  fail the run (exit status 1) when one of these TR 101 290\n"
    "                     indicators fired: p1 (first priority), p2 (first and\n"
    "                     second), p3 (all three), or names, e.g.\n"
    "                     PAT_error,PCR_repetition_error; each indicator's\n"
    "                     first_s, last_s and longest_s (the JSON's) are seconds\n"
    "                     of the capture on the stream's clock (its PCRs where it\n"
    "                     has them); longest_s is filled even when the count is 0\n"
    "      --metrics [ADDR:]PORT  serve Prometheus metrics at\n"
    "                     http://ADDR:PORT/metrics (ADDR: an IPv4 address, default\n"
    "                     127.0.0.1; PORT 0: a free port, which the Metrics: line\n"
    "                     names)\n"
    "      --metrics-file FILE  the same metrics written to FILE every second\n"
    "                     (written whole and renamed: for the textfile collector\n"
    "                     of node_exporter or windows_exporter; name it *.prom)\n"
    "      --metrics-linger S  after the capture, serve the final figures until a\n"
    "                     scrape has taken them, for at most S seconds\n"
    "      --alarm-raise S  raise an alarm once its condition has held S seconds\n"
    "                     (default 0); alarms: no_lock, no_data, tr101290_p1,\n"
    "                     tr101290_p2, and those asked for below\n"
    "      --alarm-clear S  clear it once the condition has been gone S seconds\n"
    "                     (default 10)\n"
    "      --alarm-bitrate MIN:MAX  bitrate_low, bitrate_high: a second's bitrate\n"
    "                     below MIN or above MAX Mbit/s (either may be left out)\n"
    "      --alarm-snr MIN  snr_low: the tuner's SNR below MIN dB\n"
    "  -p, --plugin FILE  the plug-in library (default: beside the probe)\n"
    "      --driver FILE  load this tuner driver instead of the one the plug-in finds\n"
    "      --stream N     stream id for multistream channels (default -1: none)\n"
    "      --diseqc BYTES a raw DiSEqC command sent through the plug-in before the\n"
    "                     tune: 3 to 6 bytes in hex, e.g. E0,10,38,F4\n"
    "  -h, --help         this text\n"
    "      --version      the probe's version\n"
    "\n"
    "Tuning arguments, by the tuner family of the device (values separated by\n"
    "blanks; the plug-in turns commas into blanks for satellite tuners only):\n"
    "  satellite (types 1-5):  freq pol sr lnbf 22khz mode fec [input]\n"
    "    freq   frequency in MHz           sr     symbol rate in kS/s\n"
    "    lnbf   LNB frequency in MHz       22khz  0 tone off, 1 tone on\n"
    "    pol    0 vertical / right-hand circular, 1 horizontal / left-hand circular\n"
    "    mode   bits 0-15: modulation index 0-10 (11 and above: none), as the\n"
    "           host's documentation defines it; 0x10000 and 0x20000-0x60000\n"
    "           are passed on to the driver as extra settings\n"
    "    fec    code-rate index for the modulation index: 0-4 for 0, 1, 2 and 10;\n"
    "           0-7 for 4-7; 0-10 for 8; 0-1 for 9; any for 3 (one code rate)\n"
    "    input  0 none; 1-4 DiSEqC switch input (committed switch command);\n"
    "           5, 6 the driver's second switch command (values 0 and 1)\n"
    "  terrestrial (types 6-7): freq inversion bandwidth\n"
    "    freq   frequency in kHz           inversion  0 or 1 (not used by the plug-in)\n"
    "    bandwidth  0 = 6 MHz, 1 = 7 MHz, 2 = 8 MHz\n"
    "  cable (types 8-9):      freq sr QAM inversion bandwidth\n"
    "    freq   frequency in kHz           sr     symbol rate in kS/s\n"
    "    QAM    0 = QAM-16, 1 = QAM-32, 2 = QAM-64, 3 = QAM-128, 4 = QAM-256\n"
    "    inversion, bandwidth  as for terrestrial\n"
    "  ATSC (type 10):         freq\n"
    "    freq   frequency in MHz, or prefix the channel number with 0, e.g. 031\n"
    "           (channel 31, 575 MHz); the 0 must be the first character\n"
    "Other tuner types take no arguments. Without valid tuning arguments the probe\n"
    "asks for each value when run on a terminal.\n"
    "Examples:\n"
    "  probe -d 0 -t 10 -o sat.ts 11954 1 27500 10600 1 0 2 1\n"
    "  probe -d 1 -t 0 474000 0 2             (monitor until Ctrl-C)\n"
    "  probe -d 3 -t 0 -o - 031 | ffplay -   (until ffplay is closed)\n"
    "  probe --channels channels.ini --channel \"Sat One\" -o news.ts --service News\n"
    "\n"
    "Ctrl-C, SIGTERM and SIGHUP stop the capture cleanly (the summary follows); a\n"
    "second one ends the probe at once. Copies of one stop that come within half a\n"
    "second (timeout and other supervisors signal the process and its group) count\n"
    "as one.\n"
    "\n"
    "While capturing, each fault in the stream is a line of its own (\"Event:\"),\n"
    "at most one per kind each second; the summary counts them all. The stream is\n"
    "also measured as broadcast engineers do (ETSI TR 101 290, first, second and\n"
    "third priority): each indicator's first error in a second is an event line,\n"
    "and the summary's \"TR 101 290:\" block counts them.\n"
    "\n"
    "Exit status: 0 stream received without loss, 1 stream damaged or lost (or\n"
    "a --fail-on indicator fired),\n"
    "2 bad command line, 3 plug-in or driver not loaded, 4 device not started,\n"
    "5 tuning failed, 6 no data (or not the programme asked for), 7 output file\n"
    "not written, 8 no data for the --receive-timeout, 9 no lock within the\n"
    "--lock-timeout, 10 gave up after the --give-up-after failed re-tunes, 130 a\n"
    "second Ctrl-C.\n";

namespace {

// Blanks before a value are passed over: a PID list given as one argument
// may read "0, 0x11".
std::string_view AfterBlanks(const char* text) {
  while (*text != '\0' && strchr(" \t\n\v\f\r", *text) != nullptr) ++text;
  // The loop tests for the terminator before it calls strchr, because strchr also finds the '\0'
  // that ends its own search string: without that test the end of the text would count as a blank
  // and the loop would run past it. A text of blanks alone gives an empty view.
  return text;
}

// Decimal; with hex true also 0x-prefixed hexadecimal (never octal).
bool ParseInteger(const char* text, int32_t minimum, int32_t maximum, int32_t* value,
                  bool hex = false) {
  // Only blanks in front are dropped here; whatever follows the number is still part of the view
  // that ParseWholeNumber gets to judge.
  return ParseWholeNumber(AfterBlanks(text), minimum, maximum,
                          hex ? NumberBase::DecimalOrHex : NumberBase::Decimal, value);
}

// Seconds up to a day, from minimum (included or not).
bool ParseDaySeconds(const char* text, double minimum, bool minimumIncluded, double* seconds) {
  // 86400 is 24 * 3600. The lower bound is the caller's choice: the alarm delays take 0 as "at
  // once", while timeouts exclude it.
  return ParseSeconds(AfterBlanks(text), minimum, 86400, minimumIncluded, seconds);
}

// Each value option: how its text becomes a field, and the allowed values
// for the error message.
bool SetDevice(const char* text, ProbeOptions* options) {
  // Set before the number is checked. That does no harm, since a refused value makes
  // ParseProbeOptions drop the whole copy this writes to; the same holds for the other setters
  // that touch a field before they fail.
  options->DeviceGiven = true;
  return ParseInteger(text, 0, INT32_MAX, &options->DeviceId);
}
// A capture may last a month: an unattended recording of weeks ends by itself.
constexpr double kLongestCapture = 31 * 86400.0;

// Goes to ParseSeconds directly because ParseDaySeconds ends at one day. The upper bound works out
// as 31 * 86400 = 2678400, the figure in the messages, and 0 is included because it stands for
// "until stopped".
bool SetSeconds(const char* text, ProbeOptions* options) {
  return ParseSeconds(AfterBlanks(text), 0, kLongestCapture, true, &options->Seconds);
}
// An empty name, as in --output=, is refused because the checks read an empty OutputPath as "no
// -o". A single - is kept as it is; CheckCombination and CheckRotation compare the path with it to
// recognise standard output.
bool SetOutput(const char* text, ProbeOptions* options) {
  options->OutputPath = text;
  return text[0] != '\0';
}
bool SetPlugin(const char* text, ProbeOptions* options) {
  options->PluginPath = text;
  return text[0] != '\0';
}
bool SetDriver(const char* text, ProbeOptions* options) {
  options->DriverPath = text;
  return text[0] != '\0';
}
// The separate mark tells an explicit -1 from an option left out, which the number alone could
// not. "--stream -1" reaches this setter because the argument after a value option is taken as its
// value without being tested for a dash.
bool SetStream(const char* text, ProbeOptions* options) {
  options->StreamGiven = true;
  return ParseInteger(text, -1, INT32_MAX, &options->StreamId);
}
// A DiSEqC message: framing, address and command bytes, up to three data bytes.
bool SetDiseqc(const char* text, ProbeOptions* options) {
  std::vector<uint8_t> bytes;
  // Each round handles the piece from at up to the next comma or the end of the text.
  // "E0,10,38,F4" gives four rounds and the bytes 0xE0, 0x10, 0x38, 0xF4.
  const char* at = text;
  for (;;) {
    const char* end = at + strcspn(at, ",");
    // The user writes bare hex digits, but ParseInteger reads hexadecimal only behind 0x, so the
    // prefix is added here; without it "10" would become ten instead of sixteen. Blanks after a
    // comma land behind the prefix, where AfterBlanks does not reach them.
    const std::string hex = "0x" + std::string(at, end);
    int32_t value = 0;
    // An empty piece is refused, which covers an empty text, two commas in a row and a comma at
    // the end: after "E0," the next piece starts on the terminator, so end equals at.
    if (end == at || !ParseInteger(hex.c_str(), 0, 0xFF, &value, true)) return false;
    bytes.push_back(static_cast<uint8_t>(value));
    if (*end == '\0') break;
    at = end + 1;
  }
  // The length is checked once the whole text is read, and the field is assigned after that, so
  // DiseqcCommand holds either nothing from this call or a complete command of 3 to 6 bytes.
  if (bytes.size() < 3 || bytes.size() > 6) return false;
  options->DiseqcCommand = bytes;
  return true;
}
// PidsText keeps the list as typed beside the parsed table. After a successful parse WantedPids
// has one entry per possible PID, so the checks can take an empty vector to mean that --pids was
// not given.
bool SetPids(const char* text, ProbeOptions* options) {
  options->PidsText = text;
  return ParsePidList(text, &options->WantedPids);
}
bool SetJson(const char* text, ProbeOptions* options) {
  options->JsonPath = text;
  return text[0] != '\0';
}
// A number of seconds above 0, up to a day.
bool ParseTimeout(const char* text, double* seconds) {
  // Leaving out 0 keeps a given time apart from none: the checks take MaxFileSeconds and
  // MetricsLinger above 0 as given, and RetuneAfter of 0 or less as not given.
  return ParseDaySeconds(text, 0, false, seconds);
}
bool SetReceiveTimeout(const char* text, ProbeOptions* options) {
  return ParseTimeout(text, &options->ReceiveTimeout);
}
bool SetLockTimeout(const char* text, ProbeOptions* options) {
  return ParseTimeout(text, &options->LockTimeout);
}
bool SetPidTimeout(const char* text, ProbeOptions* options) {
  return ParseTimeout(text, &options->PidTimeout);
}
bool SetRetuneAfter(const char* text, ProbeOptions* options) {
  return ParseTimeout(text, &options->RetuneAfter);
}
bool SetRetuneMaxWait(const char* text, ProbeOptions* options) {
  return ParseTimeout(text, &options->RetuneMaxWait);
}
// Starts at 1 because CheckCombination reads GiveUpAfter above 0 as "the option was given".
bool SetGiveUpAfter(const char* text, ProbeOptions* options) {
  return ParseInteger(text, 1, INT32_MAX, &options->GiveUpAfter);
}
bool SetFailOn(const char* text, ProbeOptions* options) {
  return ParseTr101290FailOn(text, &options->FailOn);
}
bool SetPlot(const char* text, ProbeOptions* options) {
  options->PlotPath = text;
  return text[0] != '\0';
}
bool SetChannels(const char* text, ProbeOptions* options) {
  options->ChannelsPath = text;
  return text[0] != '\0';
}
bool SetChannel(const char* text, ProbeOptions* options) {
  options->ChannelName = text;
  return text[0] != '\0';
}
// Starts at 1 because number 0 in a PAT refers to the network information, not to a programme;
// 65535 is the largest value of the 16-bit field. A negative ProgramNumber is what
// CheckProgrammeChoice and ProgrammeAsked take for "not given".
bool SetProgram(const char* text, ProbeOptions* options) {
  return ParseInteger(text, 1, 65535, &options->ProgramNumber);
}
bool SetService(const char* text, ProbeOptions* options) {
  options->ServiceName = text;
  return text[0] != '\0';
}

// The size is compared only after the text has parsed, as && stops at the first failure. A limit
// below one packet is refused because no file could then hold even a single packet without passing
// it.
bool SetMaxSize(const char* text, ProbeOptions* options) {
  return ParseByteCount(text, &options->MaxFileBytes) && options->MaxFileBytes >= kTsPacketSize;
}
bool SetMaxDuration(const char* text, ProbeOptions* options) {
  return ParseTimeout(text, &options->MaxFileSeconds);
}
bool SetMaxFiles(const char* text, ProbeOptions* options) {
  // ParseInteger writes a signed number, so the count goes through a local; the range from 1 to
  // 1000000 means that the cast to unsigned cannot change it.
  int32_t files = 0;
  if (!ParseInteger(text, 1, 1000000, &files)) return false;
  options->MaxFiles = static_cast<uint32_t>(files);
  return true;
}
// 0 is refused because CheckRotation reads MinFreeBytes above 0 as "the option was given".
bool SetMinFree(const char* text, ProbeOptions* options) {
  return ParseByteCount(text, &options->MinFreeBytes) && options->MinFreeBytes > 0;
}

// A dotted IPv4 address: four numbers from 0 to 255.
bool ValidIpv4(const std::string& address) {
  size_t at = 0;
  for (int part = 0; part < 4; ++part) {
    // The first three numbers end at the next dot; the fourth runs to the end of the string, so
    // text behind a further dot is passed to the number parse instead of being ignored.
    const size_t end = part < 3 ? address.find('.', at) : address.size();
    // Too few dots give npos, as with "10.0.1", whose third number has no dot behind it. An empty
    // number, as in "1..2.3" or "1.2.3.", gives end equal to at. The limit of three characters
    // also refuses zero-padded forms such as "0001", which the range check alone would not catch
    // by value.
    if (end == std::string::npos || end == at || end - at > 3) return false;
    int32_t value = 0;
    // Calls ParseWholeNumber without AfterBlanks, so that blanks inside an address are not skipped
    // over.
    if (!ParseWholeNumber(std::string_view(address).substr(at, end - at), 0, 255,
                          NumberBase::Decimal, &value)) {
      return false;
    }
    at = end + 1;
  }
  return true;
}
// [ADDR:]PORT
bool SetMetrics(const char* text, ProbeOptions* options) {
  const std::string given = text;
  const size_t colon = given.rfind(':');
  // Without a colon the address field is left alone and keeps its default. An address that is
  // present but empty, as in ":9100", fails in ValidIpv4: to get the default, the colon has to be
  // left out too.
  if (colon != std::string::npos) {
    options->MetricsAddress = given.substr(0, colon);
    if (!ValidIpv4(options->MetricsAddress)) return false;
  }
  const std::string port = colon == std::string::npos ? given : given.substr(colon + 1);
  return ParseWholeNumber(port, 0, 65535, NumberBase::Decimal, &options->MetricsPort);
}
bool SetMetricsFile(const char* text, ProbeOptions* options) {
  options->MetricsFile = text;
  // A single - is refused, unlike for --json: this file is written whole and then renamed, which
  // standard output does not allow.
  return text[0] != '\0' && options->MetricsFile != "-";
}
bool SetMetricsLinger(const char* text, ProbeOptions* options) {
  return ParseTimeout(text, &options->MetricsLinger);
}
bool SetAlarmRaise(const char* text, ProbeOptions* options) {
  return ParseDaySeconds(text, 0, true, &options->Alarms.RaiseAfter);
}
bool SetAlarmClear(const char* text, ProbeOptions* options) {
  return ParseDaySeconds(text, 0, true, &options->Alarms.ClearAfter);
}
// MIN:MAX in Mbit/s; either may be left out, not both.
bool SetAlarmBitrate(const char* text, ProbeOptions* options) {
  const std::string given = text;
  const size_t colon = given.find(':');
  if (colon == std::string::npos) return false;
  const std::string low = given.substr(0, colon);
  const std::string high = given.substr(colon + 1);
  // At least one limit must be there, so ":" alone is refused; "30:" and ":45" each set one side.
  if (low.empty() && high.empty()) return false;
  // -1 stands for a limit that was left out. "30:45" stores 30 and 45, "30:" stores 30 and -1,
  // ":45" stores -1 and 45. A negative number typed by the user is refused below, since it would
  // be taken for this mark.
  double minimum = -1;
  double maximum = -1;
  if (!low.empty() && (!ParseDecimalNumber(low, &minimum) || minimum < 0)) return false;
  if (!high.empty() && (!ParseDecimalNumber(high, &maximum) || maximum < 0)) return false;
  // The order matters only when both limits were given; without the first two tests "30:" would
  // compare -1 with 30 and fail. Equal limits are accepted.
  if (minimum >= 0 && maximum >= 0 && maximum < minimum) return false;
  options->Alarms.BitrateMinMbps = minimum;
  options->Alarms.BitrateMaxMbps = maximum;
  return true;
}
bool SetAlarmSnr(const char* text, ProbeOptions* options) {
  // A threshold in dB can be 0 or negative, so no number is free to mean "not given" as -1 does
  // for the bitrate limits; this flag carries it instead.
  options->Alarms.HaveSnrMin = true;
  return ParseDecimalNumber(AfterBlanks(text), &options->Alarms.SnrMinDb);
}

// One command line option. A row sets either Flag or SetValue: ParseProbeOptions looks at Flag
// first and, when it is null, calls SetValue and puts Allowed into its messages without testing
// either for null, so a value row needs both. Long must be set in each row, because FindOption
// compares with it unconditionally.
struct OptionRow {
  const char* Short;  // null: none
  const char* Long;
  bool ProbeOptions::*Flag;                           // a flag sets this ...
  bool (*SetValue)(const char* text, ProbeOptions*);  // ... a value option calls this
  const char* Allowed;                                // the values SetValue takes
  bool TakesFileName = false;  // a value beginning with "--" is refused
};

// A new option needs a row here and, if it takes a value, a setter with this signature; the parse
// loop itself stays as it is. The fields go by position, so the trailing true on some rows is
// TakesFileName, and rows without it get false. Allowed is message text only and does not enforce
// the range.
const OptionRow kOptions[] = {
    {"-d", "--device", nullptr, SetDevice, "a device id from 0 to 2147483647"},
    {"-t", "--seconds", nullptr, SetSeconds, "0 (until stopped) or 0 to 2678400 seconds (31 days)"},
    {"-o", "--output", nullptr, SetOutput, "a file name, or - for standard output", true},
    {"-p", "--plugin", nullptr, SetPlugin, "a file name", true},
    {nullptr, "--driver", nullptr, SetDriver, "a file name", true},
    {nullptr, "--stream", nullptr, SetStream, "-1 (none) to 2147483647"},
    {nullptr, "--diseqc", nullptr, SetDiseqc, "3 to 6 bytes in hex, separated by commas"},
    {nullptr, "--pids", nullptr, SetPids,
     "PIDs 0 to 8191 (0x1FFF) and ranges, separated by commas, e.g. 0,0x11,0x100-0x1FF"},
    {nullptr, "--json", nullptr, SetJson, "a file name, or - for standard output", true},
    {nullptr, "--plot", nullptr, SetPlot, "a file name", true},
    {nullptr, "--receive-timeout", nullptr, SetReceiveTimeout, "seconds, above 0 and up to 86400"},
    {nullptr, "--lock-timeout", nullptr, SetLockTimeout, "seconds, above 0 and up to 86400"},
    {nullptr, "--pid-timeout", nullptr, SetPidTimeout, "seconds, above 0 and up to 86400"},
    {nullptr, "--retune-after", nullptr, SetRetuneAfter, "seconds, above 0 and up to 86400"},
    {nullptr, "--retune-max-wait", nullptr, SetRetuneMaxWait, "seconds, above 0 and up to 86400"},
    {nullptr, "--give-up-after", nullptr, SetGiveUpAfter, "a number of re-tunes, 1 or more"},
    {nullptr, "--fail-on", nullptr, SetFailOn,
     "p1, p2, or TR 101 290 indicator names separated by commas, e.g. PAT_error,PTS_error"},
    {nullptr, "--channels", nullptr, SetChannels, "a channel file's name", true},
    {nullptr, "--channel", nullptr, SetChannel, "a channel's name in the --channels file"},
    {nullptr, "--program", nullptr, SetProgram, "a programme number from 1 to 65535"},
    {nullptr, "--service", nullptr, SetService, "a service name"},
    {nullptr, "--max-size", nullptr, SetMaxSize,
     "bytes, at least 188, optionally with k, M or G (1024, 1024^2, 1024^3), e.g. 500M"},
    {nullptr, "--max-duration", nullptr, SetMaxDuration, "seconds, above 0 and up to 86400"},
    {nullptr, "--max-files", nullptr, SetMaxFiles, "a number of files from 1 to 1000000"},
    {nullptr, "--min-free", nullptr, SetMinFree,
     "bytes, above 0, optionally with k, M or G (1024, 1024^2, 1024^3), e.g. 2G"},
    {nullptr, "--metrics", nullptr, SetMetrics,
     "[ADDR:]PORT: a port from 0 (a free one) to 65535, after an IPv4 address such as "
     "0.0.0.0 (default 127.0.0.1)"},
    {nullptr, "--metrics-file", nullptr, SetMetricsFile, "a file name (not -)", true},
    {nullptr, "--metrics-linger", nullptr, SetMetricsLinger, "seconds, above 0 and up to 86400"},
    {nullptr, "--alarm-raise", nullptr, SetAlarmRaise, "seconds, 0 to 86400"},
    {nullptr, "--alarm-clear", nullptr, SetAlarmClear, "seconds, 0 to 86400"},
    {nullptr, "--alarm-bitrate", nullptr, SetAlarmBitrate,
     "MIN:MAX in Mbit/s, e.g. 30:45, 30: or :45 (MIN not above MAX)"},
    {nullptr, "--alarm-snr", nullptr, SetAlarmSnr, "a number of dB, e.g. 9.5"},
    {"-s", "--silent", &ProbeOptions::Silent, nullptr, nullptr},
    {nullptr, "--no-silent", &ProbeOptions::NoSilent, nullptr, nullptr},
    {nullptr, "--json-lines", &ProbeOptions::JsonLines, nullptr, nullptr},
    {"-l", "--list", &ProbeOptions::List, nullptr, nullptr},
    {nullptr, "--list-channels", &ProbeOptions::ListChannels, nullptr, nullptr},
    {"-h", "--help", &ProbeOptions::Help, nullptr, nullptr},
    {nullptr, "--version", &ProbeOptions::Version, nullptr, nullptr},
};

// Names must match in full, with no abbreviations, which is what keeps --channel and --channels
// apart whatever their order in the table. The result points into the static table, or is null for
// an unknown name.
const OptionRow* FindOption(const std::string& name) {
  for (const OptionRow& row : kOptions) {
    if ((row.Short != nullptr && name == row.Short) || name == row.Long) return &row;
  }
  return nullptr;
}

// --program and --service choose one programme for -o, as --pids chooses
// PIDs.
bool CheckProgrammeChoice(const ProbeOptions& options, std::string* error) {
  // choice is the option that the messages name. With both options given it is --program, but that
  // case gets its own message before choice is used.
  const char* choice = options.ProgramNumber >= 0 ? "--program"
                       : !options.ServiceName.empty() ? "--service"
                                                      : nullptr;
  if (choice == nullptr) return true;
  // The first conflict found is the one reported. For example, --service News with --pids 0 and -o
  // x.ts gives "--pids and --service cannot be combined". Each branch that sets a message falls
  // through to the return false at the end.
  if (options.ProgramNumber >= 0 && !options.ServiceName.empty()) {
    *error = "--program and --service cannot be combined";
  } else if (!options.WantedPids.empty()) {
    *error = std::string("--pids and ") + choice + " cannot be combined";
  } else if (options.OutputPath.empty()) {
    *error = std::string(choice) + " selects what -o writes: give -o as well";
  } else {
    return true;
  }
  return false;
}

// --max-size and --max-duration split a file of -o into a sequence, which
// --max-files and --min-free keep within bounds.
bool CheckRotation(const ProbeOptions& options, std::string* error) {
  const bool rotating = options.MaxFileBytes > 0 || options.MaxFileSeconds > 0;
  // Names --max-size when both limits are given. The value means something only while rotating is
  // true, and the branches that use it test for that.
  const char* limit = options.MaxFileBytes > 0 ? "--max-size" : "--max-duration";
  // The two clean-up options act on the files of a sequence, so without a size or duration limit
  // there would be nothing for them to work on. When both are given the message names --max-files.
  if (!rotating && (options.MaxFiles > 0 || options.MinFreeBytes > 0)) {
    *error = std::string(options.MaxFiles > 0 ? "--max-files" : "--min-free") +
             " keeps the files of a sequence: give --max-size or --max-duration as well";
  } else if (rotating && options.OutputPath.empty()) {
    *error = std::string(limit) + " splits what -o writes into files: give -o FILE as well";
  } else if (rotating && options.OutputPath == "-") {
    *error = std::string(limit) + " splits the output into files: not with -o -";
  } else {
    return true;
  }
  return false;
}

// --channel and --list-channels read the --channels file, and the channel
// brings its own tuning arguments.
bool CheckChannelChoice(const ProbeOptions& options, std::string* error) {
  // Relies on TuningArguments being complete, so it has to run after the whole command line is
  // read: the arguments may stand before or after --channel. They are quoted in the message
  // because a stray word, such as the second half of an unquoted channel name, ends up there.
  if (options.ChannelsPath.empty() && !options.ChannelName.empty()) {
    *error = "--channel needs --channels FILE";
  } else if (options.ChannelsPath.empty() && options.ListChannels) {
    *error = "--list-channels needs --channels FILE";
  } else if (!options.ChannelName.empty() && !options.TuningArguments.empty()) {
    *error = "--channel gives the tuning arguments: leave the others out (\"" +
             options.TuningArguments + "\")";
  } else {
    return true;
  }
  return false;
}

// What one option combined with another, or with where standard output
// goes, cannot do.
bool CheckCombination(const ProbeOptions& options, bool stdoutIsTerminal, std::string* error) {
  // Help and version requests are let through here because they end up printing text, which a
  // terminal can show. The caller passes in whether standard output is a terminal, so the check
  // itself asks the system nothing.
  if (options.OutputPath == "-" && stdoutIsTerminal && !options.Help && !options.Version) {
    *error = "-o - writes the binary stream to standard output, which is a terminal: "
             "send it to a file or a pipe (e.g. -o - | ffplay -)";
  } else if (options.Silent && options.NoSilent) {
    *error = "-s and --no-silent contradict each other";
  } else if (options.JsonPath == "-" && options.OutputPath == "-") {
    *error = "--json - and -o - cannot both write to standard output";
  } else if (options.JsonLines && options.JsonPath.empty()) {
    *error = "--json-lines needs --json FILE";
  } else if (!options.WantedPids.empty() && options.OutputPath.empty()) {
    *error = "--pids selects what -o writes: give -o as well";
  } else if (options.MetricsLinger > 0 && options.MetricsPort < 0) {
    *error = "--metrics-linger keeps the endpoint up: give --metrics as well";
  } else if (options.GiveUpAfter > 0 && options.RetuneAfter <= 0) {
    *error = "--give-up-after counts re-tunes: give --retune-after as well";
  } else if (!CheckProgrammeChoice(options, error) || !CheckChannelChoice(options, error) ||
             !CheckRotation(options, error)) {
    // The three helpers have already filled in error. They are joined with ||, so the first one to
    // fail ends the chain and its message is not overwritten by a later one.
    return false;
  } else {
    return true;
  }
  return false;
}

bool ParsePid(const char* text, const char* end, int32_t* pid) {
  // The piece ends at a comma or dash, not at a terminator, while ParseInteger expects a C string;
  // hence the copy. An empty piece is refused before the parse. The largest PID is kPidCount - 1,
  // 8191 or 0x1FFF.
  const std::string number(text, end);
  return !number.empty() && ParseInteger(number.c_str(), 0, kPidCount - 1, pid, true);
}

// A file name that looks like an option is most likely one whose value was
// left out (--json --driver x): refused, with the way to name such a file.
bool FileNameAllowed(const OptionRow& row, const char* value, std::string* error) {
  // Only a double dash is refused, so "-" for standard output and names with one dash still pass.
  // The test applies to the --name=value form as well, and rows without TakesFileName, such as
  // --channel, accept a value that begins with "--".
  if (!row.TakesFileName || strncmp(value, "--", 2) != 0) return true;
  *error = std::string("option ") + row.Long + " needs a file name, not the option \"" + value +
           "\" (a file of that name: ./" + value + ")";
  return false;
}

}  // namespace

// Reads a list such as "0,0x11,0x100-0x1FF" into a table with one flag per PID, here 1 + 1 + 256 =
// 258 of them set. The flags are gathered in a local vector and assigned at the end, so *wanted is
// unchanged when the list is refused. An empty text or a comma at the end leaves an empty piece,
// which ParsePid refuses.
bool ParsePidList(const char* text, std::vector<uint8_t>* wanted) {
  std::vector<uint8_t> flags(kPidCount, 0);
  const char* at = text;
  for (;;) {
    const char* end = at + strcspn(at, ",");
    // The search is limited to the current piece; a plain strchr would find the dash of a later
    // range, as in "0,0x100-0x1FF", and take the 0 for the start of one.
    const char* dash = static_cast<const char*>(memchr(at, '-', static_cast<size_t>(end - at)));
    int32_t first = 0;
    int32_t last = 0;
    if (dash == nullptr) {
      if (!ParsePid(at, end, &first)) return false;
      last = first;
    } else if (!ParsePid(at, dash, &first) || !ParsePid(dash + 1, end, &last) || last < first) {
      // Reached for a range with a missing end ("5-" or "-5"), a PID out of range, or a descending
      // range such as "9-5". "5-5" is accepted as a single PID.
      return false;
    }
    // Both ends are included. PIDs named twice or in overlapping ranges only set the same flag
    // again.
    for (int32_t pid = first; pid <= last; ++pid) flags[static_cast<size_t>(pid)] = 1;
    if (*end == '\0') break;
    at = end + 1;
  }
  *wanted = flags;
  return true;
}


// Returns true with *options replaced, or false with a message in *error and *options untouched.
// Parsing stops at the first bad argument, so a later mistake goes unreported until the first is
// corrected.
bool ParseProbeOptions(int argc, char** argv, bool stdoutIsTerminal, ProbeOptions* options,
                       std::string* error) {
  ProbeOptions parsed;
  bool onlyArguments = false;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    // A lone "-" and anything with a digit right after the dash, such as "-1", count as tuning
    // arguments. A short option that is a digit could therefore never be recognised.
    const bool isOption = !onlyArguments && argument.size() > 1 && argument[0] == '-' &&
                          !(argument[1] >= '0' && argument[1] <= '9');
    if (!isOption) {
      // One blank joins the pieces, so 11954 1 27500 gives the same string whether typed as three
      // arguments or as one in quotes.
      if (!parsed.TuningArguments.empty()) parsed.TuningArguments += ' ';
      parsed.TuningArguments += argument;
      continue;
    }
    // From here on each argument is a tuning argument, even one that begins with a dash or is a
    // second "--". The marker itself is not kept.
    if (argument == "--") {
      onlyArguments = true;
      continue;
    }
    // --name=value: long options only; a short one is always separate.
    const size_t equals = argument.rfind("--", 0) == 0 ? argument.find('=') : std::string::npos;
    // With equals at npos, substr returns the whole argument. "--seconds=5" has its first = at 9
    // and gives "--seconds"; "-t=5" stays whole and is then reported as unknown.
    const std::string name = argument.substr(0, equals);
    const OptionRow* row = FindOption(name);
    if (row == nullptr) {
      *error = "unknown option " + name;
      return false;
    }
    if (row->Flag != nullptr) {
      // Without this test "--silent=no" would switch silent mode on.
      if (equals != std::string::npos) {
        *error = "option " + name + " takes no value";
        return false;
      }
      parsed.*(row->Flag) = true;
      continue;
    }
    const char* value = nullptr;
    if (equals != std::string::npos) {
      // Only the first = splits the argument, so a value may contain more of them. An empty value
      // is passed on as an empty string, and it is up to the setter to refuse it.
      value = argv[i] + equals + 1;
    } else if (i + 1 < argc) {
      // Advancing i consumes the value, so the loop does not see it again as an argument of its
      // own.
      value = argv[++i];
    } else {
      *error = "option " + name + " needs a value: " + row->Allowed;
      return false;
    }
    if (!FileNameAllowed(*row, value, error)) return false;
    // An option given twice runs its setter again on the same copy, so "-t 5 -t 10" ends with 10
    // seconds.
    if (!row->SetValue(value, &parsed)) {
      *error = "bad value for " + name + ": \"" + value + "\"; allowed: " + row->Allowed;
      return false;
    }
  }
  // Must follow the loop, and comes before the assignment so that a refused combination does not
  // reach the caller either.
  if (!CheckCombination(parsed, stdoutIsTerminal, error)) return false;
  *options = parsed;
  return true;
}

// Uses the same two marks as CheckProgrammeChoice. In options that came from ParseProbeOptions at
// most one of them is set, since the pair is refused there.
bool ProgrammeAsked(const ProbeOptions& options) {
  return options.ProgramNumber >= 0 || !options.ServiceName.empty();
}
