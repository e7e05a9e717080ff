# The probe as a Prometheus target, end to end: a real Prometheus server
# scrapes at once the native probe's endpoint, probe.exe's under wine32 and
# a node_exporter reading the native probe's metrics file, while the
# simulator's channel loses its PAT for a second, sends damaged CRCs and
# loses the lock for 4 s. Then what Prometheus stored must be what
# each probe's JSON summary says. Sourced by run-prometheus-e2e (it needs
# both a linux and a win32 build), after tests/e2e/prometheus.sh; the runner
# exports E2E_NATIVE and E2E_WINDOWS (the builds' folders), WINE and
# WINEPREFIX, and makes WORK.
#
# The times of the faults: Prometheus knows every probe's port from its
# start (each probe is given one that was free), so it scrapes a probe
# within a second of its listening, which is before the plug-in is even
# loaded. The lock is lost 12 s after the tune, for 4 s, four scrapes a
# second apart; the PAT gap comes 14 s into the stream, after the
# lock came back (the stream is held while the lock is lost, so its time is
# then 4 s behind the tune's), so that a scrape has seen the first
# priority's counter at 0 before it counts the gap, and it ends 3 s before
# the capture.

PROMETHEUS_CHANNEL="freq=12200 rate=4 crc=7 unlock=12+4 patgap=14+1"
PROMETHEUS_TUNING="12200 1 27500 10600 1 0 2 1"
PROMETHEUS_SECONDS=22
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
    TARVIO_SIM_CONFIG=$WORK/fleet.ini TARVIO_SIM_REPORT=$WORK/$name.report \
      "$E2E_NATIVE/probe" "$@" >"$WORK/$name.log" 2>&1 </dev/null &
  else
    (cd "$E2E_WINDOWS" && TARVIO_SIM_CONFIG=$(wine_path "$WORK/fleet.ini") \
      TARVIO_SIM_REPORT=$(wine_path "$WORK/$name.report") \
      exec timeout 300 "$WINE" ./probe.exe "$@") >"$WORK/$name.log" 2>&1 </dev/null &
  fi
  PROBE_PIDS+=($!)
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
# node_exporter's textfile collector alone, and a job for each probe whose
# port is known.
prometheus_config() {  # [native-port [wine-port]]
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
    [ $# -gt 0 ] || break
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

# Prometheus and node_exporter up, then the two probes on the ports
# Prometheus already scrapes; it scrapes until each job has shown the
# capture's end.
prometheus_fleet_run() {
  mkdir -p "$WORK/textfile"
  printf '[Tuner]\nType = 2\nChannel = %s\n' "$PROMETHEUS_CHANNEL" >"$WORK/fleet.ini"
  node_exporter_start "$WORK" "$WORK/textfile" || return 1
  local ports native_port wine_port job
  ports=$(free_ports 2) || return 1
  read -r native_port wine_port <<<"$ports"
  prometheus_config "$native_port" "$wine_port" >"$WORK/prometheus.yml"
  prom_start "$WORK" "$WORK/prometheus.yml" || return 1
  local common="-d 0 -t $PROMETHEUS_SECONDS -s --metrics-linger 60"
  fleet_probe native native $common --metrics "127.0.0.1:$native_port" \
    --json "$WORK/native.json" \
    --metrics-file "$WORK/textfile/quorvel_probe.prom" -- $PROMETHEUS_TUNING
  fleet_probe wine wine $common --metrics "127.0.0.1:$wine_port" \
    --json "$(wine_path "$WORK/wine.json")" -- $PROMETHEUS_TUNING
  [ "$(fleet_port native "${PROBE_PIDS[0]}")" = "$native_port" ] || return 1
  [ "$(fleet_port wine "${PROBE_PIDS[1]}")" = "$wine_port" ] || return 1
  prom_wait_targets 60 "http://127.0.0.1:$native_port/metrics" "http://127.0.0.1:$wine_port/metrics" \
    "http://127.0.0.1:$NODE_PORT/metrics?collect%5B%5D=textfile" || return 1
  for job in $PROMETHEUS_JOBS; do
    prom_wait $((PROMETHEUS_SECONDS + 240)) "the end of the $job capture" \
      "last_over_time(quorvel_probe_capture_running{job=\"$job\"}[10m]) == 0" || return 1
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

scenario_prometheus_fleet() {
  prometheus_fleet_run && prometheus_probes_ended || return 1
  python3 "$E2E_ROOT/tests/e2e/prometheus_compare.py" "$PROM_URL" \
    native="$WORK/native.json,$WORK/native.report" wine="$WORK/wine.json,$WORK/wine.report" \
    textfile="$WORK/native.json,$WORK/native.report" ||
    fail "what Prometheus stored is not what the probes' JSON says"
}
