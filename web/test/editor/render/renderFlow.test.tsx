// "Render Ulang" in the page: the editor hands the edit to its opener, keeps the draft until the
// main window has rendered it and closes; a failed send shows its error box with a retry; blockers
// disable the button. In the main window the queued clip's card shows its render, blocks the
// clip's other actions, offers "Batalkan Render", and the rendered clip replaces the old one.
import { afterEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { installFakeHost, type Answer } from "../../fakeHost";
import { STORAGE_KEYS, trimDraftKey } from "../../../common/storage";
import { LanguageProvider } from "../../../common/language";
import { ModalLayerProvider } from "../../../common/modal";
import { ShellContext } from "../../../common/shellContext";
import { stubShell } from "../../dashboard/shellStub";
import { dashboardStore, resetDashboardRuntime } from "../../../common/queue/dashboardRuntime";
import { resetResultsRuntime } from "../../../common/results/resultsRuntime";
import { ResultsPanel } from "../../../results/ResultsPanel";
import { EditWorkspace } from "../../../editor/workspace/EditWorkspace";
import { editRenderQueue, enqueueEditRender, resetEditRenderRuntime } from "../../../common/editRender/editRenderRuntime";
import type { ClipRenderRecord } from "../../../common/editRender/clipRenderArgs";

const CLIP = { clip: 2, job_id: "job_1", job_label: "Talk", job_metadata_path: "/r/metadata.json", job_output_dir: "/r" };
const CONTEXT = {
  source_available: true,
  source_path: "/src.mp4",
  start: 20,
  end: 40,
  source_duration: 400,
  source_fps: 25,
  min_duration: 5,
  max_duration: 60,
};

function openEditor(onSubmit: (render: ClipRenderRecord) => Promise<void>, context: Record<string, unknown> = CONTEXT) {
  installFakeHost({ label: "editor-x", answers: { clip_edit_context: context } as never });
  const onClose = vi.fn();
  render(
    <EditWorkspace
      clip={CLIP}
      clipKey="job_1:2"
      renderOutputDir=""
      onClose={onClose}
      onRestoreVersion={async () => {}}
      onSubmit={onSubmit}
    />,
  );
  return onClose;
}

const field = (name: string) => screen.getByRole("textbox", { name }) as HTMLInputElement;
const renderButton = () => screen.getByTestId("render") as HTMLButtonElement;

function setEnd(value: string) {
  fireEvent.change(field("End"), { target: { value } });
  fireEvent.keyDown(field("End"), { key: "Enter" });
}

afterEach(() => {
  resetDashboardRuntime();
  resetResultsRuntime();
  resetEditRenderRuntime();
});

describe("Render Ulang in the editor", () => {
  it("hands the edit to the opener, records the trim correction, keeps the draft and closes", async () => {
    const sent: ClipRenderRecord[] = [];
    const onClose = openEditor(async (args) => void sent.push(args));
    await act(async () => {});
    expect(screen.getByTestId("status").textContent).toBe("Siap merender");
    expect(renderButton().title).toBe("Kirim render ulang ke aplikasi utama");
    setEnd("0:35");
    await act(async () => void fireEvent.click(renderButton()));
    expect(sent).toHaveLength(1);
    expect(sent[0]).toMatchObject({
      metadataPath: "/r/metadata.json",
      clipIndex: 2,
      start: 20,
      end: 35,
      renderOutputDir: "/r",
      freeTrim: true,
      keepPrevious: false,
    });
    expect(sent[0]!.jobId).toMatch(/^edit-/);
    expect(onClose).toHaveBeenCalledTimes(1);
    // The draft stays until the main window has rendered this edit.
    expect(JSON.parse(window.localStorage.getItem(trimDraftKey("job_1:2"))!)).toMatchObject({ start: 20, end: 35 });
    const corrections = JSON.parse(window.localStorage.getItem(STORAGE_KEYS.corrections)!);
    expect(corrections.map((c: { type: string }) => c.type)).toEqual(["clip_boundary"]);
  });

  it("shows a failed send with its reason, retries it, or closes keeping the draft", async () => {
    let attempts = 0;
    const onClose = openEditor(async () => {
      attempts++;
      throw new Error("window closed");
    });
    await act(async () => {});
    setEnd("0:36");
    await act(async () => void fireEvent.click(renderButton()));
    const box = within(screen.getByRole("alert"));
    expect(box.getByText("Permintaan render gagal terkirim")).toBeTruthy();
    expect(box.getByText(/^Jendela aplikasi utama sudah tertutup\./)).toBeTruthy();
    expect(renderButton().textContent).toBe("Render Ulang");
    await act(async () => void fireEvent.click(box.getByRole("button", { name: "Coba Lagi" })));
    expect(attempts).toBe(2);
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.click(within(screen.getByRole("alert")).getByRole("button", { name: "Tutup dan simpan draft" }));
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(JSON.parse(window.localStorage.getItem(trimDraftKey("job_1:2"))!)).toMatchObject({ end: 36 });
  });

  it("stays disabled with the blockers shown, and Ctrl+Enter only says so", async () => {
    const submit = vi.fn(async () => {});
    openEditor(submit, { ...CONTEXT, min_duration: 30 });
    await act(async () => {});
    expect(renderButton().disabled).toBe(true);
    expect(renderButton().title).toBe("Durasi klip minimum 30s.");
    expect(screen.getByTestId("render-blocked").textContent).toBe("Render Ulang belum aktif: Durasi klip minimum 30s.");
    fireEvent.keyDown(window, { key: "Enter", ctrlKey: true });
    expect(screen.getByTestId("status").textContent).toBe("Render Ulang belum aktif");
    expect(submit).not.toHaveBeenCalled();
  });
});

describe("the edit-render queue on the clip cards", () => {
  function mainWindow(answers: Record<string, Answer>) {
    resetDashboardRuntime();
    resetResultsRuntime();
    resetEditRenderRuntime();
    const host = installFakeHost({ answers });
    const notices: string[] = [];
    const shell = stubShell({ sourceKind: "url", addresses: "", localFile: "", probeGeneration: 0 }, () => {}, {
      showNotice: (text) => notices.push(text),
    });
    render(
      <LanguageProvider language="id" setLanguage={() => {}}>
        <ModalLayerProvider>
          <ShellContext.Provider value={shell}>
            <ResultsPanel />
          </ShellContext.Provider>
        </ModalLayerProvider>
      </LanguageProvider>,
    );
    act(() => {
      for (const clip of [1, 2])
        dashboardStore().handleWorkerEvent({
          type: "clip_ready",
          job_id: "job_1",
          clip,
          total_clips: 2,
          path: `/out/r/clip_0${clip}.mp4`,
          start: 10,
          end: 20,
          duration: 10,
        });
      dashboardStore().handleWorkerEvent({ type: "metadata_ready", job_id: "job_1", metadata_path: "/out/r/metadata.json" });
    });
    const tile = (n: number) => within(document.querySelectorAll(".clip-tile")[n] as HTMLElement);
    return { host, notices, tile };
  }

  it("shows each clip's render, blocks its other actions, and replaces the clip when it is done", async () => {
    let finish: (value: unknown) => void = () => {};
    const t = mainWindow({ adjust_clip_timing: () => new Promise((resolve) => (finish = resolve)), cancel_active_render: null });
    window.localStorage.setItem(trimDraftKey("job_1:1"), JSON.stringify({ start: 12, end: 18 }));
    act(() => {
      enqueueEditRender("job_1:1", { metadataPath: "/out/r/metadata.json", clipIndex: 1, start: 12, end: 18, jobId: "edit-x1" }, (text) =>
        t.notices.push(text),
      );
      enqueueEditRender("job_1:2", { metadataPath: "/out/r/metadata.json", clipIndex: 2, start: 1, end: 9, jobId: "edit-x2" }, () => {});
    });
    expect(t.notices).toEqual(["Render ulang masuk antrean. Progres tampil di kartu klip."]);
    expect(t.tile(0).getByTestId("edit-render-veil").textContent).toBe("Merender");
    expect(t.tile(1).getByTestId("edit-render-state").textContent).toBe("Dalam antrean");
    expect(t.tile(0).getByRole("button", { name: "Publikasikan" })).toHaveProperty("disabled", true);
    fireEvent.click(t.tile(0).getByRole("button", { name: "Edit ▾" }));
    expect(t.tile(0).getByRole("menuitem", { name: "Edit Video" })).toHaveProperty("disabled", true);

    // Cancelling the waiting clip keeps its old result and offers a retry.
    fireEvent.click(t.tile(1).getByRole("button", { name: "Batalkan Render" }));
    await act(async () => {});
    expect(t.tile(1).getByText(/Render Ulang dibatalkan\. Hasil lama utuh\./)).toBeTruthy();
    expect(t.tile(1).getByRole("button", { name: "Coba Lagi" })).toBeTruthy();

    await act(async () => finish({ path: "/out/r/clip_01_v2.mp4", start: 12, end: 18, duration: 6, job_id: "other" }));
    expect(t.tile(0).getByTestId("edit-render-state").textContent).toBe("Selesai");
    const row = dashboardStore().clipRows()[0]!;
    expect(row).toMatchObject({
      path: "/out/r/clip_01_v2.mp4",
      duration: 6,
      job_id: "job_1",
      stage: "completed",
      progress: 100,
      review_status: "pending",
    });
    expect(window.localStorage.getItem(trimDraftKey("job_1:1"))).toBeNull();
    expect(t.host.callsOf("adjust_clip_timing")).toHaveLength(1);
    expect(editRenderQueue().isBusy("job_1:2")).toBe(false);
  });
});
