import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { harness, makeItem, sequence } from "../../dashboard/helpers";
import { Refusal } from "../../fakeHost";
import { recordedOutput, recordedRejection } from "../../recorded";
import { DISK_CHECK_FAILURE_LIMIT, DISK_CHECK_MS, POLL_MS } from "../../../common/queue/queueTypes";
import { fnv1a32, normaliseSource, resumeKeyFor } from "../../../common/queue/resumeKey";
import { isRetryableFailure } from "../../../common/queue/retryRules";
import { FinalEventMailbox } from "../../../common/queue/finalEventMailbox";
import type { WorkerEvent } from "../../../common/queue/types";
import { restoreQueue } from "../../../common/queue/queueRestore";
import { STORAGE_KEYS } from "../../../common/storage";
import { defaultSettings } from "../../../common/jobOptions";
import { PREFETCH_FAILED, hostPrefetchText } from "../recordedFailures";

/** The worker's "prefetch_failed" events by code (tests/worker/one_shot/one_shot_test.cpp). */
const PREFETCH_RECORDED = recordedOutput<Record<string, Record<string, unknown> & { message: string }>>("prefetch_failures");

const GIB = 1024 ** 3;

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date("2025-03-01T10:00:00Z"));
});
afterEach(() => {
  vi.useRealTimers();
});

describe("resume keys", () => {
  it.each([
    ["drive path, either slash and any case", "C:/Videos/A.MP4", "c:\\videos\\a.mp4", true],
    ["verbatim prefix removed", "\\\\?\\C:\\Videos\\a.mp4", "c:\\videos\\a.mp4", true],
    ["verbatim UNC prefix becomes a share path", "\\\\?\\UNC\\Server\\Share\\A.mp4", "\\\\server\\share\\a.mp4", true],
    ["surrounding blanks trimmed", "  C:\\x.mp4 \n", "c:\\x.mp4", true],
    ["addresses keep their case", "https://youtu.be/AbC", "https://youtu.be/abc", false],
    ["a path without a drive letter keeps its case", "/home/Ana/a.mp4", "/home/ana/a.mp4", false],
  ])("%s", (_name, a, b, same) => {
    expect(resumeKeyFor(a) === resumeKeyFor(b)).toBe(same);
  });

  it("is FNV-1a 32-bit in base 36 over the first UTF-16 unit of each code point", () => {
    expect(fnv1a32("")).toBe(0x811c9dc5);
    expect(fnv1a32("a")).toBe(0xe40c292c);
    expect(fnv1a32("foobar")).toBe(0xbf9cf968);
    expect(resumeKeyFor("a")).toBe(`src-${(0xe40c292c).toString(36)}`);
    // A character above U+FFFF contributes its high surrogate only, once.
    expect(fnv1a32("x😀y")).toBe(fnv1a32("x\ud83dy"));
    let unitWise = 0x811c9dc5;
    for (let i = 0; i < "x😀y".length; i += 1) unitWise = Math.imul(unitWise ^ "x😀y".charCodeAt(i), 0x01000193) >>> 0;
    expect(fnv1a32("x😀y")).not.toBe(unitWise);
    expect(normaliseSource("D:/A/B.mkv")).toBe("d:\\a\\b.mkv");
    for (const source of ["https://www.youtube.com/watch?v=x", "C:/a.mp4", "😀"]) {
      expect(resumeKeyFor(source)).toMatch(/^src-[0-9a-z]{1,7}$/);
    }
  });
});

describe("retry rules", () => {
  it.each([
    [undefined, true],
    ["failed", true],
    ["network", true],
    ["capacity_full", true],
    ["invalid_input", false],
    ["not_video_page", false],
    ["not_video_file", false],
    ["video_private", false],
    ["video_unavailable", false],
    ["session_required", false],
  ])("code %j retryable: %s", (code, retryable) => {
    expect(isRetryableFailure(code)).toBe(retryable);
  });

  it("decides on the worker's real failures by their codes", async () => {
    // The worker's failure events on bad input (tests/worker/clip_job/clip_job_test.cpp).
    const failures = recordedOutput<Record<string, { message: string; code: string }>>("clip_job_failures");
    for (const [name, retried] of [
      ["not a video", false],
      ["shorter than one clip", false],
      ["unwritable output", true],
    ] as const) {
      const failure = failures[name]!;
      let job = 0;
      const h = await harness({}, [makeItem("a")]);
      h.host.answer("start_local_job", () => {
        const id = `job_${++job}`;
        setTimeout(() => h.emit({ ...failure, job_id: id }), 1000);
        return id;
      });
      h.store.engine.runQueue();
      await h.tick(1000);
      expect(h.status("a"), name).toBe(retried ? "waiting" : "failed");
      expect(h.store.engine.item("a"), name).toMatchObject({ error: failure.message, errorCode: failure.code });
      expect(h.host.callsOf("start_local_job"), name).toHaveLength(1);
    }
  });

  it("retries a worker that stopped after 15 s, then 30 s, then fails the item with the text", async () => {
    const stopped = "Processing worker stopped before completion (exit code: 1).";
    let job = 0;
    const h = await harness({ start_local_job: () => `job_${++job}` }, [makeItem("a")]);
    const startTimes: number[] = [];
    h.host.answer("start_local_job", () => {
      startTimes.push(Date.now());
      const id = `job_${++job}`;
      setTimeout(() => h.emit({ type: "job_failed", job_id: id, stage: "failed", message: stopped }), 1000);
      return id;
    });
    h.store.engine.runQueue();
    await h.tick(1000);
    expect(h.status("a")).toBe("waiting");
    expect(h.notices).toContain("\u2068a\u2069 gagal. Mencoba lagi otomatis dalam 15 detik.");
    await h.tick(15_000 + 1000);
    expect(h.notices).toContain("Menyiapkan video 1 dari 1 (percobaan 2 dari 3)");
    await h.tick(30_000 + 1000);
    expect(startTimes.map((t) => t - startTimes[0])).toEqual([0, 16_000, 47_000]);
    expect(h.store.engine.item("a")).toMatchObject({ status: "failed", error: stopped, attempt: 2 });
    expect(h.errors).toContain("1 video gagal diproses. Gunakan tombol Ulangi yang Gagal.");
    expect(h.store.getSnapshot().engine.busy).toBe(false);
  });

  it("fails at once on a start refusal that a retry cannot mend", async () => {
    const refusal = new Refusal("Invalid or unsupported video URL.", "invalid_input");
    const h = await harness({ start_job: sequence(refusal), prefetch_source: null, get_disk_free_bytes: 100 * GIB }, [
      makeItem("u", { source: "url", value: "https://example.com/v" }),
    ]);
    h.store.engine.runQueue();
    await h.tick(60_000);
    expect(h.host.callsOf("start_job")).toHaveLength(1);
    expect(h.store.engine.item("u")).toMatchObject({ status: "failed", error: "Invalid or unsupported video URL." });
  });
});

describe("capacity wait", () => {
  it("waits 2 s per refusal for as long as the capacity is taken, then starts", async () => {
    const full = new Refusal(recordedRejection("capacity_full"));
    const h = await harness({ start_local_job: sequence(full, full, full, "job_1") }, [makeItem("a")]);
    h.store.engine.runQueue();
    await h.tick(0);
    expect(h.host.callsOf("start_local_job")).toHaveLength(1);
    await h.tick(2000);
    await h.tick(2000);
    expect(h.store.getSnapshot().engine.currentJobId).toBeNull();
    await h.tick(2000);
    const calls = h.host.callsOf("start_local_job");
    expect(calls).toHaveLength(4);
    expect(calls[3]).toMatchObject({ path: "/videos/a.mp4", renderOutputDir: "", downloadOutputDir: "" });
    expect((calls[3].options as Record<string, unknown>).resume_key).toBe(resumeKeyFor("/videos/a.mp4"));
    expect(h.notices.filter((n) => n.startsWith("Menunggu slot proses"))).toHaveLength(3);
    expect(h.status("a")).toBe("running");
    expect(h.store.getSnapshot().engine.currentJobId).toBe("job_1");
    h.emit({ type: "job_completed", job_id: "job_1", output_dir: "/out/a", metadata_path: "/out/a/metadata.json" });
    await h.tick(0);
    expect(h.store.engine.item("a")).toMatchObject({ status: "completed", progress: 100, outputDir: "/out/a", attempt: 0 });
    expect(h.store.getSnapshot().engine.busy).toBe(false);
  });
});

describe("final-event mailbox", () => {
  const done: WorkerEvent = { type: "job_completed", job_id: "j" };

  it("takes an event that came before the wait", async () => {
    const box = new FinalEventMailbox();
    expect(box.deliver("j", done)).toBe(true);
    await expect(box.wait("j")).resolves.toBe(done);
  });

  it("resolves a wait that began before the event", async () => {
    const box = new FinalEventMailbox();
    const waiting = box.wait("j");
    expect(box.hasSeen("j")).toBe(false); // waiting alone consumes nothing
    expect(box.deliver("j", done)).toBe(true);
    await expect(waiting).resolves.toBe(done);
  });

  it("ignores a repeated final event in either order", async () => {
    const box = new FinalEventMailbox();
    const waiting = box.wait("j");
    box.deliver("j", done);
    expect(box.deliver("j", { type: "job_failed", job_id: "j" })).toBe(false);
    await expect(waiting).resolves.toBe(done);
    expect(box.keptCount()).toBe(0);
  });

  it("lets the runner finish whether the final event precedes the start answer or follows it", async () => {
    // The worker finishes before the page has handled start_local_job's answer.
    const h = await harness({}, [makeItem("early"), makeItem("late")]);
    h.host.answer("start_local_job", (args) => {
      if (args.path === "/videos/early.mp4") {
        h.emit({ type: "job_completed", job_id: "job_early" });
        return "job_early";
      }
      return "job_late";
    });
    h.store.engine.runQueue();
    await h.tick(0);
    expect(h.status("early")).toBe("completed");
    expect(h.status("late")).toBe("running");
    h.emit({ type: "job_failed", job_id: "job_late", message: "Jumlah klip tidak valid", code: "invalid_input" });
    h.emit({ type: "job_completed", job_id: "job_late" }); // a repeat changes nothing
    await h.tick(0);
    expect(h.store.engine.item("late")).toMatchObject({ status: "failed", error: "Jumlah klip tidak valid" });
    expect(h.store.getSnapshot().engine.busy).toBe(false);
  });
});

describe("prefetch lane", () => {
  const url = (id: string, value = `https://www.youtube.com/watch?v=${id}`) => makeItem(id, { source: "url", value });

  it("holds downloads below 13 GiB free and starts them at 13 GiB", async () => {
    let free = 12.9 * GIB;
    const h = await harness({ get_disk_free_bytes: () => free, prefetch_source: null, start_job: "job_1" }, [url("a")]);
    h.store.engine.runQueue();
    await h.tick(0);
    expect(h.store.getSnapshot().engine.downloadStatus).toBe("Ruang disk hampir habis (12.90 GB tersisa); download berikutnya ditahan.");
    await h.tick(5000);
    expect(h.host.callsOf("prefetch_source")).toHaveLength(0);
    free = 13 * GIB;
    await h.tick(5000);
    expect(h.host.callsOf("prefetch_source")).toEqual([
      expect.objectContaining({ url: "https://www.youtube.com/watch?v=a", resumeKey: h.store.engine.item("a")!.resumeKey }),
    ]);
    expect(h.store.getSnapshot().engine.downloadStatus).toBe("");
    await h.tick(250);
    expect(h.host.callsOf("start_job")).toHaveLength(1);
  });

  it("holds downloads while the free space cannot be read, showing why at each try", async () => {
    const h = await harness(
      { get_disk_free_bytes: sequence("!GetDiskFreeSpaceExW gagal.", "!statvfs: Input/output error", 50 * GIB), prefetch_source: null },
      [url("a")],
    );
    h.store.engine.runQueue();
    await h.tick(0);
    expect(h.store.getSnapshot().engine.downloadStatus).toBe(
      "Ruang disk tidak dapat diperiksa: GetDiskFreeSpaceExW gagal. Download berikutnya ditahan dan dicoba lagi.",
    );
    await h.tick(5_000);
    expect(h.store.getSnapshot().engine.downloadStatus).toBe(
      "Ruang disk tidak dapat diperiksa: statvfs: Input/output error. Download berikutnya ditahan dan dicoba lagi.",
    );
    expect(h.host.callsOf("prefetch_source")).toHaveLength(0);
    await h.tick(5_000);
    expect(h.host.callsOf("prefetch_source")).toHaveLength(1);
    expect(h.store.getSnapshot().engine.downloadStatus).toBe("");
  });

  it("fails the item with the reason once the free-space check failed again and again, then goes on", async () => {
    const h = await harness({ get_disk_free_bytes: new Refusal("statvfs: Input/output error"), start_local_job: "job_1" }, [
      url("a"),
      makeItem("b"),
    ]);
    h.store.engine.runQueue();
    await h.tick(DISK_CHECK_MS * (DISK_CHECK_FAILURE_LIMIT - 1) - 1);
    expect(h.status("a")).toBe("waiting");
    await h.tick(1 + POLL_MS);
    expect(h.store.engine.item("a")).toMatchObject({
      status: "failed",
      error: "Ruang disk tidak dapat diperiksa: statvfs: Input/output error",
    });
    expect(h.host.callsOf("get_disk_free_bytes")).toHaveLength(DISK_CHECK_FAILURE_LIMIT);
    expect(h.host.callsOf("prefetch_source")).toHaveLength(0);
    expect(h.host.callsOf("start_local_job")).toHaveLength(1);
  });

  it.each([
    [
      "permanent code fails the item at once",
      { code: "permanent_unavailable", message: "Video dihapus." },
      { status: "failed", error: "Video dihapus." },
      1,
    ],
    [
      "an outdated yt-dlp parks the item under its own reason, keeping the worker's message (recorded from the worker)",
      PREFETCH_RECORDED.ytdlp_outdated,
      {
        status: "needs_attention",
        attention: expect.objectContaining({
          reason: "ytdlp_outdated",
          message: PREFETCH_RECORDED.ytdlp_outdated.message,
          partialBytes: 0,
        }),
      },
      1,
    ],
    [
      "a missing yt-dlp parks the item too (recorded from the worker)",
      PREFETCH_RECORDED.ytdlp_missing,
      { status: "needs_attention", attention: expect.objectContaining({ reason: "ytdlp_missing" }) },
      1,
    ],
    [
      "the partial download a parked item keeps is the worker's figure",
      { ...PREFETCH_RECORDED.ytdlp_outdated, partial_bytes: 1048576 },
      { status: "needs_attention", attention: expect.objectContaining({ reason: "ytdlp_outdated", partialBytes: 1048576 }) },
      1,
    ],
    [
      "a code nobody declares parks nothing, whatever it asks for: a plain failure, tried again",
      { code: "youtube_session_expired", message: "Sesi kedaluwarsa.", action_required: true },
      { status: "failed", error: "Sesi kedaluwarsa." },
      3,
    ],
    ["a plain retryable failure is tried three times", "network reset", { status: "failed", error: "network reset" }, 3],
    [
      "a web page without a video fails at once (recorded from the worker)",
      PREFETCH_FAILED.notVideoPage,
      { status: "failed", error: PREFETCH_FAILED.notVideoPage.message },
      1,
    ],
    [
      "no network is tried again (recorded from the worker)",
      PREFETCH_FAILED.offline,
      { status: "failed", error: PREFETCH_FAILED.offline.message },
      3,
    ],
  ])("%s", async (_name, failure, expected, attempts) => {
    const text = typeof failure === "string" ? failure : hostPrefetchText(failure);
    const h = await harness({ get_disk_free_bytes: 100 * GIB, prefetch_source: sequence(`!${text}`), start_job: "job_1" }, [url("a")]);
    h.store.engine.runQueue();
    await h.tick(46_000);
    expect(h.store.engine.item("a")).toMatchObject(expected);
    expect(h.host.callsOf("prefetch_source")).toHaveLength(attempts);
    expect(h.host.callsOf("start_job")).toHaveLength(0);
    // The closing line offers the retry button only when a retry can mend a failure.
    if (expected.status === "failed") {
      const mendable = attempts > 1;
      expect(h.errors).toContain(
        mendable
          ? "1 video gagal diproses. Gunakan tombol Ulangi yang Gagal."
          : "1 video gagal diproses. Alasannya tertulis di kartu antrean.",
      );
    }
    if (expected.status === "needs_attention") {
      expect(h.notices).toContain("1 video menunggu tindakan Anda sebelum diunduh.");
      expect(h.host.callsOf("show_system_notification")).toContainEqual({
        title: "Tarvoni memerlukan tindakan",
        message: "1 video menunggu tindakan Anda sebelum diunduh.",
      });
    }
  });

  it("records in History every failure beside a failed card, once: a download, a refused start, a worker's end", async () => {
    const history: { label: string; status: string; error?: string }[] = [];
    const h = await harness(
      {
        get_disk_free_bytes: 100 * GIB,
        prefetch_source: sequence(`!${hostPrefetchText(PREFETCH_FAILED.notVideoPage)}`),
        start_local_job: sequence(new Refusal("Unsupported local video file.", "invalid_input"), "job_2"),
      },
      [url("page"), makeItem("text"), makeItem("worker")],
      { onHistory: (record) => history.push(record) },
    );
    h.store.engine.runQueue();
    await h.tick(1000);
    h.emit({ type: "job_started", job_id: "job_2" });
    const tooShort = recordedOutput<Record<string, { message: string; code: string }>>("clip_job_failures")["shorter than one clip"]!;
    h.emit({ ...tooShort, job_id: "job_2" });
    await h.tick(1000);
    expect(["page", "text", "worker"].map(h.status)).toEqual(["failed", "failed", "failed"]);
    expect(history.map((r) => [r.label, r.status, r.error])).toEqual([
      ["page", "failed", PREFETCH_FAILED.notVideoPage.message],
      ["text", "failed", "Unsupported local video file."],
      ["worker", "failed", tooShort.message],
    ]);
  });

  it("downloads the next source while the current one renders, and variants share a key", async () => {
    const value = "https://www.youtube.com/watch?v=same";
    const h = await harness({ get_disk_free_bytes: 100 * GIB, prefetch_source: null, start_job: sequence("job_1", "job_2") }, [
      url("q-0-0", value),
      url("q-0-1", value),
    ]);
    h.store.engine.runQueue();
    await h.tick(500);
    const prefetches = h.host.callsOf("prefetch_source");
    expect(prefetches).toHaveLength(2);
    expect(prefetches[0].resumeKey).toBe(prefetches[1].resumeKey);
    expect(h.status("q-0-0")).toBe("running");
    expect(h.store.getSnapshot().engine.prefetch["q-0-1"]).toMatchObject({ state: "done", progress: 100 });
  });
});

describe("user operations", () => {
  it("pauses after the running job and continues when resumed", async () => {
    const h = await harness({ start_local_job: sequence("job_1", "job_2") }, [makeItem("a"), makeItem("b")]);
    h.store.engine.runQueue();
    await h.tick(0);
    h.store.engine.togglePause();
    expect(h.notices.at(-1)).toBe("Antrean akan dijeda setelah proses aktif selesai.");
    h.emit({ type: "job_completed", job_id: "job_1" });
    await h.tick(1000);
    expect(h.status("a")).toBe("completed");
    expect(h.status("b")).toBe("waiting");
    expect(h.host.callsOf("start_local_job")).toHaveLength(1);
    expect(h.notices.filter((n) => n === "Antrean dijeda. Job berikutnya belum dimulai.").length).toBeGreaterThanOrEqual(4);
    h.store.engine.togglePause();
    await h.tick(250);
    expect(h.status("b")).toBe("running");
  });

  it("stops the active job and goes on with the next item", async () => {
    const h = await harness({ start_local_job: sequence("job_1", "job_2") }, [makeItem("a"), makeItem("b")]);
    h.host.answer("cancel_job", (args) => {
      h.emit({ type: "job_cancelled", job_id: args.jobId, stage: "cancelled", progress: 0, message: "Processing cancelled." });
      return null;
    });
    h.store.engine.runQueue();
    await h.tick(0);
    await h.store.engine.stopActiveJob();
    await h.tick(0);
    expect(h.host.callsOf("cancel_job")).toEqual([{ jobId: "job_1" }]);
    expect(h.status("a")).toBe("cancelled");
    expect(h.status("b")).toBe("running");
  });

  it("reports a failed stop and keeps the item running", async () => {
    const h = await harness({ start_local_job: "job_1", cancel_job: sequence("!Job is no longer active.") }, [makeItem("a")]);
    h.store.engine.runQueue();
    await h.tick(0);
    await h.store.engine.stopActiveJob();
    expect(h.errors.at(-1)).toBe("Job gagal dihentikan: Job is no longer active.");
    expect(h.status("a")).toBe("running");
    expect(h.store.getSnapshot().engine.stopping).toBe(false);
  });

  it("stop all during a 30 s retry wait ends the wait within 250 ms and cancels every waiting item", async () => {
    const h = await harness({ start_local_job: sequence("job_1", "job_2"), cancel_job: null }, [makeItem("a"), makeItem("b")]);
    h.store.engine.runQueue();
    await h.tick(0);
    h.emit({ type: "job_failed", job_id: "job_1", message: "worker crashed" });
    await h.tick(15_000);
    h.emit({ type: "job_failed", job_id: "job_2", message: "worker crashed" });
    await h.tick(1000); // now inside the 30 s wait
    expect(h.status("a")).toBe("waiting");
    const stopping = h.store.engine.stopAllJobs();
    await h.tick(250);
    await stopping;
    expect(h.status("a")).toBe("cancelled");
    expect(h.status("b")).toBe("cancelled");
    expect(h.store.getSnapshot().engine.busy).toBe(false);
    expect(h.notices.at(-1)).toBe("Antrean dibatalkan. Hasil yang sudah selesai tetap tersimpan.");
    expect(h.host.callsOf("start_local_job")).toHaveLength(2);
  });

  it("retries one failed item and resumes failed-only or everything", async () => {
    const h = await harness({ start_local_job: sequence("job_1", "job_2", "job_3") }, [
      makeItem("f", { status: "failed", error: "x" }),
      makeItem("c", { status: "cancelled" }),
      makeItem("d", { status: "completed" }),
    ]);
    h.store.engine.retryQueueItem("d"); // completed items are not retried
    expect(h.status("d")).toBe("completed");
    h.store.engine.resumeQueue(true);
    expect(h.store.engine.item("f")).toMatchObject({ status: "waiting" });
    expect(h.store.engine.item("f")!.error).toBeUndefined();
    expect(h.status("c")).toBe("cancelled");
    await h.tick(0);
    h.emit({ type: "job_completed", job_id: "job_1" });
    await h.tick(0);
    h.store.engine.resumeQueue(false);
    await h.tick(0);
    expect(h.status("c")).toBe("running");
    const tooShort = recordedOutput<Record<string, { message: string; code: string }>>("clip_job_failures")["shorter than one clip"]!;
    h.emit({ ...tooShort, job_id: "job_2" });
    await h.tick(0);
    h.store.engine.retryQueueItem("c");
    await h.tick(0);
    expect(h.status("c")).toBe("running");
  });

  it("moves waiting items past multi-stream items only", async () => {
    const h = await harness({}, [
      makeItem("a", { status: "completed" }),
      makeItem("b"),
      makeItem("live", { origin: "multistream" }),
      makeItem("c"),
    ]);
    const order = () => h.store.engine.items.map((i) => i.id).join(",");
    h.store.engine.moveQueueItem("c", -1);
    expect(order()).toBe("a,c,live,b");
    h.store.engine.moveQueueItem("c", -1); // the target is not waiting
    expect(order()).toBe("a,c,live,b");
    h.store.engine.moveQueueItem("a", 1); // only waiting items move
    expect(order()).toBe("a,c,live,b");
  });

  it("clears completed dashboard items but keeps multi-stream ones and running highlights", async () => {
    const h = await harness({}, [
      makeItem("done"),
      makeItem("hl", { status: "completed", highlightStatus: "running" }),
      makeItem("finished-live-1", { status: "completed" }),
      makeItem("w"),
    ]);
    h.store.engine.updateItem("done", { status: "completed" });
    h.store.engine.clearCompletedItems();
    expect(h.store.engine.items.map((i) => i.id)).toEqual(["hl", "finished-live-1", "w"]);
  });

  it("removing a variant cancels the shared download; the sibling can be resumed", async () => {
    const value = "https://www.youtube.com/watch?v=shared";
    let release: (() => void) | null = null;
    const h = await harness(
      {
        get_disk_free_bytes: 100 * GIB,
        prefetch_source: () => new Promise<null>((resolve) => (release = () => resolve(null))),
        cancel_prefetch: () => {
          release?.();
          return null;
        },
      },
      [makeItem("v0", { source: "url", value, status: "failed" }), makeItem("v1", { source: "url", value })],
    );
    h.store.engine.runQueue();
    await h.tick(0);
    expect(h.host.callsOf("prefetch_source")).toHaveLength(1);
    h.store.engine.removeQueueItem(h.store.engine.item("v0")!);
    await h.tick(250);
    expect(h.host.callsOf("cancel_prefetch")).toEqual([{ resumeKey: h.store.engine.item("v1")!.resumeKey }]);
    expect(h.status("v1")).toBe("cancelled");
    h.store.engine.resumeQueue(false);
    await h.tick(0);
    expect(h.host.callsOf("prefetch_source")).toHaveLength(2);
  });
});

describe("restart with a stored queue", () => {
  it("restores items as waiting, drops live items and keeps the first multi-stream pair", async () => {
    const stored = [
      {
        id: "queue-1-0-0",
        label: "A",
        source: "local",
        value: "/v/a.mp4",
        resumeKey: "src-1",
        status: "running",
        options: { clip_count: 99 },
      },
      {
        id: "queue-1-1-0",
        label: "B",
        source: "url",
        value: "https://x.test/b",
        resumeKey: "src-2",
        status: "completed",
        highlightStatus: "running",
        customized: "yes",
      },
      { id: "live-7", status: "waiting", value: "https://live" },
      { id: "finished-live-1", status: "waiting", value: "/v/live.mp4", outputName: "n" },
      { id: "finished-live-2", status: "failed", value: "/v/live.mp4", outputName: "n" },
      "garbage",
    ];
    window.localStorage.setItem(STORAGE_KEYS.queue, JSON.stringify(stored));
    const restored = restoreQueue(JSON.parse(window.localStorage.getItem(STORAGE_KEYS.queue)!));
    expect(restored.interruptedJobs).toBe(3);
    expect(restored.handedToHookQueue.map((i) => i.id)).toEqual(["live-7"]);
    expect(restored.queue.map((i) => [i.id, i.status, i.origin])).toEqual([
      ["queue-1-0-0", "waiting", "dashboard"],
      ["queue-1-1-0", "completed", "dashboard"],
      ["finished-live-1", "waiting", "multistream"],
    ]);
    expect(restored.queue[0].options.clip_count).toBe(20);
    expect(restored.queue[0].options).not.toHaveProperty("resume_key");
    expect(restored.queue[1]).toMatchObject({
      highlightStatus: "failed",
      highlightError: "Sesi Highlight sebelumnya terputus. Tekan Ulangi Highlight.",
      customized: false,
    });

    // Nothing starts by itself; "Lanjutkan Semua" runs the restored item.
    const h = await harness({ start_local_job: "job_9" }, restored.queue);
    await h.tick(1000);
    expect(h.host.callsOf("start_local_job")).toHaveLength(0);
    h.store.engine.resumeQueue(false);
    await h.tick(0);
    expect(h.status("queue-1-0-0")).toBe("running");
  });

  it("writes the queue 400 ms after the last change", async () => {
    const { queueWriter } = await import("../../../common/queue/queueRestore");
    const write = queueWriter();
    const h = await harness({}, [], { persist: write });
    h.store.engine.appendItems([makeItem("a", { options: defaultSettings() })]);
    await h.tick(399);
    expect(window.localStorage.getItem(STORAGE_KEYS.queue)).toBeNull();
    await h.tick(1);
    expect(JSON.parse(window.localStorage.getItem(STORAGE_KEYS.queue)!)[0].id).toBe("a");
  });
});
