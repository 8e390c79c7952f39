#!/usr/bin/env bash
# One playhead move in the real program (bench/playhead.mjs): under an Xvfb display of its own,
# with a fresh HOME, `runs` times (each run starts the program again).
#
#   bench/playhead.sh [build folder] [runs]     BENCH_MOVES sets the moves per run (200)
#
# Not part of `make test`.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build}
runs=${2:-3}
binary="$(cd "$build_dir" && pwd)/tarvoni"
[[ -x $binary ]] || { echo "no program at $binary: build first" >&2; exit 1; }
work=$(mktemp -d)
xvfb_pid=""
cleanup() {
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
source bench/xvfb.sh
start_xvfb
for ((run = 1; run <= runs; run++)); do
  home="$work/home$run"
  mkdir -p "$home"
  env -u DBUS_SESSION_BUS_ADDRESS -u XDG_DATA_HOME -u XDG_CONFIG_HOME -u XDG_CACHE_HOME HOME="$home" \
    DISPLAY="$display" TARVONI_BINARY="$binary" NO_AT_BRIDGE=1 node bench/playhead.mjs
done
