// The frames tool and the stream-map section inside the Edit Workspace against a fake host: at
// four frames no fifth can be drawn until one is deleted, Escape ends a drawing before it would
// close the editor, timing buttons keep 0.2 s, and a first mode choice makes a stream map.
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { installFakeHost } from "../../fakeHost";
import { EditWorkspace } from "../../../editor/workspace/EditWorkspace";

const frame = (n: number) => ({
  id: `frame-${n}`,
  source_box: [0.1, 0.1, 0.3, 0.3],
  output_box: [0.46, 0.04, 0.5],
  start: 21,
  end: 30,
  border: true,
});
const CLIP = { clip: 2, job_label: "Talk", job_metadata_path: "/r/metadata.json", job_output_dir: "/r" };
const CONTEXT = {
  source_available: true,
  source_path: "/src.mp4",
  start: 20,
  end: 40,
  source_duration: 400,
  source_fps: 25,
  min_duration: 1,
  max_duration: 400,
  overlays: [frame(1), frame(2), frame(3), frame(4)],
};

afterEach(() => {
  cleanup();
  localStorage.clear();
});

async function open() {
  installFakeHost({ label: "editor-x", answers: { clip_edit_context: CONTEXT } as never });
  const onClose = vi.fn();
  render(<EditWorkspace clip={CLIP} clipKey="job_1:2" renderOutputDir="" onClose={onClose} onRestoreVersion={async () => {}} />);
  await act(async () => {});
  return onClose;
}

const rail = () => within(screen.getByRole("tablist", { name: "Alat editor" }));

describe("the frames tool in the workspace", () => {
  it("holds four frames, frees a place on delete and ends a drawing on Escape", async () => {
    const onClose = await open();
    fireEvent.click(rail().getByRole("tab", { name: /Frame$/ }));
    expect(screen.getByTestId("frame-count").textContent).toBe("4/4");
    const add = screen.getByRole("button", { name: "Tambah frame dari sumber" }) as HTMLButtonElement;
    expect(add.disabled).toBe(true);
    expect(screen.getByText("Pilih frame untuk mengatur waktu, ukuran, dan posisinya.")).toBeTruthy();

    fireEvent.click(screen.getByRole("button", { name: /^Frame 2 · / }));
    fireEvent.click(screen.getByRole("button", { name: "Mulai di playhead" })); // playhead 20 s
    expect(screen.getByText("Tampil 0:20.0 – 0:30.0")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Hapus frame" }));
    expect(screen.getByTestId("frame-count").textContent).toBe("3/4");
    expect(add.disabled).toBe(false);

    fireEvent.click(add);
    expect(screen.getByRole("button", { name: "Batal menandai area" })).toBeTruthy();
    fireEvent.keyDown(window, { key: "Escape" });
    expect(screen.getByRole("button", { name: "Tambah frame dari sumber" })).toBeTruthy();
    expect(onClose).not.toHaveBeenCalled();
    expect(screen.getByTestId("dirty").textContent).toBe("Ada perubahan belum dirender");
  });

  it("makes a stream map on the first mode choice and adds a donation at the playhead", async () => {
    await open();
    fireEvent.click(rail().getByRole("tab", { name: /Framing/ }));
    expect(screen.getByTestId("stream-map-chip").textContent).toBe("Nonaktif");
    fireEvent.change(screen.getByRole("combobox", { name: "Mode Peta Stream" }), { target: { value: "camera_full" } });
    expect(screen.getByTestId("stream-map-chip").textContent).toBe("Kamera penuh");
    const camera = within(screen.getByRole("group", { name: /Kamera utama/ }));
    fireEvent.change(camera.getByLabelText("Lebar"), { target: { value: "0.9" } });
    expect((camera.getByLabelText("X") as HTMLInputElement).value).toBe("0.1");
    fireEvent.click(screen.getByRole("button", { name: "Tambah donasi di playhead" }));
    const donation = within(screen.getByRole("group", { name: "Donasi 1" }));
    expect((donation.getByLabelText("Mulai") as HTMLInputElement).value).toBe("20");
    expect((donation.getByLabelText("Selesai") as HTMLInputElement).value).toBe("25");
    fireEvent.change(donation.getByLabelText("Lebar"), { target: { value: "0" } });
    expect((donation.getByLabelText("Lebar") as HTMLInputElement).value).toBe("0.005");
    expect(screen.getByRole("button", { name: "Donasi 1" })).toBeTruthy(); // the timeline's donation block
  });
});
