// The party section of the "Multi-Stream" page against a fake host: grouping live streams into
// a party, the party card, a candidate through review, render, progress and cancellation, the
// NVENC refusal, opening the Edit Workspace, and the editor's render decision.
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { AppRoot } from "../../app/AppRoot";
import { installFakeHost, type Answer, type FakeHost } from "../fakeHost";
import { resetDashboardRuntime } from "../../common/queue/dashboardRuntime";
import { resetMultistreamStore } from "../../multistream/multistreamStore";
import { hookQueue } from "../../multistream/hookQueueStore";
import { liveMonitor } from "../../multistream/liveMonitorStore";
import { STORAGE_KEYS, editorLaunchKey } from "../../common/storage";
import managerRun from "./recorded/manager-run.json";

const COMPATIBILITY = { overall: "Siap", safe_capacity: 2, maximum_tested_capacity: 3, current_available_capacity: 2, benchmark: {} };
const SNAPSHOT = { seq: 1, paused: false, concurrency: 2, has_settings: true, budget: null, items: [] };

let host: FakeHost;

function startHost(answers: Record<string, Answer> = {}): void {
  host = installFakeHost({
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
      multistream_hook_queue_snapshot: SNAPSHOT,
      multistream_hook_queue_set_settings: null,
      get_multistream_runtime: { running: true, safe_capacity: 2, detection: null, active_streams: [], buffer_path: "" },
      create_multistream_party: "party0000001",
      render_multistream_party_candidate: null,
      cancel_multistream_party_render: null,
      open_edit_workspace_window: null,
      ...answers,
    },
  });
}

async function settle(): Promise<void> {
  for (let i = 0; i < 6; i++) await act(async () => {});
}

async function emit(event: string, payload: unknown): Promise<void> {
  await act(async () => host.emit(event, payload));
  await settle();
}

async function openPage(): Promise<void> {
  render(<AppRoot initialLanguage="id" editorId="" />);
  await settle();
  fireEvent.click(within(screen.getByRole("navigation")).getByText("Multi-Stream"));
  await settle();
  for (const [id, status] of [
    ["aaaa", "live"],
    ["bbbb", "live"],
    ["cccc", "upcoming"],
  ]) {
    await emit("multistream-event", {
      type: "stream_added",
      stream_id: id,
      url: `https://www.twitch.tv/${id}`,
      title: `Stream ${id}`,
      status,
    });
  }
}

const section = () => document.querySelector("[data-party-section]") as HTMLElement;
const pick = (id: string) => section().querySelector(`[data-pick="${id}"] input`) as HTMLInputElement;
const errorLine = () => (screen.queryByRole("alert")?.textContent ?? "").replace(/Tutup$/, "");
const notice = () => screen.getByRole("status").textContent ?? "";

const CANDIDATE = {
  candidate_id: "party0000001-1",
  party_id: "party0000001",
  title: "Duo · Party Clip 1",
  duration: 30,
  score: 81.6,
  status: "ready",
  quality_status: "review",
  quality_reasons: ["Sync lemah", "Audio pecah"],
  sources: [
    { stream_id: "aaaa", title: "Stream aaaa", role: "gameplay", width: 1280, height: 720 },
    { stream_id: "bbbb", title: "Stream bbbb", role: "camera", width: 1920, height: 1080 },
  ],
  timeline: [
    { start: 0, end: 8, phase: "SETUP", layout: "gameplay_only", source: "aaaa", sources: ["aaaa"] },
    { start: 8, end: 22, phase: "PEAK", layout: "reaction_pip", source: "aaaa", sources: ["aaaa", "bbbb"] },
  ],
};

beforeEach(() => {
  window.localStorage.setItem(STORAGE_KEYS.multistreamCompatibility, JSON.stringify(COMPATIBILITY));
});

afterEach(() => {
  resetDashboardRuntime();
  resetMultistreamStore();
  hookQueue.reset();
  liveMonitor.reset();
  window.localStorage.clear();
});

describe("party section", () => {
  it("groups two live streams into a party and shows its sync state", async () => {
    startHost();
    await openPage();
    const submit = () => within(section()).getByRole("button", { name: /Party Group|Stream LIVE/ });
    expect(submit().textContent).toBe("Pilih 2 Stream LIVE");
    expect(pick("cccc").disabled).toBe(true);
    expect(section().querySelector('[data-pick="cccc"]')?.textContent).toContain("upcoming · tunggu capture aktif");
    fireEvent.click(pick("aaaa"));
    fireEvent.click(pick("bbbb"));
    await settle();
    expect(submit().textContent).toBe("Buat Party Group");
    fireEvent.submit(section().querySelector("[data-party-form]")!);
    await settle();
    expect(errorLine()).toBe("Party Name wajib diisi.");
    expect(host.callsOf("create_multistream_party")).toEqual([]);

    fireEvent.change(within(section()).getByLabelText("Party Name"), { target: { value: "  Duo  " } });
    fireEvent.submit(section().querySelector("[data-party-form]")!);
    await settle();
    expect(host.callsOf("create_multistream_party")).toEqual([
      { name: "Duo", streamIds: ["aaaa", "bbbb"], mode: "auto_director", gameplayDirectorMode: "auto", smartAudio: true },
    ]);
    expect(notice()).toContain("Party Group dibuat. Sync audio berjalan di background.");
    expect((within(section()).getByLabelText("Party Name") as HTMLInputElement).value).toBe("");

    await emit("multistream-event", {
      type: "party_update",
      party: {
        party_id: "party0000001",
        name: "Duo",
        mode: "auto_director",
        gameplay_director_mode: "auto",
        smart_audio: true,
        status: "ready",
        stream_ids: ["aaaa", "bbbb"],
        sync_quality: "GOOD",
        sync_metrics: { attempts: 2, failures: 0, drift_max_seconds: 0.012, last_duration_ms: 640 },
        members: [
          { stream_id: "aaaa", title: "Stream aaaa", reference: true },
          { stream_id: "bbbb", title: "Stream bbbb", sync_offset: -0.25, sync_confidence: 0.93 },
        ],
      },
    });
    const party = document.querySelector('[data-party-id="party0000001"]') as HTMLElement;
    expect(party.textContent).toContain("auto director · Gameplay AUTO · Smart Audio ON");
    expect(party.querySelector('[data-member="bbbb"]')?.textContent).toContain("-0.25s · 93%");
    expect(party.textContent).toContain("Sync #2 · gagal 0 · drift maks 12ms · 640ms");
    expect(section().querySelector('[data-pick="aaaa"]')?.textContent).toContain("Sudah masuk Party Group");
    expect(pick("aaaa").disabled).toBe(true);
  });

  it("renders a candidate after the quality review, follows its progress and its cancellation", async () => {
    startHost();
    await openPage();
    await emit("multistream-event", { type: "party_candidate", candidate: CANDIDATE });
    expect(notice()).toContain("Duo · Party Clip 1 siap dipreview.");
    const card = () => document.querySelector(`[data-candidate-id="${CANDIDATE.candidate_id}"]`) as HTMLElement;
    // The longest segment shows first: the PiP over the main stream.
    expect([...card().querySelectorAll("[data-tile]")].map((tile) => tile.getAttribute("data-tile"))).toEqual(["aaaa", "bbbb"]);
    expect(card().querySelector("[data-party-preview] figcaption")?.textContent).toBe("Puncak · PiP reaksi");
    fireEvent.mouseEnter(within(card()).getAllByRole("button", { name: /Pembuka/ })[0]);
    expect(card().querySelector("[data-party-preview] figcaption")?.textContent).toBe("Pembuka · Gameplay");
    expect(card().textContent).toContain("Skor momen 82 · Sync lemah · Audio pecah");

    fireEvent.click(within(card()).getByRole("button", { name: "Render Klip" }));
    await settle();
    const dialog = screen.getByRole("dialog");
    expect(dialog.textContent).toContain("Quality gate meminta review:");
    expect(dialog.textContent).toContain("Sync lemah\nAudio pecah");
    fireEvent.click(within(dialog).getByRole("button", { name: "Batal" }));
    await settle();
    expect(host.callsOf("render_multistream_party_candidate")).toEqual([]);

    fireEvent.click(within(card()).getByRole("button", { name: "Render Klip" }));
    await settle();
    fireEvent.click(within(screen.getByRole("dialog")).getByRole("button", { name: "Render Klip" }));
    await settle();
    const [sent] = host.callsOf("render_multistream_party_candidate");
    expect(sent).toMatchObject({
      partyId: "party0000001",
      candidateId: CANDIDATE.candidate_id,
      timeline: CANDIDATE.timeline,
      manualOverrides: [],
      sourceOffsets: {},
      syncPoints: {},
      renderQuality: "auto",
      renderOutputDir: "",
      renderOptions: { subtitle_mode: "on", video_encoder: "auto" },
    });
    expect(sent).not.toHaveProperty("syncAnchor");
    expect(card().dataset.status).toBe("rendering");
    expect(card().textContent).toContain("Menunggu tahap render");
    expect(notice()).toContain("Party Clip masuk render queue.");
    expect(within(card()).getByRole("button", { name: "Edit Party Sync" })).toHaveProperty("disabled", true);

    await emit("multistream-event", {
      type: "party_render_progress",
      candidate_id: CANDIDATE.candidate_id,
      progress: 40.4,
      stage: "compose",
      message: "Menyusun POV",
    });
    expect(card().textContent).toContain("Menyusun POV");
    expect(card().textContent).toContain("40%");
    fireEvent.click(within(card()).getByRole("button", { name: "Batalkan Render" }));
    await settle();
    expect(host.callsOf("cancel_multistream_party_render")).toEqual([{ partyId: "party0000001", candidateId: CANDIDATE.candidate_id }]);
    await emit("multistream-event", {
      type: "party_render_failed",
      party_id: "party0000001",
      candidate_id: CANDIDATE.candidate_id,
      message: "Render Party Clip dibatalkan.",
    });
    expect(card().dataset.status).toBe("cancelled");
    expect(notice()).toContain("Render Party Clip dibatalkan.");
    expect(errorLine()).toBe("");
    expect(within(card()).getByRole("button", { name: "Ulangi Render" })).toBeTruthy();
    // A late progress event does not bring a cancelled render back.
    await emit("multistream-event", { type: "party_render_progress", candidate_id: CANDIDATE.candidate_id, progress: 50 });
    expect(card().dataset.status).toBe("cancelled");
  });

  it("keeps a refusal that arrives before the command's answer; a command refused outright leaves the candidate as it was", async () => {
    startHost({
      // The manager refuses at once: its event reaches the page before the command answers.
      render_multistream_party_candidate: () => {
        host.emit("multistream-event", {
          type: "party_render_failed",
          party_id: "party0000001",
          candidate_id: CANDIDATE.candidate_id,
          message: "Render Party Clip belum tersedia di worker ini.",
        });
        return null;
      },
    });
    await openPage();
    await emit("multistream-event", { type: "party_candidate", candidate: { ...CANDIDATE, quality_status: "pass" } });
    const card = () => document.querySelector(`[data-candidate-id="${CANDIDATE.candidate_id}"]`) as HTMLElement;
    fireEvent.click(within(card()).getByRole("button", { name: "Render Klip" }));
    await settle();
    expect(card().dataset.status).toBe("failed");
    expect(card().textContent).toContain("Render Party Clip belum tersedia di worker ini.");

    host.answer("render_multistream_party_candidate", () => {
      throw new Error("Party slot penuh");
    });
    fireEvent.click(within(card()).getByRole("button", { name: "Ulangi Render" }));
    await settle();
    expect(errorLine()).toBe("Render Party Clip gagal dimulai: Party slot penuh");
    expect(card().dataset.status).toBe("failed");
    expect(within(card()).getByRole("button", { name: "Ulangi Render" })).toHaveProperty("disabled", false);
  });

  it("refuses NVENC before sending and opens the Edit Workspace with the candidate", async () => {
    window.localStorage.setItem(STORAGE_KEYS.settings, JSON.stringify({ video_encoder: "nvenc" }));
    startHost();
    await openPage();
    await emit("multistream-event", { type: "party_candidate", candidate: { ...CANDIDATE, quality_status: "pass" } });
    const card = document.querySelector(`[data-candidate-id="${CANDIDATE.candidate_id}"]`) as HTMLElement;
    fireEvent.click(within(card).getByRole("button", { name: "Render Klip" }));
    await settle();
    expect(errorLine()).toBe(
      "Party Clip belum memiliki compositor CUDA. Pilih Auto atau CPU; NVENC strict tidak akan memakai fallback CPU.",
    );
    expect(host.callsOf("render_multistream_party_candidate")).toEqual([]);

    fireEvent.click(within(card).getByRole("button", { name: "Edit Party Sync" }));
    await settle();
    const [{ editorId }] = host.callsOf("open_edit_workspace_window") as { editorId: string }[];
    expect(editorId).toMatch(/^[0-9a-f-]{36}$/);
    const launch = JSON.parse(window.localStorage.getItem(editorLaunchKey(editorId))!);
    expect(launch).toMatchObject({
      editorId,
      kind: "party_sync",
      candidate: { candidate_id: CANDIDATE.candidate_id, timeline: CANDIDATE.timeline },
    });

    await emit("edit-workspace-party-discard", { editor_id: editorId, candidate: {} });
    // Incomplete: ignored, the launch record stays.
    expect(window.localStorage.getItem(editorLaunchKey(editorId))).not.toBeNull();
  });

  it("renders the candidate the Edit Workspace hands back, with its sync edits", async () => {
    startHost();
    await openPage();
    await emit("multistream-event", { type: "party_candidate", candidate: { ...CANDIDATE, quality_status: "pass" } });
    window.localStorage.setItem(editorLaunchKey("e1"), "{}");
    const edited = {
      ...CANDIDATE,
      quality_status: "pass",
      timeline: [
        { ...CANDIDATE.timeline[0], end: 10 },
        { ...CANDIDATE.timeline[1], start: 10 },
      ],
      manual_sync_anchor: "bbbb",
      manual_source_offsets: { aaaa: 0.12 },
      manual_sync_points: { aaaa: 3.5, bbbb: 3.38 },
      manual_overrides: [0, 1],
    };
    await emit("edit-workspace-party-render", { editor_id: "e1", candidate: edited });
    expect(host.callsOf("render_multistream_party_candidate")).toEqual([
      expect.objectContaining({
        candidateId: CANDIDATE.candidate_id,
        timeline: edited.timeline,
        manualOverrides: [0, 1],
        sourceOffsets: { aaaa: 0.12 },
        syncAnchor: "bbbb",
        syncPoints: { aaaa: 3.5, bbbb: 3.38 },
      }),
    ]);
    expect(window.localStorage.getItem(editorLaunchKey("e1"))).toBeNull();
    const card = document.querySelector(`[data-candidate-id="${CANDIDATE.candidate_id}"]`) as HTMLElement;
    expect(card.dataset.status).toBe("rendering");
    // The card's strip follows the edited boundaries.
    expect(
      within(card)
        .getAllByRole("button", { name: /Pembuka/ })[0]
        .getAttribute("title"),
    ).toBe("Pembuka 0.0-10.0 dtk · Gameplay · Stream aaaa");
  });

  it("a finished Party Clip that came without its subtitles says why on its card", async () => {
    startHost();
    await openPage();
    // The bundled manager's recorded finish, as it reads when subtitles were asked with no AI service.
    const ready = managerRun.events.find((event) => event.type === "party_clip_ready") as unknown as { candidate: Record<string, unknown> };
    const note = "Subtitle Party Clip membutuhkan layanan AI dengan Input Audio aktif.";
    await emit("multistream-event", { ...ready, candidate: { ...ready.candidate, subtitle_status: "unavailable", subtitle_note: note } });
    const card = document.querySelector(`[data-candidate-id="${String(ready.candidate.candidate_id)}"]`) as HTMLElement;
    expect(card.dataset.status).toBe("completed");
    expect(card.querySelector("[data-subtitle-note]")?.textContent).toBe(note);
    // A clip delivered with its subtitles carries no note.
    await emit("multistream-event", ready);
    expect(card.querySelector("[data-subtitle-note]")).toBeNull();
  });
});
