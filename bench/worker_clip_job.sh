#!/usr/bin/env bash
# Times the worker's clip job on a generated 10-minute 1080p source with a face (a face photo that
# wanders across a green field), face framing and burned-in cues on, against the bare ffmpeg and
# ffprobe commands of the same cuts without any analysis (probe, one cut with a fixed centre crop
# and the same subtitles, and one thumbnail per clip), run one after another. Prints both wall
# times, their ratio and the worker's peak memory (maximum resident set as GNU time reports it).
#
#   bench/worker_clip_job.sh [build folder] [clip count] [clip seconds]
#
# Not part of `make test`. The source is generated once into <build>/bench-fixtures/; the face
# photo comes from scripts/fetch-face-fixture.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build}
clips=${2:-3}
seconds=${3:-60}
worker="$build_dir/bin/worker"
[[ -x $worker ]] || { echo "no worker at $worker: build the 'worker' target first" >&2; exit 1; }
photo="$build_dir/test-fixtures/astronaut.png"
./scripts/fetch-face-fixture "$photo"

fixtures="$build_dir/bench-fixtures"
source_video="$fixtures/face-10min-1080p.mp4"
mkdir -p "$fixtures"
if [[ ! -f $source_video ]]; then
  echo "generating $source_video (once) ..." >&2
  # The face goes back and forth every 40 s; the sound is loud for 20 s every 150 s.
  ffmpeg -hide_banner -nostdin -v error -y \
    -f lavfi -i "color=c=0x2E7D32:s=1920x1080:rate=30:d=600" -loop 1 -framerate 30 -i "$photo" \
    -f lavfi -i "sine=frequency=330:sample_rate=48000:duration=600" \
    -filter_complex "[1:v]scale=540:540[f];[0:v][f]overlay=x='(W-w)*(0.5+0.5*sin(2*PI*t/40))':y=(H-h)/2:shortest=1,format=yuv420p[v];[2:a]volume='if(lt(mod(t,150),20),1,0.05)':eval=frame[a]" \
    -map "[v]" -map "[a]" -t 600 -c:v libx264 -preset ultrafast -c:a aac "$source_video.partial.mp4"
  mv "$source_video.partial.mp4" "$source_video"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
now() { date +%s.%N; }
calc() { awk "BEGIN { printf \"%.6f\", $1 }"; }

# Cues over the whole source, one every 4 s, as an edited cue list would give them.
cues=$(awk 'BEGIN { printf "["; for (i = 0; i < 150; i++) printf "%s{\"id\":\"%d\",\"start\":%d,\"end\":%d,\"text\":\"Kalimat nomor %d\"}", (i ? "," : ""), i, i * 4, i * 4 + 3.5, i; printf "]" }')
options="{\"output_preset\":\"tiktok\",\"framing_mode\":\"auto\",\"detect_faces\":true,\"smart_framing\":true,\"subtitle_font\":\"DejaVu Sans\",\"subtitle_cues\":$cues}"

# The worker, as the host starts it.
start=$(now)
/usr/bin/time -f '%M' -o "$work/worker-rss" "$worker" --input-path "$source_video" --job-id job_bench \
  --output-dir "$work/worker" --temp-dir "$work/cache" --model-dir "$work/models" --ffmpeg ffmpeg --ffprobe ffprobe \
  --clip-count "$clips" --clip-duration "$seconds" --options-json "$options" \
  </dev/null >"$work/events.jsonl"
worker_time=$(calc "$(now) - $start")
grep -q '"type":"job_completed"' "$work/events.jsonl" || { echo "the worker job did not complete" >&2; tail -3 "$work/events.jsonl" >&2; exit 1; }

# The same cuts as bare commands: the moments the worker chose, a fixed centre crop, the same
# subtitle files.
mapfile -t starts < <(grep '"type":"clip_ready"' "$work/events.jsonl" | sed -E 's/.*"start":([0-9.]+).*/\1/')
mapfile -t durations < <(grep '"type":"clip_ready"' "$work/events.jsonl" | sed -E 's/.*"duration":([0-9.]+).*/\1/')
mapfile -t subtitles < <(grep '"type":"clip_ready"' "$work/events.jsonl" | sed -E 's/.*"subtitle_path":"([^"]+)".*/\1/')
mkdir -p "$work/bare"
start=$(now)
ffprobe -v error -print_format json -show_format -show_streams -i "$source_video" >/dev/null
for i in "${!starts[@]}"; do
  n=$((i + 1))
  cp "${subtitles[$i]}" "$work/bare/clip-$n.ass"
  ffmpeg -hide_banner -nostdin -v error -y -ss "${starts[$i]}" -t "${durations[$i]}" -i "$source_video" \
    -filter_complex "[0:v:0]crop=606:1080,setsar=1,format=yuv420p,subtitles=filename=$work/bare/clip-$n.ass[v]" \
    -map "[v]" -map '0:a:0?' -c:v libx264 -preset veryfast -crf 21 -profile:v high -pix_fmt yuv420p \
    -c:a aac -b:a 160k -movflags +faststart -progress pipe:1 -nostats "$work/bare/clip-$n.mp4" >/dev/null
  ffmpeg -hide_banner -nostdin -v error -y -ss "$(calc "${durations[$i]} / 2")" -i "$work/bare/clip-$n.mp4" \
    -frames:v 1 -q:v 3 -update 1 "$work/bare/clip-$n.jpg"
done
bare_time=$(calc "$(now) - $start")

printf 'clips: %s of about %ss from a 10-minute 1080p source with a face (%s cores)\n' "${#starts[@]}" "$seconds" "$(nproc)"
printf 'worker clip job (face framing, cues): %.2f s\n' "$worker_time"
printf 'bare ffmpeg commands (same cuts):     %.2f s\n' "$bare_time"
printf 'ratio worker / bare:                  %.3f\n' "$(calc "$worker_time / $bare_time")"
printf 'worker peak memory:                   %s KiB\n' "$(cat "$work/worker-rss")"
