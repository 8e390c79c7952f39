#!/usr/bin/env bash
# Times the worker's clip job on a generated 10-minute 1080p source with a face (a face photo that
# wanders across a green field), face framing and burned-in cues on, against the bare ffmpeg and
# ffprobe commands that make the same output without any analysis: the probe, for each clip the
# same cut with the same crop path (rebuilt from the clip's framing path in metadata.json), the
# same output size, encoder settings and subtitle file, and one thumbnail. The two sides take turns,
# several rounds, so a busy moment of the machine falls on both. Prints the median wall and CPU
# (user + system, children included) times of each side, their ratios and the worker's peak memory.
#
#   bench/worker_clip_job.sh [build folder] [clip count] [clip seconds] [rounds] [source video]
#
# Not part of `make test`. Without a source video the source is generated once into
# <build>/bench-fixtures/; the face photo comes from scripts/fetch-face-fixture.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build}
clips=${2:-3}
seconds=${3:-60}
rounds=${4:-3}
worker="$build_dir/bin/worker"
[[ -x $worker ]] || { echo "no worker at $worker: build the 'worker' target first" >&2; exit 1; }
photo="$build_dir/test-fixtures/astronaut.png"
./scripts/fetch-face-fixture "$photo"

fixtures="$build_dir/bench-fixtures"
source_video=${5:-$fixtures/face-10min-1080p.mp4}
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
calc() { awk "BEGIN { printf \"%.6f\", $1 }"; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Cues over the whole source, one every 4 s, as an edited cue list would give them.
cues=$(awk 'BEGIN { printf "["; for (i = 0; i < 150; i++) printf "%s{\"id\":\"%d\",\"start\":%d,\"end\":%d,\"text\":\"Kalimat nomor %d\"}", (i ? "," : ""), i, i * 4, i * 4 + 3.5, i; printf "]" }')
options="{\"output_preset\":\"tiktok\",\"framing_mode\":\"auto\",\"detect_faces\":true,\"smart_framing\":true,\"subtitle_font\":\"DejaVu Sans\",\"subtitle_cues\":$cues}"

# The worker, as the host starts it. Writes "<wall> <user> <system> <peak KiB>" to $1.
run_worker() {
  rm -rf "$work/worker" "$work/cache"
  /usr/bin/time -f '%e %U %S %M' -o "$1" "$worker" --input-path "$source_video" --job-id job_bench \
    --output-dir "$work/worker" --temp-dir "$work/cache" --model-dir "$work/models" --ffmpeg ffmpeg --ffprobe ffprobe \
    --clip-count "$clips" --clip-duration "$seconds" --options-json "$options" \
    </dev/null >"$work/events.jsonl"
  grep -q '"type":"job_completed"' "$work/events.jsonl" || { echo "the worker job did not complete" >&2; tail -3 "$work/events.jsonl" >&2; exit 1; }
}

# The bare commands of the worker's last output: one line per clip with start, duration, output
# size, the crop filter of its framing path and its subtitle file.
bare_plan() {
  local metadata
  metadata=$(sed -nE 's/.*"type":"metadata_ready".*"metadata_path":"([^"]+)".*/\1/p' "$work/events.jsonl")
  node -e '
    const m = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
    const W = m.source_metadata.width, H = m.source_metadata.height;
    const even = (v) => Math.max(2, Math.floor(v / 2) * 2);
    const num = (v) => String(Number(v.toFixed(6)));
    for (const c of m.clips) {
      const [rw, rh] = c.output_ratio.split(":").map(Number);
      const zoom = Math.min(2, Math.max(1, c.crop_zoom || 1));
      const cw = even(Math.min(W, (H * rw) / rh) / zoom), ch = even(Math.min(H, (W * rh) / rw) / zoom);
      const keys = c.framing_path.map((k) => ({ t: k.time, x: Math.min(Math.max(Math.round(k.x * W - cw / 2), 0), W - cw), y: Math.min(Math.max(Math.round(k.y * H - ch / 2), 0), H - ch) }));
      // ffmpeg refuses a run of more than about a hundred terms: bracketed sums of at most 32.
      const expr = (v) => {
        if (!keys.length) return "0";
        let terms = [num(keys[0][v])];
        for (let i = 1; i < keys.length; i++) {
          const span = keys[i].t - keys[i - 1].t, rise = keys[i][v] - keys[i - 1][v];
          if (span > 0 && rise !== 0) terms.push(`${num(Math.round((rise / span) * 1e4) / 1e4)}*clip(t-${num(keys[i - 1].t)}\\,0\\,${num(span)})`);
        }
        while (terms.length > 32) {
          const groups = [];
          for (let i = 0; i < terms.length; i += 32) groups.push(`(${terms.slice(i, i + 32).join("+")})`);
          terms = groups;
        }
        return terms.join("+");
      };
      const crop = `crop=w=${cw}:h=${ch}:x=${expr("x")}:y=${expr("y")}:exact=1,scale=${c.width}:${c.height}:flags=bicubic,setsar=1,format=yuv420p`;
      console.log([c.start, c.duration, crop, c.subtitle_path].join("\t"));
    }' "$metadata" >"$work/plan.tsv"
}

# The bare side: the same outputs from the plan. Run under GNU time as one shell.
cat >"$work/bare.sh" <<'BARE'
set -euo pipefail
source_video=$1 plan=$2 out=$3
rm -rf "$out" && mkdir -p "$out"
ffprobe -v error -print_format json -show_format -show_streams -i "$source_video" >/dev/null
n=0
while IFS=$'\t' read -r start duration crop subtitle; do
  n=$((n + 1))
  cp "$subtitle" "$out/clip-$n.ass"
  ffmpeg -hide_banner -nostdin -v error -y -ss "$start" -t "$duration" -i "$source_video" \
    -filter_complex "[0:v:0]$crop,subtitles=filename=$out/clip-$n.ass[v]" \
    -map "[v]" -map '0:a:0?' -c:v libx264 -preset veryfast -crf 21 -profile:v high -pix_fmt yuv420p \
    -c:a aac -b:a 160k -movflags +faststart -progress pipe:1 -nostats "$out/clip-$n.mp4" >/dev/null
  ffmpeg -hide_banner -nostdin -v error -y -ss "$(awk "BEGIN { print $duration / 2 }")" -i "$out/clip-$n.mp4" \
    -frames:v 1 -q:v 3 -update 1 "$out/clip-$n.jpg"
done <"$plan"
BARE

: >"$work/worker-times"
: >"$work/bare-times"
for round in $(seq "$rounds"); do
  run_worker "$work/worker-round"
  cat "$work/worker-round" >>"$work/worker-times"
  bare_plan
  /usr/bin/time -f '%e %U %S %M' -o "$work/bare-round" bash "$work/bare.sh" "$source_video" "$work/plan.tsv" "$work/bare"
  cat "$work/bare-round" >>"$work/bare-times"
  echo "round $round: worker $(cut -d' ' -f1 "$work/worker-round") s, bare $(cut -d' ' -f1 "$work/bare-round") s" >&2
done

worker_wall=$(awk '{ print $1 }' "$work/worker-times" | median)
worker_cpu=$(awk '{ print $2 + $3 }' "$work/worker-times" | median)
bare_wall=$(awk '{ print $1 }' "$work/bare-times" | median)
bare_cpu=$(awk '{ print $2 + $3 }' "$work/bare-times" | median)
sizes=$(awk -F'\t' '{ print $2 }' "$work/plan.tsv" | paste -sd' ')
printf 'clips: %s (%s s) from %s, %s rounds interleaved (%s cores)\n' \
  "$(wc -l <"$work/plan.tsv")" "$sizes" "$(basename "$source_video")" "$rounds" "$(nproc)"
printf 'worker clip job (face framing, cues): %.2f s wall, %.2f s CPU (median)\n' "$worker_wall" "$worker_cpu"
printf 'bare ffmpeg commands (same output):   %.2f s wall, %.2f s CPU (median)\n' "$bare_wall" "$bare_cpu"
printf 'ratio worker / bare:                  %.3f wall, %.3f CPU\n' "$(calc "$worker_wall / $bare_wall")" "$(calc "$worker_cpu / $bare_cpu")"
printf 'worker peak memory:                   %s KiB\n' "$(awk '{ print $4 }' "$work/worker-times" | sort -g | tail -1)"
