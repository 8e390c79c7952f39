// The page process of the main window dies (seen: a segfault in the system's software GL): the
// program reloads the page by itself, the stored queue comes back with it, and the page says
// once what happened. The process is killed from outside, as a crash would end it. WebKit ends the
// driver's session when a driven page's process ends; a second driver then takes up the program
// that is still running, through the inspector address the first one gave it.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { alive, Driver, openMainWindow, scaled, test, waitFor, webProcesses } from "./webdriver.mjs";

const HOME = process.env.HOME;
const NOTICE = "Tampilan Tarvoni berhenti tiba-tiba dan sudah dimuat ulang.";

const pageText = (driver) => driver.execute("return document.body.innerText;");

// A driver on the running program `pid`, switched to its main window. Under load the second
// WebKitWebDriver has been seen to drop the connection of its first session request (its own
// link to the program's inspector): a driver that does so is replaced, twice at the most.
async function takeUp(pid) {
  for (let attempt = 1; ; attempt++) {
    try {
      return await takeUpOnce(pid);
    } catch (error) {
      if (attempt >= 3 || !error.driverLost) throw error;
      console.log(`# the second driver dropped its session request (${error.message}); starting another`);
    }
  }
}

async function takeUpOnce(pid) {
  const environment = fs.readFileSync(`/proc/${pid}/environ`, "utf8").split("\0");
  const address = environment.find((entry) => entry.startsWith("WEBKIT_INSPECTOR_SERVER="))?.split("=")[1];
  assert.ok(address, "the program's inspector address");
  const driver = await Driver.start([`--target=${address}`]);
  try {
    const session = await driver.request("POST", "/session", { capabilities: { alwaysMatch: {} } }).catch((error) => {
      if (error instanceof TypeError) {
        error.driverLost = true;
        error.message += `; the driver said: ${driver.child.output.trim().slice(-500) || "nothing"}`;
      }
      throw error;
    });
    driver.session = session.sessionId;
    await driver.setScriptTimeout(30000);
    // Each window's label, or why it cannot say: "main" answers once its page is back.
    const labels = async () => {
      const found = {};
      for (const handle of await driver.handles()) {
        await driver.switchTo(handle);
        found[handle] = await driver.label().catch((error) => error.message);
      }
      return found;
    };
    const main = await waitFor("main in the second session", async () => {
      const found = await labels();
      const handle = Object.keys(found).find((key) => found[key] === "main");
      if (!handle) throw new Error(JSON.stringify(found));
      return handle;
    });
    await driver.switchTo(main);
    return driver;
  } catch (error) {
    driver.child.kill("SIGTERM");
    throw error;
  }
}

await test("a killed page process is reloaded with its queue and says so once", async (keep) => {
  const { driver } = await openMainWindow(keep, { afterSplash: true });
  const pid = driver.programPid();
  assert.ok(pid, "the program's process");
  await waitFor("the dashboard", async () => (await pageText(driver)).includes("Belum ada hasil"));

  // A waiting item in the stored queue, shown by the resume banner after a reload.
  const video = path.join(HOME, "Rapat Pagi.mp4");
  fs.writeFileSync(video, "not played here");
  await driver.execute(
    "localStorage.setItem('zedodavivir.queue', JSON.stringify([{id: 'e2e-kept', label: 'Rapat Pagi', source: 'local'," +
      " value: arguments[0], resumeKey: 'e2e-kept', status: 'waiting', progress: 0, options: {}, origin: 'dashboard'," +
      " customized: false, attempt: 0}])); window.__e2eOldPage = true; location.reload();",
    [video],
  );
  await waitFor("the resume banner", () =>
    driver.execute("return !window.__e2eOldPage && document.body.innerText.includes('Pekerjaan dari sesi sebelumnya masih menunggu');"),
  );
  const queueBefore = await driver.execute("return localStorage.getItem('zedodavivir.queue');");
  assert.ok(!(await pageText(driver)).includes(NOTICE), "no notice before anything happened");

  // Only "main" is open now: the one page process left is main's.
  const [victim] = await waitFor("main's page process alone", () => {
    const found = webProcesses(pid);
    return found.length === 1 ? found : null;
  });
  // SIGKILL: the engine handles a SIGSEGV sent from outside itself and goes on.
  process.kill(victim, "SIGKILL");
  await waitFor("the killed page process to end", () => !alive(victim));

  const second = await takeUp(pid);
  try {
    await afterTheCrash(second, pid, victim, queueBefore);
  } finally {
    await second.request("DELETE", second.s(""), undefined, 10000).catch(() => {});
    second.child.kill("SIGTERM");
  }
});

async function afterTheCrash(driver, pid, victim, queueBefore) {
  // The program reloads the page by itself; the new page shows the queue and the notice.
  const shown = await waitFor(
    "the reloaded page with its notice",
    async () => {
      const state = await driver.execute(
        "return {text: document.body.innerText," +
          " queue: localStorage.getItem('zedodavivir.queue')," +
          " alert: [...document.querySelectorAll('.status-lines .alert-banner')].map((e) => e.textContent).join(' | ')};",
      );
      return state && state.alert.includes(NOTICE) ? state : null;
    },
    { timeout: 30000, interval: 200 },
  );
  assert.ok(alive(pid), "the program still runs");
  assert.equal(shown.queue, queueBefore, "the stored queue is kept");
  assert.ok(shown.text.includes("Pekerjaan dari sesi sebelumnya masih menunggu"), "the waiting item is offered again");
  assert.equal(webProcesses(pid).includes(victim), false);

  // Said once: a later reload of the page shows no notice.
  await driver.execute("window.__e2eOldPage = true; location.reload();");
  await waitFor("the page reloaded again", () =>
    driver.execute("return !window.__e2eOldPage && document.body.innerText.includes('Pekerjaan dari sesi sebelumnya masih menunggu');"),
  );
  await driver.hostRoundTrip();
  await sleep(scaled(1000));
  assert.ok(!(await pageText(driver)).includes(NOTICE), "the notice is not shown a second time");
}
