// The "Hasil Multi-Stream" page: figures, the merge timeline with its form, progress and the
// interrupted-merge offer, the selection strip, one card per result; and, when no Edit Workspace
// window can be opened, a result's editor inside the main window.
import { useState } from "react";
import { errorText } from "../../common/format";
import { localeOf, useLanguage } from "../../common/language";
import { STORAGE_KEYS, readStored } from "../../common/storage";
import { invoke } from "../../host";
import { InWindowEditor } from "../../common/pageSlots";
import { useDashboardSnapshot } from "../../common/queue/dashboardRuntime";
import { useResultsPanel } from "../../common/results/resultsRuntime";
import { useShell } from "../../common/shellContext";
import { useMultistreamModel } from "../multistreamStore";
import { MERGE_MAX, MERGE_MIN, MERGE_NAME_MAX } from "./mergePlan";
import { publishMultiStreamResult } from "./publishResult";
import { ResultCard } from "./ResultCard";
import { ResultDialog } from "./ResultDialog";
import { clipEditing, mapsToClip, openResultEditor, restoreFocusAfterFallback, type ResultEditorTarget } from "./openResultEditor";
import { isSelectable } from "./resultEdits";
import { formatMinuteSeconds, type MultiStreamResult } from "./resultRecords";
import { resultsStore, useResultsSnapshot } from "./resultsStore";
import "./results.css";

/** The "Quality Gate" figure. */
export function qualityFigure(list: readonly MultiStreamResult[], checking: ReadonlySet<string>): string {
  const failed = list.filter((record) => record.quality?.status === "failed").length;
  if (failed > 0) return `${failed} Gagal diperiksa`;
  const review = list.filter((record) => record.quality?.status === "review").length;
  if (review > 0) return `${review} Review`;
  const unchecked = list.filter((record) => !record.quality || record.quality.status === "pending" || checking.has(record.id)).length;
  if (unchecked > 0) return `${unchecked} Checking`;
  return "Ready";
}

export function ResultsPage() {
  const store = resultsStore();
  const state = useResultsSnapshot();
  const model = useMultistreamModel();
  const shell = useShell();
  const { language } = useLanguage();
  const [fallback, setFallback] = useState<ResultEditorTarget | null>(null);

  const storedIds = new Set(state.list.map((record) => record.id));
  const shown = [...state.pending.filter((record) => !storedIds.has(record.id)), ...state.list];
  const selectable = state.list.filter(isSelectable);
  const allSelected = selectable.length > 0 && selectable.every((record) => state.selection.includes(record.id));
  const count = state.selection.length;
  const merging = state.merging;
  const editedRecord = fallback ? state.list.find((record) => record.id === fallback.resultId) : undefined;
  const closeFallback = () => {
    setFallback(null);
    restoreFocusAfterFallback();
  };

  const preview = (record: MultiStreamResult) => {
    if (state.previewId === record.id) {
      store.setPreview(null);
      return;
    }
    invoke("prepare_multistream_results", renderFolderArgs())
      .then(() => store.setPreview(record.id))
      .catch((failure) => shell.showError(`Preview tidak dapat dibuka: ${errorText(failure)}`));
  };

  return (
    <div className="ms-results-page" data-multistream-results="">
      <section className="ms-results-figures">
        <Figure label="Total Hasil" value={String(shown.length)} />
        <Figure label="Dipilih" value={String(count)} />
        <Figure label="Hasil Merge" value={String(state.list.filter((record) => record.type === "merged").length)} />
        <Figure label="Quality Gate" value={qualityFigure(state.list, state.checking)} />
      </section>

      <section className="panel ms-merge-toolbar">
        <p className="section-label">Merge Timeline</p>
        <h2>Susun hasil monitoring</h2>
        <p className="hint">Drag kartu untuk mengubah urutan. Trim dan split bersifat virtual; file asli tetap aman.</p>
        <div className="ms-merge-form">
          <input
            aria-label="Nama hasil merge"
            placeholder="Nama hasil merge"
            maxLength={MERGE_NAME_MAX}
            value={state.mergeName}
            disabled={merging}
            onChange={(event) => store.setMergeName(event.target.value)}
          />
          <select
            aria-label="Transisi"
            value={state.transition}
            disabled={merging}
            onChange={(event) => store.setTransition(event.target.value === "fade" ? "fade" : "cut")}
          >
            <option value="cut">Cut</option>
            <option value="fade">Fade lembut</option>
          </select>
          <label className="ms-switch">
            <input
              type="checkbox"
              checked={state.audioNormalize}
              disabled={merging}
              onChange={(event) => store.setAudioNormalize(event.target.checked)}
            />
            <span>Normalisasi audio</span>
          </label>
          <button type="button" className="button-small" disabled={merging || selectable.length === 0} onClick={() => store.selectAll()}>
            {allSelected ? "Batal Semua" : "Pilih Semua"}
          </button>
          <button
            type="button"
            className="button-primary"
            disabled={merging || count < MERGE_MIN || count > MERGE_MAX}
            onClick={() => void store.mergeSelected()}
          >
            {merging ? "Menggabungkan..." : <>Gabungkan {count} Klip</>}
          </button>
        </div>
        {merging ? (
          <div className="ms-merge-progress" data-merge-progress="">
            <span>{model.mergeMessage || "Menyiapkan merge..."}</span>
            <strong>{`${Math.round(model.mergeProgress)}%`}</strong>
            <progress aria-label="Progress merge" max={100} value={model.mergeProgress} />
            <button type="button" className="button-small" onClick={() => void store.cancelMerge()}>
              Batalkan Merge
            </button>
          </div>
        ) : (
          model.mergeMessage && (
            <p className="ms-merge-message" data-merge-message="">
              {model.mergeMessage}
            </p>
          )
        )}
        {state.recovery && !merging && (
          <div className="ms-merge-recovery" data-merge-recovery="">
            <strong>Merge belum selesai</strong>
            <p>
              {`${state.recovery.result_ids.length} klip tersimpan pada ${new Date(state.recovery.created_at).toLocaleString(localeOf(language))}. Retry menjalankan ulang dari awal.`}
            </p>
            <button type="button" className="button-small" onClick={() => void store.mergeSelected(state.recovery ?? undefined)}>
              Ulangi Merge
            </button>
          </div>
        )}
        {count > MERGE_MAX && <p className="ms-merge-warning">Pilih maksimal 200 klip per merge agar preview dan render tetap stabil.</p>}
        <div className="ms-merge-strip">
          {state.list.map((record) => {
            const blocked = !record.quality || record.quality.status === "pending" || record.quality.status === "failed";
            return (
              <button
                key={record.id}
                type="button"
                className={`button-small${state.selection.includes(record.id) ? " ms-strip-selected" : ""}`}
                translate="no"
                aria-pressed={state.selection.includes(record.id)}
                disabled={blocked || merging}
                onClick={() => store.toggleSelection(record.id)}
              >
                {record.title}
                {typeof record.start === "number" ? ` ${formatMinuteSeconds(record.start)}` : ""}
              </button>
            );
          })}
        </div>
      </section>

      {shown.length === 0 ? (
        <section className="panel ms-results-empty">
          <strong>0</strong>
          <h3>Belum ada hasil Multi-Stream</h3>
          <p>Highlight hasil monitoring dan Party Clip yang selesai dirender akan muncul otomatis di sini.</p>
        </section>
      ) : (
        <section className="ms-results-grid">
          {shown.map((record) => (
            <ResultCard
              key={record.id}
              record={record}
              store={store}
              checking={state.checking.has(record.id)}
              selected={state.selection.includes(record.id)}
              previewing={state.previewId === record.id}
              merging={merging}
              onPreview={preview}
              onEdit={(chosen) => void openResultEditor(chosen.id, setFallback)}
              onPublish={(chosen) => void publishMultiStreamResult(chosen, shell.settings, shell)}
              showError={shell.showError}
            />
          ))}
        </section>
      )}
      {editedRecord && fallback?.kind === "multistream" && (
        <ResultDialog record={editedRecord} store={store} merging={merging} onClose={closeFallback} />
      )}
      {editedRecord && fallback?.kind === "clip" && mapsToClip(editedRecord) && (
        <InWindowClipEditor record={editedRecord} onClose={closeFallback} />
      )}
    </div>
  );
}

/** The clip editor of a result that maps to a clip, inside the main window. */
function InWindowClipEditor({ record, onClose }: { record: MultiStreamResult; onClose(): void }) {
  const { engine } = useDashboardSnapshot();
  const panel = useResultsPanel();
  const editing = clipEditing(record, readStored(STORAGE_KEYS.renderOutputDir, ""));
  const busy = panel.busyKey !== null || engine.queue.some((item) => item.highlightStatus === "running");
  // The clip's Edit Workspace handles Escape itself (it asks first when there are changes).
  return <InWindowEditor launch={{ editorId: "", kind: "clip", ...editing, clip: { ...editing.clip } }} onClose={onClose} busy={busy} />;
}

function renderFolderArgs(): { renderOutputDir?: string } {
  const folder = readStored(STORAGE_KEYS.renderOutputDir, "");
  return folder ? { renderOutputDir: folder } : {};
}

function Figure({ label, value }: { label: string; value: string }) {
  return (
    <div className="panel ms-results-figure">
      <span className="section-label">{label}</span>
      <strong>{value}</strong>
    </div>
  );
}
