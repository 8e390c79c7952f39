// Browser test of the main window's layout in Chromium, where jsdom sees none: the rail closes
// when the pointer leaves it after a click, an 800 × 600 window keeps room for the page, and
// long addresses and file names wrap instead of widening the page.
import assert from "node:assert/strict";
import { PAGE_TIMEOUT, run, withMainWindow } from "./chromium.mjs";

function fakeShell(hostCommands) {
  const callbacks = new Map();
  const listeners = [];
  let next = 1;
  const answers = {
    get_output_directories: () => ({ download_dir: "/v/Downloads", render_dir: "/v" }),
    cleanup_cache: () => 0,
    probe_source_quality: () => null,
    // The download never ends, so the long address stays on its card.
    prefetch_source: () => new Promise(() => {}),
    "plugin:event|listen": ({ event, handler }) => {
      const id = next++;
      listeners.push({ event, handler, id });
      return id;
    },
    "plugin:event|unlisten": () => null,
    "plugin:app|version": () => "2.0.3",
    "plugin:deep-link|get_current": () => null,
  };
  window.__TARVONI_SHELL__ = {
    invoke: async (command, args = {}) => {
      const answer = answers[command];
      if (!answer || !(command.startsWith("plugin:") || hostCommands.includes(command))) throw `Command ${command} not found`;
      return answer(args);
    },
    transformCallback: (fn) => {
      const id = next++;
      callbacks.set(id, fn);
      return id;
    },
    unregisterCallback: (id) => callbacks.delete(id),
    runCallback: (id, value) => callbacks.get(id)?.(value),
    localFileAddress: (path) => `http://localfile.localhost/${encodeURIComponent(path)}`,
    currentWindow: { label: "main" },
    isInsideShell: true,
  };
  window.__emit = (event, payload) => {
    for (const listener of listeners) {
      if (listener.event === event) callbacks.get(listener.handler)?.({ event, id: listener.id, payload });
    }
  };
  window.localStorage.setItem("zedodavivir.external-content-acknowledged", "true");
}

const box = (locator) => locator.boundingBox().then((b) => b ?? assert.fail("element not shown"));
const pageWidth = (page) => page.evaluate(() => document.documentElement.scrollWidth);

async function railClosesWhenThePointerLeaves() {
  await withMainWindow(fakeShell, async (page, problems) => {
    await page.getByRole("heading", { level: 1, name: "Dashboard" }).waitFor();
    const link = page.getByRole("navigation").getByRole("button", { name: "Riwayat", exact: true });
    await link.click();
    await page.getByRole("heading", { level: 1, name: "Riwayat" }).waitFor();
    // A click that opens a page lets the rail rest closed under the still pointer, so it does not
    // lie over the page and take the next click.
    await link.hover();
    await page.waitForFunction(() => document.querySelector(".app-sidebar").getBoundingClientRect().width < 80);
    // Once the pointer has left, coming back opens it again.
    await page.mouse.move(900, 400);
    await link.hover();
    await page
      .waitForFunction(() => document.querySelector(".app-sidebar").getBoundingClientRect().width > 200, null, { timeout: PAGE_TIMEOUT })
      .catch(() => assert.fail("the rail opens under the pointer"));
    // The pointer leaves; focus stays on the link.
    await page.mouse.move(900, 400);
    await page.waitForFunction(() => document.querySelector(".app-sidebar").getBoundingClientRect().width < 80);
    assert.equal(await page.evaluate(() => document.activeElement?.textContent?.includes("Riwayat")), true);
    // The page beside the closed rail takes the clicks again.
    assert.equal(await page.evaluate(() => !!document.elementFromPoint(200, 300)?.closest(".app-sidebar")), false);
    // The keyboard opens it again.
    await page.keyboard.press("Shift+Tab");
    await page.waitForFunction(() => document.querySelector(".app-sidebar").getBoundingClientRect().width > 200);
    assert.deepEqual(problems, []);
  });
}

async function smallWindowKeepsThePage() {
  await withMainWindow(
    fakeShell,
    async (page, problems) => {
      await page.getByRole("heading", { level: 1, name: "Dashboard" }).waitFor();
      const rail = await box(page.locator(".app-sidebar"));
      assert.ok(rail.height <= 64, `the sidebar takes ${rail.height} px of 600`);
      assert.ok((await pageWidth(page)) <= 800, "no sideways scrolling");
      // Every page is still reachable.
      await page.getByRole("navigation").getByRole("button", { name: "What's New", exact: true }).click();
      await page.getByRole("heading", { level: 1, name: "What's New" }).waitFor();
      assert.deepEqual(problems, []);
    },
    { width: 800, height: 600 },
  );
}

async function longTextsWrap() {
  await withMainWindow(fakeShell, async (page, problems) => {
    await page.getByRole("heading", { level: 1, name: "Dashboard" }).waitFor();
    const address = `https://www.example.com/watch?v=${"x".repeat(270)}`;
    await page.getByRole("textbox", { name: "URL video" }).fill(address);
    await page.getByRole("button", { name: "Generate" }).click();
    await page.getByRole("region", { name: "Antrean Dashboard" }).waitFor();
    const name = `${"panjang".repeat(43)}.mp4`;
    await page.evaluate((file) => window.__emit("drag-drop://drop", { paths: [`/v/${file}`] }), name);
    const notice = page.getByRole("status").filter({ hasText: "siap diproses" });
    await notice.waitFor();
    const close = await box(notice.getByRole("button", { name: "Tutup pemberitahuan" }));
    assert.ok(close.x + close.width <= 1280, `"Tutup" ends at ${close.x + close.width} px`);
    assert.ok((await pageWidth(page)) <= 1280, `the page is ${await pageWidth(page)} px wide`);
    assert.deepEqual(problems, []);
  });
}

async function scrollComesBackWhereItWas() {
  await withMainWindow(fakeShell, async (page, problems) => {
    await page.getByRole("heading", { level: 1, name: "Dashboard" }).waitFor();
    // Thirty finished cards make a tall dashboard.
    await page.evaluate(() => {
      const item = (i) => ({
        id: `queue-1-${i}-0`,
        label: `Video ${i}`,
        source: "local",
        value: `/v/${i}.mp4`,
        resumeKey: `k${i}`,
        status: "completed",
        progress: 100,
        options: {},
        origin: "dashboard",
      });
      window.localStorage.setItem("zedodavivir.queue", JSON.stringify(Array.from({ length: 30 }, (_, i) => item(i))));
      window.localStorage.setItem("zedodavivir.queue-view", JSON.stringify("grid"));
    });
    await page.reload();
    await page.getByRole("region", { name: "Antrean Dashboard" }).waitFor();
    const scrollY = () => page.evaluate(() => Math.round(window.scrollY));
    const go = (name) =>
      page.evaluate((label) => [...document.querySelectorAll("nav button")].find((b) => b.textContent.trim() === label).click(), name);
    await page.evaluate(() => window.scrollTo(0, 1200));
    await go("Riwayat");
    await page.getByRole("heading", { level: 1, name: "Riwayat" }).waitFor();
    assert.equal(await scrollY(), 0);
    await go("Dashboard");
    await page.getByRole("heading", { level: 1, name: "Dashboard" }).waitFor();
    await page.waitForFunction(() => Math.round(window.scrollY) === 1200);
    // A reload starts at the top: the offsets live for one page load.
    await page.evaluate(() => window.scrollTo(0, 900));
    await page.reload();
    await page.getByRole("region", { name: "Antrean Dashboard" }).waitFor();
    await page.waitForTimeout(500);
    assert.equal(await scrollY(), 0);
    assert.deepEqual(problems, []);
  });
}

run(async () => {
  await scrollComesBackWhereItWas();
  await railClosesWhenThePointerLeaves();
  await smallWindowKeepsThePage();
  await longTextsWrap();
  console.log("browser test passed: rail, small window and long texts in Chromium");
});
