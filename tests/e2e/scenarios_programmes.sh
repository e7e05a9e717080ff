# End-to-end scenarios of the programmes in a multiplex: the summary and the
# JSON list them by name, one of them is recorded alone, and a channel file
# tunes by name. Sourced by scenarios.sh, whose runners and helpers they use.

# Natively and under wine.
E2E_SCENARIOS="$E2E_SCENARIOS programmes_by_name pcr_on_its_own_pid pat_drops_a_programme"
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

# Many broadcasts carry a programme's PCR on a PID of its own: this copy of
# a recording moves the PCRs of the PID that carries them for the PMT on
# pmt_pid into packets of pcr_pid (adaptation field only), and the PMT names
# pcr_pid. No elementary stream carries a PCR any more.
move_pcr() {  # source target pmt_pid pcr_pid
  python3 - "$@" <<'PY'
import sys
def crc32(data):  # CRC-32/MPEG-2
    crc = 0xFFFFFFFF
    for byte in data:
        crc ^= byte << 24
        for _ in range(8):
            crc = ((crc << 1) ^ 0x04C11DB7 if crc & 0x80000000 else crc << 1) & 0xFFFFFFFF
    return crc
source, target, pmt_pid, pcr_pid = sys.argv[1], sys.argv[2], int(sys.argv[3], 0), int(sys.argv[4], 0)
data = open(source, "rb").read()
out, old_pcr_pid = bytearray(), None
for at in range(0, len(data), 188):
    packet = bytearray(data[at:at + 188])
    pid = (packet[1] & 0x1F) << 8 | packet[2]
    payload = 4 + (1 + packet[4] if packet[3] & 0x20 else 0)
    if pid == pmt_pid and packet[1] & 0x40:
        start = payload + 1 + packet[payload]  # the pointer field
        end = start + 3 + ((packet[start + 1] & 0x0F) << 8 | packet[start + 2])
        old_pcr_pid = (packet[start + 8] & 0x1F) << 8 | packet[start + 9]
        packet[start + 8:start + 10] = (0xE000 | pcr_pid).to_bytes(2, "big")
        packet[end - 4:end] = crc32(packet[start:end - 4]).to_bytes(4, "big")
    elif pid == old_pcr_pid and packet[3] & 0x20 and packet[4] >= 7 and packet[5] & 0x10:
        assert packet[5] & 0x0F == 0, "fields after the PCR"
        out += bytes([0x47, pcr_pid >> 8, pcr_pid & 0xFF, 0x20, 183, 0x10]) + packet[6:12]
        out += b"\xff" * 176
        packet[5] &= 0xEF
        packet[6:12] = b"\xff" * 6
    out += packet
open(target, "wb").write(out)
PY
}

# --program 1 of two, whose PCR travels on PID 0x0190 of its own: the
# recording holds that PID too, and ffprobe reads its clock (the raw reader
# times the packets by the PCR and fails without one).
scenario_pcr_on_its_own_pid() {
  make_two_programmes "$WORK/two.ts" && move_pcr "$WORK/two.ts" "$WORK/pcr.ts" 0x1000 0x0190 ||
    { fail "no recording with a PCR PID of its own"; return 1; }
  SIM_CONFIG=$WORK/pcr.ini
  printf '[Tuner]\nType = 2\nChannel = freq=10744 rate=10 loop=0 file=%s\n' \
    "$(host_path "$WORK/pcr.ts")" >"$SIM_CONFIG"
  run_probe pcr -d 0 -t 30 $SILENT -o "$(host_path "$WORK/one.ts")" --program 1 \
    -- 10744 1 22000 9750 0 0 2 0
  unset SIM_CONFIG
  [ "$STATUS" -eq 0 ] || { fail "exit status $STATUS, expected 0"; return 1; }
  grep -q '^    Programme 1 (written): .*, PMT 0x1000, PCR 0x0190, ' "$LOG" ||
    { fail "the summary does not name PCR PID 0x0190"; return 1; }
  local found clock
  found=$(ffprobe_programmes "$WORK/one.ts")
  [ "$found" = "$(printf '1 Tarvio News: mp2 mpeg2video\nstreams: mp2 mpeg2video')" ] ||
    { fail "ffprobe found in the recording: $found"; return 1; }
  clock=$(ffprobe -v error -f mpegtsraw -show_entries format=start_time -of csv=p=0 \
    "$WORK/one.ts" 2>&1)
  [[ "$clock" =~ ^-?[0-9]+\.[0-9]+$ ]] || { fail "ffprobe finds no PCR: $clock"; return 1; }
  found=$(ffprobe -v error -show_entries program=pcr_pid -of default=nw=1:nk=1 "$WORK/one.ts")
  [ "$found" = 400 ] || { fail "ffprobe's PCR PID: $found, expected 400"; return 1; }
}

# A multiplex of two programmes whose PAT (version 17) is followed by one of
# version 1 that lists programme 1 alone: the summary and the JSON list
# programme 1 alone. Where the two recordings join, the counters jump: the
# stream is judged damaged, which is not what this looks at.
scenario_pat_drops_a_programme() {
  ffmpeg -v error -f lavfi -i sine=duration=1 -f lavfi -i sine=frequency=880:duration=1 \
    -map 0:a -map 1:a -c:a mp2 -program title=One:program_num=1:st=0 \
    -program title=Two:program_num=2:st=1 -tables_version 17 -f mpegts "$WORK/both.ts" \
    </dev/null &&
    ffmpeg -v error -f lavfi -i sine=duration=1 -c:a mp2 -program title=One:program_num=1:st=0 \
      -tables_version 1 -f mpegts "$WORK/first.ts" </dev/null ||
    { fail "ffmpeg made no recording"; return 1; }
  cat "$WORK/both.ts" "$WORK/first.ts" >"$WORK/dropped.ts"
  SIM_CONFIG=$WORK/dropped.ini
  printf '[Tuner]\nType = 2\nChannel = freq=10744 rate=10 loop=0 file=%s\n' \
    "$(host_path "$WORK/dropped.ts")" >"$SIM_CONFIG"
  run_probe dropped -d 0 -t 30 $SILENT --json "$(host_path "$WORK/dropped.json")" \
    -- 10744 1 22000 9750 0 0 2 0
  unset SIM_CONFIG
  grep -q "^Result:.*end of stream" "$LOG" || { fail "no \"end of stream\""; return 1; }
  grep -q '^  Programmes: *1 ' "$LOG" && grep -q '^    Programme 1: "One"' "$LOG" ||
    { fail "the summary does not list programme 1 alone"; return 1; }
  ! grep -q '^    Programme 2' "$LOG" || { fail "the summary lists programme 2"; return 1; }
  python3 - "$WORK/dropped.json" <<'PY' || { fail "the JSON does not list programme 1 alone"; return 1; }
import json, sys
numbers = [p["number"] for p in json.load(open(sys.argv[1]))["programmes"]]
assert numbers == [1], numbers
PY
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
