#!/usr/bin/env bash
# The Edit Workspace's timeline of a long source: the worker's "--source-edit-context" with the
# timeline assets (filmstrip, key frames, waveform) of a generated 60-minute 720p source (or one given), timed to
# the first filmstrip tile in its progress file (what the editor shows first), to all tiles, to the
# key frames and to the first peaks there (the editor merges each as it comes) and to its answer
# (wall, and the CPU of the worker with its tools). Each pair sets it against another worker given
# as the fourth argument (the same spans, timed the same way: the program before a change), or
# without one against one bare decode of the source's sound (the least any waveform needs). The two
# sides of a pair run in turn, which one first alternating; prints the minimum and median of each
# figure and of the per-pair ratios, and the load average.
#
#   bench/edit_timeline.sh [build folder] [pairs] [source video] [other worker]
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
    echo "generating $source_video (once) ..." >&2
    # Ten seconds of a test picture and tone, joined 360 times by stream copy: an hour's index
    # (90,000 frames, a key frame every 10 s) at a size a screen recording would have.
    ffmpeg -hide_banner -nostdin -v error -y -f lavfi -i "testsrc2=size=1280x720:rate=25" \
      -f lavfi -i "sine=frequency=440:sample_rate=44100" -t 10 -c:v libx264 -preset veryfast -crf 28 -g 250 \
      -pix_fmt yuv420p -c:a aac -ac 2 -b:a 96k "$source_video.piece.mp4"
    for _ in $(seq 360); do echo "file '$(realpath "$source_video.piece.mp4")'"; done >"$source_video.list"
    ffmpeg -hide_banner -nostdin -v error -y -f concat -safe 0 -i "$source_video.list" -c copy -movflags +faststart \
      "$source_video.partial.mp4"
    rm -f "$source_video.piece.mp4" "$source_video.list"
    mv "$source_video.partial.mp4" "$source_video"
  fi
fi
source_abs=$(realpath "$source_video")
other=${4:-}
[[ -z $other || -x $other ]] || { echo "no worker at $other" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
now() { date +%s.%N; }
stats() { sort -n | awk '{ a[NR] = $1 } END { printf "min %.2f median %.2f", a[1], a[int((NR + 1) / 2)] }'; }

# One run of a worker's timeline: "<first tile> <all tiles> <key frames> <first peaks> <answer> <CPU>"
# in seconds from its start, on standard output.
timeline() {
  local program=$1 cache=$2 started first="" tiles="" keys="" peaks="" answer progress
  mkdir -p "$cache"
  started=$(now)
  /usr/bin/time -o "$work/cpu" -f "%U %S" "$program" --source-edit-context "$source_abs" --output-size 1080x1920 \
    --edit-cache-root "$cache" --ffprobe ffprobe --ffmpeg ffmpeg > "$work/answer.json" &
  local worker_pid=$!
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
  answer=$(since)
  grep -q '"waveform_available":true' "$work/answer.json" || { echo "no waveform in the answer of $program" >&2; exit 1; }
  [[ $(grep -o '"[^"]*filmstrip-[0-9]*\.jpg"' "$work/answer.json" | wc -l) == 12 ]] || { echo "not 12 tiles from $program" >&2; exit 1; }
  echo "${first:-$answer} ${tiles:-$answer} ${keys:-$answer} ${peaks:-$answer} $answer $(awk '{ print $1 + $2 }' "$work/cpu")"
}

: >"$work/ours"
: >"$work/theirs"
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { print a / b }'; }
first_ratios=()
whole_ratios=()
for ((pair = 1; pair <= pairs; pair++)); do
  load=$(cut -d' ' -f1 /proc/loadavg)
  if [[ -n $other ]]; then
    # Which side goes first alternates, so a load that rises or falls through a pair falls on both.
    if ((pair % 2)); then
      ours=$(timeline "$worker" "$work/ours$pair")
      theirs=$(timeline "$other" "$work/theirs$pair")
    else
      theirs=$(timeline "$other" "$work/theirs$pair")
      ours=$(timeline "$worker" "$work/ours$pair")
    fi
    read -r _ _ _ _ their_answer _ <<<"$theirs"
    first_ratios+=("$(ratio "${ours%% *}" "${theirs%% *}")")
  else
    ours=$(timeline "$worker" "$work/ours$pair")
    started=$(now)
    ffmpeg -hide_banner -nostdin -v quiet -i "$source_abs" -vn -ac 1 -ar 8000 -f s16le - > /dev/null
    their_answer=$(awk -v a="$started" -v b="$(now)" 'BEGIN { print b - a }')
    theirs="- - - - $their_answer -"
  fi
  read -r _ _ _ _ our_answer _ <<<"$ours"
  whole_ratios+=("$(ratio "$our_answer" "$their_answer")")
  echo "$ours" >>"$work/ours"
  echo "$theirs" >>"$work/theirs"
  echo "pair $pair (load $load): this worker $ours; ${other:-bare sound decode} $theirs" >&2
done
column() { awk -v c="$1" '{ print $c }' "$2" | stats; }
echo "load average now: $(cut -d' ' -f1-3 /proc/loadavg); $pairs pairs; source $(basename "$source_abs")"
echo "this worker ($worker):"
echo "  first filmstrip tile: $(column 1 "$work/ours") s"
echo "  all filmstrip tiles: $(column 2 "$work/ours") s"
echo "  key frames in the progress file: $(column 3 "$work/ours") s"
echo "  first peaks in the progress file: $(column 4 "$work/ours") s"
echo "  whole timeline (the worker's answer): $(column 5 "$work/ours") s"
echo "  CPU of the worker and its tools: $(column 6 "$work/ours") s"
if [[ -n $other ]]; then
  echo "the other worker ($other):"
  echo "  first filmstrip tile: $(column 1 "$work/theirs") s"
  echo "  all filmstrip tiles: $(column 2 "$work/theirs") s"
  echo "  whole timeline (the worker's answer): $(column 5 "$work/theirs") s"
  echo "  CPU of the worker and its tools: $(column 6 "$work/theirs") s"
  echo "ratio this / other per pair, first tile: $(printf '%s\n' "${first_ratios[@]}" | stats)"
  echo "ratio this / other per pair, whole timeline: $(printf '%s\n' "${whole_ratios[@]}" | stats)"
else
  echo "bare sound decode: $(column 5 "$work/theirs") s"
  echo "ratio whole timeline / bare decode per pair: $(printf '%s\n' "${whole_ratios[@]}" | stats)"
fi
