// Video in the main window: the media engine plays and seeks H.264/AAC mp4 under Xvfb; through
// localFileAddress() (the shell's local-file server on 127.0.0.1) a page can play and seek an mp4
// inside the local-file scope, both with the index at the front and at the end of the file (the
// media engine then has to ask for byte ranges), and gets a media error for one outside the scope.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { openMainWindow, scaled, test } from "./webdriver.mjs";

// A 4 s, 320 x 240 H.264/AAC clip; `faststart` puts the index (moov) before the media data.
function makeClip(file, faststart) {
  fs.mkdirSync(path.dirname(file), { recursive: true });
  execFileSync(
    "ffmpeg",
    [
      "-hide_banner",
      "-loglevel",
      "error",
      "-y",
      "-f",
      "lavfi",
      "-i",
      "testsrc=size=320x240:rate=25:duration=4",
      "-f",
      "lavfi",
      "-i",
      "sine=frequency=440:duration=4",
      "-c:v",
      "libx264",
      "-preset",
      "ultrafast",
      "-pix_fmt",
      "yuv420p",
      "-g",
      "25",
      "-c:a",
      "aac",
      "-b:a",
      "64k",
      "-shortest",
      ...(faststart ? ["-movflags", "+faststart"] : []),
      file,
    ],
    { stdio: ["ignore", "ignore", "pipe"] },
  );
}

// Where the index sits: the offset of the top-level "moov" box and of the "mdat" box.
function topLevelBoxes(file) {
  const data = fs.readFileSync(file);
  const offsets = {};
  for (let at = 0; at + 8 <= data.length;) {
    let size = data.readUInt32BE(at);
    const type = data.toString("latin1", at + 4, at + 8);
    if (size === 1) size = Number(data.readBigUInt64BE(at + 8));
    if (size === 0) size = data.length - at;
    offsets[type] = at;
    at += size;
  }
  return offsets;
}

// Loads the address into a new <video>, waits for its metadata, seeks to 3 s and waits for the
// seek to end; answers what the element reported at each step.
const PLAY_AND_SEEK = `
  const video = document.createElement('video');
  video.muted = true;
  video.preload = 'auto';
  document.body.appendChild(video);
  const once = (name, ms) => new Promise((resolve) => {
    const timer = setTimeout(() => resolve('timeout waiting for ' + name), ms);
    const done = (what) => { clearTimeout(timer); resolve(what); };
    video.addEventListener(name, () => done(name), { once: true });
    video.addEventListener('error', () => done('error'), { once: true });
  });
  const report = (step) => ({
    step,
    duration: video.duration,
    currentTime: video.currentTime,
    videoWidth: video.videoWidth,
    videoHeight: video.videoHeight,
    error: video.error ? { code: video.error.code, message: video.error.message } : null,
  });
  try {
    const metadata = once('loadedmetadata', ${scaled(8000)});
    // With the file's bytes (base64) as second argument the video plays from a blob instead (the
    // second argument is always given: past the given ones come the driver's own).
    let source = arguments[0];
    if (arguments[1]) {
      const bytes = Uint8Array.from(atob(arguments[1]), (c) => c.charCodeAt(0));
      source = URL.createObjectURL(new Blob([bytes], { type: 'video/mp4' }));
    }
    video.src = source;
    if (await metadata !== 'loadedmetadata') return report(await metadata);
    const seeked = once('seeked', ${scaled(8000)});
    video.currentTime = 3.0;
    const outcome = await seeked;
    return report(outcome);
  } finally {
    const source = video.src;
    video.removeAttribute('src');
    video.load();
    video.remove();
    if (source.startsWith('blob:')) URL.revokeObjectURL(source);
  }`;

// Loads the address into a new <video> and answers the error the element reports, if any.
const LOAD_ERROR = `
  const video = document.createElement('video');
  video.muted = true;
  document.body.appendChild(video);
  const outcome = await new Promise((resolve) => {
    const timer = setTimeout(() => resolve('timeout'), ${scaled(8000)});
    video.addEventListener('error', () => { clearTimeout(timer); resolve('error'); }, { once: true });
    video.addEventListener('loadedmetadata', () => { clearTimeout(timer); resolve('loadedmetadata'); }, { once: true });
    video.src = arguments[0];
  });
  const error = video.error;
  video.remove();
  return { outcome, isMediaError: error instanceof MediaError, code: error ? error.code : null };`;

// WebKitGTK's media engine (GStreamer) loads media only from http(s), blob and protocols that
// GStreamer itself has a source element for; it refuses a custom scheme before any request. The
// shell therefore gives pages addresses of its local-file server over http on 127.0.0.1.

function setUpFiles() {
  const home = process.env.HOME;
  // Loose files in the output root would be sorted away by the start-up output migration.
  const dataDir = path.join(home, ".local", "share", "com.obrelu.zedodavivir");
  fs.mkdirSync(dataDir, { recursive: true });
  fs.writeFileSync(path.join(dataDir, "migration_v2_done"), "");
  const root = path.join(home, "Videos", "Zedodavivir");
  const clips = [path.join(root, "index at front.mp4"), path.join(root, "index-at-end.mp4")];
  const outside = path.join(home, "Documents", "outside.mp4");
  makeClip(clips[0], true);
  makeClip(clips[1], false);
  fs.mkdirSync(path.dirname(outside), { recursive: true });
  fs.copyFileSync(clips[0], outside);
  const front = topLevelBoxes(clips[0]);
  const end = topLevelBoxes(clips[1]);
  assert.ok(front.moov < front.mdat, "the faststart clip has its index first");
  assert.ok(end.moov > end.mdat, "the other clip has its index at the end");
  return { clips, outside };
}

async function mainWindow(keep) {
  const { driver } = await openMainWindow(keep);
  driver.address = (file) => driver.execute("return window.__TARVONI_SHELL__.localFileAddress(arguments[0]);", [file]);
  return driver;
}

// Plays and seeks each clip; `source(file)` gives the arguments for PLAY_AND_SEEK.
async function assertPlaysAndSeeks(driver, clips, source) {
  for (const file of clips) {
    const name = path.basename(file);
    const result = await driver.inPage(PLAY_AND_SEEK, ...(await source(file)));
    assert.equal(result.ok, true, `${name}: ${JSON.stringify(result)}`);
    const video = result.value;
    assert.equal(video.step, "seeked", `${name}: ${JSON.stringify(video)}`);
    assert.equal(video.error, null, `${name}: ${JSON.stringify(video)}`);
    assert.ok(Math.abs(video.duration - 4) < 0.2, `${name}: duration ${video.duration}`);
    assert.ok(Math.abs(video.currentTime - 3) < 0.1, `${name}: currentTime ${video.currentTime}`);
    assert.deepEqual([video.videoWidth, video.videoHeight], [320, 240], name);
  }
}

const files = setUpFiles();

await test("the media engine plays and seeks H.264/AAC mp4 in the main window", async (keep) => {
  const driver = await mainWindow(keep);
  await assertPlaysAndSeeks(driver, files.clips, async (file) => ["", fs.readFileSync(file).toString("base64")]);
});

await test("local video plays and seeks inside the scope and gives a media error outside it", async (keep) => {
  const driver = await mainWindow(keep);
  const refused = await driver.inPage(LOAD_ERROR, await driver.address(files.outside));
  assert.equal(refused.ok, true, JSON.stringify(refused));
  assert.deepEqual(
    { outcome: refused.value.outcome, isMediaError: refused.value.isMediaError },
    {
      outcome: "error",
      isMediaError: true,
    },
  );
  assert.ok([2, 4].includes(refused.value.code), `a network or source error, not ${refused.value.code}`);
  await assertPlaysAndSeeks(driver, files.clips, async (file) => [await driver.address(file), ""]);
});
