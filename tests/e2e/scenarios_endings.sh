# End-to-end scenarios of the ways a capture run ends: signals sent
# directly or through timeout(1), a second signal during a slow stop, a
# report or a stream whose reader goes away, a file that cannot grow, files
# that cannot be created, and the status line on a terminal. Sourced by
# scenarios.sh; the runner's definitions are described there.
#
# No step waits for a time that is merely long enough: each signal goes out
# once the probe has shown what must come first (a status line, the
# "Stopped:" line), and the stop that a second signal must interrupt is
# slowed down by the simulator (stopdelay) far beyond the wait before it.
# PROBE_COMMAND: how to run the probe from PROBE_DIR as a program of its
# own (default ./probe; the wine runner sets it). Under wine: the rows of
# the table that Windows has (a console's Ctrl-C, pipes), the file errors,
# and the console of the status line test.

E2E_SCENARIOS="$E2E_SCENARIOS file_errors"
E2E_NATIVE_SCENARIOS="$E2E_NATIVE_SCENARIOS run_endings status_line_on_a_terminal"
E2E_WINE_SCENARIOS="$E2E_WINE_SCENARIOS run_endings status_line_on_a_terminal"

# Two channels of 10 Mbit/s: the second's stop takes 20 s once it has begun.
ENDINGS_TUNING="11954 1 27500 10600 1 0 2 1"
ENDINGS_SLOW_TUNING="10744 1 22000 9750 0 0 2 0"
endings_config() {  # file
  printf '[Tuner]\nType = 2\nChannel = %s\nChannel = %s\n' \
    'freq=11954 pol=H sr=27500 input=1 rate=10' \
    'freq=10744 pol=H sr=22000 rate=10 stopdelay=20' >"$1"
}

# The ways a run ends, one per row:
#   on      all: natively and under wine (where SIGINT is the console's
#           CTRL_C_EVENT); posix: natively only
#   launch  direct: the probe alone; timeout: under `timeout --preserve-status
#           600` (default signal TERM); timeout-int: the same with -s INT;
#           timeout-fg: `timeout --foreground` in a process group of its own,
#           whose signals go to the whole group, as Ctrl-C on a terminal does
#           (timeout relays each to the probe once more);
#           report-gone: its report into a pipe whose reader goes away after
#           the first status line; stream-head: -o - piped into `head -c
#           100000`; size-limit: a file-size limit of 1 MiB (ulimit -f), as
#           a full disk; its signal (SIGXFSZ) would end a program that does
#           not ignore it
#   send    what is sent once the probe is capturing (report-gone: once it
#           has found its report gone): a signal to the probe (direct), to
#           timeout (ALRM is timeout's own timer running out) or to the
#           group (timeout-fg); SIG+SIG: the second once the stop is under
#           way, on the channel whose stop is slow; -: nothing
#   exit    the probe's exit status
#   result  the start of the result in the JSON summary; -: no summary
#   file    whole: whole packets, every byte the driver sent and the summary
#           counts; packets: whole packets only; -: no file
endings_table() {
  cat <<'ROWS'
interrupt       all    direct       INT       0    OK, stopped                       whole
terminate       posix  direct       TERM      0    OK, stopped                       whole
hang_up         posix  direct       HUP       0    OK, stopped                       whole
relayed         posix  timeout      INT       0    OK, stopped                       whole
expired         posix  timeout      ALRM      0    OK, stopped                       whole
expired_int     posix  timeout-int  ALRM      0    OK, stopped                       whole
second_ctrl_c   all    direct       INT+INT   130  -                                 packets
terminal        posix  timeout-fg   INT       0    OK, stopped                       whole
second_terminal posix  timeout-fg   INT+INT   130  -                                 packets
report_closed   all    report-gone  INT       0    OK, stopped                       whole
reader_closed   all    stream-head  -         0    OK, the reader closed the output  -
disk_full       posix  size-limit   -         7    FAILED, the output file was not   packets
ROWS
}

# wait_for PATTERN FILE: until a line of FILE matches (at most 2 minutes).
wait_for() {
  local tries=0
  until grep -q "$1" "$2" 2>/dev/null; do
    [ $tries -lt 1200 ] || return 1
    sleep 0.1
    tries=$((tries + 1))
  done
}

# start_ending NAME LAUNCH TUNING: the probe in the background as LAUNCH
# says; PROBE_PID is the process that signals go to.
start_ending() {
  local name=$1 launch=$2 tuning=$3
  local args=(-d 0 -t 0 -o "$(host_path "$WORK/$name.ts")" --json "$(host_path "$WORK/$name.json")"
    $SILENT -- $tuning)
  local probe=(${PROBE_COMMAND:-./probe})
  LOG=$WORK/$name.log
  export TARVIO_SIM_REPORT TARVIO_SIM_CONFIG
  TARVIO_SIM_REPORT=$(host_path "$WORK/$name.report")
  TARVIO_SIM_CONFIG=$(host_path "$WORK/endings.ini")
  [ "$launch" = report-gone ] && mkfifo "$WORK/$name.fifo"
  cd "$PROBE_DIR" || return 1
  case $launch in
    direct) exec "${probe[@]}" "${args[@]}" >"$LOG" 2>&1 ;;
    timeout) exec timeout --preserve-status 600 "${probe[@]}" "${args[@]}" >"$LOG" 2>&1 ;;
    timeout-int) exec timeout --preserve-status -s INT 600 "${probe[@]}" "${args[@]}" >"$LOG" 2>&1 ;;
    # Not a group leader here, setsid starts the group without a new process.
    timeout-fg) exec setsid timeout --preserve-status --foreground 600 "${probe[@]}" "${args[@]}" \
      >"$LOG" 2>&1 ;;
    report-gone) exec "${probe[@]}" "${args[@]}" >"$WORK/$name.fifo" 2>"$LOG.stderr" ;;
    stream-head)
      args[5]=-
      { "${probe[@]}" "${args[@]}" 2>"$LOG"; echo $? >"$WORK/$name.status"; } |
        head -c 100000 >/dev/null ;;
    # The limit's signal (SIGXFSZ) is left as it is: the probe ignores it.
    size-limit)
      ulimit -f 1024
      exec "${probe[@]}" "${args[@]}" >"$LOG" 2>&1 ;;
  esac </dev/null &
  PROBE_PID=$!
  cd - >/dev/null
}

# The report's reader takes the lines up to the first status line, then
# goes; the probe finds out at its next line.
lose_the_report() {  # name
  local reader line
  exec {reader}<"$WORK/$1.fifo"
  while IFS= read -r -u $reader line; do
    printf '%s\n' "$line" >>"$LOG"
    case $line in *bit/s*) break ;; esac
  done
  exec {reader}<&-
  wait_for "^probe: the report cannot be written any more" "$LOG.stderr"
}

# One row: start, send, wait, then check what the run left.
run_ending() {
  local name=$1 launch=$2 send=$3 exit=$4 result=$5 file=$6 tuning=$ENDINGS_TUNING
  [ "$send" = "${send%+*}" ] || tuning=$ENDINGS_SLOW_TUNING
  start_ending "$name" "$launch" "$tuning"
  if [ "$launch" = report-gone ]; then
    lose_the_report "$name" || { fail "$name: no note of the lost report"; kill -KILL $PROBE_PID; return 1; }
  elif [ "$send" != - ]; then
    wait_for ' s .*bit/s' "$LOG" || { fail "$name: no status line"; kill -KILL $PROBE_PID; return 1; }
  fi
  local target=$PROBE_PID
  [ "$launch" = timeout-fg ] && target=-$PROBE_PID
  [ "$send" = - ] || kill -"${send%+*}" -- $target
  if [ "$send" != "${send%+*}" ]; then
    # Later than a copy of the first signal could come (half a second), long
    # before the slowed stop is over (20 s).
    wait_for '^Stopped:' "$LOG" || { fail "$name: the stop did not begin"; return 1; }
    sleep 0.6
    kill -"${send#*+}" -- $target
  fi
  wait $PROBE_PID
  STATUS=$?
  [ -f "$WORK/$name.status" ] && STATUS=$(cat "$WORK/$name.status")
  [ "$STATUS" -eq "$exit" ] || { fail "$name: exit $STATUS, expected $exit"; return 1; }
  check_ending "$name" "$result" "$file"
}

check_ending() {  # name result file
  local name=$1 result=$2 file=$3 bytes=
  if [ "$result" = - ]; then
    ! grep -q "^Summary" "$LOG" || { fail "$name: a summary after the second signal"; return 1; }
    # No JSON file, not even an empty one; natively not its temporary
    # either (Windows cannot remove a file still open).
    [ ! -e "$WORK/$name.json" ] || { fail "$name: a JSON file after the second signal"; return 1; }
    [ -n "$SILENT" ] || [ ! -e "$WORK/$name.json.tmp" ] ||
      { fail "$name: the JSON's temporary file left behind"; return 1; }
  else
    bytes=$(python3 - "$WORK/$name.json" "$result" <<'PY'
import json, sys
summary = json.load(open(sys.argv[1]))
assert summary["message"].startswith(sys.argv[2]), summary["message"]
print(summary["bytes"])
PY
    ) || { fail "$name: the JSON summary does not say \"$result\""; return 1; }
  fi
  [ "$file" = - ] && return 0
  check_whole_packets "$WORK/$name.ts" || return 1
  [ "$file" = whole ] || return 0
  [ "$(stat -c %s "$WORK/$name.ts")" = "$bytes" ] ||
    { fail "$name: the file is not the summary's $bytes bytes"; return 1; }
  # Every byte the driver sent is in the file: the plug-in was stopped
  # before the output was closed.
  local sent
  sent=$(awk '{ for (i = 1; i < NF; ++i) if ($i == "bytes") total += $(i + 1) } END { print total + 0 }' \
    "$WORK/$name.report")
  [ "$sent" = "$bytes" ] || fail "$name: the driver sent $sent bytes, the file holds $bytes"
}

scenario_run_endings() {
  endings_config "$WORK/endings.ini"
  local name on launch send exit rest result file failed=0
  while read -r name on launch send exit rest; do
    [ "$on" = all ] || [ -z "$SILENT" ] || continue
    file=${rest##* }
    result=${rest% *}
    result=${result%"${result##*[! ]}"}
    run_ending "$name" "$launch" "$send" "$exit" "$result" "$file" || failed=1
  done < <(endings_table)
  [ $failed -eq 0 ] || return 1
  [ -n "$SILENT" ] && return 0
  LOG=$WORK/disk_full.log
  grep -q "^Result: *FAILED, the output file was not written completely: File too large, [1-9][0-9]* bytes of the stream not written$" \
    "$LOG" || fail "disk_full: the result does not give the system's reason and the bytes not written"
}

# Files that cannot be created: each message gives the system's reason.
# Windows refuses to open a folder as a file with "Permission denied".
scenario_file_errors() {
  local folder_reason="Is a directory" name option message reason failed=0
  [ -n "$SILENT" ] && folder_reason="Permission denied"
  mkdir -p "$WORK/folder"
  while read -r name option message reason; do
    local target=$WORK/missing/$name
    [ "$reason" = folder ] && target=$WORK/folder
    [ "$reason" = folder ] && reason=$folder_reason
    message=${message//_/ }
    run_probe "$name" -d 0 -t 1 $SILENT "$option" "$(host_path "$target")" -- $ENDINGS_TUNING
    if [ "$STATUS" -ne 7 ] || ! grep -q "^probe: cannot create the $message .*: $reason$" "$LOG"; then
      fail "$name: exit $STATUS, expected 7 and \"cannot create the $message ...: $reason\""
      failed=1
    fi
  done <<ROWS
output.ts  -o      output_file  No such file or directory
output_dir -o      output_file  folder
run.json   --json  JSON_file    No such file or directory
plot_dir   --plot  plot_file    folder
ROWS
  [ $failed -eq 0 ]
}

# on_terminal COLUMNS OUT [probe arguments]: the probe on a pseudo-terminal
# COLUMNS wide; OUT gets all it wrote there (carriage returns kept), then
# "exit N". TERMINAL_INPUT, if set, is typed on the terminal at once. Under
# wine the probe has a console of wine's own on the terminal, whose cursor
# moves are turned back into blanks here.
on_terminal() {
  local columns=$1 out=$2
  shift 2
  "$E2E_SCRIPTS_DIR/on-terminal" --columns "$columns" \
    --folder "$PROBE_DIR" --input "${TERMINAL_INPUT:-}" --keep-returns ${PROBE_COMMAND:-./probe} "$@" \
    >"$out" 2>&1
}

# On an 80-column terminal each status line, rewritten in place, fits in
# 79 columns, and keeps the lock state; -o - is refused there. (The other
# lines are written once, and a terminal may wrap them.)
scenario_status_line_on_a_terminal() {
  LOG=$WORK/terminal.log
  unset TARVIO_SIM_CONFIG TARVIO_SIM_REPORT
  on_terminal 80 "$LOG" -d 0 -t 2 $SILENT -- $ENDINGS_TUNING
  grep -q "^exit 0$" "$LOG" || { fail "exit status not 0"; return 1; }
  python3 - "$LOG" <<'PY' || { fail "a line does not fit in 79 columns"; return 1; }
import re, sys
text = open(sys.argv[1], newline="").read()
pieces = re.split(r"\r\n|\r|\n", text)
# Status lines begin with the elapsed time; the summary's lines with a label
# or a PID.
status = [p for p in pieces if "bit/s" in p and re.match(r" *[0-9]+\.[0-9] s ", p)]
assert len(status) == 2 and all("locked" in p for p in status), status
long = [p for p in status if len(p) > 79]
assert not long, long
PY
  LOG=$WORK/terminal_stream.log
  on_terminal 80 "$LOG" -d 0 -t 1 $SILENT -o - -- $ENDINGS_TUNING
  grep -q "^exit 2$" "$LOG" || { fail "-o - to a terminal: exit status not 2"; return 1; }
  grep -q "^probe: -o - writes the binary stream to standard output, which is a terminal" "$LOG" ||
    fail "-o - to a terminal: no word why"
}
