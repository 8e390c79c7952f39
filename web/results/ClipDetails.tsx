// The open clip's details under "Klip final": render back-ends, the AI review, a source below the
// chosen quality, Smart Timing with its sliders, and the review and re-render actions.
import { formatClipTime } from "../common/queue/formats";
import { dashboardStore } from "../common/queue/dashboardRuntime";
import { needsCommand } from "../host";
import { useShell } from "../common/shellContext";
import {
  clipKey,
  clipTitle,
  draftIsAutomatic,
  draftUnchanged,
  hasFile,
  isHighlightRow,
  sliderRanges,
  type ClipRow,
} from "../common/clipRows";
import { resultsActions } from "../common/results/resultsRuntime";
import { AiReviewLines } from "./AiReviewLines";
import type { PanelState } from "../common/results/resultsPanelState";

export function ClipDetails({ row, panel, draft }: { row: ClipRow; panel: PanelState; draft?: { start: number; end: number } }) {
  const actions = resultsActions();
  const shell = useShell();
  const key = clipKey(row);
  const busy = panel.busyKey === key;
  const anyBusy = panel.busyKey !== null;
  const peak = row.peak === undefined || row.peak === null ? undefined : Number(row.peak);
  const backends = row.render_backends as Record<string, unknown> | undefined;
  const timingCommand = needsCommand("adjust_clip_timing");
  const reviewCommand = needsCommand("update_clip_review");
  return (
    <div className="clip-details" aria-label={`Detail ${clipTitle(row, panel.currentTitle)}`}>
      {row.trending_potential_score !== undefined && <p>Trending {String(row.trending_potential_score)}%</p>}
      {backends && typeof backends === "object" && (
        <p className="clip-backends">
          {`Decode ${String(backends.decode ?? "")} · Compose ${String(backends.compose ?? "")}`}
          {Array.isArray(backends.cpu_stages) && backends.cpu_stages.length > 0 && ` · Tahap CPU: ${backends.cpu_stages.join(", ")}`}
          {` · Encode ${String(backends.encode ?? "")}`}
          {backends.fallback_reason ? ` · ${String(backends.fallback_reason)}` : ""}
        </p>
      )}
      <AiReviewLines row={row} />
      <SourceQualityLine row={row} />
      {hasFile(row) && peak !== undefined && Number.isFinite(peak) && draft && (
        <SmartTiming
          row={row}
          draft={draft}
          peak={peak}
          busy={busy}
          anyBusy={anyBusy}
          sourceDuration={panel.sourceDuration}
          disabledReason={timingCommand}
        />
      )}
      {!isHighlightRow(row) && (
        <div className="clip-details-actions">
          <button
            type="button"
            className="button-quiet"
            disabled={anyBusy || row.review_status === "approved" || !!reviewCommand.disabled}
            title={reviewCommand.title}
            onClick={() => void actions.reviewClip(row, "approved")}
          >
            {row.review_status === "approved" ? "Sudah Ditinjau" : "Tandai Sudah Ditinjau"}
          </button>
          <button
            type="button"
            className="button-quiet"
            disabled={!row.job_metadata_path || anyBusy || !!timingCommand.disabled}
            title={timingCommand.title}
            onClick={() => void actions.applyTiming(row, false, true)}
          >
            {busy ? "Merender..." : "Buat Ulang Klip"}
          </button>
        </div>
      )}
      {row.review_status === "rejected" && !hasFile(row) && <p>Clip ditolak. File hasil sudah dihapus; metadata review tetap disimpan.</p>}
      <button type="button" className="button-chip" onClick={() => shell.openTutorial("smart_timing")} hidden={peak === undefined}>
        ? Cara kerja
      </button>
    </div>
  );
}

/** The worker's note that the source cannot fill the chosen quality in the clip's ratio. */
function SourceQualityLine({ row }: { row: ClipRow }) {
  const below = row.source_below_quality as { quality?: unknown; source_width?: unknown; source_height?: unknown } | undefined;
  if (!below || typeof below !== "object") return null;
  const width = Number(below.source_width);
  const height = Number(below.source_height);
  if (typeof below.quality !== "string" || !(width > 0) || !(height > 0)) return null;
  return <p className="clip-source-quality">{`Sumber di bawah kualitas pilihan (${below.quality}): ${width}×${height}`}</p>;
}

function SmartTiming(props: {
  row: ClipRow;
  draft: { start: number; end: number };
  peak: number;
  busy: boolean;
  anyBusy: boolean;
  sourceDuration: number;
  disabledReason: { disabled?: true; title?: string };
}) {
  const { row, draft, peak, busy, anyBusy } = props;
  const actions = resultsActions();
  const store = (clip: string, next: { start: number; end: number }) => dashboardStore().setTimingDraft(clip, next);
  const key = clipKey(row);
  const ranges = sliderRanges(row, draft, props.sourceDuration);
  const mark = Math.max(0, Math.min(100, ((peak - draft.start) / Math.max(0.1, draft.end - draft.start)) * 100));
  const quality = Math.round(Number(row.quality_score ?? row.score ?? 0) || 0);
  // The worker gives the boundary confidence as a fraction (0..1), the quality as a percent.
  const boundary = Math.round((Number(row.boundary_confidence ?? 0) || 0) * 100);
  const blocked = !row.job_metadata_path || anyBusy || !!props.disabledReason.disabled;
  return (
    <div className="smart-timing">
      <p className="section-label">SMART TIMING</p>
      <p>{[draft.start, peak, draft.end].map(formatClipTime).join(" → ")}</p>
      <p>
        Boundary {boundary}% · Quality {quality}%
      </p>
      <div className="smart-timing-line" aria-hidden="true">
        <span className="smart-timing-peak" style={{ left: `${mark}%` }} />
        <span>START</span>
        <span>PEAK</span>
        <span>END</span>
      </div>
      <label>
        {`Start ${draft.start.toFixed(1)}s`}
        <input
          type="range"
          step={0.5}
          min={ranges.start[0]}
          max={ranges.start[1]}
          value={draft.start}
          disabled={busy}
          onChange={(event) => store(key, { ...draft, start: Number(event.target.value) })}
        />
      </label>
      <label>
        {`End ${draft.end.toFixed(1)}s`}
        <input
          type="range"
          step={0.5}
          min={ranges.end[0]}
          max={ranges.end[1]}
          value={draft.end}
          disabled={busy}
          onChange={(event) => store(key, { ...draft, end: Number(event.target.value) })}
        />
      </label>
      <div className="smart-timing-actions">
        <button
          type="button"
          className="button-primary"
          disabled={blocked || draftUnchanged(row, draft)}
          title={props.disabledReason.title}
          onClick={() => void actions.applyTiming(row, false, false)}
        >
          {busy ? "Merender ulang..." : "Terapkan Timing"}
        </button>
        <button
          type="button"
          className="button-quiet"
          disabled={blocked || draftIsAutomatic(row, draft)}
          title={props.disabledReason.title}
          onClick={() => void actions.applyTiming(row, true, false)}
        >
          Kembalikan ke Smart Timing
        </button>
      </div>
    </div>
  );
}
