# Sourced by the scripts that keep work between runs on this machine
# (scripts/test, scripts/static-analysis, scripts/wine-for.sh): the one folder
# for all of it, QUORVEL_CACHE, by default ~/.cache/quorvel-tarvioex.
export QUORVEL_CACHE=${QUORVEL_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quorvel-tarvioex}
