// Small line drawings for the live platforms (and a link for an unrecognised address).
import type { LivePlatform } from "./liveAddress";

export function PlatformIcon({ platform }: { platform: LivePlatform }) {
  return (
    <svg
      className={`platform-icon platform-icon-${platform || "link"}`}
      width={18}
      height={18}
      viewBox="0 0 16 16"
      fill="none"
      stroke="currentColor"
      strokeWidth={1.4}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
      focusable="false"
    >
      {platform === "youtube" && (
        <>
          <rect x="1.5" y="3.5" width="13" height="9" rx="2.5" />
          <path d="M6.5 6l3.5 2-3.5 2z" />
        </>
      )}
      {platform === "twitch" && <path d="M3 2h11v7l-3 3H8.5L6 14.5V12H3zM7 5v3M10.5 5v3" />}
      {platform === "tiktok" && <path d="M9 2v8.5a2.5 2.5 0 1 1-2.5-2.5M9 2c.4 1.8 1.8 3 3.5 3" />}
      {platform === "" && <path d="M6.5 9.5l3-3M7 4.5l1-1a2.5 2.5 0 0 1 3.5 3.5l-1 1M9 11.5l-1 1A2.5 2.5 0 0 1 4.5 9l1-1" />}
    </svg>
  );
}
