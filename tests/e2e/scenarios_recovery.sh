# End-to-end scenarios of a probe that recovers the signal by itself
# (--retune-after): the simulator loses the lock and the data (dead=T, for
# deadtunes=N tunes after it) or keeps the lock and stops delivering
# (stall=T+S), and the probe re-tunes in place. Every moment comes from the
# simulator's settings and the probe's options, never from a sleep; each
# wait is long against what a loaded machine needs (the lock and the first
# block after a re-tune have the whole wait for the lock). Sourced by
# scenarios.sh; the runner's definitions are described there.

E2E_SCENARIOS="$E2E_SCENARIOS retune_after_lost_lock retune_starts_a_new_file retune_without_data
retune_backoff"

# The JSON, the simulator's tally, the captured file and the log against what
# a run with re-tunes must show; the expectations as name=value words:
#   exit=N retunes=N causes=a,b (each re-tune's cause, "lock"/"data")
#   failed=N (the first N failed, the rest brought the data back)
#   waits=a,b,c (each re-tune's pause before it) tunes=N (the simulator's)
#   lock_losses=N
recovery_check() {  # name expectations...
  local name=$1
  shift
  python3 - "$WORK/$name.json" "$WORK/$name.report" "$WORK/$name.ts" "$LOG" "$STATUS" "$@" <<'PY'
import json, os, re, sys
path, report_path, ts_path, log_path, status = sys.argv[1:6]
want = dict(word.split("=", 1) for word in sys.argv[6:])
j = json.load(open(path))
report = open(report_path).read()
problems = []
def expect(what, got, wanted):
    if got != wanted:
        problems.append("%s: %r, expected %r" % (what, got, wanted))
expect("exit status", int(status), int(want["exit"]))
retunes = j["retunes"]
expect("retune_count", j["retune_count"], int(want["retunes"]))
expect("re-tunes listed", len(retunes), int(want["retunes"]))
causes = ["no " + c for c in want["causes"].split(",")]
expect("causes", [r["cause"] for r in retunes], causes)
failed = int(want.get("failed", "0"))
for i, r in enumerate(retunes):
    came = r["data_after_s"] is not None
    if came != (i >= failed):
        problems.append("re-tune %d: data_after_s %r" % (i, r["data_after_s"]))
    if came and (r["locked_after_s"] is None or r["locked_after_s"] > r["data_after_s"]):
        problems.append("re-tune %d: locked_after_s %r" % (i, r["locked_after_s"]))
if "waits" in want:
    expect("waits", [r["waited_s"] for r in retunes], [float(w) for w in want["waits"].split(",")])
tunes = [int(n) for n in re.findall(r"\btunes (\d+)", report)]
expect("the simulator's tunes", max(tunes) if tunes else None, int(want["tunes"]))
if "lock_losses" in want:
    expect("lock losses", j["lock_losses"]["count"], int(want["lock_losses"]))
# One cause, one count: the seams are no damage.
expect("continuity errors", j["continuity_errors"], 0)
expect("packets lost", j["stamps"]["missing"], 0)
expect("packets out of order", j["stamps"]["out_of_order"], 0)
# The file holds every packet the simulator delivered.
sent = sum(int(n) for n in re.findall(r"\bpackets (\d+)", report))
expect("packets received", j["packets"], sent)
expect("file size", os.path.getsize(ts_path), sent * 188)
log = open(log_path).read()
lines = re.findall(r"^Event: .* re-tune at [0-9.]+ s \(no (lock|data)\): .*$", log, re.M)
expect("re-tune event lines", len(lines), int(want["retunes"]))
if int(want["retunes"]) and not re.search(r"^  Re-tunes: +%s \(" % want["retunes"], log, re.M):
    problems.append("no summary line \"Re-tunes: %s\"" % want["retunes"])
for p in problems:
    print("  " + p)
sys.exit(1 if problems else 0)
PY
  [ $? -eq 0 ] || fail "$name: the run does not show its re-tunes as it should"
}

recovery_run() {  # name channel-items probe-options...
  local name=$1 items=$2
  shift 2
  SIM_CONFIG=$WORK/$name.ini
  printf '[Tuner]\nType = 2\nChannel = freq=11954 rate=4 %s\n' "$items" >"$SIM_CONFIG"
  run_probe "$name" -d 0 $SILENT -o "$(host_path "$WORK/$name.ts")" \
    --json "$(host_path "$WORK/$name.json")" "$@" -- $SATELLITE
  unset SIM_CONFIG
}

# The tuner loses its lock and its data at 2 s until the next tune: one
# re-tune, for the lock, brings the data back.
scenario_retune_after_lost_lock() {
  recovery_run dead dead=2 -t 6 --retune-after 1
  recovery_check dead exit=0 retunes=1 causes=lock tunes=2 &&
    grep -q "^Result: *OK, stream received without loss; .*re-tunes: 1" "$LOG" ||
    fail "no OK result naming the re-tune"
}

# A rotated output starts a new file at the re-tune: no file spans the
# outage, and the two hold every packet.
scenario_retune_starts_a_new_file() {
  recovery_run split dead=2 -t 6 --retune-after 1 --max-duration 60
  [ "$STATUS" -eq 0 ] || { fail "exit $STATUS, expected 0"; return 1; }
  python3 - "$WORK/split.json" "$WORK" <<'PY' || fail "the files do not split at the re-tune"
import json, os, sys
j = json.load(open(sys.argv[1]))
files, retunes = j["files"], j["retunes"]
problems = []
if len(retunes) != 1 or len(files) != 2:
    problems.append("%d re-tunes, %d files" % (len(retunes), len(files)))
else:
    at = retunes[0]["at_s"]
    if not files[0]["last_s"] < at < files[1]["first_s"]:
        problems.append("file times %r, re-tune at %r" % (files, at))
    names = [f["name"].replace("\\", "/").rsplit("/", 1)[-1] for f in files]
    sizes = [os.path.getsize(os.path.join(sys.argv[2], name)) for name in names]
    if sizes != [f["bytes"] for f in files] or sum(f["packets"] for f in files) != j["packets"]:
        problems.append("sizes %r, packets %d, files %r" % (sizes, j["packets"], files))
for p in problems:
    print("  " + p)
sys.exit(1 if problems else 0)
PY
}

# The tuner keeps its lock and delivers nothing from 2 s: a re-tune for the
# data, though the lock was never lost (the capture ends before the
# simulator, which begins each delivery afresh, stalls again 2 s after it).
scenario_retune_without_data() {
  recovery_run stall stall=2+30 -t 4.5 --retune-after 1
  recovery_check stall exit=0 retunes=1 causes=data tunes=2 lock_losses=0
}

# The first three tunes after the loss get no lock: the re-tunes come after
# pauses of 1, 2 and 4 s, and the fourth brings the data back; with
# --give-up-after 2 the run ends after the second.
scenario_retune_backoff() {
  recovery_run backoff "dead=2 deadtunes=3" -t 20 --retune-after 1 --lock-timeout 2
  recovery_check backoff exit=0 retunes=4 causes=lock,lock,lock,lock failed=3 waits=0,1,2,4 \
    tunes=5 || return 1
  recovery_run giveup "dead=2 deadtunes=3" -t 20 --retune-after 1 --lock-timeout 2 \
    --give-up-after 2
  recovery_check giveup exit=10 retunes=2 causes=lock,lock failed=2 waits=0,1 tunes=3 || return 1
  grep -q "^Result: *FAILED, gave up after 2 failed re-tunes in a row$" "$LOG" ||
    { fail "no \"gave up\" result"; return 1; }
  grep -q '"end":"gave up re-tuning"' "$WORK/giveup.json" || fail "the JSON's end is not \"gave up\""
}
