// The Edit Workspace's tools in the real program with a clip made by the stand-in worker: the
// framing tool's zoom reaches the draft; the
// intro tool's card picture is rendered by the host's intro preview; "Salin prompt AI" copies
// through the web view's clipboard; the identity tool's correction lands in the draft.
// e2e-time-limit: 240
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { BINARY, openMainWindow, test, waitFor } from "./webdriver.mjs";

const HOME = process.env.HOME;

function makeVideo(file) {
  const result = spawnSync(
    "ffmpeg",
    ["-hide_banner", "-loglevel", "error", "-y",
      "-f", "lavfi", "-i", "testsrc=duration=12:size=320x240:rate=15",
      "-f", "lavfi", "-i", "aevalsrc='0.8*(between(t,2,5)+between(t,8,11))*sin(2*PI*440*t)':s=22050:d=12",
      "-map", "0:v", "-map", "1:a", "-t", "12", "-pix_fmt", "yuv420p", "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac", file],
    { encoding: "utf8", timeout: 30000 },
  );
  assert.equal(result.status, 0, `making the test video: ${result.error ?? ""}${result.stderr}`);
}

const clickButton = (driver, label, within = "document") =>
  driver.execute(
    `const root = ${within}; const b = root && [...root.querySelectorAll('button')].find((x) => (x.getAttribute('aria-label') || x.textContent.trim()) === arguments[0] && !x.disabled);` +
      "if (b) { b.click(); return true; } return false;",
    [label],
  );
const tab = (driver, label) =>
  driver.execute(
    "const b = [...document.querySelectorAll('[aria-label=\"Alat editor\"] [role=tab]')].find((x) => x.textContent.startsWith(arguments[0])); if (b && !b.disabled) { b.click(); return true; } return false;",
    [label],
  );
// Sets a control's value the way typing does, so the page's change handlers run.
const setValue = (driver, selector, value) =>
  driver.execute(
    "const el = document.querySelector(arguments[0]); const proto = Object.getPrototypeOf(el);" +
      "Object.getOwnPropertyDescriptor(proto, 'value').set.call(el, arguments[1]);" +
      "el.dispatchEvent(new Event('input', {bubbles: true})); el.dispatchEvent(new Event('change', {bubbles: true})); return el.value;",
    [selector, value],
  );
const draft = (driver) =>
  driver.execute(
    "const k = Object.keys(localStorage).find((k) => k.startsWith('zedodavivir.trim-draft.')); return k ? JSON.parse(localStorage.getItem(k)) : null;",
  );

await test("framing, intro, prompt copy and identity work in the real editor", async (keep) => {
  assert.ok(fs.existsSync(path.join(path.dirname(BINARY), "bin", "worker")), "the built worker beside the program");
  const video = path.join(HOME, "Rapat Alat.mp4");
  makeVideo(video);
  const { driver } = await openMainWindow(keep, { afterSplash: true });
  await waitFor("the dashboard", () => driver.execute("return document.body.innerText.includes('Belum ada hasil');"));
  const settings = {
    clip_count: 1,
    timing_mode: "custom",
    custom_min_duration: 5,
    custom_max_duration: 5,
    output_preset: "tiktok",
    output_variants: ["tiktok"],
    detect_faces: false,
    smart_framing: false,
    subtitle_enabled: false,
  };
  await driver.execute(
    "const [video, settings] = arguments;" +
      "const options = {...JSON.parse(localStorage.getItem('zedodavivir.settings') || '{}'), ...settings};" +
      "localStorage.setItem('zedodavivir.settings', JSON.stringify(options));" +
      "localStorage.setItem('zedodavivir.queue', JSON.stringify([{id: 'e2e-tools', label: 'Rapat Alat', source: 'local', value: video," +
      " resumeKey: 'e2e-tools-resume', status: 'waiting', progress: 0, options, origin: 'dashboard', customized: false, attempt: 0}]));" +
      "window.__e2eOldPage = true; location.reload();",
    [video, settings],
  );
  await waitFor("the resume banner", () =>
    driver.execute("return !window.__e2eOldPage && document.body.innerText.includes('Pekerjaan dari sesi sebelumnya masih menunggu');"),
  );
  assert.equal(await clickButton(driver, "Lanjutkan Semua"), true);
  const tile = "document.querySelectorAll('.results-panel .clip-tile')[0]";
  await waitFor("the finished clip", () => driver.execute("return document.querySelectorAll('.results-panel .clip-tile').length === 1;"), {
    timeout: 90000,
    interval: 250,
  });
  await waitFor("the finished queue item", async () => {
    const stored = await driver.execute("return localStorage.getItem('zedodavivir.queue');");
    return (stored ? JSON.parse(stored) : []).find((entry) => entry.id === "e2e-tools")?.status === "completed";
  }, { timeout: 30000 });
  assert.equal(await clickButton(driver, "Edit ▾", tile), true);
  assert.equal(await clickButton(driver, "Edit Video", tile), true);
  const label = await waitFor("the editor window", async () => {
    const labels = await driver.inPage("return await shell.invoke('plugin:window|get_all_windows');");
    return labels.ok ? labels.value.find((l) => l.startsWith("editor-")) : null;
  });
  await waitFor("the editor window's handle", () => driver.handleOf(label));
  await waitFor("the editor's tools", () => driver.execute("return !!document.querySelector('[aria-label=\"Alat editor\"]');"), { timeout: 30000 });

  // Framing: zoom 2 for the whole clip.
  assert.equal(await tab(driver, "Framing"), true);
  await waitFor("the framing panel", () => driver.execute("return !!document.querySelector('.ew-tool-framing');"));
  const zoom = "document.querySelector('.ew-tool-framing input[type=range]')";
  assert.equal(await setValue(driver, ".ew-tool-framing input[type=range]", "2"), "2");
  assert.equal(await driver.execute(`return ${zoom}.value;`), "2");

  // Intro: the default card, then its picture from the host's intro preview.
  assert.equal(await tab(driver, "Intro"), true);
  await driver.execute("document.querySelector('.ew-tool-intro input[type=checkbox]').click();");
  const asked = Date.now();
  const card = await waitFor(
    "the intro card picture",
    () =>
      driver.execute(
        "const img = document.querySelector('.ew-intro-card img'); const err = document.querySelector('.ew-intro-card .ew-problem');" +
          "if (err) return {error: err.textContent}; return img && img.complete && img.naturalWidth > 0 ? {width: img.naturalWidth, height: img.naturalHeight} : null;",
      ),
    // The worker renders the card with ffmpeg while both monitors decode video: slow on two busy cores.
    { timeout: 90000, interval: 250 },
  ).catch(async (error) => {
    const state = await driver.execute(
      "const card = document.querySelector('.ew-intro-card'); const img = card && card.querySelector('img');" +
        "return {card: card ? card.innerHTML.slice(0, 300) : null, complete: img ? img.complete : null, width: img ? img.naturalWidth : null};",
    );
    throw new Error(`${error.message}; the card: ${JSON.stringify(state)}`);
  });
  console.log(`# the intro card showed ${Date.now() - asked} ms after the intro was switched on`);
  assert.equal(card.error, undefined, `the intro preview failed: ${card.error}`);
  assert.ok(card.height > card.width, JSON.stringify(card));

  // The AI prompt goes to the clipboard.
  // A real click through WebDriver: the web view lets a page write the clipboard only in answer to
  // the user's own input, which a script's click() is not.
  const found = await driver.request("POST", driver.s("/element"), { using: "xpath", value: "//button[normalize-space()='Salin prompt AI']" });
  await driver.request("POST", driver.s(`/element/${Object.values(found)[0]}/click`), {});
  const copied = await waitFor("the copy message", () =>
    driver.execute("const m = document.querySelector('.ew-tool-intro .ew-tool-message'); return m ? m.textContent : null;"),
  );
  assert.equal(copied, "Prompt disalin — tempel ke AI, lalu masukkan judul & narasi pilihan Anda");

  // Identity: a full-frame correction over the first seconds of the trim.
  assert.equal(await tab(driver, "Identity"), true);
  await setValue(driver, ".ew-tool-identity select", "source_full");
  assert.equal(await clickButton(driver, "Terapkan Koreksi"), true);
  assert.equal(
    await driver.execute("return document.querySelector('.ew-tool-identity .ew-tool-message').textContent;"),
    "Koreksi ditambahkan. Render Ulang untuk menerapkannya.",
  );

  const saved = await waitFor("the draft with the tools' changes", async () => {
    const d = await draft(driver);
    return d && d.intro && d.automationCorrections?.length ? d : null;
  });
  assert.equal(saved.cropZoom, 2);
  assert.equal(saved.intro.layout, "framed");
  assert.equal(saved.automationCorrections[0].layout, "source_full");
});
