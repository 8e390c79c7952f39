// Identity corrections: a time range of the clip in which the user forces a layout, the active
// face (or "Unknown"), the voice cluster, or relabels a face as another identity. The list is
// normalised on load, checked when a correction is added, and applied to the analysis samples so
// that the monitors show its effect before the re-render.
import type { AnalysisSample, Correction, CorrectionLayout } from "../editTypes";
import { clamp } from "../../../common/numbers";

export const CORRECTION_LAYOUTS: readonly CorrectionLayout[] = ["single_speaker", "two_speaker_split", "smart_center", "source_full"];
export const MAX_CORRECTIONS = 100;

export const CORRECTION_MESSAGES = {
  tooShort: "Rentang koreksi minimal 0,1 detik.",
  outsideTrim: "Rentang koreksi harus berada di dalam trim aktif.",
  nothingChosen: "Pilih layout, Face ID, Unknown, Voice ID, atau aksi identity.",
  actionIncomplete: "Aksi merge/split membutuhkan Face ID sumber dan target canonical.",
  faceNotSeen: "Face ID tidak terlihat pada rentang tersebut.",
  overlap: "Rentang koreksi tidak boleh tumpang tindih.",
  added: "Koreksi ditambahkan. Render Ulang untuk menerapkannya.",
  removed: "Koreksi dihapus. Render Ulang untuk menerapkan perubahan.",
} as const;

const finite = (value: unknown): value is number => typeof value === "number" && Number.isFinite(value);
const round3 = (value: number) => Math.round(value * 1000) / 1000;
const present = (value: unknown) => value !== undefined && value !== null && String(value).trim() !== "";

/** A stored or loaded correction list as the editor keeps it. */
export function normaliseCorrections(list: unknown, sourceDuration: number): Correction[] {
  if (!Array.isArray(list)) return [];
  const duration = Math.max(0, finite(sourceDuration) ? sourceDuration : 0);
  const candidates: Correction[] = [];
  list.slice(0, MAX_CORRECTIONS).forEach((entry, index) => {
    if (!entry || typeof entry !== "object") return;
    const raw = entry as Record<string, unknown>;
    if (!finite(raw.start) || !finite(raw.end)) return;
    const start = clamp(raw.start, 0, duration);
    const end = clamp(raw.end, 0, duration);
    if (end - start < 0.1 - 1e-9) return;
    const correction: Correction = { id: typeof raw.id === "string" && raw.id ? raw.id : `correction-${index + 1}`, start, end };
    let kept = false;
    if (CORRECTION_LAYOUTS.includes(raw.layout as CorrectionLayout)) {
      correction.layout = raw.layout as CorrectionLayout;
      kept = true;
    }
    const hasFace = "active_face_id" in raw;
    if (hasFace) {
      const face = raw.active_face_id;
      correction.active_face_id = face === null ? null : String(face);
      kept = true;
    }
    if (present(raw.voice_cluster)) {
      correction.voice_cluster = String(raw.voice_cluster);
      kept = true;
    }
    if ((raw.face_identity_action === "merge" || raw.face_identity_action === "split") && present(raw.face_identity_target) && hasFace) {
      correction.face_identity_action = raw.face_identity_action;
      correction.face_identity_target = String(raw.face_identity_target);
      kept = true;
    }
    if (kept) candidates.push(correction);
  });
  candidates.sort((a, b) => a.start - b.start);
  const result: Correction[] = [];
  for (const correction of candidates) {
    const last = result[result.length - 1];
    if (last && correction.start < last.end - 0.001) continue;
    result.push(correction);
  }
  return result;
}

export interface CorrectionForm {
  from: number;
  to: number;
  layout: CorrectionLayout | "";
  faceId: string;
  unknown: boolean;
  voiceCluster: string;
  action: "" | "merge" | "split";
  target: string;
}

export interface AddCorrectionInput {
  form: CorrectionForm;
  list: readonly Correction[];
  trimStart: number;
  trimEnd: number;
  sourceDuration: number;
  samples: readonly AnalysisSample[];
  id: string;
}

/** Adds a correction after the six checks; the first that fails gives its message. */
export function addCorrection(input: AddCorrectionInput): { list: Correction[]; message: string } | { error: string } {
  const { form, list, trimStart, trimEnd, sourceDuration } = input;
  const from = finite(form.from) ? clamp(form.from, 0, sourceDuration) : NaN;
  const to = finite(form.to) ? clamp(form.to, 0, sourceDuration) : NaN;
  const faceId = form.faceId.trim();
  const voice = form.voiceCluster.trim();
  const target = form.target.trim();
  if (!Number.isFinite(from) || !Number.isFinite(to) || to - from < 0.1 - 1e-9) return { error: CORRECTION_MESSAGES.tooShort };
  if (from < trimStart - 0.001 || to > trimEnd + 0.001) return { error: CORRECTION_MESSAGES.outsideTrim };
  if (!form.layout && !faceId && !form.unknown && !voice && !form.action) return { error: CORRECTION_MESSAGES.nothingChosen };
  if (form.action && (!faceId || !target)) return { error: CORRECTION_MESSAGES.actionIncomplete };
  if (faceId && !form.unknown) {
    const seen = input.samples.some(
      (sample) => sample.time >= from && sample.time < to && (sample.faces ?? []).some((face) => String(face.id) === faceId),
    );
    if (!seen) return { error: CORRECTION_MESSAGES.faceNotSeen };
  }
  if (list.some((existing) => from < existing.end - 0.001 && to > existing.start + 0.001)) return { error: CORRECTION_MESSAGES.overlap };
  const correction: Correction = { id: input.id, start: round3(from), end: round3(to) };
  const layout = form.layout || (form.unknown ? "source_full" : "");
  if (layout) correction.layout = layout;
  if (form.unknown) correction.active_face_id = null;
  else if (faceId) correction.active_face_id = faceId;
  if (voice) correction.voice_cluster = voice;
  if (form.action) {
    correction.face_identity_action = form.action;
    correction.face_identity_target = target;
  }
  const next = [...list, correction].sort((a, b) => a.start - b.start);
  return { list: next, message: CORRECTION_MESSAGES.added };
}

/** "correction-<ms>-<5 random base-36 characters>". */
export function newCorrectionId(nowMs = Date.now(), random = Math.random): string {
  let suffix = "";
  for (let i = 0; i < 5; i += 1) suffix += Math.floor(random() * 36).toString(36);
  return `correction-${nowMs}-${suffix}`;
}

const isBox = (box: unknown): box is number[] => Array.isArray(box) && box.length === 4 && box.every(finite);

/** The sample as a correction that covers its time changes it (unchanged without one). */
export function applyCorrections(sample: AnalysisSample, corrections: readonly Correction[]): AnalysisSample {
  const correction = corrections.find((entry) => entry.start <= sample.time && sample.time < entry.end);
  if (!correction) return sample;
  const result: AnalysisSample = { ...sample, manual_correction_id: correction.id };
  if (correction.layout) result.layout_override = correction.layout;
  if (correction.voice_cluster) result.voice_cluster = correction.voice_cluster;
  let faces = sample.faces ?? [];
  if (correction.face_identity_action && correction.face_identity_target !== undefined) {
    faces = faces.map((face) =>
      String(face.id) === String(correction.active_face_id) ? { ...face, id: correction.face_identity_target! } : face,
    );
    result.faces = faces;
  }
  if (!("active_face_id" in correction)) return result;
  const wanted = correction.face_identity_action ? correction.face_identity_target : correction.active_face_id;
  const chosen = wanted === null || wanted === undefined ? undefined : faces.find((face) => String(face.id) === String(wanted));
  if (chosen && isBox(chosen.box)) {
    const [x, y, w, h] = chosen.box;
    return {
      ...result,
      active_speaker_id: chosen.id,
      focus_face_id: chosen.id,
      active_speaker_confidence: 1,
      speaker_focused: true,
      mode: "face",
      center_x: x + w / 2,
      center_y: y + h / 2,
      focus_strength: Math.max(0.56, sample.focus_strength ?? 0),
    };
  }
  return {
    ...result,
    active_speaker_id: null,
    focus_face_id: null,
    active_speaker_confidence: 0,
    speaker_focused: false,
    mode: "full_frame",
    center_x: 0.5,
    center_y: 0.5,
    focus_strength: 0,
  };
}

/** The nearest sample to t (the earlier in list order on a tie), within `limit` seconds when given. */
export function sampleAt(samples: readonly AnalysisSample[], t: number, limit = Infinity): AnalysisSample | null {
  let best: AnalysisSample | null = null;
  let bestGap = Infinity;
  for (const sample of samples) {
    const gap = Math.abs(sample.time - t);
    if (gap < bestGap) {
      best = sample;
      bestGap = gap;
    }
  }
  return best && bestGap <= limit ? best : null;
}

/** One line of the "Koreksi aktif" list. */
export function describeCorrection(correction: Correction, timecode: (t: number) => string): string {
  let line = `${timecode(correction.start)}–${timecode(correction.end)} · `;
  if (correction.active_face_id === null) line += "Face Unknown · ";
  line += correction.layout ? correction.layout.replace(/_/g, " ") : "Face";
  if (correction.active_face_id !== null && correction.active_face_id !== undefined) line += ` ${correction.active_face_id}`;
  if (correction.face_identity_action) line += ` · ${correction.face_identity_action} ke ${correction.face_identity_target}`;
  if (correction.voice_cluster) line += ` · Voice ${correction.voice_cluster}`;
  return line;
}

/** The heads-up line over the source monitor for a (corrected) sample. */
export function headsUpLine(sample: AnalysisSample, automaticLayout: string | null): string {
  const active = sample.active_speaker_id;
  const face = (sample.faces ?? []).find((entry) => active !== null && active !== undefined && String(entry.id) === String(active));
  const numericActive = typeof active === "number" ? active : typeof active === "string" && active.trim() !== "" ? Number(active) : NaN;
  const faceText = face?.label ?? (Number.isFinite(numericActive) && numericActive >= 0 ? `Speaker ${active}` : "-");
  const confidence = [sample.voice_id_confidence, sample.active_speaker_confidence, sample.confidence].find(finite) ?? 0;
  const layout = sample.layout_override ?? automaticLayout ?? "auto";
  return `Face ID: ${faceText} · Voice ID: ${sample.voice_cluster || "-"} · Confidence: ${confidence.toFixed(2)} · Layout: ${layout}`;
}
