// Failures a creator can read, in the real program on a 1024x700 screen:
// - an address of a web page that is not a video (served here on the loopback address) fails in
//   the queue on its first attempt, the real yt-dlp's refusal shown as the plain sentence with
//   the raw text folded under "Rincian teknis", and no "Coba Lagi" (trying again cannot help);
// - text that is not an address is not counted as a link, and pressing Generate shows the error
//   under the address field, inside the window, where the user is looking.
// e2e-time-limit: 240
import assert from "node:assert/strict";
import fs from "node:fs";
import http from "node:http";
import { useScreen } from "./screen.mjs";
import { openMainWindow, setField, test, waitFor } from "./webdriver.mjs";

// The plain sentence the interface gives a page that is not a video, read from its one source.
const failureSource = fs.readFileSync(new URL("../../web/common/outsideFailure.ts", import.meta.url), "utf8");
const NOT_VIDEO_SENTENCE = failureSource.match(/kind: "not_video_page",[\s\S]*?sentence: "([^"]+)"/)?.[1];
assert.ok(NOT_VIDEO_SENTENCE, "the sentence for a page that is not a video");

// Where an element lies against the window, once the page has scrolled it: its rect and the
// window's inner size, and whether it lies wholly inside.
const placeOf = (driver, selector) =>
  driver.execute(
    `const el = document.querySelector(arguments[0]);
     if (!el) return null;
     const box = el.getBoundingClientRect();
     return { inside: box.width > 0 && box.top >= 0 && box.left >= 0 && box.bottom <= innerHeight && box.right <= innerWidth,
              box: [box.left, box.top, box.right, box.bottom].map(Math.round), window: [innerWidth, innerHeight] };`,
    [selector],
  );

// The stored queue item of this address, or null.
const storedItem = (driver, address) =>
  driver
    .execute("return window.localStorage.getItem('zedodavivir.queue');")
    .then((stored) => (stored ? JSON.parse(stored) : []).find((entry) => entry.value === address) ?? null);

// Scrolls the Generate button into the window as a user reaching it would, then presses it.
async function pressGenerate(driver) {
  await driver.execute("document.querySelector('button.dashboard-generate').scrollIntoView({ block: 'center', behavior: 'instant' });");
  await waitFor("the Generate button in the window", async () => (await placeOf(driver, "button.dashboard-generate"))?.inside);
  assert.equal(
    await driver.execute(
      "const b = document.querySelector('button.dashboard-generate'); if (b.disabled) return false; b.click(); return true;",
    ),
    true,
  );
}

async function openDashboard(keep) {
  const { driver } = await openMainWindow(keep, { afterSplash: true });
  await waitFor("the dashboard's address field", () =>
    driver.execute("return !!document.querySelector('textarea.dashboard-source-text');"),
  );
  await driver.execute("window.localStorage.setItem('zedodavivir.external-content-acknowledged', 'true');");
  return driver;
}

const screen = await useScreen(1024, 700);

await test("a web page that is not a video fails at once with a plain sentence and no retry", async (keep) => {
  let requests = 0;
  const server = http.createServer((request, response) => {
    requests += 1;
    response.writeHead(200, { "content-type": "text/html; charset=utf-8" });
    response.end("<!doctype html><html><head><title>Resep Kue</title></head><body><h1>Resep kue</h1><p>Tanpa video.</p></body></html>");
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  try {
    const address = `http://127.0.0.1:${server.address().port}/resep-kue.html`;
    const driver = await openDashboard(keep);
    const free = await driver.inPage("return shell.invoke('get_disk_free_bytes', {});");
    if (!(free.ok && Number(free.value) >= 13 * 1024 ** 3)) {
      // The dashboard holds downloads below this much free space (another test covers that).
      console.log(`# skipped: ${JSON.stringify(free)} bytes free, the download would be held`);
      return;
    }
    assert.equal(await setField(driver, "textarea.dashboard-source-text", address), address);
    await waitFor("the address to be counted", () =>
      driver.execute("return document.body.textContent.includes('1 tautan siap diproses');"),
    );
    // The page's clock stands still from here: a back-off before a second attempt never ends, so
    // the item can only fail on its first attempt.
    await driver.execute("const frozen = Date.now(); Date.now = () => frozen;");
    await pressGenerate(driver);

    const failed = await waitFor(
      "the queue item to fail on its first attempt",
      async () => {
        const item = await storedItem(driver, address);
        return item && item.status !== "waiting" && item.status !== "running" ? item : null;
      },
      { timeout: 90000, interval: 250 },
    );
    assert.equal(failed.status, "failed", JSON.stringify(failed));
    assert.match(failed.error, /Unsupported URL/, "the raw text is yt-dlp's own");
    assert.ok(requests >= 1, "yt-dlp fetched the page");

    const card = await waitFor("the failure on the queue card", () =>
      driver.execute(
        `const raw = arguments[0];
         const card = [...document.querySelectorAll('.dashboard-queue-card')].find((c) => c.querySelector('.failure-raw')?.textContent === raw);
         if (!card) return null;
         return {
           kind: card.querySelector('[data-failure-kind]')?.getAttribute('data-failure-kind') ?? null,
           sentence: card.querySelector('.failure-sentence')?.textContent ?? null,
           sentenceShown: card.querySelector('.failure-sentence')?.checkVisibility() ?? false,
           summary: card.querySelector('.failure-details > summary')?.textContent ?? null,
           rawFolded: !card.querySelector('.failure-details')?.open,
           buttons: [...card.querySelectorAll('button')].map((b) => b.textContent.trim()),
         };`,
        [failed.error],
      ),
    );
    assert.deepEqual(
      { kind: card.kind, sentence: card.sentence, sentenceShown: card.sentenceShown, summary: card.summary, rawFolded: card.rawFolded },
      { kind: "not_video_page", sentence: NOT_VIDEO_SENTENCE, sentenceShown: true, summary: "Rincian teknis", rawFolded: true },
    );
    assert.ok(!card.buttons.includes("Coba Lagi"), `the card offers no retry: ${JSON.stringify(card.buttons)}`);
  } finally {
    server.close();
  }
});

await test("text that is not an address is not counted, and its error shows under the field in the window", async (keep) => {
  const driver = await openDashboard(keep);
  const typed = "resep kue coklat enak";
  assert.equal(await setField(driver, "textarea.dashboard-source-text", typed), typed);
  const hints = await waitFor("the line to be named as not an address", () =>
    driver.execute(
      "const hints = [...document.querySelectorAll('.dashboard-step-source .dashboard-hint')].map((p) => p.textContent);" +
        "return hints.some((h) => h.includes('bukan alamat web')) ? hints : null;",
    ),
  );
  assert.ok(!hints.some((hint) => /tautan siap diproses/.test(hint)), `not counted as a link: ${JSON.stringify(hints)}`);
  assert.ok(hints.includes("1 baris bukan alamat web (http/https) dan tidak dihitung."), JSON.stringify(hints));

  await pressGenerate(driver);
  const error = await waitFor("the error under the field, inside the window", async () => {
    const place = await placeOf(driver, ".dashboard-source-error");
    return place?.inside ? place : null;
  });
  const field = await placeOf(driver, "textarea.dashboard-source-text");
  assert.ok(error.box[1] >= field.box[3], `the error lies under the field: error ${JSON.stringify(error)}, field ${JSON.stringify(field)}`);
  assert.equal(
    await driver.execute("return document.querySelector('.dashboard-source-error').textContent.trim();"),
    "Masukkan satu URL valid per baris.",
  );
  assert.equal(await storedItem(driver, typed), null, "nothing was queued");
});

await screen.stop();
