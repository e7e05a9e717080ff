# A real Prometheus server and node_exporter for the end-to-end runs, each
# on 127.0.0.1 on a port the system chose, with its files in the scenario's
# folder. Sourced by run-prometheus-e2e. Every wait polls the server's HTTP
# API (or the log where it names its port) and is bounded; whatever
# happens, prom_stop_all (the runner's trap) stops what was started here.
#
#   prom_missing                      the programs missing, or nothing
#   prom_start DIR CONFIG             Prometheus: PROM_URL, PROM_PID
#   node_exporter_start DIR TEXTFILES node_exporter reading *.prom in TEXTFILES: NODE_PORT
#   prom_wait_targets SECONDS URL...  until every URL is a target scraped "up"
#   prom_value EXPR                   the instant query's values, one a line
#   prom_wait SECONDS WHAT EXPR       until EXPR has a value
#   prom_stop_all                     stops everything started here

PROM_URL=
PROM_PID=
NODE_PORT=
PROM_STARTED=()

prom_missing() {
  local program missing=
  for program in prometheus prometheus-node-exporter python3; do
    command -v "$program" >/dev/null || missing="$missing $program"
  done
  command -v curl >/dev/null || missing="$missing curl"
  printf '%s' "${missing# }"
}

# http_get URL: the body of a successful GET, within 10 s.
http_get() {
  curl -sf --max-time 10 "$1"
}

# The port a Prometheus program listens on, from its log ("Listening on"
# address=127.0.0.1:PORT): waited for while the program runs, 60 s at most.
listen_port() {  # log pid
  local port deadline=$((SECONDS + 60))
  while [ $SECONDS -lt $deadline ]; do
    port=$(sed -n 's/.*msg="Listening on" address=127\.0\.0\.1:\([0-9][0-9]*\).*/\1/p' "$1" | head -1)
    [ -n "$port" ] && { echo "$port"; return 0; }
    kill -0 "$2" 2>/dev/null || break
    sleep 0.2
  done
  echo "  no \"Listening on\" in $1:" >&2
  tail -20 "$1" | sed 's/^/    | /' >&2
  return 1
}

# until_true SECONDS COMMAND...: runs COMMAND every 0.2 s until it succeeds,
# SECONDS at most.
until_true() {
  local deadline=$((SECONDS + $1))
  shift
  while ! "$@"; do
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.2
  done
}

prom_start() {  # dir config
  mkdir -p "$1/prometheus-data"
  prometheus --config.file="$2" --storage.tsdb.path="$1/prometheus-data" \
    --web.listen-address=127.0.0.1:0 --log.level=info >"$1/prometheus.log" 2>&1 </dev/null &
  PROM_PID=$!
  PROM_STARTED+=("$PROM_PID")
  local port
  port=$(listen_port "$1/prometheus.log" "$PROM_PID") || return 1
  PROM_URL=http://127.0.0.1:$port
  until_true 60 http_get "$PROM_URL/-/ready" >/dev/null ||
    { echo "  Prometheus at $PROM_URL not ready in 60 s"; return 1; }
}

node_exporter_start() {  # dir textfile-folder
  prometheus-node-exporter --collector.disable-defaults --collector.textfile \
    --collector.textfile.directory="$2" --web.listen-address=127.0.0.1:0 \
    >"$1/node_exporter.log" 2>&1 </dev/null &
  local pid=$!
  PROM_STARTED+=("$pid")
  NODE_PORT=$(listen_port "$1/node_exporter.log" "$pid") || return 1
  until_true 60 http_get "http://127.0.0.1:$NODE_PORT/metrics" >/dev/null ||
    { echo "  node_exporter on port $NODE_PORT does not answer in 60 s"; return 1; }
}

# The scrape URLs of the targets whose last scrape was "up".
prom_up_targets() {
  http_get "$PROM_URL/api/v1/targets?state=active" | python3 -c '
import json, sys
for target in json.load(sys.stdin)["data"]["activeTargets"]:
    if target["health"] == "up":
        print(target["scrapeUrl"])'
}

# Every URL is a target whose last scrape was "up"; PROM_UP: those that are.
prom_targets_up() {  # url...
  PROM_UP=$(prom_up_targets) || return 1
  local url
  for url in "$@"; do grep -qxF "$url" <<<"$PROM_UP" || return 1; done
}

prom_wait_targets() {  # seconds url...
  local seconds=$1
  shift
  PROM_UP=
  until_true "$seconds" prom_targets_up "$@" && return 0
  echo "  not every target scraped in $seconds s; wanted: $*; up: ${PROM_UP//$'\n'/ }"
  http_get "$PROM_URL/api/v1/targets" | head -c 3000 | sed 's/^/    | /'
  return 1
}

prom_value() {  # expr
  curl -sf --max-time 10 -G "$PROM_URL/api/v1/query" --data-urlencode "query=$1" | python3 -c '
import json, sys
for sample in json.load(sys.stdin)["data"]["result"]:
    print(sample["value"][1])'
}

has_value() { [ -n "$(prom_value "$1")" ]; }

prom_wait() {  # seconds what expr
  until_true "$1" has_value "$3" && return 0
  echo "  Prometheus had not $2 after $1 s ($3)"
  return 1
}

prom_stop_all() {
  local pid
  for pid in "${PROM_STARTED[@]}"; do
    kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  done
  PROM_STARTED=()
}
