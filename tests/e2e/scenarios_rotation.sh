# End-to-end scenarios of a rotated output (-o FILE with --max-size or
# --max-duration): the files and their sizes, the stream they hold
# together, the run's own files kept by --max-files, one programme per
# file, files by the capture's clock, and the JSON lines beside them.
# Sourced by scenarios.sh, whose runners and helpers they use.
#
# The counts follow from the settings: the sizes from the bytes the summary
# counts, the durations from the simulator's clock (a stall that ends the
# data at a known second), never from a wait.

# Natively and under wine.
E2E_SCENARIOS="$E2E_SCENARIOS rotation_by_size rotation_max_files rotation_programme
rotation_by_duration"
# Under wine only: a reader on Windows that holds a file open, which no
# POSIX system lets a reader do to a deletion.
E2E_WINE_SCENARIOS="$E2E_WINE_SCENARIOS rotation_held_by_a_reader"

# The file played once through the simulator: the probe finds each of the
# packets the driver sent once, numbered from 0 in order, without a
# continuity error, to the end of the stream.
check_replayed_whole() {  # name file
  SIM_CONFIG=$WORK/$1.ini
  printf '[Tuner]\nType = 2\nChannel = freq=10744 rate=50 loop=0 file=%s\n' "$(host_path "$2")" \
    >"$SIM_CONFIG"
  run_probe "$1" -d 0 -t 60 $SILENT -- 10744 1 22000 9750 0 0 2 0
  unset SIM_CONFIG
  check_complete "$1" || return 1
  grep -q "^Result:.*end of stream" "$LOG" || fail "$1: no \"end of stream\""
}

# Every PID's continuity counter runs on from packet to packet of the file
# (null packets aside), across the joins of the files it was made of.
check_continuous() {  # file
  python3 - "$1" <<'PY' || { fail "$1: the counters do not run on"; return 1; }
import sys
data = open(sys.argv[1], "rb").read()
assert len(data) > 0 and len(data) % 188 == 0, len(data)
last = {}
for at in range(0, len(data), 188):
    pid = (data[at + 1] & 0x1F) << 8 | data[at + 2]
    counter, payload = data[at + 3] & 0x0F, data[at + 3] & 0x10
    if pid == 0x1FFF or not payload:
        continue
    assert pid not in last or counter == (last[pid] + 1) % 16, (at // 188, pid, last[pid], counter)
    last[pid] = counter
PY
}

# --max-size: every file whole packets, full up to the limit but the last;
# together they are the stream the summary and the JSON count, and played
# back they are every packet once and in order.
scenario_rotation_by_size() {
  run_probe size -d 1 -t 2 $SILENT -o "$(host_path "$WORK/size.ts")" --max-size 300k \
    --json "$(host_path "$WORK/size.json")" -- 474000 0 2
  check_complete size || return 1
  local files
  files=$(cd "$WORK" && ls -1 size-*.ts)
  python3 - "$WORK" "$WORK/size.json" "$(summary_value Bytes)" $files <<'PY' ||
import json, ntpath, os, sys
folder, summary, total, names = sys.argv[1], json.load(open(sys.argv[2])), int(sys.argv[3]), sys.argv[4:]
sizes = [os.path.getsize(os.path.join(folder, name)) for name in names]
whole = 307200 - 307200 % 188
assert len(names) == summary["files_started"] == -(-total // whole) > 2, (len(names), total)
assert all(size == whole for size in sizes[:-1]) and 0 < sizes[-1] <= whole, sizes
assert sum(sizes) == total == summary["bytes"], (sum(sizes), total)
listed = [(ntpath.basename(f["name"]), f["bytes"], f["packets"], f["deleted"]) for f in summary["files"]]
assert listed == [(n, s, s // 188, False) for n, s in zip(names, sizes)], listed
assert sum(f["packets"] for f in summary["files"]) == summary["packets"], summary["files"]
times = [(f["first_s"], f["last_s"]) for f in summary["files"]]
assert all(a <= b for a, b in times) and times == sorted(times), times
PY
    { fail "the files are not the stream the summary counts"; return 1; }
  grep -q "^  Files: *$(echo "$files" | wc -l) written, 0 deleted, the newest .*size-.*\.ts$" "$LOG" ||
    { fail "no Files: line"; return 1; }
  (cd "$WORK" && cat $files) >"$WORK/joined.ts"
  check_replayed_whole joined "$WORK/joined.ts"
}

# --max-files 3 leaves the newest 3 files of the run, each with its
# companion of JSON lines; files of the same pattern that it did not write
# (an earlier and a later run's) stay.
scenario_rotation_max_files() {
  local others="kept-20000101T000000Z-000000001.ts kept-99991231T235959Z-000000001.ts" name
  for name in $others; do echo "not this run's" >"$WORK/$name"; done
  run_probe kept -d 1 -t 2 $SILENT -o "$(host_path "$WORK/kept.ts")" --max-size 300k \
    --max-files 3 --json "$(host_path "$WORK/kept.json")" --json-lines -- 474000 0 2
  check_complete kept || return 1
  for name in $others; do
    [ "$(cat "$WORK/$name")" = "not this run's" ] || { fail "$name was touched"; return 1; }
  done
  local own
  own=$(cd "$WORK" && ls -1 kept-*.ts kept-*.ts.jsonl | grep -v -e '-20000101T' -e '-99991231T')
  python3 - "$WORK/kept.json" $own <<'PY' || { fail "not the newest 3 files of the run"; return 1; }
import json, ntpath, sys
lines = open(sys.argv[1]).read().splitlines()
assert len(lines) == 1, "the summary alone: the lines are beside the files"
summary, own = json.loads(lines[0]), sys.argv[2:]
files = summary["files"]
started = summary["files_started"]
assert len(files) == started > 3 and summary["files_deleted"] == started - 3, summary
assert [f["deleted"] for f in files] == [True] * (started - 3) + [False] * 3, files
newest = [ntpath.basename(f["name"]) for f in files[-3:]]
assert sorted(own) == sorted(newest + [n + ".jsonl" for n in newest]), (own, newest)
PY
  grep -q "^  Files: *[0-9]* written, [0-9]* deleted (--max-files 3), the newest " "$LOG" ||
    { fail "no Files: line"; return 1; }
  grep -q "^Event: .* files\? deleted" "$LOG" || fail "no event of a file deleted"
}

# --program with --max-size: ffprobe finds in each file that programme
# alone, and the files joined run on without a continuity error: the
# filter carries on from file to file.
scenario_rotation_programme() {
  run_probe radio -d 1 -t 3 $SILENT -o "$(host_path "$WORK/radio.ts")" --program 2 --max-size 20k \
    -- 474000 0 2
  [ "$STATUS" -eq 0 ] || { fail "exit status $STATUS, expected 0"; return 1; }
  local files file found
  files=$(cd "$WORK" && ls -1 radio-*.ts)
  [ "$(echo "$files" | wc -l)" -ge 3 ] || { fail "fewer than 3 files: $files"; return 1; }
  for file in $files; do
    found=$(ffprobe_programmes "$WORK/$file")
    [ "$found" = "$(printf '2 Sim Terrestrial Radio: mp2\nstreams: mp2')" ] ||
      { fail "ffprobe found in $file: $found"; return 1; }
  done
  (cd "$WORK" && cat $files) >"$WORK/radio-joined"
  check_continuous "$WORK/radio-joined"
}

# --max-duration 2 on the simulator's clock: the data stops 5 s after the
# tune (a stall to the end), so the files begin within the seconds 0-1,
# 2-3 and 4-5: three files, each holding less than 2 s from its first
# packet, the next beginning 2 s or more after it. The JSON lines, beside
# the files, hold every status line once, in order.
scenario_rotation_by_duration() {
  SIM_CONFIG=$WORK/timed.ini
  printf '[Tuner]\nType = 2\nChannel = freq=11954 pol=H sr=27500 input=1 rate=4 stall=5+60\n' \
    >"$SIM_CONFIG"
  run_probe timed -d 0 -t 6 $SILENT -o "$(host_path "$WORK/timed.ts")" --max-duration 2 \
    --json "$(host_path "$WORK/timed.json")" --json-lines -- $SATELLITE
  unset SIM_CONFIG
  [ "$STATUS" -eq 0 ] || { fail "exit status $STATUS, expected 0"; return 1; }
  grep -q "^Result: *OK, stream received without loss; data gaps: 1$" "$LOG" ||
    { fail "not OK with the stall's gap"; return 1; }
  local companions
  companions=$(cd "$WORK" && ls -1 timed-*.ts.jsonl)
  python3 - "$WORK" "$WORK/timed.json" $companions <<'PY' || { fail "not files of 2 s"; return 1; }
import json, os, sys
folder, summary, companions = sys.argv[1], json.load(open(sys.argv[2])), sys.argv[3:]
files = summary["files"]
assert len(files) == summary["files_started"] == 3 == len(companions), files
# Each file ends before its 2 s are over, and the next begins with the first
# block after them: on the blocks' own times, however late they came (the
# JSON gives them to the millisecond).
ms = 0.001
assert all(a["last_s"] < a["first_s"] + 2 + ms and a["first_s"] + 2 - ms <= b["first_s"]
           for a, b in zip(files, files[1:])), files
assert files[-1]["last_s"] < files[-1]["first_s"] + 2 + ms, files
assert sum(f["packets"] for f in files) == summary["packets"], files
lines = [json.loads(line) for name in companions for line in open(os.path.join(folder, name))]
samples = [line["elapsed_s"] for line in lines if "event" not in line and "alarm" not in line]
assert len(samples) == 6 and samples == sorted(samples) and samples[-1] >= 6, samples
opened = [line["file"] for line in lines if line.get("event") == "file opened"]
assert opened == [name[:-len(".jsonl")] for name in companions], opened
PY
}

# --- under wine only ---------------------------------------------------------

# wait_until COMMAND...: polls COMMAND until it succeeds; false after 5
# minutes (under qemu wine takes seconds to start a program). Each wait is
# for a handshake: a line written, a file come or gone.
wait_until() {
  local tries=0
  until "$@"; do
    [ $tries -lt 3000 ] || return 1
    sleep 0.1
    tries=$((tries + 1))
  done
}

# ended PID: the process is gone, or has ended and waits to be waited for.
ended() {
  local state
  state=$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f1)
  [ -z "$state" ] || [ "$state" = Z ]
}

# await PID COMMAND...: until COMMAND succeeds, or the process PID, on
# which its success waits, has ended; true when COMMAND succeeded.
or_ended() { ended "$1" || "${@:2}"; }
await() { wait_until or_ended "$@" && "${@:2}"; }

# The probe writes a file about every second (4 Mbit/s, --max-size 500k)
# and keeps 2, until Ctrl-C; HELD_PROBE is its process (wine's).
start_held_probe() {
  LOG=$WORK/held.log
  export TARVIO_SIM_REPORT TARVIO_SIM_CONFIG
  TARVIO_SIM_REPORT=$(host_path "$WORK/held.report")
  TARVIO_SIM_CONFIG=$(host_path "$WORK/held.ini")
  printf '[Tuner]\nType = 2\nChannel = freq=11954 pol=H sr=27500 input=1 rate=4\n' >"$WORK/held.ini"
  (cd "$PROBE_DIR" && exec $PROBE_COMMAND -d 0 -t 0 $SILENT -o "$(host_path "$WORK/held.ts")" \
    --max-size 500k --max-files 2 --json "$(host_path "$WORK/held.json")" -- $SATELLITE) \
    >"$LOG" 2>&1 </dev/null &
  HELD_PROBE=$!
}

# The reader (hold_file.exe) holds the newest file of the run from the
# moment it says so until $WORK/release exists; HELD_READER is its process,
# HELD the file's name. A file deleted before the reader could open it is
# passed over for the next: the one it holds was not deleted before.
start_held_reader() {
  (cd "$PROBE_DIR" && exec "$WINE" ./hold_file.exe "$(host_path "$WORK/held-*.ts")" \
    "$(host_path "$WORK/release")" 600) >"$WORK/reader.log" 2>&1 </dev/null &
  HELD_READER=$!
  await "$HELD_READER" grep -qs '^holding ' "$WORK/reader.log" ||
    { fail "the reader holds no file: $(cat "$WORK/reader.log")"; return 1; }
  HELD=$(tr -d '\r' <"$WORK/reader.log" | sed -n 's/^holding \(.*\): [0-9]* bytes read$/\1/p')
  [ -n "$HELD" ] || { fail "the reader names no file: $(cat "$WORK/reader.log")"; return 1; }
}

# The newest file of the run on the disk.
newest_held() { (cd "$WORK" && ls -1 held-*.ts 2>/dev/null | tail -1); }

# tried_held: the log tells of a deletion of the held file, refused or
# not, or the file is gone.
# gone_or_newer FILE: the held file is gone, or a file newer than FILE (the
# newest once the reader had let go) was made without deleting it first.
# Both come true at once when the probe got it wrong, not at the wait's end
# (a deletion folded into a line that names another file first aside).
tried_held() { grep -qs "^Event: .* deleted.* ${HELD//./\\.}" "$LOG" || [ ! -e "$WORK/$HELD" ]; }
gone_or_newer() { [ ! -e "$WORK/$HELD" ] || [ "$(newest_held)" != "$1" ]; }

# The steps, each after the handshake before it: the first file; the
# reader holding the newest; the probe refusing to delete it, as an
# event; the reader letting it go; the retry before the next new file
# deleting it; Ctrl-C.
held_steps() {
  await "$HELD_PROBE" compgen -G "$WORK/held-*.ts" >/dev/null || { fail "no first file"; return 1; }
  start_held_reader || return 1
  local refused="^Event: .* not deleted.* ${HELD//./\\.} (Permission denied), tried again before the next new file"
  await "$HELD_PROBE" tried_held && grep -qs "$refused" "$LOG" ||
    { fail "no event of $HELD not deleted"; return 1; }
  : >"$WORK/release"
  wait "$HELD_READER" || { fail "reader: exit $?: $(cat "$WORK/reader.log")"; return 1; }
  local newest
  newest=$(newest_held)
  await "$HELD_PROBE" gone_or_newer "$newest" && [ ! -e "$WORK/$HELD" ] ||
    { fail "$HELD still there after the reader closed it"; return 1; }
  kill -INT "$HELD_PROBE"
  await "$HELD_PROBE" grep -qs '^Result:' "$LOG" || { fail "no result after Ctrl-C"; return 1; }
  wait "$HELD_PROBE"
  STATUS=$?
  tr -d '\r' <"$LOG" >"$LOG.tmp" && mv "$LOG.tmp" "$LOG"
}

# A reader holds a file of the run open without sharing its deletion (as
# a player may): the probe rotates away from it all the same, its deletion
# is refused, told as an event and tried again before each new file, and
# once the reader has let it go the retry deletes it. The run loses
# nothing, and its newest 2 files remain.
scenario_rotation_held_by_a_reader() {
  [ -f "$PROBE_DIR/hold_file.exe" ] || { fail "hold_file.exe not built"; return 1; }
  start_held_probe
  if ! held_steps; then
    : >"$WORK/release"
    kill -KILL "$HELD_PROBE" 2>/dev/null
    return 1
  fi
  check_complete held || return 1
  grep -q "^  Files: *[0-9]* written, [0-9]* deleted (--max-files 2), the newest " "$LOG" ||
    { fail "not every deletion done by the end"; return 1; }
  local left
  left=$(cd "$WORK" && ls -1 held-*.ts)
  python3 - "$HELD" "$WORK/held.json" $left <<'PY' || { fail "not the newest 2 files of the run"; return 1; }
import json, ntpath, sys
held, summary, left = sys.argv[1], json.load(open(sys.argv[2])), sys.argv[3:]
files, started = summary["files"], summary["files_started"]
names = [ntpath.basename(f["name"]) for f in files]
assert summary["exit_status"] == 0 and summary["result"] == "OK", summary["message"]
# The refusal came before the second file after the held one.
assert len(files) == started >= names.index(held) + 3, (held, names)
assert [f["deleted"] for f in files] == [True] * (started - 2) + [False] * 2, files
assert summary["files_deleted"] == started - 2, summary
assert sorted(left) == names[-2:], (left, names)
refused = [e for e in summary["events"] if e["event"] == "file not deleted"]
assert refused and all(e["file"] == held and e["reason"] == "Permission denied" for e in refused), refused
PY
}
