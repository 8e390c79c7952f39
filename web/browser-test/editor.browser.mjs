// Browser tests of the Edit Workspace in Chromium: trimming by dragging a handle and by typing,
// undo and redo, closing with unsaved changes ("Simpan draft"), dragging a crop keyframe's marker
// on the timeline (with undo), and the time of one playhead
// move with its redraw on a 60-minute source with 2,000 analysis samples (median of 100 moves,
// printed; it must stay under one frame, 16 ms); and the header, timeline and inspector inside the
// window at the sizes it opens at on small screens.
import assert from "node:assert/strict";
import { run, withMainWindow } from "./chromium.mjs";

const EDITOR_ID = "3f2504e0-4f89-41d3-9a0c-0305e82c3301";

function fakeEditorShell(hostCommands) {
  const id = "3f2504e0-4f89-41d3-9a0c-0305e82c3301";
  const callbacks = new Map();
  const listeners = [];
  const calls = [];
  let next = 1;
  // A 60-minute source: 2,000 samples with speakers and scene cuts, 20 peaks per second.
  const duration = 3600;
  const samples = Array.from({ length: 2000 }, (_, i) => ({
    time: Math.round(i * 1.8 * 1000) / 1000,
    active_speaker_id: i % 40 < 25 ? "1" : "2",
    scene_cut: i % 97 === 0,
    sample_interval: 1.8,
    faces: [{ id: "1", box: [0.3, 0.2, 0.2, 0.3] }],
  }));
  const peaks = new Uint8Array(duration * 20);
  for (let i = 0; i < peaks.length; i++) peaks[i] = (i * 37) % 256;
  let binary = "";
  for (const byte of peaks) binary += String.fromCharCode(byte);
  const context = {
    edit_cache_id: "a".repeat(24),
    source_path: "/videos/source.mp4",
    source_available: true,
    source_duration: duration,
    source_fps: 25,
    start: 100,
    end: 130,
    auto_start: 98,
    auto_end: 131,
    min_duration: 1,
    max_duration: 600,
    output_size: [1080, 1920],
    analysis_samples: samples,
    keyframes: Array.from({ length: 720 }, (_, i) => i * 5),
    keyframes_window: [0, duration],
    waveform_peaks: btoa(binary),
    waveform_peaks_rate: 20,
    waveform_available: true,
    version_history: [],
  };
  const answers = {
    clip_edit_context: () => ({ ...context, ...(window.__contextExtra ?? {}) }),
    clip_edit_assets: () => new Promise(() => {}),
    clip_edit_analysis_window: () => ({ samples: [] }),
    clip_effective_framing: () => ({ version: 1, start: 0, end: 0, fps: 25, frames: [] }),
    close_edit_workspace_window: () => null,
    "plugin:event|listen": ({ event, handler }) => {
      const eventId = next++;
      listeners.push({ event, handler, eventId });
      return eventId;
    },
    "plugin:event|unlisten": () => null,
    "plugin:event|emit": () => null,
    "plugin:window|close": () => null,
  };
  window.__calls = calls;
  window.__TARVONI_SHELL__ = {
    invoke: async (command, args = {}) => {
      calls.push({ command, args });
      const answer = answers[command];
      if (!answer || !(command.startsWith("plugin:") || hostCommands.includes(command))) throw `Command ${command} not found`;
      return answer(args);
    },
    transformCallback: (fn) => {
      const cb = next++;
      callbacks.set(cb, fn);
      return cb;
    },
    unregisterCallback: (cb) => callbacks.delete(cb),
    runCallback: (cb, value) => callbacks.get(cb)?.(value),
    localFileAddress: (path) => `http://127.0.0.1:9/${encodeURIComponent(path)}`,
    currentWindow: { label: `editor-${id.replace(/-/g, "")}` },
    isInsideShell: true,
  };
  if (!sessionStorage.getItem("launched")) {
    sessionStorage.setItem("launched", "1");
    window.localStorage.setItem(
      `zedodavivir.editor-launch:${id}`,
      JSON.stringify({
        editorId: id,
        kind: "clip",
        clip: { clip: 1, job_id: "job_1", job_label: "Podcast panjang", job_metadata_path: "/r/metadata.json", job_output_dir: "/r" },
        clipKeyValue: "job_1:1",
        renderOutputDir: "",
      }),
    );
  }
}

const field = (page, name) => page.getByRole("textbox", { name, exact: true });

async function trimUndoAndClose() {
  await withMainWindow(fakeEditorShell, async (page, problems) => {
    await page.getByRole("heading", { name: "Podcast panjang" }).waitFor();
    await field(page, "Start").waitFor();
    assert.equal(await field(page, "Start").inputValue(), "1:40.0");
    assert.equal(await field(page, "End").inputValue(), "2:10.0");
    // Typing at once: a change made before the load's own history recording still becomes a step.
    // Typing: minutes and seconds, committed with Enter.
    await field(page, "Start").fill("1:50");
    await field(page, "Start").press("Enter");
    assert.equal(await field(page, "Start").inputValue(), "1:50.0");
    assert.equal(await page.getByTestId("trim-length").textContent(), "0:20.0");
    assert.equal(await page.getByTestId("dirty").textContent(), "Ada perubahan belum dirender");
    // The history records 400 ms after the last change; a loaded machine may be later than that.
    await page.waitForTimeout(1200);

    // Dragging the end handle to the middle of the track (the whole 60 minutes are shown).
    const track = await page.locator(".ew-track").boundingBox();
    const handle = await page.getByRole("button", { name: "Handle akhir" }).boundingBox();
    await page.mouse.move(handle.x + handle.width / 2, handle.y + handle.height / 2);
    await page.mouse.down();
    await page.mouse.move(track.x + track.width / 2, track.y + 10, { steps: 4 });
    await page.mouse.up();
    // A loaded machine renders the drag's last move a moment after the release.
    let end = "";
    for (let attempt = 0; attempt < 20 && !/^(29|30|31):/.test(end); attempt++) {
      if (attempt > 0) await page.waitForTimeout(200);
      end = await field(page, "End").inputValue();
    }
    assert.match(end, /^(29|30|31):\d\d\.\d$/, `end after the drag: ${end}`);
    await page.waitForTimeout(1200);

    // Undo twice goes back to the typed start and then the opened range; redo comes forward.
    const undo = page.getByRole("button", { name: "Undo perubahan trim" });
    const redo = page.getByRole("button", { name: "Redo perubahan trim" });
    await undo.click();
    assert.equal(await field(page, "End").inputValue(), "2:10.0");
    assert.equal(await field(page, "Start").inputValue(), "1:50.0");
    await page.waitForTimeout(450);
    await page.keyboard.press("Control+z");
    assert.equal(await field(page, "Start").inputValue(), "1:40.0");
    assert.equal(await undo.isDisabled(), true);
    await page.waitForTimeout(450);
    await redo.click();
    await page.waitForTimeout(450);
    await page.keyboard.press("Control+Shift+z");
    assert.equal(await field(page, "End").inputValue(), end);

    // Keyboard: I sets the start at the playhead (it sits at the trim start after loading).
    await page.locator(".ew-timeline-viewport").click({ position: { x: 2, y: 30 } });
    await page.keyboard.press("l");
    // The shown time follows the seek a moment later on a loaded machine: I is pressed again (it
    // only sets the start where the playhead is) until the start and the shown time agree.
    let playhead = "";
    let start = "";
    for (let attempt = 0; attempt < 10 && (start === "" || start !== playhead); attempt++) {
      if (attempt > 0) await page.waitForTimeout(300);
      playhead = (await page.getByTestId("timecode").textContent()).split(" / ")[0];
      await page.keyboard.press("i");
      start = await field(page, "Start").inputValue();
    }
    assert.equal(start, playhead);

    // Closing with changes asks; "Simpan draft" keeps them and closes the window.
    await page.getByRole("button", { name: "Tutup Edit Workspace" }).click();
    const dialog = page.getByRole("alertdialog");
    await dialog.getByText("Ada perubahan edit yang belum dirender.").waitFor();
    await dialog.getByRole("button", { name: "Simpan draft" }).click();
    await page.waitForFunction(() => window.__calls.some((c) => c.command === "plugin:window|close"));
    const closed = await page.evaluate(() => window.__calls.map((c) => c.command).filter((c) => /close/.test(c)));
    assert.deepEqual(closed, ["close_edit_workspace_window", "plugin:window|close"]);
    const draft = await page.evaluate(() => JSON.parse(localStorage.getItem("zedodavivir.trim-draft.job_1:1")));
    assert.ok(draft.start > 1 && draft.start < 10, JSON.stringify(draft));
    assert.ok(Math.abs(draft.end - 60 * 30) < 80, JSON.stringify(draft));
    assert.equal(await page.evaluate((id) => localStorage.getItem(`zedodavivir.editor-launch:${id}`), EDITOR_ID), null);

    // The next editor of the clip starts from the draft.
    await page.evaluate((id) => {
      localStorage.setItem(
        `zedodavivir.editor-launch:${id}`,
        JSON.stringify({
          editorId: id,
          kind: "clip",
          clip: { clip: 1, job_id: "job_1", job_label: "Podcast panjang", job_metadata_path: "/r/metadata.json", job_output_dir: "/r" },
          clipKeyValue: "job_1:1",
          renderOutputDir: "",
        }),
      );
    }, EDITOR_ID);
    await page.reload();
    await field(page, "Start").waitFor();
    assert.equal(await field(page, "Start").inputValue(), start);
    assert.equal(await field(page, "End").inputValue(), end);
    assert.deepEqual(problems, []);
  });
}

/** The fake editor shell with members added to the clip's editing context. */
function editorShellWith(extra) {
  return new Function("hostCommands", `(${fakeEditorShell})(hostCommands); window.__contextExtra = ${JSON.stringify(extra)};`);
}

async function dragCropKeyframeWithUndo() {
  const keyframe = { id: "crop-1", time: 110, center_x: 0.5, center_y: 0.5, scale: 1.2, aspect: 0.5625, easing: "linear" };
  await withMainWindow(editorShellWith({ crop_keyframes: [keyframe] }), async (page, problems) => {
    const marker = page.locator(".ew-crop-keyframe");
    await marker.waitFor();
    assert.equal(await marker.getAttribute("title"), "Crop keyframe 1:50.0 · linear");
    await page.waitForTimeout(1200);
    // The trim fills the view, so the marker sits well apart from the handles.
    await page.getByRole("button", { name: "Rentang trim", exact: true }).click();
    const track = await page.locator(".ew-track").boundingBox();
    const box = await marker.boundingBox();
    const xOf = (t) => track.x + (t / 3600) * track.width;
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    await page.mouse.move(xOf(118), box.y + box.height / 2, { steps: 3 });
    await page.mouse.move(xOf(121), box.y + box.height / 2, { steps: 3 });
    await page.mouse.up();
    const title = await marker.getAttribute("title");
    const moved = /^Crop keyframe 2:(\d\d\.\d) · linear$/.exec(title);
    assert.ok(moved && Math.abs(Number(moved[1]) - 1) < 0.5, title);
    // The playhead went with it; the keyframe's framing stayed.
    assert.equal((await page.getByTestId("timecode").textContent()).split(" / ")[0], `2:${moved[1]}`);
    assert.equal(await page.locator(".ew-crop-keyframe").count(), 1);
    assert.equal(await page.getByTestId("dirty").textContent(), "Ada perubahan belum dirender");
    await page.waitForTimeout(1200);

    // One undo step puts it back.
    await page.getByRole("button", { name: "Undo perubahan trim" }).click();
    assert.equal(await marker.getAttribute("title"), "Crop keyframe 1:50.0 · linear");
    assert.equal(await page.getByTestId("dirty").textContent(), "Tidak ada perubahan");
    // A plain click on the marker seeks to it.
    await marker.click();
    assert.equal((await page.getByTestId("timecode").textContent()).split(" / ")[0], "1:50.0");
    assert.deepEqual(problems, []);
  });
}

async function playheadMoveStaysUnderOneFrame() {
  await withMainWindow(
    fakeEditorShell,
    async (page, problems) => {
      await page.getByTestId("waveform").waitFor();
      await page.waitForTimeout(300);
      const times = await page.evaluate(async () => {
        const playhead = () => document.querySelector("[data-testid=playhead]");
        const took = [];
        for (let i = 0; i < 100; i++) {
          const before = playhead().style.left;
          const began = performance.now();
          window.dispatchEvent(new KeyboardEvent("keydown", { key: i % 4 < 2 ? "l" : "j", bubbles: true }));
          // React renders the update in a microtask queued by the event; ours runs after it.
          await new Promise((resolve) => queueMicrotask(resolve));
          // Reading the box forces style and layout of the moved playhead.
          playhead().getBoundingClientRect();
          took.push(performance.now() - began);
          if (playhead().style.left === before) throw new Error(`move ${i} did not move the playhead`);
          await new Promise((resolve) => requestAnimationFrame(() => resolve()));
        }
        return took;
      });
      const sorted = [...times].sort((a, b) => a - b);
      const median = (sorted[49] + sorted[50]) / 2;
      console.log(
        `playhead move with redraw, 60-minute source, 2,000 samples: median ${median.toFixed(2)} ms, p90 ${sorted[89].toFixed(2)} ms, max ${sorted[99].toFixed(2)} ms`,
      );
      assert.ok(median < 16, `median ${median} ms`);
      assert.deepEqual(problems, []);
    },
    { width: 1600, height: 1000 },
  );
}

// The editor window as the program opens it on small screens (its page at the size of the window's
// content on a 1024 x 700 and on a 1366 x 768 screen): "Render Ulang", the timeline and the
// inspector lie inside the window, and nothing of the page is wider than it.
async function fitsSmallWindows() {
  for (const viewport of [
    { width: 1000, height: 630 },
    { width: 1342, height: 698 },
  ]) {
    await withMainWindow(
      fakeEditorShell,
      async (page, problems) => {
        await field(page, "Start").waitFor();
        if (process.env.TARVONI_SCREENSHOT_DIR) {
          await page.screenshot({ path: `${process.env.TARVONI_SCREENSHOT_DIR}/editor-${viewport.width}x${viewport.height}.png` });
        }
        const boxes = await page.evaluate(() => {
          const shown = (el) => {
            if (!el) return null;
            const b = el.getBoundingClientRect();
            return {
              inside: b.left >= 0 && b.top >= 0 && b.right <= innerWidth + 0.5 && b.bottom <= innerHeight + 0.5,
              box: [b.left, b.top, b.width, b.height].map(Math.round),
            };
          };
          const render = [...document.querySelectorAll(".ew-header button")].find((b) => b.textContent.trim() === "Render Ulang");
          return {
            render: shown(render),
            close: shown(document.querySelector(".ew-header [aria-label='Tutup Edit Workspace']")),
            timeline: shown(document.querySelector(".ew-timeline-viewport")),
            inspector: shown(document.querySelector(".ew-inspector")),
            endField: shown([...document.querySelectorAll(".ew-field")].find((f) => f.textContent.startsWith("End"))),
            width: document.documentElement.scrollWidth,
          };
        });
        const where = `${viewport.width}x${viewport.height}: ${JSON.stringify(boxes)}`;
        for (const part of ["render", "close", "timeline", "inspector", "endField"]) assert.ok(boxes[part]?.inside, `${part} at ${where}`);
        assert.ok(boxes.width <= viewport.width, where);
        assert.deepEqual(problems, []);
      },
      viewport,
    );
  }
}

run(async () => {
  await trimUndoAndClose();
  await dragCropKeyframeWithUndo();
  await playheadMoveStaysUnderOneFrame();
  await fitsSmallWindows();
  console.log("browser test passed: Edit Workspace trim, undo, close, crop keyframe drag, playhead timing and small windows in Chromium");
});
