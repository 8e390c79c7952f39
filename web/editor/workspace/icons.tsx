// The Edit Workspace's line icons, drawn on a 16-unit square in the current text colour.
import type { ReactNode } from "react";

const PATHS: Readonly<Record<string, ReactNode>> = {
  play: <path d="M4.5 2.5v11L13 8z" />,
  pause: <path d="M5.5 3v10M10.5 3v10" />,
  stop: <rect x="3.5" y="3.5" width="9" height="9" rx="1" />,
  "frame-prev": <path d="M10.5 3.5L6 8l4.5 4.5M4 3.5v9" />,
  "frame-next": <path d="M5.5 3.5L10 8l-4.5 4.5M12 3.5v9" />,
  "to-start": <path d="M12 3.5L6.5 8 12 12.5zM4 3v10" />,
  "to-end": <path d="M4 3.5L9.5 8 4 12.5zM12 3v10" />,
  undo: <path d="M5 5.5H10a3 3 0 0 1 0 6H6.5M7 3L4.5 5.5 7 8" />,
  redo: <path d="M11 5.5H6a3 3 0 0 0 0 6h3.5M9 3l2.5 2.5L9 8" />,
  close: <path d="M4 4l8 8M12 4l-8 8" />,
  volume: <path d="M2.5 6h2.5L8.5 3v10L5 10H2.5zM11 5.5a3.5 3.5 0 0 1 0 5" />,
  muted: <path d="M2.5 6h2.5L8.5 3v10L5 10H2.5zM10.5 6l3 4M13.5 6l-3 4" />,
  loop: <path d="M3 7a4 4 0 0 1 4-3h5l-2-2M13 9a4 4 0 0 1-4 3H4l2 2" />,
  range: <path d="M2.5 4v8M13.5 4v8M5 8h6M6.5 6.5L5 8l1.5 1.5M9.5 6.5L11 8l-1.5 1.5" />,
  "set-in": <path d="M4 3v10M4 8h8M9.5 5.5L12 8l-2.5 2.5" />,
  "set-out": <path d="M12 3v10M12 8H4M6.5 5.5L4 8l2.5 2.5" />,
  snap: <path d="M4 3v5a4 4 0 0 0 8 0V3M4 6h2.5M9.5 6H12" />,
  keyboard: <path d="M1.5 4.5h13v7h-13zM4 7h.01M6.5 7h.01M9 7h.01M11.5 7h.01M4.5 9.5h7" />,
  "tool-preview": <path d="M1.5 8S4 3.5 8 3.5 14.5 8 14.5 8 12 12.5 8 12.5 1.5 8 1.5 8zM8 6a2 2 0 1 0 0 4 2 2 0 0 0 0-4z" />,
  "tool-timeline": <path d="M2 4h12M2 8h8M2 12h10M11 6.5v3" />,
  "tool-crop": <path d="M4 1.5v10.5h10.5M1.5 4H12v10.5" />,
  "tool-identity": <path d="M8 2.5a2.5 2.5 0 1 0 0 5 2.5 2.5 0 0 0 0-5zM3 13.5a5 5 0 0 1 10 0" />,
  "tool-subtitle": <path d="M2 3.5h12v9H2zM4.5 10h4M10 10h1.5M4.5 7.5h7" />,
  "tool-versions": <path d="M3 4.5h8v9H3zM5.5 2.5H13v8.5" />,
  reset: <path d="M3.5 6.5A5 5 0 1 1 3 9M3 3v3.5h3.5" />,
  keyframe: <path d="M8 2.5L13.5 8 8 13.5 2.5 8z" />,
  record: <circle cx="8" cy="8" r="4.5" />,
  "zoom-in": <path d="M7 2.5a4.5 4.5 0 1 0 0 9 4.5 4.5 0 0 0 0-9zM10.5 10.5l3.5 3.5M5 7h4M7 5v4" />,
  "zoom-out": <path d="M7 2.5a4.5 4.5 0 1 0 0 9 4.5 4.5 0 0 0 0-9zM10.5 10.5l3.5 3.5M5 7h4" />,
  intro: <path d="M2 3h12v10H2zM5 6h6M5 9h4" />,
  mic: <path d="M8 2a2 2 0 0 0-2 2v4a2 2 0 0 0 4 0V4a2 2 0 0 0-2-2zM4 8a4 4 0 0 0 8 0M8 12v2.5" />,
  sparkle: <path d="M8 2l1.5 4.5L14 8l-4.5 1.5L8 14l-1.5-4.5L2 8l4.5-1.5z" />,
  image: <path d="M2 3h12v10H2zM2 11l4-4 3 3 2-2 3 3M10.5 5.5h.01" />,
  music: <path d="M6 12.5a1.5 1.5 0 1 1-3 0 1.5 1.5 0 0 1 3 0zM6 12.5V3.5l7-1.5v9M13 11a1.5 1.5 0 1 1-3 0 1.5 1.5 0 0 1 3 0z" />,
  copy: <path d="M5.5 5.5h8v8h-8zM2.5 10.5v-8h8" />,
  folder: <path d="M1.5 4h5l1.5 1.5h6.5v7.5h-13z" />,
  link: <path d="M6.5 9.5l3-3M7 4.5l1-1a2.5 2.5 0 0 1 3.5 3.5l-1 1M9 11.5l-1 1A2.5 2.5 0 0 1 4.5 9l1-1" />,
  trash: <path d="M2.5 4.5h11M6 4.5V2.5h4v2M4 4.5l.8 9h6.4l.8-9" />,
  external: <path d="M9 2.5h4.5V7M13.5 2.5L7 9M11.5 9.5v4h-9v-9h4" />,
  cut: <path d="M4 4.5a1.5 1.5 0 1 0 0-.01zM4 11.5a1.5 1.5 0 1 0 0 .01zM5.3 5.3L13 12M5.3 10.7L13 4" />,
  fit: <path d="M2 6V2h4M10 2h4v4M14 10v4h-4M6 14H2v-4" />,
};

export function Icon({ name, size = 16 }: { name: string; size?: number }) {
  return (
    <svg
      className="ew-icon"
      width={size}
      height={size}
      viewBox="0 0 16 16"
      fill="none"
      stroke="currentColor"
      strokeWidth={1.5}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
      focusable="false"
    >
      {PATHS[name] ?? null}
    </svg>
  );
}
