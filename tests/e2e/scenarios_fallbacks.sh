# End-to-end runs of the plug-in's fallbacks for drivers of an older
# generation: the probe with libtarvio-older.so in the driver's place (the
# simulator exporting only the mandatory entry points and CheckForDVBEx,
# SetChannelEx, GetSignalStrength and SendDiseqCmd). One run per family of
# entry points, each reading the simulator's call log (TARVIO_SIM_CALLS) to
# see which member the plug-in called.
#
# Natively only: the driver reports no tuner types (CheckForDVBEx), so the
# plug-in cannot read the command line and the tuning values are typed at
# the host's dialog, on a pseudo-terminal. Sourced by scenarios.sh.

E2E_NATIVE_SCENARIOS="$E2E_NATIVE_SCENARIOS older_driver_lists_devices older_driver_starts_the_first_device
older_driver_tunes_with_setchannelex older_driver_signal_from_getsignalstrength
older_driver_raw_diseqc_command"

OLDER_DRIVER=libtarvio-older.so
# 10744 MHz horizontal, 22000 kS/s, LNB 9750 MHz, no tone, at any switch
# input (the older driver has no SendDiSEqC), no stream.
OLDER_ANSWERS="10744
1
22000
9750
0
0
2
0
-1"

# run_older NAME [probe arguments]: a one-second run with the older driver,
# the tuning values typed at the dialog (run_typed, scenarios.sh). CALLS
# holds the driver's calls, one a line.
run_older() {
  local name=$1
  shift
  run_typed "$name" "$OLDER_ANSWERS" --driver "$PROBE_DIR/$OLDER_DRIVER" -t 1 "$@"
  CALLS=$WORK/$name.calls
}

# called ENTRY: the driver's ENTRY was called; not_called ENTRY...: none was.
called() {
  grep -qx "$1" "$CALLS" 2>/dev/null || { fail "the driver's $1 was not called"; return 1; }
}
not_called() {
  local entry
  for entry in "$@"; do
    ! grep -qx "$entry" "$CALLS" 2>/dev/null || { fail "the driver's $entry was called"; return 1; }
  done
}

# The device check goes through CheckForDVBEx: the tuners have names but
# no types, so the command line is not read and the dialog asks.
scenario_older_driver_lists_devices() {
  run_older list_devices -d 0 -- 10744 1 22000 9750 0 0 2 0
  check_complete list_devices || return 1
  called CheckForDVBEx && not_called CheckForDVB || return 1
  grep -q "^Device: *Tarvio Sim DVB-S2 - DVB$" "$LOG" || { fail "no device name"; return 1; }
  grep -q "Frequency (MHz) \[0\]: 10744" "$LOG" || fail "the tuning dialog did not ask"
}

# StartDVB opens the driver's first tuner, whatever device the record names:
# device 2 (a cable tuner with StartDVBEx) tunes the satellite channel.
scenario_older_driver_starts_the_first_device() {
  run_older first_device -d 2
  check_complete first_device || return 1
  called StartDVB
}

# The satellite tune goes to SetChannelEx, the first of the satellite list
# that the driver offers; SetChannel is not called.
scenario_older_driver_tunes_with_setchannelex() {
  run_older setchannelex -d 0 -o "$WORK/setchannelex.ts"
  check_complete setchannelex && check_ffprobe "$WORK/setchannelex.ts" || return 1
  called SetChannelEx && not_called SetChannel || return 1
  grep -q "^Tuned: *10744MHz, H/L, SR: 22000KS$" "$LOG" || fail "tuner line"
}

# The signal line comes from GetSignalStrength; without SignalInfo and
# GetSignalEx there are no RF, SNR and BER figures.
scenario_older_driver_signal_from_getsignalstrength() {
  run_older signal -d 0
  check_complete signal || return 1
  called GetSignalStrength || return 1
  grep -q "^  Signal (last): *strength 65%, quality 48%, locked$" "$LOG" ||
    fail "signal figures not those of GetSignalStrength alone"
}

# A raw command from the host reaches SendDiseqCmd.
scenario_older_driver_raw_diseqc_command() {
  run_older raw_diseqc -d 0 --diseqc E0,10,38,F4
  check_complete raw_diseqc || return 1
  called SendDiseqCmd || return 1
  grep -q "^DiSEqC: *E0 10 38 F4 sent, answer 1$" "$LOG" || fail "no answer to the command"
}
