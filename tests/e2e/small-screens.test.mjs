// Small screens in the real program: on a 1024x700 and on a 1366x768 screen the main window opens
// inside the screen and every control of its pages can be reached (on screen, or by scrolling a
// part of the page that scrolls), and the Edit Workspace of a finished clip opens inside the screen
// with "Render Ulang", the timeline and the inspector's controls inside its window; the file
// chooser opens inside the screen.
// e2e-time-limit: 360
import assert from "node:assert/strict";
import { finishedResult, historyEntry } from "./finished_result.mjs";
import { shownWindows, useScreen } from "./screen.mjs";
import { clickButton, openMainWindow, test, waitFor } from "./webdriver.mjs";

// The window titled `title` is shown, and its frame (title bar and borders included) lies inside
// the screen.
// The X server applies a window's new size a moment after its new place, so the frame is waited
// for until it lies inside; the last frame seen is what a failure reports.
async function assertInsideScreen(title, width, height) {
  const inside = (frame) => frame.x >= 0 && frame.y >= 0 && frame.x + frame.width <= width && frame.y + frame.height <= height;
  let last = null;
  await waitFor(`the window "${title}" inside the screen`, () => {
    const shown = shownWindows(title);
    if (shown.length !== 1) return null;
    last = shown[0];
    return inside(last) ? shown : null;
  }).catch((error) => {
    assert.ok(last && inside(last), `"${title}" on a ${width}x${height} screen: ${JSON.stringify(last)} (${error.message})`);
  });
}

// The visible controls inside `scope` that cannot be brought into the window: each is scrolled into
// view as a user would scroll to it, and counts as reachable when enough of it to see and press
// (24 x 16 pixels, or half of a smaller one: a trim handle at the very start) then lies inside the window and inside every clipping
// box around it, no box that the user cannot scroll having moved. A control partly covered by a
// narrow part that widens on demand (the collapsed sidebar) is reachable. Answers a line for each
// control that is not.
const unreachableControls = (driver, scope = "body") =>
  driver.execute(
    `
    const root = document.querySelector(arguments[0]);
    if (!root) return ["no " + arguments[0]];
    const found = [];
    const controls = root.querySelectorAll("button, input, select, textarea, a[href], [role=tab], [role=switch], [role=option]");
    for (const control of controls) {
      if (control.closest("[hidden], [inert], [aria-hidden=true]")) continue;
      // Inside a closed foldout: shown once the user opens it, not before.
      const foldout = control.closest("details:not([open])");
      if (foldout && !control.closest("summary")?.parentElement?.isSameNode(foldout)) continue;
      if (control.checkVisibility && !control.checkVisibility({ visibilityProperty: true })) continue;
      const style = getComputedStyle(control);
      if (style.visibility !== "visible" || style.display === "none") continue;
      let box = control.getBoundingClientRect();
      if (box.width < 2 || box.height < 2) continue;
      // The part of it inside the window and every clipping box around it; whether a box that the
      // user cannot scroll has been scrolled.
      const visiblePart = () => {
        const box = control.getBoundingClientRect();
        let seen = { left: Math.max(box.left, 0), top: Math.max(box.top, 0), right: Math.min(box.right, innerWidth), bottom: Math.min(box.bottom, innerHeight) };
        let scrolledByHand = false;
        for (let around = control.parentElement; around; around = around.parentElement) {
          const s = getComputedStyle(around);
          if (s.overflowX === "visible" && s.overflowY === "visible") continue;
          const clip = around.getBoundingClientRect();
          seen = { left: Math.max(seen.left, clip.left), top: Math.max(seen.top, clip.top), right: Math.min(seen.right, clip.right), bottom: Math.min(seen.bottom, clip.bottom) };
          if ((around.scrollLeft && !/auto|scroll/.test(s.overflowX)) || (around.scrollTop && !/auto|scroll/.test(s.overflowY))) scrolledByHand = true;
        }
        const enough = seen.right - seen.left >= Math.min(box.width / 2, 24) - 1 && seen.bottom - seen.top >= Math.min(box.height / 2, 16) - 1;
        return { box, enough, scrolledByHand };
      };
      let part = visiblePart();
      if (!part.enough) {
        control.scrollIntoView({ block: "nearest", inline: "nearest" });
        part = visiblePart();
      }
      const { enough, scrolledByHand } = part;
      box = part.box;
      if (!enough || scrolledByHand) {
        const name = (control.getAttribute("aria-label") || control.textContent || control.getAttribute("placeholder") || control.name || "").trim().replace(/\\s+/g, " ").slice(0, 40);
        found.push(control.tagName.toLowerCase() + " \\"" + name + "\\" at " + [box.left, box.top, box.width, box.height].map(Math.round).join(","));
      }
    }
    return found;`,
    [scope],
  );

// Whether the element lies wholly inside the window as it is, without scrolling.
const shownWhole = (driver, selector) =>
  driver.execute(
    `const el = typeof arguments[0] === "string" ? document.querySelector(arguments[0]) : null;
     if (!el) return null;
     const box = el.getBoundingClientRect();
     return { inside: box.left >= -1 && box.top >= -1 && box.right <= innerWidth + 1 && box.bottom <= innerHeight + 1,
              box: [box.left, box.top, box.width, box.height].map(Math.round), window: [innerWidth, innerHeight] };`,
    [selector],
  );

const renderButton = `[...document.querySelectorAll('.ew-header button')].find((b) => b.textContent.trim() === 'Render Ulang')`;

const fieldValue = (driver, name) =>
  driver.execute(
    "return [...document.querySelectorAll('.ew-field')].find((f) => f.querySelector('span')?.textContent === arguments[0])?.querySelector('input').value ?? null;",
    [name],
  );

const { folder, metadata } = finishedResult("Layar Kecil", "small-screen-source.mp4");

for (const [width, height] of [
  [1024, 700],
  [1366, 768],
]) {
  const screen = await useScreen(width, height);
  await test(`on a ${width}x${height} screen the main window and an Edit Workspace fit and show their controls`, async (keep) => {
    const { driver, main } = await openMainWindow(keep, { afterSplash: true });
    await driver.switchTo(main);
    await waitFor("the main window's pages", () => driver.execute("return !!document.querySelector('.app-nav');"));
    await assertInsideScreen("Tarvoni", width, height);

    // Every page of the sidebar: none has a control that cannot be reached.
    const pages = await driver.execute("return [...document.querySelectorAll('.app-nav .app-nav-link')].map((b) => b.textContent.trim());");
    assert.ok(pages.length >= 5, JSON.stringify(pages));
    const offPage = {};
    for (const [index, page] of pages.entries()) {
      await driver.execute("document.querySelectorAll('.app-nav .app-nav-link')[arguments[0]].click();", [index]);
      await waitFor(`the page ${page}`, () =>
        driver.execute(
          "return document.querySelectorAll('.app-nav .app-nav-link')[arguments[0]].getAttribute('aria-current') === 'page';",
          [index],
        ),
      );
      await driver.hostRoundTrip();
      const found = await unreachableControls(driver, ".app-root");
      if (found.length) offPage[page] = found;
    }
    assert.equal(Object.keys(offPage).length, 0, `controls out of reach at ${width}x${height}: ${JSON.stringify(offPage, null, 1)}`);

    // The clip's Edit Workspace, reached from History as a user would.
    await driver.execute(
      "localStorage.setItem('zedodavivir.history', JSON.stringify([arguments[0]])); window.__e2eOldPage = true; location.reload();",
      [historyEntry("small-screen", "Layar Kecil", { folder, metadata })],
    );
    await waitFor("the reloaded page", () => driver.execute("return !window.__e2eOldPage && !!document.querySelector('nav');"));
    await driver.execute("[...document.querySelectorAll('nav button')].find((b) => b.textContent.includes('Riwayat')).click();");
    await waitFor("the history card", () => clickButton(driver, "Buka Hasil"));
    const tile = "document.querySelector('.results-panel .clip-tile')";
    await waitFor(
      "Edit Video to be offered",
      async () => {
        await driver.execute(
          `const t = ${tile}; const menu = t && [...t.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Edit ▾'); if (menu && menu.getAttribute('aria-expanded') !== 'true') menu.click();`,
        );
        return clickButton(driver, "Edit Video", ".results-panel .clip-tile");
      },
      { timeout: 20000 },
    );
    const label = await waitFor("the editor window", async () => {
      const labels = await driver.inPage("return await shell.invoke('plugin:window|get_all_windows');");
      return labels.ok ? labels.value.find((l) => l.startsWith("editor-")) : null;
    });
    await waitFor("the editor window's handle", () => driver.handleOf(label));
    await waitFor("the editor's context", () => fieldValue(driver, "Start"), { timeout: 30000 });
    await assertInsideScreen("Tarvoni Edit Workspace", width, height);

    const shown = {
      "Render Ulang": await driver
        .execute(`const b = ${renderButton}; if (!b) return null; b.setAttribute('data-e2e', 'render'); return true;`)
        .then(() => shownWhole(driver, "[data-e2e=render]")),
      timeline: await shownWhole(driver, ".ew-timeline-viewport"),
      inspector: await shownWhole(driver, ".ew-inspector"),
    };
    for (const [what, seen] of Object.entries(shown)) {
      assert.ok(seen?.inside, `${what} at ${width}x${height}: ${JSON.stringify(seen)}`);
    }
    // The inspector's controls (trim fields, steps, snapping) and the header's can be reached.
    for (const part of [".ew-header", ".ew-inspector", ".ew-stage"]) {
      const found = await unreachableControls(driver, part);
      assert.equal(found.length, 0, `${part} at ${width}x${height}: ${JSON.stringify(found, null, 1)}`);
    }

    // The file chooser the main window opens (GTK's own dialog here, there being no desktop portal)
    // lies inside the screen too, its buttons with it. It stays open until the program ends.
    await driver.switchTo(main);
    await driver.execute(
      "window.__TARVONI_SHELL__.invoke('plugin:dialog|open', {options: {title: 'Pilih video'}}).catch(() => {}); return true;",
    );
    await assertInsideScreen("Pilih video", width, height);
  });
  await screen.stop();
}
