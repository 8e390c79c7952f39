// The Edit Workspace plays a clip's source in every container the program accepts (AVI, MKV, MOV,
// WebM, MP4) in the real program, with the editor's default "Loop rentang" and "Preview hanya
// rentang trim": the clip starts 0.8 s into a source whose key frames are far apart (the AVI one
// also without its index), so a seek to the trim start may land before it, and playback must
// still go on instead of seeking for ever.
// e2e-time-limit: 300
import assert from "node:assert/strict";
import { finishedResult, historyEntry } from "./finished_result.mjs";
import { openClipEditor, openMainWindow, test, waitFor } from "./webdriver.mjs";

// Should a video fail, the lines before the failure say why: the program's local-file server names
// what it turned away, and the media engine its errors.
process.env.TARVONI_DEBUG_SCHEMES ??= "1";
process.env.GST_DEBUG ??= "webkit*:2,avidemux:2";
process.env.GST_DEBUG_NO_COLOR ??= "1";

const CONTAINERS = [".avi", ".mkv", ".mov", ".webm", ".mp4"];
const START = 0.8;

const entryOf = (extension) => {
  const title = `Wadah ${extension.slice(1).toUpperCase()}`;
  const { folder, metadata } = finishedResult(title, `wadah${extension}`, {
    start: START,
    keyFrameGap: 150,
    withoutIndex: extension === ".avi",
  });
  return historyEntry(`container-${extension.slice(1)}`, title, { folder, metadata });
};

async function openEditorOf(driver, main, entry) {
  await driver.switchTo(main);
  await driver.execute("[...document.querySelectorAll('nav button')].find((b) => b.textContent.includes('Riwayat')).click();");
  await waitFor(`the history card of ${entry.label}`, () =>
    driver.execute(
      "const card = [...document.querySelectorAll('.history-card')].find((c) => c.textContent.includes(arguments[0]) && [...c.querySelectorAll('button')].some((b) => b.textContent.trim() === 'Buka Hasil'));" +
        "if (!card) return false; [...card.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Buka Hasil').click(); return true;",
      [entry.label],
    ),
  );
  await waitFor(
    "the clip on the dashboard",
    () =>
      driver.execute(
        "const t = document.querySelector('.results-panel .clip-tile'); return !!t && document.querySelector('.results-panel').textContent.includes(arguments[0]);",
        [entry.label],
      ),
    { timeout: 20000 },
  );
  const { label } = await openClipEditor(driver);
  return label;
}

await test("the Edit Workspace plays a trimmed clip's source in every accepted container", async (keep) => {
  const entries = CONTAINERS.map(entryOf);
  const { driver, main } = await openMainWindow(keep, { afterSplash: true });
  await driver.execute(
    "localStorage.setItem('zedodavivir.history', JSON.stringify(arguments[0])); window.__e2eOldPage = true; location.reload();",
    [entries],
  );
  await waitFor("the reloaded page", () => driver.execute("return !window.__e2eOldPage && !!document.querySelector('nav');"));

  for (const entry of entries) {
    const label = await openEditorOf(driver, main, entry);
    // Play is pressed again whenever the video stands paused: a loaded machine's media engine
    // pauses on a stall by itself. The editor's toggles stay at their defaults. A network failure
    // the page loads the file again after is waited out; one that stays ends the wait with the
    // video's state (its error among it).
    const played = await waitFor(
      `${entry.label}: playback past the trim start`,
      () =>
        driver.execute(
          "const v = document.querySelector('[data-testid=source-video]'); if (!v) return null;" +
            "if (v.error) return null; v.muted = true;" +
            "if (v.paused) document.querySelector('.ew-play').click();" +
            "return !v.paused && v.currentTime > arguments[0] + 0.6 ? {time: v.currentTime, src: v.currentSrc} : null;",
          [START],
        ),
      { timeout: 30000, interval: 200 },
    ).catch(async (error) => {
      const state = await driver.execute(
        "const v = document.querySelector('[data-testid=source-video]');" +
          "return v && {paused: v.paused, time: v.currentTime, seeking: v.seeking, ready: v.readyState, network: v.networkState, ended: v.ended, error: v.error?.code, src: v.currentSrc, timecode: document.querySelector('[data-testid=timecode]')?.textContent};",
      );
      throw new Error(`${error.message}; the video: ${JSON.stringify(state)}`);
    });
    // Still going a moment later: not caught in a seek back to the trim start.
    const first = played.time;
    const later = await waitFor(
      `${entry.label}: playback going on`,
      () =>
        driver.execute(
          "const v = document.querySelector('[data-testid=source-video]'); if (v.paused) document.querySelector('.ew-play').click();" +
            "return !v.paused && v.currentTime > arguments[0] + 0.3 ? v.currentTime : null;",
          [first],
        ),
      { timeout: 15000, interval: 200 },
    );
    assert.ok(later > first, `${entry.label}: ${first} then ${later}`);
    await driver.switchTo(main);
    const closed = await driver.inPage(
      "return shell.invoke('close_edit_workspace_window', {editorId: args[0]});",
      label.slice("editor-".length),
    );
    assert.equal(closed.ok, true, JSON.stringify(closed));
    await waitFor("the editor window to close", async () => {
      const labels = await driver.inPage("return await shell.invoke('plugin:window|get_all_windows');");
      return labels.ok && !labels.value.some((l) => l.startsWith("editor-"));
    });
  }
});
