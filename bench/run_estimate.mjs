// The worker's clip job as the program starts it, on one source with the page's default options
// (and the overrides given), measured for the run estimate shown before "Generate": wall time, CPU
// time of the whole tree (user + system, every tool included), the bytes of the result folder and
// of its clips, the working folder's largest size, and the load average at the start and the end.
//
// On a loaded machine the wall time stretches with the load. Beside it, "quiet" is the wall time
// the same work takes on an idle machine of this many cores, worked out from samples of the tree
// every 100 ms: each stretch's CPU time divided by the threads of the tree that wanted a core at
// its end (state R, counted whether running or waiting for one; at most the cores), a stretch in
// which no thread wanted one counting as it passed.
//
//   node bench/run_estimate.mjs <worker> <source> [options JSON merged over the defaults]
//
// Prints one JSON line. Not part of `make test`.
import { spawn, spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { TICK, statOf, tree } from "./proc_tree.mjs";

const [worker, source, overrides = "{}"] = process.argv.slice(2);
if (!worker || !source) throw new Error("usage: run_estimate.mjs <worker> <source> [options JSON]");
const here = path.dirname(new URL(import.meta.url).pathname);
const web = path.join(here, "..", "web");
// The options exactly as the page sends them: its defaults with the overrides on top.
const printer = path.join(fs.mkdtempSync(path.join(os.tmpdir(), "job-options-")), "print.ts");
fs.writeFileSync(
  printer,
  `import { DEFAULT_JOB_OPTIONS } from ${JSON.stringify(path.join(web, "common", "jobOptions.ts"))};\n` +
    "process.stdout.write(JSON.stringify(DEFAULT_JOB_OPTIONS));\n",
);
const defaults = spawnSync("npx", ["vite-node", printer], {
  cwd: web,
  encoding: "utf8",
});
fs.rmSync(path.dirname(printer), { recursive: true, force: true });
if (defaults.status !== 0) throw new Error("the page's default options: " + defaults.stderr);
const options = {
  ...JSON.parse(defaults.stdout),
  resume_key: "bench",
  ...JSON.parse(overrides),
};

const work = fs.mkdtempSync(path.join(os.tmpdir(), "run-estimate-"));
const load = () => fs.readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ");
const duSync = (folder) => Number(spawnSync("du", ["-sb", folder], { encoding: "utf8" }).stdout.split("\t")[0] || 0);
const cores = os.cpus().length;

const args = [
  "-f",
  "%e %U %S %M",
  "-o",
  path.join(work, "times"),
  worker,
  "--input-path",
  path.resolve(source),
  "--job-id",
  "job_bench",
  "--output-dir",
  path.join(work, "out"),
  "--temp-dir",
  path.join(work, "cache"),
  "--model-dir",
  path.join(work, "models"),
  "--ffmpeg",
  "ffmpeg",
  "--ffprobe",
  "ffprobe",
  "--clip-count",
  String(options.clip_count),
  "--clip-duration",
  String(options.clip_duration),
  "--options-json",
  JSON.stringify(options),
];
// The compute settings the program puts in the worker's environment.
const env = {
  ...process.env,
  ZEDODAVIVIR_DEVICE: options.compute_backend,
  ZEDODAVIVIR_VIDEO_ENCODER: options.video_encoder,
  ZEDODAVIVIR_VISION_BACKEND: options.vision_backend,
  ZEDODAVIVIR_GPU_PRESET: options.gpu_preset,
  ZEDODAVIVIR_GPU_INDEX: String(options.gpu_index),
};
const loadAtStart = load();
const started = Date.now();
const child = spawn("/usr/bin/time", args, {
  env,
  stdio: ["ignore", fs.openSync(path.join(work, "events.jsonl"), "w"), "ignore"],
});

// Seconds of CPU of the tree: each process's own and that of the children it has waited for (the
// worker's finished tools count with it until it ends, then with the root).
function treeCpu(pid) {
  let seconds = 0;
  for (const each of tree(pid))
    try {
      const f = statOf(`/proc/${each}/stat`).f;
      seconds += (Number(f[11]) + Number(f[12]) + Number(f[13]) + Number(f[14])) / TICK;
    } catch {
      // ended meanwhile
    }
  return seconds;
}

// Threads of the tree that want a core now.
function wanting(pid) {
  let count = 0;
  for (const each of tree(pid))
    try {
      for (const task of fs.readdirSync(`/proc/${each}/task`)) if (statOf(`/proc/${each}/task/${task}/stat`).f[0] === "R") count++;
    } catch {
      // ended meanwhile
    }
  return count;
}

// A cut (the encode of a clip) is the tool run with "-progress".
function cutting(pid) {
  for (const each of tree(pid))
    try {
      if (fs.readFileSync(`/proc/${each}/cmdline`, "utf8").split("\0").includes("-progress")) return true;
    } catch {
      // ended meanwhile
    }
  return false;
}

let quiet = 0;
let quietCutting = 0;
let lastCpu = 0;
let lastAt = started;
let cachePeak = 0;
let samples = 0;
const sampler = setInterval(() => {
  const at = Date.now();
  const cpu = treeCpu(child.pid);
  const threads = Math.min(cores, wanting(child.pid));
  const spent = Math.max(0, cpu - lastCpu);
  const stretch = threads > 0 ? spent / threads : (at - lastAt) / 1000;
  quiet += stretch;
  if (cutting(child.pid)) quietCutting += stretch;
  lastCpu = Math.max(lastCpu, cpu);
  lastAt = at;
  if (++samples % 10 === 0) cachePeak = Math.max(cachePeak, duSync(path.join(work, "cache")));
}, 100);

child.on("exit", () => {
  clearInterval(sampler);
  const [wall, user, system, peakKiB] = fs.readFileSync(path.join(work, "times"), "utf8").trim().split("\n").pop().split(" ").map(Number);
  // What is left of the CPU time after the last sample, at one thread.
  quiet += Math.max(0, user + system - lastCpu);
  const events = fs.readFileSync(path.join(work, "events.jsonl"), "utf8");
  const completed = events.includes('"type":"job_completed"');
  const metadata = /"type":"metadata_ready".*?"metadata_path":"([^"]+)"/.exec(events)?.[1];
  const folder = metadata ? path.dirname(metadata) : null;
  const files = folder ? fs.readdirSync(folder) : [];
  const clips = files.filter((f) => f.endsWith(".mp4"));
  const clipBytes = clips.reduce((sum, f) => sum + fs.statSync(path.join(folder, f)).size, 0);
  const clipSeconds = clips.reduce((sum, f) => {
    const probe = spawnSync("ffprobe", ["-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", path.join(folder, f)], {
      encoding: "utf8",
    });
    return sum + Number(probe.stdout.trim() || 0);
  }, 0);
  const size = clips.length
    ? spawnSync(
        "ffprobe",
        ["-v", "error", "-select_streams", "v:0", "-show_entries", "stream=width,height", "-of", "csv=p=0", path.join(folder, clips[0])],
        { encoding: "utf8" },
      ).stdout.trim()
    : "";
  const sourceSeconds = Number(
    spawnSync("ffprobe", ["-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", source], { encoding: "utf8" }).stdout.trim(),
  );
  console.log(
    JSON.stringify({
      source: path.basename(source),
      sourceSeconds: Number(sourceSeconds.toFixed(2)),
      overrides: JSON.parse(overrides),
      completed,
      wall,
      cpu: Number((user + system).toFixed(2)),
      quiet: Number(quiet.toFixed(1)),
      quietCutting: Number(quietCutting.toFixed(1)),
      parallelism: Number(((user + system) / wall).toFixed(2)),
      peakKiB,
      clips: clips.length,
      clipSeconds: Number(clipSeconds.toFixed(2)),
      clipSize: size,
      clipBytes,
      folderBytes: folder ? duSync(folder) : 0,
      cachePeak,
      loadAtStart,
      loadAtEnd: load(),
    }),
  );
  if (!completed) process.stderr.write(events.split("\n").slice(-4).join("\n"));
  fs.rmSync(work, { recursive: true, force: true });
});
