// The main window's edit-render queue: one render at a time, the labels of waiting clips, a
// newer edit replacing an older waiting one, cancel and retry under a fresh job id, failures, and
// the pending-set rule: a newer edit queued while its clip renders is rendered after it, and the
// clip's draft stays until that latest edit has rendered.
import { describe, expect, it } from "vitest";
import { recordedHostError } from "../../recorded";
import {
  CANCELED_BEFORE_START,
  DONE_CLEAR_MS,
  EditRenderQueue,
  multistreamResultId,
  type RenderArgs,
} from "../../../common/editRender/editRenderQueue";

interface Call {
  command: string;
  args: RenderArgs;
  resolve(value: unknown): void;
  reject(error: unknown): void;
}

function harness() {
  const calls: Call[] = [];
  const removedDrafts: string[] = [];
  const replaced: [string, Record<string, unknown>][] = [];
  const multistream: [string, Record<string, unknown>][] = [];
  const errors: string[] = [];
  const timers: { run: () => void; ms: number }[] = [];
  let ids = 0;
  let cancelAnswer: () => unknown = () => null;
  const queue = new EditRenderQueue({
    invoke: (command, args) => {
      if (command === "cancel_active_render") {
        calls.push({ command, args, resolve: () => {}, reject: () => {} });
        return Promise.resolve().then(cancelAnswer);
      }
      return new Promise((resolve, reject) => calls.push({ command, args, resolve, reject }));
    },
    removeDraft: (key) => removedDrafts.push(key),
    replaceClip: (key, answer) => replaced.push([key, answer]),
    updateMultistreamResult: (id, patch) => multistream.push([id, patch]),
    showError: (text) => errors.push(text),
    later: (run, ms) => timers.push({ run, ms }),
    newJobId: () => `edit-fresh-${++ids}`,
  });
  const renders = () => calls.filter((c) => c.command === "adjust_clip_timing");
  const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
  const states = () => Object.fromEntries(Object.entries(queue.getStates()).map(([k, s]) => [k, s.state]));
  return {
    queue,
    renders,
    removedDrafts,
    replaced,
    multistream,
    errors,
    timers,
    settle,
    states,
    cancelWith: (answer: () => unknown) => (cancelAnswer = answer),
    calls,
  };
}

const args = (jobId: string, start = 10): RenderArgs => ({ metadataPath: "/r/metadata.json", clipIndex: 1, start, end: start + 10, jobId });

describe("the edit-render queue", () => {
  it("renders one clip at a time, labels the waiting ones and keeps one entry with the newer arguments", async () => {
    const t = harness();
    t.queue.enqueue("job:1", args("edit-a"));
    t.queue.enqueue("job:2", args("edit-b"));
    t.queue.enqueue("job:3", args("edit-c"));
    t.queue.enqueue("job:2", args("edit-b2", 50)); // waiting: replaced, not added twice
    expect(t.renders()).toHaveLength(1);
    expect(t.renders()[0]!.args).toMatchObject({ jobId: "edit-a" });
    expect(t.states()).toEqual({ "job:1": "rendering", "job:2": "queued", "job:3": "queued" });
    expect(t.queue.waiting()).toEqual(["job:1", "job:2", "job:3"]);
    expect(t.queue.isBusy("job:2")).toBe(true);

    t.renders()[0]!.resolve({ path: "/r/clip_01_v2.mp4", start: 10, end: 20 });
    await t.settle();
    expect(t.renders()).toHaveLength(2);
    expect(t.renders()[1]!.args).toMatchObject({ jobId: "edit-b2", start: 50 });
    expect(t.states()).toMatchObject({ "job:1": "done", "job:2": "rendering", "job:3": "queued" });
    expect(t.replaced).toEqual([["job:1", { path: "/r/clip_01_v2.mp4", start: 10, end: 20 }]]);
    expect(t.removedDrafts).toEqual(["job:1"]);
    expect(t.queue.pendingOf("job:1")).toBeUndefined();

    // "done" clears itself 2.5 s later.
    expect(t.timers.map((x) => x.ms)).toEqual([DONE_CLEAR_MS]);
    t.timers[0]!.run();
    expect(t.queue.stateOf("job:1")).toBeUndefined();
    expect(t.queue.isBusy("job:1")).toBe(false);
  });

  it("cancels a waiting clip before it starts and retries it under a fresh id", async () => {
    const t = harness();
    t.queue.enqueue("job:1", args("edit-a"));
    t.queue.enqueue("job:2", args("edit-b"));
    await t.queue.cancel("job:2");
    expect(t.queue.stateOf("job:2")).toEqual({ state: "canceled", error: CANCELED_BEFORE_START });
    expect(t.queue.isBusy("job:2")).toBe(false);
    expect(t.queue.waiting()).toEqual(["job:1"]);
    t.queue.retry("job:2");
    expect(t.states()["job:2"]).toBe("queued");
    t.renders()[0]!.resolve({});
    await t.settle();
    expect(t.renders()[1]!.args).toMatchObject({ jobId: "edit-fresh-1", start: 10 });
  });

  it("cancels a running render through the host; a late cancel is ignored, another failure shown", async () => {
    const t = harness();
    t.queue.enqueue("job:1", args("edit-a"));
    await t.queue.cancel("job:1");
    expect(t.calls.filter((c) => c.command === "cancel_active_render").map((c) => c.args)).toEqual([
      { jobId: "edit-a", kind: "clip_timing" },
    ]);
    t.cancelWith(() => {
      throw recordedHostError("already_finished");
    });
    await t.queue.cancel("job:1");
    expect(t.errors).toEqual([]);
    t.cancelWith(() => {
      throw new Error("Render state unavailable.");
    });
    await t.queue.cancel("job:1");
    expect(t.errors).toEqual(["Render gagal dibatalkan: Render state unavailable."]);

    // The render then fails with the host's cancel text: canceled, and the arguments stay.
    t.renders()[0]!.reject(new Error("Render ulang dibatalkan."));
    await t.settle();
    expect(t.queue.stateOf("job:1")).toEqual({ state: "canceled", jobId: "edit-a", error: "Render ulang dibatalkan." });
    expect(t.queue.pendingOf("job:1")).toMatchObject({ jobId: "edit-a" });
    expect(t.removedDrafts).toEqual([]);
    await t.queue.cancel("job:1"); // nothing to cancel any more
    expect(t.calls.filter((c) => c.command === "cancel_active_render")).toHaveLength(3);
  });

  it("marks a failure with its text, keeps the arguments and retries them under a new id", async () => {
    const t = harness();
    t.queue.enqueue("job:1", args("edit-a"));
    t.renders()[0]!.reject(new Error("Source video tidak ditemukan."));
    await t.settle();
    expect(t.queue.stateOf("job:1")).toEqual({ state: "failed", jobId: "edit-a", error: "Source video tidak ditemukan." });
    t.queue.retry("job:1");
    expect(t.renders()[1]!.args.jobId).toBe("edit-fresh-1");
    expect(t.queue.stateOf("job:1")).toEqual({ state: "rendering", jobId: "edit-fresh-1" });
    t.queue.retry("job:unknown"); // no arguments: nothing happens
    expect(t.renders()).toHaveLength(2);
  });

  it("renders a newer edit queued while its clip renders, and keeps the draft until that one has rendered", async () => {
    const t = harness();
    t.queue.enqueue("job:1", args("edit-a", 10));
    t.queue.enqueue("job:1", args("edit-b", 30)); // while edit-a renders
    expect(t.renders()).toHaveLength(1);
    expect(t.states()["job:1"]).toBe("rendering");

    t.renders()[0]!.resolve({ path: "/r/v2.mp4" });
    await t.settle();
    // The older render's result is shown, but the newer edit is neither forgotten nor its draft removed.
    expect(t.replaced.map(([, answer]) => answer.path)).toEqual(["/r/v2.mp4"]);
    expect(t.removedDrafts).toEqual([]);
    expect(t.renders()).toHaveLength(2);
    expect(t.renders()[1]!.args).toMatchObject({ jobId: "edit-b", start: 30 });

    t.renders()[1]!.resolve({ path: "/r/v3.mp4" });
    await t.settle();
    expect(t.removedDrafts).toEqual(["job:1"]);
    expect(t.queue.pendingOf("job:1")).toBeUndefined();
    expect(t.states()["job:1"]).toBe("done");
    expect(t.renders()).toHaveLength(2);
  });

  it("does not render the same edit twice when it is sent again while rendering", async () => {
    const t = harness();
    t.queue.enqueue("job:1", args("edit-a"));
    t.queue.enqueue("job:1", args("edit-a2")); // the same edit under another id
    t.renders()[0]!.resolve({});
    await t.settle();
    expect(t.renders()).toHaveLength(1);
    expect(t.removedDrafts).toEqual(["job:1"]);
  });

  it("updates the multi-stream result of a re-rendered clip and reports its failures", async () => {
    expect(multistreamResultId("multistream:res-9:1")).toBe("res-9");
    expect(multistreamResultId("job_1:1")).toBeNull();
    const t = harness();
    t.queue.enqueue("multistream:res-9:1", args("edit-a"));
    t.renders()[0]!.resolve({ path: "/m/clip.mp4", duration: 8, start: 2, end: 10, extra: true });
    await t.settle();
    expect(t.multistream).toEqual([
      ["res-9", { path: "/m/clip.mp4", duration: 8, start: 2, end: 10, trim_start: undefined, trim_end: undefined }],
    ]);
    t.queue.enqueue("multistream:res-9:1", args("edit-b"));
    t.renders()[1]!.reject(new Error("Worker gagal."));
    await t.settle();
    expect(t.errors).toEqual(["Render Ulang hasil Multi-Stream gagal: Worker gagal."]);
  });
});
