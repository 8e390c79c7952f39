// The party-sync form: sync points become offsets, a segment's main source and end change the
// timeline, the draft follows the edit, the render button's label and state follow the status,
// and render and discard hand over the edited and the opened candidate.
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { partyEditDraftKey } from "../../../common/storage";
import { correctionsList } from "../../../common/corrections";
import type { EditedCandidate } from "../../../editor/party/partyEdit";
import { PartySyncEditor, PARTY_CLOSE_QUESTION } from "../../../editor/party/PartySyncEditor";
import managerRun from "../../multistream/recorded/manager-run.json";

const CANDIDATE: EditedCandidate = {
  candidate_id: "c1",
  title: "Boss fight",
  status: "completed",
  duration: 12,
  quality_status: "pass",
  quality_score: 81.6,
  sources: [
    {
      stream_id: "a",
      title: "Ana",
      base_offset: 10,
      offset_adjust_min: -1,
      offset_adjust_max: 1,
      sync_offset: 0,
      sync_confidence: 1,
      reference: true,
    },
    {
      stream_id: "b",
      title: "Budi",
      base_offset: 30,
      offset_adjust_min: -0.4,
      offset_adjust_max: 0.4,
      sync_offset: 1.25,
      sync_confidence: 0.8,
    },
  ],
  sync: { reference_stream: "a", generation: 3 },
  timeline: [
    { start: 0, end: 5, phase: "ACTION", layout: "pov_full", source: "a", sources: ["a"] },
    { start: 5, end: 12, phase: "PEAK", layout: "reaction_grid", source: "a", sources: ["a", "b"] },
  ],
};

afterEach(() => {
  cleanup();
  localStorage.clear();
});

const group = (name: string) => within(screen.getByRole("group", { name }));

describe("the party-sync form", () => {
  it("edits sync and segments, keeps a draft and renders the edited candidate", async () => {
    const onRender = vi.fn(async () => {});
    const onDiscard = vi.fn(async () => {});
    render(<PartySyncEditor candidate={CANDIDATE} onRender={onRender} onDiscard={onDiscard} onClose={() => {}} />);
    const renderButton = screen.getByRole("button", { name: "Render Ulang" }) as HTMLButtonElement;
    expect(renderButton.disabled).toBe(true); // completed and unchanged
    expect(screen.getByText("PASS 82")).toBeTruthy();
    expect(group("Budi").getByText("+1.250s · 80% confidence")).toBeTruthy();

    const point = (name: string) => group(name).getByLabelText("Sync point");
    fireEvent.change(point("Ana"), { target: { value: "6" } });
    fireEvent.blur(point("Ana"));
    fireEvent.change(point("Budi"), { target: { value: "5.8" } });
    fireEvent.keyDown(point("Budi"), { key: "Enter" });
    expect((group("Budi").getByLabelText("Koreksi offset") as HTMLInputElement).value).toBe("-0.2");

    const first = within(screen.getByRole("listitem", { name: "Segmen 1" }));
    fireEvent.change(first.getByLabelText("Akhir segmen"), { target: { value: "4" } });
    fireEvent.change(first.getByLabelText("Sumber utama"), { target: { value: "b" } });
    expect(renderButton.disabled).toBe(false);
    const stored = JSON.parse(localStorage.getItem(partyEditDraftKey("c1"))!);
    expect(stored.timeline[0]).toMatchObject({ end: 4, source: "b", sources: ["b"] });
    expect(stored.timeline[1].start).toBe(4);
    expect(stored.manual_source_offsets).toEqual({ b: -0.2 });
    expect(stored.manual_overrides).toEqual([0, 1]);
    // The boundary (both segments) and the main source were recorded as corrections.
    const types = correctionsList().map((r) => `${r.type}:${(r.identity as { timeline_index: number }).timeline_index}`);
    expect(types.sort()).toEqual(["active_speaker:0", "layout_region:0", "layout_region:0", "layout_region:1"]);

    await act(async () => void fireEvent.click(renderButton));
    expect(onRender).toHaveBeenCalledWith(stored);
    expect(localStorage.getItem(partyEditDraftKey("c1"))).toBeNull();

    await act(async () => void fireEvent.click(screen.getByRole("button", { name: "Buang" })));
    expect(onDiscard).toHaveBeenCalledWith(CANDIDATE);
  });

  it("shows the quality without a score when the manager gives none, as the bundled manager does", () => {
    const recorded = managerRun.events.find((event) => event.type === "party_candidate")!.candidate as EditedCandidate;
    expect(recorded.quality_score).toBeUndefined();
    render(<PartySyncEditor candidate={recorded} onRender={async () => {}} onDiscard={async () => {}} onClose={() => {}} />);
    expect(screen.getByText(String(recorded.quality_status).toUpperCase(), { selector: ".ew-chip" })).toBeTruthy();
    expect(screen.queryByText(/PASS 0/)).toBeNull();
  });

  it("opens from its draft, labels the button by status and asks before closing with changes", () => {
    localStorage.setItem(partyEditDraftKey("c1"), JSON.stringify({ ...CANDIDATE, manual_source_offsets: { b: 0.3 } }));
    const onClose = vi.fn();
    render(
      <PartySyncEditor
        candidate={{ ...CANDIDATE, status: "failed" }}
        onRender={async () => {}}
        onDiscard={async () => {}}
        onClose={onClose}
      />,
    );
    expect((group("Budi").getByLabelText("Koreksi offset") as HTMLInputElement).value).toBe("0.3");
    expect(screen.getByRole("button", { name: "Ulangi Render" })).toBeTruthy();
    expect(screen.getByText("Preview tersedia setelah Render Klip selesai.")).toBeTruthy();
    fireEvent.keyDown(window, { key: "Escape" });
    expect(screen.getByRole("alertdialog", { name: PARTY_CLOSE_QUESTION })).toBeTruthy();
    expect(onClose).not.toHaveBeenCalled();
  });
});
