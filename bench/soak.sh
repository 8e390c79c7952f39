#!/usr/bin/env bash
# The stress driver (tests/e2e/soak.mjs) against the real program, `runs` times in a row, each run
# `seconds` long, under an Xvfb display of its own and a fresh temporary HOME per run. Prints each
# run's line and then "soak: N runs, N crashed, N failed otherwise". `make soak` runs it once for
# 10 minutes. With SOAK_EDITORS=<count> a run only opens and closes that many Edit Workspace windows.
#   bench/soak.sh [build folder] [seconds] [runs]
set -uo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build}
seconds=${2:-600}
runs=${3:-1}
binary="$(cd "$build_dir" 2>/dev/null && pwd)/tarvoni"
[[ -x "$binary" ]] || { echo "soak: $binary is missing; build first." >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/tarvoni-soak.XXXXXX")
xvfb_pid=
cleanup() {
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

source bench/xvfb.sh
start_xvfb || exit 1

what=("$seconds")
[[ -n "${SOAK_EDITORS:-}" ]] && what=(--editors "$SOAK_EDITORS")
crashed=0
failed=0
for ((run = 1; run <= runs; run++)); do
  home="$work/home-$run"
  mkdir -p "$home"
  timeout -k 5 $((seconds + 180)) env -u DBUS_SESSION_BUS_ADDRESS -u XDG_DATA_HOME -u XDG_CONFIG_HOME -u XDG_CACHE_HOME \
    -u LOCALAPPDATA -u PROGRAMFILES -u XDG_VIDEOS_DIR \
    HOME="$home" DISPLAY="$display" TARVONI_BINARY="$binary" NO_AT_BRIDGE=1 GDK_BACKEND=x11 \
    WEBKIT_DISABLE_COMPOSITING_MODE=1 node tests/e2e/soak.mjs "${what[@]}" >"$work/run-$run.log" 2>&1
  status=$?
  echo "run $run: $(grep -m1 '^soak:' "$work/run-$run.log" || echo "no result (exit status $status)")"
  if ((status != 0)); then
    # A run that ended without the program dying (a wrong answer, a driver error) is a failure,
    # not a crash.
    if grep -q '^soak: FAILED' "$work/run-$run.log"; then failed=$((failed + 1)); else crashed=$((crashed + 1)); fi
    sed -n '2,40p' "$work/run-$run.log" | sed 's/^/  /'
  fi
  rm -rf "$home"
done
echo "soak: $runs runs, $crashed crashed, $failed failed otherwise"
((crashed == 0 && failed == 0))
