# End-to-end scenarios of the programmes in a multiplex: the summary and the
# JSON list them by name, one of them is recorded alone, and a channel file
# tunes by name. Sourced by scenarios.sh, whose runners and helpers they use.

# Natively and under wine.
E2E_SCENARIOS="$E2E_SCENARIOS programmes_by_name"
# Natively only: they read the probe's standard output and error directly.
E2E_NATIVE_SCENARIOS="$E2E_NATIVE_SCENARIOS simulator_second_programme channel_file_mistakes"

# Two programmes made by ffmpeg, with service names and providers: "Tarvio
# News" (MPEG-2 video, MPEG audio in English) and "Radio Two" (AC-3 in
# German, declared by its descriptor, and MPEG audio in French).
make_two_programmes() {  # file
  ffmpeg -v error -f lavfi -i testsrc=duration=2:size=160x120:rate=25 \
    -f lavfi -i sine=duration=2 -f lavfi -i sine=frequency=880:duration=2 \
    -f lavfi -i sine=frequency=440:duration=2 \
    -map 0:v -map 1:a -map 2:a -map 3:a -c:v mpeg2video -c:a:0 mp2 -c:a:1 ac3 -c:a:2 mp2 \
    -metadata:s:a:0 language=eng -metadata:s:a:1 language=deu -metadata:s:a:2 language=fra \
    -program "title=Tarvio News:program_num=1:st=0:st=1" \
    -program "title=Radio Two:program_num=2:st=2:st=3" \
    -metadata:p:0 "service_provider=Tarvio Broadcast" -metadata:p:1 "service_provider=Radio Co" \
    -mpegts_flags system_b -f mpegts "$1" </dev/null
}

# What ffprobe finds in a file: one "number name: codecs" line per programme.
ffprobe_programmes() {  # file
  ffprobe -v error -show_programs -show_entries program=program_num:program_tags=service_name \
    -show_entries stream=codec_name -of json "$1" 2>/dev/null | python3 -c '
import json, sys
found = json.load(sys.stdin)
for programme in found.get("programs", []):
    codecs = " ".join(sorted(s["codec_name"] for s in programme["streams"]))
    print("%d %s: %s" % (programme["program_num"], programme["tags"]["service_name"], codecs))
print("streams: " + " ".join(sorted(s["codec_name"] for s in found.get("streams", []))))'
}

# The recording, replayed once through the simulator and tuned by name from
# a channel file: the summary and the JSON list both programmes with their
# names, providers and streams; --service writes the second alone, and
# ffprobe finds only it in the file.
scenario_programmes_by_name() {
  make_two_programmes "$WORK/two.ts" || { fail "ffmpeg made no recording"; return 1; }
  SIM_CONFIG=$WORK/two.ini
  printf '[Tuner]\nType = 2\nChannel = freq=10744 rate=10 loop=0 file=%s\n' \
    "$(host_path "$WORK/two.ts")" >"$SIM_CONFIG"
  printf '; channels of the test\n[Tarvio Mux]\nArguments = %s\nDevice = 0\n' \
    "10744 1 22000 9750 0 0 2 0" >"$WORK/channels.ini"
  run_probe two -t 30 $SILENT --channels "$(host_path "$WORK/channels.ini")" \
    --channel "tarvio mux" --json "$(host_path "$WORK/two.json")" \
    -o "$(host_path "$WORK/radio.ts")" --service "Radio Two"
  unset SIM_CONFIG
  [ "$STATUS" -eq 0 ] || { fail "exit status $STATUS, expected 0"; return 1; }
  grep -q "^Channel: *Tarvio Mux (.*channels.ini): 10744 1 22000 9750 0 0 2 0$" "$LOG" ||
    { fail "no channel line"; return 1; }
  grep -q "^Result:.*end of stream" "$LOG" || { fail "no \"end of stream\""; return 1; }
  local line
  for line in '  Programmes: *2 (bitrates by PCR)' \
    '    Programme 1: "Tarvio News", provider "Tarvio Broadcast", digital television, ' \
    '      0x0100  MPEG-2 video, .* [kM]bit/s' '      0x0101  MPEG-1 audio, eng, .* kbit/s' \
    '    Programme 2 (written): "Radio Two", provider "Radio Co", digital television, ' \
    '    Programme 1: .*, PMT 0x1000, PCR 0x0100, .* [kM]bit/s$' \
    '    Programme 2 .*, PMT 0x1001, PCR 0x0102, .* [kM]bit/s$' \
    '      0x0102  AC-3, deu, .* kbit/s' '      0x0103  MPEG-1 audio, fra, .* kbit/s' \
    '      0x0000  PAT, ' '      0x0011  SDT/BAT, ' \
    '  Tables: .*0 with a bad CRC'; do
    grep -q "^$line" "$LOG" || { fail "summary lacks: $line"; return 1; }
  done
  python3 - "$WORK/two.json" <<'PY' || { fail "the JSON does not list the programmes"; return 1; }
import json, sys
summary = json.load(open(sys.argv[1]))
programmes = summary["programmes"]
named = [(p["number"], p["service_name"], p["provider"], p["pmt_pid"]) for p in programmes]
assert named == [(1, "Tarvio News", "Tarvio Broadcast", 0x1000),
                 (2, "Radio Two", "Radio Co", 0x1001)], named
streams = [[(s["pid"], s["stream_type_name"], s["language"]) for s in p["streams"]]
           for p in programmes]
assert streams == [[(0x100, "MPEG-2 video", None), (0x101, "MPEG-1 audio", "eng")],
                   [(0x102, "AC-3", "deu"), (0x103, "MPEG-1 audio", "fra")]], streams
assert all(p["bitrate_mbps"] > 0 and p["pcr_pid"] is not None for p in programmes), programmes
outside = {p["pid"]: p["name"] for p in summary["pids_outside_programmes"]}
assert outside == {0: "PAT", 0x11: "SDT/BAT"}, outside
assert summary["channel"] == "Tarvio Mux" and summary["programme_written"] == 2, summary
assert summary["tables"]["bad_crc"] == 0 and summary["bitrates_by"] == "PCR", summary["tables"]
PY
  local found
  found=$(ffprobe_programmes "$WORK/radio.ts")
  [ "$found" = "$(printf '2 Radio Two: ac3 mp2\nstreams: ac3 mp2')" ] ||
    { fail "ffprobe found in the recording: $found"; return 1; }
}

# The simulator's own stream on a built-in channel with two programmes:
# --program 2 writes the second alone; a programme it lacks ends with the
# exit status of no data and the numbers it has.
scenario_simulator_second_programme() {
  run_probe second -d 1 -t 1 -o "$WORK/second.ts" --program 2 -- 474000 0 2
  check_complete second || return 1
  grep -q '^    Programme 1: "Sim Terrestrial One", provider "Tarvio Sim", digital radio' "$LOG" &&
    grep -q '^    Programme 2 (written): "Sim Terrestrial Radio"' "$LOG" ||
    { fail "the summary does not name both programmes"; return 1; }
  local found
  found=$(ffprobe_programmes "$WORK/second.ts")
  [ "$found" = "$(printf '2 Sim Terrestrial Radio: mp2\nstreams: mp2')" ] ||
    { fail "ffprobe found in the recording: $found"; return 1; }
  # A live run without an end (-t 0) ends as soon as the PAT is complete
  # and lacks the programme (were it not to, the test's time limit ends it).
  run_probe absent -d 1 -t 0 -o "$WORK/absent.ts" --program 9 -- 474000 0 2
  [ "$STATUS" -eq 6 ] || { fail "absent programme: exit $STATUS, expected 6"; return 1; }
  grep -q "^Ended: *the programme asked for is not in the stream$" "$LOG" ||
    { fail "absent programme: no \"Ended:\" line"; return 1; }
  grep -q "^Result: *FAILED, programme 9 is not in the stream (its PAT lists 1, 2)$" "$LOG" ||
    fail "absent programme: no reason given"
}

# A channel name the file lacks: exit status 2 and the closest names; the
# list of the file's channels.
scenario_channel_file_mistakes() {
  printf '[Sat One]\nArguments = %s\n[Sat Two]\nArguments = 12188 1 27500 10600 1 0 2 2\n' \
    "$SATELLITE" >"$WORK/channels.ini"
  printf '[Terrestrial]\nDevice = 1\nDevise = 2\n' >"$WORK/broken.ini"
  run_probe unknown --channels "$WORK/channels.ini" --channel "Sat Onne"
  [ "$STATUS" -eq 2 ] || { fail "unknown channel: exit $STATUS, expected 2"; return 1; }
  grep -q "^probe: no channel \"Sat Onne\" in .*; the closest: \"Sat One\", \"Sat Two\"$" "$LOG" ||
    { fail "unknown channel: no closest names"; return 1; }
  run_probe listed --channels "$WORK/channels.ini" --list-channels
  [ "$STATUS" -eq 0 ] && grep -q "^  Sat Two *- *- *12188 1 27500 10600 1 0 2 2$" "$LOG" ||
    { fail "--list-channels"; return 1; }
  run_probe broken --channels "$WORK/broken.ini" --channel Terrestrial
  [ "$STATUS" -eq 2 ] && grep -q "^probe: .*broken.ini: line 3: unknown key \"Devise\"" "$LOG" ||
    fail "a malformed channel file"
}
