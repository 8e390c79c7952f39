// An address job whose address cannot be fetched ends in the queue with the reason, instead of
// waiting at "Menunggu 0%" for ever: the disk check answers, the download is tried (three times,
// 15 s and 30 s apart) with the bundled worker, and the item fails with the download's message.
// The page's clock is moved past each back-off, so the retries do not take 45 s of real time.
// On a machine with less than 13 GiB free the download is held instead (the dashboard keeps that
// much for the next one): then the queue must say so, and the item must not be tried.
import assert from "node:assert/strict";
import { clickButton, openMainWindow, setField, test, waitFor } from "./webdriver.mjs";

// Nothing listens on the discard port of the loopback address.
const ADDRESS = "http://127.0.0.1:9/video.mp4";

await test("an address that cannot be fetched fails its queue item with the reason", async (keep) => {
  const { driver } = await openMainWindow(keep);
  await waitFor("the dashboard's Generate button", () =>
    driver.execute("return [...document.querySelectorAll('button')].some((b) => b.textContent.trim() === 'Generate');"),
  );
  const free = await driver.inPage("return shell.invoke('get_disk_free_bytes', {});");
  assert.equal(free.ok, true, JSON.stringify(free));
  assert.ok(Number(free.value) > 0, `free bytes: ${JSON.stringify(free)}`);

  const diskHeld = Number(free.value) < 13 * 1024 ** 3;

  await driver.execute("window.localStorage.setItem('zedodavivir.external-content-acknowledged', 'true');");
  await driver.execute("const real = Date.now.bind(Date); window.__skew = 0; Date.now = () => real() + window.__skew;");
  assert.equal(await setField(driver, "textarea", ADDRESS), ADDRESS);
  await waitFor("the address to be taken", () => driver.execute("return document.body.textContent.includes('1 tautan siap diproses');"));
  assert.equal(await clickButton(driver, "Generate"), true);

  if (diskHeld) {
    const held = await waitFor("the queue to say the download is held", () =>
      driver.execute(
        "const line = document.querySelector('.dashboard-download-status');" +
          "return line && /^Ruang disk hampir habis \\(.+ tersisa\\); download berikutnya ditahan\\.$/.test(line.textContent) ? line.textContent : null;",
      ),
    );
    console.log(`# ${Number(free.value)} bytes free: the download is held (${held})`);
    const item = await waitFor("the queue to be stored", async () => {
      const stored = await driver.execute("return window.localStorage.getItem('zedodavivir.queue');");
      return (stored ? JSON.parse(stored) : []).find((entry) => entry.value === ADDRESS) ?? null;
    });
    assert.equal(item.status, "waiting", `queue item: ${JSON.stringify(item)}`);
    return;
  }

  const ended = await waitFor(
    "the queue item to end",
    async () => {
      const stored = await driver.execute("return window.localStorage.getItem('zedodavivir.queue');");
      const item = (stored ? JSON.parse(stored) : []).find((entry) => entry.value === ADDRESS);
      // Each look moves the page's clock 3 s on: the back-offs pass about twelve times faster.
      await driver.execute("window.__skew += 3000;");
      return item && item.status !== "waiting" && item.status !== "running" ? item : null;
    },
    { timeout: 90000, interval: 250 },
  );
  assert.equal(ended.status, "failed", `queue item: ${JSON.stringify(ended)}`);
  assert.ok(typeof ended.error === "string" && ended.error.trim() !== "", `queue item: ${JSON.stringify(ended)}`);
  assert.doesNotMatch(ended.error, /not found/, "every command the dashboard called exists");
  // The card keeps the raw text (under its details, when it reads as a plain sentence).
  await waitFor("the failure on the card", () =>
    driver.execute("return document.body.textContent.includes(arguments[0]);", [ended.error.split("\n")[0].slice(0, 40)]),
  );
});
