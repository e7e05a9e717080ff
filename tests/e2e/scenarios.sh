# End-to-end scenarios: the probe host, the plug-in and the simulated tuner
# driver as one chain. Sourced by e2e-native (one scenario per ctest test)
# and by run-wine-e2e (every scenario under wine64).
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
multistream_with_commas diseqc_input_matters failed_tune replay_loop replay_bit_exact no_data no_device
no_driver"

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
  if [ -z "$SILENT" ]; then
    # The plug-in's own message (a line on standard error off Windows).
    grep -q "^\[TarvioEx proxy source\] Failed tune$" "$LOG" || fail "no message from the plug-in"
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

# A recording made by ffmpeg (video and audio, under 1 Mbit/s) played once:
# the probe stops at its end, and the capture is the file, byte for byte.
# Once at a fixed rate, once at the pace of the file's own PCR.
scenario_replay_bit_exact() {
  ffmpeg -v error -f lavfi -i testsrc=duration=3:size=320x240:rate=25 -f lavfi -i sine=duration=3 \
    -c:v mpeg2video -c:a mp2 -f mpegts "$WORK/recording.ts" </dev/null ||
    { fail "ffmpeg made no recording"; return 1; }
  local recording name tuning seconds status=0
  recording=$(host_path "$WORK/recording.ts")
  SIM_CONFIG=$WORK/recording.ini
  printf '[Tuner]\nType = 2\nChannel = freq=10744 rate=28 loop=0 file=%s\n%s\n' "$recording" \
    "Channel = freq=11954 rate=pcr loop=0 file=$recording" >"$SIM_CONFIG"
  for name in fixed pcr; do
    tuning="10744 1 22000 9750 0 0 2 0"
    [ $name = pcr ] && tuning="11954 1 27500 10600 1 0 2 1"
    run_probe "once_$name" -d 0 -t 30 $SILENT -o "$(host_path "$WORK/once_$name.ts")" -- $tuning
    if [ "$STATUS" -ne 0 ]; then fail "$name: exit status $STATUS, expected 0"; status=1; break; fi
    grep -q "^Result:.*end of stream" "$LOG" || { fail "$name: no \"end of stream\""; status=1; break; }
    cmp "$WORK/recording.ts" "$WORK/once_$name.ts" >/dev/null 2>&1 ||
      { fail "$name: the capture differs from the recording"; status=1; break; }
  done
  unset SIM_CONFIG
  [ $status -eq 0 ] || return 1
  # Paced by its PCR, the 3-second recording cannot arrive in less than the
  # 2.96 s its PCR spans (a slow machine only makes it longer).
  seconds=$(sed -n 's/^  Duration: *\([0-9.]*\) s$/\1/p' "$LOG")
  awk -v s="${seconds:-0}" 'BEGIN { exit !(s >= 2.9) }' ||
    fail "paced by PCR, the recording took $seconds s"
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
  grep -q "^probe: no device" "$LOG" || fail "no \"no device\" message"
}

scenario_no_driver() {
  mkdir -p "$WORK/nodriver"
  local file
  for file in $PROBE_FILES; do cp "$PROBE_DIR/$file" "$WORK/nodriver/" || return 1; done
  RUN_FROM=$WORK/nodriver run_probe nodriver -d 0 -t 1 -s -- 474000 0 2
  [ "$STATUS" -eq 3 ] || { fail "exit $STATUS, expected 3"; return 1; }
  grep -q "^probe: no driver" "$LOG" || fail "no \"no driver\" message"
}
