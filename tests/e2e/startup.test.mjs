// Start-up: the splash window comes first (560 x 470, no frame) while "main" waits hidden; the
// splash then reveals "main" and closes itself. The two windows' pages share one page process.
import assert from "node:assert/strict";
import { Driver, passSplash, test, waitFor, webProcesses } from "./webdriver.mjs";

const PAGE_STATE =
  "return {label: window.__TARVONI_SHELL__.currentWindow.label, visibility: document.visibilityState," +
  " href: location.href, outer: [window.outerWidth, window.outerHeight], inner: [window.innerWidth, window.innerHeight]};";

// When the splash had loaded, as the page itself recorded it (epoch milliseconds): the end of its
// load event, which comes before the frames the main page waits for, so a main page started in
// time is never taken for an early one. (The first-contentful-paint entry is no such bound: it was
// once stamped 18 ms after the main page had already started.)
const SPLASH_DRAWN = `
  const done = arguments[arguments.length - 1];
  const look = () => {
    const loaded = performance.timing.loadEventEnd;
    if (!(loaded > 0)) return setTimeout(look, 5);
    done(loaded);
  };
  look();`;

await test("the splash shows first without a frame, then main is shown and the splash closes", async (keep) => {
  const driver = keep(await Driver.start());
  await driver.newSession(["--automation"]);

  const splash = await driver.handleOf("splash");
  assert.ok(splash, "a splash window exists at start");
  await driver.switchTo(splash);
  const splashState = await driver.execute(PAGE_STATE);
  assert.equal(splashState.href, "tarvoni://localhost/splash.html");
  assert.equal(splashState.visibility, "visible");
  const rect = await driver.rect();
  assert.deepEqual([rect.width, rect.height], [560, 470]);
  assert.deepEqual(splashState.outer, splashState.inner, "no title bar or border around the page");

  assert.equal((await driver.handles()).length, 2, "the main window exists from the start");
  // The hidden main window's interface starts only once the splash has drawn its loaded page:
  // the main page began after the splash had loaded and drawn.
  const splashDrawn = await driver.executeAsync(SPLASH_DRAWN);
  const main = await waitFor("the main window's page", () => driver.handleOf("main"));
  await driver.switchTo(main);
  const mainState = await driver.execute(PAGE_STATE);
  assert.equal(mainState.href, "tarvoni://localhost/index.html");
  const mainStarted = await driver.execute("return performance.timeOrigin;");
  assert.ok(
    mainStarted >= splashDrawn,
    `the main page started at ${mainStarted}, ${(splashDrawn - mainStarted).toFixed(0)} ms before the splash was drawn`,
  );

  // One page process holds both pages, and the host still tells their calls apart: a listener is
  // the window's whose page asked for it, so an event sent to one window reaches that page alone.
  const shared = webProcesses(driver.programPid());
  assert.equal(shared.length, 1, `page processes: ${shared.join(", ")}`);
  for (const handle of [main, splash]) {
    await driver.switchTo(handle);
    const listening = await driver.inPage(
      "window.__e2eHeard = []; return shell.invoke('plugin:event|listen', {event: 'e2e-which'," +
        " handler: shell.transformCallback((event) => window.__e2eHeard.push(event.payload))});",
    );
    assert.equal(listening.ok, true, JSON.stringify(listening));
  }
  const sendTo = (target) =>
    driver.inPage(`return shell.invoke('plugin:event|emit_to', {event: 'e2e-which', target: '${target}', payload: '${target}'});`);
  assert.deepEqual(await sendTo("main"), { ok: true, value: null }); // from the splash
  await driver.switchTo(main);
  assert.deepEqual(await sendTo("splash"), { ok: true, value: null });
  const heard = (handle) =>
    waitFor("the event to be heard", async () => {
      await driver.switchTo(handle);
      const list = await driver.execute("return window.__e2eHeard;");
      return list.length > 0 ? list : null;
    });
  assert.deepEqual(await heard(main), ["main"]);
  assert.deepEqual(await heard(splash), ["splash"]);

  await passSplash(driver);
  assert.deepEqual(await driver.handles(), [main]);
  await driver.switchTo(main);
  await waitFor("main to be visible", async () => (await driver.execute(PAGE_STATE)).visibility === "visible");
  const windows = await driver.inPage("return shell.invoke('plugin:window|get_all_windows');");
  assert.deepEqual(windows, { ok: true, value: ["main"] });
  // The splash's going left the shared process to main.
  assert.deepEqual(webProcesses(driver.programPid()), shared);
});
