// The page meets the bundled manager's real output: events, answers and clip records recorded
// from the stand-in worker run with the fake yt-dlp (tests/worker/multistream_manager_test.cpp
// writes them with RECORD_MULTISTREAM_FIXTURE=web/test/multistream/recorded/manager-run.json).
// Streams get their titles, channels and pictures; the party's Party Clip completes into a
// result; the search answer lists its rows; the measured verdict fills the compatibility card;
// two streams' highlights are not duplicates; and a drag on the stream-map picture is measured
// against the picture, not the box around it.
import { afterEach, describe, expect, it } from "vitest";
import { act, fireEvent, render, screen } from "@testing-library/react";
import type { ReactElement } from "react";
import { LanguageProvider } from "../../common/language";
import { installFakeHost, type FakeHost } from "../fakeHost";
import { emptyModel, intakeMultistreamEvent, type MultistreamModel } from "../../multistream/eventIntake";
import { liveMonitor, LiveMonitorStore } from "../../multistream/liveMonitorStore";
import { LiveSearchPanel } from "../../multistream/LiveSearchPanel";
import { searchRows } from "../../multistream/liveSearch";
import { StreamMapDialog } from "../../multistream/StreamMapDialog";
import { compatibilityFigure, runCompatibilityTest } from "../../multistream/streamActions";
import { isDuplicateResult } from "../../multistream/results/qualityVerdict";
import type { MultiStreamResult } from "../../multistream/results/resultRecords";
import { partyResult } from "../../multistream/results/resultSources";
import run from "./recorded/manager-run.json";
import search from "./recorded/search.json";
import compatibility from "./recorded/compatibility.json";
import hookClips from "./recorded/hook-clips.json";

let host: FakeHost | undefined;
afterEach(() => {
  host?.uninstall();
  host = undefined;
});

const show = (ui: ReactElement) =>
  render(
    <LanguageProvider language="id" setLanguage={() => {}}>
      {ui}
    </LanguageProvider>,
  );
async function settle(): Promise<void> {
  for (let i = 0; i < 5; i++) await act(async () => {});
}

// The recorded run through the page's intake, as the "multistream-event" listener feeds it.
function replay(): { model: MultistreamModel; monitor: LiveMonitorStore; notices: string[]; errors: string[]; ready: unknown[] } {
  const monitor = new LiveMonitorStore();
  let model = emptyModel();
  const notices: string[] = [];
  const errors: string[] = [];
  const ready: unknown[] = [];
  for (const event of run.events as Record<string, unknown>[]) {
    // The host hands highlight candidates to the hook queue instead of the page.
    if (event.type === "highlight_candidate") continue;
    const result = intakeMultistreamEvent(model, event, monitor);
    model = result.model;
    if (result.notice) notices.push(result.notice);
    if (result.error) errors.push(result.error);
    if (result.clipReady) ready.push(result.clipReady);
  }
  return { model, monitor, notices, errors, ready };
}

describe("the bundled manager's recorded run", () => {
  it("gives each stream its title, channel and picture", () => {
    const { model, monitor, errors } = replay();
    expect(errors).toEqual([]);
    const byId = Object.fromEntries(model.sessions.map((session) => [session.stream_id, session]));
    expect(byId.aaaaaaaaaaaa).toMatchObject({ title: "Live partyone", channel: "partyone", status: "live" });
    expect(byId.bbbbbbbbbbbb).toMatchObject({ title: "Live partytwo", channel: "partytwo", status: "live" });
    for (const id of ["aaaaaaaaaaaa", "bbbbbbbbbbbb"]) {
      const picture = monitor.getState().previews[id];
      expect(picture?.image).toMatch(/^data:image\/jpeg;base64,\/9j\//);
      expect(typeof picture?.captured_at).toBe("number");
    }
  });

  it("renders the party's candidate into a completed Party Clip and a result record", () => {
    const { model, notices, ready } = replay();
    expect(model.parties).toHaveLength(1);
    expect(model.candidates).toHaveLength(1);
    const candidate = model.candidates[0];
    expect(candidate).toMatchObject({ status: "completed", progress: 100 });
    expect(candidate.path).toMatch(/\.mp4$/);
    expect(notices).toContain(`Party Clip selesai: ${candidate.path}`);
    expect(ready).toHaveLength(1);
    const record = partyResult(candidate as unknown as Record<string, unknown>, candidate.path as string, new Date(0));
    expect(record).toMatchObject({ type: "party", path: candidate.path, title: candidate.title });
  });

  it("shows the search answer's rows", async () => {
    expect(searchRows(search, false).map((row) => [row.video_id, row.channel])).toEqual([
      ["fakelive0001", "Kanal Satu"],
      ["fakelive0002", "Kanal Dua"],
    ]);
    host = installFakeHost({ answers: { search_multistream_livestreams: search } });
    show(<LiveSearchPanel mode="auto" sessions={[]} formAddress="" onPick={() => {}} />);
    fireEvent.click(screen.getAllByRole("button", { name: "Search Live" })[0]);
    fireEvent.change(screen.getByPlaceholderText("Contoh: Mobile Legends Indonesia"), { target: { value: "fake live" } });
    fireEvent.submit(document.querySelector(".live-search-form")!);
    await settle();
    expect([...document.querySelectorAll<HTMLElement>("[data-video-id]")].map((row) => row.dataset.videoId)).toEqual([
      "fakelive0001",
      "fakelive0002",
    ]);
    expect(document.body.textContent).not.toContain("Tidak ada livestream aktif yang ditemukan.");
  });

  it("gives the compatibility notice every figure of the measured verdict", async () => {
    host = installFakeHost({ answers: { run_multistream_compatibility: compatibility } });
    const notices: string[] = [];
    await runCompatibilityTest({
      setBusy: () => {},
      showError: () => {},
      showNotice: (text: string) => notices.push(text),
    } as unknown as Parameters<typeof runCompatibilityTest>[0]);
    expect(notices).toEqual([`Tes kompatibilitas selesai: kapasitas aman ${compatibility.safe_capacity} stream.`]);
    for (const figure of [
      compatibility.maximum_tested_capacity,
      compatibility.current_available_capacity,
      compatibility.benchmark.proxy_realtime,
    ])
      expect(compatibilityFigure(figure)).not.toBe("—");
  });

  it("never calls a highlight of one stream a duplicate of another's", () => {
    const records: MultiStreamResult[] = (hookClips as Record<string, unknown>[]).map((clip, index) => ({
      id: `hook-${index}`,
      type: "highlight",
      title: `Highlight ${index}`,
      path: clip.path as string,
      created_at: "",
      moment_id: clip.moment_id as string,
      source_path: `/candidates/${index}.mp4`,
      start: clip.start as number,
      end: clip.end as number,
    }));
    expect(records[0].moment_id).not.toBe(records[1].moment_id);
    expect(isDuplicateResult(records[1], records)).toBe(false);
    expect(isDuplicateResult({ ...records[1], id: "again" }, records)).toBe(true);
  });
});

// jsdom has no pointer events: a mouse event with the pointer's id stands in for them.
class TestPointerEvent extends MouseEvent {
  readonly pointerId: number;
  constructor(type: string, init: PointerEventInit = {}) {
    super(type, init);
    this.pointerId = init.pointerId ?? 0;
  }
}

describe("the stream-map dialog", () => {
  it("measures a drag against the drawn picture, not the box around it", async () => {
    if (!("PointerEvent" in window)) Object.assign(window, { PointerEvent: TestPointerEvent });
    const image = (run.events as Record<string, unknown>[]).find(
      (event) => event.type === "stream_update" && event.stream_id === "aaaaaaaaaaaa" && event.live_preview,
    )!.live_preview as { image: string; captured_at: number };
    liveMonitor.setPreview("aaaaaaaaaaaa", image);
    show(
      <StreamMapDialog streamId="aaaaaaaaaaaa" manualLayoutMap={null} status="live" onSave={async () => {}} onCancel={async () => {}} />,
    );
    const picture = document.querySelector<HTMLImageElement>("[data-stream-map-picture] img")!;
    fireEvent.load(picture);
    // The picture is 310 × 174 at the top of a 310 × 468 box.
    const rect = (width: number, height: number) => () =>
      ({ left: 0, top: 0, x: 0, y: 0, width, height, right: width, bottom: height, toJSON: () => ({}) }) as DOMRect;
    const area = document.querySelector<HTMLElement>("[data-stream-map-picture]")!;
    area.getBoundingClientRect = rect(310, 468);
    picture.getBoundingClientRect = rect(310, 174);
    // A box around the camera: 50 % to 80 % across, 11.1 % to 44.4 % down the picture.
    fireEvent.pointerDown(area, { button: 0, pointerId: 1, clientX: 155, clientY: 19.33 });
    fireEvent.pointerMove(area, { pointerId: 1, clientX: 248, clientY: 77.33 });
    fireEvent.pointerUp(area, { pointerId: 1, clientX: 248, clientY: 77.33 });
    await settle();
    const fields = [...document.querySelectorAll<HTMLInputElement>(".stream-map-fields input")].map((input) => input.value);
    expect(fields).toEqual(["50.0", "11.1", "30.0", "33.3"]);
    const box = document.querySelector<HTMLElement>(".stream-map-box")!;
    expect(box.parentElement?.hasAttribute("data-stream-map-frame")).toBe(true);
  });
});
