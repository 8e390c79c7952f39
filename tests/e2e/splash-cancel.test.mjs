// The splash's "Batal" (Cancel) closes "main" (still hidden, its page loading behind the splash) and then
// the splash itself: with no window left on screen the program ends, and does so promptly.
import assert from "node:assert/strict";
import { alive, clickButton, Driver, scaled, test, waitFor } from "./webdriver.mjs";

await test("cancelling the splash ends the program within 2 s", async (keep) => {
  const driver = keep(await Driver.start());
  await driver.newSession(["--automation"]);
  const pid = driver.programPid();
  assert.ok(pid, "the program's process");
  // The hidden main window has its page, as when a user presses Batal during the update check.
  await waitFor("the main window's page", () => driver.handleOf("main"));
  const splash = await waitFor("the splash window", () => driver.handleOf("splash"));
  await driver.switchTo(splash);

  assert.equal(await clickButton(driver, "Batal", ".splash-footer"), true, "the splash offers Batal");
  const pressed = Date.now();
  await waitFor("the program to end", () => !alive(pid), { timeout: 10000, interval: 20 });
  const took = Date.now() - pressed;
  console.log(`# the program ended ${took} ms after Batal`);
  assert.ok(took < scaled(2000), `the program took ${took} ms to end`);
});
