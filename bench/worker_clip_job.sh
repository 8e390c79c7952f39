#!/usr/bin/env bash
# Times the worker's clip job on a real video (default: 4 minutes of Debian's footage at 1280x720,
# made once by bench/real_source.sh), face framing and burned-in cues on, against a replay of the
# worker's own cut and thumbnail commands: the worker logs every tool it runs (TARVONI_TOOL_LOG),
# and the bare side runs again, one after another, exactly the logged commands that write the
# result's files (not the probe, the sound and face scans or the face sampling), with the cue
# files they read. The replayed files must be byte for byte the worker's; a difference is
# reported and stops the bench. The two sides take turns, several pairs, so a busy moment of the
# machine falls on both. Prints the min and median of the per-pair ratios (wall, and CPU: user +
# system, children included), the load average, the peak memory of the job's largest process (the
# worker or one of its tools: GNU time's %M), and where the worker's time beyond the replay went,
# from the tool log of the last pair.
#
#   bench/worker_clip_job.sh [build folder] [clip count] [clip seconds] [pairs] [source video]
#
# With KEEP_RUNS=<folder>, each pair's worker result (its clips, cues, thumbnails and metadata)
# and tool log are kept in <folder>/pair-<N>, to compare two workers' results byte for byte.
#
# Not part of `make test`.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build}
clips=${2:-3}
seconds=${3:-60}
pairs=${4:-3}
worker="$build_dir/bin/worker"
[[ -x $worker ]] || { echo "no worker at $worker: build the 'worker' target first" >&2; exit 1; }

source_video=${5:-$build_dir/bench-fixtures/real-4min-720p.mp4}
if [[ ! -f $source_video ]]; then
  echo "making $source_video (once) ..." >&2
  mkdir -p "$(dirname "$source_video")"
  bench/real_source.sh "$source_video" 4
fi
source_video=$(realpath "$source_video")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
stats() { sort -g | awk '{ a[NR] = $1 } END { printf "min %.3f median %.3f", a[1], (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }

# Cues over the whole source, one every 4 s, as an edited cue list would give them.
length=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$source_video")
cues=$(awk -v n="$(awk -v l="$length" 'BEGIN { print int(l / 4) }')" 'BEGIN { printf "["; for (i = 0; i < n; i++) printf "%s{\"id\":\"%d\",\"start\":%d,\"end\":%d,\"text\":\"Kalimat nomor %d\"}", (i ? "," : ""), i, i * 4, i * 4 + 3.5, i; printf "]" }')
options="{\"output_preset\":\"tiktok\",\"framing_mode\":\"auto\",\"detect_faces\":true,\"smart_framing\":true,\"subtitle_font\":\"DejaVu Sans\",\"subtitle_cues\":$cues}"

# The worker, as the host starts it, with its tool log. Writes "<wall> <user> <system> <peak KiB>" to $1.
run_worker() {
  rm -rf "$work/worker" "$work/cache" "$work/tools.jsonl"
  TARVONI_TOOL_LOG="$work/tools.jsonl" /usr/bin/time -f '%e %U %S %M' -o "$1" "$worker" --input-path "$source_video" \
    --job-id job_bench --output-dir "$work/worker" --temp-dir "$work/cache" --model-dir "$work/models" \
    --ffmpeg ffmpeg --ffprobe ffprobe --clip-count "$clips" --clip-duration "$seconds" --options-json "$options" \
    </dev/null >"$work/events.jsonl"
  grep -q '"type":"job_completed"' "$work/events.jsonl" || { echo "the worker job did not complete" >&2; tail -3 "$work/events.jsonl" >&2; exit 1; }
}

# The replay of the last worker run: a shell script of the logged commands that write into the
# result's partial folder, pointed at $work/replay, whose cue files are copied there first; and the
# list of the files to compare ("<replayed> <worker's>" a line).
replay_plan() {
  local metadata
  metadata=$(sed -nE 's/.*"type":"metadata_ready".*"metadata_path":"([^"]+)".*/\1/p' "$work/events.jsonl")
  node -e '
    const fs = require("fs"), path = require("path");
    const [log, metadata, replay, script, pairs] = process.argv.slice(1);
    const final = path.dirname(metadata);
    const runs = fs.readFileSync(log, "utf8").trim().split("\n").map((l) => JSON.parse(l));
    // The partial folder: where the first cut wrote its clip (the folder is renamed when done).
    const cuts = runs.filter((r) => r.argv.includes("-progress"));
    if (!cuts.length) throw new Error("no cut in the tool log");
    const partial = path.dirname(cuts[0].argv[cuts[0].argv.length - 1]);
    const making = runs.filter((r) => r.argv[r.argv.length - 1].startsWith(partial + "/"));
    const quote = (s) => "\x27" + s.replace(/\x27/g, "\x27\\\x27\x27") + "\x27";
    const lines = ["set -euo pipefail", `rm -rf ${quote(replay)} && mkdir -p ${quote(replay)}`];
    for (const f of fs.readdirSync(final).filter((f) => f.endsWith(".ass")))
      lines.push(`cp ${quote(path.join(final, f))} ${quote(replay)}/`);
    const outputs = [];
    for (const r of making) {
      if (r.exit !== 0) throw new Error("a logged command failed: " + r.argv.join(" "));
      const argv = r.argv.map((a) => a.split(partial).join(replay));
      lines.push(argv.map(quote).join(" ") + " >/dev/null");
      const out = path.basename(r.argv[r.argv.length - 1]);
      outputs.push(`${path.join(replay, out)} ${path.join(final, out)}`);
    }
    fs.writeFileSync(script, lines.join("\n") + "\n");
    fs.writeFileSync(pairs, outputs.join("\n") + "\n");
  ' "$work/tools.jsonl" "$metadata" "$work/replay" "$work/replay.sh" "$work/outputs"
}

# Where the worker's wall time went, from its tool log: each kind of tool's wall time, and the
# share of the job's wall time during which no cut or thumbnail ran.
time_shares() {
  node -e '
    const fs = require("fs");
    const [log, wall] = process.argv.slice(1);
    const runs = fs.readFileSync(log, "utf8").trim().split("\n").map((l) => JSON.parse(l));
    const kind = (a) => a[0].endsWith("ffprobe") ? "probe" : a.includes("-progress") ? "cut" : a.includes("-frames:v") && !a.includes("pipe:1") ? "thumbnail"
      : a.includes("gray") ? (a.includes("nokey") ? "scan (key-frame faces and sound)" : "face sampling") : "other ffmpeg";
    const sums = {};
    for (const r of runs) { const k = kind(r.argv); sums[k] = sums[k] || { n: 0, s: 0 }; sums[k].n++; sums[k].s += r.seconds; }
    const first = Math.min(...runs.map((r) => r.started));
    const making = runs.filter((r) => ["cut", "thumbnail"].includes(kind(r.argv)));
    const making_wall = making.reduce((t, r) => t + r.seconds, 0);
    const before = Math.min(...making.map((r) => r.started)) - first;
    for (const [k, v] of Object.entries(sums)) console.log(`  ${k}: ${v.n} runs, ${v.s.toFixed(1)} s wall in all`);
    console.log(`  first tool to first cut: ${before.toFixed(1)} s; cuts and thumbnails ${making_wall.toFixed(1)} s of the job wall time of ${Number(wall).toFixed(1)} s`);
  ' "$work/tools.jsonl" "$1"
}

wall_ratios=()
cpu_ratios=()
walls=()
replays=()
for ((pair = 1; pair <= pairs; pair++)); do
  load=$(cut -d' ' -f1 /proc/loadavg)
  run_worker "$work/worker-times"
  replay_plan
  /usr/bin/time -f '%e %U %S %M' -o "$work/replay-times" bash "$work/replay.sh"
  while read -r replayed original; do
    cmp -s "$replayed" "$original" || { echo "the replay's $(basename "$replayed") differs from the worker's" >&2; exit 1; }
  done <"$work/outputs"
  if [[ -n ${KEEP_RUNS:-} ]]; then
    mkdir -p "$KEEP_RUNS/pair-$pair"
    cp -r "$work/worker" "$work/tools.jsonl" "$KEEP_RUNS/pair-$pair/"
  fi
  read -r w_wall w_user w_sys w_mem <"$work/worker-times"
  read -r r_wall r_user r_sys _ <"$work/replay-times"
  walls+=("$w_wall")
  replays+=("$r_wall")
  wall_ratios+=("$(awk -v a="$w_wall" -v b="$r_wall" 'BEGIN { print a / b }')")
  cpu_ratios+=("$(awk -v a="$w_user" -v b="$w_sys" -v c="$r_user" -v d="$r_sys" 'BEGIN { print (a + b) / (c + d) }')")
  echo "pair $pair (load $load): worker $w_wall s wall $(awk -v a="$w_user" -v b="$w_sys" 'BEGIN { print a + b }') s CPU ${w_mem} KiB;" \
    "replay $r_wall s wall $(awk -v a="$r_user" -v b="$r_sys" 'BEGIN { print a + b }') s CPU; ratio ${wall_ratios[-1]} wall, ${cpu_ratios[-1]} CPU" >&2
done

echo "source $(basename "$source_video") (${length%.*} s), $clips clips of $seconds s, $pairs pairs interleaved, $(nproc) cores, load average now $(cut -d' ' -f1-3 /proc/loadavg)"
echo "replayed files byte-identical to the worker's: $(wc -l <"$work/outputs") a pair"
echo "worker wall: $(printf '%s\n' "${walls[@]}" | stats) s; replay wall: $(printf '%s\n' "${replays[@]}" | stats) s"
echo "ratio worker / replay per pair, wall: $(printf '%s\n' "${wall_ratios[@]}" | stats)"
echo "ratio worker / replay per pair, CPU:  $(printf '%s\n' "${cpu_ratios[@]}" | stats)"
echo "the last worker run's tools:"
time_shares "$w_wall"
