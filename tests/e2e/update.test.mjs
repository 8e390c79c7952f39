// The real program updates its own installation: a copy of the program built with the test
// trust anchor (version 2.0.3) runs from a temporary installation, its splash finds release 2.1.0
// on the fake release host, downloads and verifies it, hands it to the update helper and exits;
// the helper replaces the program and starts it again, and the restarted program reports 2.1.0
// (its start-up check reaches the fake host as "Tarvoni/2.1.0").
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import readline from "node:readline";
import { BINARY, Driver, test, waitFor } from "./webdriver.mjs";

const build = path.dirname(BINARY);
const programs = { old: path.join(build, "update-test/2.0.3/tarvoni"), next: path.join(build, "update-test/2.1.0/tarvoni") };
for (const program of Object.values(programs))
  if (!fs.existsSync(program)) throw new Error(`${program} is missing (scripts/run-e2e builds it)`);

async function startFakeRelease() {
  const child = spawn(path.join(build, "tests", "fake_release_server"), [], { stdio: ["pipe", "pipe", "inherit"] });
  const lines = readline.createInterface({ input: child.stdout });
  const answers = [];
  let waiting = null;
  lines.on("line", (line) => {
    if (waiting) {
      const resolve = waiting;
      waiting = null;
      resolve(JSON.parse(line));
    } else answers.push(JSON.parse(line));
  });
  const next = () => (answers.length ? Promise.resolve(answers.shift()) : new Promise((resolve) => (waiting = resolve)));
  const hello = await next();
  return {
    child,
    ...hello,
    async send(command) {
      child.stdin.write(JSON.stringify(command) + "\n");
      return next();
    },
  };
}

// Processes whose program file is `file`.
function processesOf(file) {
  const found = [];
  for (const entry of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (fs.readlinkSync(`/proc/${entry}/exe`) === file) found.push(Number(entry));
    } catch {
      // gone, or not ours
    }
  }
  return found;
}

const release = await startFakeRelease();
const install = fs.mkdtempSync(path.join(os.tmpdir(), "tarvoni-install-"));
const installed = path.join(install, "tarvoni");
fs.copyFileSync(programs.old, installed);
fs.chmodSync(installed, 0o755);
process.env.ZEDODAVIVIR_UPDATE_METADATA_URL = release.metadata_url;
process.env.TARVONI_UPDATE_TEST_CA_FILE = release.certificate;

try {
  await test("the program downloads, verifies and applies its update, then restarts as the new version", async (keep) => {
    await release.send({ component: { version: "2.1.0", path: "tarvoni", file: programs.next } });
    await release.send({ publish: "2.1.0" });

    const driver = keep(await Driver.start());
    await driver.newSession(["--automation"], installed);
    const splash = await waitFor("the splash window", () => driver.handleOf("splash"));
    await driver.switchTo(splash);
    const offered = await waitFor("the update offer", async () => {
      const text = await driver.execute("return document.body.innerText;");
      return text.includes("Update Sekarang") ? text : null;
    });
    assert.match(offered, /Versi 2\.1\.0/);
    assert.match(offered, /Terpasang 2\.0\.3/);
    await driver.execute(`[...document.querySelectorAll("button")].find((b) => b.textContent === "Update Sekarang").click(); return true;`);

    const staging = path.join(process.env.HOME, ".local/share/com.obrelu.zedodavivir/updates/2.1.0");
    const log = await waitFor(
      "the helper's log",
      () => {
        const text = fs.existsSync(path.join(staging, "apply.log")) ? fs.readFileSync(path.join(staging, "apply.log"), "utf8") : "";
        return text.includes("Update applied successfully.") || text.includes("Update failed") ? text : null;
      },
      { timeout: 60000, interval: 200 },
    );
    assert.match(log, /Update helper started\.\n.*Update applied successfully\.\n/s);
    assert.ok(fs.readFileSync(installed).equals(fs.readFileSync(programs.next)), "the installed program is the new one");

    // The restarted program checks again, now as 2.1.0.
    await waitFor(
      "the restarted program's check",
      async () => (await release.send({ requests: true })).some((r) => r.user_agent === "Tarvoni/2.1.0"),
      { timeout: 30000, interval: 250 },
    );
    const requests = await release.send({ requests: true });
    assert.ok(requests.some((r) => r.path === "/zedodavivir/releases/2.1.0/components/tarvoni" && r.user_agent === "Tarvoni/2.0.3"));
  });
} finally {
  for (const pid of processesOf(installed)) {
    try {
      process.kill(pid, "SIGKILL");
    } catch {
      // ended meanwhile
    }
  }
  release.child.stdin.end();
  fs.rmSync(install, { recursive: true, force: true });
}
