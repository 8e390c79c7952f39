import { describe, expect, it } from "vitest";
import { processingDetail } from "../../app/shell/ProcessingIndicator";
import type { DisplayFigures } from "../../dashboard/dashboardView";
import type { PrefetchEntry } from "../../common/queue/types";

const download: PrefetchEntry = {
  itemId: "a",
  resumeKey: "k",
  label: "a",
  state: "running",
  attempt: 0,
  progress: 30,
  speed: 0,
  downloaded: 0,
  total: 0,
  eta: 0,
  updatedAt: 0,
};

function figures(overrides: Partial<DisplayFigures>): DisplayFigures {
  return {
    download: null,
    stage: "transcribing",
    progress: 0,
    idle: false,
    jobEstimate: null,
    queueEstimate: null,
    waiting: 0,
    ...overrides,
  };
}

describe("header processing indicator", () => {
  it.each([
    ["queue time alone when nothing waits", figures({ queueEstimate: 150 }), false, "~3 menit lagi"],
    ["queue time with the videos left", figures({ queueEstimate: 5400, waiting: 2 }), false, "~1 jam 30 menit lagi · 3 video"],
    ["stage while the time is unknown", figures({ waiting: 2 }), false, "Transkripsi · mesin tetap bekerja"],
    [
      "stage while a download shows, even with a time",
      figures({ queueEstimate: 90, download, stage: "downloading" }),
      false,
      "Unduh / impor · mesin tetap bekerja",
    ],
    ["local import wording", figures({ stage: "downloading" }), true, "Import file lokal · mesin tetap bekerja"],
  ])("%s", (_name, shown, local, expected) => {
    expect(processingDetail(shown, local)).toBe(expected);
  });
});
