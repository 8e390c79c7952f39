// The upload queue's records: platforms, one publish job (`UploadQueueItem`), the schedule
// configuration and its presets.

export const PLATFORMS = ["youtube", "tiktok", "instagram", "facebook", "x"] as const;
export type Platform = (typeof PLATFORMS)[number];

export const PLATFORM_LABELS: Readonly<Record<Platform, string>> = {
  youtube: "YouTube Shorts",
  tiktok: "TikTok",
  instagram: "Instagram Reels",
  facebook: "Facebook Reels",
  x: "X",
};

/** Instagram, Facebook and X publish through the account service's common publish interface. */
export const SOCIAL_PLATFORMS = ["instagram", "facebook", "x"] as const;
export type SocialPlatform = (typeof SOCIAL_PLATFORMS)[number];

export function isPlatform(value: unknown): value is Platform {
  return typeof value === "string" && (PLATFORMS as readonly string[]).includes(value);
}

export type UploadStatus = "waiting" | "uploading" | "processing" | "completed" | "failed" | "cancelled";

export interface UploadQueueItem {
  id: string;
  clipKey: string;
  path: string;
  label: string;
  durationSec: number;
  thumbnail?: string;
  platform: Platform;
  accountId: string;
  accountLabel: string;
  title: string;
  description: string;
  publishAt?: string;
  sendAt?: string;
  missed: boolean;
  status: UploadStatus;
  progress: number;
  message: string;
  asShort: boolean;
  privacy: "private" | "unlisted" | "public";
  audience: "" | "no" | "yes";
  synthetic: boolean;
  compatibilityChecked?: boolean;
  compatibilityError?: string;
  tiktokMode: "direct";
  tiktokPrivacy?: string;
  tiktokPrivacyOptions?: string[];
  tiktokMaxDurationSec?: number;
  tiktokCreatorNickname?: string;
  tiktokCommentLocked?: boolean;
  tiktokDuetLocked?: boolean;
  tiktokStitchLocked?: boolean;
  tiktokAllowComment: boolean;
  tiktokAllowDuet: boolean;
  tiktokAllowStitch: boolean;
  tiktokCommercial: boolean;
  tiktokBrandOrganic: boolean;
  tiktokBrandContent: boolean;
  tiktokConsentGiven: boolean;
  tiktokIntentKey?: string;
  tiktokPublishId?: string;
  tiktokJobId?: string;
  url?: string;
  attempt?: number;
}

export type PresetId = "aman" | "seimbang" | "agresif" | "custom";
export type Gaps = Record<Platform, number>;

export interface ScheduleConfig {
  presetId: PresetId;
  custom: Gaps;
}

export const PRESET_IDS: readonly PresetId[] = ["aman", "seimbang", "agresif", "custom"];

export const PRESETS: Readonly<Record<Exclude<PresetId, "custom">, Gaps>> = {
  aman: { youtube: 6, tiktok: 6, instagram: 6, facebook: 6, x: 3 },
  seimbang: { youtube: 4, tiktok: 3, instagram: 4, facebook: 4, x: 2 },
  agresif: { youtube: 2, tiktok: 2, instagram: 2, facebook: 2, x: 1 },
};

export const PRESET_TEXT: Readonly<Record<PresetId, { name: string; description: string }>> = {
  aman: { name: "Aman", description: "Cocok untuk akun baru atau publikasi konservatif." },
  seimbang: { name: "Seimbang", description: "Distribusi stabil tanpa menumpuk upload; direkomendasikan." },
  agresif: { name: "Agresif", description: "Untuk akun aktif dengan volume tinggi." },
  custom: { name: "Custom", description: "Atur jarak per platform sendiri." },
};

/** The last schedule read of a YouTube channel. */
export interface YouTubeScheduleRead {
  latest_publish_at?: string | null;
  truncated?: boolean;
}

/** What TikTok allows an account (the creator info). */
export interface TikTokCreatorInfo {
  privacy_level_options?: string[];
  max_video_post_duration_sec?: number;
  creator_nickname?: string;
  comment_disabled?: boolean;
  duet_disabled?: boolean;
  stitch_disabled?: boolean;
}

/** A publish target of a platform. */
export interface PublishTarget {
  key: string;
  platform: Platform;
  accountId: string;
  label: string;
}
