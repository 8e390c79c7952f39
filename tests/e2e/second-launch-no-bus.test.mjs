// Without a session bus the application cannot keep itself single; the lock in its data folder
// does: a second launch hands its command line to the running program (a deep link reaches the
// page) and ends, and no second copy runs on the same data.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { BINARY, openMainWindow, scaled, test, waitFor } from "./webdriver.mjs";

// An address no bus answers on (GLib does not try to start one when the variable is set).
process.env.DBUS_SESSION_BUS_ADDRESS = "unix:path=/nonexistent/tarvoni-no-bus";

const LINK = "zedodavivir://add?url=https%3A%2F%2Fwww.youtube.com%2Fwatch%3Fv%3Dnobus";

function launchAgain(args) {
  const result = spawnSync(BINARY, args, { env: process.env, timeout: scaled(20000), encoding: "utf8" });
  return { status: result.status, signal: result.signal, stderr: result.stderr };
}

await test("without a session bus a second launch hands over its arguments and ends", async (keep) => {
  const { driver } = await openMainWindow(keep, { afterSplash: true });
  const listening = await driver.inPage(`
    window.__deepLinks = [];
    const handler = shell.transformCallback((event) => window.__deepLinks.push(event.payload));
    return shell.invoke('plugin:event|listen', {event: 'deep-link://new-url', handler});`);
  assert.equal(listening.ok, true, JSON.stringify(listening));

  const again = launchAgain([LINK]);
  assert.equal(again.status, 0, `second launch ended with ${JSON.stringify(again)}`);
  assert.match(again.stderr, /Tarvoni is already running/);
  await waitFor("the deep link event", async () => (await driver.execute("return window.__deepLinks.length;")) === 1);
  assert.deepEqual(await driver.execute("return window.__deepLinks;"), [[LINK]]);
});
