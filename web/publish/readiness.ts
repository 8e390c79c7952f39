// Whether an upload item may be published: the item's own blockers, the next item the runner
// would take, and the counts the upload page shows.
import { connectionBlocker, type ConnectionState } from "./connections";
import { relativeScheduleText } from "./schedule";
import type { Platform, UploadQueueItem } from "./types";

const encoder = new TextEncoder();

/** Branded Content counts only while the commercial toggle is on. */
export function brandContentEffective(item: Pick<UploadQueueItem, "tiktokCommercial" | "tiktokBrandContent">): boolean {
  return item.tiktokCommercial && item.tiktokBrandContent;
}

export function brandOrganicEffective(item: Pick<UploadQueueItem, "tiktokCommercial" | "tiktokBrandOrganic">): boolean {
  return item.tiktokCommercial && item.tiktokBrandOrganic;
}

/** The text of an X post: the description, else the title. */
export function xPostText(item: Pick<UploadQueueItem, "title" | "description">): string {
  return item.description.trim() || item.title.trim();
}

/** The text that holds an item itself (first hit wins), or null when it is ready. */
export function itemBlocker(item: UploadQueueItem, now: number, ignoreSchedule = false): string | null {
  if (!item.accountId) return "Pilih akun tujuan untuk publikasi ini.";
  const title = item.title.trim();
  if (!title) return "Judul masih kosong.";
  if ([...item.title].length > 100) return "Judul melebihi 100 karakter.";
  switch (item.platform) {
    case "youtube": {
      if (!item.compatibilityChecked) return "Memeriksa kelayakan YouTube Shorts...";
      if (item.compatibilityError) return item.compatibilityError;
      if (!item.audience) return "Pilih audiens: apakah konten ini dibuat untuk anak-anak.";
      if (encoder.encode(item.description).length > 5000) return "Deskripsi melebihi 5000 byte.";
      if (item.publishAt) {
        if (item.privacy !== "private") return "Jadwal terbit hanya berlaku untuk privasi Private.";
        const at = Date.parse(item.publishAt);
        if (!(at > now)) return "Jadwal terbit sudah lewat. Geser jarak penerbitan, atau setel ulang waktunya lewat Detail.";
      }
      return null;
    }
    case "tiktok": {
      const options = item.tiktokPrivacyOptions ?? [];
      if (options.length === 0) return "Pengaturan creator TikTok untuk akun tujuan belum tersedia.";
      if (!item.tiktokPrivacy) return "Pilih privasi TikTok untuk Direct Post.";
      if (!options.includes(item.tiktokPrivacy)) return "Privasi TikTok tidak tersedia untuk akun tujuan ini.";
      if (item.tiktokMaxDurationSec !== undefined && item.durationSec > item.tiktokMaxDurationSec) {
        return `Durasi melebihi batas akun TikTok ini (${item.tiktokMaxDurationSec} detik).`;
      }
      if (brandContentEffective(item) && item.tiktokPrivacy === "SELF_ONLY") {
        return "Branded Content TikTok tidak boleh privasi Only Me. Pilih privasi publik/teman, atau matikan Branded Content.";
      }
      if (item.tiktokCommercial && !item.tiktokBrandOrganic && !item.tiktokBrandContent) {
        return "Konten Komersial aktif tapi belum ada yang dipilih. Pilih Your Brand dan/atau Branded Content, atau matikan togglenya.";
      }
      if (!item.tiktokConsentGiven) return "Setujui pernyataan kebijakan TikTok sebelum mengirim.";
      break;
    }
    case "facebook":
      if (item.durationSec < 3 || item.durationSec > 90) return "Facebook Reels menerima durasi 3 sampai 90 detik.";
      break;
    case "instagram":
      if (item.durationSec < 3 || item.durationSec > 900) return "Instagram Reels menerima durasi 3 detik sampai 15 menit.";
      break;
    case "x": {
      const text = xPostText(item);
      if (!text) return "Teks post X masih kosong.";
      if ([...text].length > 280) return "Teks post X melebihi 280 karakter.";
      if (item.durationSec > 14400) return "Video X Premium melebihi batas 4 jam.";
      break;
    }
  }
  if (!ignoreSchedule && item.sendAt) {
    if (item.missed) return "Jadwal kirim lokal terlewat karena aplikasi sempat tertutup. Pilih Kirim Sekarang atau Jadwalkan Ulang.";
    const at = Date.parse(item.sendAt);
    if (at > now) return `Menunggu jadwal kirim lokal (${relativeScheduleText(item.sendAt, now)}).`;
  }
  return null;
}

export type RunState = "idle" | "running" | "paused";

/** The item the runner publishes next: the first ready one of a running column, with consent. */
export function nextReadyItem(
  items: readonly UploadQueueItem[],
  consent: boolean,
  now: number,
  runStates: Partial<Record<Platform, RunState>>,
  connections: ConnectionState,
): UploadQueueItem | null {
  if (!consent) return null;
  return (
    items.find(
      (item) =>
        runStates[item.platform] === "running" &&
        item.status === "waiting" &&
        connectionBlocker(connections, item.platform, item.accountId) === null &&
        itemBlocker(item, now) === null,
    ) ?? null
  );
}

export interface QueueCounts {
  waiting: number;
  blocked: number;
  uploading: number;
  processing: number;
  completed: number;
  failed: number;
  cancelled: number;
}

export function queueCounts(items: readonly UploadQueueItem[], now: number): QueueCounts {
  const counts: QueueCounts = { waiting: 0, blocked: 0, uploading: 0, processing: 0, completed: 0, failed: 0, cancelled: 0 };
  for (const item of items) {
    counts[item.status] += 1;
    if (item.status === "waiting" && itemBlocker(item, now) !== null) counts.blocked += 1;
  }
  return counts;
}
