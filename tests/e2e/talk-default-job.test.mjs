// e2e-time-limit: 300
// A new user's first job on a real talk, through the program with the worker built beside it:
// tests/fixtures/speech/talk.mp4 (three spoken passages with silence and quiet music between
// them, the times in talk-speech.txt) chosen as a local file, the dashboard's settings left as
// they come ("Auto", 5 clips, smart timing, 60 s), "Generate". Every clip is one spoken passage
// from a little before its first word to a little after its last sound, which the job's
// metadata.json says and silencedetect measures in the rendered files.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { BINARY, clickButton, dropAndGenerate, finishedQueueItem, openMainWindow, runTool, scaled, test, waitFor } from "./webdriver.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const SPEECH = path.resolve(here, "../fixtures/speech");

// The limits a clip keeps around its passage (seconds).
const MOST_LEAD_IN = 0.6;
const MOST_TAIL = 1.5;
const LONGEST_INNER_SILENCE = 1.5;

// talk-speech.txt: "<start> <end> <kind>: <what>" a line, "#" lines are notes.
function talkParts() {
  return fs
    .readFileSync(path.join(SPEECH, "talk-speech.txt"), "utf8")
    .split("\n")
    .filter((line) => line.trim() !== "" && !line.startsWith("#"))
    .map((line) => {
      const [start, end, kind] = line.trim().split(/\s+/);
      return { start: Number(start), end: Number(end), speech: kind === "speech:" };
    });
}

// The silences of a clip file's sound as silencedetect finds them (-40 dB, at least 0.3 s), with the
// file's duration: what lies before the first sound, after the last one (a picture that runs on
// past the end of the sound counts as silence), and the longest silence between sounds.
function silencesOf(file) {
  const facts = JSON.parse(
    runTool(
      "ffprobe",
      ["-v", "error", "-show_entries", "format=duration:stream=codec_type,duration,r_frame_rate", "-of", "json", file],
      `ffprobe ${file}`,
    ),
  );
  const duration = Number(facts.format.duration);
  const audio = facts.streams.find((stream) => stream.codec_type === "audio");
  const video = facts.streams.find((stream) => stream.codec_type === "video");
  assert.ok(audio && video, `${file} has sound and picture`);
  const [frames, per] = video.r_frame_rate.split("/").map(Number);
  const run = spawnSync(
    "ffmpeg",
    ["-hide_banner", "-nostats", "-i", file, "-vn", "-af", "silencedetect=n=-40dB:d=0.3", "-f", "null", "-"],
    { encoding: "utf8", timeout: scaled(60000) },
  );
  assert.equal(run.status, 0, `silencedetect on ${file}: ${run.stderr}`);
  const silences = [];
  let open = null;
  for (const line of run.stderr.split("\n")) {
    const start = line.match(/silence_start: (-?[\d.]+)/);
    const end = line.match(/silence_end: (-?[\d.]+)/);
    if (start) open = Math.max(0, Number(start[1]));
    else if (end && open !== null) {
      silences.push([open, Number(end[1])]);
      open = null;
    }
  }
  const soundEnd = Number(audio.duration);
  if (open !== null) silences.push([open, soundEnd]);
  if (silences.length > 0 && silences.at(-1)[1] >= soundEnd - 0.1) silences.at(-1)[1] = duration;
  else if (soundEnd < duration) silences.push([soundEnd, duration]);
  const first = silences[0];
  const last = silences.at(-1);
  return {
    duration,
    soundDuration: soundEnd,
    frameSeconds: per / frames,
    leadIn: first && first[0] < 0.05 ? first[1] : 0,
    tail: last && last[1] > duration - 0.1 ? duration - last[0] : 0,
    longestInner: Math.max(0, ...silences.filter(([a, b]) => a >= 0.05 && b <= duration - 0.1).map(([a, b]) => b - a)),
  };
}

await test("a job with the dashboard's defaults cuts the talk into one clip per spoken passage (real worker)", async (keep) => {
  assert.ok(fs.existsSync(path.join(path.dirname(BINARY), "bin", "worker")), "the built worker beside the program");
  const parts = talkParts();
  assert.equal(parts.filter((part) => part.speech).length, 3, "talk-speech.txt lists three spoken passages");
  // The talk lies outside the output root, where the start-up output migration sorts files away.
  const documents = path.join(process.env.HOME, "Documents");
  fs.mkdirSync(documents, { recursive: true });
  const video = path.join(documents, "talk.mp4");
  fs.copyFileSync(path.join(SPEECH, "talk.mp4"), video);

  const { driver } = await openMainWindow(keep, { afterSplash: true });
  // A fresh HOME: the settings are what a new user gets.
  await waitFor("the dashboard's default settings", () =>
    driver.execute(
      "const text = document.body.innerText; return text.includes('Auto · 5 klip') && text.includes('Auto · mengikuti topik');",
    ),
  );
  await dropAndGenerate(driver, video);

  // A local video names no source channel, so the dashboard asks for one: skip it.
  await waitFor(
    "the channel question to be skipped and the video queued",
    async () => {
      const stored = await driver.execute("return window.localStorage.getItem('zedodavivir.queue');");
      if ((stored ? JSON.parse(stored) : []).some((entry) => entry.value === video)) return true;
      const asked = await driver.execute("return document.body.textContent.includes('Kami tidak menemukan sumber video ini');");
      if (asked) await clickButton(driver, "Lewati");
      return false;
    },
    { timeout: 60000, interval: 200 },
  );
  const finished = await finishedQueueItem(driver, video, { timeout: 180000 });
  assert.equal(finished.status, "completed", `queue item: ${JSON.stringify(finished)}`);
  // The job ran with the defaults the worker's own tests assume.
  assert.deepEqual(
    [finished.options.clip_count, finished.options.clip_duration, finished.options.timing_mode],
    [5, 60, "smart"],
    `options: ${JSON.stringify(finished.options)}`,
  );

  const metadata = JSON.parse(fs.readFileSync(finished.metadataPath, "utf8"));
  assert.ok(Array.isArray(metadata.clips), "metadata.json lists clips");
  const figures = [];
  const passagesHit = [];
  for (const clip of metadata.clips) {
    const what = `clip ${clip.clip} (${clip.start}–${clip.end} s)`;
    // The parts of the talk the clip holds: one, a spoken one, held whole and tightly.
    const held = parts.filter((part) => part.start < clip.end && part.end > clip.start);
    assert.equal(held.length, 1, `${what} holds one part of the talk, not ${held.length}`);
    const [part] = held;
    assert.ok(part.speech, `${what} is no music-only stretch`);
    const leadIn = part.start - clip.start;
    const tail = clip.end - part.end;
    assert.ok(leadIn >= -0.05 && leadIn <= MOST_LEAD_IN, `${what} starts ${leadIn.toFixed(2)} s before its first word`);
    assert.ok(tail >= 0 && tail <= MOST_TAIL, `${what} ends ${tail.toFixed(2)} s after its last sound`);
    passagesHit.push(parts.indexOf(part));

    // The rendered file, measured.
    assert.ok(fs.existsSync(clip.path), `${what}: ${clip.path}`);
    const sound = silencesOf(clip.path);
    // The sound is cut where the clip says; the picture may run on to the end of its last frame.
    assert.ok(Math.abs(sound.soundDuration - (clip.end - clip.start)) <= 0.1, `${what}: ${sound.soundDuration} s of sound`);
    assert.ok(sound.duration - (clip.end - clip.start) <= 0.1 + 2 * sound.frameSeconds, `${what} lasts ${sound.duration} s`);
    assert.ok(sound.leadIn <= MOST_LEAD_IN, `${what}: ${sound.leadIn.toFixed(2)} s of silence before the first sound`);
    assert.ok(sound.tail <= MOST_TAIL, `${what}: ${sound.tail.toFixed(2)} s of silence after the last sound`);
    assert.ok(sound.longestInner <= LONGEST_INNER_SILENCE, `${what}: a silence of ${sound.longestInner.toFixed(2)} s inside`);
    figures.push(
      `clip ${clip.clip}: ${clip.start}–${clip.end} s over ${part.start}–${part.end} s (lead-in ${leadIn.toFixed(2)}, ` +
        `tail ${tail.toFixed(2)}); file ${sound.duration.toFixed(2)} s, silence before ${sound.leadIn.toFixed(2)}, ` +
        `after ${sound.tail.toFixed(2)}, longest inside ${sound.longestInner.toFixed(2)}`,
    );
  }
  for (const line of figures) console.log(`# ${line}`);
  // One clip per spoken passage, each passage its own: fewer clips than asked, no filler.
  assert.deepEqual(
    [...passagesHit].sort((a, b) => a - b),
    parts.flatMap((part, i) => (part.speech ? [i] : [])),
    `the passages of the clips: ${passagesHit}`,
  );
});
