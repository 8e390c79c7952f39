// Files dropped onto a window (over the X drag-and-drop protocol, as from a file manager) reach
// that window's page as "drag-drop://drop" with their local paths; the main window takes a
// dropped video as the dashboard's local source.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { pathToFileURL } from "node:url";
import { buildDropTool } from "./drop_tool.mjs";
import { openMainWindow, scaled, test, waitFor } from "./webdriver.mjs";

await test("files dropped on a window reach its page as drag-drop://drop", async (keep) => {
  const work = fs.mkdtempSync(path.join(process.env.TMPDIR || tmpdir(), "tarvoni-drop-e2e-"));
  try {
    const tool = buildDropTool(work);
    const video = path.join(work, "Rapat Tim ✓ #2.mp4");
    const notes = path.join(work, "catatan.txt");
    for (const file of [video, notes]) fs.writeFileSync(file, "x");

    const { driver } = await openMainWindow(keep, { afterSplash: true });
    const listening = await driver.inPage(`
      window.__drops = [];
      const handler = shell.transformCallback((event) => window.__drops.push(event.payload));
      return shell.invoke('plugin:event|listen', {event: 'drag-drop://drop', handler});`);
    assert.equal(listening.ok, true, JSON.stringify(listening));

    const pid = driver.programPid();
    assert.ok(pid, "the program's process");
    // A file manager's list: file URIs (percent-encoded), a comment, a web address.
    const list = [
      "# from the file manager",
      pathToFileURL(video).href,
      "https://example.com/not-a-file.mp4",
      pathToFileURL(notes).href,
      "",
    ].join("\r\n");
    const drop = await waitFor("the drop to be finished", () => {
      const run = spawnSync(tool, [String(pid), list], { encoding: "utf8", timeout: scaled(15000) });
      return run.status === 0 ? run : null;
    });
    assert.match(drop.stdout, /finished=1 success=1/);

    await waitFor("the page to hear the drop", async () => (await driver.execute("return window.__drops.length;")) === 1);
    assert.deepEqual(await driver.execute("return window.__drops;"), [{ paths: [video, notes] }]);

    // The interface takes the dropped video as the dashboard's local file.
    await waitFor("the dashboard to take the dropped video", () =>
      driver.execute("return document.body.textContent.includes('File siap diproses di perangkat ini.');"),
    );
    assert.equal(await driver.execute("return location.href;"), "tarvoni://localhost/index.html", "no navigation");
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
});
