// The TikTok Live login window shows an outside page, so its web processes run in WebKit's
// sandbox: in a mount namespace other than the program's, with a view of the file system in which
// the user's home files are absent. Without a session bus the engine's launcher cannot run its bus
// proxy, so the sandbox is off (the program says so on standard error) and the window still opens.
// Runs under a session bus of its own:
// e2e-session-bus
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { startFakeTikTok } from "./fake_tiktok.mjs";
import { descendants, openMainWindow, scaled, test, waitFor } from "./webdriver.mjs";

const HOME = process.env.HOME;
// The program's data folder: the login window's web data is one folder in it.
const DATA = path.join(HOME, ".local", "share", "com.obrelu.zedodavivir");
const SANDBOX_OFF = "web process sandbox off: no session bus";

const mountNamespace = (pid) => fs.readlinkSync(`/proc/${pid}/ns/mnt`);
const processName = (pid) => {
  try {
    return path.basename(fs.readFileSync(`/proc/${pid}/cmdline`, "utf8").split("\0")[0]);
  } catch {
    return null; // ended meanwhile
  }
};
// The web processes below the program: each view's page runs in one.
const webProcesses = (programPid) => descendants(programPid).filter((pid) => processName(pid) === "WebKitWebProcess");

// Opens the login window on the fake site and answers the web processes that came with it (those
// of the program's own windows were there before), once its page has loaded.
async function openLoginWindow(driver, programPid, site) {
  const before = new Set(webProcesses(programPid));
  assert.deepEqual(await driver.inPage("return await shell.invoke('tiktok_live_login');"), { ok: true, value: null });
  await waitFor("the login page to load", () => site.seen.some((url) => url.startsWith("/probe")));
  const added = webProcesses(programPid).filter((pid) => !before.has(pid));
  assert.ok(added.length > 0, "the login window has a web process of its own");
  return added;
}

// Whether bubblewrap can start namespaces here at all (it cannot in some containers).
function bubblewrapWorks() {
  const run = spawnSync("bwrap", ["--ro-bind", "/", "/", "--unshare-all", "--", "true"], {
    encoding: "utf8",
    timeout: scaled(20000),
  });
  if (run.error) return `bwrap did not start: ${run.error.message}`;
  if (run.status !== 0) return `bwrap cannot start a namespace here: ${run.stderr.trim()}`;
  return null;
}

const site = await startFakeTikTok();
process.env.TARVONI_TIKTOK_WEB_ORIGIN = site.origin;
// A file of the user's that no page may reach.
const secret = path.join(HOME, "private-notes.txt");
fs.writeFileSync(secret, "not for the web\n");

try {
  const unusable = bubblewrapWorks();
  if (unusable) {
    console.log(`ok - the login window's web processes run confined # SKIP ${unusable}`);
  } else {
    await test("the login window's web processes run confined", async (keep) => {
      assert.ok(process.env.DBUS_SESSION_BUS_ADDRESS, "runs under a session bus");
      const { driver } = await openMainWindow(keep);
      const program = driver.programPid();
      assert.ok(program, "the program runs");
      const processes = await openLoginWindow(driver, program, site);
      const programMounts = mountNamespace(program);
      for (const pid of processes) {
        assert.notEqual(mountNamespace(pid), programMounts, `web process ${pid} shares the program's mount namespace`);
        // What the process sees as "/" is bubblewrap's view: the system's libraries, read-only; of
        // the home folder nothing but what the engine binds (its context's data folder, the cache).
        const seen = (file) => fs.existsSync(`/proc/${pid}/root${file}`);
        assert.ok(seen("/usr/lib"), `web process ${pid} sees the system`);
        assert.equal(seen(secret), false, `web process ${pid} sees ${secret}`);
        for (const name of fs.readdirSync(DATA)) {
          if (name === "tiktok-live-webview") continue;
          assert.equal(seen(path.join(DATA, name)), false, `web process ${pid} sees the program's ${name}`);
        }
      }
      assert.ok(!driver.child.output.includes("web process sandbox off"), driver.child.output);
    });
  }

  // No bus at all, and an address nobody answers on.
  for (const [name, address] of [
    ["no bus address", undefined],
    ["a bus address nobody answers", "unix:path=/nonexistent/tarvoni-no-bus"],
  ]) {
    await test(`with ${name}, the login window opens without the sandbox`, async (keep) => {
      const bus = process.env.DBUS_SESSION_BUS_ADDRESS;
      if (address === undefined) delete process.env.DBUS_SESSION_BUS_ADDRESS;
      else process.env.DBUS_SESSION_BUS_ADDRESS = address;
      try {
        site.seen.length = 0;
        const { driver } = await openMainWindow(keep);
        const program = driver.programPid();
        const processes = await openLoginWindow(driver, program, site);
        await waitFor("the line saying the sandbox is off", () => driver.child.output.includes(SANDBOX_OFF));
        for (const pid of processes) assert.equal(mountNamespace(pid), mountNamespace(program));
      } finally {
        if (bus === undefined) delete process.env.DBUS_SESSION_BUS_ADDRESS;
        else process.env.DBUS_SESSION_BUS_ADDRESS = bus;
      }
    });
  }
} finally {
  site.server.close();
}
