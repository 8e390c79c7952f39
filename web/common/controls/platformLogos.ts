// Small marks for the platforms, carried in the script as data addresses.
import type { PlatformId } from "./durations";

function mark(background: string, text: string, color = "#ffffff"): string {
  const svg =
    `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><rect width="24" height="24" rx="6" fill="${background}"/>` +
    `<text x="12" y="16.5" font-family="Arial,sans-serif" font-size="12" font-weight="700" text-anchor="middle" fill="${color}">${text}</text></svg>`;
  return `data:image/svg+xml,${encodeURIComponent(svg)}`;
}

export const PLATFORM_LOGOS: Readonly<Record<PlatformId, string>> = {
  x: mark("#000000", "X"),
  youtube: mark("#ff0033", "▶"),
  instagram: mark("#d62976", "IG"),
  facebook: mark("#1877f2", "f"),
  tiktok: mark("#111111", "♪", "#25f4ee"),
};
