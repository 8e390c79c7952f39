#!/usr/bin/env bash
# The Edit Workspace's timeline of a long source: the worker's "--source-edit-context" with the
# timeline assets (filmstrip, key frames, waveform) of a generated 60-minute 720p source, timed to
# the first filmstrip tile in its progress file (what the editor shows first), to all tiles, to the
# key frames and to the first peaks there (the editor merges each as it comes) and to its answer
# (wall, and the CPU of the worker with its tools), against one bare decode of the source's sound (the least any waveform needs). Pairs are
# interleaved; prints the minimum and median of each and of the per-pair ratios, and the load.
#
#   bench/edit_timeline.sh [build folder] [pairs] [source video]
#
# Not part of `make test`. The source is generated once into <build>/bench-fixtures/ unless given.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build}
pairs=${2:-3}
worker="$build_dir/bin/worker"
[[ -x $worker ]] || { echo "no worker at $worker: build the 'worker' target first" >&2; exit 1; }

source_video=${3:-}
if [[ -z $source_video ]]; then
  fixtures="$build_dir/bench-fixtures"
  source_video="$fixtures/testsrc-60min-720p.mp4"
  mkdir -p "$fixtures"
  if [[ ! -f $source_video ]]; then
    echo "generating $source_video (once, several minutes) ..." >&2
    ffmpeg -hide_banner -nostdin -v error -y -f lavfi -i "testsrc2=size=1280x720:rate=25" \
      -f lavfi -i "sine=frequency=440:sample_rate=44100" -t 3600 -c:v libx264 -preset ultrafast -g 250 \
      -pix_fmt yuv420p -c:a aac -ac 2 -b:a 96k -movflags +faststart "$source_video.partial.mp4"
    mv "$source_video.partial.mp4" "$source_video"
  fi
fi
source_abs=$(realpath "$source_video")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
now() { date +%s.%N; }
stats() { sort -n | awk '{ a[NR] = $1 } END { printf "min %.2f median %.2f", a[1], a[int((NR + 1) / 2)] }'; }

first_tiles=()
all_tiles=()
keyframes=()
first_peaks=()
answers=()
cpus=()
bares=()
ratios=()
for ((pair = 1; pair <= pairs; pair++)); do
  cache="$work/cache$pair"
  mkdir -p "$cache"
  started=$(now)
  /usr/bin/time -o "$work/cpu" -f "%U %S" "$worker" --source-edit-context "$source_abs" --output-size 1080x1920 \
    --edit-cache-root "$cache" --ffprobe ffprobe --ffmpeg ffmpeg > "$work/answer.json" &
  worker_pid=$!
  first="" tiles="" keys="" peaks=""
  since() { awk -v a="$started" -v b="$(now)" 'BEGIN { print b - a }'; }
  # The pieces as they reach the progress file (polled; the worker writes it atomically).
  while kill -0 "$worker_pid" 2>/dev/null; do
    progress=$(cat "$cache"/*/filmstrip-progress.json 2>/dev/null || true)
    [[ -z $first && $progress == *'.jpg"'* ]] && first=$(since)
    [[ -z $tiles && $progress == *'"complete":true'* ]] && tiles=$(since)
    [[ -z $keys && $progress == *'"keyframes":['* ]] && keys=$(since)
    [[ -z $peaks && $progress == *'"waveform_peaks":'* ]] && peaks=$(since)
    sleep 0.02
  done
  wait "$worker_pid"
  answer=$(awk -v a="$started" -v b="$(now)" 'BEGIN { print b - a }')
  [[ -n $first ]] || first=$answer
  [[ -n $tiles ]] || tiles=$answer
  [[ -n $keys ]] || keys=$answer
  [[ -n $peaks ]] || peaks=$answer
  grep -q '"waveform_available":true' "$work/answer.json" || { echo "no waveform in the answer" >&2; exit 1; }

  started=$(now)
  ffmpeg -hide_banner -nostdin -v error -i "$source_abs" -vn -ac 1 -ar 8000 -f s16le - > /dev/null
  bare=$(awk -v a="$started" -v b="$(now)" 'BEGIN { print b - a }')

  cpus+=("$(awk '{ print $1 + $2 }' "$work/cpu")")
  first_tiles+=("$first")
  all_tiles+=("$tiles")
  keyframes+=("$keys")
  first_peaks+=("$peaks")
  answers+=("$answer")
  bares+=("$bare")
  ratios+=("$(awk -v a="$answer" -v b="$bare" 'BEGIN { print a / b }')")
done
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg); $pairs pairs; source $(basename "$source_abs")"
echo "first filmstrip tile: $(printf '%s\n' "${first_tiles[@]}" | stats) s"
echo "all filmstrip tiles: $(printf '%s\n' "${all_tiles[@]}" | stats) s"
echo "key frames in the progress file: $(printf '%s\n' "${keyframes[@]}" | stats) s"
echo "first peaks in the progress file: $(printf '%s\n' "${first_peaks[@]}" | stats) s"
echo "whole timeline (the worker's answer): $(printf '%s\n' "${answers[@]}" | stats) s"
echo "CPU of the worker and its tools: $(printf '%s\n' "${cpus[@]}" | stats) s"
echo "bare sound decode: $(printf '%s\n' "${bares[@]}" | stats) s"
echo "ratio whole timeline / bare decode per pair: $(printf '%s\n' "${ratios[@]}" | stats)"
