// End to end with the AI service: the AI configuration saved with our fake service's address (the
// host's own command, as the configuration page saves it), a local video dropped on the dashboard
// and generated; the real worker transcribes through the fake, has it choose the clip, and the
// result folder holds exactly the clip of the fake's choice, with its title and the words as a cue.
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import path from "node:path";
import readline from "node:readline";
import { pathToFileURL } from "node:url";
import { buildDropTool } from "./drop_tool.mjs";
import { BINARY, clickButton, openMainWindow, scaled, test, waitFor } from "./webdriver.mjs";

const HOME = process.env.HOME;
const KEY = "sk-e2e-SECRET-7788";
// 20 s, loud from 3 to 7 s and from 13 to 17 s: the local choice would take the first burst,
// the fake chooses the second.
const VIDEO_SECONDS = 20;
const CHOSEN = { start: 12.5, end: 18, title: "Bagian terbaik", hook: "Tunggu ini", score: 87, reason: "paling jelas" };
const WORDS = [
  { word: "pembuka", start: 3.2, end: 3.8 },
  { word: "inilah", start: 13.3, end: 13.8 },
  { word: "bagian", start: 14.0, end: 14.5 },
  { word: "terbaik", start: 14.6, end: 15.2 },
];

async function startFakeService() {
  const program = path.join(path.dirname(BINARY), "tests", "fake_ai_service");
  const child = spawn(program, [], { stdio: ["pipe", "pipe", "inherit"] });
  const lines = readline.createInterface({ input: child.stdout });
  const first = await new Promise((resolve, reject) => {
    lines.once("line", resolve);
    child.once("exit", (code) => reject(new Error(`fake AI service ended (${code})`)));
  });
  return { child, baseUrl: JSON.parse(first).base_url };
}

function fakeRequest(service, route, { method = "GET", body } = {}) {
  const url = new URL(service.baseUrl);
  return new Promise((resolve, reject) => {
    const request = http.request(
      { host: url.hostname, port: url.port, path: route, method, headers: { "content-type": "application/json" } },
      (response) => {
        let text = "";
        response.on("data", (chunk) => (text += chunk));
        response.on("end", () => resolve(JSON.parse(text || "null")));
      },
    );
    request.on("error", reject);
    request.end(body === undefined ? undefined : JSON.stringify(body));
  });
}

function makeVideo(file) {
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
      `testsrc=s=320x240:r=15:d=${VIDEO_SECONDS}`,
      "-f",
      "lavfi",
      "-i",
      `aevalsrc='0.8*(between(t,3,7)+between(t,13,17))*sin(2*PI*440*t)':s=22050:d=${VIDEO_SECONDS}`,
      "-map",
      "0:v",
      "-map",
      "1:a",
      "-t",
      String(VIDEO_SECONDS),
      "-c:v",
      "libx264",
      "-preset",
      "ultrafast",
      "-pix_fmt",
      "yuv420p",
      "-c:a",
      "aac",
      file,
    ],
    { encoding: "utf8", timeout: scaled(30000) },
  );
  assert.equal(result.status, 0, `making the test video: ${result.stderr}`);
}

function filesBelow(folder) {
  if (!fs.existsSync(folder)) return [];
  const files = [];
  for (const entry of fs.readdirSync(folder, { withFileTypes: true })) {
    const full = path.join(folder, entry.name);
    if (entry.isDirectory()) files.push(...filesBelow(full));
    else if (entry.isFile()) files.push(full);
  }
  return files;
}

const service = await startFakeService();

await test("with the AI service configured, a dropped video becomes the clip the service chose", async (keep) => {
  await fakeRequest(service, "/__fake/words", { method: "POST", body: WORDS });
  await fakeRequest(service, "/__fake/chat", { method: "POST", body: [CHOSEN] });

  const work = fs.mkdtempSync(path.join(HOME, "e2e-work-"));
  const video = path.join(HOME, "Documents", "Siaran AI.mp4");
  fs.mkdirSync(path.dirname(video), { recursive: true });
  makeVideo(video);
  const tool = buildDropTool(work);

  const { driver } = await openMainWindow(keep, { afterSplash: true });
  await waitFor("the dashboard's Generate button", () =>
    driver.execute("return [...document.querySelectorAll('button')].some((b) => b.textContent.trim() === 'Generate');"),
  );

  // The AI configuration, through the host command the configuration page saves with.
  const saved = await driver.inPage(
    "return shell.invoke('save_ai_configuration', {baseUrl: args[0], apiKey: args[1], audio: true, textWithTimestamp: true});",
    service.baseUrl,
    KEY,
  );
  assert.equal(saved.ok, true, JSON.stringify(saved));
  assert.deepEqual(saved.value, { base_url: service.baseUrl, has_api_key: true, audio: true, text_with_timestamp: true });

  // One clip of 5 to 6 s, subtitles on, no face framing (quick).
  await waitFor(
    "the dashboard to use the stored settings",
    async () => {
      const shown = await driver.execute("return document.body.innerText.includes('Custom · ');");
      if (shown) return true;
      await driver.execute(
        "const key = 'zedodavivir.settings';" +
          "const stored = JSON.parse(window.localStorage.getItem(key) || '{}');" +
          "window.localStorage.setItem(key, JSON.stringify({...stored, ...arguments[0]}));" +
          "window.__e2eOldPage = true; location.reload();",
        [
          {
            clip_count: 1,
            timing_mode: "custom",
            custom_min_duration: 5,
            custom_max_duration: 6,
            output_preset: "tiktok",
            output_variants: ["tiktok"],
            framing_mode: "center",
            subtitle_mode: "on",
          },
        ],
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

  const pid = driver.programPid();
  const drop = await waitFor("the drop to be finished", () => {
    const result = spawnSync(tool, [String(pid), `${pathToFileURL(video).href}\r\n`], { encoding: "utf8", timeout: scaled(15000) });
    return result.status === 0 ? result : null;
  });
  assert.match(drop.stdout, /finished=1 success=1/);
  await waitFor("the dashboard to take the dropped video", () =>
    driver.execute("return document.body.textContent.includes('File siap diproses di perangkat ini.');"),
  );
  assert.equal(await clickButton(driver, "Generate"), true, "Generate could be clicked");

  const queueItem = async () => {
    const stored = await driver.execute("return window.localStorage.getItem('zedodavivir.queue');");
    return (stored ? JSON.parse(stored) : []).find((entry) => entry.value === video) ?? null;
  };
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
      const ended = ["completed", "failed", "cancelled"].includes(last.status) || (last.status !== "running" && last.error);
      return ended ? last : null;
    },
    { timeout: 75000, interval: 200 },
  ).catch((error) => {
    throw new Error(`${error.message}; queue item: ${JSON.stringify(last)}`);
  });
  assert.equal(finished.status, "completed", `queue item: ${JSON.stringify(finished)}`);

  const metadata = JSON.parse(fs.readFileSync(path.join(finished.outputDir, "metadata.json"), "utf8"));
  assert.equal(metadata.clips.length, 1, JSON.stringify(metadata.clips));
  const clip = metadata.clips[0];
  assert.equal(clip.title, CHOSEN.title);
  assert.ok(Math.abs(clip.start - CHOSEN.start) <= 1.5 && Math.abs(clip.end - CHOSEN.end) <= 1.5, `${clip.start}–${clip.end}`);
  // The service's reason is its own words, marked as a name so the interface shows it as written.
  assert.deepEqual(clip.ai_review, { status: "applied", model: "gpt-4o-mini", message: `\u2068${CHOSEN.reason}\u2069` });
  // The words are one caption phrase that keeps each word's time for the highlight.
  assert.deepEqual(
    clip.subtitle_cues.map((cue) => cue.text),
    ["inilah bagian terbaik"],
  );
  assert.deepEqual(
    clip.subtitle_cues[0].words.map((word) => [word.text, word.start]),
    [
      ["inilah", 13.3],
      ["bagian", 14],
      ["terbaik", 14.6],
    ],
  );
  assert.ok(fs.statSync(clip.path).size > 0, clip.path);

  // The service heard the key only in its header; the key is in no file of the program's.
  const requests = await fakeRequest(service, "/__fake/requests");
  assert.deepEqual(
    requests.map((r) => r.path),
    ["/models", "/audio/transcriptions", "/chat/completions"],
  );
  for (const request of requests) assert.equal(request.authorization, `Bearer ${KEY}`);
  for (const file of filesBelow(HOME)) {
    if (fs.statSync(file).size > 64 << 20) continue;
    assert.equal(fs.readFileSync(file).includes(KEY), false, `the key is written in ${file}`);
  }
  fs.rmSync(work, { recursive: true, force: true });
});

service.child.stdin.end();
