#!/usr/bin/env bash
# Times one re-render of a clip by the worker ("--adjust-timing": a 60 s clip of a 1080p source
# with new timing, a fixed 9:16 crop scaled to 1080x1920 and burned-in subtitle cues) against the
# bare ffmpeg command doing the same cut, crop, scale and subtitles. Prints both wall times (the
# median of the rounds) and their ratio.
#
#   bench/clip_rerender.sh [build folder] [rounds]
#
# Not part of `make test`. The source is generated once into <build>/bench-fixtures/.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build}
rounds=${2:-3}
worker="$build_dir/bin/worker"
[[ -x $worker ]] || { echo "no worker at $worker: build the 'worker' target first" >&2; exit 1; }

fixtures="$build_dir/bench-fixtures"
source_video="$fixtures/testsrc-3min-1080p.mp4"
mkdir -p "$fixtures"
if [[ ! -f $source_video ]]; then
  echo "generating $source_video (once) ..." >&2
  ffmpeg -hide_banner -nostdin -v error -y -f lavfi -i "testsrc2=size=1920x1080:rate=30:duration=180" \
    -f lavfi -i "sine=frequency=330:sample_rate=48000:duration=180" -c:v libx264 -preset ultrafast \
    -pix_fmt yuv420p -c:a aac -shortest "$source_video.partial.mp4"
  mv "$source_video.partial.mp4" "$source_video"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
now() { date +%s.%N; }
median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
source_abs=$(realpath "$source_video")

cues='[{"id":"a","start":31,"end":34,"text":"Halo semua"},{"id":"b","start":40,"end":44,"text":"Ini bagian kedua"},{"id":"c","start":70,"end":75,"text":"Sampai jumpa"}]'
worker_times=()
bare_times=()
for ((round = 1; round <= rounds; round++)); do
  folder="$work/r$round"
  mkdir -p "$folder"
  cp "$source_video" "$folder/clip-01.mp4"  # the earlier rendering (replaced)
  cat > "$folder/metadata.json" <<JSON
{"source_cache": "$source_abs", "source_metadata": {"duration": 180, "width": 1920, "height": 1080},
 "clips": [{"clip": 1, "path": "$folder/clip-01.mp4", "start": 10, "end": 70, "width": 1080, "height": 1920,
            "output_ratio": "9:16", "render_quality": "auto"}]}
JSON
  started=$(now)
  ZEDODAVIVIR_RENDER_TOKEN=bench0000000 "$worker" --adjust-timing "$folder/metadata.json" --clip-index 1 \
    --start 30 --end 90 --ffmpeg ffmpeg --subtitle-cues "$cues" > "$work/answer.json"
  worker_times+=("$(awk -v a="$started" -v b="$(now)" 'BEGIN { print b - a }')")

  # The same work as one ffmpeg command: the cues as the worker writes them (its .ass file).
  ass="$folder/clip-01.ass"
  started=$(now)
  ffmpeg -hide_banner -nostdin -v error -y -ss 30 -t 60 -i "$source_video" \
    -filter_complex "[0:v:0]crop=w=606:h=1080:x=657:y=0:exact=1,scale=1080:1920:flags=bicubic,setsar=1,format=yuv420p,subtitles=filename=$ass[v]" \
    -map "[v]" -map "0:a:0?" -c:v libx264 -preset veryfast -crf 21 -c:a aac -b:a 160k "$work/bare.mp4"
  bare_times+=("$(awk -v a="$started" -v b="$(now)" 'BEGIN { print b - a }')")
done
worker_median=$(printf '%s\n' "${worker_times[@]}" | median)
bare_median=$(printf '%s\n' "${bare_times[@]}" | median)
echo "worker re-render: ${worker_median} s (median of $rounds)"
echo "bare ffmpeg:      ${bare_median} s"
awk -v w="$worker_median" -v b="$bare_median" 'BEGIN { printf "ratio worker/bare: %.3f\n", w / b }'
