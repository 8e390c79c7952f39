// End to end with the stand-in worker: live-stream search (a fake yt-dlp on PATH), a party
// command without a manager, a real merge of two generated clips with its progress events, the
// Quality Gate's verdict on the result, and the TikTok Live login window against a loopback fake
// of TikTok's site: the remote page gets no host object and no command channel, and a disconnect
// closes the window, which the login thread reports as cancelled.
// e2e-time-limit: 240
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { startFakeTikTok } from "./fake_tiktok.mjs";
import { mediaDuration, openMainWindow, scaled, test, waitFor } from "./webdriver.mjs";

const HOME = process.env.HOME;

function makeClip(file, args) {
  fs.mkdirSync(path.dirname(file), { recursive: true });
  const result = spawnSync("ffmpeg", ["-hide_banner", "-loglevel", "error", "-y", ...args, file], {
    encoding: "utf8",
    timeout: scaled(120000),
  });
  assert.equal(result.status, 0, `making ${file}: ${result.stderr}`);
}

await test("search, merge, Quality Gate and the TikTok Live login answer through the real program", async (keep) => {
  const tools = path.join(HOME, "search-tools");
  fs.mkdirSync(tools, { recursive: true });
  const page = { entries: [{ id: "live1", title: "Live now", channel: "Chan", live_status: "is_live" }] };
  fs.writeFileSync(path.join(tools, "yt-dlp"), `#!/bin/sh\ncat <<'JSON'\n${JSON.stringify(page)}\nJSON\n`, { mode: 0o755 });
  process.env.PATH = `${tools}:${process.env.PATH}`;
  const tiktok = await startFakeTikTok();
  process.env.TARVONI_TIKTOK_WEB_ORIGIN = tiktok.origin;

  try {
    const { driver } = await openMainWindow(keep);
    // Made once the program runs: its start-up tidies the output folder.
    const clips = path.join(HOME, "Videos", "Zedodavivir", "clips");
    makeClip(path.join(clips, "one.mp4"), [
      "-f",
      "lavfi",
      "-i",
      "testsrc=size=320x240:rate=25:duration=2",
      "-f",
      "lavfi",
      "-i",
      "sine=frequency=440:duration=2",
      "-c:v",
      "libx264",
      "-pix_fmt",
      "yuv420p",
      "-c:a",
      "aac",
      "-shortest",
    ]);
    makeClip(path.join(clips, "two.mp4"), [
      "-f",
      "lavfi",
      "-i",
      "testsrc2=size=320x240:rate=25:duration=3",
      "-f",
      "lavfi",
      "-i",
      "sine=frequency=660:duration=3",
      "-c:v",
      "libx264",
      "-pix_fmt",
      "yuv420p",
      "-c:a",
      "aac",
      "-shortest",
    ]);

    const listening = await driver.inPage(`
      window.__merge = []; window.__login = [];
      await shell.invoke('plugin:event|listen', {event: 'multistream-merge-progress',
        handler: shell.transformCallback((event) => window.__merge.push(event.payload))});
      await shell.invoke('plugin:event|listen', {event: 'tiktok-live-login',
        handler: shell.transformCallback((event) => window.__login.push(event.payload))});
      return true;`);
    assert.equal(listening.ok, true, JSON.stringify(listening));

    assert.deepEqual(await driver.inPage("return await shell.invoke('search_multistream_livestreams', {query: ' a '});"), {
      ok: false,
      error: "Pencarian harus berisi 2 sampai 100 karakter.",
    });
    const found = await driver.inPage("return await shell.invoke('search_multistream_livestreams', {query: 'lofi  live', limit: 3});");
    assert.equal(found.ok, true, JSON.stringify(found));
    // The rows as the page lists them.
    assert.deepEqual(
      found.value.map((r) => [r.video_id, r.url, r.channel]),
      [["live1", "https://www.youtube.com/watch?v=live1", "Chan"]],
    );

    assert.deepEqual(
      await driver.inPage(`return await shell.invoke('create_multistream_party',
      {name: 'Duo', streamIds: ['a', 'b'], mode: 'custom', gameplayDirectorMode: 'auto', smartAudio: false});`),
      { ok: false, error: "Multi-Stream manager belum berjalan." },
    );

    for (const name of ["one.mp4", "two.mp4"]) assert.ok(fs.existsSync(path.join(clips, name)), name);
    const merged = await driver.inPage(`return await shell.invoke('merge_multistream_clips', {
      clips: [{path: ${JSON.stringify(path.join(clips, "one.mp4"))}}, {path: ${JSON.stringify(path.join(clips, "two.mp4"))}}],
      name: 'E2E merge', options: {}, transition: 'fade', audioNormalize: true});`);
    assert.equal(merged.ok, true, JSON.stringify(merged));
    assert.equal(merged.value.type, "multistream_merge_completed");
    assert.ok(Math.abs(mediaDuration(merged.value.output_path) - 4.5) < 0.15, merged.value.output_path);
    const progress = await driver.inPage("return window.__merge;");
    assert.ok(progress.value.length >= 2 && progress.value.at(-1).progress === 100, JSON.stringify(progress.value));

    const verdict = await driver.inPage(`return await shell.invoke('assess_multistream_clip',
      {path: ${JSON.stringify(merged.value.output_path)}, score: 85});`);
    assert.equal(verdict.ok, true, JSON.stringify(verdict));
    assert.equal(verdict.value.candidate_score, 85);
    assert.ok(["pass", "review", "reject"].includes(verdict.value.verdict), JSON.stringify(verdict.value));

    const none = { ok: true, value: { connected: false, saved_at: null } };
    assert.deepEqual(await driver.inPage("return await shell.invoke('tiktok_live_status');"), none);
    assert.deepEqual(await driver.inPage("return await shell.invoke('tiktok_live_login');"), { ok: true, value: null });
    // The login page loaded in its own window, and saw neither the host object nor the channel.
    await waitFor("the login page's probe", () => tiktok.seen.find((url) => url.startsWith("/probe")));
    assert.equal(
      tiktok.seen.find((url) => url.startsWith("/probe")),
      "/probe?bridge=undefined&channel=undefined",
    );
    // A second call only focuses the window.
    assert.deepEqual(await driver.inPage("return await shell.invoke('tiktok_live_login');"), { ok: true, value: null });
    assert.deepEqual(await driver.inPage("return await shell.invoke('tiktok_live_disconnect');"), none);
    const events = await waitFor(
      "the login's end",
      async () => {
        const login = (await driver.inPage("return window.__login;")).value;
        return login.some((event) => event.status !== "waiting") && login;
      },
      { timeout: 10000 },
    );
    assert.deepEqual(events, [
      { status: "waiting", message: null },
      { status: "cancelled", message: null },
    ]);
    assert.equal(tiktok.seen.filter((url) => url.startsWith("/login")).length, 1);
  } finally {
    tiktok.server.close();
  }
});
