// Deep links of the form zedodavivir://add?url=<video address>&quality=<quality>, which add a
// YouTube video to the dashboard. Anything else is ignored.

export type RenderQuality = "4k" | "2k" | "1080p" | "720p";

export interface DeepLinkRequest {
  url: string;
  renderQuality: RenderQuality;
}

const RENDER_QUALITIES: readonly string[] = ["4k", "2k", "1080p", "720p"];

// YouTube's main web domain, its mobile web host and its short-link host.
const YOUTUBE_HOSTS: readonly string[] = ["youtube.com", "m.youtube.com", "youtu.be"];

function parseUrl(text: string): URL | null {
  try {
    return new URL(text);
  } catch {
    return null;
  }
}

export function parseDeepLink(address: string): DeepLinkRequest | null {
  const link = parseUrl(address);
  // URL parsing lower-cases the scheme but keeps the case of an opaque host like "add".
  if (!link || link.protocol !== "zedodavivir:" || link.host !== "add") return null;

  const video = parseUrl(link.searchParams.get("url") ?? "");
  if (!video) return null;
  const host = video.hostname.toLowerCase().replace(/^www\./, "");
  if (video.protocol !== "https:" || video.username !== "" || video.password !== "") return null;
  if (!YOUTUBE_HOSTS.includes(host)) return null;

  const quality = link.searchParams.get("quality");
  if (quality === null || !RENDER_QUALITIES.includes(quality)) return null;

  return { url: video.toString(), renderQuality: quality as RenderQuality };
}
