// e2e-time-limit: 300
// e2e-shares: login-callback
// Publishing through the real program against our fake account service: a job of the stand-in
// worker makes clips; the Account page signs in (the test plays the browser the opener was asked
// to show); the Upload page connects YouTube (the fake connects a platform once its
// authorisation page is visited); "Publikasikan" on a clip adds it to the YouTube column; with
// the audience answered, the content-rights statement ticked and the column started, the clip is
// uploaded to the fake YouTube and the row shows "Selesai".
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { fakeLog, fakeRequest, startFakeService } from "./fake_account_service.mjs";
import { BINARY, clickButton, openMainWindow, recordingOpener, runTool, test, waitFor } from "./webdriver.mjs";

const HOME = process.env.HOME;
const service = await startFakeService();
process.env.TARVONI_ACCOUNT_SERVICE_URL = service.issuer;
process.env.TARVONI_ACCOUNT_SERVICE_CA_FILE = service.certificate;
process.env.TARVONI_YOUTUBE_UPLOAD_TEST_HOST = `127.0.0.1:${new URL(service.issuer).port}`;
process.env.TARVONI_YOUTUBE_UPLOAD_CA_FILE = service.certificate;

// 12 s of video whose sound is loud in two bursts (the worker cuts clips there).
function makeVideo(file) {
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
      "testsrc=duration=12:size=640x360:rate=25",
      "-f",
      "lavfi",
      "-i",
      "aevalsrc='0.8*(between(t,2,5)+between(t,8,11))*sin(2*PI*440*t)':s=22050:d=12",
      "-map",
      "0:v",
      "-map",
      "1:a",
      "-t",
      "12",
      "-pix_fmt",
      "yuv420p",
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

const pageText = (driver) => driver.execute("return document.body.innerText;");

try {
  await test("sign in, connect YouTube, publish one clip and see it completed", async (keep) => {
    assert.ok(fs.existsSync(path.join(path.dirname(BINARY), "bin", "worker")), "the built worker beside the program");
    const work = fs.mkdtempSync(path.join(HOME, "e2e-publish-"));
    const video = path.join(HOME, "Rapat Publikasi.mp4");
    makeVideo(video);
    const bin = path.join(work, "bin");
    fs.mkdirSync(bin);
    const openerLog = recordingOpener(bin);
    process.env.PATH = `${bin}:${process.env.PATH}`;
    const opened = (pattern) =>
      waitFor(`the opener for ${pattern}`, () => {
        const lines = fs.existsSync(openerLog) ? fs.readFileSync(openerLog, "utf8").trim().split("\n") : [];
        const line = lines.find((entry) => entry.includes(pattern));
        return line ? line.replace(/^open /, "") : null;
      });

    const { driver } = await openMainWindow(keep, { afterSplash: true });
    await waitFor("the dashboard", () => driver.execute("return document.body.innerText.includes('Belum ada hasil');"));

    // A clip of the stand-in worker, rendered vertical at 720p.
    const settings = {
      clip_count: 1,
      timing_mode: "custom",
      custom_min_duration: 5,
      custom_max_duration: 5,
      output_preset: "tiktok",
      output_variants: ["tiktok"],
      render_quality: "720p",
      detect_faces: false,
      smart_framing: false,
      subtitle_enabled: false,
    };
    await driver.execute(
      "const [video, settings] = arguments;" +
        "const options = {...JSON.parse(localStorage.getItem('zedodavivir.settings') || '{}'), ...settings};" +
        "localStorage.setItem('zedodavivir.settings', JSON.stringify(options));" +
        "localStorage.setItem('zedodavivir.queue', JSON.stringify([{id: 'e2e-item', label: 'Rapat Publikasi', source: 'local', value: video," +
        " resumeKey: 'e2e-resume', status: 'waiting', progress: 0, options, origin: 'dashboard', customized: false, attempt: 0}]));" +
        "window.__e2eOldPage = true; location.reload();",
      [video, settings],
    );
    await waitFor("the resume banner", () =>
      driver.execute("return !window.__e2eOldPage && document.body.innerText.includes('Pekerjaan dari sesi sebelumnya masih menunggu');"),
    );
    assert.equal(await clickButton(driver, "Lanjutkan Semua"), true);
    await waitFor("a finished clip", () => clickButton(driver, "Publikasikan", ".results-panel .clip-tile"), {
      timeout: 90000,
      interval: 250,
    });
    // Not signed in: the picker has no target yet.
    await waitFor("the empty picker", async () => (await pageText(driver)).includes("Belum ada akun sosial yang siap."));
    assert.equal(await clickButton(driver, "Batal", "[role=dialog]"), true);

    // Signing in from the Account page: "Buka" hands the address to the browser.
    assert.equal(await clickButton(driver, "Akun", "nav"), true);
    await waitFor("the Login button", () => clickButton(driver, "Login"));
    await waitFor("the sign-in method dialog", () => clickButton(driver, "Buka", "[role=dialog]"));
    const authUrl = await opened("/authorize?");
    const authorize = await fakeRequest(service, authUrl);
    assert.equal(authorize.status, 302, authorize.text);
    assert.equal((await fetch(authorize.headers.location)).status, 200);
    await waitFor("the signed-in account page", async () => {
      const text = await pageText(driver);
      return text.includes("Pengguna Uji") && text.includes("Keluar");
    });

    // Connecting YouTube from the Upload page.
    assert.equal(await clickButton(driver, "Upload", "nav"), true);
    await waitFor("the YouTube card", () => clickButton(driver, "Hubungkan YouTube"));
    const youtubeAuth = await opened("/platform-auth/youtube");
    assert.equal((await fakeRequest(service, youtubeAuth)).status, 200);
    await waitFor("the connected channel", async () => (await pageText(driver)).includes("YouTube terhubung sebagai Channel Uji."), {
      timeout: 20000,
    });

    // Publishing the clip: picker, then the YouTube column.
    assert.equal(await clickButton(driver, "Dashboard", "nav"), true);
    await waitFor("the clip's publish button", () => clickButton(driver, "Publikasikan", ".results-panel .clip-tile"));
    await waitFor("the channel in the picker", async () => (await pageText(driver)).includes("Channel Uji"));
    assert.equal(await clickButton(driver, "Lanjut ke Antrean", "[role=dialog]"), true);
    await waitFor("the queued row", () => driver.execute("return document.querySelectorAll('.upload-row').length === 1;"));
    assert.equal(await clickButton(driver, "Detail", ".upload-row"), true);
    const audience = "[...document.querySelectorAll('.upload-detail select')].find((s) => [...s.options].some((o) => o.value === 'no'))";
    await waitFor("the audience select", () =>
      driver.execute(
        `const select = ${audience}; if (!select) return false;` +
          "Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(select, 'no');" +
          "select.dispatchEvent(new Event('change', {bubbles: true})); return true;",
      ),
    );
    await waitFor("the audience choice", () =>
      driver.execute(
        `const select = ${audience}; return !!select && select.value === 'no' && !document.querySelector('.upload-row').textContent.includes('Pilih audiens:');`,
      ),
    );
    await driver.execute("document.querySelector('.schedule-toggle').click();");
    await waitFor("the consent box", () =>
      driver.execute(
        "const box = document.querySelector('.upload-consent input'); if (!box) return false; if (!box.checked) box.click(); return box.checked;",
      ),
    );
    await waitFor("the Shorts check and the start button", () => clickButton(driver, "Mulai Antrean"), { timeout: 20000 });

    const stored = await waitFor(
      "the completed upload",
      async () => {
        const text = await driver.execute("return localStorage.getItem('zedodavivir.upload-queue');");
        const item = (text ? JSON.parse(text) : [])[0];
        return item?.status === "completed" ? item : null;
      },
      { timeout: 60000, interval: 250 },
    ).catch(async (error) => {
      const text = await driver.execute("return localStorage.getItem('zedodavivir.upload-queue');");
      const item = (text ? JSON.parse(text) : [])[0] ?? null;
      const row = await driver.execute("const row = document.querySelector('.upload-row'); return row ? row.textContent : null;");
      throw new Error(
        `${error.message}; the item: ${JSON.stringify(item && { status: item.status, message: item.message, progress: item.progress, compatibilityError: item.compatibilityError })}; the row: ${row}`,
      );
    });
    assert.match(stored.url, /^https:\/\/www\.youtube\.com\/shorts\/[0-9A-Za-z_-]{11}$/);
    assert.equal(stored.message, "Terbit sebagai Shorts · privasi private");
    await waitFor("the row marked done", () =>
      driver.execute("return document.querySelector('.upload-row .upload-status')?.textContent === 'Selesai';"),
    );

    const log = await fakeLog(service);
    const init = log.filter((r) => r.path === "/zedodavivir/social/youtube/publish/init");
    assert.equal(init.length, 1);
    const sent = JSON.parse(init[0].body);
    assert.equal(sent.channel_id, "UC-e2e");
    assert.equal(sent.title, stored.title);
    assert.ok(stored.title.endsWith("#Shorts"), stored.title);
  });
} finally {
  service.stop();
}
