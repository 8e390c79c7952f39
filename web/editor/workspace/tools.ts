// The tools of the Edit Workspace's rail and inspector, per mode. A tool whose panel is not part
// of this build is listed with the reason it is unavailable, so the rail shows it disabled.
import type { EditMode } from "../edit/types";

export type ToolId = "trim" | "framing" | "identity" | "subtitle" | "audio" | "intro" | "frames" | "party" | "sync" | "versions";

export interface ToolInfo {
  id: ToolId;
  label: string;
  title: string;
  hint: string;
  icon: string;
}

export const TOOLS: readonly ToolInfo[] = [
  {
    id: "trim",
    label: "Trim",
    title: "Trim & Durasi",
    hint: "Atur awal dan akhir klip. Pintasan: I / O di playhead.",
    icon: "tool-timeline",
  },
  { id: "framing", label: "Framing", title: "Framing", hint: "Zoom, geser, keyframe, dan rekam gerakan crop.", icon: "tool-crop" },
  {
    id: "identity",
    label: "Identity",
    title: "Koreksi Otomatis",
    hint: "Paksa layout, Face ID, atau Voice ID pada rentang waktu.",
    icon: "tool-identity",
  },
  { id: "subtitle", label: "Subtitle", title: "Subtitle", hint: "Edit teks per potongan, gaya, dan bahasa.", icon: "tool-subtitle" },
  {
    id: "audio",
    label: "Audio",
    title: "Musik latar",
    hint: "Musik dari komputer atau NCS; volume turun otomatis saat ada ucapan.",
    icon: "music",
  },
  {
    id: "intro",
    label: "Intro",
    title: "Intro narasi",
    hint: "Kartu pembuka: frame, judul, dan narasi yang dibacakan sebelum klip.",
    icon: "intro",
  },
  {
    id: "frames",
    label: "Frame",
    title: "Frame tambahan",
    hint: "Tampilkan area lain dari video sumber sebagai kotak PiP, mis. video donasi yang sedang direaksikan streamer.",
    icon: "image",
  },
  {
    id: "party",
    label: "Layout",
    title: "Layout Party",
    hint: "Sumber utama, layout, dan audio per segmen. Klik tile kamera untuk menjadikannya sumber utama.",
    icon: "tool-crop",
  },
  {
    id: "sync",
    label: "Sync",
    title: "Sinkronisasi",
    hint: "Geser offset tiap stream sampai kejadian yang sama terlihat bersamaan di semua kamera.",
    icon: "tool-timeline",
  },
  {
    id: "versions",
    label: "Versi",
    title: "Hasil & Versi",
    hint: "Cara menyimpan hasil Render Ulang dan versi sebelumnya.",
    icon: "tool-versions",
  },
];

const MODE_TOOLS: Record<EditMode, readonly ToolId[]> = {
  clip: ["trim", "framing", "identity", "subtitle", "audio", "intro", "frames", "versions"],
  sequence: ["trim", "audio", "intro"],
  party: ["party", "sync"],
};

export function toolsOf(mode: EditMode): ToolInfo[] {
  return MODE_TOOLS[mode].map((id) => TOOLS.find((tool) => tool.id === id)!);
}

/** Why a tool cannot be used in this build, or null when it can. */
export const UNAVAILABLE_TOOLS: Partial<Record<ToolId, string>> = {};

/** The tool selected by a number key (1-based), or null. */
export function toolForNumber(mode: EditMode, digit: number): ToolId | null {
  return MODE_TOOLS[mode][digit - 1] ?? null;
}
