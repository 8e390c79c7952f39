// The results panel fed the worker's real "clip_ready" (recorded from a clip job with the AI
// service): the back-end line and badge name every render stage, the AI status lines show, and a
// tile still rendering shows its stage's label.
import { afterEach, describe, expect, it } from "vitest";
import { act, fireEvent, render, within } from "@testing-library/react";
import { installFakeHost } from "../fakeHost";
import { recordedOutput } from "../recorded";
import { LanguageProvider } from "../../common/language";
import { ModalLayerProvider } from "../../common/modal";
import { ShellContext } from "../../common/shellContext";
import { stubShell } from "../dashboard/shellStub";
import { dashboardStore, resetDashboardRuntime } from "../../common/queue/dashboardRuntime";
import { resetResultsRuntime } from "../../common/results/resultsRuntime";
import { ResultsPanel } from "../../results/ResultsPanel";
import { messagePieces } from "../../common/textParts";
import { translateText } from "../../common/translator";

afterEach(() => {
  resetDashboardRuntime();
  resetResultsRuntime();
});

function showPanel() {
  resetDashboardRuntime();
  resetResultsRuntime();
  installFakeHost({});
  render(
    <LanguageProvider language="id" setLanguage={() => {}}>
      <ModalLayerProvider>
        <ShellContext.Provider value={stubShell({ sourceKind: "url", addresses: "", localFile: "", probeGeneration: 0 }, () => {})}>
          <ResultsPanel />
        </ShellContext.Provider>
      </ModalLayerProvider>
    </LanguageProvider>,
  );
}

const tile = () => within(document.querySelector(".clip-tile") as HTMLElement);

describe("a clip as the worker reports it", () => {
  it("lists its render back-ends and the AI steps' status lines", () => {
    showPanel();
    const ready = recordedOutput("clip_ready_with_ai_review");
    act(() => dashboardStore().handleWorkerEvent({ ...ready, type: "clip_ready", job_id: "job_1" }));

    // A processor render carries no chip on its tile; its details name the back-ends.
    expect(tile().queryByText("CPU")).toBeNull();
    expect(document.querySelector(".clip-tile .clip-badge")).toBeNull();
    fireEvent.click(tile().getByText("Detail"));
    const details = within(document.querySelector(".clip-details") as HTMLElement);
    expect(details.getByText(/^Decode /).textContent).toBe(
      "Decode cpu · Compose cpu · Tahap CPU: decode, compose, subtitle, encode · Encode libx264",
    );
    const review = ready.ai_review as { model: string; message: string };
    const narration = ready.narration_review as { status: string; model: string; message: string };
    // The service's own words, marked by the worker, show as written without their marks.
    const shown = (message: string) =>
      messagePieces(message)
        .map((piece) => piece.text)
        .join("");
    expect(details.getByText(/^Timing LLM/).textContent).toBe(`Timing LLM: applied · ${review.model} · ${shown(review.message)}`);
    expect(details.getByText(/^Narasi LLM/).textContent).toBe(
      `Narasi LLM: ${narration.status} · ${narration.model} · ${shown(narration.message)}`,
    );
    // The recorded source (320x240) cannot fill 720p in 9:16: the details say so, in both languages.
    const quality = details.getByText(/^Sumber di bawah kualitas pilihan/).textContent ?? "";
    expect(quality).toBe("Sumber di bawah kualitas pilihan (720p): 320×240");
    expect(translateText(quality, "en")).toBe("Source below the chosen quality (720p): 320×240");
  });

  it("shows the boundary confidence, a fraction from the worker, as a percent", () => {
    showPanel();
    const ready = recordedOutput("clip_ready_with_ai_review");
    act(() => dashboardStore().handleWorkerEvent({ ...ready, type: "clip_ready", job_id: "job_1", boundary_confidence: 0.5 }));
    fireEvent.click(tile().getByText("Detail"));
    const details = within(document.querySelector(".clip-details") as HTMLElement);
    expect(details.getByText(/^Boundary /).textContent).toBe(`Boundary 50% · Quality ${Math.round(Number(ready.quality_score))}%`);
  });

  it("names the stage of a clip still rendering", () => {
    showPanel();
    act(() =>
      dashboardStore().handleWorkerEvent({
        type: "clip_progress",
        job_id: "job_1",
        clip: 1,
        total_clips: 2,
        stage: "rendering",
        progress: 40,
      }),
    );
    expect(tile().getByText("Render MP4")).toBeTruthy();
    expect(tile().queryByText("rendering")).toBeNull();
  });
});

describe("the AI status line of one record", () => {
  it.each([
    [
      { status: "fallback", model: "gpt-x", message: "Jawaban tidak valid." },
      { text: "Timing LLM: fallback · gpt-x · Jawaban tidak valid.", fallback: true },
    ],
    [
      { status: "disabled", message: "Mode lokal." },
      { text: "Timing LLM: disabled · Mode lokal.", fallback: false },
    ],
    [undefined, null],
    ["applied", null],
  ])("%j", async (record, expected) => {
    const { aiReviewLine } = await import("../../results/AiReviewLines");
    expect(aiReviewLine("Timing LLM", record)).toEqual(expected);
  });
});
