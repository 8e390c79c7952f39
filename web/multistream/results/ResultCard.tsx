// One card of the "Hasil Multi-Stream" page: its media (render progress, preview player or
// poster), selection, Quality Gate chip and reasons, facts, actions, and the folded merge settings.
import { useState } from "react";
import { errorText } from "../../common/format";
import { localeOf, useLanguage } from "../../common/language";
import { useTranslated } from "../../common/translator";
import { invoke, localFileAddress } from "../../host";
import { isSelectable, keptSeconds } from "./resultEdits";
import { formatMinuteSeconds, MIN_SPLIT_SECONDS, type MultiStreamResult } from "./resultRecords";
import type { ResultsStore } from "./resultsStore";
import { EditRenderActions, EditRenderBadge } from "../../common/editRender/EditRenderCard";
import { useEditRenderStates } from "../../common/editRender/editRenderRuntime";
import { clipKey } from "../../common/clipRows";
import { LineIcon } from "../../common/controls/LineIcon";
import { clipFromResult, mapsToClip } from "./openResultEditor";

const TYPE_LABELS = { highlight: "Highlight", party: "Party Clip", merged: "Merged" } as const;

export function qualityLabel(record: MultiStreamResult, checking: boolean): string {
  if (checking) return "Memeriksa";
  switch (record.quality?.status) {
    case "failed":
      return "Gagal diperiksa";
    case "review":
      return "Perlu review";
    case "pass":
      return "Lolos";
    default:
      return "Belum dicek";
  }
}

export interface CardProps {
  record: MultiStreamResult;
  store: ResultsStore;
  checking: boolean;
  selected: boolean;
  previewing: boolean;
  merging: boolean;
  onPreview(record: MultiStreamResult): void;
  onEdit(record: MultiStreamResult): void;
  onPublish(record: MultiStreamResult): void;
  showError(text: string): void;
}

function openPath(path: string, reveal: boolean, showError: (text: string) => void) {
  invoke("open_desktop_path", { path, reveal }).catch((failure) =>
    showError(`${reveal ? "Buka folder gagal" : "Buka video gagal"}: ${errorText(failure)}`),
  );
}

export function ResultCard(props: CardProps) {
  const { record, store, checking, selected, previewing, merging } = props;
  const { language } = useLanguage();
  const derived = record.id.startsWith("pending-");
  const score = typeof record.quality?.score === "number" ? Math.round(record.quality.score) : null;
  const chip = qualityLabel(record, checking);
  const reasons = record.quality?.reasons ?? [];
  const say = useTranslated();
  const failed = record.quality?.status === "failed";
  const selectable = isSelectable(record) && !merging;
  const kept = keptSeconds(record);
  // "Momen" is a text of its own, so that the page translator sees it whole.
  const facts = [
    typeof record.score === "number" ? <span key="score">{`Score ${Math.round(record.score)}%`}</span> : null,
    typeof record.start === "number" ? (
      <span key="moment">
        <span>Momen</span>
        {` ${formatMinuteSeconds(record.start)}–${formatMinuteSeconds(record.end ?? record.start)}`}
      </span>
    ) : null,
  ].filter((fact) => fact !== null);
  const created = new Date(record.created_at);
  // A result edited as a clip of its result folder: its edit render, as on a dashboard clip card.
  const renderKey = !derived && mapsToClip(record) ? clipKey(clipFromResult(record)) : null;
  const editRender = useEditRenderStates()[renderKey ?? ""];

  return (
    <article
      className={`panel ms-result-card${selected ? " ms-result-selected" : ""}`}
      data-result-id={record.id}
      data-quality={record.quality?.status ?? ""}
      draggable={!merging && !derived}
      onDragStart={(event) => event.dataTransfer.setData("text/plain", record.id)}
      onDragOver={(event) => {
        if (!merging && !derived) event.preventDefault();
      }}
      onDrop={(event) => {
        event.preventDefault();
        const id = event.dataTransfer.getData("text/plain");
        if (id && id !== record.id && !merging) store.move(id, record.id);
      }}
    >
      <div className="ms-result-media">
        {record.rendering ? (
          <div className="ms-result-rendering">
            <span>{record.rendering.stage || "Merender"}</span>
            <progress aria-label="Progress render" max={100} value={record.rendering.progress} />
            <span>{`${Math.round(record.rendering.progress)}% · monitoring tetap berjalan`}</span>
          </div>
        ) : previewing && record.path ? (
          <video src={localFileAddress(record.path)} controls autoPlay data-result-preview="" />
        ) : (
          <>
            {record.thumbnail_path && <img src={localFileAddress(record.thumbnail_path)} alt="" loading="lazy" />}
            {record.path && (
              <button
                type="button"
                className="ms-result-play"
                translate="no"
                aria-label={`${language === "en" ? "Play" : "Putar"} ${record.title}`}
                onClick={() => props.onPreview(record)}
              >
                ▶
              </button>
            )}
          </>
        )}
      </div>

      {!derived && (
        <label className="ms-result-select" title={failed ? "Ulangi pemeriksaan sebelum memilih hasil ini." : "Pilih untuk digabung"}>
          <input
            type="checkbox"
            checked={selected}
            disabled={!selectable}
            onChange={() => store.toggleSelection(record.id)}
            aria-label="Pilih untuk digabung"
          />
          <span>{TYPE_LABELS[record.type] ?? "Highlight"}</span>
        </label>
      )}

      {!derived && (
        <span
          className={`pill ms-quality ms-quality-${checking ? "checking" : (record.quality?.status ?? "pending")}`}
          title={[chip, ...reasons.map(say)].join("\n")}
          data-quality-chip=""
        >
          {chip}
          {score !== null && <> · {score}</>}
        </span>
      )}
      <span className="ms-result-kept">{formatMinuteSeconds(kept > 0 ? kept : (record.duration ?? 0))}</span>

      <p className="section-label">{record.stream_title || "Multi-Stream"}</p>
      <h3 className="ms-result-title" translate="no">
        {record.title}
      </h3>
      <p className="ms-result-facts">
        {facts.length > 0 ? facts.flatMap((fact, index) => (index > 0 ? [" · ", fact] : [fact])) : "Durasi belum tersedia"}
      </p>
      <p className="ms-result-time">{Number.isNaN(created.getTime()) ? "" : created.toLocaleString(localeOf(language))}</p>

      {renderKey && editRender && (
        <div className="ms-result-edit-render" data-edit-render="">
          <EditRenderBadge state={editRender} />
          <EditRenderActions clipKey={renderKey} state={editRender} />
        </div>
      )}

      {record.error && (
        <div className="ms-result-error">
          <strong>Render tidak selesai</strong>
          <p>{record.error}</p>
        </div>
      )}

      {!derived && reasons.length > 0 && (
        <details className="ms-result-reasons">
          <summary>
            {chip} · {score ?? 0}/100
          </summary>
          <ul>
            {reasons.map((reason, index) => (
              <li key={index}>{reason}</li>
            ))}
          </ul>
        </details>
      )}

      <div className="ms-result-actions">
        {derived ? (
          <>
            {record.error && (
              <button type="button" className="button-small" onClick={() => void store.retryPending(record.id)}>
                Coba lagi
              </button>
            )}
            <button type="button" className="button-small" onClick={() => void store.remove(record.id)}>
              Hapus hasil
            </button>
          </>
        ) : (
          <>
            <button type="button" className="button-small" onClick={() => props.onPublish(record)}>
              Publikasikan
            </button>
            {record.type !== "merged" && record.path && (
              <button
                type="button"
                className="button-small"
                title="Edit Multi Stream di Edit Workspace"
                disabled={merging}
                onClick={() => props.onEdit(record)}
              >
                Edit
              </button>
            )}
            {record.type === "merged" && record.project && (
              <button type="button" className="button-small" disabled={merging} onClick={() => props.onEdit(record)}>
                Edit
              </button>
            )}
            <button
              type="button"
              className="button-small"
              aria-label={previewing ? "Tutup preview" : "Putar preview"}
              onClick={() => props.onPreview(record)}
            >
              {previewing ? "■" : "▶"}
            </button>
            <button type="button" className="button-small" disabled={checking} onClick={() => store.runQualityGate(record)}>
              {failed ? "Ulangi pemeriksaan" : "Cek Kualitas"}
            </button>
            <button
              type="button"
              className="button-small"
              aria-label="Buka video"
              title="Buka video"
              onClick={() => openPath(record.path, false, props.showError)}
            >
              ↗
            </button>
            <button
              type="button"
              className="button-small"
              aria-label="Buka folder"
              title="Buka folder"
              onClick={() => openPath(record.path, true, props.showError)}
            >
              <LineIcon name="folder" size={14} />
            </button>
            <button
              type="button"
              className="button-small"
              aria-label="Hapus hasil"
              title="Hapus hasil"
              disabled={merging}
              onClick={() => void store.remove(record.id)}
            >
              <LineIcon name="trash" size={14} />
            </button>
          </>
        )}
      </div>

      {!derived && record.type !== "merged" && <MergeSettings record={record} store={store} merging={merging} kept={kept} />}
    </article>
  );
}

/** A seconds field that applies its value when it changes (empty counts as 0). */
export function SecondsField(props: {
  label: string;
  value: number;
  disabled: boolean;
  onChange(seconds: number): void;
  min?: number;
  step?: number;
  max?: number;
}) {
  return (
    <label className="ms-field">
      <span>{props.label}</span>
      <input
        type="number"
        min={props.min ?? 0}
        max={props.max}
        step={props.step ?? 0.1}
        value={props.value}
        disabled={props.disabled}
        onChange={(event) => props.onChange(event.target.value === "" ? 0 : Number(event.target.value))}
      />
    </label>
  );
}

export function SubtitleField({
  record,
  store,
  disabled,
}: {
  record: MultiStreamResult;
  store: Pick<ResultsStore, "editSubtitle">;
  disabled: boolean;
}) {
  const [value, setValue] = useState(record.text ?? "");
  return (
    <label className="ms-field ms-field-wide">
      <span>Edit subtitle</span>
      <textarea
        maxLength={400}
        value={value}
        disabled={disabled}
        onChange={(event) => setValue(event.target.value)}
        onBlur={() => {
          const text = value.trim();
          if (text !== (record.text ?? "").trim()) void store.editSubtitle(record, text);
        }}
      />
    </label>
  );
}

function MergeSettings({
  record,
  store,
  merging,
  kept,
}: {
  record: MultiStreamResult;
  store: ResultsStore;
  merging: boolean;
  kept: number;
}) {
  return (
    <details className="ms-result-settings">
      <summary>Atur untuk merge</summary>
      <div className="ms-result-fields">
        <SecondsField
          label="Trim awal (dtk)"
          value={record.trim_start ?? 0}
          disabled={merging}
          onChange={(seconds) => store.trim(record.id, "start", seconds)}
        />
        <SecondsField
          label="Trim akhir (dtk)"
          value={record.trim_end ?? 0}
          disabled={merging}
          onChange={(seconds) => store.trim(record.id, "end", seconds)}
        />
        <button
          type="button"
          className="button-small"
          disabled={merging || !(kept >= MIN_SPLIT_SECONDS)}
          onClick={() => store.split(record.id, NaN)}
        >
          Pisah
        </button>
      </div>
      {record.metadata_path && typeof record.clip_index === "number" && <SubtitleField record={record} store={store} disabled={merging} />}
      {record.source_path && (
        <details className="ms-result-source">
          <summary>Sebelum Smart Layout</summary>
          <video src={`${localFileAddress(record.source_path)}#t=${record.start ?? 0}`} controls preload="metadata" />
        </details>
      )}
    </details>
  );
}
