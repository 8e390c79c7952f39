// Publishing a clip as a YouTube Short through the real program: signed in at our fake account
// service, the page calls youtube_upload_short for a generated vertical clip, the fake YouTube
// breaks the first chunk after some bytes, the program asks the session's position and sends only
// the rest; progress reaches the page; the same request again answers the earlier result and
// sends nothing.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fakeLog, fakeRequest, startFakeService } from "./fake_account_service.mjs";
import { openMainWindow, test, waitFor } from "./webdriver.mjs";

const service = await startFakeService();
const port = new URL(service.issuer).port;
process.env.TARVONI_ACCOUNT_SERVICE_URL = service.issuer;
process.env.TARVONI_ACCOUNT_SERVICE_CA_FILE = service.certificate;
process.env.TARVONI_YOUTUBE_UPLOAD_TEST_HOST = `127.0.0.1:${port}`;
process.env.TARVONI_YOUTUBE_UPLOAD_CA_FILE = service.certificate;

const folder = fs.mkdtempSync(path.join(process.env.HOME || os.tmpdir(), "youtube-clip-"));
const clip = path.join(folder, "short.mp4");
execFileSync("ffmpeg", [
  "-v",
  "error",
  "-y",
  "-f",
  "lavfi",
  "-i",
  "testsrc=size=360x640:rate=25:duration=2",
  "-c:v",
  "libx264",
  "-preset",
  "ultrafast",
  "-pix_fmt",
  "yuv420p",
  clip,
]);
const size = fs.statSync(clip).size;
const cut = Math.floor(size / 3);

try {
  await test("a Short published to the fake YouTube, resumed after a broken chunk, then reused", async (keep) => {
    const { driver } = await openMainWindow(keep);

    // Signing in: the test plays the browser.
    const started = await driver.inPage("return shell.invoke('begin_identity_login');");
    assert.equal(started.ok, true, JSON.stringify(started));
    const authorize = await fakeRequest(service, started.value.auth_url);
    assert.equal(authorize.status, 302, authorize.text);
    assert.equal((await fetch(authorize.headers.location)).status, 200);
    await waitFor("the signed-in status", async () => {
      const status = await driver.inPage("return shell.invoke('get_identity_status');");
      return status.ok && status.value.mode === "online" ? status : null;
    });

    const listening = await driver.inPage(`
      window.__youtubeProgress = [];
      const handler = shell.transformCallback((event) => window.__youtubeProgress.push(event.payload));
      await shell.invoke('plugin:event|listen', {event: 'youtube-upload-progress', handler});
      return true;`);
    assert.equal(listening.ok, true, JSON.stringify(listening));

    await fakeRequest(service, `${service.issuer}/__fake/youtube`, { method: "POST", body: { cut_next_chunk: cut } });
    const options = {
      itemId: "queue-item-1",
      filePath: clip,
      channelId: "UC-e2e",
      title: "  Klip uji  ",
      description: "",
      privacyStatus: "private",
      madeForKids: false,
      containsSyntheticMedia: false,
      consent: true,
    };
    const published = await driver.inPage("return shell.invoke('youtube_upload_short', {options: args[0]});", options);
    assert.equal(published.ok, true, JSON.stringify(published));
    const result = published.value.result;
    assert.match(result.video_id, /^[0-9A-Za-z_-]{11}$/);
    assert.deepEqual(result, {
      video_id: result.video_id,
      url: `https://www.youtube.com/shorts/${result.video_id}`,
      privacy_status: "private",
      reused: false,
      is_short: true,
    });

    const log = await fakeLog(service);
    const ranges = log.filter((r) => r.method === "PUT" && r.path === "/upload/youtube/v3/videos").map((r) => r.headers["content-range"]);
    assert.deepEqual(ranges, [`bytes */${size}`, `bytes 0-${size - 1}/${size}`, `bytes */${size}`, `bytes ${cut}-${size - 1}/${size}`]);
    const init = log.filter((r) => r.path === "/zedodavivir/social/youtube/publish/init");
    assert.equal(init.length, 1);
    assert.equal(JSON.parse(init[0].body).title, "Klip uji");
    assert.equal(log.filter((r) => r.path === "/zedodavivir/social/youtube/publish/confirm").length, 1);

    const progress = await driver.execute("return window.__youtubeProgress;");
    const resumedAt = (cut / size) * 99;
    assert.ok(
      progress.some((p) => Math.abs(p.progress - resumedAt) < 1e-6 && p.message === "Mengunggah ke YouTube Shorts"),
      JSON.stringify(progress),
    );
    assert.deepEqual(progress.at(-1), { item_id: "queue-item-1", progress: 100, message: "Shorts berhasil diupload" });

    // Again, from another queue item: the earlier result, nothing sent anywhere.
    const again = await driver.inPage("return shell.invoke('youtube_upload_short', {options: args[0]});", {
      ...options,
      itemId: "queue-item-2",
    });
    assert.equal(again.ok, true, JSON.stringify(again));
    assert.deepEqual(again.value.result, { ...result, reused: true });
    assert.equal((await fakeLog(service)).length, log.length);
    assert.deepEqual(await driver.inPage("return shell.invoke('youtube_cancel');"), { ok: true, value: null });

    // The records are on disk, protected.
    const records = path.join(process.env.HOME, ".local", "share", "com.obrelu.zedodavivir", "youtube-uploads.dpapi");
    const stored = fs.readFileSync(records, "utf8");
    assert.match(stored, /^[A-Za-z0-9+/=]+$/);
    assert.ok(!stored.includes("UC-e2e"));
  });
} finally {
  service.stop();
  fs.rmSync(folder, { recursive: true, force: true });
}
