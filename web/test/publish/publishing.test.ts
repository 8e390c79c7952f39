// Publishing items through a fake host: the outcome per platform, TikTok retries and their
// intent keys, the runner's order and consent, adding items, and the bulk actions.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeHost, Refusal } from "../fakeHost";
import { isolatedName } from "../../common/textParts";
import { bulkOutcomeText, bulkPatch, moveTikTokItems, policyEligible, removeSelected } from "../../publish/bulk";
import { confirmPicker, pickerState } from "../../publish/publishPicker";
import { friendlyPublishError } from "../../publish/publishItem";
import { CONSENT_REQUIRED, UploadStore } from "../../publish/uploadStore";
import type { UploadQueueItem } from "../../publish/types";
import { NOW, connectedState, makeUpload } from "./helpers";

let host: FakeHost;
let store: UploadStore;
let notices: string[];
let errors: (string | null)[];

const COMPATIBLE = { compatible: true, errors: [], warnings: [] };

function setUp(answers: Record<string, unknown>, items: UploadQueueItem[], consent = true): void {
  host = new FakeHost({ answers: { validate_social_media: COMPATIBLE, ...answers } as never }).install();
  store = new UploadStore();
  notices = [];
  errors = [];
  store.bind({
    showNotice: (t) => notices.push(t),
    showError: (t) => errors.push(t),
    openPage: () => {},
    askConfirmation: (r) => r.onConfirm(),
  });
  store.set({ items, consent, connections: connectedState() });
}

const item = (id: string) => store.snapshot.items.find((entry) => entry.id === id)!;
const settle = async () => {
  for (let i = 0; i < 20; i += 1) await Promise.resolve();
};

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(NOW);
});
afterEach(() => {
  store?.stop();
  host?.uninstall();
  vi.useRealTimers();
});

describe("one item", () => {
  it("a TikTok publish that ends FAILED retries with a new intent key; a transport error keeps it", async () => {
    const replies: unknown[] = [
      { status: "FAILED", fail_reason: "spam_risk_too_many_posts", publish_id: "p1" },
      new Refusal("koneksi terputus"),
      { status: "PUBLISH_COMPLETE", publish_id: "p3" },
    ];
    setUp(
      {
        get_tiktok_creator_info: {
          privacy_level_options: ["PUBLIC_TO_EVERYONE"],
          max_video_post_duration_sec: 600,
          creator_nickname: "kreator",
        },
        publish_tiktok_video: () => replies.shift(),
      },
      [makeUpload("tiktok", { id: "t" })],
    );
    const retry = () => store.updateUploadItem("t", { status: "waiting", message: "Dicoba lagi." });
    await store.uploadNow(["t"]);
    expect(item("t")).toMatchObject({ status: "failed", attempt: 1, message: friendlyPublishError("spam_risk_too_many_posts") });
    expect(item("t").tiktokIntentKey).toBeUndefined();
    expect(item("t").tiktokPublishId).toBeUndefined();
    retry();
    await store.uploadNow(["t"]);
    expect(item("t")).toMatchObject({ status: "failed", attempt: 2, message: "koneksi terputus" });
    retry();
    await store.uploadNow(["t"]);
    expect(item("t")).toMatchObject({ status: "completed", progress: 100, tiktokPublishId: "p3" });
    const keys = host.callsOf("publish_tiktok_video").map((args) => (args.options as Record<string, unknown>).intentKey);
    expect(keys).toEqual(["t:tiktok:0", "t:tiktok:1", "t:tiktok:1"]);
  });

  it.each([
    [
      "the media check refuses",
      { validate_social_media: { compatible: false, errors: ["Resolusi terlalu kecil."] } },
      "youtube",
      { status: "failed", message: "Resolusi terlalu kecil." },
      0,
    ],
    [
      "the media check fails without a reason",
      { validate_social_media: { compatible: false, errors: [] } },
      "x",
      { status: "failed", message: "Video ini belum kompatibel dengan X." },
      0,
    ],
    [
      "a stopped YouTube upload",
      { youtube_upload_short: new Refusal("Unggahan dihentikan oleh pengguna."), get_youtube_connection_status: { connected: true } },
      "youtube",
      { status: "cancelled", message: "Unggahan dibatalkan. Sesi tersimpan; Coba Lagi dapat melanjutkan.", attempt: 1 },
      1,
    ],
    [
      "a published Short",
      { youtube_upload_short: { result: { video_id: "v", url: "https://y/v", privacy_status: "private", reused: true, is_short: true } } },
      "youtube",
      {
        status: "completed",
        url: "https://y/v",
        message: "Sudah pernah diunggah; tidak dikirim ulang. Terbit sebagai Shorts · privasi private",
      },
      1,
    ],
    [
      "a social post",
      { publish_social_video: { url: "https://s/p" } },
      "facebook",
      { status: "completed", url: "https://s/p", message: "Berhasil dipublikasikan ke Facebook Reels." },
      1,
    ],
    [
      "a withdrawn TikTok privacy",
      { get_tiktok_creator_info: { privacy_level_options: ["SELF_ONLY"] } },
      "tiktok",
      {
        status: "failed",
        message: "Opsi privasi yang sebelumnya dipilih sudah tidak tersedia dari TikTok. Buka Detail dan pilih ulang privasi.",
      },
      0,
    ],
    [
      "TikTok still processing",
      { get_tiktok_creator_info: { privacy_level_options: ["PUBLIC_TO_EVERYONE"] }, publish_tiktok_video: { job_id: "j" } },
      "tiktok",
      { status: "processing", progress: 99, tiktokJobId: "j" },
      1,
    ],
  ] as const)("%s", async (_name, answers, platform, expected, publishes) => {
    setUp(answers, [makeUpload(platform, { id: "one" })]);
    await store.uploadNow(["one"]);
    expect(item("one")).toMatchObject(expected);
    const publishCalls = ["youtube_upload_short", "publish_tiktok_video", "publish_social_video"].flatMap((name) => host.callsOf(name));
    expect(publishCalls).toHaveLength(publishes);
  });

  it("reads a stored TikTok publish again instead of sending the file", async () => {
    setUp({ poll_tiktok_publish: { status: "PUBLISH_COMPLETE" } }, [makeUpload("tiktok", { id: "t", tiktokPublishId: "pub-9" })]);
    await store.uploadNow(["t"]);
    expect(item("t")).toMatchObject({ status: "completed", message: "Dipublikasikan langsung ke TikTok." });
    expect(host.callsOf("poll_tiktok_publish")).toEqual([{ publishId: "pub-9", mode: "direct" }]);
    expect(host.callsOf("publish_tiktok_video")).toEqual([]);
  });

  it("applies progress only while uploading; the publish id whatever the status", () => {
    setUp({}, [
      makeUpload("tiktok", { id: "up", status: "uploading" }),
      makeUpload("tiktok", { id: "done", status: "completed", progress: 100 }),
    ]);
    store.progressEvent({ item_id: "up", progress: 140, message: "Mengirim" });
    store.progressEvent({ item_id: "done", progress: 10, message: "late" });
    store.publishSessionEvent({ item_id: "done", publish_id: "p", job_id: "j" });
    expect(item("up")).toMatchObject({ progress: 100, message: "Mengirim" });
    expect(item("done")).toMatchObject({ progress: 100, tiktokPublishId: "p", tiktokJobId: "j" });
  });

  it("Upload Sekarang needs the content-rights consent, as the columns do", async () => {
    setUp({ publish_social_video: {} }, [makeUpload("x", { id: "x" })], false);
    await store.uploadNow(["x"]);
    expect(notices).toEqual([CONSENT_REQUIRED]);
    expect(host.callsOf("validate_social_media")).toEqual([]);
    expect(item("x").status).toBe("waiting");
  });
});

describe("TikTok status polling", () => {
  it("reads processing items at once and every 15 s until TikTok ends them; a failed read only says so", async () => {
    const replies: unknown[] = [{ status: "PROCESSING_DOWNLOAD" }, new Refusal("timeout"), { status: "PUBLISH_COMPLETE" }];
    setUp({ poll_tiktok_publish: () => replies.shift() }, [
      makeUpload("tiktok", { id: "t", status: "processing", progress: 92, tiktokPublishId: "pub-1" }),
    ]);
    store.start();
    await settle();
    expect(item("t")).toMatchObject({ status: "processing", progress: 99 });
    vi.advanceTimersByTime(15_000);
    await settle();
    expect(item("t")).toMatchObject({ status: "processing", message: "TikTok masih memproses; status akan diperiksa lagi otomatis." });
    vi.advanceTimersByTime(15_000);
    await settle();
    expect(item("t")).toMatchObject({ status: "completed", message: "Dipublikasikan langsung ke TikTok." });
    vi.advanceTimersByTime(60_000);
    await settle();
    expect(host.callsOf("poll_tiktok_publish")).toHaveLength(3);
  });
});

describe("the runner", () => {
  it("publishes nothing without consent, then one item at a time in queue order", async () => {
    let release: (value: unknown) => void = () => {};
    setUp(
      { publish_social_video: () => new Promise((resolve) => (release = resolve)) },
      [makeUpload("x", { id: "first" }), makeUpload("facebook", { id: "second" })],
      false,
    );
    store.start();
    store.startColumn("x");
    store.startColumn("facebook");
    await settle();
    expect(host.callsOf("publish_social_video")).toEqual([]);
    store.set({ consent: true });
    await settle();
    vi.advanceTimersByTime(5000);
    await settle();
    expect(host.callsOf("publish_social_video").map((args) => (args.options as Record<string, unknown>).itemId)).toEqual(["first"]);
    release({ url: "u" });
    await settle();
    vi.advanceTimersByTime(5000);
    await settle();
    expect(host.callsOf("publish_social_video").map((args) => (args.options as Record<string, unknown>).itemId)).toEqual([
      "first",
      "second",
    ]);
    release({});
    await settle();
    expect(store.snapshot.runStates).toMatchObject({ x: "idle", facebook: "idle" });
  });
});

describe("the runner's timer", () => {
  // The store's own storage writes are delayed timers too: they are let run before counting.
  const timersAfterWrites = () => {
    vi.advanceTimersByTime(1000);
    return vi.getTimerCount();
  };

  it("sets none with an empty queue, runs while an item waits and stops when none is left", async () => {
    setUp({ publish_social_video: () => ({ url: "u" }) }, []);
    store.start();
    store.startColumn("x");
    await settle();
    expect(timersAfterWrites()).toBe(0);
    // A scheduled item arrives: the runner looks again until its time has come.
    store.set({ items: [makeUpload("x", { id: "later", sendAt: new Date(NOW + 12_000).toISOString() })] });
    await settle();
    expect(timersAfterWrites()).toBe(1);
    expect(host.callsOf("publish_social_video")).toEqual([]);
    vi.advanceTimersByTime(15_000);
    await settle();
    expect(host.callsOf("publish_social_video")).toHaveLength(1);
    expect(item("later").status).toBe("completed");
    expect(timersAfterWrites()).toBe(0);
  });
});

describe("adding and bulk actions", () => {
  it("counts the items actually created, not targets times candidates", async () => {
    setUp({ get_youtube_schedule: { latest_publish_at: null }, get_tiktok_creator_info: { privacy_level_options: ["SELF_ONLY"] } }, []);
    const clip = (n: number) => ({
      key: `job:${n}`,
      path: `/c/${n}.mp4`,
      label: `0${n} - V`,
      durationSec: 20,
      text: "Ternyata ini penting sekali untuk semua orang.",
      source: "V",
    });
    store.addToUploadQueue(
      [clip(1)],
      { key: "youtube:youtube-a", platform: "youtube", accountId: "youtube-a", label: "Channel A" },
      null,
      null,
    );
    const picker = pickerState(store, [clip(1), clip(2)]);
    expect(picker.selected).toEqual(["youtube:youtube-a", "tiktok:tiktok-a", "instagram:instagram-a", "facebook:facebook-a", "x:x-a"]);
    const created = await confirmPicker(store, { ...picker, selected: ["youtube:youtube-a", "tiktok:tiktok-a"] });
    expect(created).toBe(3);
    const tiktok = store.snapshot.items.filter((entry) => entry.platform === "tiktok");
    expect(tiktok.map((entry) => [entry.tiktokPrivacyOptions, entry.tiktokPrivacy])).toEqual([
      [["SELF_ONLY"], undefined],
      [["SELF_ONLY"], undefined],
    ]);
    const ids = store.snapshot.items.map((entry) => entry.id);
    expect(new Set(ids).size).toBe(4);
    const descriptions = store.snapshot.items.map((entry) => entry.description);
    expect(new Set(descriptions).size).toBe(4);
  });

  const selected = (...ids: string[]) => new Set(ids);
  it.each([
    [
      "comments on one locked item",
      [makeUpload("tiktok", { id: "a" }), makeUpload("tiktok", { id: "b", tiktokCommentLocked: true })],
      { tiktokAllowComment: true },
      (i: UploadQueueItem) => i.status === "waiting" && !i.tiktokCommentLocked,
      1,
      "1 klip izin komentar diaktifkan. 1 klip dilewati.",
    ],
    [
      "only waiting items by default",
      [makeUpload("x", { id: "a", status: "completed" }), makeUpload("x", { id: "b", status: "waiting" })],
      { synthetic: true },
      undefined,
      1,
      "1 klip izin komentar diaktifkan. 1 klip dilewati.",
    ],
    [
      "nothing matches",
      [makeUpload("x", { id: "a", status: "failed" }), makeUpload("x", { id: "b", status: "uploading" })],
      { synthetic: true },
      undefined,
      0,
      "Tidak ada klip terpilih yang cocok untuk aksi ini. 2 klip dilewati.",
    ],
  ])("bulk patch: %s", (_name, items, patch, accepts, changed, text) => {
    const platform = items[0].platform;
    const result = bulkPatch(items, platform, selected("a", "b"), patch, accepts);
    expect(result.changed).toBe(changed);
    expect(bulkOutcomeText("izin komentar diaktifkan", 2, changed)).toBe(text);
  });

  it("skips a commercial item without a disclosure when accepting the policy in bulk", () => {
    const items = [
      makeUpload("tiktok", { id: "a", tiktokConsentGiven: false }),
      makeUpload("tiktok", { id: "b", tiktokCommercial: true, tiktokConsentGiven: false }),
    ];
    expect(policyEligible(items).map((entry) => entry.id)).toEqual(["a"]);
  });

  it("bulk delete checks each status again when confirmed and keeps what started meanwhile", () => {
    setUp({}, [makeUpload("x", { id: "a" }), makeUpload("x", { id: "b" }), makeUpload("x", { id: "c" })]);
    store.updateUploadItem("b", { status: "uploading" });
    expect(removeSelected(store, "x", selected("a", "b"))).toBe(1);
    expect(store.snapshot.items.map((entry) => entry.id)).toEqual(["b", "c"]);
  });

  it("a failed creator-info read after a move says the items moved and are held", async () => {
    setUp({ get_tiktok_creator_info: new Refusal("TikTok tidak menjawab") }, [
      makeUpload("tiktok", { id: "a" }),
      makeUpload("tiktok", { id: "b" }),
    ]);
    await moveTikTokItems(store, selected("a", "b"), "tiktok-b");
    // The account's name is marked, so the line shows it as written in either language.
    expect(errors.at(-1)).toBe(`Pengaturan ${isolatedName("Tik B")} gagal dibaca: TikTok tidak menjawab`);
    expect(notices.at(-1)).toBe("2 kartu dipindah ke akun baru, tetapi ditahan sampai aturan akun TikTok tujuan terbaca.");
    for (const id of ["a", "b"]) {
      expect(item(id)).toMatchObject({
        accountId: "tiktok-b",
        accountLabel: "Tik B",
        tiktokConsentGiven: false,
        message: "Job ditahan karena aturan akun TikTok tujuan gagal dibaca.",
      });
      expect(item(id).tiktokPrivacyOptions).toBeUndefined();
    }
  });
});
