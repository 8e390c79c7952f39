// The fake live platform of the multi-stream tests: the folder of the fake yt-dlp (put it first on
// PATH), and generated live-like streams to serve from it. Each stream may have a file of its own
// (FAKE_LIVE_SOURCES, see the fake), so that streams can carry different pictures and sounds: one
// recording at different delays, or unrelated recordings.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { scaled } from "./webdriver.mjs";

const FIXTURES = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..", "fixtures");
export const FAKE_LIVE = path.join(FIXTURES, "fake_live");
// About 53 s of one man's speech.
export const SPEECH = path.join(FIXTURES, "party", "speech.ogg");
// Another talk (synthetic and recorded voices, quiet music, pauses) with nothing of SPEECH in it.
export const OTHER_TALK = path.join(FIXTURES, "speech", "talk.mp4");

// The sample rate of a recording's sound in the generated streams.
const RATE = 48000;

// Encodes the inputs' picture and sound (`audio`: a filter graph ending in [a]) as MPEG-TS with a key
// frame every two seconds, like a live stream's transport.
function encodeLiveSource(file, inputs, audio) {
  const result = spawnSync(
    "ffmpeg",
    [
      "-hide_banner",
      "-loglevel",
      "error",
      "-y",
      ...inputs,
      "-filter_complex",
      audio,
      "-map",
      "0:v",
      "-map",
      "[a]",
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

// `seconds` of a small picture with a quiet tone and a loud 3 s burst starting at each of `bursts`
// (seconds).
export function makeLiveSource(file, seconds, bursts) {
  const loud = bursts.map((at) => `between(t,${at},${at + 3})`).join("+");
  encodeLiveSource(
    file,
    ["-f", "lavfi", "-i", `testsrc=duration=${seconds}:size=320x180:rate=10`],
    `aevalsrc='(0.01+0.8*(${loud}))*sin(2*PI*440*t)':s=22050:d=${seconds}[a]`,
  );
}

// `seconds` of `picture` (a lavfi video source, e.g. "color=c=red:s=320x180:r=10") with the sound
// of `recording`, shown `delay` seconds later than the recording has it (a whole number of samples
// of silence first), silent after its end.
export function makeRecordingSource(file, { picture, recording, delay = 0, seconds }) {
  const samples = Math.round(delay * RATE);
  encodeLiveSource(
    file,
    ["-f", "lavfi", "-t", String(seconds), "-i", picture, "-i", recording],
    `[1:a]aresample=${RATE},aformat=channel_layouts=mono,adelay=delays=${samples}S:all=1,apad,atrim=end=${seconds}[a]`,
  );
}
