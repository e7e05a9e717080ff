# Sourced by the wine runners (scripts/run-wine-tests, tests/e2e/run-wine-e2e).
#
# wine_for PROGRAM: chooses the wine loader for a Windows program by the
# machine in its PE header, and exports WINE, WINEARCH and WINE_NAME:
#   i386   -> wine32 (/usr/lib/wine/wine, a 32-bit Linux program: on this
#             machine qemu-i386 runs it, registered with binfmt_misc by
#             scripts/setup-wine32), prefix architecture win32;
#   x86-64 -> wine64 (/usr/lib/wine/wine64), prefix architecture win64.
# Says why and returns 1 for anything else.
#
# wine_prefix: makes $WINEPREFIX, for $WINE and $WINEARCH, unless it exists.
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

# A new prefix takes wineboot 20 to 60 s under qemu, so one made by wineboot
# is kept for each wine and architecture in $QUORVEL_CACHE (by default
# ~/.cache/quorvel-tarvioex), and each new prefix is a copy of it: as new as
# wineboot's own, in a second. Without a kept one, wineboot makes the prefix.
wine_prefix() {
  local cache version template fresh
  [ -f "$WINEPREFIX/system.reg" ] && return 0
  . "$(dirname "${BASH_SOURCE[0]}")/cache-dir.sh"
  cache=$QUORVEL_CACHE
  version=$(timeout 120 "$WINE" --version 2>/dev/null | tr -c 'A-Za-z0-9.\n-' '_')
  template=$cache/wineprefix-$WINEARCH-${version:-unknown}
  if [ ! -f "$template/system.reg" ] && mkdir -p "$cache" &&
     fresh=$(mktemp -d "$cache/wineprefix-new.XXXXXX"); then
    WINEPREFIX=$fresh timeout 300 "$WINE" wineboot --init >/dev/null 2>&1
    WINEPREFIX=$fresh timeout 120 "$(dirname "$WINE")/wineserver" -w 2>/dev/null
    # Kept only whole; another run may have kept one meanwhile.
    if [ ! -f "$fresh/system.reg" ] || ! mv -T "$fresh" "$template" 2>/dev/null; then
      rm -rf "$fresh"
    fi
  fi
  mkdir -p "$WINEPREFIX"
  if [ -f "$template/system.reg" ]; then
    cp -a "$template/." "$WINEPREFIX/"
  else
    timeout 300 "$WINE" wineboot --init >/dev/null 2>&1 || true
  fi
}
