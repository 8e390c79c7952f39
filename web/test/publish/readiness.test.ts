// Readiness of items and target accounts, the runner's choice, and the publish targets.
import { describe, expect, it } from "vitest";
import { connectionBlocker, publishTargets, SIGN_IN_REQUIRED } from "../../publish/connections";
import { itemBlocker, nextReadyItem, queueCounts } from "../../publish/readiness";
import type { UploadQueueItem } from "../../publish/types";
import { HOUR, NOW, connectedState, iso, makeUpload } from "./helpers";

describe("item blockers", () => {
  const long = "a".repeat(101);
  it.each<[string, UploadQueueItem, string | null]>([
    ["ready YouTube item", makeUpload("youtube"), null],
    ["no account", makeUpload("x", { accountId: "" }), "Pilih akun tujuan untuk publikasi ini."],
    ["blank title", makeUpload("facebook", { title: "   " }), "Judul masih kosong."],
    ["title of 101 characters", makeUpload("facebook", { title: long }), "Judul melebihi 100 karakter."],
    ["Shorts check pending", makeUpload("youtube", { compatibilityChecked: false }), "Memeriksa kelayakan YouTube Shorts..."],
    ["Shorts check failed", makeUpload("youtube", { compatibilityError: "Video lebih dari 3 menit." }), "Video lebih dari 3 menit."],
    ["no audience", makeUpload("youtube", { audience: "" }), "Pilih audiens: apakah konten ini dibuat untuk anak-anak."],
    [
      "description of 5001 bytes (multi-byte)",
      makeUpload("youtube", { description: "é".repeat(2500) + "x" }),
      "Deskripsi melebihi 5000 byte.",
    ],
    [
      "scheduled but public",
      makeUpload("youtube", { publishAt: iso(NOW + HOUR), privacy: "public" }),
      "Jadwal terbit hanya berlaku untuk privasi Private.",
    ],
    [
      "publish time passed",
      makeUpload("youtube", { publishAt: iso(NOW - HOUR) }),
      "Jadwal terbit sudah lewat. Geser jarak penerbitan, atau setel ulang waktunya lewat Detail.",
    ],
    ["YouTube waits for nothing before its publish time", makeUpload("youtube", { publishAt: iso(NOW + HOUR) }), null],
    [
      "TikTok without creator info",
      makeUpload("tiktok", { tiktokPrivacyOptions: [] }),
      "Pengaturan creator TikTok untuk akun tujuan belum tersedia.",
    ],
    ["TikTok without privacy", makeUpload("tiktok", { tiktokPrivacy: undefined }), "Pilih privasi TikTok untuk Direct Post."],
    [
      "TikTok privacy withdrawn",
      makeUpload("tiktok", { tiktokPrivacy: "FRIENDS" }),
      "Privasi TikTok tidak tersedia untuk akun tujuan ini.",
    ],
    ["TikTok too long", makeUpload("tiktok", { tiktokMaxDurationSec: 20 }), "Durasi melebihi batas akun TikTok ini (20 detik)."],
    [
      "Branded Content as Only Me",
      makeUpload("tiktok", { tiktokCommercial: true, tiktokBrandContent: true, tiktokPrivacy: "SELF_ONLY" }),
      "Branded Content TikTok tidak boleh privasi Only Me. Pilih privasi publik/teman, atau matikan Branded Content.",
    ],
    ["Branded Content stored but commercial off", makeUpload("tiktok", { tiktokBrandContent: true, tiktokPrivacy: "SELF_ONLY" }), null],
    [
      "commercial without disclosure",
      makeUpload("tiktok", { tiktokCommercial: true }),
      "Konten Komersial aktif tapi belum ada yang dipilih. Pilih Your Brand dan/atau Branded Content, atau matikan togglenya.",
    ],
    ["policy not accepted", makeUpload("tiktok", { tiktokConsentGiven: false }), "Setujui pernyataan kebijakan TikTok sebelum mengirim."],
    ["Facebook too short", makeUpload("facebook", { durationSec: 2 }), "Facebook Reels menerima durasi 3 sampai 90 detik."],
    ["Facebook too long", makeUpload("facebook", { durationSec: 91 }), "Facebook Reels menerima durasi 3 sampai 90 detik."],
    ["Instagram 15 minutes", makeUpload("instagram", { durationSec: 900 }), null],
    ["Instagram too long", makeUpload("instagram", { durationSec: 901 }), "Instagram Reels menerima durasi 3 detik sampai 15 menit."],
    ["X post from the title", makeUpload("x", { description: "  " }), null],
    ["X post of 281 characters", makeUpload("x", { description: "b".repeat(281) }), "Teks post X melebihi 280 karakter."],
    ["X over four hours", makeUpload("x", { durationSec: 14401 }), "Video X Premium melebihi batas 4 jam."],
    [
      "missed send time",
      makeUpload("instagram", { sendAt: iso(NOW - HOUR), missed: true }),
      "Jadwal kirim lokal terlewat karena aplikasi sempat tertutup. Pilih Kirim Sekarang atau Jadwalkan Ulang.",
    ],
    ["send time ahead", makeUpload("x", { sendAt: iso(NOW + 2 * HOUR) }), "Menunggu jadwal kirim lokal (2 jam lagi)."],
    ["send time reached", makeUpload("x", { sendAt: iso(NOW) }), null],
  ])("%s", (_name, item, text) => {
    expect(itemBlocker(item, NOW)).toBe(text);
  });

  it("ignores the local schedule for Upload Sekarang", () => {
    expect(itemBlocker(makeUpload("x", { sendAt: iso(NOW + HOUR), missed: true }), NOW, true)).toBeNull();
  });
});

describe("connection blockers", () => {
  const state = connectedState();
  it.each([
    ["signed out", connectedState({ signedIn: false }), "youtube", "youtube-a", SIGN_IN_REQUIRED],
    ["ready channel", state, "youtube", "youtube-b", null],
    [
      "YouTube not connected",
      connectedState({ youtube: { connected: false } }),
      "youtube",
      "youtube-a",
      "Hubungkan channel YouTube dari halaman Upload dahulu.",
    ],
    ["channel gone", state, "youtube", "youtube-z", "Channel YouTube tujuan tidak lagi terhubung."],
    [
      "service-wide limit with its message",
      connectedState({ youtube: { ...state.youtube, global_upload_limit: { limited: true, message: "Batas global." } } }),
      "youtube",
      "youtube-a",
      "Batas global.",
    ],
    [
      "channel limit without a message",
      connectedState({
        youtube: { ...state.youtube, accounts: [{ channel_id: "youtube-a", channel_upload_limit: { limited: true } }] },
      }),
      "youtube",
      "youtube-a",
      "Upload YouTube sedang mencapai batas harian.",
    ],
    [
      "TikTok without video.publish",
      state,
      "tiktok",
      "tiktok-c",
      "Hubungkan ulang akun TikTok tujuan untuk memberikan izin video.publish.",
    ],
    ["TikTok account gone", state, "tiktok", "tiktok-z", "Akun TikTok tujuan tidak lagi terhubung."],
    ["TikTok scope as a list", state, "tiktok", "tiktok-b", null],
    [
      "X Premium unconfirmed",
      connectedState({ social: { ...state.social, x: { ...state.social.x, premium_required: true } } }),
      "x",
      "x-a",
      "Konfirmasi akun X Premium/verified tujuan.",
    ],
    [
      "Instagram not connected, requirement text",
      connectedState({ social: { instagram: { connected: false, requirement: "Akun Business." } } }),
      "instagram",
      "instagram-a",
      "Akun Business.",
    ],
    ["Facebook not connected", connectedState({ social: {} }), "facebook", "facebook-a", "Hubungkan Facebook Reels."],
    ["Facebook target gone", state, "facebook", "facebook-z", "Akun Facebook Reels tujuan tidak lagi terhubung."],
    ["the active account when none is given", connectedState({ active: { facebook: "facebook-a" } }), "facebook", undefined, null],
  ] as const)("%s", (_name, connections, platform, account, text) => {
    expect(connectionBlocker(connections, platform, account)).toBe(text);
  });

  it("offers only TikTok accounts that may post", () => {
    expect(publishTargets(state, "tiktok").map((target) => target.key)).toEqual(["tiktok:tiktok-a", "tiktok:tiktok-b"]);
    expect(publishTargets(state, "youtube").map((target) => target.label)).toEqual(["Channel A", "Channel B"]);
  });
});

describe("the runner's next item", () => {
  const running = { youtube: "running", tiktok: "running", instagram: "idle", facebook: "running", x: "running" } as const;
  const items = [
    makeUpload("instagram", { id: "ig" }),
    makeUpload("youtube", { id: "blocked", audience: "" }),
    makeUpload("tiktok", { id: "done", status: "completed" }),
    makeUpload("facebook", { id: "fb" }),
    makeUpload("x", { id: "x" }),
  ];
  it("takes the first ready item of a running column, only with consent", () => {
    expect(nextReadyItem(items, false, NOW, running, connectedState())).toBeNull();
    expect(nextReadyItem(items, true, NOW, running, connectedState())?.id).toBe("fb");
    expect(nextReadyItem(items, true, NOW, running, connectedState({ signedIn: false }))).toBeNull();
  });

  it("counts blocked waiting items as well as waiting ones", () => {
    expect(queueCounts(items, NOW)).toEqual({ waiting: 4, blocked: 1, uploading: 0, processing: 0, completed: 1, failed: 0, cancelled: 0 });
  });
});
