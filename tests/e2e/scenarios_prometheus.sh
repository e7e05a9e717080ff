# The probe as a Prometheus target, end to end: a real Prometheus server
# scrapes at once the native probe's endpoint, probe.exe's under wine32 and
# a node_exporter reading the native probe's metrics file, while the
# simulator's channel loses its PAT for a second, sends damaged CRCs and
# loses the lock. Then what Prometheus stored must be what each probe's JSON
# summary says. Sourced by run-prometheus-e2e (it needs both a linux and a
# win32 build), after tests/e2e/prometheus.sh; the runner exports
# E2E_NATIVE and E2E_WINDOWS (the builds' folders), WINE and WINEPREFIX, and
# makes WORK.
#
# What Prometheus must have seen does not depend on how fast its scrapes
# come: the simulator's clock stands still at two holds (hold=) until the
# test, having seen what it needs in Prometheus, lets it go on through the
# gate file (TARVIO_SIM_GATE). At the first hold the tuner is locked (every
# job has been scraped locked, with the first priority's counters at 0); at
# the second it has lost the lock (every job scraped unlocked, its loss
# counted); the PAT gap and the lock's return come after. The stream is a
# recording replayed once, so each capture ends at its end however long
# the holds took, and its final figures are scraped (--metrics-linger).
# Times in seconds after the tune, on the simulator's clock: hold 6.5, lock
# lost 12 to 16 with hold 13, the PAT gap 14 s into the stream (18 on the
# clock: the stream is held while the lock is lost), the end 24 s into it.

PROMETHEUS_CHANNEL="freq=12200 rate=4 loop=0 crc=7 unlock=12+4 patgap=14+1 hold=6.5,13"
PROMETHEUS_TUNING="12200 1 27500 10600 1 0 2 1"
# 24 s of the 4 Mbit/s stream, whole packets.
PROMETHEUS_RECORDING_BYTES=$((64000 * 188))
PROMETHEUS_JOBS="native wine textfile"
PROBE_PIDS=()

wine_path() { local p=$1; printf 'Z:%s' "${p//\//\\}"; }

# fleet_probe NAME native|wine PROBE-ARGUMENTS...: a probe in the background,
# its output in $WORK/NAME.log, the simulator's tally in $WORK/NAME.report;
# its pid appended to PROBE_PIDS.
fleet_probe() {
  local name=$1 kind=$2
  shift 2
  if [ "$kind" = native ]; then
    TARVIO_SIM_CONFIG=$WORK/fleet-native.ini TARVIO_SIM_REPORT=$WORK/$name.report \
      TARVIO_SIM_GATE=$WORK/gate "$E2E_NATIVE/probe" "$@" >"$WORK/$name.log" 2>&1 </dev/null &
  else
    (cd "$E2E_WINDOWS" && TARVIO_SIM_CONFIG=$(wine_path "$WORK/fleet-wine.ini") \
      TARVIO_SIM_REPORT=$(wine_path "$WORK/$name.report") TARVIO_SIM_GATE=$(wine_path "$WORK/gate") \
      exec timeout 600 "$WINE" ./probe.exe "$@") >"$WORK/$name.log" 2>&1 </dev/null &
  fi
  PROBE_PIDS+=($!)
}

# The stream the channel replays: the simulator's own, recorded by the
# native probe as fast as it comes and cut by the reader, whose going away
# ends the recording.
fleet_recording() {
  printf '[Simulator]\nPace = unthrottled\n[Tuner]\nType = 2\nChannel = freq=12200 rate=4\n' \
    >"$WORK/record.ini"
  TARVIO_SIM_CONFIG=$WORK/record.ini "$E2E_NATIVE/probe" -d 0 -t 0 -s -o - -- $PROMETHEUS_TUNING \
    2>"$WORK/record.log" </dev/null | head -c "$PROMETHEUS_RECORDING_BYTES" >"$WORK/fleet.ts"
  [ "$(stat -c %s "$WORK/fleet.ts")" -eq "$PROMETHEUS_RECORDING_BYTES" ] && return 0
  echo "  the recording has $(stat -c %s "$WORK/fleet.ts") bytes, not $PROMETHEUS_RECORDING_BYTES"
  tail -20 "$WORK/record.log" | sed 's/^/    | /'
  return 1
}

fleet_configs() {
  printf '[Tuner]\nType = 2\nChannel = %s file=%s\n' "$PROMETHEUS_CHANNEL" "$WORK/fleet.ts" \
    >"$WORK/fleet-native.ini"
  printf '[Tuner]\nType = 2\nChannel = %s file=%s\n' "$PROMETHEUS_CHANNEL" \
    "$(wine_path "$WORK/fleet.ts")" >"$WORK/fleet-wine.ini"
  : >"$WORK/gate"
}

# The port of the probe's "Metrics:   http://127.0.0.1:PORT/metrics" line,
# waited for while the probe runs (wine under qemu starts slowly).
fleet_port() {  # name pid
  local port deadline=$((SECONDS + 180))
  while [ $SECONDS -lt $deadline ]; do
    port=$(tr -d '\r' <"$WORK/$1.log" |
      sed -n 's|^Metrics: *http://127\.0\.0\.1:\([0-9][0-9]*\)/metrics$|\1|p' | head -1)
    [ -n "$port" ] && { echo "$port"; return 0; }
    kill -0 "$2" 2>/dev/null || break
    sleep 0.2
  done
  echo "  $1: no \"Metrics:\" line" >&2
  tr -d '\r' <"$WORK/$1.log" | tail -20 | sed 's/^/    | /' >&2
  return 1
}

# The configuration: scraped every second, with the fleet's alert rules;
# node_exporter's textfile collector alone, and a job for each probe.
prometheus_config() {  # native-port wine-port
  local job port
  cat <<EOF
global:
  scrape_interval: 1s
  scrape_timeout: 1s
  evaluation_interval: 1s
rule_files:
  - $E2E_ROOT/docs/monitoring/alerts.yml
scrape_configs:
  - job_name: textfile
    params:
      collect[]: [textfile]
    static_configs:
      - targets: ["127.0.0.1:$NODE_PORT"]
EOF
  for job in native wine; do
    port=$1
    shift
    printf '  - job_name: %s\n    static_configs:\n      - targets: ["127.0.0.1:%s"]\n' "$job" "$port"
    printf '        labels: {site: e2e, tuner: %s}\n' "$job"
  done
}

prometheus_scenario_stop() {
  local pid
  for pid in "${PROBE_PIDS[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${PROBE_PIDS[@]}"; do wait "$pid" 2>/dev/null; done
  PROBE_PIDS=()
  prom_stop_all
}

# fleet_hold WHAT EXPR: until Prometheus has, for every job, a value of EXPR
# (in which %s stands for the job); then the simulators' clocks go on to
# their next hold.
fleet_hold() {
  local job expr deadline
  for job in $PROMETHEUS_JOBS; do
    expr=${2//%s/$job}
    deadline=$((SECONDS + 240))
    until has_value "$expr"; do
      if [ $SECONDS -ge $deadline ] || ! fleet_running; then
        echo "  Prometheus had not scraped $job $1 in 240 s, or a probe ended ($expr)"
        return 1
      fi
      sleep 0.2
    done
  done
  echo go >>"$WORK/gate"
}

fleet_running() {
  local pid
  for pid in "${PROBE_PIDS[@]}"; do kill -0 "$pid" 2>/dev/null || return 1; done
}

# The recording, node_exporter and the two probes, then Prometheus scraping
# them; through the holds to the ends of the captures.
prometheus_fleet_run() {
  mkdir -p "$WORK/textfile"
  fleet_recording || return 1
  fleet_configs
  node_exporter_start "$WORK" "$WORK/textfile" || return 1
  local common="-d 0 -t 0 -s --metrics-linger 60 --metrics 127.0.0.1:0" native_port wine_port job
  fleet_probe native native $common --json "$WORK/native.json" \
    --metrics-file "$WORK/textfile/quorvel_probe.prom" -- $PROMETHEUS_TUNING
  fleet_probe wine wine $common --json "$(wine_path "$WORK/wine.json")" -- $PROMETHEUS_TUNING
  native_port=$(fleet_port native "${PROBE_PIDS[0]}") || return 1
  wine_port=$(fleet_port wine "${PROBE_PIDS[1]}") || return 1
  prometheus_config "$native_port" "$wine_port" >"$WORK/prometheus.yml"
  prom_start "$WORK" "$WORK/prometheus.yml" || return 1
  prom_wait_targets 240 "http://127.0.0.1:$native_port/metrics" "http://127.0.0.1:$wine_port/metrics" \
    "http://127.0.0.1:$NODE_PORT/metrics?collect%5B%5D=textfile" || return 1
  fleet_hold locked 'quorvel_probe_locked{job="%s"} == 1' || return 1
  fleet_hold "without lock" 'quorvel_probe_locked{job="%s"} == 0
    and on(job, instance) quorvel_probe_lock_losses_total{job="%s"} == 1' || return 1
  for job in $PROMETHEUS_JOBS; do
    prom_wait 240 "the end of the $job capture" \
      "last_over_time(quorvel_probe_capture_running{job=\"$job\"}[10m]) == 0" || return 1
    prom_wait 240 "fired the first priority alert of $job" \
      "ALERTS{alertname=\"QuorvelTr101290FirstPriority\",job=\"$job\",indicator=\"PAT_error\"}" ||
      return 1
  done
}

# Both probes end once a scrape has taken their final figures; each must
# have succeeded.
prometheus_probes_ended() {
  local index=0 name status failed=0
  for name in native wine; do
    wait "${PROBE_PIDS[$index]}"
    status=$?
    index=$((index + 1))
    [ "$status" -eq 0 ] && continue
    fail "$name: exit status $status, expected 0"
    tr -d '\r' <"$WORK/$name.log" | tail -20 | sed 's/^/    | /'
    failed=1
  done
  PROBE_PIDS=()
  return $failed
}

# The probes' last lines, for a run that went wrong.
fleet_logs() {
  local name
  for name in native wine; do
    echo "  the $name probe's last lines:"
    tr -d '\r' <"$WORK/$name.log" 2>/dev/null | tail -15 | sed 's/^/    | /'
  done
}

scenario_prometheus_fleet() {
  prometheus_fleet_run || { fleet_logs; return 1; }
  prometheus_probes_ended || return 1
  python3 "$E2E_ROOT/tests/e2e/prometheus_compare.py" "$PROM_URL" \
    native="$WORK/native.json,$WORK/native.report" wine="$WORK/wine.json,$WORK/wine.report" \
    textfile="$WORK/native.json,$WORK/native.report" ||
    fail "what Prometheus stored is not what the probes' JSON says"
}
