// The Edit Workspace in party mode, opened from a party_sync launch against a fake host: the
// reference stream is loaded as a bare source and every stream's file is opened for its camera
// tile; a tile click and a nudge change the candidate, whose draft is kept while it differs;
// "Render Ulang" and "Buang kandidat" hand the candidate to the main window and close.
import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { installFakeHost, Refusal, type FakeHost } from "../../fakeHost";
import { partyEditDraftKey } from "../../../common/storage";
import { LoadedLaunch } from "../../../editor/EditorRoot";
import { POV_GONE } from "../../../editor/party/usePartyState";
import { opensInPartyMode, type EditedCandidate } from "../../../editor/party/partyEdit";
import managerRun from "../../multistream/recorded/manager-run.json";

const CANDIDATE = {
  candidate_id: "cand-1",
  party_id: "party-1",
  title: "Duo · Party Clip 1",
  status: "ready",
  duration: 8,
  score: 0.8,
  quality_status: "pass",
  quality_score: 91.6,
  sources: [
    { stream_id: "a", title: "Alpha", path: "/v/a.mp4", base_offset: 3, offset_adjust_min: -1, offset_adjust_max: 1, sync_confidence: 0.9 },
    {
      stream_id: "b",
      title: "Beta",
      path: "/v/b.mp4",
      base_offset: 1,
      offset_adjust_min: 0,
      offset_adjust_max: 0,
      reference: true,
      sync_confidence: 1,
    },
  ],
  sync: { reference_stream: "b", generation: 1 },
  timeline: [
    { start: 0, end: 4, phase: "ACTION", layout: "pov_full", source: "b", sources: ["b"], audio: { primary: "b", secondary: [] } },
    { start: 4, end: 8, phase: "REACTION", layout: "reaction_grid", source: "a", sources: ["a", "b"] },
  ],
};
const context = (args: Record<string, unknown>) =>
  args.sourcePath === "/v/missing.mp4"
    ? new Refusal("File sumber tidak ditemukan: /v/missing.mp4")
    : {
        source_available: true,
        source_path: args.sourcePath,
        start: 0,
        end: 12,
        source_duration: 12,
        source_fps: 15,
        min_duration: 1,
        max_duration: 12,
      };

function open(candidate: Record<string, unknown> = CANDIDATE, answers: Record<string, unknown> = {}) {
  const host = installFakeHost({ label: "editor-x", answers: { source_edit_context: context, ...answers } as never });
  const onClose = vi.fn();
  render(<LoadedLaunch launch={{ editorId: "ed-1", kind: "party_sync", candidate: candidate as never }} onClose={onClose} />);
  return { host, onClose };
}
const emitted = (host: FakeHost, event: string) =>
  host
    .callsOf("plugin:event|emit")
    .filter((args) => args.event === event)
    .map((args) => args.payload as { editor_id: string; candidate: typeof CANDIDATE });
const draft = () => localStorage.getItem(partyEditDraftKey("cand-1"));
const tile = (stream: string) => document.querySelector(`.ew-party-tile[data-stream="${stream}"]`) as HTMLButtonElement;

describe("party mode", () => {
  it("opens the streams, picks a main source by tile, nudges an offset and renders the edit", async () => {
    const { host, onClose } = open();
    await act(async () => {});
    // The reference stream as the workspace's source, then every stream for its tile.
    expect(host.callsOf("source_edit_context")).toEqual([
      { sourcePath: "/v/b.mp4", outputSize: [1080, 1920], includeAssets: false },
      { sourcePath: "/v/a.mp4", outputSize: [1080, 1920], includeAssets: false },
      { sourcePath: "/v/b.mp4", outputSize: [1080, 1920], includeAssets: false },
    ]);
    expect(document.querySelector(".ew-badge")!.textContent).toBe("Party Sync");
    const rail = within(screen.getByRole("tablist", { name: "Alat editor" }));
    expect(rail.getAllByRole("tab").map((t) => t.textContent)).toEqual(["Layout", "Sync"]);
    expect(screen.getByRole("heading", { name: "Layout Party" })).toBeTruthy();
    expect(screen.getByTestId("party-segment-head").textContent).toBe("Segmen Party · 2 · 0:08.0");
    expect(screen.getByTestId("trim-length").textContent).toBe("0:08.0");
    expect(screen.getByTestId("party-preview")).toBeTruthy();
    expect(tile("a").querySelector("video")).toBeTruthy();
    expect(tile("b").textContent).toBe("Beta · ref");
    expect(tile("b").title).toBe("Beta · referensi sync — klik untuk jadikan sumber utama segmen 1");
    expect(tile("b").dataset.main).toBe("true");
    expect(screen.getByTestId("dirty").textContent).toBe("Tidak ada perubahan");
    expect(draft()).toBeNull();

    // The playhead is at the clip's start: segment 1 takes Alpha as its main source.
    fireEvent.click(tile("a"));
    expect(screen.getByTestId("status").textContent).toBe("Segmen 1 memakai Alpha");
    expect(tile("a").dataset.main).toBe("true");
    expect(screen.getByTestId("dirty").textContent).toBe("Ada perubahan belum dirender");
    expect(JSON.parse(draft()!).timeline[0].source).toBe("a");

    // Sync: Beta has no buffer; Alpha moves by 0.1 s.
    fireEvent.click(rail.getByRole("tab", { name: /Sync/ }));
    const beta = within(screen.getByRole("group", { name: "Beta" }));
    expect((beta.getByRole("button", { name: "+0.1" }) as HTMLButtonElement).disabled).toBe(true);
    expect(beta.getByText("Sync otomatis 100% · buffer tidak cukup untuk digeser")).toBeTruthy();
    const alpha = within(screen.getByRole("group", { name: "Alpha" }));
    fireEvent.click(alpha.getByRole("button", { name: "+0.1" }));
    expect(alpha.getByTestId("party-offset").textContent).toBe("+0.10s");

    // "Render Ulang": the edited candidate goes to the main window, the draft ends, the window closes.
    await act(async () => void fireEvent.click(screen.getByTestId("render")));
    const [sent] = emitted(host, "edit-workspace-party-render");
    expect(sent!.editor_id).toBe("ed-1");
    expect(sent!.candidate).toMatchObject({ candidate_id: "cand-1", manual_source_offsets: { a: 0.1 }, manual_overrides: [0] });
    expect(sent!.candidate.timeline[0]).toMatchObject({ source: "a", sources: ["a"], audio: { primary: "a", secondary: [] } });
    expect(emitted(host, "edit-workspace-party-discard")).toEqual([]);
    expect(draft()).toBeNull();
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it("opens the bundled manager's own candidate with a file per stream, one camera tile each", async () => {
    const recorded = managerRun.events.find((event) => event.type === "party_candidate")!.candidate as unknown as EditedCandidate;
    expect(opensInPartyMode(recorded)).toBe(true);
    const { host } = open(recorded as unknown as Record<string, unknown>);
    await act(async () => {});
    expect(document.querySelector(".ew-badge")!.textContent).toBe("Party Sync");
    const sources = recorded.sources as { stream_id: string; path: string }[];
    const opened = new Set(host.callsOf("source_edit_context").map((args) => args.sourcePath));
    expect(opened).toEqual(new Set(sources.map((source) => source.path)));
    for (const source of sources) expect(tile(source.stream_id).querySelector("video")).toBeTruthy();
  });

  it("splits at the playhead only inside a segment and ends the selected one there", async () => {
    open();
    await act(async () => {});
    // At the clip's start: too close to the first segment's start.
    fireEvent.click(screen.getByRole("button", { name: "Pisah" }));
    expect(screen.getByTestId("status").textContent).toBe("Letakkan playhead di dalam segmen, minimal 0,5 dtk dari tepinya");
    // Segment 2's block moves the playhead to its start: "Akhiri di playhead" is off for the last.
    fireEvent.click(screen.getByTitle(/^2\. Reaksi · Grid reaksi · 0:04\.0–0:08\.0$/));
    expect((screen.getByRole("button", { name: "Akhiri di playhead" }) as HTMLButtonElement).disabled).toBe(true);
    expect(screen.getByText("Segmen 2 · Reaksi")).toBeTruthy();
    expect(screen.getByRole("group", { name: "Kamera di layout" })).toBeTruthy();
  });

  it("discards the candidate as opened, keeps a draft until the edit equals the candidate again", async () => {
    localStorage.setItem(partyEditDraftKey("cand-1"), JSON.stringify({ ...CANDIDATE, manual_source_offsets: { a: -0.5 } }));
    const { host, onClose } = open();
    await act(async () => {});
    expect(screen.getByTestId("dirty").textContent).toBe("Ada perubahan belum dirender");
    const rail = within(screen.getByRole("tablist", { name: "Alat editor" }));
    fireEvent.click(rail.getByRole("tab", { name: /Sync/ }));
    const alpha = within(screen.getByRole("group", { name: "Alpha" }));
    expect(alpha.getByTestId("party-offset").textContent).toBe("-0.50s");
    fireEvent.click(alpha.getByRole("button", { name: "Reset" }));
    expect(draft()).toBeNull();
    expect(screen.getByTestId("dirty").textContent).toBe("Tidak ada perubahan");
    fireEvent.click(alpha.getByRole("button", { name: "+0.5" }));
    expect(JSON.parse(draft()!).manual_source_offsets).toEqual({ a: 0.5 });

    fireEvent.click(rail.getByRole("tab", { name: /Layout/ }));
    await act(async () => void fireEvent.click(screen.getByRole("button", { name: "Buang kandidat" })));
    const [sent] = emitted(host, "edit-workspace-party-discard");
    expect(sent!.candidate).toEqual(CANDIDATE);
    expect(emitted(host, "edit-workspace-party-render")).toEqual([]);
    expect(draft()).toBeNull();
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it("shows a failed discard with its label, and Coba Lagi sends the discard again", async () => {
    let failing = true;
    const { host, onClose } = open(CANDIDATE, {
      "plugin:event|emit": () => (failing ? new Refusal("Koneksi putus") : null),
    });
    await act(async () => {});
    fireEvent.click(tile("a"));
    await act(async () => void fireEvent.click(screen.getByRole("button", { name: "Buang kandidat" })));
    const box = within(screen.getByRole("alert"));
    expect(box.getByText("Buang Kandidat Party Sync gagal terkirim")).toBeTruthy();
    expect(box.getByText("Detail: Koneksi putus")).toBeTruthy();
    expect(onClose).not.toHaveBeenCalled();
    expect(draft()).not.toBeNull();
    failing = false;
    await act(async () => void fireEvent.click(box.getByRole("button", { name: "Coba Lagi" })));
    const events = host.callsOf("plugin:event|emit").map((args) => args.event);
    expect(events).toEqual(["edit-workspace-party-discard", "edit-workspace-party-discard"]);
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it("waits while the candidate renders and says which stream cannot be opened", async () => {
    const sources = [
      CANDIDATE.sources[0],
      { ...CANDIDATE.sources[1], stream_id: "m", title: "Mati", path: "/v/missing.mp4", reference: false },
    ];
    open({ ...CANDIDATE, status: "rendering", sources, sync: { reference_stream: "a" } });
    await act(async () => {});
    expect(screen.getByTestId("status").textContent).toBe("Mati tidak bisa dibuka: File sumber tidak ditemukan: /v/missing.mp4");
    expect(tile("m").textContent).toBe("Membuka…Mati");
    expect((screen.getByTestId("render") as HTMLButtonElement).disabled).toBe(true);
    expect(screen.getByTestId("render-blocked").textContent).toContain("Party Clip sedang dirender.");
    expect((screen.getByRole("button", { name: "Buang kandidat" }) as HTMLButtonElement).disabled).toBe(true);
    expect(tile("a").disabled).toBe(true);
  });

  it("says the POV file is gone when the reference stream's file is missing", async () => {
    const sources = [{ ...CANDIDATE.sources[1], path: "/v/missing.mp4" }, CANDIDATE.sources[0]];
    open({ ...CANDIDATE, sources });
    await act(async () => {});
    expect(screen.getByText(POV_GONE)).toBeTruthy();
  });

  it("opens the party-sync form when a stream has no file", async () => {
    open({ ...CANDIDATE, sources: [CANDIDATE.sources[0], { stream_id: "b", title: "Beta" }] });
    await act(async () => {});
    expect(screen.getByRole("dialog", { name: "Edit Party Sync" })).toBeTruthy();
  });
});
