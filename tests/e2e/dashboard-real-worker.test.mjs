// End to end with the real worker: a local video dropped on the dashboard (a real X drop, as from
// a file manager) and submitted with "Generate" becomes clips in the Videos folder, framed on the
// face that moves across the picture. The program
// runs from the build folder, so the worker it starts is the one built beside it (bin/worker).
// The HOME is fresh, so this is also the program's first start (start-up migrations included).
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { pathToFileURL } from "node:url";
import { buildDropTool } from "./drop_tool.mjs";
import { BINARY, clickButton, openMainWindow, runTool, scaled, test, waitFor } from "./webdriver.mjs";

const HOME = process.env.HOME;
const OUTPUT_ROOT = path.join(HOME, "Videos", "Zedodavivir");

// 13 s of 720x528 video (the size of opencv-doc's Megamind.avi, below 720p in 9:16): a face photo
// slides over a green field from the left edge to the right edge; the sound is loud only in two
// bursts, everything else is silent.
// A second after the last burst leaves room for its clip: a clip ends at most 1.5 s after its last sound.
const VIDEO_SECONDS = 13;
const FACE_PHOTO = path.join(path.dirname(BINARY), "test-fixtures", "astronaut.png");
const GREEN = [0x2e, 0x7d, 0x32];
const LOUD_BURSTS = [
  [2, 5],
  [8, 11],
];
// The shortest clips the settings allow: custom timing from 5 s to 5 s (the worker brings the
// dashboard's fixed 60 s clip length into the custom range).
const CLIP_SECONDS = 5;
const CLIP_COUNT = 2;

function makeVideo(file) {
  const loud = LOUD_BURSTS.map(([from, to]) => `between(t,${from},${to})`).join("+");
  runTool(
    "ffmpeg",
    [
      "-hide_banner",
      "-loglevel",
      "error",
      "-y",
      "-f",
      "lavfi",
      "-i",
      `color=c=0x2E7D32:s=720x528:r=15:d=${VIDEO_SECONDS}`,
      "-loop",
      "1",
      "-framerate",
      "15",
      "-i",
      FACE_PHOTO,
      "-f",
      "lavfi",
      "-i",
      `aevalsrc='0.8*(${loud})*sin(2*PI*440*t)':s=22050:d=${VIDEO_SECONDS}`,
      "-filter_complex",
      `[1:v]scale=180:180[face];[0:v][face]overlay=x='(W-w)*min(t/${VIDEO_SECONDS},1)':y=(H-h)/2:shortest=1,format=yuv420p[v]`,
      "-map",
      "[v]",
      "-map",
      "2:a",
      "-t",
      String(VIDEO_SECONDS),
      "-c:v",
      "libx264",
      "-preset",
      "ultrafast",
      "-c:a",
      "aac",
      file,
    ],
    "making the test video",
  );
}

// What ffprobe reads of a media file: its duration, the kinds of its streams and its picture's size.
function probe(file) {
  const json = JSON.parse(
    runTool(
      "ffprobe",
      ["-v", "error", "-show_entries", "format=duration:stream=codec_type,width,height", "-of", "json", file],
      `ffprobe ${file}`,
    ),
  );
  const streams = json.streams ?? [];
  const picture = streams.find((s) => s.codec_type === "video") ?? {};
  return { duration: Number(json.format?.duration), kinds: streams.map((s) => s.codec_type), width: picture.width, height: picture.height };
}

// The share of green-field pixels in the middle of a clip's picture at `seconds` (the middle
// fifth across, the middle third down): near 0 while the face photo fills the middle.
function greenInTheMiddle(file, seconds) {
  const [w, h] = [36, 64];
  const result = spawnSync(
    "ffmpeg",
    [
      "-v",
      "error",
      "-ss",
      String(seconds),
      "-i",
      file,
      "-frames:v",
      "1",
      "-vf",
      `scale=${w}:${h}`,
      "-f",
      "rawvideo",
      "-pix_fmt",
      "rgb24",
      "-",
    ],
    { timeout: scaled(30000), maxBuffer: 1 << 20 },
  );
  assert.equal(result.status, 0, `a frame of ${file} at ${seconds} s: ${result.stderr}`);
  let green = 0;
  let total = 0;
  for (let y = Math.floor(h / 3); y < Math.floor((2 * h) / 3); y++) {
    for (let x = Math.floor((2 * w) / 5); x < Math.floor((3 * w) / 5); x++) {
      const at = (y * w + x) * 3;
      const near = GREEN.every((c, i) => Math.abs(result.stdout[at + i] - c) < 40);
      green += near ? 1 : 0;
      total += 1;
    }
  }
  return green / total;
}

const inside = (parent, child) => {
  const relative = path.relative(fs.realpathSync(parent), fs.realpathSync(child));
  return relative !== "" && !relative.startsWith("..") && !path.isAbsolute(relative);
};

// The dashboard reads its settings from local storage when the page loads: store them, reload, and
// make sure the page shows them (a write of the page's own settings may come in between; then the
// whole step runs again).
async function useSettings(driver, changes) {
  await waitFor(
    "the dashboard to use the stored settings",
    async () => {
      const shown = await driver.execute(
        "const text = document.body.innerText; return text.includes('Custom · ') && text.includes(arguments[0]);",
        [`${CLIP_COUNT} klip`],
      );
      if (shown) return true;
      await driver.execute(
        "const key = 'zedodavivir.settings';" +
          "const stored = JSON.parse(window.localStorage.getItem(key) || '{}');" +
          "window.localStorage.setItem(key, JSON.stringify({...stored, ...arguments[0]}));" +
          "window.__e2eOldPage = true; location.reload();",
        [changes],
      );
      await waitFor("the reloaded dashboard", () =>
        driver.execute(
          "return !window.__e2eOldPage && document.readyState === 'complete' &&" +
            "[...document.querySelectorAll('button')].some((b) => b.textContent.trim() === 'Generate');",
        ),
      );
      return false;
    },
    { timeout: 20000, interval: 200 },
  );
}

await test("a local video dropped on the dashboard becomes clips in the Videos folder (real worker)", async (keep) => {
  assert.ok(fs.existsSync(path.join(path.dirname(BINARY), "bin", "worker")), "the built worker beside the program");
  // A fresh HOME: the start-up output migration runs for the first time. The video lies outside
  // the output root, where that migration would sort loose files away.
  const marker = path.join(HOME, ".local", "share", "com.obrelu.zedodavivir", "migration_v2_done");
  assert.equal(fs.existsSync(OUTPUT_ROOT) || fs.existsSync(marker), false, "a fresh HOME");
  const work = fs.mkdtempSync(path.join(HOME, "e2e-work-"));
  const documents = path.join(HOME, "Documents");
  fs.mkdirSync(documents, { recursive: true });
  const video = path.join(documents, "Rapat Tim #3.mp4");
  makeVideo(video);
  const tool = buildDropTool(work);

  const { driver } = await openMainWindow(keep, { afterSplash: true });
  await waitFor("the dashboard's Generate button", () =>
    driver.execute("return [...document.querySelectorAll('button')].some((b) => b.textContent.trim() === 'Generate');"),
  );

  await useSettings(driver, {
    clip_count: CLIP_COUNT,
    timing_mode: "custom",
    custom_min_duration: CLIP_SECONDS,
    custom_max_duration: CLIP_SECONDS,
    output_preset: "tiktok",
    output_variants: ["tiktok"],
    framing_mode: "auto",
    detect_faces: true,
    smart_framing: true,
  });

  // The file arrives the way a file manager drops it.
  const pid = driver.programPid();
  assert.ok(pid, "the program's process");
  const list = `${pathToFileURL(video).href}\r\n`;
  const drop = await waitFor("the drop to be finished", () => {
    const result = spawnSync(tool, [String(pid), list], { encoding: "utf8", timeout: scaled(15000) });
    return result.status === 0 ? result : null;
  });
  assert.match(drop.stdout, /finished=1 success=1/);
  await waitFor("the dashboard to take the dropped video", () =>
    driver.execute("return document.body.textContent.includes('File siap diproses di perangkat ini.');"),
  );
  assert.equal(await clickButton(driver, "Generate"), true, "Generate could be clicked");

  // A generated video names no source channel, so the dashboard asks for one: skip it.
  const queueItem = async () => {
    const stored = await driver.execute("return window.localStorage.getItem('zedodavivir.queue');");
    return (stored ? JSON.parse(stored) : []).find((entry) => entry.value === video) ?? null;
  };
  // The worker looks for the channel (its tags, then a yt-dlp search that finds nothing here),
  // which may take a while on a busy machine.
  await waitFor(
    "the channel question to be skipped and the video queued",
    async () => {
      if (await queueItem()) return true;
      const asked = await driver.execute("return document.body.textContent.includes('Kami tidak menemukan sumber video ini');");
      if (asked) await clickButton(driver, "Lewati");
      return false;
    },
    { timeout: 60000, interval: 200 },
  );

  let last = null;
  const finished = await waitFor(
    "the finished queue item",
    async () => {
      last = await queueItem();
      if (!last) return null;
      // A failed attempt leaves its error on the item while the queue waits to try again.
      const ended = ["completed", "failed", "cancelled"].includes(last.status) || (last.status !== "running" && last.error);
      return ended ? last : null;
    },
    { timeout: 75000, interval: 200 },
  ).catch((error) => {
    throw new Error(`${error.message}; queue item: ${JSON.stringify(last)}`);
  });
  assert.equal(finished.status, "completed", `queue item: ${JSON.stringify(finished)}`);

  // The result folder lies below the output root in the Videos folder.
  const folder = finished.outputDir;
  assert.ok(folder && fs.statSync(folder).isDirectory(), `result folder: ${folder}`);
  assert.ok(inside(OUTPUT_ROOT, folder), `${folder} lies below ${OUTPUT_ROOT}`);
  assert.equal(path.resolve(finished.metadataPath), path.join(folder, "metadata.json"));
  assert.deepEqual(
    fs.readdirSync(path.dirname(folder)).filter((name) => name.startsWith(".partial-")),
    [],
    "no partial folder left behind",
  );

  const metadata = JSON.parse(fs.readFileSync(path.join(folder, "metadata.json"), "utf8"));
  assert.ok(Array.isArray(metadata.clips), "metadata.json lists clips");
  assert.equal(metadata.clips.length, CLIP_COUNT, `clips: ${JSON.stringify(metadata.clips)}`);
  const burstsHit = new Set();
  for (const clip of metadata.clips) {
    for (const key of ["path", "thumbnail_path"]) {
      const file = clip[key];
      assert.ok(typeof file === "string" && fs.existsSync(file) && fs.statSync(file).size > 0, `${key} of clip ${clip.clip}: ${file}`);
      assert.ok(inside(folder, clip[key]), `${clip[key]} lies in the result folder`);
    }
    const media = probe(clip.path);
    assert.ok(media.duration > 0, `duration of ${clip.path}: ${media.duration}`);
    assert.ok(Math.abs(media.duration - CLIP_SECONDS) < 1, `a ${CLIP_SECONDS} s clip: ${clip.path} is ${media.duration} s`);
    assert.ok(media.kinds.includes("video"), `a video stream in ${clip.path}: ${media.kinds}`);
    // "Auto" quality from a 528p source: scaled up to 720x1280, the least the platforms take.
    assert.deepEqual([media.width, media.height], [720, 1280], `the size of ${clip.path}`);
    // Each clip holds a whole loud burst: the clips are cut at the loud moments.
    const burst = LOUD_BURSTS.findIndex(([from, to]) => clip.start <= from && to <= clip.end);
    assert.notEqual(burst, -1, `clip ${clip.clip} (${clip.start}–${clip.end} s) holds a loud burst`);
    burstsHit.add(burst);
    // Face framing: the crop follows the face, so the face photo fills the middle of the portrait
    // picture from the clip's start to its end, though the face crosses the whole source.
    assert.equal(clip.framing_mode, "face", `clip ${clip.clip} is framed on the face`);
    for (const at of [0.3, media.duration / 2, media.duration - 0.4]) {
      const green = greenInTheMiddle(clip.path, at);
      assert.ok(green < 0.2, `clip ${clip.clip} at ${at.toFixed(1)} s shows the face in the middle (green share ${green.toFixed(2)})`);
    }
    assert.ok(clip.framing_path.at(-1).x > clip.framing_path[0].x, `the crop moves with the face: ${JSON.stringify(clip.framing_path)}`);
  }
  assert.equal(burstsHit.size, LOUD_BURSTS.length, "each burst has its own clip");

  assert.ok(fs.existsSync(marker), "the first start finished the output migration");

  // The queue panel counts the job done.
  await waitFor("the queue panel to count the job done", () => driver.execute("return document.body.innerText.includes('1/1 selesai');"));
  fs.rmSync(work, { recursive: true, force: true });
});
