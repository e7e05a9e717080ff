# End-to-end scenarios: the probe host, the plug-in and the simulated tuner
# driver as one chain. Sourced by e2e-native (one scenario per ctest test)
# and by run-wine-e2e (every scenario under wine32 or wine64).
#
# The runner defines before sourcing:
#   PROBE_DIR   folder holding the probe, the plug-in, the helper and the driver
#   WORK        an empty scratch folder
#   PROBE_FILES the file names of the probe, plug-in and helper (no driver)
#   SILENT      "-s" where a failure message box would block (wine), else ""
#   probe_exec  function: runs the probe found in $1 with the other arguments
#   host_path   function: a file name as the probe sees it
# Each scenario returns 0 when it passed; it explains a failure on stdout.

E2E_SCENARIOS="capture_satellite capture_terrestrial capture_cable capture_atsc_channel
multistream_with_commas diseqc_input_matters failed_tune replay_loop replay_bit_exact paced_200_mbit
no_data no_device no_driver stdout_carries_the_stream"

# Natively only: they send POSIX signals, pipe the stream into ffprobe and
# read the probe's files with python3.
E2E_NATIVE_SCENARIOS="stream_to_stdout json_summary svg_plot pids_written
list_tuners prompt_input_ended"

# Under wine only (run-wine-e2e): the Windows stop path, a console control
# event, and the console (scenarios_endings.sh adds them).
E2E_WINE_SCENARIOS=""

SATELLITE="11954 1 27500 10600 1 0 2 1"

# This folder: its on-terminal runs the probe on a pseudo-terminal.
E2E_SCRIPTS_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# What each scenario's probe run gave: the exit status and its output.
STATUS=0
LOG=

fail() {
  echo "  $*"
  [ -n "$LOG" ] && [ -f "$LOG" ] && sed 's/^/    | /' "$LOG" | tail -30
  return 1
}

# run_probe NAME [probe arguments]: SIM_CONFIG names an INI for the driver.
run_probe() {
  local name=$1
  shift
  LOG=$WORK/$name.log
  rm -f "$WORK/$name.report"
  export TARVIO_SIM_REPORT
  TARVIO_SIM_REPORT=$(host_path "$WORK/$name.report")
  if [ -n "${SIM_CONFIG:-}" ]; then
    export TARVIO_SIM_CONFIG
    TARVIO_SIM_CONFIG=$(host_path "$SIM_CONFIG")
  else
    unset TARVIO_SIM_CONFIG
  fi
  probe_exec "${RUN_FROM:-$PROBE_DIR}" "$@" >"$LOG" 2>&1 </dev/null
  STATUS=$?
  tr -d '\r' <"$LOG" >"$LOG.tmp" && mv "$LOG.tmp" "$LOG"
}

# A probe run in the background, beside others (wait for them with wait):
# its log in $WORK/NAME.log, its exit status in $WORK/NAME.status, the
# simulator's tally in $WORK/NAME.report.
probe_beside() {  # name simulator-config probe-arguments...
  local name=$1 config=$2
  shift 2
  (
    export TARVIO_SIM_CONFIG TARVIO_SIM_REPORT
    TARVIO_SIM_CONFIG=$(host_path "$config")
    TARVIO_SIM_REPORT=$(host_path "$WORK/$name.report")
    probe_exec "$PROBE_DIR" "$@" >"$WORK/$name.log" 2>&1 </dev/null
    echo $? >"$WORK/$name.status"
  ) &
}

summary_value() {  # label: the number after "Label:" in the summary
  sed -n "s/^  $1: *\([0-9][0-9]*\).*/\1/p" "$LOG" | head -1
}

# The capture is complete: every packet the driver sent arrived once, in
# order, without continuity errors, and the probe judged it so.
check_complete() {  # name
  [ "$STATUS" -eq 0 ] || { fail "probe exit status $STATUS, expected 0"; return 1; }
  grep -q "^Result: *OK" "$LOG" || { fail "no OK result"; return 1; }
  local sent received
  sent=$(awk '{ for (i = 1; i < NF; ++i) if ($i == "packets") total += $(i + 1) } END { print total + 0 }' \
    "$WORK/$1.report" 2>/dev/null)
  received=$(summary_value Packets)
  [ -n "$received" ] && [ "$received" -gt 0 ] || { fail "no packets received"; return 1; }
  [ "$sent" = "$received" ] || { fail "driver sent $sent packets, probe received $received"; return 1; }
  grep -q "^  Continuity errors: 0$" "$LOG" || { fail "continuity errors"; return 1; }
  grep -q "^  Packet stamps: *$received, first 0, last $((received - 1)), missing 0, out of order 0$" \
    "$LOG" || { fail "packet numbers not 0..$((received - 1)) in order"; return 1; }
}

# ffprobe finds the programme and its audio stream in the captured file.
check_ffprobe() {  # file
  local streams
  streams=$(ffprobe -v error -show_entries stream=codec_type,codec_name -of csv=p=0 "$1" 2>&1 |
    grep -v '^$' | sort -u)
  [ "$streams" = "mp2,audio" ] || { fail "ffprobe found: $streams"; return 1; }
  ffprobe -v error -show_programs "$1" 2>/dev/null | grep -q "^program_id=1$" ||
    { fail "ffprobe found no programme 1"; return 1; }
}

capture() {  # name device [probe arguments...]: a complete capture, then ffprobe
  local name=$1 device=$2
  shift 2
  run_probe "$name" -d "$device" -t 2 $SILENT -o "$(host_path "$WORK/$name.ts")" "$@"
  check_complete "$name" && check_ffprobe "$WORK/$name.ts"
}

scenario_capture_satellite() {
  capture satellite 0 -- 11954 1 27500 10600 1 0 2 1 || return 1
  grep -q "^Tuned: *11954MHz, H/L, SR: 27500KS" "$LOG" || fail "tuner line"
}

scenario_capture_terrestrial() {
  capture terrestrial 1 -- 474000 0 2 || return 1
  grep -q "^Tuned: *474.000MHz, BW: 8MHz" "$LOG" || fail "tuner line"
}

scenario_capture_cable() {
  capture cable 2 -- 330000 6900 4 0 2 || return 1
  grep -q "^Tuned: *330.000 MHz, SR: 6900 KS" "$LOG" || fail "tuner line"
}

# "031" is channel 31, turned into 575 MHz by the helper's channel plan.
scenario_capture_atsc_channel() {
  capture atsc 3 -- 031 || return 1
  grep -q "^Tuned: *575MHz, BW: 6MHz" "$LOG" || fail "tuner line"
}

# Stream 3 of a multistream carrier, arguments separated by commas.
scenario_multistream_with_commas() {
  capture multistream 0 --stream 3 -- 11720,0,30000,10600,1,0,2,1 || return 1
  grep -q "^Tuned: .*, stream 3$" "$LOG" || { fail "the stream is not on the Tuned: line"; return 1; }
  run_probe multistream_none -d 0 -t 1 $SILENT -- 11720,0,30000,10600,1,0,2,1
  [ "$STATUS" -eq 5 ] || fail "without the stream: exit $STATUS, expected 5"
}

# 12188 H sits behind switch input 2: input 1 finds nothing.
scenario_diseqc_input_matters() {
  run_probe input1 -d 0 -t 1 $SILENT -- 12188 1 27500 10600 1 0 2 1
  [ "$STATUS" -eq 5 ] || { fail "input 1: exit $STATUS, expected 5"; return 1; }
  run_probe input2 -d 0 -t 1 $SILENT -- 12188 1 27500 10600 1 0 2 2
  check_complete input2
}

scenario_failed_tune() {
  run_probe failed -d 0 -t 1 $SILENT -- 12345 0 27500 10600 1 0 2 1
  [ "$STATUS" -eq 5 ] || { fail "exit $STATUS, expected 5"; return 1; }
  grep -q "Failed tune" "$LOG" || { fail "no \"Failed tune\""; return 1; }
  if [ -n "$SILENT" ]; then
    # Windows, unattended (standard input not a console) and without -s: the
    # probe runs silent by itself, so no message box blocks the run.
    run_probe unattended -d 0 -t 1 -- 12345 0 27500 10600 1 0 2 1
    [ "$STATUS" -eq 5 ] || { fail "unattended: exit $STATUS, expected 5"; return 1; }
    grep -q "^Silent: *yes, standard input is not a console" "$LOG" ||
      fail "unattended: no word of silent mode"
  else
    # The plug-in's own message (a line on standard error off Windows).
    grep -q "^\[TarvioEx proxy source\] Failed tune$" "$LOG" || fail "no message from the plug-in"
    # Standard output and standard error into one file: in the order written.
    local order
    order=$(grep -n "^Arguments:\|^\[TarvioEx proxy source\] Failed tune$\|^probe: Failed tune" "$LOG" |
      cut -d: -f2 | tr '\n' ' ')
    [ "$order" = "Arguments [TarvioEx proxy source] Failed tune probe " ] ||
      fail "messages out of order: $order"
  fi
}

# A short capture replayed in a loop: the seams are seamless, and the loop
# did run.
scenario_replay_loop() {
  run_probe source -d 0 -t 0.3 $SILENT -o "$(host_path "$WORK/source.ts")" -- 10744 1 22000 9750 0 0 2 0
  check_complete source || return 1
  local source_packets
  source_packets=$(summary_value Packets)
  SIM_CONFIG=$WORK/replay.ini
  printf '[Tuner]\nType = 2\nChannel = freq=10744 rate=28 file=%s\n' \
    "$(host_path "$WORK/source.ts")" >"$SIM_CONFIG"
  capture replay 0 -- 10744 1 22000 9750 0 0 2 0
  local status=$?
  unset SIM_CONFIG
  [ $status -eq 0 ] || return 1
  [ "$(summary_value Packets)" -gt $((3 * source_packets)) ] ||
    fail "replayed $(summary_value Packets) packets of a $source_packets-packet file: no loop"
}

# 200 Mbit/s paced in real time for 10 s: every packet crosses the plug-in's
# data callback on the driver's thread once and in order. A receiver slower
# than the pace makes the driver fall behind, never lose packets, so this is
# a check of the data path under load, not of speed; the rate reached is
# shown for the record.
scenario_paced_200_mbit() {
  SIM_CONFIG=$WORK/fast.ini
  printf '[Simulator]\nPace = realtime\n[Tuner]\nType = 2\n%s\n' \
    'Channel = freq=11954 pol=H sr=27500 rate=200' >"$SIM_CONFIG"
  run_probe fast -d 0 -t 10 $SILENT -- 11954 1 27500 10600 1 0 2 1
  unset SIM_CONFIG
  check_complete fast || return 1
  echo "  rate: $(sed -n 's/^  Bitrate: *//p' "$LOG" | head -1)," \
    "over $(sed -n 's/^  Duration: *//p' "$LOG" | head -1)"
}

# A recording made by ffmpeg (video and audio, under 1 Mbit/s) played once:
# the probe stops at its end, and the capture is the file, byte for byte.
# Once at a fixed rate, once at the pace of the file's own PCR, once in
# blocks of 1 to 100000 bytes that split its packets.
scenario_replay_bit_exact() {
  ffmpeg -v error -f lavfi -i testsrc=duration=3:size=320x240:rate=25 -f lavfi -i sine=duration=3 \
    -c:v mpeg2video -c:a mp2 -f mpegts "$WORK/recording.ts" </dev/null ||
    { fail "ffmpeg made no recording"; return 1; }
  local recording name tuning status=0
  recording=$(host_path "$WORK/recording.ts")
  SIM_CONFIG=$WORK/recording.ini
  printf '[Tuner]\nType = 2\nChannel = freq=10744 rate=28 loop=0 file=%s\n%s\n%s\n' "$recording" \
    "Channel = freq=11954 rate=pcr loop=0 file=$recording" \
    "Channel = freq=12188 rate=28 loop=0 blockbytes=1-100000 file=$recording" >"$SIM_CONFIG"
  for name in fixed pcr split; do
    tuning="10744 1 22000 9750 0 0 2 0"
    [ $name = pcr ] && tuning="11954 1 27500 10600 1 0 2 1"
    [ $name = split ] && tuning="12188 1 27500 10600 1 0 2 1"
    run_probe "once_$name" -d 0 -t 30 $SILENT -o "$(host_path "$WORK/once_$name.ts")" -- $tuning
    if [ "$STATUS" -ne 0 ]; then fail "$name: exit status $STATUS, expected 0"; status=1; break; fi
    grep -q "^Result:.*end of stream" "$LOG" || { fail "$name: no \"end of stream\""; status=1; break; }
    cmp "$WORK/recording.ts" "$WORK/once_$name.ts" >/dev/null 2>&1 ||
      { fail "$name: the capture differs from the recording"; status=1; break; }
  done
  unset SIM_CONFIG
  [ $status -eq 0 ]
}

scenario_no_data() {
  : >"$WORK/empty.ts"
  SIM_CONFIG=$WORK/empty.ini
  printf '[Tuner]\nType = 2\nChannel = freq=10744 file=%s\n' "$(host_path "$WORK/empty.ts")" \
    >"$SIM_CONFIG"
  run_probe empty -d 0 -t 1 $SILENT -- 10744 1 22000 9750 0 0 2 0
  unset SIM_CONFIG
  [ "$STATUS" -eq 6 ] || { fail "exit $STATUS, expected 6"; return 1; }
  grep -q "^probe: no data" "$LOG" || fail "no \"no data\" message"
}

scenario_no_device() {
  run_probe nodevice -d 9 -t 1 -s -- 474000 0 2
  [ "$STATUS" -eq 4 ] || { fail "exit $STATUS, expected 4"; return 1; }
  grep -q "^probe: no device: .*device 9 (probe --list shows the tuners)$" "$LOG" ||
    fail "no \"no device\" message pointing to --list"
}

scenario_no_driver() {
  mkdir -p "$WORK/nodriver"
  local file
  for file in $PROBE_FILES; do cp "$PROBE_DIR/$file" "$WORK/nodriver/" || return 1; done
  RUN_FROM=$WORK/nodriver run_probe nodriver -d 0 -t 1 -s -- 474000 0 2
  [ "$STATUS" -eq 3 ] || { fail "exit $STATUS, expected 3"; return 1; }
  grep -q "^probe: no driver" "$LOG" || fail "no \"no driver\" message"
}

# -o -: standard output holds the stream and nothing else, unchanged (binary
# mode on Windows), and standard error the report.
scenario_stdout_carries_the_stream() {
  LOG=$WORK/stdout.log
  unset TARVIO_SIM_CONFIG TARVIO_SIM_REPORT
  probe_exec "$PROBE_DIR" -d 1 -t 1 $SILENT -o - -- 474000 0 2 >"$WORK/stdout.ts" 2>"$LOG" </dev/null
  STATUS=$?
  tr -d '\r' <"$LOG" >"$LOG.tmp" && mv "$LOG.tmp" "$LOG"
  [ "$STATUS" -eq 0 ] || { fail "probe exit status $STATUS"; return 1; }
  grep -q "^Result: *OK" "$LOG" || { fail "no report on standard error"; return 1; }
  [ "$(stat -c %s "$WORK/stdout.ts")" = "$(summary_value Bytes)" ] ||
    { fail "standard output holds more or less than the stream"; return 1; }
  check_whole_packets "$WORK/stdout.ts" && check_ffprobe "$WORK/stdout.ts"
}

# --- natively only ---------------------------------------------------------

# start_probe NAME [probe arguments]: the probe in the background; PROBE_PID.
start_probe() {
  local name=$1
  shift
  LOG=$WORK/$name.log
  export TARVIO_SIM_REPORT=$WORK/$name.report
  unset TARVIO_SIM_CONFIG
  "$PROBE_DIR/probe" "$@" >"$LOG" 2>&1 </dev/null &
  PROBE_PID=$!
}

# run_typed NAME ANSWERS [probe arguments]: the probe on a pseudo-terminal,
# with a user at the tuning prompts: each prompt gets the next line of
# ANSWERS, and Ctrl-D once none is left. STATUS and LOG as run_probe; the
# driver's calls, one a line, in $WORK/NAME.calls (TARVIO_SIM_CALLS).
run_typed() {
  local name=$1 answers=$2
  shift 2
  LOG=$WORK/$name.log
  rm -f "$WORK/$name.report" "$WORK/$name.calls"
  TARVIO_SIM_REPORT=$WORK/$name.report TARVIO_SIM_CALLS=$WORK/$name.calls TARVIO_SIM_CONFIG= \
    "$E2E_SCRIPTS_DIR/on-terminal" --answers "$answers" "$PROBE_DIR/probe" "$@" >"$LOG" 2>&1 </dev/null
  STATUS=$?
}

# Every packet of the file is whole and begins with the sync byte.
check_whole_packets() {  # file
  python3 - "$1" <<'PY' || { fail "$1: not whole packets"; return 1; }
import sys
data = open(sys.argv[1], "rb").read()
assert len(data) > 0 and len(data) % 188 == 0, len(data)
assert all(data[i] == 0x47 for i in range(0, len(data), 188))
PY
}

# -o -: the stream alone on standard output, every report line on standard
# error; ffprobe reads it from the pipe.
scenario_stream_to_stdout() {
  LOG=$WORK/stdout.log
  local streams status
  streams=$({ "$PROBE_DIR/probe" -d 1 -t 1 -o - -- 474000 0 2 2>"$LOG" </dev/null
    echo $? >"$WORK/status"; } |
    ffprobe -v error -show_entries stream=codec_type,codec_name -of csv=p=0 - 2>&1 |
    grep -v "^$" | sort -u)
  status=$(cat "$WORK/status")
  [ "$status" -eq 0 ] || { fail "probe exit status $status"; return 1; }
  [ "$streams" = "mp2,audio" ] || { fail "ffprobe found: $streams"; return 1; }
  grep -q "^Result: *OK" "$LOG" || fail "no report on standard error"
}

# --json with --json-lines: a status object per second, then the summary,
# whose figures are those of the text summary.
scenario_json_summary() {
  run_probe json -d 0 -t 2 -o "$WORK/json.ts" --json "$WORK/run.json" --json-lines -- $SATELLITE
  check_complete json || return 1
  python3 - "$WORK/run.json" "$(summary_value Bytes)" "$(summary_value Packets)" <<'PY' ||
import json, sys
lines = [json.loads(line) for line in open(sys.argv[1])]
*samples, summary = lines
assert len(samples) == 2, samples
before = {"elapsed_s": 0, "bytes": 0}
for sample in samples:
    assert sample["strength_percent"] == 80 and sample["quality_percent"] == 64, sample
    assert sample["lock"] == "locked" and sample["rf_dbm"] == -42, sample
    assert sample["snr_db"] == 12.8 and sample["ber"] == 2e-7, sample
    # The rate is that of the bytes of the interval over its length (not a
    # figure that a loaded machine could push below a bound).
    got = sample["bytes"] - before["bytes"]
    rated = sample["mbps"] * 1e6 / 8 * (sample["elapsed_s"] - before["elapsed_s"])
    assert got > 0 and abs(rated - got) <= 0.01 * got, (sample, before)
    before = sample
assert summary["bytes"] == int(sys.argv[2]) and summary["packets"] == int(sys.argv[3]), summary
assert samples[-1]["bytes"] <= summary["bytes"]
assert summary["result"] == "OK" and summary["exit_status"] == 0, summary
assert summary["continuity_errors"] == 0 and summary["stamps"]["missing"] == 0, summary
assert sum(p["packets"] for p in summary["pids"]) == summary["packets"], summary
assert summary["tuned"].startswith("11954MHz") and summary["end"] == "time over", summary
PY
    { fail "the JSON does not match the summary"; return 1; }
  # "--json -": standard output holds the JSON alone; no data line (no lock).
  "$PROBE_DIR/probe" -d 0 -t 1 -s --json - -- 12345 0 27500 10600 1 0 2 1 \
    >"$WORK/failed.json" 2>"$LOG" </dev/null
  STATUS=$?
  python3 -c 'import json, sys
summary = json.load(open(sys.argv[1]))
assert summary["exit_status"] == 5 and summary["result"] == "FAILED", summary
assert summary["message"].startswith("Failed tune") and "bytes" not in summary, summary
' "$WORK/failed.json" || { fail "a failed tune as JSON"; return 1; }
  [ "$STATUS" -eq 5 ] || { fail "failed tune: exit $STATUS, expected 5"; return 1; }
  # A stream on an ATSC tuner, which is tuned without one: recorded, and a
  # warning says that it does nothing.
  run_probe atsc_stream -d 3 -t 0.5 --stream 2 --json "$WORK/atsc.json" -- 031
  grep -q "^probe: warning: stream 2 has no effect: ATSC and frequency-only tuners are tuned without a stream$" \
    "$LOG" || { fail "no warning that the stream has no effect"; return 1; }
  python3 -c 'import json, sys
summary = json.load(open(sys.argv[1]))
assert summary["stream_id"] == 2 and summary["exit_status"] == 0, summary
assert summary["warnings"] == ["stream 2 has no effect: ATSC and frequency-only tuners are tuned without a stream"], summary
' "$WORK/atsc.json" || fail "the stream and its warning are not in the JSON"
}

# --plot: an SVG file that parses as XML and holds the four series, with the
# lock state shaded without seams.
scenario_svg_plot() {
  run_probe plot -d 1 -t 3 --plot "$WORK/plot.svg" -- 474000 0 2
  [ "$STATUS" -eq 0 ] || { fail "probe exit status $STATUS"; return 1; }
  python3 - "$WORK/plot.svg" <<'PY' || { fail "the plot is not what it should be"; return 1; }
import sys, xml.etree.ElementTree as tree
svg = "{http://www.w3.org/2000/svg}"
root = tree.parse(sys.argv[1]).getroot()
assert root.tag == svg + "svg"
series = {g.get("id"): g for g in root.iter(svg + "g") if g.get("class") == "series"}
assert sorted(series) == ["bitrate", "quality", "snr", "strength"], sorted(series)
for name, group in series.items():
    # The rate of each second across it, the first from the start (x = 70);
    # each reading of the signal from its sample to the next (the last
    # sample ends the capture).
    points = [p for line in group.iter(svg + "polyline") for p in line.get("points").split()]
    if name == "bitrate":
        assert len(points) == 6 and points[0].startswith("70.0,"), (name, points)
    else:
        assert len(points) == 4 and float(points[0].split(",")[0]) > 250, (name, points)
texts = [t.text for t in root.iter(svg + "text")]
for label in ("bitrate (Mbit/s)", "strength, quality (%)", "SNR (dB)", "time (s)", "locked"):
    assert label in texts, label
shading = [r for r in root.iter(svg + "rect") if r.get("shape-rendering") == "crispEdges"]
assert [r.get("fill") for r in shading] == ["#e3f4e1"] * 2, "not one locked block per panel"
PY
}

# --pids: only those PIDs in the file; the summary still counts them all.
scenario_pids_written() {
  run_probe pids -d 0 -t 1 -o "$WORK/pids.ts" --pids 0,0x100-0x101 --json "$WORK/pids.json" \
    -- $SATELLITE
  check_complete pids || return 1
  grep -q "^  PIDs: *5: .*0x1fff" "$LOG" || { fail "the summary lost the other PIDs"; return 1; }
  check_whole_packets "$WORK/pids.ts" || return 1
  python3 - "$WORK/pids.ts" "$WORK/pids.json" <<'PY' || { fail "wrong packets written"; return 1; }
import collections, json, sys
data = open(sys.argv[1], "rb").read()
written = collections.Counter(((data[i + 1] & 0x1F) << 8) | data[i + 2]
                              for i in range(0, len(data), 188))
counted = {p["pid"]: p["packets"] for p in json.load(open(sys.argv[2]))["pids"]}
assert written == {pid: counted[pid] for pid in (0, 0x100, 0x101)}, (written, counted)
PY
}

# --list: every tuner of the simulator with its type and family; with a
# broken configuration, the driver's reason and no table.
scenario_list_tuners() {
  run_probe list --list
  [ "$STATUS" -eq 0 ] || { fail "exit $STATUS"; return 1; }
  grep -q "^ *0 *2 *satellite *Tarvio Sim DVB-S2$" "$LOG" &&
    grep -q "^ *1 *6 *terrestrial *Tarvio Sim DVB-T2$" "$LOG" &&
    grep -q "^ *2 *8 *cable *Tarvio Sim DVB-C$" "$LOG" &&
    grep -q "^ *3 *10 *ATSC *Tarvio Sim ATSC$" "$LOG" || { fail "tuner list"; return 1; }
  SIM_CONFIG=$WORK/misspelled.ini
  printf '[Tuner]\nChanel = freq=11954\n' >"$SIM_CONFIG"
  run_probe misspelled --list
  unset SIM_CONFIG
  [ "$STATUS" -eq 4 ] || { fail "broken configuration: exit $STATUS, expected 4"; return 1; }
  grep -q "^tarvio-sim: .*misspelled.ini: line 2: unknown key chanel$" "$LOG" &&
    grep -q "^probe: the driver's device check failed$" "$LOG" ||
    { fail "broken configuration: not the driver's reason"; return 1; }
  ! grep -q "Family" "$LOG" || fail "broken configuration: the table's header was printed"
}

# Ctrl-D at a tuning prompt (on a terminal): the probe says the input ended.
scenario_prompt_input_ended() {
  LOG=$WORK/prompt.log
  unset TARVIO_SIM_CONFIG TARVIO_SIM_REPORT
  # Ctrl-D, typed at once, is what the first question reads.
  TERMINAL_INPUT=$'\x04' on_terminal 80 "$LOG" -d 1 -t 1
  grep -q "^exit 2$" "$LOG" || { fail "exit status not 2"; return 1; }
  grep -q "^probe: no tuning parameters: .*the input ended" "$LOG" ||
    { fail "no \"input ended\""; return 1; }
  # Answered, with a wrong value first: the reason, and the values typed
  # become the run's tuning arguments.
  TERMINAL_INPUT=$'474000\n5\n0\n2\n\n' on_terminal 80 "$LOG" -d 1 -t 0.5 --json "$WORK/typed.json"
  grep -q "^exit 0$" "$LOG" || { fail "answered: exit status not 0"; return 1; }
  grep -q "not a valid value: out of range; allowed: 0 to 1" "$LOG" ||
    { fail "answered: no reason for the wrong value"; return 1; }
  grep -q "Typed: *474000 0 2 (" "$LOG" || { fail "answered: no Typed: line"; return 1; }
  python3 -c 'import json, sys
assert json.load(open(sys.argv[1]))["tuning_arguments"] == "474000 0 2"' "$WORK/typed.json" ||
    fail "answered: the JSON does not give the values typed"
}

# --- more scenarios, in files of their own -----------------------------------
# Each adds its names to the lists above.
. "$(dirname "${BASH_SOURCE[0]}")/scenarios_endings.sh"
. "$(dirname "${BASH_SOURCE[0]}")/scenarios_faults.sh"
. "$(dirname "${BASH_SOURCE[0]}")/scenarios_fallbacks.sh"
. "$(dirname "${BASH_SOURCE[0]}")/scenarios_programmes.sh"
. "$(dirname "${BASH_SOURCE[0]}")/scenarios_recovery.sh"
. "$(dirname "${BASH_SOURCE[0]}")/scenarios_tr101290.sh"
. "$(dirname "${BASH_SOURCE[0]}")/scenarios_rotation.sh"
. "$(dirname "${BASH_SOURCE[0]}")/scenarios_metrics.sh"
