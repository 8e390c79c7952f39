// The dashboard's lower panel "Klip final": the clips of this session's jobs and of results loaded
// again, each playable, draggable out of the window, reviewable and openable in the Edit Workspace.
import { useState, type DragEvent } from "react";
import { formatClipTime, stageLabel } from "../common/queue/formats";
import { dashboardStore, useDashboardSnapshot } from "../common/queue/dashboardRuntime";
import { localFileAddress, needsCommand, startFileDrag } from "../host";
import { errorText } from "../common/format";
import { useShell } from "../common/shellContext";
import {
  clipKey,
  clipNumber,
  clipTitle,
  draftIsAutomatic,
  draftUnchanged,
  hasFile,
  isHighlightRow,
  renderBadge,
  reviewLabel,
  sliderRanges,
  type ClipRow,
} from "../common/clipRows";
import { resultsActions, useResultsPanel } from "../common/results/resultsRuntime";
import { AiReviewLines } from "./AiReviewLines";
import type { PanelState, ResultFilter } from "../common/results/resultsActions";
import { closeFallbackEditor, openClipEditor } from "./openClipEditor";
import { InWindowEditor, openPublishPicker } from "../common/pageSlots";
import { candidateFromClipRow } from "../common/publishCandidate";
import { EditRenderActions, EditRenderBadge, EditRenderVeil } from "../common/editRender/EditRenderCard";
import { useEditRenderStates } from "../common/editRender/editRenderRuntime";
import "./results.css";

function publishRows(rows: ClipRow[], currentTitle: string): void {
  openPublishPicker(rows.flatMap((row) => candidateFromClipRow(row, currentTitle) ?? []));
}

const FILTERS: ReadonlyArray<[ResultFilter, string]> = [
  ["all", "Semua"],
  ["standard", "Klip biasa"],
  ["highlight", "Highlight saja"],
];

export function ResultsPanel() {
  const shell = useShell();
  const { view, timingDrafts, engine } = useDashboardSnapshot();
  const highlightRunning = engine.queue.some((item) => item.highlightStatus === "running");
  const panel = useResultsPanel();
  const actions = resultsActions();
  const rows = view.clipRows;
  const anyHighlight = rows.some(isHighlightRow);
  const shown = rows.filter((row) =>
    panel.filter === "all" || !anyHighlight ? true : panel.filter === "highlight" ? isHighlightRow(row) : !isHighlightRow(row),
  );
  const currentFolder = panel.currentOutputDir || [...rows].reverse().find((row) => row.job_output_dir)?.job_output_dir || "";
  const renders = useEditRenderStates();
  const idle = (row: ClipRow) => !renders[clipKey(row)] || ["failed", "canceled"].includes(renders[clipKey(row)]!.state);
  const publishable = rows.some((row) => row.stage === "completed" && hasFile(row) && idle(row));

  return (
    <section className="panel results-panel" aria-label="Klip final">
      <header className="results-header">
        <div>
          <p className="section-label">Hasil</p>
          <h2>Klip final</h2>
          <p>Klik judul untuk detail dan koreksi timing. Kartu dapat diseret langsung ke CapCut atau File Explorer.</p>
        </div>
        <div className="results-header-actions">
          {publishable && (
            <button type="button" className="button-quiet" onClick={() => publishRows(rows.filter(idle), panel.currentTitle)}>
              Publikasikan Semua
            </button>
          )}
          {currentFolder && (
            <button type="button" className="button-quiet" onClick={() => void actions.openPath(currentFolder, false)}>
              Folder Hasil
            </button>
          )}
          {rows.length > 0 && (
            <button
              type="button"
              className="button-quiet"
              onClick={() =>
                shell.askConfirmation({
                  title: "Bersihkan panel hasil?",
                  body: "Semua kartu klip dihapus dari tampilan ini. File hasil di folder output TIDAK dihapus dan tetap aman; buka lagi lewat Folder Hasil atau History.",
                  confirmLabel: "Ya, Bersihkan Panel",
                  onConfirm: () => actions.clearPanel(),
                })
              }
            >
              Bersihkan
            </button>
          )}
        </div>
      </header>
      {anyHighlight && (
        <div className="results-filters" role="radiogroup" aria-label="Filter hasil">
          {FILTERS.map(([id, label]) => (
            <button
              key={id}
              type="button"
              role="radio"
              aria-checked={panel.filter === id}
              className={panel.filter === id ? "chip chip-active" : "chip"}
              onClick={() => actions.set({ filter: id })}
            >
              {label}
            </button>
          ))}
        </div>
      )}
      {rows.length === 0 ? (
        <div className="results-empty">
          <span className="results-empty-mark">9:16</span>
          <strong>Belum ada hasil</strong>
          <p>Klip muncul progresif saat render.</p>
        </div>
      ) : (
        <div className="results-grid">
          {shown.map((row) => (
            <ClipTile key={clipKey(row)} row={row} panel={panel} title={clipTitle(row, panel.currentTitle)} />
          ))}
        </div>
      )}
      {shown
        .filter((row) => clipKey(row) === panel.selectedKey)
        .map((row) => (
          <ClipDetails key={clipKey(row)} row={row} panel={panel} draft={timingDrafts[clipKey(row)]} />
        ))}
      {panel.fallbackEditor &&
        rows
          .filter((row) => clipKey(row) === panel.fallbackEditor!.key)
          .map((row) => (
            // The clip's Edit Workspace handles Escape itself (it asks first when there are changes).
            <InWindowEditor
              key="editor"
              launch={{ editorId: "", kind: panel.fallbackEditor!.kind, clip: { ...row }, clipKeyValue: clipKey(row), renderOutputDir: "" }}
              onClose={closeFallbackEditor}
              onEscape={panel.fallbackEditor!.kind === "clip" ? undefined : closeFallbackEditor}
              busy={(panel.busyKey !== null && panel.busyKey !== clipKey(row)) || highlightRunning}
            />
          ))}
    </section>
  );
}

function ClipTile({ row, panel, title }: { row: ClipRow; panel: PanelState; title: string }) {
  const shell = useShell();
  const actions = resultsActions();
  const key = clipKey(row);
  const [imageFailed, setImageFailed] = useState(false);
  const [menu, setMenu] = useState<"edit" | "delete" | null>(null);
  const file = hasFile(row);
  const completed = row.stage === "completed";
  const highlight = isHighlightRow(row);
  const playing = panel.playingKey === key && file;
  const editRender = useEditRenderStates()[key];
  // While its edit render waits or runs, the clip is not published, exported, edited or deleted.
  const rendering = !!editRender && editRender.state !== "failed" && editRender.state !== "canceled";
  const busy = panel.busyKey === key;
  const anyBusy = panel.busyKey !== null;
  const otherBusy = anyBusy && !busy;
  const badge = renderBadge(row);
  const thumbnail = typeof row.thumbnail_path === "string" ? row.thumbnail_path : "";
  const start = Number(row.start);
  const end = Number(row.end);
  const hasRange = row.start !== undefined && row.end !== undefined && Number.isFinite(start) && Number.isFinite(end);

  const onDragStart = (event: DragEvent) => {
    event.preventDefault();
    if (!file) return;
    startFileDrag([String(row.path)], thumbnail || String(row.path)).catch((error) => shell.showError(errorText(error)));
  };

  return (
    <article className="clip-tile" data-clip-key={key} draggable={file} onDragStart={onDragStart}>
      <button
        type="button"
        className="clip-media"
        title={title}
        onClick={() => file && actions.togglePlaying(row)}
      >
        {playing ? (
          <video className="clip-video" src={localFileAddress(String(row.path))} controls autoPlay playsInline />
        ) : thumbnail && !imageFailed ? (
          <img className="clip-thumbnail" src={localFileAddress(thumbnail)} alt="" loading="lazy" onError={() => setImageFailed(true)} />
        ) : (
          <span className="clip-placeholder" aria-hidden="true">
            Z
          </span>
        )}
      </button>
      <div className="clip-marks">
        <span className="clip-number">{clipNumber(row.clip)}</span>
        {highlight ? <span className="clip-mark">Highlight</span> : completed && <span className="clip-mark">{reviewLabel(row)}</span>}
        {row.duration !== undefined && <span className="clip-mark">{formatClipTime(Number(row.duration))}</span>}
        {badge && (
          <span className="clip-mark clip-badge" title={badge.tooltip}>
            {badge.label}
          </span>
        )}
        <EditRenderBadge state={editRender} />
      </div>
      {!completed && row.stage !== "failed" && (
        <div className="clip-progress" role="progressbar" aria-valuenow={Number(row.progress) || 0} aria-valuemin={0} aria-valuemax={100}>
          <span style={{ width: `${Math.max(0, Math.min(100, Number(row.progress) || 0))}%` }} />
        </div>
      )}
      {busy && <div className="clip-overlay">Memproses...</div>}
      <EditRenderVeil state={editRender} />
      <EditRenderActions clipKey={key} state={editRender} />
      {row.stage === "failed" && (
        <p className="clip-error">{`${row.error ? `Gagal: ${row.error}` : "Render gagal."} Coba lagi dari kartu antrean.`}</p>
      )}
      {file && (
        <div className="clip-actions">
          {completed && (
            <button type="button" className="button-quiet" disabled={rendering} onClick={() => publishRows([row], panel.currentTitle)}>
              Publikasikan
            </button>
          )}
          {highlight ? (
            <button type="button" className="button-quiet" disabled={otherBusy} onClick={() => void openClipEditor(row, "highlight", shell)}>
              Edit Highlight
            </button>
          ) : panel.exportingKey === key ? (
            <button type="button" className="button-quiet" disabled>
              Menyiapkan...
            </button>
          ) : (
            <span className="clip-menu">
              <button type="button" className="button-quiet" aria-expanded={menu === "edit"} onClick={() => setMenu(menu === "edit" ? null : "edit")}>
                Edit ▾
              </button>
              {menu === "edit" && (
                <span className="clip-menu-items" role="menu">
                  <button
                    type="button"
                    role="menuitem"
                    {...needsCommand("open_clip_in_capcut")}
                    disabled={rendering || needsCommand("open_clip_in_capcut").disabled}
                    onClick={() => {
                      setMenu(null);
                      void actions.openInCapcut(row);
                    }}
                  >
                    Edit CapCut
                  </button>
                  <button
                    type="button"
                    role="menuitem"
                    disabled={!row.job_metadata_path || rendering}
                    onClick={() => {
                      setMenu(null);
                      void openClipEditor(row, "clip", shell);
                    }}
                  >
                    Edit Video
                  </button>
                </span>
              )}
            </span>
          )}
          <button type="button" className="button-quiet" onClick={() => void actions.openPath(String(row.path), true)}>
            Folder
          </button>
          {completed && !highlight && row.review_status !== "approved" && (
            <button
              type="button"
              className="button-quiet"
              disabled={anyBusy || needsCommand("update_clip_review").disabled}
              title={needsCommand("update_clip_review").title}
              onClick={() => void actions.reviewClip(row, "approved")}
            >
              Sudah Ditinjau
            </button>
          )}
          <span className="clip-menu">
            <button type="button" className="button-quiet" aria-expanded={menu === "delete"} onClick={() => setMenu(menu === "delete" ? null : "delete")}>
              Hapus ▾
            </button>
            {menu === "delete" && (
              <span className="clip-menu-items" role="menu">
                <button
                  type="button"
                  role="menuitem"
                  onClick={() => {
                    setMenu(null);
                    actions.removeRow(row);
                  }}
                >
                  Hapus
                </button>
                {!highlight && (
                  <button
                    type="button"
                    role="menuitem"
                    disabled={anyBusy || rendering || needsCommand("update_clip_review").disabled}
                    title={needsCommand("update_clip_review").title}
                    onClick={() => {
                      setMenu(null);
                      void actions.reviewClip(row, "rejected");
                    }}
                  >
                    Hapus Permanen
                  </button>
                )}
              </span>
            )}
          </span>
        </div>
      )}
      <button type="button" className="clip-caption" aria-expanded={panel.selectedKey === key} onClick={() => actions.toggleDetails(row)}>
        <strong>{title}</strong>
        <span>{hasRange ? `${formatClipTime(start)} - ${formatClipTime(end)}` : stageLabel(String(row.stage ?? ""))}</span>
        <span className="clip-caption-toggle">{panel.selectedKey === key ? "Tutup detail" : "Detail"}</span>
      </button>
    </article>
  );
}

function ClipDetails({ row, panel, draft }: { row: ClipRow; panel: PanelState; draft?: { start: number; end: number } }) {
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
      {hasFile(row) && peak !== undefined && Number.isFinite(peak) && draft && (
        <SmartTiming row={row} draft={draft} peak={peak} busy={busy} anyBusy={anyBusy} sourceDuration={panel.sourceDuration} disabledReason={timingCommand} />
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
      <button type="button" className="button-link" onClick={() => shell.openTutorial("smart_timing")} hidden={peak === undefined}>
        ? Cara kerja
      </button>
    </div>
  );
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
  const blocked = !row.job_metadata_path || anyBusy || !!props.disabledReason.disabled;
  return (
    <div className="smart-timing">
      <p className="section-label">SMART TIMING</p>
      <p>{[draft.start, peak, draft.end].map(formatClipTime).join(" → ")}</p>
      <p>
        Boundary {Math.round(Number(row.boundary_confidence ?? 0) || 0)}% · Quality {quality}%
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
