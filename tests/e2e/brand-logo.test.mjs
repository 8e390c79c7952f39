// The channel logo comes only from the program's own file dialog: the page naming another picture
// itself is refused (before, any picture the user could read was copied and shown to the page),
// and "Pilih Logo" on the configuration page still stores and shows the picked one.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { clickButton, openMainWindow, test, waitFor } from "./webdriver.mjs";

const HOME = process.env.HOME;
const CACHE = path.join(HOME, ".local", "share", "com.obrelu.zedodavivir", "cache");
// The program answers its next file dialog from this file (automated runs only).
const DIALOG_ANSWER = path.join(HOME, "dialog-answer.json");
process.env.TARVONI_TEST_DIALOG_ANSWER = DIALOG_ANSWER;
const NOT_PICKED = "Logo harus dipilih lewat dialog file.";

// A 1 by 1 PNG.
const PNG = Buffer.from("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==", "base64");

await test("only a logo picked in the program's dialog is imported", async (keep) => {
  const secret = path.join(HOME, ".ssh", "id_rsa.png");
  const picked = path.join(HOME, "Pictures", "logo.png");
  for (const file of [secret, picked]) {
    fs.mkdirSync(path.dirname(file), { recursive: true });
    fs.writeFileSync(file, PNG);
  }
  const { driver } = await openMainWindow(keep);

  // The page's own call, with no dialog: refused, nothing copied.
  for (const source of [secret, picked]) {
    const answer = await driver.inPage("return shell.invoke('import_brand_logo', {source: args[0]});", source);
    assert.deepEqual(answer, { ok: false, error: NOT_PICKED }, source);
  }
  assert.equal(fs.existsSync(path.join(CACHE, "brand-logo.png")), false, "no logo was copied");

  // "Pilih Logo", the dialog answering the picked picture: stored and shown.
  await waitFor("the welcome dialog", () => clickButton(driver, "Lewati Dulu", "[role='dialog']"));
  assert.equal(await clickButton(driver, "Konfigurasi", "nav"), true);
  fs.writeFileSync(DIALOG_ANSWER, JSON.stringify(picked));
  await waitFor("the logo button", () => clickButton(driver, "Pilih Logo"));
  await waitFor("the stored logo's preview", () =>
    driver.execute("const img = document.querySelector('.brand-logo-preview img'); return img && img.complete && img.naturalWidth === 1;"),
  );
  assert.equal(fs.existsSync(DIALOG_ANSWER), false, "the dialog took its answer");
  assert.deepEqual(fs.readFileSync(path.join(CACHE, "brand-logo.png")), PNG);
  // The settings are written to local storage a moment later.
  const stored = await waitFor(
    "the logo in the saved settings",
    async () => JSON.parse((await driver.execute("return window.localStorage.getItem('zedodavivir.settings');")) ?? "{}").brand_logo,
  );
  assert.equal(stored, path.join(CACHE, "brand-logo.png"));
});
