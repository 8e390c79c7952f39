#!/usr/bin/env bash
# Times the worker's clip job on a generated 10-minute 1080p source against the bare ffmpeg and
# ffprobe commands the job needs (probe, loudness measurement, one cut and one thumbnail per
# clip), run one after another with the same arguments. Prints both wall times and their ratio.
#
#   bench/worker_clip_job.sh [build folder] [clip count] [clip seconds]
#
# Not part of `make test`. The source is generated once into <build>/bench-fixtures/.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build}
clips=${2:-3}
seconds=${3:-60}
worker="$build_dir/bin/worker"
[[ -x $worker ]] || { echo "no worker at $worker: build the 'worker' target first" >&2; exit 1; }

fixtures="$build_dir/bench-fixtures"
source_video="$fixtures/loud-10min-1080p.mp4"
mkdir -p "$fixtures"
if [[ ! -f $source_video ]]; then
  echo "generating $source_video (once) ..." >&2
  # Loud for 20 s every 150 s, quiet elsewhere.
  ffmpeg -hide_banner -nostdin -v error -y \
    -f lavfi -i "testsrc2=size=1920x1080:rate=30:duration=600" \
    -f lavfi -i "sine=frequency=330:sample_rate=48000:duration=600" \
    -filter:a "volume='if(lt(mod(t,150),20),1,0.05)':eval=frame" \
    -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -shortest "$source_video.partial.mp4"
  mv "$source_video.partial.mp4" "$source_video"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
now() { date +%s.%N; }
calc() { awk "BEGIN { printf \"%.6f\", $1 }"; }

# The worker, as the host starts it.
start=$(now)
"$worker" --input-path "$source_video" --job-id job_bench --output-dir "$work/worker" \
  --temp-dir "$work/cache" --model-dir "$work/models" --ffmpeg ffmpeg --ffprobe ffprobe \
  --clip-count "$clips" --clip-duration "$seconds" --options-json '{"output_preset":"tiktok"}' \
  </dev/null >"$work/events.jsonl"
worker_time=$(calc "$(now) - $start")
grep -q '"type":"job_completed"' "$work/events.jsonl" || { echo "the worker job did not complete" >&2; tail -3 "$work/events.jsonl" >&2; exit 1; }

# The same work as bare commands, at the moments the worker chose.
mapfile -t starts < <(grep '"type":"clip_ready"' "$work/events.jsonl" | sed -E 's/.*"start":([0-9.]+).*/\1/')
crop="crop=w='trunc(min(iw,ih*9/16)/2)*2':h='trunc(min(ih,iw*16/9)/2)*2',setsar=1,format=yuv420p"
mkdir -p "$work/bare"
start=$(now)
ffprobe -v error -print_format json -show_format -show_streams -i "$source_video" >/dev/null
ffmpeg -hide_banner -nostdin -v error -i "$source_video" -map 0:a:0 -vn -sn -dn \
  -af "aformat=sample_fmts=flt:sample_rates=8000:channel_layouts=mono,asetnsamples=n=8000:p=0,astats=metadata=1:reset=1,ametadata=mode=print:key=lavfi.astats.Overall.RMS_level:file=-" \
  -f null - >/dev/null
i=0
for s in "${starts[@]}"; do
  i=$((i + 1))
  ffmpeg -hide_banner -nostdin -v error -y -ss "$s" -i "$source_video" -t "$seconds" -map 0:v:0 -map '0:a:0?' \
    -vf "$crop" -c:v libx264 -preset veryfast -crf 21 -c:a aac -b:a 160k -movflags +faststart \
    -progress pipe:1 -nostats "$work/bare/clip-$i.mp4" >/dev/null
  ffmpeg -hide_banner -nostdin -v error -y -ss "$(calc "$seconds / 2")" -i "$work/bare/clip-$i.mp4" \
    -frames:v 1 -q:v 3 -update 1 "$work/bare/clip-$i.jpg"
done
bare_time=$(calc "$(now) - $start")

printf 'clips: %s x %ss from a 10-minute 1080p source (%s cores)\n' "${#starts[@]}" "$seconds" "$(nproc)"
printf 'worker clip job:     %.2f s\n' "$worker_time"
printf 'bare ffmpeg commands: %.2f s\n' "$bare_time"
printf 'ratio worker / bare:  %.3f\n' "$(calc "$worker_time / $bare_time")"
