// Start-up: the splash window comes first (560 x 470, no frame) while "main" waits hidden; the
// splash then reveals "main" and closes itself.
import assert from "node:assert/strict";
import { Driver, passSplash, test, waitFor } from "./webdriver.mjs";

const PAGE_STATE =
  "return {label: window.__TARVONI_SHELL__.currentWindow.label, visibility: document.visibilityState," +
  " href: location.href, outer: [window.outerWidth, window.outerHeight], inner: [window.innerWidth, window.innerHeight]};";

await test("the splash shows first without a frame, then main is shown and the splash closes", async (keep) => {
  const driver = keep(await Driver.start());
  await driver.newSession(["--automation"]);

  const splash = await driver.handleOf("splash");
  assert.ok(splash, "a splash window exists at start");
  await driver.switchTo(splash);
  const splashState = await driver.execute(PAGE_STATE);
  assert.equal(splashState.href, "tarvoni://localhost/splash.html");
  assert.equal(splashState.visibility, "visible");
  const rect = await driver.rect();
  assert.deepEqual([rect.width, rect.height], [560, 470]);
  assert.deepEqual(splashState.outer, splashState.inner, "no title bar or border around the page");

  const main = await driver.handleOf("main");
  assert.ok(main, "the main window exists from the start");
  await driver.switchTo(main);
  const mainState = await driver.execute(PAGE_STATE);
  assert.equal(mainState.href, "tarvoni://localhost/index.html");

  await passSplash(driver);
  assert.deepEqual(await driver.handles(), [main]);
  await driver.switchTo(main);
  await waitFor("main to be visible", async () => (await driver.execute(PAGE_STATE)).visibility === "visible");
  const windows = await driver.inPage("return shell.invoke('plugin:window|get_all_windows');");
  assert.deepEqual(windows, { ok: true, value: ["main"] });
});
