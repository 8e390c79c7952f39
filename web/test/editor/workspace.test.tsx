// The Edit Workspace in the page against a fake host: the error box and its retry, the draft laid
// over the context, typing times into the trim fields, undo, Ctrl+S, and closing with changes.
import { describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { installFakeHost, Refusal } from "../fakeHost";
import { trimDraftKey } from "../../common/storage";
import { EditWorkspace } from "../../editor/workspace/EditWorkspace";

const CLIP = { clip: 2, job_label: "Talk", job_metadata_path: "/r/metadata.json", job_output_dir: "/r" };
const CONTEXT = {
  source_available: true,
  source_path: "/src.mp4",
  start: 20,
  end: 40,
  source_duration: 4000,
  source_fps: 25,
  min_duration: 1,
  max_duration: 4000,
};

function open(answers: Record<string, unknown>) {
  const host = installFakeHost({ label: "editor-x", answers: answers as never });
  const onClose = vi.fn();
  render(<EditWorkspace clip={CLIP} clipKey="job_1:2" renderOutputDir="" onClose={onClose} onRestoreVersion={async () => {}} />);
  return { host, onClose };
}

const field = (name: string) => screen.getByRole("textbox", { name }) as HTMLInputElement;

describe("the Edit Workspace", () => {
  it("shows a failed context with Coba Lagi, which loads again", async () => {
    let calls = 0;
    const { host } = open({ clip_edit_context: () => (++calls === 1 ? new Refusal("Metadata klip tidak ditemukan.") : CONTEXT) });
    await act(async () => {});
    expect(screen.getByText("Tidak dapat membuka editor.")).toBeTruthy();
    expect(screen.getByText("Metadata klip tidak ditemukan.")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Coba Lagi" }));
    await act(async () => {});
    expect(host.callsOf("clip_edit_context")).toEqual([
      { metadataPath: "/r/metadata.json", clipIndex: 2, renderOutputDir: "/r" },
      { metadataPath: "/r/metadata.json", clipIndex: 2, renderOutputDir: "/r" },
    ]);
    expect(field("Start").value).toBe("0:20.0");
    expect(screen.getByTestId("dirty").textContent).toBe("Tidak ada perubahan");
    const rail = within(screen.getByRole("tablist", { name: "Alat editor" }));
    expect((rail.getByRole("tab", { name: /Framing/ }) as HTMLButtonElement).disabled).toBe(false);
    expect((rail.getByRole("tab", { name: /Frame$/ }) as HTMLButtonElement).disabled).toBe(false);
    expect((rail.getByRole("tab", { name: /Trim/ }) as HTMLButtonElement).disabled).toBe(false);
  });

  it("starts from the draft, takes typed times, undoes, saves with Ctrl+S and asks before closing", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval"] });
    try {
      window.localStorage.setItem(trimDraftKey("job_1:2"), JSON.stringify({ start: 25, end: 45, savedAt: 1 }));
      const { onClose } = open({ clip_edit_context: CONTEXT });
      await act(async () => {});
      expect(field("Start").value).toBe("0:25.0");
      expect(screen.getByTestId("dirty").textContent).toBe("Ada perubahan belum dirender");
      await act(async () => void vi.advanceTimersByTime(500)); // the load's own history step

      // Hours, minutes and seconds; an empty part puts the timecode back.
      fireEvent.change(field("End"), { target: { value: "1:02:03" } });
      fireEvent.keyDown(field("End"), { key: "Enter" });
      expect(field("End").value).toBe("1:02:03.0");
      fireEvent.change(field("End"), { target: { value: "1::03" } });
      fireEvent.blur(field("End"));
      expect(field("End").value).toBe("1:02:03.0");
      await act(async () => void vi.advanceTimersByTime(500));
      expect(JSON.parse(window.localStorage.getItem(trimDraftKey("job_1:2"))!)).toMatchObject({ start: 25, end: 3723 });

      fireEvent.keyDown(window, { key: "z", ctrlKey: true });
      expect(field("End").value).toBe("0:45.0");
      await act(async () => void vi.advanceTimersByTime(500));
      fireEvent.keyDown(window, { key: "Z", ctrlKey: true, shiftKey: true });
      expect(field("End").value).toBe("1:02:03.0");

      fireEvent.keyDown(window, { key: "s", ctrlKey: true });
      expect(screen.getByTestId("status").textContent).toBe("Draft disimpan");

      // Escape with changes asks; "Tetap edit" keeps the editor; "Buang perubahan" drops the draft.
      fireEvent.keyDown(window, { key: "Escape" });
      const dialog = within(screen.getByRole("alertdialog"));
      expect(dialog.getByText("Ada perubahan edit yang belum dirender.")).toBeTruthy();
      fireEvent.click(dialog.getByRole("button", { name: "Tetap edit" }));
      expect(screen.queryByRole("alertdialog")).toBeNull();
      fireEvent.click(screen.getByRole("button", { name: "Tutup Edit Workspace" }));
      fireEvent.click(screen.getByRole("button", { name: "Buang perubahan" }));
      expect(onClose).toHaveBeenCalledTimes(1);
      expect(window.localStorage.getItem(trimDraftKey("job_1:2"))).toBeNull();
    } finally {
      vi.useRealTimers();
    }
  });

  it("makes one undo step of a drag, however long the pointer rests on the way", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval"] });
    try {
      open({ clip_edit_context: CONTEXT });
      await act(async () => {});
      await act(async () => void vi.advanceTimersByTime(500)); // the load's own history step
      // The track shows the whole source, one pixel a second.
      const track = document.querySelector(".ew-track") as HTMLElement;
      track.getBoundingClientRect = () => ({
        left: 0,
        top: 0,
        right: 4000,
        bottom: 60,
        width: 4000,
        height: 60,
        x: 0,
        y: 0,
        toJSON: () => ({}),
      });
      const handle = screen.getByRole("button", { name: "Handle akhir" });
      // jsdom has no PointerEvent: mouse events of the pointer's names carry the place.
      const pointer = (target: EventTarget, type: string, x: number) =>
        fireEvent(target as Element, new MouseEvent(type, { bubbles: true, button: 0, clientX: x }));
      const drag = async (...stops: Array<{ x: number; restMs: number }>) => {
        pointer(handle, "pointerdown", 40);
        for (const stop of stops) {
          pointer(window, "pointermove", stop.x);
          await act(async () => void vi.advanceTimersByTime(stop.restMs));
        }
        pointer(window, "pointerup", stops.at(-1)!.x);
        await act(async () => void vi.advanceTimersByTime(500));
      };
      // A typed start, and the drag begun before its quiet period ends: two steps.
      fireEvent.change(field("Start"), { target: { value: "0:30" } });
      fireEvent.keyDown(field("Start"), { key: "Enter" });
      // The hand rests longer than the history's quiet period twice before letting go.
      await drag({ x: 100, restMs: 600 }, { x: 200, restMs: 900 }, { x: 300, restMs: 0 });
      expect(field("End").value).toBe("5:00.0");
      // A second drag, quick, is a step of its own.
      await drag({ x: 420, restMs: 0 });
      expect(field("End").value).toBe("7:00.0");

      const undo = screen.getByRole("button", { name: "Undo perubahan trim" }) as HTMLButtonElement;
      fireEvent.click(undo);
      expect(field("End").value).toBe("5:00.0");
      await act(async () => void vi.advanceTimersByTime(500));
      fireEvent.click(undo);
      expect(field("End").value).toBe("0:40.0");
      expect(field("Start").value).toBe("0:30.0");
      await act(async () => void vi.advanceTimersByTime(500));
      fireEvent.click(undo);
      expect(field("Start").value).toBe("0:20.0");
      await act(async () => void vi.advanceTimersByTime(500));
      expect(undo.disabled).toBe(true);
      const redo = screen.getByRole("button", { name: "Redo perubahan trim" });
      fireEvent.click(redo);
      await act(async () => void vi.advanceTimersByTime(500));
      fireEvent.click(redo);
      expect(field("End").value).toBe("5:00.0");
    } finally {
      vi.useRealTimers();
    }
  });

  it("closes at once without changes and ignores keys while typing", async () => {
    const { onClose } = open({ clip_edit_context: CONTEXT });
    await act(async () => {});
    fireEvent.keyDown(field("Start"), { key: "i" });
    expect(screen.getByTestId("trim-length").textContent).toBe("0:20.0");
    fireEvent.keyDown(window, { key: "?", shiftKey: true });
    expect(screen.getByRole("note", { name: "Pintasan keyboard" })).toBeTruthy();
    fireEvent.keyDown(window, { key: "Escape" }); // first the shortcut list
    expect(screen.queryByRole("note")).toBeNull();
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.keyDown(window, { key: "Escape" });
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});
