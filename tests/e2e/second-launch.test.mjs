// A second launch hands its command line to the running program and ends; a deep link in it
// reaches the page as "deep-link://new-url". Needs a session bus:
// e2e-session-bus
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import { BINARY, openMainWindow, scaled, test, waitFor } from "./webdriver.mjs";

const LINK = "zedodavivir://add?url=https%3A%2F%2Fwww.youtube.com%2Fwatch%3Fv%3Dabc&quality=1080p";

function launchAgain(args) {
  const started = Date.now();
  const result = spawnSync(BINARY, args, { env: process.env, timeout: scaled(20000), encoding: "utf8" });
  return { status: result.status, signal: result.signal, ms: Date.now() - started, stderr: result.stderr };
}

// Copies of the program running with this test's HOME (other test files may run the program
// beside this one, each with a HOME of its own).
function runningCopies() {
  const ps = spawnSync("pgrep", ["-x", "-f", `${BINARY}( .*)?`], { encoding: "utf8" });
  const home = `HOME=${process.env.HOME}`;
  return ps.stdout
    .split("\n")
    .filter(Boolean)
    .filter((pid) => {
      try {
        return fs.readFileSync(`/proc/${pid}/environ`, "utf8").split("\0").includes(home);
      } catch {
        return false; // ended meanwhile
      }
    }).length;
}

await test("a second launch reaches the running program and starts no second copy", async (keep) => {
  assert.ok(process.env.DBUS_SESSION_BUS_ADDRESS, "runs under a session bus");
  const { driver, main } = await openMainWindow(keep, { afterSplash: true });

  const listening = await driver.inPage(`
    window.__deepLinks = [];
    const handler = shell.transformCallback((event) => window.__deepLinks.push(event.payload));
    return shell.invoke('plugin:event|listen', {event: 'deep-link://new-url', handler});`);
  assert.equal(listening.ok, true, JSON.stringify(listening));
  const before = runningCopies();

  const withLink = launchAgain([LINK]);
  assert.equal(withLink.status, 0, `second launch ended with ${JSON.stringify(withLink)}`);
  await waitFor("the deep link event", async () => (await driver.execute("return window.__deepLinks.length;")) === 1);
  assert.deepEqual(await driver.execute("return window.__deepLinks;"), [[LINK]]);

  // Two arguments, or an address of another scheme: no event, the launch still ends at once.
  for (const args of [[LINK, LINK], ["https://example.com/"]]) {
    const again = launchAgain(args);
    assert.equal(again.status, 0, JSON.stringify(again));
  }
  // The link once more: the program takes command lines in order, so any event of the two launches
  // above would reach the page before this one's.
  const last = launchAgain([LINK]);
  assert.equal(last.status, 0, JSON.stringify(last));
  await waitFor("the last launch's deep link event", async () => (await driver.execute("return window.__deepLinks.length;")) >= 2);
  assert.deepEqual(await driver.execute("return window.__deepLinks;"), [[LINK], [LINK]]);
  assert.deepEqual(await driver.inPage("return shell.invoke('plugin:deep-link|get_current');"), {
    ok: true,
    value: [LINK],
  });

  assert.equal(runningCopies(), before, "no second copy keeps running");
  assert.deepEqual(await driver.handles(), [main], "no new window opened");
});
