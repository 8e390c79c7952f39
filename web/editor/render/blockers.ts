// Why "Render Ulang" cannot be pressed yet: the blockers in their fixed order, each with its
// text, and the trim check shared with the trim tool's fields.
import type { EditContext, EditMode, IntroRecord } from "../edit/types";

export const BLOCKER_TEXTS = {
  contextFailed: "Konteks klip gagal dimuat. Tekan Coba Lagi dulu.",
  contextLoading: "Konteks klip belum selesai dimuat.",
  sourceMissing: "File sumber video tidak tersedia, jadi render ulang tidak mungkin dilakukan.",
  noMetadata: "Metadata clip belum siap, jadi aplikasi utama tidak tahu clip mana yang dirender.",
  overrideTooLong: "Teks subtitle maksimal 400 karakter.",
  introEmpty: "Intro butuh judul atau teks narasi. Isi salah satunya atau matikan intro.",
  inFlight: "Render sudah dikirim dan sedang diproses.",
} as const;

export const SUBTITLE_OVERRIDE_LIMIT = 400;
const TOLERANCE = 0.01;

type TrimLimits = Pick<EditContext, "source_duration" | "min_duration" | "max_duration">;

/** The trim check: why a trim cannot be rendered, or null. The limits print as plain numbers. */
export function trimProblem(context: TrimLimits, start: number, end: number): string | null {
  if (!Number.isFinite(start) || !Number.isFinite(end)) return "Waktu tidak valid.";
  if (start < 0) return "Start tidak boleh kurang dari 0 detik.";
  if (end > context.source_duration + TOLERANCE) return "End tidak boleh melebihi durasi sumber.";
  const length = end - start;
  if (length <= TOLERANCE) return "End harus lebih besar dari start.";
  if (length < context.min_duration - TOLERANCE) return `Durasi klip minimum ${context.min_duration}s.`;
  if (length > context.max_duration + TOLERANCE) return `Durasi klip maksimum ${context.max_duration}s.`;
  return null;
}

export interface BlockerInput {
  mode: EditMode;
  /** The context request failed (its error box is shown). */
  contextFailed: boolean;
  context: Pick<EditContext, "source_available" | "source_duration" | "min_duration" | "max_duration"> | null;
  /** The clip's metadata path (clip mode). */
  metadataPath: string;
  start: number;
  end: number;
  subtitleOverride: string;
  intro: Pick<IntroRecord, "title" | "text"> | null;
  inFlight: boolean;
  /** The opener's reason why renders must wait (another job runs), if any. */
  busyReason?: string | null;
}

/** Every blocker that applies, in order; empty when "Render Ulang" may be pressed. */
export function renderBlockers(input: BlockerInput): string[] {
  const found: string[] = [];
  const { context } = input;
  if (input.contextFailed) found.push(BLOCKER_TEXTS.contextFailed);
  else if (!context) found.push(BLOCKER_TEXTS.contextLoading);
  if (context && !context.source_available) found.push(BLOCKER_TEXTS.sourceMissing);
  if (input.mode === "clip" && !input.metadataPath) found.push(BLOCKER_TEXTS.noMetadata);
  if (context) {
    const trim = trimProblem(context, input.start, input.end);
    if (trim) found.push(trim);
  }
  if (input.subtitleOverride.trim().length > SUBTITLE_OVERRIDE_LIMIT) found.push(BLOCKER_TEXTS.overrideTooLong);
  if (input.intro && !input.intro.title.trim() && !input.intro.text.trim()) found.push(BLOCKER_TEXTS.introEmpty);
  if (input.inFlight) found.push(BLOCKER_TEXTS.inFlight);
  if (input.busyReason) found.push(input.busyReason);
  return found;
}

/** The blockers that a retry of a failed send still has to wait for (all but the in-flight one). */
export const retryBlockers = (blockers: readonly string[]) => blockers.filter((text) => text !== BLOCKER_TEXTS.inFlight);

export const BLOCKED_LINE = "Render Ulang belum aktif: ";
export const BLOCKED_STATUS = "Render Ulang belum aktif";
export const RETRY_BLOCKED_LINE = "Belum bisa dicoba lagi: ";
export const RENDER_TOOLTIP = "Kirim render ulang ke aplikasi utama";
