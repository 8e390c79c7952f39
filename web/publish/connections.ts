// The last known connection state of the five platforms as the account service reports it, the
// publish targets each offers, and the readiness of a target account.
import { PLATFORM_LABELS, type Platform, type PublishTarget, type SocialPlatform } from "./types";

export interface UploadLimit {
  limited?: boolean;
  resets_at?: string | null;
  message?: string | null;
}

export interface YouTubeChannel {
  channel_id: string;
  channel_title?: string | null;
  channel_upload_limit?: UploadLimit | null;
}

export interface YouTubeConnection {
  connected?: boolean;
  enabled?: boolean;
  channel_id?: string | null;
  channel_title?: string | null;
  accounts?: YouTubeChannel[] | null;
  channel_upload_limit?: UploadLimit | null;
  global_upload_limit?: UploadLimit | null;
  message?: string | null;
}

export interface TikTokAccount {
  account_id: string;
  display_name?: string | null;
  scope?: string | string[] | null;
}

export interface TikTokConnection {
  connected?: boolean;
  enabled?: boolean;
  account_id?: string | null;
  display_name?: string | null;
  scope?: string | string[] | null;
  accounts?: TikTokAccount[] | null;
  message?: string | null;
}

export interface SocialTarget {
  id: string;
  name?: string | null;
  via?: string | null;
  connection_id?: string | null;
}

export interface XAccount {
  account_id: string;
  display_name?: string | null;
  username?: string | null;
  premium_confirmed?: boolean;
}

export interface SocialConnection {
  connected?: boolean;
  enabled?: boolean;
  account_id?: string | null;
  display_name?: string | null;
  username?: string | null;
  message?: string | null;
  requirement?: string | null;
  connect_provider?: string | null;
  targets?: SocialTarget[] | null;
  accounts?: XAccount[] | null;
  premium_required?: boolean;
  premium_confirmed?: boolean;
}

/** What the readiness rules read: sign-in, statuses and the active accounts. */
export interface ConnectionState {
  signedIn: boolean;
  youtube: YouTubeConnection | null;
  tiktok: TikTokConnection | null;
  social: Partial<Record<SocialPlatform, SocialConnection | null>>;
  active: Partial<Record<Platform, string>>;
}

export const SIGN_IN_REQUIRED = "Login ke akun Tarvoni dari halaman Akun sebelum mempublikasikan.";

const list = <T>(value: T[] | null | undefined): T[] => (Array.isArray(value) ? value : []);

/** Whether a TikTok scope (a text or a list) grants Direct Post. */
export function hasPublishScope(scope: string | string[] | null | undefined): boolean {
  if (Array.isArray(scope)) return scope.some((entry) => String(entry).trim() === "video.publish");
  if (typeof scope === "string") return scope.split(/[\s,]+/).includes("video.publish");
  return false;
}

/** The listed YouTube channels, or the default channel alone. */
export function youTubeChannels(status: YouTubeConnection | null): YouTubeChannel[] {
  if (!status) return [];
  const channels = list(status.accounts).filter((entry) => entry && entry.channel_id);
  if (channels.length > 0) return channels;
  return status.channel_id
    ? [{ channel_id: status.channel_id, channel_title: status.channel_title, channel_upload_limit: status.channel_upload_limit }]
    : [];
}

/** The listed TikTok accounts, or the default account alone when connected. */
export function tikTokAccounts(status: TikTokConnection | null): TikTokAccount[] {
  if (!status) return [];
  const accounts = list(status.accounts).filter((entry) => entry && entry.account_id);
  if (accounts.length > 0) return accounts;
  return status.connected && status.account_id
    ? [{ account_id: status.account_id, display_name: status.display_name, scope: status.scope }]
    : [];
}

/** The listed X accounts, or the default account alone. */
export function xAccounts(status: SocialConnection | null | undefined): XAccount[] {
  if (!status) return [];
  const accounts = list(status.accounts).filter((entry) => entry && entry.account_id);
  if (accounts.length > 0) return accounts;
  return status.account_id
    ? [
        {
          account_id: status.account_id,
          display_name: status.display_name,
          username: status.username,
          premium_confirmed: status.premium_confirmed,
        },
      ]
    : [];
}

/** The publish targets of one platform. */
export function publishTargets(state: ConnectionState, platform: Platform): PublishTarget[] {
  switch (platform) {
    case "youtube":
      if (!state.youtube?.connected) return [];
      return youTubeChannels(state.youtube).map((channel) => ({
        key: `youtube:${channel.channel_id}`,
        platform,
        accountId: channel.channel_id,
        label: channel.channel_title || channel.channel_id,
      }));
    case "tiktok":
      if (!state.tiktok?.connected) return [];
      return tikTokAccounts(state.tiktok)
        .filter((account) => account.account_id && hasPublishScope(account.scope))
        .map((account) => ({
          key: `tiktok:${account.account_id}`,
          platform,
          accountId: account.account_id,
          label: account.display_name || account.account_id,
        }));
    case "x": {
      const status = state.social.x;
      if (!status?.connected) return [];
      return xAccounts(status).map((account) => ({
        key: `x:${account.account_id}`,
        platform,
        accountId: account.account_id,
        label: account.display_name || account.username || account.account_id,
      }));
    }
    default: {
      const status = state.social[platform];
      if (!status?.connected) return [];
      return list(status.targets)
        .filter((target) => target && target.id)
        .map((target) => ({ key: `${platform}:${target.id}`, platform, accountId: target.id, label: target.name || target.id }));
    }
  }
}

/** The account a check or a publish is about: the given one, else the active one, else the default. */
export function accountFor(state: ConnectionState, platform: Platform, accountId?: string): string {
  if (accountId) return accountId;
  if (state.active[platform]) return state.active[platform]!;
  if (platform === "youtube") return state.youtube?.channel_id ?? "";
  if (platform === "tiktok") return state.tiktok?.account_id ?? "";
  return state.social[platform]?.account_id ?? "";
}

export interface LimitNotice extends UploadLimit {
  scope: "global" | "channel";
}

/** The daily upload limit that holds a channel: the service-wide one first, then the channel's. */
export function youTubeUploadLimit(status: YouTubeConnection | null, channelId?: string): LimitNotice | null {
  if (!status) return null;
  if (status.global_upload_limit?.limited) return { ...status.global_upload_limit, scope: "global" };
  const entry = list(status.accounts).find((channel) => channel.channel_id === channelId);
  const limit = entry?.channel_upload_limit ?? (!channelId || channelId === status.channel_id ? status.channel_upload_limit : null);
  return limit?.limited ? { ...limit, scope: "channel" } : null;
}

/** The text that holds a target account, or null when it is ready. */
export function connectionBlocker(state: ConnectionState, platform: Platform, accountId?: string): string | null {
  if (!state.signedIn) return SIGN_IN_REQUIRED;
  const account = accountFor(state, platform, accountId);
  const label = PLATFORM_LABELS[platform];
  switch (platform) {
    case "youtube": {
      const status = state.youtube;
      if (!status?.connected) return "Hubungkan channel YouTube dari halaman Upload dahulu.";
      if (!account || !youTubeChannels(status).some((channel) => channel.channel_id === account)) {
        return "Channel YouTube tujuan tidak lagi terhubung.";
      }
      const limit = youTubeUploadLimit(status, account);
      if (limit) return limit.message || "Upload YouTube sedang mencapai batas harian.";
      return null;
    }
    case "tiktok": {
      const status = state.tiktok;
      if (!status?.connected) return "Hubungkan akun TikTok dari halaman Upload dahulu.";
      const entry = tikTokAccounts(status).find((candidate) => candidate.account_id === account);
      if (!account || !entry || entry.scope === undefined || entry.scope === null) return "Akun TikTok tujuan tidak lagi terhubung.";
      if (!hasPublishScope(entry.scope)) return "Hubungkan ulang akun TikTok tujuan untuk memberikan izin video.publish.";
      return null;
    }
    case "x": {
      const status = state.social.x;
      if (!status?.connected) return "Hubungkan akun X.";
      const entry = xAccounts(status).find((candidate) => candidate.account_id === account);
      if (!account || !entry) return "Akun X tujuan tidak lagi terhubung.";
      if (status.premium_required && !(entry.premium_confirmed || (account === status.account_id && status.premium_confirmed))) {
        return "Konfirmasi akun X Premium/verified tujuan.";
      }
      return null;
    }
    default: {
      const status = state.social[platform];
      if (!status?.connected) return status?.requirement || `Hubungkan ${label}.`;
      if (!account || !list(status.targets).some((target) => target.id === account)) return `Akun ${label} tujuan tidak lagi terhubung.`;
      return null;
    }
  }
}
