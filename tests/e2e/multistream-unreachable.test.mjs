// End to end through the "Multi-Stream" page of the real program, on a machine that cannot reach
// the stream: the fake yt-dlp answers every call for the address as yt-dlp does offline (a
// name-resolution error, no byte). The stream added on the page ends failed, not finished: its
// card says why in a plain sentence with yt-dlp's words under "Rincian teknis", offers no
// "Proses sebagai Video", and the activity log holds the failure.
import assert from "node:assert/strict";
import { FAKE_LIVE } from "./live_source.mjs";
import { clickButton, openMainWindow, setField, test, textOf, waitFor } from "./webdriver.mjs";

const URL = "https://www.youtube.com/watch?v=unreach0001";
const SENTENCE = "Tidak ada koneksi internet, atau situsnya tidak dapat dihubungi. Periksa jaringan, lalu coba lagi.";

await test("an unreachable live address ends failed with its reason, not finished", async (keep) => {
  process.env.PATH = `${FAKE_LIVE}:${process.env.PATH}`;
  process.env.FAKE_LIVE_UNREACHABLE = "unreach";

  const { driver } = await openMainWindow(keep);
  await waitFor("the welcome dialog", () => clickButton(driver, "Lewati Dulu", "[role='dialog']"));
  // A user who has started streams before: rights acknowledged, first use seen, the machine measured.
  await driver.execute(`
    localStorage.setItem('zedodavivir.external-content-acknowledged', 'true');
    localStorage.setItem('zedodavivir.multistream-tutorial-seen', 'true');
    localStorage.setItem('zedodavivir.multistream-compatibility', JSON.stringify({
      overall: 'Baik', safe_capacity: 2, maximum_tested_capacity: 2, current_available_capacity: 2, cpu_cores: 8,
      basis: 'Benchmark CPU', benchmark: {encoder: 'libx264', hardware_encode: false, proxy_realtime: 1, gpu: {available: false, name: null}}}));
    return true;`);
  assert.equal(await clickButton(driver, "Multi-Stream", "nav"), true);
  await waitFor("the source form", () => driver.execute("return !!document.getElementById('multistream-source-form');"), {
    timeout: 30000,
  });
  assert.equal(await setField(driver, "#multistream-url", URL), URL);
  await waitFor("the start button", () => clickButton(driver, "Mulai Monitoring", "#multistream-source-form"));

  const card = await waitFor(
    "the stream's card",
    async () =>
      ((await clickButton(driver, "Lanjutkan Saja", "[data-capacity-warning]")) && null) ||
      driver.execute("return document.querySelector('[data-stream-id]')?.dataset.streamId ?? null;"),
    { timeout: 20000 },
  )
    .then((id) => `[data-stream-id="${id}"]`)
    .catch(async (error) => {
      throw new Error(`${error.message}; the page says: ${await textOf(driver, ".status-lines")}`);
    });

  const status = await waitFor(
    "the stream to end",
    async () => {
      const now = await driver.execute("return document.querySelector(arguments[0])?.dataset.status ?? null;", [card]);
      return now === "finished" || now === "failed" || now === "stopped" ? now : null;
    },
    { timeout: 30000, interval: 200 },
  ).catch(async (error) => {
    throw new Error(`${error.message}; the card says: ${await textOf(driver, card)}`);
  });
  const said = await textOf(driver, card);
  assert.equal(status, "failed", `the card says: ${said}`);
  assert.equal(await textOf(driver, `${card} [data-stream-status]`), "✕ Gagal");
  assert.doesNotMatch(said, /Selesai|Siaran selesai/);
  assert.match(said, /Koneksi Livestream tidak dapat dibuka/);
  assert.ok(said.includes(SENTENCE), `the card says: ${said}`);
  // yt-dlp's own words, folded under the details.
  const details = await driver.execute(
    "const d = document.querySelector(arguments[0] + ' details.failure-details'); return d ? [d.querySelector('summary').textContent, d.querySelector('pre').textContent] : null;",
    [card],
  );
  assert.ok(details, `no details on the card: ${said}`);
  assert.equal(details[0], "Rincian teknis");
  assert.match(details[1], /ERROR: \[youtube\] .*Temporary failure in name resolution/);
  const buttons = await driver.execute(
    "return [...document.querySelectorAll(arguments[0] + ' button')].map((b) => b.textContent.trim());",
    [card],
  );
  assert.ok(!buttons.includes("Proses sebagai Video"), `buttons: ${buttons}`);
  assert.ok(!buttons.includes("Hentikan Stream"), `buttons: ${buttons}`);
  assert.ok(buttons.includes("Hapus Sesi"), `buttons: ${buttons}`);

  const log = await waitFor("the failure in the activity log", () =>
    driver.execute(
      "const log = document.querySelector('[data-hook-log]'); return log && log.textContent.includes('Livestream gagal:') ? log.textContent : null;",
    ),
  ).catch(async (error) => {
    throw new Error(`${error.message}; the log says: ${await textOf(driver, ".hook-log-panel")}`);
  });
  assert.ok(log.includes(SENTENCE), `the log says: ${log}`);
});
