# End-to-end scenarios of a faulty tuner: the simulator injects each fault
# (tools/tarvio-sim/sim_faults.h) and the probe must report exactly what was
# injected, compared with the simulator's report line, never as "more than
# 0". Sourced by scenarios.sh; the runner's definitions are described there.
#
# The timed faults sit half a second away from the probe's status polls
# (once a second from the start), so that a poll never has to fall on one
# side of a moment by luck; a data gap is a pause of more than half a
# second, and each pause here lasts a second or more. The simulator holds a
# loss of lock until a status read has shown it, so that a poll that comes
# late on a loaded machine still sees it.

E2E_SCENARIOS="$E2E_SCENARIOS odd_blocks_with_drops"
E2E_NATIVE_SCENARIOS="$E2E_NATIVE_SCENARIOS fault_table receive_timeout lock_timeout one_timeline"

# One fault per row (the last combines three), each on a channel of its own
# at 4 Mbit/s, captured for 3 s. The channel carries about 100 packets a
# second on PIDs other than 0x1FFF, so ccjump=200 jumps exactly once in a
# capture (near 2 s): its event line names that one PID, whereas two jumps
# could fall into one second and be told as "several PIDs".
#   freq    the channel's frequency (MHz); the probe tunes it with an LNB
#           of 10600 MHz
#   items   the channel's fault items
#   word    the report word that must be above 0 (-: none)
#   options probe options beyond -t 3 (-: none)
#   exit    the probe's exit status
#   result  the start of the result line
faults_table() {
  cat <<'ROWS'
drop      11600 drop=500                               dropped    -                 1 FAILED, stream damaged: packets lost
dup       11650 dup=500                                duplicated -                 1 FAILED, stream damaged: duplicate packets
nosync    11700 nosync=500                             nosync     -                 1 FAILED, stream damaged: sync byte errors
tei       11750 tei=500                                tei        -                 1 FAILED, stream damaged: transport errors
ccjump    11800 ccjump=200                             ccjump     -                 1 FAILED, stream damaged: continuity errors
split     11850 blockbytes=1-20000_seed=7              -          -                 0 OK, stream received without loss
stall     11900 stall=1+1                              stalls     -                 0 OK, stream received without loss; data gaps: 1
unlock    11950 unlock=1.5+1                           unlocks    -                 0 OK, stream received without loss; data gaps: 1, lock lost: 1
late      12000 late=1                                 -          --lock-timeout=5  0 OK, stream received without loss
tunefail  12050 tunefail=1                             -          -                 5 -
afterstop 12100 afterstop=3                            afterstop  -                 0 OK, stream received without loss; blocks after stop: 3
combined  12150 drop=700_blockbytes=1-20000_stall=1+1  dropped    -                 1 FAILED, stream damaged: packets lost
ROWS
}

faults_config() {  # file
  {
    printf '[Tuner]\nType = 2\n'
    faults_table | while read -r name freq items rest; do
      printf 'Channel = freq=%s rate=4 name=%s %s\n' "$freq" "$name" "${items//_/ }"
    done
  } >"$1"
}

faults_tuning() { printf '%s 1 27500 10600 1 0 2 1' "$1"; }

# Every figure of the JSON summary against the simulator's report line.
faults_check() {  # json report exit-status expected-exit word result output
  python3 - "$@" <<'PY'
import json, os, sys
path, report_path, status, expected, word, result, output = sys.argv[1:8]
summary = json.load(open(path))
line = open(report_path).read().split()
sim = {line[i]: int(line[i + 1]) for i in range(0, len(line) - 1, 2) if line[i + 1].isdigit()}
problems = []
def same(what, seen, injected):
    if seen != injected:
        problems.append("%s: probe %s, simulator %s" % (what, seen, injected))
if int(status) != int(expected):
    problems.append("exit status %s, expected %s" % (status, expected))
# A data gap is a pause the simulator's delivery made: each stall and
# unlock makes one, and a machine too busy to run the delivery thread
# for half a second makes one more. A pause near the half second may fall
# either way (the simulator's nearpauses): the probe times the first from a
# little before the simulator (SetFilter) and the last to a little after
# (DelFilter).
gaps = summary["data_gaps"]["count"]
if abs(gaps - sim["pauses"]) > sim["nearpauses"]:
    problems.append("data gaps: probe %d, simulator's pauses %d (%d near half a second)"
                    % (gaps, sim["pauses"], sim["nearpauses"]))
if gaps < sim["stalls"] + sim["unlocks"] or sim["pauses"] < sim["stalls"] + sim["unlocks"]:
    problems.append("data gaps %d, pauses %d: fewer than the stalls and unlocks" % (gaps, sim["pauses"]))
# Data gaps the machine's load made are also in the result line.
extra = gaps - sim["stalls"] - sim["unlocks"]
if extra > 0 and "without loss; " in result and "data gaps: " not in result:
    result = result.replace("without loss; ", "without loss; data gaps: %d, " % extra)
elif extra > 0 and "data gaps: " not in result:
    result = result.replace("without loss", "without loss; data gaps: %d" % extra)
elif extra > 0:
    result = result.replace("data gaps: 1", "data gaps: %d" % (1 + extra))
if not summary["message"].startswith(result):
    problems.append("result %r, expected %r" % (summary["message"], result))
if word != "-" and sim[word] == 0:
    problems.append("the simulator injected no " + word)
# Each packet counted once, by what happened to it: a damaged sync byte in
# line is neither a loss of alignment nor a lost packet, a duplicate is not
# also out of order.
stamps = summary["stamps"]
same("lost packets", stamps["missing"], sim["dropped"])
same("duplicates", summary["duplicate_packets"], sim["duplicated"])
same("packets out of order", stamps["out_of_order"], 0)
same("sync byte errors", summary["sync_byte_errors"], sim["nosync"])
same("sync losses", summary["sync_losses"], 0)
same("skipped bytes", summary["skipped_bytes"], 0)
same("transport errors", summary["transport_errors"], sim["tei"])
same("continuity errors not after a loss",
     summary["continuity_errors"] - summary["continuity_errors_after_loss"], sim["ccjump"])
same("lock losses", summary["lock_losses"]["count"], sim["unlocks"])
same("blocks after stop", summary["blocks_after_stop"], sim["afterstop"])
same("blocks", summary["blocks"], sim["blocks"])
same("bytes", summary["bytes"], sim["bytes"])
# Every whole packet delivered is counted, one with a wrong sync byte too;
# one that the stop cut, or whose wrong sync byte the next packet would have
# to show in line, is held.
same("packets", summary["packets"] + summary["incomplete_bytes"] // 188, sim["packets"])
same("packets in the file", os.path.getsize(output) // 188,
     summary["packets"] + summary["incomplete_bytes"] // 188)
for event in summary["events"]:
    assert event["time"] and event["elapsed_s"] >= 0, event
if problems:
    print("\n".join("  " + p for p in problems))
    sys.exit(1)
PY
}

# Each row a probe run of 3 s; the runs go side by side, so that the whole
# table takes about as long as one row.
scenario_fault_table() {
  faults_config "$WORK/faults.ini"
  local name freq items word options expected result failed=0
  while read -r name freq items word options expected result; do
    [ "$options" = - ] && options=
    probe_beside "$name" "$WORK/faults.ini" -d 0 -t 3 -s -o "$WORK/$name.ts" \
      --json "$WORK/$name.json" $options -- $(faults_tuning "$freq")
  done < <(faults_table)
  wait
  while read -r name freq items word options expected result; do
    LOG=$WORK/$name.log
    local status
    status=$(cat "$WORK/$name.status")
    if [ "$name" = tunefail ]; then
      [ "$status" -eq 5 ] && grep -q "^probe: Failed tune" "$LOG" ||
        { fail "$name: exit $status, expected 5 and \"Failed tune\""; failed=1; }
      continue
    fi
    faults_check "$WORK/$name.json" "$WORK/$name.report" "$status" "$expected" "$word" "$result" \
      "$WORK/$name.ts" ||
      { fail "$name: the probe did not see what was injected"; failed=1; continue; }
    # The output holds whole packets only: a packet the stop cut is not in
    # it, and blocks after the stop never are.
    local sent
    sent=$(sed -n 's/.* bytes \([0-9]*\) dropped.*/\1/p' "$WORK/$name.report")
    [ "$(stat -c %s "$WORK/$name.ts")" = $((sent - sent % 188)) ] ||
      { fail "$name: the file is not the stream the driver sent"; failed=1; }
  done < <(faults_table)
  # How long the wait took depends on how soon after the tune it began:
  # only the line is certain (scenario_lock_timeout times a longer wait).
  grep -q "^Locked: *after [0-9]*\.[0-9] s$" "$WORK/late.log" || { fail "late: no \"Locked: after\""; failed=1; }
  grep -q "^Event: .* lock lost$" "$WORK/unlock.log" || { fail "unlock: no event line"; failed=1; }
  grep -q "^Event: .* continuity error, PID 0x0" "$WORK/ccjump.log" ||
    { fail "ccjump: no event line with the PID"; failed=1; }
  [ $failed -eq 0 ]
}

# --receive-timeout with a stall that outlasts it: the capture without end
# stops 1 s into the stall, with the summary, whole packets and exit 8.
scenario_receive_timeout() {
  SIM_CONFIG=$WORK/stall.ini
  printf '[Tuner]\nType = 2\nChannel = freq=11954 rate=4 stall=1.5+60\n' >"$SIM_CONFIG"
  run_probe stall -d 0 -t 0 -s --receive-timeout 1 -o "$WORK/stall.ts" -- $SATELLITE
  unset SIM_CONFIG
  [ "$STATUS" -eq 8 ] || { fail "exit $STATUS, expected 8"; return 1; }
  grep -q "^Result: *FAILED, no data for 1 s$" "$LOG" || { fail "no \"no data for 1 s\" result"; return 1; }
  grep -q "^  Data gaps: *1, " "$LOG" || { fail "the stall is not a data gap"; return 1; }
  [ "$(stat -c %s "$WORK/stall.ts")" = "$(summary_value Bytes)" ] ||
    { fail "file size is not the summary's byte count"; return 1; }
  check_whole_packets "$WORK/stall.ts"
}

# --lock-timeout: a lock that comes 2.5 s after the tune is waited for, with
# a status line meanwhile (the wait begins once the tune has returned, so it
# lasts at least a second unless the tune itself took 1.5 s); one that never
# comes ends the probe with exit 9.
scenario_lock_timeout() {
  SIM_CONFIG=$WORK/late.ini
  printf '[Tuner]\nType = 2\nChannel = freq=11954 rate=4 late=2.5\nChannel = freq=12188 late=600\n' \
    >"$SIM_CONFIG"
  run_probe late -d 0 -t 1 -s --lock-timeout 10 -- $SATELLITE
  [ "$STATUS" -eq 0 ] || { fail "late lock: exit $STATUS, expected 0"; unset SIM_CONFIG; return 1; }
  grep -q "^Waiting: *[0-9.]* s for the lock: strength [0-9]*%, quality 0%, no lock" "$LOG" &&
    grep -Eq "^Locked: *after ([1-9]|[1-9][0-9]+)\.[0-9] s$" "$LOG" ||
    { fail "late lock: no status line while waiting, or no \"Locked: after\""; unset SIM_CONFIG; return 1; }
  run_probe never -d 0 -t 1 -s --lock-timeout 1 --json "$WORK/never.json" -- 12188 1 27500 10600 1 0 2 1
  unset SIM_CONFIG
  [ "$STATUS" -eq 9 ] || { fail "no lock: exit $STATUS, expected 9"; return 1; }
  grep -q "^probe: no lock after 1 s$" "$LOG" || { fail "no \"no lock after 1 s\""; return 1; }
  grep -q '"message":"no lock after 1 s","exit_status":9' "$WORK/never.json" ||
    { fail "the JSON does not say it"; return 1; }
  lock_wait_stopped
}

# A Ctrl-C while the probe waits for a lock that does not come ends the run
# as the timeout does: exit 9, the plug-in stopped, the JSON written.
lock_wait_stopped() {
  LOG=$WORK/stopped.log
  export TARVIO_SIM_CONFIG=$WORK/late.ini TARVIO_SIM_REPORT=$WORK/stopped.report
  (cd "$PROBE_DIR" && exec ./probe -d 0 -t 1 -s --lock-timeout 600 --json "$WORK/stopped.json" \
    -- 12188 1 27500 10600 1 0 2 1) >"$LOG" 2>&1 </dev/null &
  local probe=$!
  wait_for '^Waiting:' "$LOG" || { fail "no line while waiting"; kill -KILL $probe; return 1; }
  kill -INT $probe
  wait $probe
  STATUS=$?
  [ "$STATUS" -eq 9 ] || { fail "stopped while waiting: exit $STATUS, expected 9"; return 1; }
  grep -q "^Stopped: *on request (Ctrl-C or a signal), while waiting for the lock$" "$LOG" ||
    { fail "no \"Stopped:\" line"; return 1; }
  grep -q '"message":"no lock: stopped on request after [0-9.]* s of waiting","exit_status":9' \
    "$WORK/stopped.json" || fail "the JSON does not say it"
}

# Blocks of 1 to 200000 bytes, packets split across them, and every 1000th
# packet lost: the driver's callback (32-bit under wine32) passes blocks of
# odd lengths, and the probe counts the lost packets exactly. Read from the
# text summary, so that it runs under wine as well.
scenario_odd_blocks_with_drops() {
  SIM_CONFIG=$WORK/odd.ini
  printf '[Tuner]\nType = 2\nChannel = freq=11954 rate=10 blockbytes=1-200000 drop=1000 seed=5\n' \
    >"$SIM_CONFIG"
  run_probe odd -d 0 -t 2 $SILENT -o "$(host_path "$WORK/odd.ts")" -- $SATELLITE
  unset SIM_CONFIG
  [ "$STATUS" -eq 1 ] || { fail "exit $STATUS, expected 1"; return 1; }
  grep -q "^Result: *FAILED, stream damaged: packets lost$" "$LOG" || { fail "result"; return 1; }
  local report dropped missing
  report=$(cat "$WORK/odd.report")
  dropped=$(echo "$report" | sed -n 's/.* dropped \([0-9]*\) .*/\1/p')
  missing=$(sed -n 's/^  Packet stamps: .*, missing \([0-9]*\),.*/\1/p' "$LOG")
  [ -n "$dropped" ] && [ "$dropped" -gt 0 ] && [ "$missing" = "$dropped" ] ||
    { fail "driver dropped $dropped packets, probe found $missing missing"; return 1; }
  grep -q "^  Sync losses: *0 " "$LOG" || { fail "sync lost in split blocks"; return 1; }
  [ "$(summary_value Bytes)" = "$(echo "$report" | sed -n 's/.* bytes \([0-9]*\) .*/\1/p')" ] ||
    fail "the probe received other bytes than the driver sent"
}

# Everything on the capture's one clock: a lock lost for 2 s from 2.5 s (the
# data stops with it), and a lock that comes at 1.5 s (the data with it).
# The summary's events are the first 100: the runs give a handful.
# In the JSON lines, the summary, the live log and the plot: the events in
# order of time, each gap told as it begins and as it ends, the lock's
# events where the samples show the change, and the plot's lock band, its
# strength line, its marks and its gaps at the same moments. The faults lie
# half a second from the polls, so that nothing depends on where a poll falls.
scenario_one_timeline() {
  SIM_CONFIG=$WORK/timeline.ini
  printf '[Tuner]\nType = 2\nChannel = freq=11960 rate=4 unlock=2.5+2\nChannel = freq=11970 rate=4 late=1.5\n' \
    >"$SIM_CONFIG"
  local name freq seconds order
  while read -r name freq seconds order; do
    run_probe "$name" -d 0 -t "$seconds" -s --json "$WORK/$name.json" --json-lines \
      --plot "$WORK/$name.svg" -- "$freq" 1 27500 10600 1 0 2 1
    [ "$STATUS" -eq 0 ] || { fail "$name: exit $STATUS, expected 0"; return 1; }
    python3 - "$WORK/$name.json" "$LOG" "$WORK/$name.svg" "$order" <<'PY' ||
import json, re, sys, xml.etree.ElementTree as tree
lines = [json.loads(line) for line in open(sys.argv[1])]
summary = lines[-1]
events = [l for l in lines[:-1] if "event" in l]
samples = [l for l in lines[:-1] if "event" not in l and "alarm" not in l]
# The live log, the JSON lines and the summary: one list, in order of time.
assert summary["events"] == events, summary["events"]
times = [e["elapsed_s"] for e in events]
assert times == sorted(times), times
log = [m.group(1) for m in re.finditer(r"^Event: +[0-9.]+ s  [0-9:]+  (.*)$",
                                       open(sys.argv[2]).read(), re.M)]
assert log == [e["text"] for e in events], log
# Each gap is told where it begins and where it ends (a machine too busy to
# deliver for half a second may add one: the fault's is the longest).
def near(a, b, within=0.1):
    return abs(a - b) <= within
gaps = summary["data_gaps"]["gaps"]
for g in gaps:
    told = [e["event"] for e in events
            if (e["event"] == "no data" and near(e["elapsed_s"], g["elapsed_s"], 0.002)) or
               (e["event"] == "data gap" and e["length_s"] == g["length_s"] and
                near(e["elapsed_s"], g["elapsed_s"] + g["length_s"], 0.002))]
    assert told == ["no data", "data gap"], (g, events)
gap = max(gaps, key=lambda g: g["length_s"])
ours = [e for e in events if e["event"] in ("lock lost", "locked") or
        near(e["elapsed_s"], gap["elapsed_s"], 0.002) or
        near(e["elapsed_s"], gap["elapsed_s"] + gap["length_s"], 0.002)]
assert [e["event"] for e in ours] == sys.argv[4].split(","), ours
# A change of the lock is told at the first sample that shows it; nothing
# came between two samples inside the gap.
lock_times = [e["elapsed_s"] for e in events if e["event"] in ("lock lost", "locked")]
for e in events:
    if e["event"] in ("lock lost", "locked"):
        seen = [s for s in samples if s["elapsed_s"] == e["elapsed_s"]]
        assert len(seen) == 1 and (seen[0]["lock"] == "locked") == (e["event"] == "locked"), e
inside = [s for s in samples if gap["elapsed_s"] < s["elapsed_s"] < gap["elapsed_s"] + gap["length_s"]]
for a, b in zip(inside, inside[1:]):
    assert a["bytes"] == b["bytes"] and b["mbps"] == 0, (a, b)
# The plot: seconds from the gap's hatching (its title gives them).
svg = "{http://www.w3.org/2000/svg}"
root = tree.parse(sys.argv[3]).getroot()
# Its title says the gap to the hundredth, rounded from the full figure,
# which the JSON gives to the thousandth: the two may differ by one.
def is_the_gap(rect):
    title = rect.find(svg + "title")
    said = title is not None and re.match(r"no data for ([0-9.]+) s from ([0-9.]+) s$", title.text)
    return (rect.get("fill") == "url(#gap)" and bool(said) and
            near(float(said.group(1)), gap["length_s"], 0.011) and
            near(float(said.group(2)), gap["elapsed_s"], 0.011))
hatch = [r for r in root.iter(svg + "rect") if is_the_gap(r)][0]
per_second = float(hatch.get("width")) / gap["length_s"]
def seconds(x):
    return (x - float(hatch.get("x"))) / per_second + gap["elapsed_s"]
marks = []
for path in root.iter(svg + "path"):
    mark = path.find(svg + "title")
    if mark is not None and re.match(r"[0-9.]+ s: ", mark.text):
        marks.append((mark.text.split(": ", 1)[1], seconds(float(path.get("d")[1:].split()[0]))))
assert sorted(m[0] for m in marks) == sorted(e["text"] for e in events), marks
for e in events:
    assert any(t == e["text"] and near(x, e["elapsed_s"]) for t, x in marks), (e, marks)
shading = [r for r in root.iter(svg + "rect") if r.get("shape-rendering") == "crispEdges"]
bands = shading[:len(shading) // 2]
edges = [seconds(float(r.get("x"))) for r in bands[1:]]
assert len(edges) == len(lock_times) and all(map(near, edges, lock_times)), (edges, lock_times)
strength = [g for g in root.iter(svg + "g") if g.get("id") == "strength"][0]
changes = []
for line in strength.iter(svg + "polyline"):
    points = [tuple(map(float, p.split(","))) for p in line.get("points").split()]
    changes += [seconds(x) for (x, y), (_, before) in zip(points[2::2], points[1::2]) if y != before]
assert changes and all(any(near(c, t) for t in lock_times) for c in changes), (changes, lock_times)
PY
      { fail "$name: the timeline does not agree with itself"; return 1; }
  done <<'ROWS'
unlock 11960 6 no data,lock lost,data gap,locked
late   11970 4 no data,data gap,locked
ROWS
  unset SIM_CONFIG
}
