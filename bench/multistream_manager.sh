#!/usr/bin/env bash
# The stand-in manager's cost per watched stream: CPU time (user + system of the manager and
# every tool it ran: yt-dlp stand-in, segmenter, loudness measurements, highlight cuts) per
# minute of watched stream with detection on, for 1, 2 and 4 streams of a generated 720p source
# served by the fake yt-dlp of the tests (as fast as the manager takes it). Also prints the safe
# capacity the compatibility probe reports for this machine.
#
#   bench/multistream_manager.sh [build folder] [source minutes]
#
# Not part of `make test`. The source is generated once into <build>/bench-fixtures/.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build}
minutes=${2:-3}
worker="$(cd "$build_dir" && pwd)/bin/worker"
[[ -x $worker ]] || { echo "no worker at $worker: build the 'worker' target first" >&2; exit 1; }

fixtures="$build_dir/bench-fixtures"
source_ts="$fixtures/live-720p-${minutes}min.ts"
mkdir -p "$fixtures"
if [[ ! -f $source_ts ]]; then
  echo "generating $source_ts (once) ..." >&2
  seconds=$((minutes * 60))
  # A quiet tone with a loud burst of three seconds every 50 s; a key frame every 2 s.
  ffmpeg -hide_banner -nostdin -v error -y \
    -f lavfi -i "testsrc2=size=1280x720:rate=30:duration=$seconds" \
    -f lavfi -i "aevalsrc='(0.01+0.8*lt(mod(t,50),3))*sin(2*PI*440*t)':s=48000:d=$seconds" \
    -shortest -c:v libx264 -preset veryfast -g 60 -pix_fmt yuv420p -c:a aac -f mpegts "$source_ts.partial"
  mv "$source_ts.partial" "$source_ts"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export PATH="$(pwd)/tests/fixtures/fake_live:$PATH" FAKE_LIVE_SOURCE="$(cd "$(dirname "$source_ts")" && pwd)/$(basename "$source_ts")"
export FAKE_LIVE_END=1 FAKE_LIVE_BYTES_PER_SECOND=50000000

probe=$("$worker" --multistream-compatibility --diagnostics-path "$work")
echo "compatibility probe: $probe"
printf '%-8s %-12s %-14s %-16s %-10s\n' streams cpu_seconds wall_seconds cpu_s_per_min candidates

for streams in 1 2 4; do
  run="$work/run$streams"
  mkdir -p "$run"
  events="$run/events.jsonl"
  : >"$events"
  {
    for i in $(seq "$streams"); do
      printf '{"buffer_minutes":5,"clip_length":30,"command":"add","compute_backend":"auto","gpu_index":0,"layout":"auto","manual_layout_map":null,"mode":"auto","optimized":false,"stream_id":"bench%05d","url":"https://www.twitch.tv/bench%d","video_encoder":"auto","vision_backend":"auto"}\n' "$i" "$i"
    done
    while [[ $(grep -c '"stream_inactive"' "$events" || true) -lt $streams ]]; do sleep 0.5; done
    echo '{"command":"shutdown"}'
  } | /usr/bin/time -f '%U %S %e' -o "$run/time" "$worker" --multistream-manager --temp-dir "$run/buffer" \
      --output-dir "$run/out" --ffmpeg ffmpeg >"$events" 2>"$run/stderr"
  read -r user sys wall <"$run/time"
  cpu=$(awk "BEGIN { printf \"%.2f\", $user + $sys }")
  per_minute=$(awk "BEGIN { printf \"%.2f\", ($user + $sys) / ($streams * $minutes) }")
  candidates=$(grep -c '"highlight_candidate"' "$events" || true)
  printf '%-8s %-12s %-14s %-16s %-10s\n' "$streams" "$cpu" "$wall" "$per_minute" "$candidates"
done
