import type { HostInvoke } from "../../host";
import { describe, expect, it, vi } from "vitest";
import { defaultSettings, type StoredJobOptions } from "../../common/jobOptions";
import { buildQueueItems, youtubeThumbnail } from "../../dashboard/submission";
import { jobOptionsForItem } from "../../common/queue/queueTypes";
import { restoreQueue } from "../../common/queue/queueRestore";
import { aspectLabel } from "../../common/queue/formats";
import { submitSources, type SubmitDeps, type SubmitRequest } from "../../dashboard/sourceSubmit";
import { estimateRun } from "../../dashboard/runEstimate";
import type { QueueItem } from "../../common/queue/types";

function settings(overrides: Partial<StoredJobOptions> = {}): StoredJobOptions {
  return { ...defaultSettings(), ...overrides } as StoredJobOptions;
}

function run(request: Partial<SubmitRequest>, answers: Record<string, (args: Record<string, unknown>) => unknown> = {}) {
  const queued: QueueItem[] = [];
  const errors: (string | null)[] = [];
  const deps: SubmitDeps = {
    invoke: vi.fn(async (command: string, args?: Record<string, unknown>) => {
      const answer = answers[command];
      if (!answer) throw `unexpected ${command}`;
      return answer(args ?? {});
    }) as unknown as HostInvoke,
    now: () => 1700000000000,
    showError: (text) => errors.push(text),
    requireContentRights: vi.fn(),
    setReading: vi.fn(),
    setChecking: vi.fn(),
    detectLocalChannel: async () => ({ name: "Kanal", url: "https://youtube.com/@kanal" }),
    appendItems: (items) => queued.push(...items),
    setThumbnail: vi.fn(),
    presetFallbackName: () => "Dashboard",
    clearAfterSubmit: vi.fn(),
    resetPreset: vi.fn(),
    runQueue: vi.fn(),
  };
  const full: SubmitRequest = {
    kind: "url",
    addressText: "",
    localPath: "",
    settings: settings(),
    contentRightsAcknowledged: true,
    diskFreeBytes: null,
    hardwareEncoderReported: false,
    savePreset: { enabled: false, name: "" },
    ...request,
  };
  return submitSources(full, deps).then((ok) => ({ ok, queued, errors, deps }));
}

const lines = (n: number) => Array.from({ length: n }, (_, i) => `https://www.youtube.com/watch?v=v${i}`).join("\n");

describe("source submission", () => {
  it.each([
    ["101 addresses", { addressText: lines(101) }, "Maksimum 100 URL per antrean."],
    ["one invalid line", { addressText: "https://youtu.be/ok\nnot an address" }, "Masukkan satu URL valid per baris."],
    ["an empty box", { addressText: "  \n " }, "Masukkan satu URL valid per baris."],
    ["no local file", { kind: "local" as const }, "Pilih file video lokal terlebih dahulu."],
    ["a bad playlist", { kind: "playlist" as const, addressText: "ftp://x" }, "URL playlist tidak valid atau tidak didukung."],
    ["too many clips", { settings: settings({ clip_count: 21 }), addressText: "https://a.test/v" }, "Jumlah klip harus 1-20."],
    [
      "too little disk for the estimated clips and cache",
      { addressText: "https://a.test/v", settings: settings({ output_variants: ["tiktok", "square"] }), diskFreeBytes: 200_000_000 },
      "Ruang disk tidak cukup untuk cache dan hasil render.",
    ],
  ])("refuses %s and queues nothing", async (_name, request, error) => {
    const result = await run(request);
    expect(result.ok).toBe(false);
    expect(result.errors.at(-1)).toBe(error);
    expect(result.queued).toHaveLength(0);
  });

  it("queues 100 addresses once per ratio with one stamp and runs the queue", async () => {
    const result = await run({
      addressText: lines(100),
      settings: settings({ output_variants: ["tiktok", "square"] }),
      diskFreeBytes: 1_800_000_000,
    });
    expect(result.ok).toBe(true);
    expect(result.queued).toHaveLength(200);
    expect(result.queued.slice(0, 4).map((i) => i.id)).toEqual([
      "queue-1700000000000-0-0",
      "queue-1700000000000-0-1",
      "queue-1700000000000-1-0",
      "queue-1700000000000-1-1",
    ]);
    expect(result.queued[0].resumeKey).toBe(result.queued[1].resumeKey);
    expect(result.queued[1]).toMatchObject({
      label: "https://www.youtube.com/watch?v=v0 · 1:1",
      thumbnail: "https://i.ytimg.com/vi/v0/mqdefault.jpg",
      options: expect.objectContaining({
        output_preset: "square",
        variant_group: "variants-1700000000000-0",
        variant_index: 1,
        variant_count: 2,
      }),
    });
    expect(result.deps.runQueue).toHaveBeenCalledOnce();
  });

  it("asks for twice the estimated disk use free, since the estimate may be half the truth", async () => {
    const source = { duration: 3600 };
    const needed = estimateRun(settings(), false, source).diskBytes;
    const at = (free: number) => run({ addressText: "https://a.test/v", source, diskFreeBytes: free });
    const short = await at(Math.round(needed * 1.5));
    expect(short.errors.at(-1)).toBe("Ruang disk tidak cukup untuk cache dan hasil render.");
    expect(short.queued).toHaveLength(0);
    expect((await at(Math.round(needed * 2.1))).queued).toHaveLength(1);
  });

  it("asks for content rights before queueing addresses", async () => {
    const result = await run({ addressText: "https://a.test/v", contentRightsAcknowledged: false });
    expect(result.ok).toBe(false);
    expect(result.deps.requireContentRights).toHaveBeenCalledOnce();
  });

  it("reads a playlist and keeps the box when reading fails", async () => {
    const good = await run(
      { kind: "playlist", addressText: "https://www.youtube.com/playlist?list=PL1" },
      {
        resolve_playlist: () => [
          { title: "Satu", url: "https://youtu.be/a1" },
          { title: "Dua", url: "https://youtu.be/a2" },
        ],
      },
    );
    expect(good.queued.map((i) => [i.label, i.value])).toEqual([
      ["Satu", "https://youtu.be/a1"],
      ["Dua", "https://youtu.be/a2"],
    ]);
    const bad = await run(
      { kind: "playlist", addressText: "https://www.youtube.com/playlist?list=PL1" },
      { resolve_playlist: () => Promise.reject("Playlist tidak dapat dibaca.") },
    );
    expect(bad.errors.at(-1)).toBe("Playlist tidak dapat dibaca.");
    expect(bad.deps.clearAfterSubmit).not.toHaveBeenCalled();
    expect(bad.deps.setReading).toHaveBeenLastCalledWith(false);
  });

  it("gives a local file three ratios with one key, its channel and a thumbnail", async () => {
    const result = await run(
      { kind: "local", localPath: "C:\\Videos\\Rapat.mp4", settings: settings({ output_variants: ["tiktok", "portrait", "square"] }) },
      { probe_local_thumbnail: () => "/cache/thumbs/rapat.jpg" },
    );
    expect(result.queued.map((i) => i.label)).toEqual(["Rapat.mp4 · 9:16", "Rapat.mp4 · 4:5", "Rapat.mp4 · 1:1"]);
    expect(new Set(result.queued.map((i) => i.resumeKey)).size).toBe(1);
    expect(result.queued[0].options.source_channel_override).toEqual({ name: "Kanal", url: "https://youtube.com/@kanal" });
    await Promise.resolve();
    await Promise.resolve();
    expect(result.deps.setThumbnail).toHaveBeenCalledWith("queue-1700000000000-0-0", "/cache/thumbs/rapat.jpg");
  });
});

describe("items and estimates", () => {
  it("maps an empty ratio list with the shorts preset to one tiktok item without a suffix", () => {
    const [item] = buildQueueItems(
      [{ label: "x", kind: "url", value: "https://a.test/x" }],
      settings({ output_variants: [], output_preset: "shorts" }),
      "1",
    );
    expect(item.options.output_preset).toBe("tiktok");
    expect(item.label).toBe("x");
  });

  it("keeps each item's ratio through the options sent to the host and through a reload", () => {
    const items = buildQueueItems(
      [{ label: "x", kind: "url", value: "https://a.test/x" }],
      settings({ output_variants: ["tiktok", "square"] }),
      "1",
    );
    expect(items.map((item) => jobOptionsForItem(item).output_preset)).toEqual(["tiktok", "square"]);
    const reloaded = restoreQueue(JSON.parse(JSON.stringify(items))).queue;
    expect(reloaded.map((item) => aspectLabel(item.options.output_preset))).toEqual(["9:16", "1:1"]);
    // An item stored by an earlier build, its ratio behind the first one of the submission.
    const [old] = restoreQueue([{ ...items[1], options: { ...items[1].options, output_variants: ["tiktok", "square"] } }]).queue;
    expect(old.options.output_preset).toBe("square");
  });

  it.each([
    ["https://youtu.be/abc?t=1", "abc"],
    ["https://m.youtube.com/watch?v=xyz", "xyz"],
    ["https://www.youtube.com/shorts/sh1", "sh1"],
    ["https://youtube.com/live/lv2", "lv2"],
    ["https://www.youtube.com/channel/UC1", undefined],
    ["https://vimeo.com/watch?v=abc", undefined],
    ["https://notyoutube.com/watch?v=abc", undefined],
  ])("thumbnail of %s", (address, id) => {
    expect(youtubeThumbnail(address)).toBe(id ? `https://i.ytimg.com/vi/${id}/mqdefault.jpg` : undefined);
  });
});
