// The dashboard's lower panel "Klip final": the clips of this session's jobs and of results loaded
// again, each playable, draggable out of the window, reviewable and openable in the Edit Workspace.
import { useDashboardSnapshot } from "../common/queue/dashboardRuntime";
import { useShell } from "../common/shellContext";
import { clipKey, clipTitle, hasFile, isHighlightRow, type ClipRow } from "../common/clipRows";
import { resultsActions, useResultsPanel } from "../common/results/resultsRuntime";
import type { ResultFilter } from "../common/results/resultsPanelState";
import { closeFallbackEditor } from "./openClipEditor";
import { ClipDetails } from "./ClipDetails";
import { ClipTile } from "./ClipTile";
import { publishRows } from "./publishRows";
import { InWindowEditor } from "../common/pageSlots";
import { useEditRenderStates } from "../common/editRender/editRenderRuntime";
import { Fragment } from "react";
import "./results.css";

/** The rows of each job in the order the jobs first appear. */
function jobGroups(rows: ClipRow[]): { jobId: string; rows: ClipRow[] }[] {
  const groups = new Map<string, ClipRow[]>();
  for (const row of rows) {
    const jobId = String(row.job_id ?? "");
    const group = groups.get(jobId);
    if (group) group.push(row);
    else groups.set(jobId, [row]);
  }
  return [...groups].map(([jobId, list]) => ({ jobId, rows: list }));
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
  const jobCount = new Set(shown.map((row) => String(row.job_id ?? ""))).size;
  const publishable = rows.some((row) => row.stage === "completed" && hasFile(row) && idle(row));

  return (
    <section className="panel results-panel" aria-label="Klip final">
      <header className="results-header">
        <div>
          <p className="section-label">Hasil</p>
          <h2>Klip final</h2>
          <p>Klik judul untuk detail dan koreksi timing. Kartu dapat diseret langsung ke CapCut atau pengelola file.</p>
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
              className={panel.filter === id ? "button-chip button-chip-active" : "button-chip"}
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
        jobGroups(shown).map((group) => (
          <div key={group.jobId} className="results-job">
            {/* Each job's clips apart, numbered from 01 under the job's name. */}
            {jobCount > 1 && (
              <h3 className="results-job-title" translate="no">
                {group.rows[0]!.job_label || panel.currentTitle}
              </h3>
            )}
            <div className="results-grid">
              {group.rows.map((row) => (
                <Fragment key={clipKey(row)}>
                  <ClipTile row={row} panel={panel} title={clipTitle(row, panel.currentTitle)} />
                  {/* The open details right under their tile, across the grid's width. */}
                  {clipKey(row) === panel.selectedKey && <ClipDetails row={row} panel={panel} draft={timingDrafts[clipKey(row)]} />}
                </Fragment>
              ))}
            </div>
          </div>
        ))
      )}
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
