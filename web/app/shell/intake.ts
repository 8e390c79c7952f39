// Sources that reach the dashboard from outside the page: deep links sent by the browser
// extension, and video files dropped on the window.
import { parseDeepLink, type RenderQuality } from "../../host";

export interface DeepLinkBatchResult {
  /** The dashboard's address box with the new addresses appended as lines. */
  addresses: string;
  added: number;
  /** The quality of the batch's last valid link. */
  renderQuality: RenderQuality;
  notice: string;
}

const QUALITY_LABELS: Readonly<Record<string, string>> = { "4k": "4K", "2k": "2K", "1080p": "1080p", "720p": "720p" };

export function qualityLabel(quality: string): string {
  return QUALITY_LABELS[quality] ?? quality;
}

/**
 * Applies one batch of deep-link addresses to the address box: invalid links are dropped, and
 * a batch without a valid link changes nothing (null).
 */
export function applyDeepLinkBatch(addresses: string, links: readonly unknown[]): DeepLinkBatchResult | null {
  const requests = links.flatMap((link) => {
    const request = typeof link === "string" ? parseDeepLink(link) : null;
    return request ? [request] : [];
  });
  if (requests.length === 0) return null;

  const present = new Set(
    addresses
      .split(/\r?\n/)
      .map((line) => line.trim())
      .filter((line) => line !== ""),
  );
  const lines = addresses === "" ? [] : [addresses.replace(/\n+$/, "")];
  let added = 0;
  for (const { url } of requests) {
    if (present.has(url)) continue;
    present.add(url);
    lines.push(url);
    added += 1;
  }
  const renderQuality = requests[requests.length - 1].renderQuality;
  return {
    addresses: lines.join("\n"),
    added,
    renderQuality,
    notice:
      added > 0
        ? `${added} video dari ekstensi masuk daftar dengan target ${qualityLabel(renderQuality)}. Periksa lalu klik Generate.`
        : "Video itu sudah ada di daftar.",
  };
}

export const VIDEO_EXTENSIONS = ["mp4", "mov", "mkv", "webm", "avi", "m4v"] as const;

export const UNSUPPORTED_DROP = `Berkas itu bukan video yang didukung. Format yang bisa dipakai: ${VIDEO_EXTENSIONS.join(", ")}.`;

export type DropOutcome = { path: string; name: string; notice: string } | { error: string } | null;

/** The first dropped video file, an error when files came but none is a video, or nothing. */
export function pickDroppedVideo(paths: readonly unknown[]): DropOutcome {
  const files = paths.filter((path): path is string => typeof path === "string" && path !== "");
  if (files.length === 0) return null;
  const video = files.find((path) => VIDEO_EXTENSIONS.some((ext) => path.toLowerCase().endsWith(`.${ext}`)));
  if (!video) return { error: UNSUPPORTED_DROP };
  const name = video.slice(Math.max(video.lastIndexOf("\\"), video.lastIndexOf("/")) + 1);
  return { path: video, name, notice: `${name} siap diproses. Tekan Generate.` };
}
