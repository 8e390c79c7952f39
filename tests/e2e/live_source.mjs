// The fake live platform of the multi-stream tests: the folder of the fake yt-dlp (put it first on
// PATH), and a generated live-like stream to serve from it.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { scaled } from "./webdriver.mjs";

export const FAKE_LIVE = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..", "fixtures", "fake_live");

// `seconds` of a small picture with a quiet tone and a loud 3 s burst starting at each of `bursts`
// (seconds), as MPEG-TS with a key frame every two seconds, like a live stream's transport.
export function makeLiveSource(file, seconds, bursts) {
  const loud = bursts.map((at) => `between(t,${at},${at + 3})`).join("+");
  const result = spawnSync(
    "ffmpeg",
    [
      "-hide_banner",
      "-loglevel",
      "error",
      "-y",
      "-f",
      "lavfi",
      "-i",
      `testsrc=duration=${seconds}:size=320x180:rate=10`,
      "-f",
      "lavfi",
      "-i",
      `aevalsrc='(0.01+0.8*(${loud}))*sin(2*PI*440*t)':s=22050:d=${seconds}`,
      "-shortest",
      "-c:v",
      "libx264",
      "-preset",
      "ultrafast",
      "-g",
      "20",
      "-pix_fmt",
      "yuv420p",
      "-c:a",
      "aac",
      "-f",
      "mpegts",
      file,
    ],
    { encoding: "utf8", timeout: scaled(120000) },
  );
  assert.equal(result.status, 0, `making the live source: ${result.error ?? ""}${result.stderr}`);
}
