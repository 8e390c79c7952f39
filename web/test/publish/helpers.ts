// Upload items and connection states for the publishing tests.
import type { ConnectionState } from "../../publish/connections";
import type { Platform, UploadQueueItem } from "../../publish/types";

export const NOW = Date.parse("2025-03-01T10:00:00Z");
export const HOUR = 3_600_000;
export const iso = (ms: number) => new Date(ms).toISOString();

let counter = 0;

/** A ready item of a platform (every blocker answered) unless fields say otherwise. */
export function makeUpload(platform: Platform, fields: Partial<UploadQueueItem> = {}): UploadQueueItem {
  counter += 1;
  return {
    id: `upload-${counter}`,
    clipKey: `job-1:${counter}`,
    path: `/clips/clip-${counter}.mp4`,
    label: `0${counter} - Video`,
    durationSec: 30,
    platform,
    accountId: `${platform}-a`,
    accountLabel: `Akun ${platform}`,
    title: "Judul siap",
    description: "Deskripsi siap",
    missed: false,
    status: "waiting",
    progress: 0,
    message: "",
    asShort: true,
    privacy: "private",
    audience: "no",
    synthetic: false,
    compatibilityChecked: true,
    tiktokMode: "direct",
    tiktokPrivacy: platform === "tiktok" ? "PUBLIC_TO_EVERYONE" : undefined,
    tiktokPrivacyOptions: platform === "tiktok" ? ["PUBLIC_TO_EVERYONE", "SELF_ONLY"] : undefined,
    tiktokAllowComment: false,
    tiktokAllowDuet: false,
    tiktokAllowStitch: false,
    tiktokCommercial: false,
    tiktokBrandOrganic: false,
    tiktokBrandContent: false,
    tiktokConsentGiven: platform === "tiktok",
    ...fields,
  };
}

/** Every platform connected with account "<platform>-a" (and YouTube also "youtube-b"). */
export function connectedState(fields: Partial<ConnectionState> = {}): ConnectionState {
  return {
    signedIn: true,
    youtube: {
      connected: true,
      channel_id: "youtube-a",
      channel_title: "Channel A",
      accounts: [
        { channel_id: "youtube-a", channel_title: "Channel A" },
        { channel_id: "youtube-b", channel_title: "Channel B" },
      ],
    },
    tiktok: {
      connected: true,
      account_id: "tiktok-a",
      display_name: "Tik A",
      scope: "user.info.basic,video.publish",
      accounts: [
        { account_id: "tiktok-a", display_name: "Tik A", scope: "user.info.basic,video.publish" },
        { account_id: "tiktok-b", display_name: "Tik B", scope: ["video.publish"] },
        { account_id: "tiktok-c", display_name: "Tik C", scope: "user.info.basic" },
      ],
    },
    social: {
      instagram: { connected: true, targets: [{ id: "instagram-a", name: "IG A", via: "facebook", connection_id: "meta-1" }] },
      facebook: { connected: true, targets: [{ id: "facebook-a", name: "Page A", via: "facebook", connection_id: "meta-1" }] },
      x: { connected: true, account_id: "x-a", display_name: "X A", accounts: [{ account_id: "x-a", display_name: "X A" }] },
    },
    active: {},
    ...fields,
  };
}
