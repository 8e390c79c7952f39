// e2e-time-limit: 420
// A new user's first jobs on a real talk, through the program with the worker built beside it:
// tests/fixtures/speech/talk.mp4 (three spoken passages with silence and quiet music between
// them, the times in talk-speech.txt) chosen as a local file, "Generate", first with the
// dashboard's settings left as they come ("Auto", 5 clips, smart timing, 60 s), then with the
// clip length set to custom 15-40 s in the dashboard. Every spoken passage is in one clip, from a
// little before its first word to a little after its last sound (a passage shorter than the
// custom minimum joined with its neighbour, the silence and music between them left out), at
// -14 LUFS: the job's metadata.json says so, and silencedetect and the EBU R128 meter measure it
// in the rendered files.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import {
  BINARY,
  clickButton,
  dropAndGenerate,
  finishedQueueItem,
  openMainWindow,
  runTool,
  scaled,
  setField,
  test,
  waitFor,
} from "./webdriver.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const SPEECH = path.resolve(here, "../fixtures/speech");

// The limits a clip keeps around its passage (seconds).
const MOST_LEAD_IN = 0.6;
const MOST_TAIL = 1.5;
const LONGEST_INNER_SILENCE = 1.5;
// Audio enhancement (on by default) brings each clip to this loudness, within 1 LU.
const TARGET_LUFS = -14;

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

// The integrated loudness of a file's sound (LUFS), by ffmpeg's EBU R128 meter.
function integratedLufs(file) {
  const run = spawnSync("ffmpeg", ["-hide_banner", "-nostats", "-i", file, "-map", "0:a:0", "-af", "ebur128", "-f", "null", "-"], {
    encoding: "utf8",
    timeout: scaled(60000),
  });
  assert.equal(run.status, 0, `ebur128 on ${file}: ${run.stderr}`);
  const at = run.stderr.lastIndexOf("I:");
  assert.ok(at >= 0, `ebur128 on ${file} measured nothing`);
  return Number.parseFloat(run.stderr.slice(at + 2));
}

// The stretches of the talk a clip record keeps: its kept_spans when it joins passages, else its range.
const stretchesOf = (clip) => (Array.isArray(clip.kept_spans) ? clip.kept_spans : [{ start: clip.start, end: clip.end }]);

// Chooses the talk as a local file, skips the channel question and waits for the job to end.
async function runTalkJob(driver, video) {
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
  return finished;
}

// The talk copied where a user keeps videos: outside the output root, where the start-up output
// migration sorts files away.
function talkCopy(name) {
  const documents = path.join(process.env.HOME, "Documents");
  fs.mkdirSync(documents, { recursive: true });
  const video = path.join(documents, name);
  fs.copyFileSync(path.join(SPEECH, "talk.mp4"), video);
  return video;
}

// Checks every clip of a finished job on the talk, in its record and its file, and prints its
// figures: each stretch a clip keeps holds one spoken passage, whole and tightly, every spoken
// passage is in one clip, and each file is as long as its stretches, without dead air, at the
// target loudness. `length` is the [shortest, longest] a clip may last, when the job asked one.
function checkTalkClips(finished, parts, { length } = {}) {
  const metadata = JSON.parse(fs.readFileSync(finished.metadataPath, "utf8"));
  assert.ok(Array.isArray(metadata.clips), "metadata.json lists clips");
  const figures = [];
  const passagesHit = [];
  for (const clip of metadata.clips) {
    const what = `clip ${clip.clip} (${clip.start}–${clip.end} s)`;
    const stretches = stretchesOf(clip);
    let kept = 0;
    let spoken = 0;
    const held = [];
    for (const stretch of stretches) {
      const where = `${what}, its stretch ${stretch.start}–${stretch.end} s`;
      // The parts of the talk the stretch holds: one, a spoken one, held whole and tightly.
      const inside = parts.filter((part) => part.start < stretch.end && part.end > stretch.start);
      assert.equal(inside.length, 1, `${where} holds one part of the talk, not ${inside.length}`);
      const [part] = inside;
      assert.ok(part.speech, `${where} is no music-only stretch`);
      const leadIn = part.start - stretch.start;
      const tail = stretch.end - part.end;
      assert.ok(leadIn >= -0.05 && leadIn <= MOST_LEAD_IN, `${where} starts ${leadIn.toFixed(2)} s before its first word`);
      assert.ok(tail >= 0 && tail <= MOST_TAIL, `${where} ends ${tail.toFixed(2)} s after its last sound`);
      passagesHit.push(parts.indexOf(part));
      held.push(`${part.start}–${part.end} s (lead-in ${leadIn.toFixed(2)}, tail ${tail.toFixed(2)})`);
      kept += stretch.end - stretch.start;
      spoken += Math.max(0, Math.min(stretch.end, part.end) - Math.max(stretch.start, part.start));
    }
    if (length) assert.ok(kept >= length[0] - 0.01 && kept <= length[1] + 0.01, `${what} lasts ${kept.toFixed(2)} s`);

    // The rendered file, measured.
    assert.ok(fs.existsSync(clip.path), `${what}: ${clip.path}`);
    const sound = silencesOf(clip.path);
    // The sound is cut where the clip says; the picture may run on to the end of its last frame.
    assert.ok(Math.abs(sound.soundDuration - kept) <= 0.1, `${what}: ${sound.soundDuration} s of sound for ${kept} s kept`);
    assert.ok(sound.duration - kept <= 0.1 + 2 * sound.frameSeconds, `${what} lasts ${sound.duration} s`);
    assert.ok(sound.leadIn <= MOST_LEAD_IN, `${what}: ${sound.leadIn.toFixed(2)} s of silence before the first sound`);
    assert.ok(sound.tail <= MOST_TAIL, `${what}: ${sound.tail.toFixed(2)} s of silence after the last sound`);
    assert.ok(sound.longestInner <= LONGEST_INNER_SILENCE, `${what}: a silence of ${sound.longestInner.toFixed(2)} s inside`);
    const lufs = integratedLufs(clip.path);
    assert.ok(Math.abs(lufs - TARGET_LUFS) <= 1, `${what}: ${lufs} LUFS`);
    figures.push(
      `clip ${clip.clip}: ${stretches.length} stretch(es) over ${held.join(" + ")}; ${kept.toFixed(2)} s kept, ` +
        `speech ${((spoken / kept) * 100).toFixed(0)} %; file ${sound.duration.toFixed(2)} s, silence before ` +
        `${sound.leadIn.toFixed(2)}, after ${sound.tail.toFixed(2)}, longest inside ${sound.longestInner.toFixed(2)}; ${lufs} LUFS`,
    );
  }
  for (const line of figures) console.log(`# ${line}`);
  // Every spoken passage in one clip, each passage its own: fewer clips than asked, no filler.
  assert.deepEqual(
    [...passagesHit].sort((a, b) => a - b),
    parts.flatMap((part, i) => (part.speech ? [i] : [])),
    `the passages of the clips: ${passagesHit}`,
  );
  return metadata.clips;
}

await test("a job with the dashboard's defaults cuts the talk into one clip per spoken passage (real worker)", async (keep) => {
  assert.ok(fs.existsSync(path.join(path.dirname(BINARY), "bin", "worker")), "the built worker beside the program");
  const parts = talkParts();
  assert.equal(parts.filter((part) => part.speech).length, 3, "talk-speech.txt lists three spoken passages");
  const video = talkCopy("talk.mp4");

  const { driver } = await openMainWindow(keep, { afterSplash: true });
  // A fresh HOME: the settings are what a new user gets.
  await waitFor("the dashboard's default settings", () =>
    driver.execute(
      "const text = document.body.innerText; return text.includes('Auto · 5 klip') && text.includes('Auto · mengikuti topik');",
    ),
  );
  const finished = await runTalkJob(driver, video);
  // The job ran with the defaults the worker's own tests assume.
  assert.deepEqual(
    [finished.options.clip_count, finished.options.clip_duration, finished.options.timing_mode],
    [5, 60, "smart"],
    `options: ${JSON.stringify(finished.options)}`,
  );
  checkTalkClips(finished, parts);
});

await test("a custom job of 15-40 s clips joins the talk's short passage with its neighbour (real worker)", async (keep) => {
  const parts = talkParts();
  const video = talkCopy("talk-custom.mp4");
  const { driver } = await openMainWindow(keep, { afterSplash: true });
  // The clip length as a user sets it: the "Durasi Video" row opened, "Custom", then the two fields.
  await waitFor("the dashboard's clip length row", () =>
    driver.execute(
      "const row = [...document.querySelectorAll('details.dashboard-setting-row')]" +
        "  .find((d) => d.querySelector('summary')?.textContent.includes('Durasi Video'));" +
        "if (!row) return false; if (!row.open) row.querySelector('summary').click(); return row.open;",
    ),
  );
  assert.equal(await clickButton(driver, "Custom", ".duration-mode"), true, "Custom could be chosen");
  const field = (n) => `.duration-control .dual-range-fields label:nth-of-type(${n}) input`;
  await waitFor("the clip length fields", async () => (await setField(driver, field(1), "15", { blur: true })) !== null);
  await setField(driver, field(2), "40", { blur: true });
  await waitFor("the dashboard to show the custom length", () =>
    driver.execute(
      "return document.body.innerText.includes('Custom · ') && arguments[0].every((v) => document.querySelector(v[0])?.value === v[1]);",
      [
        [
          [field(1), "15"],
          [field(2), "40"],
        ],
      ],
    ),
  );

  const finished = await runTalkJob(driver, video);
  assert.deepEqual(
    [finished.options.timing_mode, finished.options.custom_min_duration, finished.options.custom_max_duration],
    ["custom", 15, 40],
    `options: ${JSON.stringify(finished.options)}`,
  );
  const clips = checkTalkClips(finished, parts, { length: [15, 40] });
  // The first passage (15.4 s) alone; the 14 s and 4 s ones, too short, joined.
  assert.deepEqual(clips.map((clip) => stretchesOf(clip).length).sort(), [1, 2], `clips: ${JSON.stringify(clips.map(stretchesOf))}`);
});
