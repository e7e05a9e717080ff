# End-to-end scenarios of the TR 101 290 measurements: the simulator
# injects the fault of each indicator (tools/tarvio-sim/sim_content_faults.h)
# and the probe's JSON must count exactly as many errors of it as the
# simulator's report line says it injected; a clean channel has no error of
# the first or second priority; nor has a constant-rate stream of ffmpeg's
# multiplexer, which errs as its settings make it. Sourced by scenarios.sh.

E2E_SCENARIOS="$E2E_SCENARIOS tr101290_patgap tr101290_faults_together"
E2E_NATIVE_SCENARIOS="$E2E_NATIVE_SCENARIOS tr101290_table tr101290_ffmpeg"

# One fault per row (nosync and ccjump: the checker's findings, counted by
# the monitor too), each on a channel of its own at 4 Mbit/s, captured
# for 4 s: each window ends two seconds before the capture, so that a
# gap's error has come however late the stream runs on a loaded machine:
#   freq       the channel's frequency (MHz), with an LNB of 10600 MHz
#   items      the channel's fault items
#   options    probe options beyond -t 3 (-: none)
#   indicator  the indicator that counts the fault (-: none)
#   word       the simulator's report word for it
#   exit       the probe's exit status
tr101290_table() {
  cat <<'ROWS'
patgap    12200 patgap=0.5+1     --fail-on=p1     PAT_error                         patgaps   1
pmtgap    12250 pmtgap=0.5+1     -                PMT_error                         pmtgaps   0
pidgap    12300 pidgap=0.5+1.5   --pid-timeout=1  PID_error                         pidgaps   0
crc       12350 crc=7            -                CRC_error                         crc       0
pcrgap    12400 pcrgap=0.5+0.5   -                PCR_repetition_error              pcrgaps   0
pcrjump   12450 pcrjump=1        -                PCR_discontinuity_indicator_error pcrjumps  0
pcrjitter 12500 pcrjitter=1000   -                PCR_accuracy_error                pcrjitter 0
ptsgap    12550 ptsgap=0.5+1     -                PTS_error                         ptsgaps   0
scramble  12600 scramble=0x101   -                CAT_error                         scrambled 0
nosync    12700 nosync=997       -                Sync_byte_error                   nosync    1
ccjump    12750 ccjump=50        -                Continuity_count_error            ccjump    1
clean     12650 seed=1           --fail-on=p2     -                                 -         0
ROWS
}

tr101290_config() {  # file
  {
    printf '[Tuner]\nType = 2\n'
    tr101290_table | while read -r name freq items rest; do
      printf 'Channel = freq=%s rate=4 name=%s %s\n' "$freq" "$name" "$items"
    done
  } >"$1"
}

# The JSON's count of the indicator against the simulator's report line;
# on the clean channel every first- and second-priority count is 0.
tr101290_check() {  # json report exit-status expected-exit indicator word
  python3 - "$@" <<'PY'
import json, sys
path, report_path, status, expected, indicator, word = sys.argv[1:7]
summary = json.load(open(path))
line = open(report_path).read().split()
sim = {line[i]: int(line[i + 1]) for i in range(0, len(line) - 1, 2) if line[i + 1].isdigit()}
measured = summary["tr101290"]
problems = []
if int(status) != int(expected):
    problems.append("exit status %s, expected %s" % (status, expected))
if summary["tr101290_clock"] != "PCR":
    problems.append("clock %s, expected PCR" % summary["tr101290_clock"])
if summary["variable_rate"]:
    problems.append("found a variable rate in a constant-rate stream")
if indicator == "-":
    for name, value in measured.items():
        if value["priority"] <= 2 and value["count"] != 0:
            problems.append("%s: %d on a clean channel" % (name, value["count"]))
else:
    if sim[word] == 0:
        problems.append("the simulator injected no " + word)
    if measured[indicator]["count"] != sim[word]:
        problems.append("%s: probe %d, simulator %s %d"
                        % (indicator, measured[indicator]["count"], word, sim[word]))
if problems:
    print("\n".join("  " + p for p in problems))
    sys.exit(1)
PY
}

# The rows side by side, as the fault table runs them.
scenario_tr101290_table() {
  tr101290_config "$WORK/tr101290.ini"
  local name freq items options indicator word expected failed=0
  while read -r name freq items options indicator word expected; do
    [ "$options" = - ] && options=
    probe_beside "$name" "$WORK/tr101290.ini" -d 0 -t 4 -s --json "$WORK/$name.json" $options \
      -- "$freq" 1 27500 10600 1 0 2 1
  done < <(tr101290_table)
  wait
  while read -r name freq items options indicator word expected; do
    tr101290_check "$WORK/$name.json" "$WORK/$name.report" "$(cat "$WORK/$name.status")" \
      "$expected" "$indicator" "$word" ||
      { fail "$name: the probe did not measure what was injected"; failed=1; }
  done < <(tr101290_table)
  grep -q "^Result:    FAILED, TR 101 290: PAT_error 1$" "$WORK/patgap.log" ||
    { fail "patgap: no \"FAILED, TR 101 290: PAT_error 1\""; failed=1; }
  grep -Eq "^Event: +[0-9.]+ s  [0-9]{2}:[0-9]{2}:[0-9]{2}  TR 101 290 PAT_error \(first priority\)$" \
    "$WORK/patgap.log" || { fail "patgap: no event line with its time of day"; failed=1; }
  grep -q "^  TR 101 290:        no errors of any priority (on the PCR clock)$" "$WORK/clean.log" ||
    { fail "clean: no \"no errors\" line"; failed=1; }
  [ $failed -eq 0 ]
}

# Every content fault of the simulator in three probe runs side by side,
# cheap enough for wine: faults that do not disturb each other share a
# channel (the first programme's tables, CRCs, PTS and PCR jitter; the
# second programme's audio scrambled), the PCR's short pause and its jump
# a second, and the stream that stops, carrying the PCR and the PTS, a
# third. Every first- and second-priority count must be the sum of the
# simulator's report words the row gives it, and 0 where it gives none.
#   name freq items  indicator=word[+word],...
tr101290_together_table() {
  cat <<'ROWS'
tables 12200 name2=Second patgap=0.5+1 pmtgap=0.7+1 crc=7 ptsgap=0.5+1 pcrjitter=1000 scramble=0x201 PAT_error=patgaps,PMT_error=pmtgaps,CRC_error=crc,PTS_error=ptsgaps,PCR_accuracy_error=pcrjitter,CAT_error=scrambled
pcr    12250 pcrgap=0.5+0.05 pcrjump=1.5 PCR_repetition_error=pcrgaps,PCR_discontinuity_indicator_error=pcrjumps
stream 12300 pidgap=0.5+1.5 PID_error=pidgaps,PCR_repetition_error=pidgaps,PCR_discontinuity_indicator_error=pidgaps,PTS_error=pidgaps
ROWS
}

tr101290_together_check() {  # json report exit-status expected
  python3 - "$@" <<'PY'
import json, sys
path, report_path, status, expected = sys.argv[1:5]
summary = json.load(open(path))
line = open(report_path).read().split()
sim = {line[i]: int(line[i + 1]) for i in range(0, len(line) - 1, 2) if line[i + 1].isdigit()}
sums = dict(pair.split("=") for pair in expected.split(","))
problems = []
if int(status) != 0:
    problems.append("exit status %s, expected 0" % status)
if summary["tr101290_clock"] != "PCR":
    problems.append("clock %s, expected PCR" % summary["tr101290_clock"])
if summary["variable_rate"]:
    problems.append("found a variable rate in a constant-rate stream")
for words in sums.values():
    problems += ["the simulator injected no " + w for w in words.split("+") if sim[w] == 0]
for name, value in summary["tr101290"].items():
    words = sums.get(name, "")
    want = sum(sim[w] for w in words.split("+")) if words else 0
    if value["priority"] <= 2 and value["count"] != want:
        problems.append("%s: probe %d, simulator %s %d"
                        % (name, value["count"], words or "(none)", want))
if problems:
    print("\n".join("  " + p for p in problems))
    sys.exit(1)
PY
}

scenario_tr101290_faults_together() {
  local name freq items failed=0
  {
    printf '[Tuner]\nType = 2\n'
    tr101290_together_table | while read -r name freq items; do
      printf 'Channel = freq=%s rate=4 name=%s %s\n' "$freq" "$name" "${items% *}"
    done
  } >"$WORK/together.ini"
  while read -r name freq items; do
    probe_beside "$name" "$WORK/together.ini" -d 0 -t 4 $SILENT --pid-timeout 1 \
      --json "$(host_path "$WORK/$name.json")" -- "$freq" 1 27500 10600 1 0 2 1
  done < <(tr101290_together_table)
  wait
  while read -r name freq items; do
    LOG=$WORK/$name.log
    tr -d '\r' <"$LOG" >"$LOG.tmp" && mv "$LOG.tmp" "$LOG"
    tr101290_together_check "$WORK/$name.json" "$WORK/$name.report" "$(cat "$WORK/$name.status")" \
      "${items##* }" || { fail "$name: the probe did not measure what was injected"; failed=1; }
  done < <(tr101290_together_table)
  LOG=
  [ $failed -eq 0 ]
}

# One row through the runner, so that it also runs under wine.
scenario_tr101290_patgap() {
  SIM_CONFIG=$WORK/patgap.ini
  printf '[Tuner]\nType = 2\nChannel = freq=12200 rate=4 patgap=0.5+1\n' >"$SIM_CONFIG"
  run_probe patgap -d 0 -t 4 $SILENT --fail-on p1 --json "$(host_path "$WORK/patgap.json")" \
    -- 12200 1 27500 10600 1 0 2 1
  tr101290_check "$WORK/patgap.json" "$WORK/patgap.report" "$STATUS" 1 PAT_error patgaps ||
    fail "the probe did not measure the PAT gap the simulator made"
}

# A real multiplexer's streams: ffmpeg encodes 4 s of H.264 and AAC once
# (bit-exact, so the same bytes on every run) and multiplexes them at a
# constant 600 kbit/s, as a broadcaster would, and then with the tables or
# the PCRs sent too rarely, or at the rate the content makes (no
# -muxrate: variable); the simulator plays each file once at the pace of its
# PCRs. Rows:
#   name     the file and the channel's name
#   freq     the channel's frequency (MHz)
#   options  the mpegts muxer's options (-: none; vbr: no constant rate)
#   fired    the indicators the muxer's setting must make fire (-: none;
#            pcrs: the counts the file's own PCRs call for, worked out by
#            tr101290_pcrs.py)
#   period   that setting's interval (s): each interval of it is one error
tr101290_ffmpeg_table() {
  cat <<'ROWS'
compliant 11800 -               -                    -
patperiod 11850 -pat_period=1   PAT_error,PMT_error  1
pcrperiod 11900 -pcr_period=60  PCR_repetition_error 0.060
pcr100    11950 -pcr_period=100 pcrs                 -
vbr       12000 vbr             pcrs                 -
ROWS
}

# The counts per second of stream, the stream's length taken from its
# bytes at the rate of its PCRs: an interval of the setting is between its
# period and 20 % more (the muxer sends the table or PCR at the first
# packet after the period), so the count is between length / (1.2 period)
# and length / period, give or take the intervals cut by the ends. Every
# other first- and second-priority indicator stays at 0.
tr101290_ffmpeg_check() {  # json fired period
  python3 - "$@" <<'PY'
import json, sys
path, fired, period = sys.argv[1:4]
summary = json.load(open(path))
fired = [] if fired == "-" else fired.split(",")
seconds = summary["bytes"] * 8 / (summary["pcr_bitrate_mbps"] * 1e6)
problems = []
if summary["tr101290_clock"] != "PCR":
    problems.append("clock %s, expected PCR" % summary["tr101290_clock"])
if summary["variable_rate"]:
    problems.append("found a variable rate in a constant-rate stream")
for name, value in summary["tr101290"].items():
    count = value["count"]
    if name in fired:
        low = seconds / (1.2 * float(period)) - 1
        high = seconds / float(period) + 1
        if not low <= count <= high:
            problems.append("%s: %d in %.2f s (%.1f a second), expected %.1f to %.1f"
                            % (name, count, seconds, count / seconds, low, high))
    elif value["priority"] <= 2 and count != 0:
        problems.append("%s: %d, expected 0" % (name, count))
if problems:
    print("\n".join("  " + p for p in problems))
    sys.exit(1)
PY
}

scenario_tr101290_ffmpeg() {
  ffmpeg -v error -f lavfi -i testsrc2=duration=4:size=160x120:rate=25 \
    -f lavfi -i sine=duration=4:sample_rate=48000 -c:v libx264 -preset ultrafast -threads 1 \
    -b:v 300k -maxrate 300k -bufsize 300k -c:a aac -b:a 64k -fflags +bitexact -flags +bitexact \
    "$WORK/encoded.nut" </dev/null || { fail "ffmpeg encoded nothing"; return 1; }
  local name freq options fired period failed=0
  printf '[Tuner]\nType = 2\n' >"$WORK/ffmpeg.ini"
  while read -r name freq options fired period; do
    case $options in
      -) options="-muxrate 600000" ;;
      vbr) options= ;;
      *) options="-muxrate 600000 ${options//=/ }" ;;
    esac
    # shellcheck disable=SC2086  # the muxer's options, word by word
    ffmpeg -v error -i "$WORK/encoded.nut" -c copy -fflags +bitexact -f mpegts $options \
      "$WORK/$name.ts" </dev/null || { fail "$name: ffmpeg made no stream"; return 1; }
    printf 'Channel = freq=%s rate=pcr loop=0 name=%s file=%s\n' "$freq" "$name" "$WORK/$name.ts" \
      >>"$WORK/ffmpeg.ini"
  done < <(tr101290_ffmpeg_table)
  while read -r name freq options fired period; do
    probe_beside "$name" "$WORK/ffmpeg.ini" -d 0 -t 30 -s --json "$WORK/$name.json" \
      -- "$freq" 1 27500 10600 1 0 2 1
  done < <(tr101290_ffmpeg_table)
  wait
  while read -r name freq options fired period; do
    grep -q "^Result:    OK, end of stream$" "$WORK/$name.log" ||
      { fail "$name: not played to its end: $(grep "^Result:" "$WORK/$name.log")"; failed=1; }
    if [ "$fired" = pcrs ]; then
      python3 "$E2E_SCRIPTS_DIR/tr101290_pcrs.py" "$WORK/$name.ts" "$WORK/$name.json"
    else
      tr101290_ffmpeg_check "$WORK/$name.json" "$fired" "$period"
    fi || { fail "$name: the probe's TR 101 290 counts are not those of ffmpeg's stream"; failed=1; }
  done < <(tr101290_ffmpeg_table)
  [ $failed -eq 0 ]
}
