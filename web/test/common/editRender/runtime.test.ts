// The main window's edit-render queue bound to the dashboard's clip results: a re-rendered clip
// takes the worker's new range, in its row and in its Smart Timing draft.
import { afterEach, describe, expect, it } from "vitest";
import { installFakeHost } from "../../fakeHost";
import { recordedOutput } from "../../recorded";
import { dashboardStore, resetDashboardRuntime } from "../../../common/queue/dashboardRuntime";
import { editRenderQueue, resetEditRenderRuntime } from "../../../common/editRender/editRenderRuntime";

afterEach(() => {
  resetDashboardRuntime();
  resetEditRenderRuntime();
});

describe("an editor's re-render reaching the results", () => {
  it("moves the clip's timing draft to the rendered range", async () => {
    const ready = recordedOutput("clip_ready_with_ai_review");
    installFakeHost({ answers: { adjust_clip_timing: { ...ready, start: 3.5, end: 7.25 } } });
    const store = dashboardStore();
    store.handleWorkerEvent({ ...ready, type: "clip_ready", job_id: "job_1", clip: 1, start: 2, end: 9 });
    expect(store.getSnapshot().timingDrafts["job_1:1"]).toEqual({ start: 2, end: 9 });

    editRenderQueue().enqueue("job_1:1", { metadataPath: "/r/metadata.json", clipIndex: 1, start: 3.5, end: 7.25 });
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(store.clipRows()[0]).toMatchObject({ start: 3.5, end: 7.25 });
    expect(store.getSnapshot().timingDrafts["job_1:1"]).toEqual({ start: 3.5, end: 7.25 });
  });
});
