// The "Klip final" panel fed by worker events: tiles with thumbnails and playback from the
// local-file origin, the controls whose host command is missing, the rejection's confirmation,
// and "Edit Video" opening an editor window (or, when none opens, the in-window editor).
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { installFakeHost, Refusal, type Answer } from "../fakeHost";
import { LanguageProvider } from "../../common/language";
import { ModalLayerProvider } from "../../common/modal";
import { editorLaunchKey } from "../../common/storage";
import { ShellContext } from "../../common/shellContext";
import { stubShell } from "../dashboard/shellStub";
import { dashboardStore, resetDashboardRuntime } from "../../common/queue/dashboardRuntime";
import { bindResults, resetResultsRuntime } from "../../common/results/resultsRuntime";
import { editRenderQueue, resetEditRenderRuntime } from "../../common/editRender/editRenderRuntime";
import { ResultsPanel } from "../../results/ResultsPanel";
import type { PendingCommandName } from "../../host/commands";
import type { ConfirmQuestion } from "../../common/results/resultsPanelState";

const address = (path: string) => `http://localfile.localhost/${encodeURIComponent(path)}`;

function setup(answers: Record<string, Answer> = {}, landed: PendingCommandName[] = [], confirmAnswer = true) {
  resetDashboardRuntime();
  resetResultsRuntime();
  const host = installFakeHost({ answers, landed });
  const questions: ConfirmQuestion[] = [];
  const errors: (string | null)[] = [];
  bindResults({
    showNotice: () => {},
    showError: (text) => errors.push(text),
    confirm: async (question) => {
      questions.push(question);
      return confirmAnswer;
    },
    recordCorrection: () => {},
    showDashboard: () => {},
  });
  const shell = stubShell({ sourceKind: "url", addresses: "", localFile: "", probeGeneration: 0 }, () => {});
  render(
    <LanguageProvider language="id" setLanguage={() => {}}>
      <ModalLayerProvider>
        <ShellContext.Provider value={shell}>
          <ResultsPanel />
        </ShellContext.Provider>
      </ModalLayerProvider>
    </LanguageProvider>,
  );
  const clipReady = (clip: number, job = "job_1") =>
    act(() =>
      dashboardStore().handleWorkerEvent({
        type: "clip_ready",
        job_id: job,
        clip,
        total_clips: 2,
        path: `/out/r/clip_0${clip}.mp4`,
        thumbnail_path: `/out/r/clip_0${clip}.jpg`,
        start: 10 * clip,
        end: 10 * clip + 5,
        duration: 5,
      }),
    );
  const metadataReady = () =>
    act(() => dashboardStore().handleWorkerEvent({ type: "metadata_ready", job_id: "job_1", metadata_path: "/out/r/metadata.json" }));
  act(() =>
    dashboardStore().handleWorkerEvent({ type: "job_progress", job_id: "job_1", stage: "rendering", progress: 50, title: "Rapat" }),
  );
  const tile = (n: number) => within(document.querySelectorAll(".clip-tile")[n] as HTMLElement);
  return { host, questions, errors, clipReady, metadataReady, tile };
}

beforeEach(() => {
  resetDashboardRuntime();
  resetResultsRuntime();
});
afterEach(() => {
  resetDashboardRuntime();
  resetResultsRuntime();
  resetEditRenderRuntime();
});

describe("the results panel", () => {
  it("starts empty, then shows finished clips with their thumbnails and plays one from the local-file origin", () => {
    const t = setup();
    expect(screen.getByText("Belum ada hasil")).toBeTruthy();
    t.clipReady(1);
    t.clipReady(2);
    expect(document.querySelectorAll(".clip-tile")).toHaveLength(2);
    expect(t.tile(0).getByText("0:10 - 0:15")).toBeTruthy();
    expect(document.querySelector<HTMLImageElement>(".clip-thumbnail")!.getAttribute("src")).toBe(address("/out/r/clip_01.jpg"));
    expect(t.tile(0).getByText("Belum ditinjau")).toBeTruthy();

    fireEvent.click(t.tile(0).getByRole("button", { name: "Putar klip" }));
    const video = document.querySelector<HTMLVideoElement>("video.clip-video")!;
    expect(video.getAttribute("src")).toBe(address("/out/r/clip_01.mp4"));
    // A click on the video's own controls (pause, seek) keeps the video.
    fireEvent.click(video);
    fireEvent.pause(video);
    expect(document.querySelector("video.clip-video")).toBe(video);
    fireEvent.click(t.tile(0).getByRole("button", { name: "Tutup video" }));
    expect(document.querySelector("video.clip-video")).toBeNull();
    expect(t.tile(0).getByRole("button", { name: "Putar klip" })).toBeTruthy();
  });

  it("keeps each job's clips apart under its name and opens a clip's details right under its tile", () => {
    const t = setup();
    const sourceReady = (job: string, title: string) =>
      act(() => dashboardStore().handleWorkerEvent({ type: "source_ready", job_id: job, source_path: `/v/${job}.mp4`, title }));
    t.clipReady(1);
    t.clipReady(2);
    sourceReady("job_1", "Rapat");
    t.clipReady(1, "job_2");
    sourceReady("job_2", "Wawancara");
    const groups = [...document.querySelectorAll(".results-job")];
    expect(groups.map((group) => group.querySelector(".results-job-title")?.textContent)).toEqual(["Rapat", "Wawancara"]);
    expect(groups.map((group) => [...group.querySelectorAll(".clip-number")].map((n) => n.textContent))).toEqual([["01", "02"], ["01"]]);

    fireEvent.click(t.tile(0).getByRole("button", { name: /Detail/ }));
    const details = document.querySelector(".clip-details")!;
    // Next to the first tile of the first job, not after the last tile of the whole panel.
    expect(details.previousElementSibling).toBe(document.querySelectorAll(".clip-tile")[0]);
    expect(groups[0]!.contains(details)).toBe(true);
  });

  it('offers review and permanent delete, and "Hapus" only takes the card off the panel', () => {
    const t = setup();
    t.clipReady(1);
    t.metadataReady();
    expect(t.tile(0).getByRole("button", { name: "Sudah Ditinjau" })).toHaveProperty("disabled", false);
    fireEvent.click(t.tile(0).getByRole("button", { name: "Hapus ▾" }));
    expect(t.tile(0).getByRole("menuitem", { name: "Hapus Permanen" })).toHaveProperty("disabled", false);
    fireEvent.click(t.tile(0).getByRole("menuitem", { name: "Hapus" }));
    expect(document.querySelectorAll(".clip-tile")).toHaveLength(0);
    expect(t.host.calls.filter((c) => !c.command.startsWith("plugin:"))).toEqual([]);
  });

  it("deletes a clip permanently only after the confirmation", async () => {
    const t = setup({ update_clip_review: () => ({ review_status: "rejected", path: null }) });
    t.clipReady(1);
    t.metadataReady();
    fireEvent.click(t.tile(0).getByRole("button", { name: "Hapus ▾" }));
    fireEvent.click(t.tile(0).getByRole("menuitem", { name: "Hapus Permanen" }));
    await act(async () => {});
    expect(t.questions.map((q) => q.title)).toEqual(["Hapus Clip 1 dari hasil? Tindakan ini tidak dapat dibatalkan."]);
    expect(t.host.callsOf("update_clip_review")).toEqual([{ metadataPath: "/out/r/metadata.json", clipIndex: 1, status: "rejected" }]);
    expect(t.tile(0).getByText("Ditolak")).toBeTruthy();
  });

  it("opens the clip in an editor window: the launch record is stored, the window opened, the refresh sent", async () => {
    const t = setup({ open_edit_workspace_window: null });
    t.clipReady(2);
    t.metadataReady();
    fireEvent.click(t.tile(0).getByRole("button", { name: "Edit ▾" }));
    fireEvent.click(t.tile(0).getByRole("menuitem", { name: "Edit Video" }));
    await act(async () => {});
    const [{ editorId }] = t.host.callsOf("open_edit_workspace_window") as { editorId: string }[];
    const launch = JSON.parse(window.localStorage.getItem(editorLaunchKey(editorId))!);
    expect(launch).toMatchObject({
      editorId,
      kind: "clip",
      clipKeyValue: "job_1:2",
      renderOutputDir: "",
      clip: { clip: 2, path: "/out/r/clip_02.mp4" },
    });
    expect(t.host.callsOf("plugin:event|emit")[0]).toEqual({ event: "edit-workspace-refresh", payload: { editor_id: editorId, launch } });
  });

  it("shows the clip in the main window when no editor window can be opened", async () => {
    const t = setup({ open_edit_workspace_window: () => new Refusal("Edit Workspace tidak dapat dibuka: x") });
    t.clipReady(2);
    t.metadataReady();
    fireEvent.click(t.tile(0).getByRole("button", { name: "Edit ▾" }));
    fireEvent.click(t.tile(0).getByRole("menuitem", { name: "Edit Video" }));
    await act(async () => {});
    const dialog = within(screen.getAllByRole("dialog")[0]!);
    // The clip's Edit Workspace, inside the main window (this host has no context for it).
    expect(dialog.getByText("Tidak dapat membuka editor.")).toBeTruthy();
    expect(t.errors).toEqual([]);
    fireEvent.click(dialog.getByRole("button", { name: "Tutup" }));
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(Object.keys(window.localStorage).filter((key) => key.startsWith("zedodavivir.editor-launch:"))).toEqual([]);
  });

  it("offers Edit CapCut only when the host finds CapCut's draft folder, asking each time the menu opens", async () => {
    let drafts = false;
    const t = setup({ has_capcut_draft_folder: () => drafts, open_clip_in_capcut: { success: true } });
    t.clipReady(2);
    t.metadataReady();
    const edit = () => t.tile(0).getByRole("button", { name: "Edit ▾" });
    fireEvent.click(edit());
    await act(async () => {});
    expect(t.tile(0).queryByRole("menuitem", { name: "Edit CapCut" })).toBeNull();
    expect(t.tile(0).getByRole("menuitem", { name: "Edit Video" })).toBeTruthy();

    fireEvent.click(edit()); // closed
    drafts = true;
    fireEvent.click(edit());
    await act(async () => {});
    fireEvent.click(t.tile(0).getByRole("menuitem", { name: "Edit CapCut" }));
    await act(async () => {});
    expect(t.host.callsOf("has_capcut_draft_folder")).toHaveLength(2);
    expect(t.host.callsOf("open_clip_in_capcut")).toEqual([{ metadataPath: "/out/r/metadata.json", clipIndex: 2 }]);
  });

  it("loads a playing clip's re-rendered file at once, playing on unless the user paused it", async () => {
    // The worker rewrites the clip in place: same path, a new "updated_at".
    let renders = 0;
    const t = setup({
      adjust_clip_timing: () => ({
        path: "/out/r/clip_01.mp4",
        thumbnail_path: "/out/r/clip_01.jpg",
        start: 11,
        end: 14,
        updated_at: `2026-12-16T15:2${++renders}:00Z`,
      }),
    });
    // The engine may hold back autoplay (a page not in front): the tile asks the new element to play.
    const play = vi.spyOn(HTMLMediaElement.prototype, "play").mockImplementation(() => Promise.resolve());
    t.clipReady(1);
    fireEvent.click(t.tile(0).getByRole("button", { name: "Putar klip" }));
    const before = document.querySelector<HTMLVideoElement>("video.clip-video")!;
    expect(before.autoplay).toBe(true);

    const rerender = async () => {
      act(() => editRenderQueue().enqueue("job_1:1", { metadataPath: "/out/r/metadata.json", clipIndex: 1, start: 11, end: 14 }));
      await act(() => new Promise((resolve) => setTimeout(resolve, 20)));
      return document.querySelector<HTMLVideoElement>("video.clip-video")!;
    };
    const first = await rerender();
    expect(first.getAttribute("src")).not.toBe(before.getAttribute("src"));
    expect(first.getAttribute("src")!.startsWith(address("/out/r/clip_01.mp4"))).toBe(true);
    expect(first.autoplay).toBe(true);
    play.mockClear();
    fireEvent.loadedData(first);
    expect(play.mock.contexts).toEqual([first]);

    fireEvent.pause(first);
    const second = await rerender();
    expect(second.getAttribute("src")).not.toBe(first.getAttribute("src"));
    expect(second.autoplay).toBe(false);
    play.mockClear();
    fireEvent.loadedData(second);
    expect(play).not.toHaveBeenCalled();
    play.mockRestore();

    // Stopped, the tile shows the new thumbnail, not the cached picture of the old one.
    fireEvent.click(t.tile(0).getByRole("button", { name: "Tutup video" }));
    const thumbnail = document.querySelector<HTMLImageElement>(".clip-thumbnail")!.getAttribute("src")!;
    expect(thumbnail).not.toBe(address("/out/r/clip_01.jpg"));
    expect(thumbnail.startsWith(address("/out/r/clip_01.jpg"))).toBe(true);
  });

  it.each([
    ["Edit ▾", ["Edit Video"]],
    ["Hapus ▾", ["Hapus", "Hapus Permanen"]],
  ])("the tile's %s menu takes the keyboard: arrows move, Escape closes and gives the focus back", (label, items) => {
    const t = setup();
    t.clipReady(1);
    t.metadataReady();
    const button = t.tile(0).getByRole("button", { name: label });
    button.focus();
    fireEvent.keyDown(button, { key: "ArrowDown" });
    const menu = t.tile(0).getByRole("menu");
    const enabled = within(menu)
      .getAllByRole("menuitem")
      .filter((item) => !(item as HTMLButtonElement).disabled);
    expect(enabled.map((item) => item.textContent)).toEqual(items);
    expect(document.activeElement).toBe(enabled[0]);
    fireEvent.keyDown(document.activeElement!, { key: "ArrowDown" });
    expect(document.activeElement).toBe(enabled[1 % enabled.length]);
    fireEvent.keyDown(document.activeElement!, { key: "ArrowUp" });
    expect(document.activeElement).toBe(enabled[0]);
    fireEvent.keyDown(document.activeElement!, { key: "End" });
    expect(document.activeElement).toBe(enabled[enabled.length - 1]);
    fireEvent.keyDown(document.activeElement!, { key: "Escape" });
    expect(t.tile(0).queryByRole("menu")).toBeNull();
    expect(document.activeElement).toBe(button);
  });
});
