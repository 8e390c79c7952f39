// End to end through the "Multi-Stream" page of the real program with the stand-in manager and a
// fake yt-dlp serving a quiet live-like stream: two streams started on the page go live, they are
// grouped into a party on the page, the party's card shows the manager's sync answer, its Party
// Clip candidate shows with its layout preview, and its render is refused with the manager's own
// message (the stand-in renders no Party Clip), which gives the host's Party slot back.
// e2e-time-limit: 240
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { openMainWindow, scaled, test, waitFor } from "./webdriver.mjs";

const HERE = path.dirname(fileURLToPath(import.meta.url));
const FAKE_LIVE = path.resolve(HERE, "..", "fixtures", "fake_live");
const HOME = process.env.HOME;
const URLS = ["https://www.twitch.tv/e2epartyone", "https://www.twitch.tv/e2epartytwo"];

// 40 s of a small picture with a steady quiet tone (no highlight), as MPEG-TS.
function makeLiveSource(file) {
  const result = spawnSync(
    "ffmpeg",
    ["-hide_banner", "-loglevel", "error", "-y",
      "-f", "lavfi", "-i", "testsrc=duration=40:size=320x180:rate=10",
      "-f", "lavfi", "-i", "aevalsrc='0.01*sin(2*PI*440*t)':s=22050:d=40",
      "-shortest", "-c:v", "libx264", "-preset", "ultrafast", "-g", "20", "-pix_fmt", "yuv420p",
      "-c:a", "aac", "-f", "mpegts", file],
    { encoding: "utf8", timeout: scaled(120000) },
  );
  assert.equal(result.status, 0, `making the live source: ${result.error ?? ""}${result.stderr}`);
}

// Clicks the enabled button whose text is exactly the label, inside the first match of `scope`.
const clickButton = (driver, label, scope = "body") =>
  driver.execute(
    "const root = document.querySelector(arguments[1]); if (!root) return false;" +
      "const b = [...root.querySelectorAll('button')].find((x) => x.textContent.trim() === arguments[0] && !x.disabled);" +
      "if (b) { b.click(); return true; } return false;",
    [label, scope],
  );

// Sets a field as typing does (React hears the native input event).
const setField = (driver, selector, value) =>
  driver.execute(
    "const field = document.querySelector(arguments[0]); if (!field) return false;" +
      "Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(field, arguments[1]);" +
      "field.dispatchEvent(new Event('input', { bubbles: true })); return true;",
    [selector, value],
  );

const text = (driver, selector) =>
  driver.execute("return document.querySelector(arguments[0])?.textContent ?? null;", [selector]);

await test("two live streams become a party on the page, its candidate shows, and its render is refused by the manager", async (keep) => {
  const source = path.join(HOME, "live-source.ts");
  makeLiveSource(source);
  process.env.PATH = `${FAKE_LIVE}:${process.env.PATH}`;
  process.env.FAKE_LIVE_SOURCE = source;
  process.env.FAKE_LIVE_PIDS = path.join(HOME, "fake-live-pids");

  const { driver } = await openMainWindow(keep);
  await waitFor("the welcome dialog", () => clickButton(driver, "Lewati Dulu", "[role='dialog']"));
  await driver.execute(
    "window.localStorage.setItem('zedodavivir.multistream-tutorial-seen', 'true');" +
      "window.localStorage.setItem('zedodavivir.external-content-acknowledged', 'true'); return true;",
  );
  assert.equal(await clickButton(driver, "Multi-Stream", "nav"), true);
  await waitFor("the compatibility test", () => clickButton(driver, "Jalankan Tes Kompatibilitas", "[data-multistream-page]"));
  await waitFor("the source form", () => driver.execute("return !!document.getElementById('multistream-source-form');"), { timeout: 60000 });

  for (const url of URLS) {
    assert.equal(await setField(driver, "#multistream-url", url), true);
    await waitFor("the start button", () => clickButton(driver, "Mulai Monitoring", "#multistream-source-form"));
    // A machine whose safe capacity is one stream asks first.
    await waitFor("the stream's card or the capacity warning", async () =>
      (await clickButton(driver, "Lanjutkan Saja", "[data-capacity-warning]")) ||
      driver.execute("return [...document.querySelectorAll('[data-stream-id]')].some((card) => card.textContent.includes(arguments[0]));", [url.slice(8)]),
      { timeout: 20000 });
  }
  const ids = await waitFor("both streams live", async () => {
    const live = await driver.execute("return [...document.querySelectorAll('[data-stream-id][data-status=live]')].map((card) => card.dataset.streamId);");
    return live.length === 2 ? live : null;
  }, { timeout: 90000, interval: 300 }).catch(async (error) => {
    throw new Error(`${error.message}; the page says: ${await text(driver, ".status-lines")}; cards: ${await text(driver, "[data-streams]")}`);
  });

  // The party, from the page's picker.
  for (const id of ids) {
    assert.equal(await driver.execute("const box = document.querySelector(`[data-pick=\"${arguments[0]}\"] input`); if (!box || box.disabled) return false; box.click(); return true;", [id]), true);
  }
  assert.equal(await setField(driver, "[data-party-form] input[type=text]", "Duo E2E"), true);
  await waitFor("the create button", () => clickButton(driver, "Buat Party Group", "[data-party-form]"));
  const party = await waitFor("the party's card", () =>
    driver.execute("return document.querySelector('[data-party-id][data-status=ready]')?.dataset.partyId ?? null;"), { timeout: 20000 },
  ).catch(async (error) => {
    throw new Error(`${error.message}; the page says: ${await text(driver, ".status-lines")}`);
  });
  const card = await text(driver, `[data-party-id="${party}"]`);
  assert.match(card, /Duo E2E/);
  assert.match(card, /auto director · Gameplay AUTO · Smart Audio ON/);
  assert.match(card, /REFERENCE/);
  assert.match(card, /Worker ini tidak menyelaraskan audio/);
  assert.equal(await text(driver, `[data-party-id="${party}"] [data-sync-quality]`), "UNVERIFIED");
  for (const id of ids) assert.match(await text(driver, `[data-pick="${id}"]`), /Sudah masuk Party Group/);

  // Its candidate, with a layout preview of the streams.
  const candidate = await waitFor("the candidate's card", () =>
    driver.execute("return document.querySelector('[data-candidate-id]')?.dataset.candidateId ?? null;"), { timeout: 20000 });
  const scope = `[data-candidate-id="${candidate}"]`;
  assert.match(await text(driver, scope), /Duo E2E · Momen 1/);
  assert.match(await text(driver, `${scope} [data-candidate-status]`), /Siap render/);
  assert.equal(await driver.execute("return document.querySelectorAll(arguments[0]).length;", [`${scope} [data-tile]`]), 2);

  // Its render: sent, then refused by the manager with its own message.
  assert.equal(await clickButton(driver, "Render Klip", scope), true);
  await waitFor("the manager's refusal", async () =>
    (await driver.execute("return document.querySelector(arguments[0])?.dataset.status;", [scope])) === "failed", { timeout: 60000 },
  ).catch(async (error) => {
    throw new Error(`${error.message}; the page says: ${await text(driver, ".status-lines")}; the card: ${await text(driver, scope)}`);
  });
  assert.match(await text(driver, scope), /Render Party Clip belum tersedia di worker ini\./);
  await waitFor("the error line", async () => ((await text(driver, ".status-lines")) ?? "").includes("Render Party Clip belum tersedia di worker ini."));
  assert.equal(await driver.execute("return !!document.querySelector(arguments[0]);", [`${scope} button`]), true);
  // The Party slot came back: the shared budget has nothing active.
  const snapshot = await driver.inPage("return await shell.invoke('multistream_hook_queue_snapshot');");
  assert.equal(snapshot.value.budget.party, 0, JSON.stringify(snapshot.value.budget));

  // Removing the party empties the section.
  assert.equal(await clickButton(driver, "Hapus Party", `[data-party-id="${party}"]`), true);
  await waitFor("the confirmation", () => clickButton(driver, "Hapus Party", "[role='dialog']"));
  await waitFor("the party to go", async () => !(await driver.execute("return !!document.querySelector('[data-party-id], [data-candidate-id]');")),
    { timeout: 20000 });
});
