// An address job whose address cannot be fetched ends in the queue with the reason, instead of
// waiting at "Menunggu 0%" for ever: the disk check answers, the download is tried (three times,
// 15 s and 30 s apart) with the bundled worker, and the item fails with the download's message.
// The page's clock is moved past each back-off, so the retries do not take 45 s of real time.
// On a machine with less than 13 GiB free the download is held instead (the dashboard keeps that
// much for the next one): then the queue must say so, and the item must not be tried.
import assert from "node:assert/strict";
import http from "node:http";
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

// A page that holds no video (served here on the loopback address) fails at once, in plain words,
// with no retry on offer: yt-dlp's "Unsupported URL" is not something a second try mends. Text
// that is not an address is not counted as a link, and its error shows where the user looks.
await test("a page without a video fails at once in plain words; a non-address is not counted", async (keep) => {
  const server = http.createServer((request, response) => {
    response.writeHead(200, { "content-type": "text/html; charset=utf-8" });
    response.end("<html><head><title>Halaman biasa</title></head><body><p>Tidak ada video di sini.</p></body></html>");
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const page = `http://127.0.0.1:${server.address().port}/halaman.html`;
  try {
    const { driver } = await openMainWindow(keep);
    await waitFor("the dashboard's Generate button", () =>
      driver.execute("return [...document.querySelectorAll('button')].some((b) => b.textContent.trim() === 'Generate');"),
    );
    await driver.execute("window.localStorage.setItem('zedodavivir.external-content-acknowledged', 'true');");
    // Count the page's download requests as they leave for the host.
    const wrapped = await driver.execute(
      "const shell = window.__TARVONI_SHELL__; const real = shell.invoke.bind(shell); window.__prefetches = 0;" +
        "shell.invoke = (command, args) => { if (command === 'prefetch_source') window.__prefetches += 1; return real(command, args); };" +
        "return shell.invoke !== real;",
    );

    // Not an address: the hint does not count it, and the error lands in view beside the field.
    assert.equal(await setField(driver, "textarea", "ini bukan alamat"), "ini bukan alamat");
    await waitFor("the line to be named as no address", () =>
      driver.execute("return document.body.innerText.includes('1 baris bukan alamat web (http/https) dan tidak dihitung.');"),
    );
    assert.equal(await driver.execute("return document.body.innerText.includes('tautan siap diproses');"), false);
    await driver.execute("window.scrollTo(0, document.documentElement.scrollHeight);");
    assert.equal(await clickButton(driver, "Generate"), true);
    const place = await waitFor("the error to show in view", () =>
      driver.execute(
        "const error = [...document.querySelectorAll('[role=alert]')].find((e) => e.textContent.includes('Masukkan satu URL valid per baris.'));" +
          "if (!error) return null; const box = error.getBoundingClientRect();" +
          "const field = document.querySelector('textarea');" +
          "return box.top >= 0 && box.bottom <= window.innerHeight ? { top: box.top, nearField: field.closest('.dashboard-step').contains(error) } : null;",
      ),
    );
    assert.equal(place.nearField, true, JSON.stringify(place));

    // A page without a video (unless the disk is too full for the dashboard to download at all).
    const free = await driver.inPage("return shell.invoke('get_disk_free_bytes', {});");
    if (Number(free.value) < 13 * 1024 ** 3) {
      console.log(`# ${Number(free.value)} bytes free: downloads are held, the page is not tried`);
      return;
    }
    assert.equal(await setField(driver, "textarea", page), page);
    await waitFor("the address to be counted", () => driver.execute("return document.body.innerText.includes('1 tautan siap diproses');"));
    assert.equal(await clickButton(driver, "Generate"), true);
    const ended = await waitFor("the queue item of the page to end", async () => {
      const stored = await driver.execute("return window.localStorage.getItem('zedodavivir.queue');");
      const item = (stored ? JSON.parse(stored) : []).find((entry) => entry.value === page);
      return item && item.status !== "waiting" && item.status !== "running" ? item : null;
    });
    assert.equal(ended.status, "failed", `queue item: ${JSON.stringify(ended)}`);
    assert.match(ended.error, /Unsupported URL/, "the raw text is kept");
    if (wrapped) assert.equal(await driver.execute("return window.__prefetches;"), 1, "downloaded once, not tried again");
    const card = await waitFor("the card to say it in plain words", () =>
      driver.execute(
        "const card = document.querySelector(`[data-item-id=\"${arguments[0]}\"]`);" +
          "return card && card.innerText.includes('Alamat ini bukan halaman video, atau situsnya tidak didukung.') ? {" +
          " retry: [...card.querySelectorAll('button')].some((b) => b.textContent.trim() === 'Coba Lagi')," +
          " rawHidden: !card.querySelector('details').open && card.querySelector('details pre').textContent.includes('Unsupported URL') } : null;",
        [ended.id],
      ),
    );
    assert.deepEqual(card, { retry: false, rawHidden: true });
    await waitFor("the closing line without a retry to offer", () =>
      driver.execute("return document.body.innerText.includes('1 video gagal diproses. Alasannya tertulis di kartu antrean.');"),
    );
  } finally {
    server.close();
  }
});
