// The editor dialog of one multi-stream result: the player with the clip's framing, its trims
// and split at the playhead, the merge settings of its source track or of each project source,
// the subtitle, and the project re-render. Every change applies at once. The main window's
// results page wires it to the results store; an Edit Workspace window to its decision events.
import { useId, useRef, useState } from "react";
import { clamp } from "../../common/numbers";
import { Modal } from "../../common/modal";
import { localFileAddress } from "../../host";
import { keptSeconds } from "./resultEdits";
import {
  formatMinuteSeconds,
  MIN_SPLIT_SECONDS,
  SPLIT_MARGIN,
  type MergeClip,
  type MergeProject,
  type MultiStreamResult,
} from "./resultRecords";
import { SecondsField, SubtitleField } from "./ResultCard";
import type { ResultsStore } from "./resultsStore";
import "./results.css";

/** What the dialog asks of its owner: the record operations it offers. */
export type ResultEditActions = Pick<ResultsStore, "trim" | "split" | "updateSettings" | "editSubtitle" | "rerenderProject">;

function Select<T extends string>(props: {
  label: string;
  value: T;
  options: readonly (readonly [T, string])[];
  disabled: boolean;
  onChange(value: T): void;
}) {
  return (
    <label className="ms-field">
      <span>{props.label}</span>
      <select value={props.value} disabled={props.disabled} onChange={(event) => props.onChange(event.target.value as T)}>
        {props.options.map(([value, label]) => (
          <option key={value} value={value}>
            {label}
          </option>
        ))}
      </select>
    </label>
  );
}

function FramingFields(props: {
  layout: string;
  zoom: number;
  panX: number;
  panY: number;
  gain: number;
  disabled: boolean;
  set(patch: Record<string, number>): void;
}) {
  return (
    <>
      <SecondsField
        label="Audio (dB)"
        min={-24}
        max={12}
        step={0.5}
        value={props.gain}
        disabled={props.disabled}
        onChange={(v) => props.set({ audio_gain_db: clamp(v, -24, 12) })}
      />
      {props.layout === "fill" && (
        <>
          <SecondsField
            label="Zoom"
            min={1}
            max={3}
            step={0.05}
            value={props.zoom}
            disabled={props.disabled}
            onChange={(v) => props.set({ crop_zoom: clamp(v, 1, 3) })}
          />
          <SecondsField
            label="Pan X"
            min={-1}
            max={1}
            step={0.01}
            value={props.panX}
            disabled={props.disabled}
            onChange={(v) => props.set({ crop_pan_x: clamp(v, -1, 1) })}
          />
          <SecondsField
            label="Pan Y"
            min={-1}
            max={1}
            step={0.01}
            value={props.panY}
            disabled={props.disabled}
            onChange={(v) => props.set({ crop_pan_y: clamp(v, -1, 1) })}
          />
        </>
      )}
    </>
  );
}

function ProjectSources({
  project,
  disabled,
  onChange,
}: {
  project: MergeProject;
  disabled: boolean;
  onChange(project: MergeProject): void;
}) {
  const change = (index: number, patch: Partial<MergeClip>) =>
    onChange({ ...project, segments: project.segments.map((segment, at) => (at === index ? { ...segment, ...patch } : segment)) });
  const swap = (index: number, other: number) => {
    const segments = [...project.segments];
    [segments[index], segments[other]] = [segments[other], segments[index]];
    onChange({ ...project, segments });
  };
  return (
    <section className="ms-dialog-group">
      <h3>{`Project Sources · v${project.schema_version}`}</h3>
      <p className="hint">Urutan dan pengaturan berikut digunakan ulang tanpa menebak source dari file hasil merge.</p>
      {project.segments.map((segment, index) => (
        <div key={`${segment.id}-${index}`} className="ms-dialog-segment">
          <strong>{`#${index + 1} · ${segment.title}`}</strong>
          <SecondsField label="Awal" value={segment.start} disabled={disabled} onChange={(v) => change(index, { start: Math.max(0, v) })} />
          <label className="ms-field">
            <span>Akhir</span>
            <input
              type="number"
              step={0.1}
              min={segment.start + 0.5}
              value={segment.end ?? ""}
              disabled={disabled}
              onChange={(event) => {
                if (event.target.value === "") {
                  const { end: _end, ...rest } = segment;
                  onChange({ ...project, segments: project.segments.map((entry, at) => (at === index ? (rest as MergeClip) : entry)) });
                } else change(index, { end: Math.max(segment.start + 0.5, Number(event.target.value)) });
              }}
            />
          </label>
          <Select
            label="Layout"
            value={segment.layout}
            options={[
              ["fit", "Fit"],
              ["fill", "Fill / crop"],
            ]}
            disabled={disabled}
            onChange={(layout) => change(index, { layout })}
          />
          <FramingFields
            layout={segment.layout}
            zoom={segment.crop_zoom}
            panX={segment.crop_pan_x}
            panY={segment.crop_pan_y}
            gain={segment.audio_gain_db}
            disabled={disabled}
            set={(patch) => change(index, patch)}
          />
          <Select
            label="Transisi"
            value={segment.transition}
            options={[
              ["cut", "Cut"],
              ["fade", "Fade"],
            ]}
            disabled={disabled}
            onChange={(transition) => change(index, { transition })}
          />
          <button type="button" className="button-small" disabled={disabled || index === 0} onClick={() => swap(index, index - 1)}>
            Naik
          </button>
          <button
            type="button"
            className="button-small"
            disabled={disabled || index === project.segments.length - 1}
            onClick={() => swap(index, index + 1)}
          >
            Turun
          </button>
        </div>
      ))}
    </section>
  );
}

export function ResultDialog({
  record,
  store,
  merging,
  onClose,
}: {
  record: MultiStreamResult;
  store: ResultEditActions;
  merging: boolean;
  onClose(): void;
}) {
  const titleId = useId();
  const video = useRef<HTMLVideoElement>(null);
  const [playhead, setPlayhead] = useState(record.trim_start ?? 0);
  const kept = keptSeconds(record);
  const trimStart = record.trim_start ?? 0;
  const keptEnd = (record.duration ?? 0) - (record.trim_end ?? 0);
  const canSplitHere = !merging && kept >= MIN_SPLIT_SECONDS && playhead > trimStart + SPLIT_MARGIN && playhead < keptEnd - SPLIT_MARGIN;
  const layout = record.merge_layout ?? "fit";
  const fillStyle =
    layout === "fill"
      ? {
          objectFit: "cover" as const,
          transform: `scale(${record.crop_zoom ?? 1})`,
          objectPosition: `${50 + 50 * (record.crop_pan_x ?? 0)}% ${50 + 50 * (record.crop_pan_y ?? 0)}%`,
        }
      : { objectFit: "contain" as const };
  const patch = (change: Partial<MultiStreamResult>) => store.updateSettings(record.id, change);

  return (
    <div
      className="ms-dialog-backdrop"
      onMouseDown={(event) => {
        // A click on the overlay around the dialog closes it.
        if (event.target instanceof HTMLElement && event.target.classList.contains("modal-overlay")) onClose();
      }}
    >
      <Modal kind="edit-workspace" onEscape={onClose} labelledBy={titleId} className="ms-result-dialog">
        <header className="ms-dialog-head">
          <span className="pill">Multi Stream</span>
          <p className="section-label">Edit Workspace</p>
          <h2 id={titleId} translate="no">
            {record.title}
          </h2>
          <span className="hint">Perubahan diterapkan langsung</span>
          {record.project && (
            <button type="button" className="button-small" disabled={merging} onClick={() => void store.rerenderProject(record)}>
              Render Ulang Project
            </button>
          )}
          <button type="button" className="button-small" onClick={onClose}>
            Tutup
          </button>
        </header>
        <video
          ref={video}
          className="ms-dialog-player"
          src={record.path ? localFileAddress(record.path) : undefined}
          controls
          style={fillStyle}
          onLoadedMetadata={() => {
            if (video.current) video.current.currentTime = trimStart;
          }}
          onTimeUpdate={() => setPlayhead(video.current?.currentTime ?? 0)}
        />
        <p className="hint">
          Perubahan source track disimpan sebagai project mapping lokal dan diterapkan saat hasil dipakai pada merge. File sumber tetap
          aman.
        </p>
        <section className="ms-dialog-group">
          <h3>Basic</h3>
          <SecondsField
            label="Offset / trim awal (dtk)"
            value={trimStart}
            disabled={merging}
            onChange={(v) => store.trim(record.id, "start", v)}
          />
          <SecondsField
            label="Trim akhir (dtk)"
            value={record.trim_end ?? 0}
            disabled={merging}
            onChange={(v) => store.trim(record.id, "end", v)}
          />
          <p>
            Durasi hasil <strong>{formatMinuteSeconds(kept)}</strong>
          </p>
          <button type="button" className="button-small" disabled={!canSplitHere} onClick={() => store.split(record.id, playhead)}>
            {`Pisah di playhead (${formatMinuteSeconds(playhead)})`}
          </button>
        </section>
        {record.project ? (
          <ProjectSources project={record.project} disabled={merging} onChange={(project) => patch({ project })} />
        ) : (
          <section className="ms-dialog-group">
            <h3>Source Track</h3>
            <p translate="no">{`${record.stream_title || record.title} · ${record.source_path || record.path}`}</p>
            <Select
              label="Layout"
              value={layout}
              options={[
                ["fit", "Fit / frame penuh"],
                ["fill", "Fill / crop"],
              ]}
              disabled={merging}
              onChange={(merge_layout) => patch({ merge_layout })}
            />
            <Select
              label="Transisi"
              value={record.segment_transition ?? "cut"}
              options={[
                ["cut", "Cut"],
                ["fade", "Fade lembut"],
              ]}
              disabled={merging}
              onChange={(segment_transition) => patch({ segment_transition })}
            />
            <FramingFields
              layout={layout}
              zoom={record.crop_zoom ?? 1}
              panX={record.crop_pan_x ?? 0}
              panY={record.crop_pan_y ?? 0}
              gain={record.audio_gain_db ?? 0}
              disabled={merging}
              set={patch}
            />
          </section>
        )}
        {record.metadata_path && typeof record.clip_index === "number" && (
          <section className="ms-dialog-group">
            <h3>Subtitle</h3>
            <SubtitleField record={record} store={store} disabled={merging} />
          </section>
        )}
      </Modal>
    </div>
  );
}
