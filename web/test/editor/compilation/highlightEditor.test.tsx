// The simple highlight editor: its draft (stored renumbered 400 ms after a change and taken on
// the next opening), its refusals, Render Ulang handing over the renumbered mapping, the close
// question while dirty, and the read-only form of a compilation without a mapping.
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { highlightDraftKey } from "../../../common/storage";
import { CLOSE_QUESTION, HighlightEditor, NO_MAPPING } from "../../../editor/compilation/HighlightEditor";
import { SIMPLE_KEEP_ONE } from "../../../editor/compilation/segments";

const CLIP = {
  job_id: "highlight-q1",
  job_label: "Rangkuman",
  path: "/out/highlight.mp4",
  duration: 12,
  highlight_segments: {
    segments: [
      {
        source_id: "a",
        source_path: "/v/a.mp4",
        source_start: 10,
        source_end: 14,
        source_duration: 60,
        order: 0,
        output_start: 0,
        output_end: 4,
      },
      {
        source_id: "b",
        source_path: "/v/b.mp4",
        source_start: 2,
        source_end: 10,
        source_duration: 30,
        order: 1,
        output_start: 4,
        output_end: 12,
      },
    ],
    render: { aspect: "9:16" },
  },
};

afterEach(() => {
  cleanup();
  localStorage.clear();
  vi.useRealTimers();
});

const segment = (n: number) => within(screen.getByRole("listitem", { name: `Segmen ${n}` }));

describe("the simple highlight editor", () => {
  it("edits the list, keeps it as a draft and renders the renumbered mapping", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const onRender = vi.fn(async () => {});
    const onClose = vi.fn();
    render(<HighlightEditor clip={CLIP} onRender={onRender} onClose={onClose} />);
    expect(screen.getByRole("heading", { name: "Rangkuman" })).toBeTruthy();
    expect((segment(1).getByRole("button", { name: "Naik" }) as HTMLButtonElement).disabled).toBe(true);

    fireEvent.click(segment(2).getByRole("button", { name: "Naik" }));
    const end = segment(1).getByLabelText("Akhir");
    fireEvent.change(end, { target: { value: "40" } });
    fireEvent.blur(end);
    expect(screen.getByRole("alert").textContent).toBe("Batas segmen tidak valid atau melewati durasi sumber.");
    fireEvent.change(end, { target: { value: "6" } });
    fireEvent.keyDown(end, { key: "Enter" });
    expect(screen.queryByRole("alert")).toBeNull();

    await act(async () => void vi.advanceTimersByTime(400));
    const stored = JSON.parse(localStorage.getItem(highlightDraftKey("highlight-q1"))!);
    expect(
      stored.segments.map((s: { source_id: string; output_start: number; output_end: number }) => [
        s.source_id,
        s.output_start,
        s.output_end,
      ]),
    ).toEqual([
      ["b", 0, 4],
      ["a", 4, 8],
    ]);
    expect(stored.render).toEqual({ aspect: "9:16" });

    // Closing while dirty asks first.
    fireEvent.keyDown(window, { key: "Escape" });
    expect(screen.getByRole("alertdialog", { name: CLOSE_QUESTION })).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Tetap edit" }));
    expect(onClose).not.toHaveBeenCalled();

    await act(async () => void fireEvent.click(screen.getByRole("button", { name: "Render Ulang" })));
    expect(onRender).toHaveBeenCalledWith(stored);
  });

  it("opens from its draft, refuses removing the last segment and shows a failed send with Coba Lagi", async () => {
    localStorage.setItem(
      highlightDraftKey("highlight-q1"),
      JSON.stringify({ ...CLIP.highlight_segments, segments: [CLIP.highlight_segments.segments[1]] }),
    );
    const onRender = vi.fn().mockRejectedValueOnce(new Error("window closed")).mockResolvedValueOnce(undefined);
    render(<HighlightEditor clip={CLIP} onRender={onRender} onClose={() => {}} />);
    expect(screen.getAllByRole("listitem")).toHaveLength(1);
    fireEvent.click(segment(1).getByRole("button", { name: "Hapus" }));
    expect(screen.getByRole("alert").textContent).toBe(SIMPLE_KEEP_ONE);

    await act(async () => void fireEvent.click(screen.getByRole("button", { name: "Render Ulang" })));
    expect(screen.getByText("Render Ulang Highlight gagal terkirim")).toBeTruthy();
    await act(async () => void fireEvent.click(screen.getByRole("button", { name: "Coba Lagi" })));
    expect(onRender).toHaveBeenCalledTimes(2);
    expect(screen.queryByText("Render Ulang Highlight gagal terkirim")).toBeNull();
  });

  it("keeps a compilation without a mapping read-only and closes at once", () => {
    const onClose = vi.fn();
    render(<HighlightEditor clip={{ job_id: "highlight-old", path: "" }} onRender={async () => {}} onClose={onClose} />);
    expect(screen.getByText(NO_MAPPING)).toBeTruthy();
    expect(screen.getByText("Video highlight tidak tersedia.")).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Render Ulang" })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Tutup" }));
    expect(onClose).toHaveBeenCalled();
  });
});
