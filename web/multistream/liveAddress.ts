// Live addresses of the multi-stream page: which platform an address belongs to, whether the
// source form accepts it, and the key under which two addresses name the same stream. The host
// keys its streams the same way, so a stream the page refuses as a duplicate is one the host
// would also answer with the existing id.

export type LivePlatform = "youtube" | "twitch" | "tiktok" | "";

const YOUTUBE_DOMAIN = "youtube.com";
const YOUTUBE_SHORT_HOST = "youtu.be";
const TWITCH_DOMAIN = "twitch.tv";
const TIKTOK_DOMAIN = "tiktok.com";

const TWITCH_RESERVED = new Set(["directory", "videos", "search", "settings"]);

export const PLATFORM_NAMES: Readonly<Record<Exclude<LivePlatform, "">, string>> = {
  youtube: "YouTube",
  twitch: "Twitch",
  tiktok: "TikTok LIVE",
};

function parse(address: string): URL | null {
  try {
    return new URL(address);
  } catch {
    return null;
  }
}

function isDomainOrSub(host: string, domain: string): boolean {
  return host === domain || host.endsWith(`.${domain}`);
}

function platformOfHost(hostName: string): LivePlatform {
  const host = hostName.toLowerCase();
  if (!host) return "";
  if (host === YOUTUBE_SHORT_HOST || isDomainOrSub(host, YOUTUBE_DOMAIN)) return "youtube";
  if (isDomainOrSub(host, TWITCH_DOMAIN)) return "twitch";
  if (isDomainOrSub(host, TIKTOK_DOMAIN)) return "tiktok";
  return "";
}

// The decoded path segments that are not empty.
function segmentsOf(url: URL): string[] {
  return url.pathname
    .split("/")
    .filter((segment) => segment !== "")
    .map((segment) => {
      try {
        return decodeURIComponent(segment);
      } catch {
        return segment;
      }
    });
}

/** The platform of an address by its host name, or "" (also for text that is no address). */
export function livePlatformOfUrl(address: string): LivePlatform {
  const url = parse(address.trim());
  return url ? platformOfHost(url.hostname) : "";
}

/** The platform's display name, "Tidak tersedia" for an unrecognised address. */
export function platformName(platform: LivePlatform): string {
  return platform ? PLATFORM_NAMES[platform] : "Tidak tersedia";
}

/** Whether the source form accepts the address as a live stream or channel. */
export function isLiveSourceUrl(address: string): boolean {
  const url = parse(address.trim());
  if (!url || (url.protocol !== "http:" && url.protocol !== "https:") || !url.hostname) return false;
  const segments = segmentsOf(url);
  switch (platformOfHost(url.hostname)) {
    case "youtube":
      return true;
    case "twitch":
      return segments.length === 1 && !TWITCH_RESERVED.has(segments[0]);
    case "tiktok":
      return segments.length === 2 && segments[0].startsWith("@") && segments[1] === "live";
    default:
      return false;
  }
}

/** The identity of a stream for duplicate checks. */
export function streamKey(address: string): string {
  const url = parse(address.trim());
  if (!url) return address.trim().toLowerCase();
  const host = url.hostname.toLowerCase().replace(/^www\./, "");
  const segments = segmentsOf(url);
  const platform = platformOfHost(url.hostname);
  if ((platform === "twitch" || platform === "tiktok") && segments.length > 0) {
    return `${platform}:${segments[0].toLowerCase()}`;
  }
  let videoId: string | null = null;
  if (host === YOUTUBE_SHORT_HOST) {
    videoId = segments[0] ?? null;
  } else {
    videoId = url.searchParams.get("v");
    if (videoId === null && segments.length >= 2 && ["live", "shorts", "embed"].includes(segments[0])) videoId = segments[1];
  }
  if (videoId) return `youtube:${videoId}`;
  return `${host}${url.pathname}${url.search}`.toLowerCase();
}

/** The fields `upsertStreamSession` compares. */
export interface KeyedStream {
  stream_id: string;
  url?: string;
}

function sameStream(a: KeyedStream, b: KeyedStream): boolean {
  if (a.stream_id && a.stream_id === b.stream_id) return true;
  return Boolean(a.url) && Boolean(b.url) && streamKey(a.url as string) === streamKey(b.url as string);
}

/**
 * The list with the record put in place of the first record of the same id or address (or
 * appended); later records that match an earlier one are dropped, the first of them stays.
 */
export function upsertStreamSession<T extends KeyedStream>(list: readonly T[], record: T): T[] {
  const index = list.findIndex((entry) => sameStream(record, entry));
  if (index < 0) return [...list, record];
  const next = [...list];
  next[index] = record;
  const kept: T[] = [];
  for (const entry of next) {
    if (kept.some((earlier) => sameStream(earlier, entry))) continue;
    kept.push(entry);
  }
  return kept;
}
