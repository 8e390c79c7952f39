// The voice test on the worker's real answers (recorded by tests/worker/one_shot/tool_modes_test.cpp,
// the sample's Base64 cut short): it passes only when the chosen engine spoke, names what spoke,
// and tells plainly when the chosen engine could not be used.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { VoiceTest } from "../../../common/controls/VoiceTest";
import { installFakeHost } from "../../fakeHost";
import { recordedOutput } from "../../recorded";

const espeakSpoke = recordedOutput("narration_test_espeak");
const edgeRefused = recordedOutput("narration_test_edge");

describe("the voice test", () => {
  beforeEach(() => {
    URL.createObjectURL = vi.fn(() => "blob:sample");
    URL.revokeObjectURL = vi.fn();
  });
  afterEach(cleanup);

  it.each([
    ["espeak-ng chosen and speaking", "windows", espeakSpoke, "✅ ", "Diucapkan oleh: espeak-ng (id+f3)"],
    // What this worker answered for Edge neural before: espeak-ng's sample under the chosen engine.
    ["Edge neural chosen, espeak-ng speaking", "edge", { ...espeakSpoke, engine: "edge" }, "⚠️ ", "Diucapkan oleh: espeak-ng (id+f3)"],
    ["Edge neural chosen, not available", "edge", edgeRefused, "❌ ", null],
  ])("%s", async (_name, engine, answer, mark, speaker) => {
    const host = installFakeHost({ answers: { test_narration: answer } });
    render(<VoiceTest engine={engine} voice="female" language="id" />);
    fireEvent.click(screen.getByRole("button", { name: "Uji suara TTS" }));
    await waitFor(() => expect(screen.queryByText("Menguji suara...")).toBeNull());
    expect(host.calls.find((c) => c.command === "test_narration")?.args).toEqual({ engine, voice: "female", language: "id" });
    const text = document.querySelector(".voice-test")!.textContent!;
    expect(text).toContain(mark);
    if (mark !== "✅ ") expect(text).not.toContain("Uji TTS berhasil");
    if (speaker) expect(screen.getByTestId("voice-test-speaker").textContent).toBe(speaker);
    else expect(screen.queryByTestId("voice-test-speaker")).toBeNull();
    if (mark === "❌ ") expect(text).toContain("Edge neural tidak tersedia di versi ini; klip dengan pilihan ini bersuara espeak-ng.");
  });
});
