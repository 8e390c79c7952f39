// End to end through the "Multi-Stream" page of the real program with the bundled manager and
// a fake yt-dlp serving three live-like streams of different colours: the first (with a white
// "camera" box) plays a speech recording, the second the same recording exactly 3 s later, the
// third an unrelated talk. The compatibility card shows every figure of the measured verdict; the
// first stream starts with the layout "Peta Stream", whose dialog gets a picture from the manager
// and reads a box dragged around the camera at its true place, and the map is confirmed by the
// manager; the cards show the streams' titles and channels; the live search lists the fake's
// live streams. The first two streams become a party on the page that reads GOOD with the second
// 3 s behind, whose section passes the page walk's checks in English; its Party Clip candidate
// opens in the Edit Workspace's party mode with both streams' videos, and renders without a
// question into a clip that plays and shows both streams in its layout, and the Party slot comes
// back. A party of all three reads LOW, the unrelated stream unplaced, and its candidate's render
// asks for review, saying why, before it goes. The manager's stop leaves the live streams' cards
// stopped, each with "Pulihkan".
// e2e-time-limit: 420
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { FAKE_LIVE, OTHER_TALK, SPEECH, makeRecordingSource } from "./live_source.mjs";
import { checkView, chooseLanguage, runChecks } from "./page_checks.mjs";
import { clickButton, openMainWindow, recordStatusLines, setField, test, textOf, waitFor } from "./webdriver.mjs";

const HOME = process.env.HOME;
const NAMES = ["e2epartyone", "e2epartytwo", "e2epartythree"];
const URLS = NAMES.map((name) => `https://www.twitch.tv/${name}`);
// How much later the second stream plays the speech than the first.
const DELAY = 3;
// The first stream's camera: x 160..256 and y 20..80 of its 320 x 180 picture.
const CAMERA = { left: 50, top: 11.1, width: 30, height: 33.3 };

// The average colour [r, g, b] of a small square of the clip's picture at `seconds`.
function colourAt(clip, seconds, x, y) {
  const result = spawnSync("ffmpeg", [
    "-hide_banner",
    "-v",
    "error",
    "-ss",
    String(seconds),
    "-i",
    clip,
    "-frames:v",
    "1",
    "-vf",
    `crop=16:16:${x}*iw-8:${y}*ih-8,scale=1:1:flags=area`,
    "-f",
    "rawvideo",
    "-pix_fmt",
    "rgb24",
    "pipe:1",
  ]);
  return [...result.stdout];
}
const reddish = ([r, g, b]) => r > 180 && g < 80 && b < 80;
const bluish = ([r, g, b]) => b > 180 && r < 80 && g < 80;

await test("streams of one speech become a GOOD party whose Party Clip renders at once; an unrelated member makes a LOW party that asks before rendering", async (keep) => {
  const sources = path.join(HOME, "live-sources");
  fs.mkdirSync(sources, { recursive: true });
  const picture = (colour) => `color=c=${colour}:s=320x180:r=10`;
  const streams = [
    { picture: `${picture("red")},drawbox=x=160:y=20:w=96:h=60:color=white:t=fill`, recording: SPEECH },
    { picture: picture("blue"), recording: SPEECH, delay: DELAY },
    { picture: picture("green"), recording: OTHER_TALK },
  ];
  streams.forEach((stream, index) => makeRecordingSource(path.join(sources, `${NAMES[index]}.ts`), { ...stream, seconds: 50 }));
  process.env.PATH = `${FAKE_LIVE}:${process.env.PATH}`;
  process.env.FAKE_LIVE_SOURCES = sources;
  process.env.FAKE_LIVE_PIDS = path.join(HOME, "fake-live-pids");

  const { driver, main } = await openMainWindow(keep);
  await waitFor("the welcome dialog", () => clickButton(driver, "Lewati Dulu", "[role='dialog']"));
  await driver.execute(
    "window.localStorage.setItem('zedodavivir.multistream-tutorial-seen', 'true');" +
      "window.localStorage.setItem('zedodavivir.external-content-acknowledged', 'true'); return true;",
  );
  assert.equal(await clickButton(driver, "Multi-Stream", "nav"), true);
  await waitFor("the compatibility test", () => clickButton(driver, "Jalankan Tes Kompatibilitas", "[data-multistream-page]"));
  await waitFor("the source form", () => driver.execute("return !!document.getElementById('multistream-source-form');"), {
    timeout: 60000,
  });
  // The measured verdict fills every figure of the card.
  const card = await textOf(driver, "[data-compatibility]");
  assert.doesNotMatch(card, /—/, card);
  assert.match(card, /Proxy[0-9.]+× realtime/, card);
  assert.match(await textOf(driver, "[data-compatibility] h2"), /\S/);

  const start = async (url, layout) => {
    assert.equal(await setField(driver, "#multistream-layout", layout), layout);
    assert.equal(await setField(driver, "#multistream-url", url), url);
    const label = layout === "stream_map" ? "Pilih Frame & Mulai Monitoring" : "Mulai Monitoring";
    await waitFor("the start button", () => clickButton(driver, label, "#multistream-source-form"));
    // A machine whose current capacity is reached asks first.
    await waitFor(
      "the stream's card or the capacity warning",
      async () =>
        (await clickButton(driver, "Lanjutkan Saja", "[data-capacity-warning]")) ||
        driver.execute(
          "return [...document.querySelectorAll('[data-stream-id]')].some((card) => card.textContent.includes(arguments[0]));",
          [url.split("/").pop()],
        ),
      { timeout: 20000 },
    );
  };

  // The first stream waits for its stream map: the dialog opens and gets the manager's picture.
  await start(URLS[0], "stream_map");
  await waitFor(
    "the stream map's picture",
    () =>
      driver.execute(
        "const img = document.querySelector('[data-stream-map-frame] img');" +
          "if (!img || !img.complete || !img.naturalWidth) return null;" +
          "img.scrollIntoView({block: 'center', inline: 'center'});" +
          "return true;",
      ),
    { timeout: 60000, interval: 200 },
  ).catch(async (error) => {
    throw new Error(`${error.message}; the dialog says: ${await textOf(driver, "[role='dialog']")}`);
  });
  // A drag around the camera, in the picture's own coordinates. The places are worked out from the
  // picture's box when the drag is sent, not when the picture first showed: on a loaded machine the
  // dialog can still be laying itself out then. The drag is sent as the pointer's events at those
  // places of the window (the driver's own pointer actions refuse places inside this dialog as out
  // of bounds).
  await driver.execute(
    "const target = document.querySelector('[data-stream-map-picture]');" +
      "const r = document.querySelector('[data-stream-map-frame] img').getBoundingClientRect();" +
      "const at = ([x, y]) => ({x: Math.round(r.left + r.width * x), y: Math.round(r.top + r.height * y)});" +
      "const send = (type, point, buttons) => target.dispatchEvent(new PointerEvent(type, {bubbles: true, cancelable: true," +
      " pointerId: 1, pointerType: 'mouse', isPrimary: true, button: 0, buttons, clientX: point.x, clientY: point.y}));" +
      "const [from, to] = [at(arguments[0]), at(arguments[1])];" +
      "send('pointerdown', from, 1);" +
      "send('pointermove', {x: (from.x + to.x) / 2, y: (from.y + to.y) / 2}, 1);" +
      "send('pointermove', to, 1);" +
      "send('pointerup', to, 0);" +
      "return true;",
    [
      [CAMERA.left / 100, CAMERA.top / 100],
      [(CAMERA.left + CAMERA.width) / 100, (CAMERA.top + CAMERA.height) / 100],
    ],
  );
  await driver.hostRoundTrip();
  const fields = await driver.execute(
    "return [...document.querySelectorAll('.stream-map-fields input')].map((input) => Number(input.value));",
  );
  const expected = [CAMERA.left, CAMERA.top, CAMERA.width, CAMERA.height];
  // One pixel of the drawn picture is at most 0.6 % of its height.
  fields.forEach((value, index) => assert.ok(Math.abs(value - expected[index]) <= 0.7, `fields ${fields}, expected ${expected}`));
  await waitFor("the facecam step", () => clickButton(driver, "Konfirmasi Facecam", "[role='dialog']"));
  await waitFor("the guest step", () => clickButton(driver, "Lewati Tamu / Discord Cam", "[role='dialog']"));
  // The saved notice clears itself after a few seconds: what the status lines say is recorded.
  const statusLines = await recordStatusLines(driver);
  await waitFor("the save", () => clickButton(driver, "Lewati - Deteksi Donation Otomatis", "[role='dialog']"));
  await waitFor("the manager's confirmation", () => statusLines.find(/Peta Stream tersimpan\./), { timeout: 20000 }).catch(
    async (error) => {
      throw new Error(`${error.message}; the dialog says: ${await textOf(driver, "[role='dialog']")}; ${await statusLines.seen()}`);
    },
  );

  await start(URLS[1], "auto");
  await start(URLS[2], "auto");
  await waitFor(
    "the three streams live",
    async () => (await driver.execute("return document.querySelectorAll('[data-stream-id][data-status=live]').length;")) === 3,
    { timeout: 90000, interval: 300 },
  ).catch(async (error) => {
    throw new Error(
      `${error.message}; the page says: ${await textOf(driver, ".status-lines")}; cards: ${await textOf(driver, "[data-streams]")}`,
    );
  });
  // Each card names its stream and channel; the streams' ids, in the order of NAMES.
  const ids = await waitFor(
    "the streams' titles",
    async () => {
      const cards = await driver.execute(
        "return [...document.querySelectorAll('[data-stream-id]')].map((card) => [card.querySelector('h3')?.textContent, card.dataset.streamId]);",
      );
      const byTitle = new Map(cards);
      const found = NAMES.map((name) => byTitle.get(`Live ${name}`));
      return cards.length === NAMES.length && found.every(Boolean) ? found : null;
    },
    { timeout: 20000 },
  );
  assert.match(await textOf(driver, "[data-streams]"), /e2epartyone · Twitch/);

  // The live search lists the fake's live streams.
  assert.equal(await clickButton(driver, "Search Live", "[data-live-search]"), true);
  assert.equal(await setField(driver, "[data-live-search] input[type=search]", "fake live"), "fake live");
  await waitFor("the search", () => clickButton(driver, "Search Live", "[data-live-search] form"));
  const rows = await waitFor(
    "the search's rows",
    async () => {
      const found = await driver.execute("return [...document.querySelectorAll('[data-video-id]')].map((row) => row.dataset.videoId);");
      return found.length ? found : null;
    },
    { timeout: 30000 },
  ).catch(async (error) => {
    throw new Error(`${error.message}; the panel says: ${await textOf(driver, "[data-live-search]")}`);
  });
  assert.deepEqual(rows, ["fakelive0001", "fakelive0002"]);
  assert.match(await textOf(driver, "[data-live-search]"), /Fake Live Satu.*Kanal Satu/s);

  // A party from the page's picker, its members ticked in the order given (the first is the
  // reference); its card once it is ready.
  const makeParty = async (name, members) => {
    for (const id of members) {
      assert.equal(
        await driver.execute(
          'const box = document.querySelector(`[data-pick="${arguments[0]}"] input`); if (!box || box.disabled) return false; box.click(); return true;',
          [id],
        ),
        true,
      );
    }
    assert.equal(await setField(driver, "[data-party-form] input[type=text]", name), name);
    await waitFor("the create button", () => clickButton(driver, "Buat Party Group", "[data-party-form]"));
    return waitFor(
      `the party ${name}'s card`,
      () => driver.execute("return document.querySelector('[data-party-id][data-status=ready]')?.dataset.partyId ?? null;"),
      { timeout: 30000 },
    ).catch(async (error) => {
      throw new Error(`${error.message}; the page says: ${await textOf(driver, ".status-lines")}`);
    });
  };
  // A member's row on a party's card: its offset (seconds) and confidence as the card shows them.
  const memberRow = async (party, id) => {
    const row = await textOf(driver, `[data-party-id="${party}"] [data-member="${id}"]`);
    const found = /^(.*?) ([+-]\d+\.\d\d)s · (\d+)%/.exec(row ?? "");
    assert.ok(found, `the row of ${id}: ${row}`);
    return { title: found[1], offset: Number(found[2]), confidence: Number(found[3]) };
  };
  // The selector of the party's candidate's card, once it shows.
  const candidateCard = async () => {
    const id = await waitFor(
      "the candidate's card",
      () => driver.execute("return document.querySelector('[data-candidate-id]')?.dataset.candidateId ?? null;"),
      { timeout: 20000 },
    );
    return `[data-candidate-id="${id}"]`;
  };
  // A candidate's status as its card has it.
  const statusOf = (scope) => driver.execute("return document.querySelector(arguments[0])?.dataset.status;", [scope]);
  // The text of the open dialog, or null.
  const dialogText = () => driver.execute("return document.querySelector(\"[role='dialog']\")?.textContent ?? null;");

  // The first two streams: the second plays the first one's speech 3 s later, and its offset on
  // the card is that of its sound.
  const duo = [ids[0], ids[1]];
  // Whether the party reads GOOD with the second stream 3 s behind.
  const inStep = async (party) =>
    (await textOf(driver, `[data-party-id="${party}"] [data-sync-quality]`)) === "GOOD" &&
    Math.abs((await memberRow(party, ids[1])).offset - DELAY) <= 0.04;
  const removeParty = async (party) => {
    assert.equal(await clickButton(driver, "Hapus Party", `[data-party-id="${party}"]`), true);
    await waitFor("the confirmation", () => clickButton(driver, "Hapus Party", "[role='dialog']"));
    await waitFor(
      "the party to go",
      async () => !(await driver.execute("return !!document.querySelector('[data-party-id], [data-candidate-id]');")),
      { timeout: 20000 },
    );
  };
  let party = await makeParty("Duo E2E", duo);
  // The fake pushes a stream whole, far faster than real time, and the manager cuts and measures
  // its pieces at its own pace: a party made while a member's buffer still fills can search its
  // sound in the wrong place and keep the buffers' ends' estimate. "Sinkronkan Ulang", as a user
  // would press it, measures again once the buffers hold the whole streams; the candidate was cut
  // from the short buffer, so the party is then made again.
  if (!(await inStep(party))) {
    await waitFor(
      "the party in step after a re-sync",
      async () => {
        if (await inStep(party)) return true;
        const status = await driver.execute("return document.querySelector(arguments[0])?.dataset.status;", [`[data-party-id="${party}"]`]);
        if (status === "ready") await clickButton(driver, "Sinkronkan Ulang", `[data-party-id="${party}"]`);
        return false;
      },
      { timeout: 120000, interval: 2000 },
    ).catch(async (error) => {
      throw new Error(`${error.message}; the card: ${await textOf(driver, `[data-party-id="${party}"]`)}`);
    });
    await removeParty(party);
    party = await makeParty("Duo E2E", duo);
  }
  const partyCard = await textOf(driver, `[data-party-id="${party}"]`);
  assert.match(partyCard, /Duo E2E/);
  assert.match(partyCard, /auto director · Gameplay AUTO · Smart Audio ON/);
  assert.match(await textOf(driver, `[data-party-id="${party}"] [data-member="${ids[0]}"]`), /Live e2epartyone REFERENCE/);
  const second = await memberRow(party, ids[1]);
  assert.equal(second.title, "Live e2epartytwo");
  assert.ok(Math.abs(second.offset - DELAY) <= 0.04, `the second stream at ${second.offset} s, ${DELAY} s expected`);
  assert.ok(second.confidence >= 50, `confidence ${second.confidence} %`);
  assert.equal(await textOf(driver, `[data-party-id="${party}"] [data-sync-quality]`), "GOOD");
  for (const id of duo) assert.match(await textOf(driver, `[data-pick="${id}"]`), /Sudah masuk Party Group/);

  // Its candidate, with a layout preview of the streams.
  const scope = await candidateCard();
  assert.match(await textOf(driver, scope), /Duo E2E · Party Clip 1/);
  assert.match(await textOf(driver, `${scope} [data-candidate-status]`), /Siap render/);
  assert.equal(await driver.execute("return document.querySelectorAll(arguments[0]).length;", [`${scope} [data-tile]`]), 2);

  // The candidate as the manager made it opens in the Edit Workspace's party mode: each stream
  // has a file of its own, and both camera tiles play theirs.
  const windows = await driver.handles();
  assert.equal(await clickButton(driver, "Edit Party Sync", scope), true);
  const editor = await waitFor("the editor window", async () => (await driver.handles()).find((h) => !windows.includes(h)) ?? null, {
    timeout: 30000,
  });
  await driver.switchTo(editor);
  await waitFor(
    "party mode",
    async () => (await driver.execute("return document.querySelector('.ew-badge')?.textContent ?? null;")) === "Party Sync",
    { timeout: 60000 },
  ).catch(async (error) => {
    throw new Error(`${error.message}; the editor says: ${await driver.execute("return document.body.innerText.slice(0, 400);")}`);
  });
  const tiles = () =>
    driver.execute(
      "return [...document.querySelectorAll('.ew-party-tile')].map((t) => { const v = t.querySelector('video'); return [t.dataset.stream, v ? v.readyState : -1]; });",
    );
  await waitFor(
    "both tiles playing their streams",
    async () => {
      const states = await tiles();
      return states.length === 2 && states.every(([, ready]) => ready >= 2);
    },
    { timeout: 60000, interval: 250 },
  ).catch(async (error) => {
    throw new Error(
      `${error.message}; tiles: ${JSON.stringify(await tiles())}; status: ${await driver.execute("return document.querySelector('[data-testid=status]')?.textContent;")}`,
    );
  });
  assert.deepEqual((await tiles()).map(([stream]) => stream).sort(), [...duo].sort());
  await driver.switchTo(main);

  // The page with its party in English: the party's, the clip's and the streams' names as written,
  // and nothing the checks object to.
  await chooseLanguage(driver, "en", "multistream");
  await waitFor(
    "the candidate's card in English",
    async () => (await textOf(driver, `${scope} [data-candidate-status]`)) === "Ready to render",
  );
  assert.equal(await textOf(driver, `${scope} h3`), "Duo E2E · Party Clip 1");
  assert.equal(await textOf(driver, `[data-party-id="${party}"] h3`), "Duo E2E");
  // The style and language checks: this test's window is on no screen of a known size, so
  // whether a control is off-screen is page-checks' to say.
  const size = await driver.execute("return [window.innerWidth, window.innerHeight];");
  const problems = await runChecks(driver, checkView("webkit-multistream-party-en", "multistream", "party", size, "en"), [
    "style",
    "language",
  ]);
  assert.equal(problems.length, 0, `${problems.length} problems:\n  ${problems.join("\n  ")}`);
  await chooseLanguage(driver, "id", "multistream");

  // A party in step renders at once, without a question; then progress, then the clip.
  assert.equal(await clickButton(driver, "Render Klip", scope), true);
  const started = await waitFor("the render or a question", async () => {
    const dialog = await dialogText();
    if (dialog) return { dialog };
    const status = await statusOf(scope);
    return status === "rendering" || status === "completed" ? { status } : null;
  });
  assert.equal(started.dialog, undefined, "a party in step renders without a question");
  await waitFor(
    "the Party Clip",
    async () => {
      const status = await statusOf(scope);
      if (status === "failed") throw new Error(`the render failed: ${await textOf(driver, scope)}`);
      return status === "completed";
    },
    { timeout: 180000, interval: 500 },
  ).catch(async (error) => {
    throw new Error(`${error.message}; the page says: ${await textOf(driver, ".status-lines")}; the card: ${await textOf(driver, scope)}`);
  });
  const notice = await waitFor("the notice", async () => (await statusLines.find(/Party Clip selesai: (\S.*?\.mp4)/))?.[1] ?? null);
  assert.ok(fs.statSync(notice).size > 0, notice);
  const probe = spawnSync(
    "ffprobe",
    ["-v", "error", "-show_entries", "format=duration:stream=width,height,codec_type", "-of", "json", notice],
    { encoding: "utf8" },
  );
  const facts = JSON.parse(probe.stdout);
  assert.ok(Math.abs(Number(facts.format.duration) - 30) < 0.5, probe.stdout);
  assert.deepEqual(facts.streams.map((stream) => stream.codec_type).sort(), ["audio", "video"]);
  // Gameplay (the first stream) above its camera (the second stream) from 8 s to 20 s.
  assert.ok(reddish(colourAt(notice, 14, 0.2, 0.3)), `top ${colourAt(notice, 14, 0.2, 0.3)}`);
  assert.ok(bluish(colourAt(notice, 14, 0.5, 0.85)), `bottom ${colourAt(notice, 14, 0.5, 0.85)}`);
  // The Party slot came back: the shared budget has nothing active.
  const snapshot = await driver.inPage("return await shell.invoke('multistream_hook_queue_snapshot');");
  assert.equal(snapshot.value.budget.party, 0, JSON.stringify(snapshot.value.budget));

  // Removing the party empties the section.
  await removeParty(party);

  // All three streams: the third plays a talk of its own, which the sound cannot place, so the
  // party reads LOW with the second stream still placed. Its candidate asks for review, with the
  // party's reason, before its render goes.
  const trio = await makeParty("Trio E2E", ids);
  assert.equal(await textOf(driver, `[data-party-id="${trio}"] [data-sync-quality]`), "LOW");
  assert.ok(Math.abs((await memberRow(trio, ids[1])).offset - DELAY) <= 0.04);
  const hint = "Audio sebagian stream tidak cocok dengan stream referensi; offset-nya memakai perkiraan waktu tiba.";
  assert.equal(await textOf(driver, `[data-party-id="${trio}"] .party-hint`), hint);
  const doubtful = await candidateCard();
  assert.equal(await clickButton(driver, "Render Klip", doubtful), true);
  const question = await waitFor("the review question", dialogText);
  assert.match(question, /Quality gate meminta review/);
  assert.ok(question.includes(hint), question);
  assert.equal(await statusOf(doubtful), "ready");
  await waitFor("the render's confirmation", () => clickButton(driver, "Render Klip", "[role='dialog']"));
  await waitFor(
    "the doubtful party's clip",
    async () => {
      const status = await statusOf(doubtful);
      if (status === "failed") throw new Error(`the render failed: ${await textOf(driver, doubtful)}`);
      return status === "completed";
    },
    { timeout: 180000, interval: 500 },
  ).catch(async (error) => {
    throw new Error(
      `${error.message}; the page says: ${await textOf(driver, ".status-lines")}; the card: ${await textOf(driver, doubtful)}`,
    );
  });

  // The manager's stop leaves the live streams listed, stopped, each with its way back.
  const shutdown = await driver.inPage("return await shell.invoke('shutdown_multistream');");
  assert.deepEqual(shutdown, { ok: true, value: null });
  for (const id of ids) {
    const card = `[data-stream-id="${id}"]`;
    await waitFor(
      `the stream ${id} stopped`,
      async () => (await driver.execute("return document.querySelector(arguments[0])?.dataset.status ?? null;", [card])) === "stopped",
      { timeout: 20000 },
    ).catch(async (error) => {
      throw new Error(`${error.message}; the card: ${await textOf(driver, card)}`);
    });
    assert.match(await textOf(driver, `${card} [data-stream-status]`), /Berhenti/);
    assert.match(await textOf(driver, card), /Pulihkan/);
  }
});
