// A job's remaining time is one figure: the header, the render lane and the details dialog show
// the same text at the same moment, and the whole queue's estimate is never below it.
import { describe, expect, it } from "vitest";
import { render } from "@testing-library/react";
import { processingDetail } from "../../app/shell/ProcessingIndicator";
import { QueueLanes } from "../../dashboard/QueueLanes";
import { ProcessDetailsDialog } from "../../dashboard/ProcessDetailsDialog";
import { displayFigures } from "../../dashboard/dashboardView";
import { formatRemaining } from "../../common/queue/formats";
import { initialProgress, jobEstimate, queueEstimate, type ProgressState } from "../../common/queue/progressModel";
import type { EngineSnapshot } from "../../common/queue/queueTypes";
import type { QueueItem } from "../../common/queue/types";
import { ModalLayerProvider } from "../../common/modal";

function item(id: string, status: QueueItem["status"]): QueueItem {
  return {
    id,
    label: `${id}.mp4`,
    source: "local",
    value: `/videos/${id}.mp4`,
    resumeKey: id,
    status,
    progress: 0,
    options: {},
    origin: "dashboard",
    customized: false,
    attempt: 0,
  } as QueueItem;
}

function engine(waiting: number): EngineSnapshot {
  return {
    queue: [item("running", "running"), ...Array.from({ length: waiting }, (_, n) => item(`waiting-${n}`, "waiting"))],
    prefetch: {},
    busy: true,
    stopping: false,
    paused: false,
    currentItemId: "running",
    currentJobId: "job-1",
    downloadingKey: "",
    downloadStatus: "",
  };
}

// The first job of a session, in its transcription: the stage has 12 s left and no stage has an
// average yet, so the later stages are reckoned from this stage's pace.
const firstJob: ProgressState = {
  ...initialProgress(),
  stage: "transcribing",
  stageProgress: { ...initialProgress().stageProgress, transcribing: 60 },
  stageEstimate: 12,
  jobProgress: 39,
  jobStartedAt: 0,
};

// A later job: the stages and whole jobs before it left averages, and the jobs were short ones.
const laterJob: ProgressState = {
  ...firstJob,
  stageDurations: { rendering: { total: 80, count: 1 }, detecting_faces: { total: 20, count: 1 } },
  jobDurations: { total: 25, count: 1 },
};

function shownTexts(progress: ProgressState, waiting: number) {
  const snapshot = engine(waiting);
  const figures = displayFigures(snapshot, progress);
  const lane = render(
    <QueueLanes
      download={undefined}
      downloadItem={undefined}
      runningItem={snapshot.queue[0]}
      progress={progress}
      figures={figures}
      cpu={null}
      gpuUtilization={null}
      localSource
      thumb={() => null}
      onOpenDetails={() => {}}
    />,
  );
  const laneText = lane.container.querySelector(".dashboard-lane-active .dashboard-lane-detail")?.textContent ?? "";
  lane.unmount();
  const dialog = render(
    <ModalLayerProvider>
      <ProcessDetailsDialog
        engine={snapshot}
        progress={progress}
        figures={figures}
        localSource
        notice=""
        resources={{ cpu: null, gpu: null }}
        now={0}
        onClose={() => {}}
      />
    </ModalLayerProvider>,
  );
  const dialogText = dialog.baseElement.querySelector(".dashboard-process-side")?.textContent ?? "";
  dialog.unmount();
  return { figures, header: processingDetail(figures, true), lane: laneText, dialog: dialogText };
}

describe("one remaining time per job", () => {
  it.each([
    ["the first job, before any stage has an average", firstJob],
    ["a later job, with the averages of earlier ones", laterJob],
  ])("%s: header, lane and details dialog show the same figure", (_name, progress) => {
    const { figures, header, lane, dialog } = shownTexts(progress, 0);
    expect(figures.jobEstimate).not.toBeNull();
    const job = formatRemaining(figures.jobEstimate as number);
    // The stage's own 12 s is not the job's time: the stages after it still have to run.
    expect(job).not.toBe(formatRemaining(12));
    expect(header).toBe(job);
    expect(lane).toContain(job);
    expect(dialog).toBe(job);
  });

  it.each([
    ["first job, two waiting", firstJob, 2],
    ["later job shorter on average than this one, one waiting", laterJob, 1],
    ["later job, none waiting", laterJob, 0],
  ])("the whole queue's estimate is the running job's plus the waiting ones: %s", (_name, progress, waiting) => {
    const job = jobEstimate(progress, true) as number;
    const queue = queueEstimate(progress, true, waiting) as number;
    expect(queue).toBeGreaterThanOrEqual(job);
    if (waiting === 0) expect(queue).toBe(job);
    else expect(queue).toBeGreaterThan(job);
    // The header, with videos waiting, shows the queue's figure and the count of videos.
    const { header } = shownTexts(progress, waiting);
    expect(header).toBe(waiting > 0 ? `${formatRemaining(queue)} · ${waiting + 1} video` : formatRemaining(job));
  });

  it("reckons the later stages at the current stage's pace before any average exists", () => {
    // Transcription (weight 20) is 60 % done with 12 s left: 30 s for the whole stage, 1.5 s per
    // unit of weight; the stages after it weigh 15+5+5+5+20+3 = 53.
    expect(jobEstimate(firstJob, true)).toBeCloseTo(12 + 53 * 1.5);
  });
});
