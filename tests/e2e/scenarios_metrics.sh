# The probe's metrics for Prometheus: the file written for a textfile
# collector, and the endpoint under load. Sourced by scenarios.sh.

E2E_SCENARIOS="$E2E_SCENARIOS metrics_file_matches_json"
# Natively only: it reads the probe's threads and descriptors from /proc.
E2E_NATIVE_SCENARIOS="$E2E_NATIVE_SCENARIOS metrics_endpoint_under_load"

# What the monitoring is given is the summary's: the metrics file's last
# write, after the stop, agrees with the JSON on every counter, the alarms
# and the bitrate; promtool finds nothing to say of it.
# The lock is lost from 1.5 s to 2.5 s; the tuner shows it back by the
# sample at 4 s at the latest (its flag holds a loss until read), so
# no_lock clears (--alarm-clear 1) by 5 s, well before the end at 8 s.
scenario_metrics_file_matches_json() {
  SIM_CONFIG=$WORK/metrics.ini
  printf '[Tuner]\nType = 2\nChannel = freq=12200 rate=4 unlock=1.5+1 patgap=3+1 crc=50\n' \
    >"$SIM_CONFIG"
  run_probe metrics -d 0 -t 8 $SILENT --json "$(host_path "$WORK/metrics.json")" \
    --metrics-file "$(host_path "$WORK/metrics.prom")" --alarm-clear 1 \
    -o "$(host_path "$WORK/metrics.ts")" -- 12200 0 27500 10600 0 0 2
  unset SIM_CONFIG
  [ "$STATUS" -eq 0 ] || { fail "exit status $STATUS, expected 0"; return 1; }
  [ -f "$WORK/metrics.prom" ] || { fail "no metrics file"; return 1; }
  [ ! -e "$WORK/metrics.prom.tmp" ] || { fail "the temporary metrics file is left"; return 1; }
  python3 "$E2E_SCRIPTS_DIR/metrics_vs_json.py" "$WORK/metrics.prom" "$WORK/metrics.json" ||
    { fail "the last metrics and the JSON disagree"; return 1; }
  grep -q "^Alarm: *no_lock raised at " "$LOG" && grep -q "^Alarm: *no_lock cleared after " "$LOG" ||
    { fail "no raise and clear of no_lock"; return 1; }
  if command -v promtool >/dev/null; then
    local said
    said=$(promtool check metrics <"$WORK/metrics.prom" 2>&1) ||
      { fail "promtool check metrics: $said"; return 1; }
    [ -z "$said" ] || { fail "promtool check metrics: $said"; return 1; }
  else
    echo "  (promtool is not installed: the text's form was not checked by it)"
  fi
}

# The port the probe's report named on its "Metrics:" line; empty until
# then.
metrics_port() {
  sed -n 's|^Metrics: *http://127\.0\.0\.1:\([0-9]*\)/metrics$|\1|p' "$1" | head -1
}

# Waits (bounded, by looking again) until the probe's report has a status
# line: the capture runs.
wait_for_capture() {  # LOG PID
  local tries
  for tries in $(seq 1 600); do
    grep -q "Mbit/s" "$1" && return 0
    kill -0 "$2" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# 1000 requests against the endpoint during a 200 Mbit/s capture (and a
# second probe refused its port in use): every
# good scrape is answered, garbage, oversized requests and connections
# that never send change nothing: no packet is lost, and the probe's
# threads and descriptors are the same after as before.
scenario_metrics_endpoint_under_load() {
  SIM_CONFIG=$WORK/load.ini
  printf '[Simulator]\nPace = realtime\n[Tuner]\nType = 2\n%s\n' \
    'Channel = freq=11954 pol=H sr=27500 rate=200' >"$SIM_CONFIG"
  LOG=$WORK/load.log
  TARVIO_SIM_CONFIG=$SIM_CONFIG "$PROBE_DIR/probe" -d 0 -t 0 --metrics 0 \
    --json "$WORK/load.json" -- $SATELLITE >"$LOG" 2>&1 </dev/null &
  local pid=$! status=0 port
  wait_for_capture "$LOG" $pid || { fail "the capture did not start"; kill $pid; return 1; }
  port=$(metrics_port "$LOG")
  [ -n "$port" ] || { fail "no Metrics: line"; kill $pid; return 1; }
  # A second probe on the same port ends at once, saying why.
  "$PROBE_DIR/probe" --metrics "$port" -t 1 -- $SATELLITE >"$WORK/taken.log" 2>&1 </dev/null
  local taken=$?
  [ $taken -eq 7 ] && grep -q "cannot listen on 127.0.0.1:$port" "$WORK/taken.log" ||
    { fail "a port in use: exit status $taken, $(cat "$WORK/taken.log")"; kill $pid; return 1; }
  python3 "$E2E_SCRIPTS_DIR/metrics_load.py" "$port" --pid $pid || status=1
  kill -INT $pid
  wait $pid
  local exit_status=$?
  unset SIM_CONFIG
  [ $status -eq 0 ] || { fail "the load's checks failed"; return 1; }
  [ $exit_status -eq 0 ] || { fail "exit status $exit_status, expected 0"; return 1; }
  grep -q "^Result: *OK, stopped, stream received without loss" "$LOG" ||
    { fail "packets were lost under the load"; return 1; }
}
