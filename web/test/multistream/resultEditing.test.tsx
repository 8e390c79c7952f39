// Editing a multi-stream result against a fake host: which editor a result opens in, the result
// dialog in an Edit Workspace window sending each edit as its decision event (and the main
// window's results store applying it), the page opening the window or its in-window stand-in,
// and a finished edit render of a result's clip updating the result.
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { AppRoot } from "../../app/AppRoot";
import { installFakeHost, Refusal, type Answer, type FakeHost } from "../fakeHost";
import { STORAGE_KEYS, editorIdKey, editorLaunchKey } from "../../common/storage";
import { EditorRoot } from "../../editor/EditorRoot";
import { listenForDecisions } from "../../common/editorLaunch";
import { resetEditRenderRuntime } from "../../common/editRender/editRenderRuntime";
import { resetDashboardRuntime } from "../../common/queue/dashboardRuntime";
import { resetMultistreamStore } from "../../multistream/multistreamStore";
import { hookQueue } from "../../multistream/hookQueueStore";
import { resultDecisionHandlers } from "../../multistream/results/resultDecisions";
import { ResultsStore, resetResultsStore, resultsStore } from "../../multistream/results/resultsStore";
import { resultEditorLaunch } from "../../multistream/results/openResultEditor";
import type { MergeProject, MultiStreamResult } from "../../multistream/results/resultRecords";

const ID = "7c9e6679-7425-40de-944b-e07fc1f90ae7";
const LABEL = `editor-${ID.replace(/-/g, "")}`;

const rec = (id: string, fields: Partial<MultiStreamResult> = {}): MultiStreamResult => ({
  id,
  type: "highlight",
  title: `Klip ${id}`,
  path: `/v/${id}.mp4`,
  created_at: "2026-12-14T20:00:00.000Z",
  duration: 12,
  stream_title: "Grup Uji",
  quality: { status: "pass", score: 88, reasons: [] },
  ...fields,
});

const project: MergeProject = {
  schema_version: 1,
  transition: "cut",
  audio_normalize: true,
  segments: [
    {
      id: "a",
      title: "A",
      path: "/v/a.mp4",
      start: 0,
      end: 6,
      layout: "fit",
      crop_zoom: 1,
      crop_pan_x: 0,
      crop_pan_y: 0,
      audio_gain_db: 0,
      transition: "cut",
    },
    {
      id: "b",
      title: "B",
      path: "/v/b.mp4",
      start: 0,
      end: 6,
      layout: "fit",
      crop_zoom: 1,
      crop_pan_x: 0,
      crop_pan_y: 0,
      audio_gain_db: 0,
      transition: "cut",
    },
  ],
};

async function settle(): Promise<void> {
  for (let i = 0; i < 8; i++) await act(async () => {});
}

beforeEach(() => {
  window.localStorage.clear();
  resetDashboardRuntime();
  resetMultistreamStore();
  resetResultsStore();
  resetEditRenderRuntime();
  hookQueue.reset();
});
afterEach(() => {
  resetResultsStore();
  resetEditRenderRuntime();
});

describe("which editor a result opens in", () => {
  it.each([
    ["one clip of a result folder", { metadata_path: "/v/job/metadata.json", clip_index: 3 }, "clip"],
    ["a clip number without a metadata path", { clip_index: 3 }, "multistream"],
    ["a metadata path without a clip number", { metadata_path: "/v/job/metadata.json" }, "multistream"],
    ["a merge project, even with both", { metadata_path: "/v/job/metadata.json", clip_index: 3, project }, "multistream"],
    ["neither", {}, "multistream"],
  ] as const)("%s", (_name, fields, kind) => {
    const launch = resultEditorLaunch(rec("hook-a", fields), "/render");
    expect(launch.kind).toBe(kind);
    if (launch.kind === "multistream") {
      expect(launch.result).toEqual(rec("hook-a", fields));
      expect(window.localStorage.getItem(editorIdKey("multistream", "hook-a"))).toBe(launch.editorId);
    }
  });

  it("makes the clip record of a result that is one clip, with its folder as the render folder", () => {
    const result = rec("hook-a", {
      metadata_path: "/v/job/metadata.json",
      clip_index: 3,
      start: 40,
      end: 52,
      text: "Halo",
      moment_id: "m1",
      score: 77,
      trim_start: 1,
    });
    const launch = resultEditorLaunch(result, "/render");
    expect(launch).toEqual({
      editorId: window.localStorage.getItem(editorIdKey("clip", "multistream:hook-a:3")),
      kind: "clip",
      clipKeyValue: "multistream:hook-a:3",
      renderOutputDir: "/v/job",
      clip: {
        clip: 3,
        total_clips: 1,
        stage: "completed",
        progress: 100,
        message: "Ready",
        path: "/v/hook-a.mp4",
        duration: 12,
        start: 40,
        end: 52,
        text: "Halo",
        moment_id: "m1",
        score: 77,
        job_id: "multistream:hook-a",
        job_label: "Klip hook-a",
        job_metadata_path: "/v/job/metadata.json",
        job_output_dir: "/v/job",
      },
    });
    // Opened again: the same editor window.
    expect(resultEditorLaunch(result, "/render").editorId).toBe(launch.editorId);
    // A metadata file named without a folder: the main window's render folder.
    expect(resultEditorLaunch(rec("hook-b", { metadata_path: "metadata.json", clip_index: 1 }), "/render")).toMatchObject({
      renderOutputDir: "/render",
    });
  });
});

describe("the result dialog in an Edit Workspace window", () => {
  function openWindow(result: MultiStreamResult, answers: Record<string, Answer> = {}): FakeHost {
    const host = installFakeHost({ label: LABEL, answers: { close_edit_workspace_window: null, ...answers } });
    window.localStorage.setItem(editorLaunchKey(ID), JSON.stringify({ editorId: ID, kind: "multistream", result }));
    render(<EditorRoot editorId={ID} />);
    return host;
  }
  const sent = (host: FakeHost) =>
    host.callsOf("plugin:event|emit").filter((call) => String(call.event).startsWith("edit-workspace-multistream"));
  const field = (label: string) => screen.getByLabelText(label) as HTMLInputElement;
  const closed = (host: FakeHost) =>
    host.callsOf("close_edit_workspace_window").length === 1 && host.callsOf("plugin:window|close").length === 1;

  it("sends trims, settings and the subtitle with their fields, shows them at once, and the main window applies them", async () => {
    const main = new ResultsStore({ invoke: async () => ({ path: "/v/hook-a-sub.mp4", start: 40, end: 52, duration: 12 }) });
    const result = rec("hook-a", { metadata_path: "/v/job/metadata.json", clip_index: 2, start: 40, end: 52, text: "Lama", project });
    main.addNew([result]);
    resetResultsStore(main);
    const host = openWindow(result);
    const stop = listenForDecisions(resultDecisionHandlers());
    await settle();

    fireEvent.change(field("Trim akhir (dtk)"), { target: { value: "2.04" } });
    await settle();
    expect(sent(host).at(-1)).toEqual({
      event: "edit-workspace-multistream-trim",
      payload: { editor_id: ID, result_id: "hook-a", field: "end", seconds: 2.04 },
    });
    expect(field("Trim akhir (dtk)").value).toBe("2");
    expect(screen.getByText("Durasi hasil").textContent).toContain("0:10");
    expect(resultsStore().record("hook-a")?.trim_end).toBe(2);

    const patched = { ...project, segments: [{ ...project.segments[0], layout: "fill" as const }, project.segments[1]] };
    fireEvent.change(screen.getAllByLabelText("Layout")[0], { target: { value: "fill" } });
    await settle();
    expect(sent(host).at(-1)).toEqual({
      event: "edit-workspace-multistream-settings",
      payload: { editor_id: ID, result_id: "hook-a", patch: { project: patched } },
    });
    // The shown copy took the patch: the fill source offers its zoom.
    expect(screen.getAllByLabelText("Zoom")).toHaveLength(1);
    expect(resultsStore().record("hook-a")?.project).toEqual(patched);

    const subtitle = screen.getByLabelText("Edit subtitle");
    fireEvent.change(subtitle, { target: { value: "  Baru  " } });
    fireEvent.blur(subtitle);
    await settle();
    const last = sent(host).at(-1)!;
    expect(last.event).toBe("edit-workspace-multistream-subtitle");
    expect(last.payload).toMatchObject({ editor_id: ID, text: "Baru", result: { id: "hook-a", text: "Baru" } });
    expect(resultsStore().record("hook-a")).toMatchObject({ text: "Baru", path: "/v/hook-a-sub.mp4" });
    expect(closed(host)).toBe(false);
    stop();
  });

  it("sends a split at the playhead with `at_seconds` and closes; the main window splits there", async () => {
    const main = new ResultsStore({ invoke: async () => ({ status: "pass", score: 90, reasons: [] }), uuid: () => "u2" });
    main.addNew([rec("hook-a")]);
    resetResultsStore(main);
    const host = openWindow(rec("hook-a"));
    const stop = listenForDecisions(resultDecisionHandlers());
    await settle();
    const video = document.querySelector("video")!;
    Object.defineProperty(video, "currentTime", { configurable: true, get: () => 4.26, set: () => {} });
    fireEvent.timeUpdate(video);
    fireEvent.click(screen.getByRole("button", { name: "Pisah di playhead (0:04)" }));
    await settle();
    expect(sent(host)).toEqual([
      { event: "edit-workspace-multistream-split", payload: { editor_id: ID, result_id: "hook-a", at_seconds: 4.26 } },
    ]);
    expect(closed(host)).toBe(true);
    expect(window.localStorage.getItem(editorLaunchKey(ID))).toBeNull();
    expect(
      resultsStore()
        .snapshot()
        .list.map((record) => [record.id, record.trim_start ?? 0, record.trim_end ?? 0]),
    ).toEqual([
      ["hook-a", 0, 7.7],
      ["segment-u2", 4.3, 0],
    ]);
    stop();
  });

  it("shows the record a later refresh brings", async () => {
    const host = openWindow(rec("hook-a"));
    await settle();
    fireEvent.change(field("Trim akhir (dtk)"), { target: { value: "1" } });
    // The same record again (the second refresh) keeps the shown edit; a changed one replaces it.
    act(() => host.emit("edit-workspace-refresh", { editor_id: ID, launch: { editorId: ID, kind: "multistream", result: rec("hook-a") } }));
    expect(field("Trim akhir (dtk)").value).toBe("1");
    act(() =>
      host.emit("edit-workspace-refresh", {
        editor_id: ID,
        launch: { editorId: ID, kind: "multistream", result: rec("hook-a", { trim_end: 4 }) },
      }),
    );
    expect(field("Trim akhir (dtk)").value).toBe("4");
  });

  it("sends a project re-render with the project and closes", async () => {
    const host = openWindow(rec("merged-1", { type: "merged", project }));
    await settle();
    fireEvent.click(screen.getByRole("button", { name: "Render Ulang Project" }));
    await settle();
    expect(sent(host)).toEqual([
      {
        event: "edit-workspace-multistream-render-project",
        payload: { editor_id: ID, result: rec("merged-1", { type: "merged", project }) },
      },
    ]);
    expect(closed(host)).toBe(true);
  });

  it("keeps a failed send for Coba Lagi, and closes without sending on request", async () => {
    let refuse = true;
    const host = openWindow(rec("hook-a"), {
      "plugin:event|emit": (args) =>
        refuse ? new Refusal("event listener gone: webview") : (host.emit(String(args.event), args.payload, LABEL), null),
    });
    await settle();
    fireEvent.change(field("Offset / trim awal (dtk)"), { target: { value: "1.5" } });
    await settle();
    const alert = screen.getByRole("alert");
    expect(alert.textContent).toContain("Perubahan trim Multi Stream gagal terkirim");
    expect(alert.textContent).toContain("Jendela aplikasi utama tidak menerima permintaan.");
    refuse = false;
    fireEvent.click(within(alert).getByRole("button", { name: "Coba Lagi" }));
    await settle();
    expect(screen.queryByRole("alert")).toBeNull();
    expect(sent(host).map((call) => call.payload)).toEqual([
      { editor_id: ID, result_id: "hook-a", field: "start", seconds: 1.5 },
      { editor_id: ID, result_id: "hook-a", field: "start", seconds: 1.5 },
    ]);

    refuse = true;
    fireEvent.change(screen.getAllByLabelText("Layout")[0], { target: { value: "fill" } });
    await settle();
    expect(screen.getByRole("alert").textContent).toContain("Perubahan pengaturan Multi Stream gagal terkirim");
    fireEvent.click(screen.getByRole("button", { name: "Tutup tanpa mengirim" }));
    await settle();
    expect(closed(host)).toBe(true);
  });
});

describe("the results page's Edit", () => {
  function startHost(answers: Record<string, Answer> = {}): FakeHost {
    return installFakeHost({
      answers: {
        check_dependencies: {
          worker: true,
          ffmpeg: true,
          ffprobe: true,
          speech_model: true,
          writable_directories: true,
          development_mode: false,
        },
        get_output_directories: { download_dir: "/v/Downloads", render_dir: "/v" },
        cleanup_cache: 0,
        shutdown_multistream: null,
        "plugin:app|version": "2.0.3",
        "plugin:deep-link|get_current": null,
        multistream_hook_queue_snapshot: { seq: 1, paused: false, concurrency: 2, has_settings: true, budget: null, items: [] },
        multistream_hook_queue_set_settings: null,
        get_multistream_runtime: { running: false, detection: { paused_all: false, paused_streams: [] } },
        assess_multistream_clip: { status: "pass", score: 93, reasons: [] },
        clip_edit_context: { source_available: false, start: 40, end: 52 },
        ...answers,
      },
    });
  }
  async function openResults(list: MultiStreamResult[]): Promise<void> {
    window.localStorage.setItem(STORAGE_KEYS.multistreamResults, JSON.stringify(list));
    window.localStorage.setItem(STORAGE_KEYS.tutorialViewed, "true");
    render(<AppRoot initialLanguage="id" editorId="" />);
    await settle();
    fireEvent.click(within(screen.getByRole("navigation")).getByText("Hasil Multi-Stream"));
    await settle();
  }
  const edit = (id: string) =>
    fireEvent.click(within(document.querySelector(`[data-result-id="${id}"]`) as HTMLElement).getByRole("button", { name: "Edit" }));
  const clipResult = rec("hook-c", { metadata_path: "/v/job/metadata.json", clip_index: 3, start: 40, end: 52 });

  it("opens an editor window with the launch record of the result's kind", async () => {
    const host = startHost({ open_edit_workspace_window: null });
    await openResults([rec("hook-a"), clipResult]);
    edit("hook-a");
    await settle();
    edit("hook-c");
    await settle();
    const [first, second] = host.callsOf("open_edit_workspace_window").map((call) => String(call.editorId));
    expect(JSON.parse(window.localStorage.getItem(editorLaunchKey(first))!)).toMatchObject({
      kind: "multistream",
      result: { id: "hook-a" },
    });
    expect(JSON.parse(window.localStorage.getItem(editorLaunchKey(second))!)).toMatchObject({
      kind: "clip",
      clipKeyValue: "multistream:hook-c:3",
      clip: { job_id: "multistream:hook-c", job_metadata_path: "/v/job/metadata.json" },
    });
    const refreshed = host.callsOf("plugin:event|emit").filter((call) => call.event === "edit-workspace-refresh");
    // Each window is sent its record again 250 ms later: on a slow run that repeat may already be here.
    expect([...new Set(refreshed.map((call) => (call.payload as { editor_id: string }).editor_id))]).toEqual([first, second]);
    // No dialog inside the main window.
    expect(document.querySelector(".ms-result-dialog, .edit-workspace-dialog")).toBeNull();
  });

  it("shows the editor inside the main window when no window opens", async () => {
    startHost({ open_edit_workspace_window: new Refusal("Edit Workspace tidak dapat dibuka.") });
    await openResults([rec("hook-a"), clipResult]);
    edit("hook-a");
    await settle();
    const dialog = document.querySelector(".ms-result-dialog") as HTMLElement;
    expect(within(dialog).getByText("Klip hook-a")).toBeTruthy();
    fireEvent.change(within(dialog).getByLabelText("Trim akhir (dtk)"), { target: { value: "3" } });
    expect(resultsStore().record("hook-a")?.trim_end).toBe(3);
    fireEvent.click(within(dialog).getByRole("button", { name: "Tutup" }));
    expect(document.querySelector(".ms-result-dialog")).toBeNull();

    edit("hook-c");
    await settle();
    // The clip's Edit Workspace, as for a dashboard clip.
    expect(document.querySelector(".edit-workspace-dialog")).not.toBeNull();
    expect(screen.getByText("Sumber video tidak tersedia.")).toBeTruthy();
  });

  it("updates a result from the finished edit render of its clip", async () => {
    const host = startHost({
      adjust_clip_timing: { path: "/v/job/clip_03_v2.mp4", start: 41, end: 50.5, duration: 9.5, text: "Teks baru" },
    });
    await openResults([{ ...clipResult, trim_start: 1, trim_end: 2, text: "Teks lama" }]);
    act(() =>
      host.emit(
        "edit-workspace-submit",
        {
          editor_id: ID,
          clip_key: "multistream:hook-c:3",
          args: { metadataPath: "/v/job/metadata.json", clipIndex: 3, start: 41, end: 50.5, reset: false, forceRerender: false },
        },
        LABEL,
      ),
    );
    await settle();
    expect(host.callsOf("adjust_clip_timing")).toHaveLength(1);
    const record = resultsStore().record("hook-c")!;
    expect(record).toMatchObject({
      path: "/v/job/clip_03_v2.mp4",
      start: 41,
      end: 50.5,
      duration: 9.5,
      text: "Teks baru",
      metadata_path: "/v/job/metadata.json",
      clip_index: 3,
    });
    expect(record.trim_start).toBeUndefined();
    expect(record.trim_end).toBeUndefined();
    // The new file is checked again.
    expect(host.callsOf("assess_multistream_clip").at(-1)).toEqual({ path: "/v/job/clip_03_v2.mp4" });
    expect(record.quality?.status).toBe("pass");
    expect(document.body.textContent).toContain("Render ulang masuk antrean.");
    expect(document.querySelector('[data-result-id="hook-c"] [data-testid="edit-render-state"]')?.getAttribute("data-state")).toBe("done");
  });

  it("shows a failed edit render of a result's clip on its card and in the error line, with a retry", async () => {
    let fail = true;
    const host = startHost({
      adjust_clip_timing: () => (fail ? new Refusal("Encoder mogok.") : { path: "/v/job/clip_03_v3.mp4", duration: 8 }),
    });
    await openResults([clipResult]);
    act(() =>
      host.emit(
        "edit-workspace-submit",
        {
          editor_id: ID,
          clip_key: "multistream:hook-c:3",
          args: { metadataPath: "/v/job/metadata.json", clipIndex: 3, start: 41, end: 50.5, reset: false, forceRerender: false },
        },
        LABEL,
      ),
    );
    await settle();
    const cardOf = () => document.querySelector('[data-result-id="hook-c"]') as HTMLElement;
    expect(
      screen
        .getAllByRole("alert")
        .map((line) => line.textContent)
        .join(" "),
    ).toContain("Render Ulang hasil Multi-Stream gagal: Encoder mogok.");
    expect(cardOf().querySelector('[data-testid="edit-render-state"]')?.getAttribute("data-state")).toBe("failed");
    expect(resultsStore().record("hook-c")?.path).toBe("/v/hook-c.mp4");
    fail = false;
    fireEvent.click(within(cardOf()).getByRole("button", { name: "Coba Lagi" }));
    await settle();
    expect(resultsStore().record("hook-c")).toMatchObject({ path: "/v/job/clip_03_v3.mp4", duration: 8 });
  });
});
