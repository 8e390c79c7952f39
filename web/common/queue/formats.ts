// Number, size, speed and time formats used across the dashboard, and the stage vocabulary.
import { partsText, type TextParts } from "../textParts";
import { formatSpeed } from "../format";

export const KNOWN_STAGES = [
  "validating_url",
  "downloading",
  "extracting_audio",
  "transcribing",
  "detecting_faces",
  "selecting_clips",
  "cropping",
  "subtitling",
  "rendering",
  "saving",
  "completed",
] as const;
export type KnownStage = (typeof KNOWN_STAGES)[number];

export function isKnownStage(stage: unknown): stage is KnownStage {
  return typeof stage === "string" && (KNOWN_STAGES as readonly string[]).includes(stage);
}

const LABELS: Readonly<Record<string, string>> = {
  validating_url: "Validasi sumber",
  downloading: "Unduh / impor",
  extracting_audio: "Ekstrak audio",
  transcribing: "Transkripsi",
  detecting_faces: "Analisis visual",
  selecting_clips: "Seleksi klip",
  cropping: "Smart framing",
  subtitling: "Subtitle",
  rendering: "Render MP4",
  saving: "Simpan hasil",
  completed: "Selesai",
  failed: "Gagal",
  cancelled: "Dibatalkan",
  waiting: "Menunggu",
  running: "Berjalan",
  uploading: "Mengunggah",
  processing: "Diproses TikTok",
  needs_attention: "Perlu Tindakan",
};

/** The label of a stage or status; an unknown id is shown unchanged. */
export function stageLabel(id: string, localSource = false): string {
  if (id === "downloading" && localSource) return "Import file lokal";
  return LABELS[id] ?? id;
}

export { formatSpeed };

// The number and its unit are separate parts, so the unit reaches the page translator as a
// whole text ("menit lagi" becomes "min left").
function durationParts(seconds: number, remaining: boolean): TextParts {
  const s = Math.max(0, seconds);
  const lead = remaining ? "~" : "";
  const last = (unit: string) => (remaining ? `${unit} lagi` : unit);
  if (s < 60) return [`${lead}${Math.max(1, Math.round(s))}`, " ", last("detik")];
  // Rounded to whole minutes first, so 7170 s reads "2 jam", never "1 jam 60 menit".
  const totalMinutes = Math.round(s / 60);
  if (totalMinutes < 60) return [`${lead}${totalMinutes}`, " ", last("menit")];
  const hours = Math.floor(totalMinutes / 60);
  const minutes = totalMinutes % 60;
  if (minutes === 0) return [`${lead}${hours}`, " ", last("jam")];
  return [`${lead}${hours}`, " ", "jam", " ", String(minutes), " ", last("menit")];
}

/** The remaining time as parts ("~3", " ", "menit lagi"). */
export function remainingParts(seconds: number): TextParts {
  return durationParts(seconds, true);
}

/** The remaining time without the leading "~" and the trailing " lagi", as parts. */
export function plainDurationParts(seconds: number): TextParts {
  return durationParts(seconds, false);
}

export function formatRemaining(seconds: number): string {
  return partsText(remainingParts(seconds));
}

/** The remaining-time text without the leading "~" and the trailing " lagi". */
export function formatPlainDuration(seconds: number): string {
  return partsText(plainDurationParts(seconds));
}

export function formatClipTime(seconds: number): string {
  const s = Math.max(0, Number.isFinite(seconds) ? seconds : 0);
  let minutes = Math.floor(s / 60);
  let rest = Math.round(s % 60);
  if (rest === 60) {
    minutes += 1;
    rest = 0;
  }
  return `${minutes}:${String(rest).padStart(2, "0")}`;
}

/** Remaining time of a countdown: minutes, ":" and two-digit seconds. */
export function formatCountdown(seconds: number): string {
  const s = Math.max(0, Math.floor(seconds));
  return `${Math.floor(s / 60)}:${String(s % 60).padStart(2, "0")}`;
}

/** The aspect label of an output preset. */
export function aspectLabel(preset: unknown): string {
  switch (preset) {
    case "portrait":
      return "4:5";
    case "square":
      return "1:1";
    case "landscape":
      return "16:9";
    default:
      return "9:16";
  }
}
