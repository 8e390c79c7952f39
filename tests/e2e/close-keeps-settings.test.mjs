// A setting changed just before the main window closes is not lost: the window's close lets the
// page write what it still holds back (settings wait 250 ms), and the next start reads it.
import assert from "node:assert/strict";
import fs from "node:fs";
import { openMainWindow, test, waitFor } from "./webdriver.mjs";

const alive = (pid) => {
  try {
    return !/^\S+ \(.*\) [ZX]/s.test(fs.readFileSync(`/proc/${pid}/stat`, "utf8"));
  } catch {
    return false;
  }
};

const storedBrandName = (driver) =>
  driver.execute("return (JSON.parse(window.localStorage.getItem('zedodavivir.settings') ?? '{}')).brand_name ?? null;");

// Types into the channel name field as a user would (React hears the native input event).
const typeBrandName = (driver, value, thenClose) =>
  driver.execute(
    "const label = [...document.querySelectorAll('label')].find((l) => l.textContent.includes('Nama channel Anda'));" +
      "const field = label && label.querySelector('input'); if (!field) return false;" +
      "Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(field, arguments[0]);" +
      "field.dispatchEvent(new Event('input', { bubbles: true }));" +
      "if (arguments[1]) window.__TARVONI_SHELL__.invoke('plugin:window|close', { label: 'main' }).catch(() => {});" +
      "return true;",
    [value, thenClose],
  );

const openConfiguration = async (driver) => {
  await waitFor("the configuration page", () =>
    driver.execute(
      "const nav = [...document.querySelectorAll('nav button')].find((b) => b.textContent.trim() === 'Konfigurasi');" +
        "if (nav) nav.click();" +
        "return [...document.querySelectorAll('label')].some((l) => l.textContent.includes('Nama channel Anda'));",
    ),
  );
};

await test("a setting changed right before the window closes is there after a restart", async (keep) => {
  let { driver } = await openMainWindow(keep, { afterSplash: true });
  await openConfiguration(driver);
  const before = await storedBrandName(driver);
  const pid = driver.programPid();
  assert.ok(pid, "the program's process");

  assert.equal(await typeBrandName(driver, "Tutup Cepat", true), true);
  await waitFor("the program to end", () => !alive(pid), { timeout: 10000, interval: 20 });
  await driver.stop();

  ({ driver } = await openMainWindow(keep, { afterSplash: true }));
  assert.equal(await storedBrandName(driver), "Tutup Cepat");

  // The lane's later tests find the setting as it was.
  await openConfiguration(driver);
  assert.equal(await typeBrandName(driver, before ?? "", false), true);
  await waitFor("the earlier name stored again", async () => (await storedBrandName(driver)) === (before ?? ""));
});
