// The tools inside the Edit Workspace: selected from the rail, their changes reach the edit the
// workspace keeps (its draft is what the render submission is built from) and the key M keys a crop.
import { describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { installFakeHost } from "../../fakeHost";
import { trimDraftKey } from "../../../common/storage";
import { EditWorkspace } from "../../../editor/workspace/EditWorkspace";

const CLIP = { clip: 2, job_label: "Talk", job_metadata_path: "/r/metadata.json", job_output_dir: "/r", text: "teks" };
const CONTEXT = {
  source_available: true,
  source_path: "/src.mp4",
  start: 20,
  end: 40,
  source_duration: 4000,
  source_fps: 25,
  min_duration: 1,
  max_duration: 4000,
  subtitles_enabled: true,
  subtitle_source_language: "id",
  subtitle_cues: [{ id: "c1", start: 20, end: 22, text: "Halo semua" }],
  analysis_samples: [{ time: 21, faces: [{ id: 1, box: [0.4, 0.2, 0.2, 0.3] }], center_x: 0.5, center_y: 0.35 }],
};

const draft = () => JSON.parse(window.localStorage.getItem(trimDraftKey("job_1:2")) ?? "null");

describe("tools in the workspace", () => {
  it("changes made in the tools land in the edit's draft", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval"] });
    vi.spyOn(HTMLMediaElement.prototype, "play").mockImplementation(() => Promise.resolve());
    try {
      installFakeHost({ label: "editor-x", answers: { clip_edit_context: CONTEXT } as never });
      render(<EditWorkspace clip={CLIP} clipKey="job_1:2" renderOutputDir="" onClose={() => {}} onRestoreVersion={async () => {}} />);
      await act(async () => {});
      const rail = within(screen.getByRole("tablist", { name: "Alat editor" }));

      fireEvent.click(rail.getByRole("tab", { name: /Framing/ }));
      fireEvent.change(screen.getByLabelText("Zoom"), { target: { value: "1.4" } });
      fireEvent.keyDown(window, { key: "m" });
      expect(screen.getByTestId("status").textContent).toBe("Keyframe crop ditambahkan");

      fireEvent.click(rail.getByRole("tab", { name: /Subtitle/ }));
      fireEvent.click(screen.getByText("Minimal"));
      fireEvent.click(screen.getByText("Punch"));
      fireEvent.click(screen.getByText("Minimal"));

      fireEvent.click(rail.getByRole("tab", { name: /Intro/ }));
      fireEvent.click(screen.getByLabelText("Tambahkan intro"));

      fireEvent.click(rail.getByRole("tab", { name: /Identity/ }));
      fireEvent.change(screen.getByLabelText("Layout (opsional)"), { target: { value: "source_full" } });
      fireEvent.click(screen.getByText("Terapkan Koreksi"));

      await act(async () => void vi.advanceTimersByTime(500));
      const saved = draft();
      expect(saved.cropZoom).toBe(1.4);
      expect(saved.cropKeyframes).toMatchObject([{ time: 20, scale: 1.4 }]);
      expect(saved.subtitleCues).toMatchObject([{ id: "c1", size: 54, animation: "none", max_lines: 1 }]);
      expect(saved.intro).toMatchObject({ title: "Talk", text: "Halo semua", frame_time: 20 });
      expect(saved.automationCorrections).toMatchObject([{ start: 20, end: 25, layout: "source_full" }]);
      expect(screen.getByTestId("dirty").textContent).toBe("Ada perubahan belum dirender");
    } finally {
      vi.useRealTimers();
    }
  });
});
