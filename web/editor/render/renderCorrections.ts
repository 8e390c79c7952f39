// What a successful clip-mode submission teaches the corrections dataset: one record for each
// part of the edit that changed against what the clip was opened with.
import { jobSourceFingerprint, type CorrectionFields, type CorrectionIdentity } from "../../common/corrections";
import { clipDifferences, FRAMING_TOLERANCE, TIME_TOLERANCE } from "../edit/dirty";
import type { AutomationCorrection, EditContext, EditValues } from "../edit/types";

/** The clip record's members the records read. */
export interface CorrectedClip {
  jobId: string;
  jobLabel: string;
  clipIndex: number;
  metadataPath: string;
  sourceType?: string;
  boundaryConfidence?: number;
}

const json = (value: unknown) => JSON.stringify(value ?? null);

function correctionRecords(
  identity: CorrectionIdentity,
  range: { start: number; end: number },
  context: EditContext,
  old: AutomationCorrection[],
  next: AutomationCorrection[],
): CorrectionFields[] {
  const records: CorrectionFields[] = [];
  const autoLayout = (context.analysis_layout?.layout as string | undefined) ?? "auto";
  const byId = new Map(old.map((c) => [c.id, c]));
  for (const correction of next) {
    const before = byId.get(correction.id);
    if ((correction.layout ?? null) !== (before?.layout ?? null) && correction.layout !== undefined) {
      records.push({
        identity,
        type: "layout_region",
        range,
        automatic: before?.layout ?? autoLayout,
        corrected: correction.layout,
        algorithm_version: "edit-workspace-layout-v1",
      });
    }
    const faceChanged = "active_face_id" in correction && (correction.active_face_id ?? null) !== (before?.active_face_id ?? null);
    const voiceChanged = (correction.voice_cluster ?? null) !== (before?.voice_cluster ?? null);
    if (faceChanged || voiceChanged) {
      records.push({
        identity,
        type: "active_speaker",
        range,
        automatic: { face_id: before?.active_face_id ?? "auto", voice_cluster: before?.voice_cluster ?? "auto" },
        corrected: { face_id: correction.active_face_id ?? null, voice_cluster: correction.voice_cluster ?? null },
        algorithm_version: "voice-face-correlation-v1",
      });
    }
  }
  const kept = new Set(next.map((c) => c.id));
  for (const gone of old.filter((c) => !kept.has(c.id))) {
    if (gone.layout) {
      records.push({
        identity,
        type: "layout_region",
        range,
        automatic: gone.layout,
        corrected: "auto",
        algorithm_version: "edit-workspace-layout-v1",
      });
    }
    if (gone.active_face_id || gone.voice_cluster) {
      records.push({
        identity,
        type: "active_speaker",
        range,
        automatic: { face_id: gone.active_face_id ?? null, voice_cluster: gone.voice_cluster ?? null },
        corrected: "auto",
        algorithm_version: "voice-face-correlation-v1",
      });
    }
  }
  return records;
}

/** The corrections of one submitted clip-mode edit, in a fixed order. */
export function submissionCorrections(
  clip: CorrectedClip,
  context: EditContext,
  values: EditValues,
  overrideSent: boolean,
): CorrectionFields[] {
  const identity: CorrectionIdentity = {
    job_id: clip.jobId,
    job_label: clip.jobLabel,
    clip_index: clip.clipIndex,
    source_fingerprint: jobSourceFingerprint(clip.jobLabel, clip.metadataPath),
  };
  const edited = { start: values.start, end: values.end };
  const opened = { start: context.start, end: context.end };
  const differs = clipDifferences(context, values);
  const records: CorrectionFields[] = [];
  if (Math.abs(values.start - context.start) > TIME_TOLERANCE || Math.abs(values.end - context.end) > TIME_TOLERANCE) {
    records.push({
      identity,
      type: clip.sourceType === "highlight" ? "highlight_boundary" : "clip_boundary",
      range: edited,
      automatic: { start: context.auto_start, end: context.auto_end },
      corrected: edited,
      ...(clip.boundaryConfidence !== undefined ? { confidence: clip.boundaryConfidence } : {}),
      algorithm_version: "smart-timing",
    });
  }
  const moved = (a: number, b: number) => Math.abs(a - b) > FRAMING_TOLERANCE;
  if (
    moved(values.cropZoom, context.crop_zoom) ||
    moved(values.cropPanX, context.crop_pan_x) ||
    moved(values.cropPanY, context.crop_pan_y)
  ) {
    records.push({
      identity,
      type: "crop_frame",
      range: opened,
      automatic: { zoom: context.crop_zoom, pan_x: context.crop_pan_x, pan_y: context.crop_pan_y },
      corrected: { zoom: values.cropZoom, pan_x: values.cropPanX, pan_y: values.cropPanY },
      algorithm_version: "smart-layout-crop",
    });
  }
  if (overrideSent && values.subtitleOverride.trim() !== context.subtitle_override) {
    records.push({
      identity,
      type: "subtitle_text",
      range: edited,
      automatic: context.subtitle_override,
      corrected: values.subtitleOverride.trim(),
      algorithm_version: "whisper-subtitle",
    });
  }
  if (differs.cues) {
    records.push({
      identity,
      type: "subtitle_text",
      range: edited,
      automatic: context.subtitle_cues,
      corrected: values.subtitleCues,
      algorithm_version: "subtitle-cues-v1",
    });
  }
  if (differs.language) {
    records.push({
      identity,
      type: "subtitle_text",
      range: edited,
      automatic: { mode: context.subtitle_display_mode || "source", target: context.subtitle_target_language || "id" },
      corrected: { mode: values.subtitleDisplayMode, target: values.subtitleTargetLanguage },
      algorithm_version: "subtitle-language-mode-v1",
    });
  }
  if (json(values.automationCorrections) !== json(context.automation_corrections)) {
    records.push(...correctionRecords(identity, edited, context, context.automation_corrections, values.automationCorrections));
  }
  return records;
}
