// Local storage is shared by every window of the program: what "main" writes (a launch record,
// the language) another window reads, and back. The other window is one the driver opens ("New
// Window"), which the program makes like its own windows, showing the main document.
import assert from "node:assert/strict";
import { randomUUID } from "node:crypto";
import { chooseLanguage } from "./page_checks.mjs";
import { openMainWindow, test, waitFor } from "./webdriver.mjs";

const READ = "return [window.localStorage.getItem(arguments[0]), window.localStorage.getItem('zedodavivir.language')];";

await test("local storage written in main is read in another window", async (keep) => {
  const { driver, main } = await openMainWindow(keep);

  const key = `zedodavivir.editor-launch:${randomUUID()}`;
  const record = { kind: "clip", clipKey: "job_e2e:1", createdAt: Date.now() };
  await driver.execute("window.localStorage.setItem(arguments[0], arguments[1]);", [key, JSON.stringify(record)]);
  // The language is chosen the way a user does, on the configuration page.
  await chooseLanguage(driver, "en", "dashboard");
  await waitFor(
    "the language stored",
    async () => (await driver.execute("return window.localStorage.getItem('zedodavivir.language');")) === '"en"',
  );

  const opened = await driver.newWindow();
  assert.equal(opened.type, "window");
  assert.notEqual(opened.handle, main);
  await driver.switchTo(opened.handle);
  await waitFor(
    "the new window's page",
    async () => await driver.execute("return document.readyState === 'complete' && !!document.querySelector('#root > *');"),
  );
  assert.match(await driver.label(), /^automation-\d+$/);
  assert.equal(await driver.execute("return location.href;"), "tarvoni://localhost/index.html");

  const [seenRecord, seenLanguage] = await driver.execute(READ, [key]);
  assert.deepEqual(JSON.parse(seenRecord), record);
  assert.equal(seenLanguage, '"en"');
  await waitFor(
    "the page to take the stored language",
    async () => (await driver.execute("return document.documentElement.lang;")) === "en",
  );

  // A window the program does not know by label runs no shell operation.
  const refused = await driver.inPage("return shell.invoke('plugin:window|get_all_windows');");
  assert.equal(refused.ok, false, JSON.stringify(refused));

  // And back: what the other window writes, main reads.
  await driver.execute("window.localStorage.setItem('zedodavivir.e2e-from-other', '\"yes\"');");
  await driver.switchTo(main);
  await waitFor(
    "main to read the other window's value",
    async () => (await driver.execute("return window.localStorage.getItem('zedodavivir.e2e-from-other');")) === '"yes"',
  );
  const windows = await driver.inPage("return shell.invoke('plugin:window|get_all_windows');");
  assert.equal(windows.ok, true, JSON.stringify(windows));
  assert.ok(
    windows.value.some((label) => /^automation-\d+$/.test(label)),
    JSON.stringify(windows.value),
  );
});
