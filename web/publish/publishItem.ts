// Publishing one upload item through the host: the media check, the platform's publish command,
// and the item's outcome. TikTok may end later: its status is read again by polling. The caller
// holds the queue's busy flag for the whole call.
import { errorText } from "../common/format";
import { isPlainObject } from "../common/storage";
import { invoke } from "../host";
import { accountFor, type ConnectionState } from "./connections";
import { brandContentEffective, brandOrganicEffective } from "./readiness";
import { PLATFORM_LABELS, type TikTokCreatorInfo, type UploadQueueItem } from "./types";

const ADVICE: ReadonlyArray<readonly [string, string]> = [
  [
    "spam_risk_too_many_pending_share",
    "TikTok menolak karena masih ada terlalu banyak kiriman lama yang menunggu tindakan di Inbox. Selesaikan kiriman lama di aplikasi TikTok, lalu coba lagi.",
  ],
  [
    "spam_risk_too_many_posts",
    "TikTok menolak: batas Direct Post akun dalam jendela 24 jam sudah tercapai. Batasnya berbeda per creator dan biasanya sekitar 15 post; coba lagi setelah jendela kuota bergeser.",
  ],
  [
    "spam_risk_user_banned_from_posting",
    "TikTok menolak: akun ini sedang dibatasi untuk memposting. Periksa status akun di aplikasi TikTok.",
  ],
  ["scope_not_authorized", "Izin yang diberikan akun belum mencakup tindakan ini. Hubungkan ulang akunnya dari Konfigurasi."],
  ["rate_limit_exceeded", "Terlalu banyak permintaan dalam waktu singkat. Tunggu beberapa menit lalu tekan Coba Lagi."],
];

/** Advice for a platform error code found in the text; else the trimmed text. */
export function friendlyPublishError(text: unknown): string {
  const trimmed = errorText(text).trim();
  const lower = trimmed.toLowerCase();
  return ADVICE.find(([code]) => lower.includes(code))?.[1] ?? trimmed;
}

export const TIKTOK_LEGAL_HOST = "https://www.tiktok.com";
export const MUSIC_USAGE_URL = `${TIKTOK_LEGAL_HOST}/legal/page/global/music-usage-confirmation/en`;
export const BRANDED_CONTENT_URL = `${TIKTOK_LEGAL_HOST}/legal/page/global/bc-policy/en`;

/** The declaration the user accepts for a TikTok item, with the links it names. */
export function tikTokDeclaration(item: Pick<UploadQueueItem, "tiktokCommercial" | "tiktokBrandContent">): {
  text: string;
  links: Array<{ label: string; url: string }>;
} {
  const music = { label: "Music Usage Confirmation", url: MUSIC_USAGE_URL };
  return brandContentEffective(item)
    ? {
        text: "Dengan mengirim, Anda menyetujui Branded Content Policy dan Music Usage Confirmation milik TikTok.",
        links: [music, { label: "Branded Content Policy", url: BRANDED_CONTENT_URL }],
      }
    : { text: "Dengan mengirim, Anda menyetujui Music Usage Confirmation milik TikTok.", links: [music] };
}

/** The label TikTok puts on the video, or null. */
export function tikTokDisclosureLabel(
  item: Pick<UploadQueueItem, "tiktokCommercial" | "tiktokBrandContent" | "tiktokBrandOrganic">,
): string | null {
  if (brandContentEffective(item)) return "Kerja sama berbayar (Paid partnership)";
  if (brandOrganicEffective(item)) return "Konten promosi (Promotional content)";
  return null;
}

/** The creator info as item fields (privacy kept only while still offered). */
export function creatorFields(item: UploadQueueItem, info: TikTokCreatorInfo): Partial<UploadQueueItem> {
  const options = Array.isArray(info.privacy_level_options) ? info.privacy_level_options.map(String) : [];
  const fields: Partial<UploadQueueItem> = {
    tiktokMode: "direct",
    tiktokPrivacyOptions: options,
    tiktokCreatorNickname: typeof info.creator_nickname === "string" ? info.creator_nickname : undefined,
    tiktokMaxDurationSec: typeof info.max_video_post_duration_sec === "number" ? info.max_video_post_duration_sec : undefined,
    tiktokCommentLocked: info.comment_disabled === true,
    tiktokDuetLocked: info.duet_disabled === true,
    tiktokStitchLocked: info.stitch_disabled === true,
    tiktokPrivacy: item.tiktokPrivacy && options.includes(item.tiktokPrivacy) ? item.tiktokPrivacy : undefined,
  };
  return fields;
}

export type ItemPatch = Partial<UploadQueueItem> | ((item: UploadQueueItem) => Partial<UploadQueueItem>);

export interface PublishContext {
  item(id: string): UploadQueueItem | undefined;
  update(id: string, patch: ItemPatch): void;
  consent(): boolean;
  connections(): ConnectionState;
  /** Reads the YouTube connection again (after a failed or stopped YouTube upload). */
  refreshYouTube(): void;
}

export type TikTokOutcome = "completed" | "failed" | "processing";

interface TikTokStatusAnswer {
  status?: string;
  publish_id?: string;
  job_id?: string;
  fail_reason?: string;
}

/** Applies one TikTok status answer to the item. */
export function applyTikTokStatus(context: PublishContext, id: string, answer: unknown): TikTokOutcome {
  const reply = (isPlainObject(answer) ? answer : {}) as TikTokStatusAnswer;
  const status = reply.status || "PROCESSING_UPLOAD";
  if (status === "PUBLISH_COMPLETE" || status === "SEND_TO_USER_INBOX") {
    context.update(id, {
      status: "completed",
      progress: 100,
      message: "Dipublikasikan langsung ke TikTok.",
      ...(reply.publish_id ? { tiktokPublishId: reply.publish_id } : {}),
    });
    return "completed";
  }
  if (status === "FAILED") {
    // A new publish (with a new intent key) is opened by the next attempt.
    context.update(id, (item) => ({
      status: "failed",
      message: friendlyPublishError(reply.fail_reason || "TikTok menolak video."),
      attempt: (item.attempt ?? 0) + 1,
      tiktokPublishId: undefined,
      tiktokIntentKey: undefined,
    }));
    return "failed";
  }
  context.update(id, {
    status: "processing",
    progress: 99,
    message: "Video sudah diterima TikTok dan masih diproses. Status diperiksa otomatis.",
    ...(reply.publish_id ? { tiktokPublishId: reply.publish_id } : {}),
    ...(reply.job_id ? { tiktokJobId: reply.job_id } : {}),
  });
  return "processing";
}

class PublishRefusal extends Error {}

function refuse(text: string): never {
  throw new PublishRefusal(text);
}

function isCancelled(text: string): boolean {
  return /unggahan dihentikan|dibatalkan|cancelled/i.test(text);
}

async function publishYouTube(context: PublishContext, item: UploadQueueItem): Promise<void> {
  const channelId = accountFor(context.connections(), "youtube", item.accountId);
  if (!channelId) refuse("Pilih channel YouTube tujuan.");
  const answer = await invoke("youtube_upload_short", {
    options: {
      itemId: item.id,
      filePath: item.path,
      channelId,
      title: item.title,
      description: item.description,
      privacyStatus: item.privacy,
      madeForKids: item.audience === "yes",
      containsSyntheticMedia: item.synthetic,
      consent: context.consent(),
      publishAt: item.publishAt ?? null,
    },
  });
  const result = answer?.result;
  context.update(item.id, {
    status: "completed",
    progress: 100,
    url: result?.url,
    message: `${result?.reused ? "Sudah pernah diunggah; tidak dikirim ulang. " : ""}${
      result?.is_short ? "Terbit sebagai Shorts · privasi" : "Terbit sebagai video biasa · privasi"
    } ${result?.privacy_status ?? ""}`,
  });
}

async function publishTikTok(context: PublishContext, start: UploadQueueItem): Promise<void> {
  if (start.tiktokPublishId) {
    try {
      applyTikTokStatus(
        context,
        start.id,
        await invoke("poll_tiktok_publish", { publishId: start.tiktokPublishId, mode: start.tiktokMode || "direct" }),
      );
    } catch {
      context.update(start.id, (item) => ({
        status: "processing",
        progress: Math.max(92, item.progress),
        message: "Sesi TikTok tetap aktif; status akan diperiksa lagi otomatis.",
      }));
    }
    return;
  }
  const accountId = accountFor(context.connections(), "tiktok", start.accountId);
  if (!accountId) refuse("Pilih akun TikTok tujuan.");
  if (!start.tiktokConsentGiven) refuse("Setujui pernyataan kebijakan TikTok sebelum mengirim.");
  const info = (await invoke("get_tiktok_creator_info", { accountId })) as TikTokCreatorInfo;
  context.update(start.id, (item) => creatorFields(item, isPlainObject(info) ? info : {}));
  const item = context.item(start.id) ?? start;
  if (!item.tiktokPrivacy) {
    refuse("Opsi privasi yang sebelumnya dipilih sudah tidak tersedia dari TikTok. Buka Detail dan pilih ulang privasi.");
  }
  if (item.tiktokMaxDurationSec !== undefined && item.durationSec > item.tiktokMaxDurationSec) {
    refuse(`Durasi melebihi batas akun TikTok ini (${item.tiktokMaxDurationSec} detik).`);
  }
  if (brandContentEffective(item) && item.tiktokPrivacy === "SELF_ONLY") {
    refuse("Branded Content TikTok tidak boleh privasi Only Me. Pilih privasi publik/teman, atau matikan Branded Content.");
  }
  const intentKey = item.tiktokIntentKey || `${item.id}:tiktok:${item.attempt ?? 0}`;
  context.update(item.id, { tiktokIntentKey: intentKey });
  const answer = await invoke("publish_tiktok_video", {
    options: {
      itemId: item.id,
      intentKey,
      filePath: item.path,
      accountId,
      mode: "direct",
      durationSec: item.durationSec,
      title: item.title,
      privacyLevel: item.tiktokPrivacy,
      disableComment: item.tiktokCommentLocked === true || !item.tiktokAllowComment,
      disableDuet: item.tiktokDuetLocked === true || !item.tiktokAllowDuet,
      disableStitch: item.tiktokStitchLocked === true || !item.tiktokAllowStitch,
      brandContentToggle: brandContentEffective(item),
      brandOrganicToggle: brandOrganicEffective(item),
      isAigc: item.synthetic,
    },
  });
  applyTikTokStatus(context, item.id, answer);
}

async function publishSocial(context: PublishContext, item: UploadQueueItem): Promise<void> {
  const label = PLATFORM_LABELS[item.platform];
  const accountId = accountFor(context.connections(), item.platform, item.accountId);
  if (!accountId) refuse(`Pilih akun ${label} tujuan.`);
  const answer = await invoke("publish_social_video", {
    options: {
      itemId: item.id,
      filePath: item.path,
      platform: item.platform,
      accountId,
      title: item.title,
      description: item.description,
      durationSec: item.durationSec,
    },
  });
  const reply = isPlainObject(answer) ? answer : {};
  context.update(item.id, {
    status: "completed",
    progress: 100,
    url: typeof reply.url === "string" ? reply.url : undefined,
    message: typeof reply.message === "string" && reply.message ? reply.message : `Berhasil dipublikasikan ke ${label}.`,
  });
}

/** Carries one item to "completed", "processing", "failed" or "cancelled"; never rejects. */
export async function publishUploadItem(context: PublishContext, start: UploadQueueItem): Promise<void> {
  const label = PLATFORM_LABELS[start.platform];
  try {
    context.update(start.id, { status: "uploading", progress: 1, message: "Memeriksa kompatibilitas video" });
    const check = await invoke("validate_social_media", { filePath: start.path, platform: start.platform });
    const verdict = (isPlainObject(check) ? check : {}) as { compatible?: boolean; errors?: unknown[] };
    if (verdict.compatible !== true) {
      const first = Array.isArray(verdict.errors) && verdict.errors.length > 0 ? String(verdict.errors[0]) : "";
      refuse(first || `Video ini belum kompatibel dengan ${label}.`);
    }
    context.update(start.id, { progress: 2, message: `Menghubungkan ke ${label}` });
    const item = context.item(start.id) ?? start;
    if (item.platform === "youtube") await publishYouTube(context, item);
    else if (item.platform === "tiktok") await publishTikTok(context, item);
    else await publishSocial(context, item);
  } catch (failure) {
    const text = errorText(failure instanceof PublishRefusal ? failure.message : failure);
    if (start.platform === "youtube" && isCancelled(text)) {
      context.update(start.id, (item) => ({
        status: "cancelled",
        message: "Unggahan dibatalkan. Sesi tersimpan; Coba Lagi dapat melanjutkan.",
        attempt: (item.attempt ?? 0) + 1,
      }));
    } else {
      context.update(start.id, (item) => ({ status: "failed", message: friendlyPublishError(text), attempt: (item.attempt ?? 0) + 1 }));
    }
    if (start.platform === "youtube") context.refreshYouTube();
  }
}
