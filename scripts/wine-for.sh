# Sourced by the wine runners (scripts/run-wine-tests, tests/e2e/run-wine-e2e).
#
# wine_for PROGRAM: chooses the wine loader for a Windows program by the
# machine in its PE header, and exports WINE, WINEARCH and WINE_NAME:
#   i386   -> wine32 (/usr/lib/wine/wine, a 32-bit Linux program: on this
#             machine qemu-i386 runs it, registered with binfmt_misc by
#             scripts/setup-wine32), prefix architecture win32;
#   x86-64 -> wine64 (/usr/lib/wine/wine64), prefix architecture win64.
# Says why and returns 1 for anything else.
wine_for() {
  local program=$1 offset signature machine
  offset=$(od -An -tu4 -j60 -N4 "$program" 2>/dev/null | tr -d ' ')
  [ -n "$offset" ] && signature=$(od -An -c -j"$offset" -N2 "$program" 2>/dev/null | tr -d ' ')
  if [ "${signature:-}" != PE ]; then
    echo "wine_for: $program is not a Windows program" >&2
    return 1
  fi
  machine=$(od -An -tx2 -j$((offset + 4)) -N2 "$program" | tr -d ' ')
  case $machine in
    014c) WINE=/usr/lib/wine/wine WINEARCH=win32 WINE_NAME=wine32 ;;
    8664) WINE=$(command -v wine64 || echo /usr/lib/wine/wine64) WINEARCH=win64 WINE_NAME=wine64 ;;
    *) echo "wine_for: $program is for machine 0x$machine, neither i386 nor x86-64" >&2; return 1 ;;
  esac
  if [ ! -x "$WINE" ]; then
    echo "wine_for: $WINE_NAME ($WINE) is not installed (scripts/install-packages)" >&2
    return 1
  fi
  export WINE WINEARCH WINE_NAME
}
