// "Render Ulang" in the real program with the stand-in worker: a clip of a finished result is
// opened in its editor window, trimmed, given one more subtitle cue and re-rendered keeping the
// old version; the main window queues the render, the clip on the dashboard is replaced by the new
// file (ffprobe shows the new length), and the old version, restored from the editor, comes back.
// e2e-time-limit: 300
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { finishedResult, historyEntry } from "./finished_result.mjs";
import { BINARY, clickButton, mediaDuration, openClipEditor, openMainWindow, press, test, waitFor } from "./webdriver.mjs";

// Sets a React-controlled field's value the way typing does, then commits it with Enter. `find`
// is a script expression that finds the field.
const typeInto = (driver, find, text, enter = false) =>
  driver.execute(
    `const [text, enter] = arguments; const el = ${find}; if (!el) return false;` +
      "const proto = el instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;" +
      "Object.getOwnPropertyDescriptor(proto, 'value').set.call(el, text); el.dispatchEvent(new Event('input', {bubbles: true}));" +
      "if (enter) el.dispatchEvent(new KeyboardEvent('keydown', {key: 'Enter', bubbles: true})); return true;",
    [text, enter],
  );

const fieldValue = (driver, name) =>
  driver.execute(
    "return [...document.querySelectorAll('.ew-field')].find((f) => f.querySelector('span')?.textContent === arguments[0])?.querySelector('input').value ?? null;",
    [name],
  );

const tile = "document.querySelector('.results-panel .clip-tile')";
const END_FIELD =
  "[...document.querySelectorAll('.ew-field')].find((f) => f.querySelector('span')?.textContent === 'End')?.querySelector('input')";

async function openEditor(driver) {
  const { handle } = await openClipEditor(driver);
  await waitFor("the editor's context", () => fieldValue(driver, "Start"), { timeout: 30000 });
  return handle;
}

await test("an edit rendered from the editor replaces the clip on the dashboard; the old version comes back", async (keep) => {
  assert.ok(fs.existsSync(path.join(path.dirname(BINARY), "bin", "worker")), "the built worker beside the program");
  const { folder, metadata, clip } = finishedResult("Render Ulang E2E", "render-source.mp4");
  const { driver, main } = await openMainWindow(keep, { afterSplash: true });

  // The result is reopened from History, as after an earlier session.
  await driver.execute(
    "localStorage.setItem('zedodavivir.history', JSON.stringify([arguments[0]])); window.__e2eOldPage = true; location.reload();",
    [historyEntry("render-e2e", "Render Ulang E2E", { folder, metadata })],
  );
  await waitFor("the reloaded page", () => driver.execute("return !window.__e2eOldPage && !!document.querySelector('nav');"));
  await driver.execute("[...document.querySelectorAll('nav button')].find((b) => b.textContent.includes('Riwayat')).click();");
  await waitFor("the history card", () => clickButton(driver, "Buka Hasil"));
  await waitFor(
    "the clip on the dashboard",
    () => driver.execute("return document.querySelectorAll('.results-panel .clip-tile').length === 1;"),
    {
      timeout: 20000,
    },
  );

  // Trim to 0–4 s, split the cue into two with a new text, keep the old result as a version.
  const editor = await openEditor(driver);
  assert.equal(await fieldValue(driver, "End"), "0:06.0");
  assert.equal(await typeInto(driver, END_FIELD, "0:04", true), true);
  await waitFor("the new end", async () => (await fieldValue(driver, "End")) === "0:04.0");
  await press(driver, "4"); // the subtitle tool
  await waitFor("the cue list", () =>
    driver.execute("const o = document.querySelector('.ew-cue-list [role=option]'); if (o) o.click(); return !!o;"),
  );
  await waitFor("the selected cue", () => clickButton(driver, "Split"));
  await waitFor("two cues", () => driver.execute("return document.querySelectorAll('.ew-cue-list [role=option]').length === 2;"));
  await waitFor("the cue's text field", () =>
    typeInto(driver, "document.querySelector(\"fieldset[aria-label='Cue terpilih'] textarea\")", "Halo dari editor"),
  );
  await waitFor("the typed cue", async () =>
    (await driver.execute("return document.querySelector('.ew-cue-list [role=option]')?.textContent ?? '';")).includes("Halo dari editor"),
  );
  await press(driver, "8"); // the versions tool
  await waitFor("the keep switch", () =>
    driver.execute(
      "const s = document.querySelector('.ew-tool-versions input[role=switch]'); if (!s) return false; if (!s.checked) s.click(); return s.checked;",
    ),
  );
  await waitFor("Render Ulang to be enabled", () => clickButton(driver, "Render Ulang"));
  await waitFor("the editor window to close", async () => !(await driver.handles()).includes(editor), { timeout: 20000 });

  // The main window renders it and replaces the clip.
  await driver.switchTo(main);
  const rendered = await waitFor(
    "the re-rendered clip in the metadata",
    () => {
      const record = JSON.parse(fs.readFileSync(metadata, "utf8")).clips[0];
      return record.end === 4 && record.version_history?.length === 1 ? record : null;
    },
    { timeout: 120000, interval: 250 },
  ).catch(async (error) => {
    const page = await driver.execute(
      `return {tile: ${tile}?.innerText, error: document.querySelector('.clip-edit-render-line')?.title, status: document.body.innerText.slice(0, 600)};`,
    );
    const record = JSON.parse(fs.readFileSync(metadata, "utf8")).clips[0];
    throw new Error(`${error.message}: ${JSON.stringify(page.tile)} ${JSON.stringify(record).slice(0, 1500)}`);
  });
  assert.ok(Math.abs(mediaDuration(rendered.path) - 4) < 0.2, `new duration ${mediaDuration(rendered.path)}`);
  assert.deepEqual(
    rendered.subtitle_cues.map((cue) => cue.text),
    ["Halo dari editor", "semua"],
  );
  // The old clip is kept beside it as a version, still playable.
  const kept = rendered.version_history[0].path;
  assert.notEqual(kept, rendered.path);
  assert.ok(Math.abs(mediaDuration(kept) - 6) < 0.2, `kept duration ${mediaDuration(kept)}`);
  assert.equal(path.dirname(rendered.path), path.dirname(clip));
  const shown = await waitFor(
    "the card to show the new clip",
    () =>
      driver.execute(
        `const t = ${tile}; const state = t.querySelector('[data-testid=edit-render-state]')?.textContent ?? null;` +
          "return t.innerText.includes('0:04') ? {state, text: t.innerText} : null;",
      ),
    { timeout: 20000 },
  );
  assert.ok(shown.state === null || shown.state === "Selesai", JSON.stringify(shown));
  assert.equal(
    await driver.execute("return Object.keys(localStorage).filter((k) => k.startsWith('zedodavivir.trim-draft.')).length;"),
    0,
    "the draft is gone once its edit has rendered",
  );

  // The old version is restored from the editor's versions tool.
  await openEditor(driver);
  await press(driver, "8");
  await waitFor("the version list", () => clickButton(driver, "Lihat Riwayat Versi (1)"));
  await waitFor("Pulihkan", () => clickButton(driver, "Pulihkan"));
  await waitFor("the confirmation", () => clickButton(driver, "Ya, pulihkan"));
  await driver.switchTo(main);
  const restored = await waitFor(
    "the restored clip",
    () => {
      const record = JSON.parse(fs.readFileSync(metadata, "utf8")).clips[0];
      return record.end === 6 ? record : null;
    },
    { timeout: 30000, interval: 250 },
  );
  assert.ok(Math.abs(mediaDuration(restored.path) - 6) < 0.2, `restored duration ${mediaDuration(restored.path)}`);
  await waitFor("the card to show the restored clip", () => driver.execute(`return ${tile}.innerText.includes('0:06');`), {
    timeout: 20000,
  });
});
