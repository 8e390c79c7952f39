// The party-sync editor: a form over a Party Clip candidate whose stream files are not all at hand.
// Per segment its main source, layout, end and cameras; per stream its sync point and manual
// offset against the anchor. The edit is kept as a draft while it differs from the candidate;
// render and discard hand the candidate to the opener.
import { useEffect, useRef, useState } from "react";
import { localFileAddress } from "../../host";
import { useTranslated } from "../../common/translator";
import { isPlainObject, partyEditDraftKey, readText, removeStored, storeText } from "../../common/storage";
import { formatTimecode } from "../edit/timecode";
import "../compilation/compilation.css";
import { sendFailureText } from "../../common/editorLaunch";
import { recordCorrection } from "../../common/corrections";
import {
  CAMERA_CHOICE_LAYOUTS,
  endSegmentAt,
  hasRoom,
  partyEditIdentity,
  referenceStream,
  qualityChipText,
  segmentCorrections,
  signed,
  sourcesOf,
  timelineOf,
  withCameraToggled,
  withMainSource,
  withManualOffset,
  withSegment,
  withSyncAnchor,
  withSyncPoint,
  type EditedCandidate,
  type PartySegment,
} from "./partyEdit";

export const PARTY_CLOSE_QUESTION = "Tutup Edit Party Sync? Draft perubahan tetap tersimpan.";

export const FORM_LAYOUTS: readonly [string, string][] = [
  ["gameplay_only", "Gameplay Only"],
  ["gaming_speaker", "Gameplay + Active Speaker"],
  ["gaming_all_cams", "Gameplay + All Facecams"],
  ["pov_full", "POV Full"],
  ["reaction_grid", "Reaction Grid"],
  ["reaction_full", "Best Reaction"],
  ["reaction_pip", "Reaction PiP"],
];

const text = (value: unknown) => (typeof value === "string" ? value : "");
const num = (value: unknown) => (typeof value === "number" && Number.isFinite(value) ? value : null);

/** The stored draft of this candidate (taken whole), else the candidate itself. */
export function startingCandidate(candidate: EditedCandidate): EditedCandidate {
  const stored = readText(partyEditDraftKey(candidate.candidate_id));
  if (stored === null) return candidate;
  try {
    const value: unknown = JSON.parse(stored);
    return isPlainObject(value) && value.candidate_id === candidate.candidate_id ? (value as EditedCandidate) : candidate;
  } catch {
    return candidate;
  }
}

export interface PartySyncEditorProps {
  candidate: EditedCandidate;
  onRender(candidate: EditedCandidate): Promise<void>;
  onDiscard(candidate: EditedCandidate): Promise<void>;
  onClose(): void;
}

export function PartySyncEditor(props: PartySyncEditorProps) {
  const opened = props.candidate;
  const [edit, setEdit] = useState<EditedCandidate>(() => startingCandidate(opened));
  const say = useTranslated();
  const [asking, setAsking] = useState(false);
  const [failure, setFailure] = useState<{ title: string; detail: string; retry: () => void } | null>(null);
  const key = partyEditDraftKey(opened.candidate_id);
  const dirty = partyEditIdentity(edit) !== partyEditIdentity(opened);
  const status = text(opened.status);
  const rendering = status === "rendering";

  // The draft is stored whenever the edit differs from the candidate as opened.
  useEffect(() => {
    if (dirty) storeText(key, JSON.stringify(edit));
  }, [edit, dirty, key]);

  const requestClose = () => {
    if (asking) return setAsking(false);
    if (dirty) setAsking(true);
    else props.onClose();
  };
  const closeRef = useRef(requestClose);
  closeRef.current = requestClose;
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape" || event.defaultPrevented) return;
      event.preventDefault();
      closeRef.current();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  const send = async (label: string, run: () => Promise<void>) => {
    setFailure(null);
    try {
      removeStored(key);
      await run();
    } catch (failed) {
      setFailure({ ...sendFailureText(failed, label), retry: () => void send(label, run) });
    }
  };

  const timeline = timelineOf(edit);
  const sources = sourcesOf(edit);
  const duration = Number(edit.duration) || 0;
  const titleOf = (id: string) => text(sources.find((s) => s.stream_id === id)?.title) || id;
  // Every segment change is also recorded in the corrections dataset.
  const record = (before: PartySegment | undefined, after: PartySegment | undefined, i: number) => {
    if (before && after) segmentCorrections(edit, before, after, i).forEach((fields) => recordCorrection(fields));
  };
  const replace = (i: number, segment: PartySegment) => {
    record(timeline[i], segment, i);
    setEdit(withSegment(edit, i, segment));
  };
  const reference = referenceStream(edit);
  const autoReference = sources.find((s) => s.reference)?.stream_id ?? edit.sync?.reference_stream;
  const renderLabel = status === "completed" ? "Render Ulang" : status === "failed" ? "Ulangi Render" : "Render Klip";
  const backends = isPlainObject(opened.render_backends) ? opened.render_backends : null;
  const quality = text(opened.quality_status);
  const reasons = Array.isArray(opened.quality_reasons) ? opened.quality_reasons.filter((r): r is string => typeof r === "string") : [];

  return (
    <div className="ew-root ew-highlight" onClick={(e) => e.target === e.currentTarget && requestClose()}>
      <div role="dialog" aria-modal="true" aria-label="Edit Party Sync" className="ew-highlight-dialog">
        <header className="ew-header">
          <span className="ew-badge">Party Sync</span>
          <div className="ew-identity">
            <p className="ew-label">Edit Workspace</p>
            <h1 translate="no">{text(opened.title) || "Party Clip"}</h1>
          </div>
          <button
            type="button"
            className="ew-render"
            disabled={rendering || (status === "completed" && !dirty)}
            onClick={() => void send("Render Party Sync", () => props.onRender(edit))}
          >
            {renderLabel}
          </button>
          <button type="button" className="ew-quiet" onClick={requestClose}>
            Tutup
          </button>
        </header>
        <div className="ew-highlight-body">
          <section className="ew-party-main">
            {text(opened.path) ? (
              <video className="ew-highlight-video" src={localFileAddress(text(opened.path))} controls preload="metadata" />
            ) : (
              <p>Preview tersedia setelah Render Klip selesai.</p>
            )}
            {rendering && (
              <div>
                <p>
                  {text(opened.render_message) || text(opened.render_stage) || "Rendering Party Clip"}{" "}
                  {Math.round(Number(opened.progress) || 0)}%
                </p>
                <progress aria-label="Progress render Party Clip" max={100} value={Number(opened.progress) || 0} />
              </div>
            )}
            {text(opened.error) && <p className="ew-error">{text(opened.error)}</p>}
            {status === "completed" && backends && (
              <p className="ew-note">
                Backend render: decode {text(backends.decode)} · compositor {text(backends.compose)} · subtitle{" "}
                {text(backends.subtitle) || "-"} · encode {text(backends.encode_label) || text(backends.encode)}. Compositor Party berjalan
                di CPU; encode Auto dapat memakai GPU.
              </p>
            )}
            <h2>Timeline Preview / Edit Sequence</h2>
            <p className="ew-note">Atur POV, layout, sumber audio, kamera tambahan, dan batas segmen sebelum render.</p>
            <ol className="ew-highlight-segments">
              {timeline.map((segment, i) => (
                <li key={i} aria-label={`${say("Segmen")} ${i + 1}`}>
                  <h4>
                    {segment.phase ?? ""} · {formatTimecode(segment.start)}–{formatTimecode(segment.end)}
                  </h4>
                  <label className="ew-field">
                    <span>Sumber utama</span>
                    <select
                      disabled={rendering}
                      value={segment.source ?? ""}
                      onChange={(e) => replace(i, withMainSource(segment, e.target.value))}
                    >
                      {sources.map((s) => (
                        <option key={s.stream_id} value={s.stream_id}>
                          {titleOf(s.stream_id)}
                        </option>
                      ))}
                    </select>
                  </label>
                  <label className="ew-field">
                    <span>Layout</span>
                    <select
                      disabled={rendering}
                      value={segment.layout ?? ""}
                      onChange={(e) => replace(i, { ...segment, layout: e.target.value })}
                    >
                      {FORM_LAYOUTS.map(([id, label]) => (
                        <option key={id} value={id}>
                          {label}
                        </option>
                      ))}
                    </select>
                  </label>
                  <label className="ew-field">
                    <span>Akhir segmen</span>
                    <input
                      type="number"
                      min={segment.start + 0.5}
                      max={duration}
                      step={0.5}
                      disabled={rendering || i === timeline.length - 1}
                      value={segment.end}
                      onChange={(e) => {
                        const value = Number(e.target.value);
                        if (e.target.value === "" || !Number.isFinite(value)) return;
                        const next = endSegmentAt(edit, i, value, false);
                        const changed = timelineOf(next);
                        record(timeline[i], changed[i], i);
                        record(timeline[i + 1], changed[i + 1], i + 1);
                        setEdit(next);
                      }}
                    />
                  </label>
                  {CAMERA_CHOICE_LAYOUTS.includes(segment.layout ?? "") &&
                    sources.map((s) => (
                      <label key={s.stream_id} className="ew-switch">
                        <input
                          type="checkbox"
                          disabled={rendering}
                          checked={(segment.sources ?? []).includes(s.stream_id)}
                          onChange={() => replace(i, withCameraToggled(segment, s.stream_id))}
                        />
                        <span>{titleOf(s.stream_id)}</span>
                      </label>
                    ))}
                </li>
              ))}
            </ol>
          </section>
          <aside className="ew-inspector" aria-label="Basic">
            <h2>Basic</h2>
            <p>
              Durasi <strong>{formatTimecode(duration)}</strong>
            </p>
            <h3>Sync Quality</h3>
            <span className={quality === "pass" ? "ew-chip ew-ready" : "ew-chip ew-warning"}>{qualityChipText(opened)}</span>
            {reasons.length > 0 && (
              <ul>
                {reasons.map((r) => (
                  <li key={r}>{r}</li>
                ))}
              </ul>
            )}
            <h3>Source Tracks</h3>
            <p className="ew-note">
              Generasi sync #{edit.sync?.generation ?? 0} · reference {autoReference ? titleOf(autoReference) : "tidak diketahui"}. Koreksi
              menggeser source pada render ini saja; hasil sync otomatis tetap tersimpan sebagai evidence.
            </p>
            <label className="ew-field">
              <span>Anchor manual</span>
              <select value={reference ?? ""} onChange={(e) => setEdit(withSyncAnchor(edit, e.target.value))}>
                {sources.map((s) => (
                  <option key={s.stream_id} value={s.stream_id}>
                    {titleOf(s.stream_id)}
                  </option>
                ))}
              </select>
            </label>
            <p className="ew-note">
              Isi timestamp kejadian yang sama pada dua source. Selisih sync point otomatis menjadi koreksi offset yang dibatasi buffer
              candidate.
            </p>
            {sources.map((s) => {
              const auto = num(s.sync_offset);
              const residual = num(s.sync_residual_p95);
              const gap = num(s.sync_window_gap) ?? 0;
              return (
                <fieldset key={s.stream_id} className="ew-group" aria-label={titleOf(s.stream_id)}>
                  <legend>
                    {titleOf(s.stream_id)}
                    {s.reference ? " · Reference otomatis" : ""}
                  </legend>
                  <p className="ew-note">
                    {auto !== null ? `${signed(auto, 3)}s · ` : ""}
                    {Math.round((num(s.sync_confidence) ?? 0) * 100)}% confidence
                    {residual !== null ? ` · residual ${residual.toFixed(3)}` : ""}
                    {gap > 0 ? ` · gap ${Math.round(gap * 100)}%` : ""}
                    {s.role ? ` · ${s.role}` : ""}
                  </p>
                  <SyncPointField
                    value={edit.manual_sync_points?.[s.stream_id]}
                    onTyped={(typed) => setEdit(withSyncPoint(edit, s.stream_id, typed))}
                    duration={duration}
                  />
                  <label className="ew-field">
                    <span>Koreksi offset</span>
                    <input
                      type="number"
                      step={0.01}
                      min={num(s.offset_adjust_min) ?? 0}
                      max={num(s.offset_adjust_max) ?? 0}
                      disabled={!hasRoom(s)}
                      value={edit.manual_source_offsets?.[s.stream_id] ?? 0}
                      onChange={(e) => {
                        const value = Number(e.target.value);
                        if (e.target.value !== "" && Number.isFinite(value)) setEdit(withManualOffset(edit, s.stream_id, value));
                      }}
                    />
                  </label>
                </fieldset>
              );
            })}
            <button
              type="button"
              className="ew-danger"
              onClick={() => void send("Buang Kandidat Party Sync", () => props.onDiscard(opened))}
            >
              Buang
            </button>
          </aside>
        </div>
        {failure && (
          <div className="ew-box" role="alert">
            <strong>{failure.title}</strong>
            <p>{failure.detail}</p>
            <button type="button" onClick={failure.retry}>
              Coba Lagi
            </button>
            <button type="button" className="ew-quiet" onClick={props.onClose}>
              Tutup tanpa mengirim
            </button>
          </div>
        )}
      </div>
      {asking && (
        <div className="ew-dialog-backdrop">
          <div role="alertdialog" aria-modal="true" aria-label={PARTY_CLOSE_QUESTION} className="ew-dialog">
            <h2>{PARTY_CLOSE_QUESTION}</h2>
            <div className="ew-dialog-actions">
              <button type="button" className="ew-quiet" autoFocus onClick={() => setAsking(false)}>
                Tetap edit
              </button>
              <button type="button" className="ew-primary" onClick={props.onClose}>
                Tutup
              </button>
            </div>
          </div>
        </div>
      )}
    </div>
  );
}

/** "Sync point": seconds typed; committed on leaving the field or Enter. */
function SyncPointField(props: { value: number | undefined; duration: number; onTyped(typed: string): void }) {
  const [typed, setTyped] = useState<string | null>(null);
  const commit = () => {
    if (typed === null) return;
    props.onTyped(typed);
    setTyped(null);
  };
  return (
    <label className="ew-field">
      <span>Sync point</span>
      <input
        type="number"
        min={0}
        max={props.duration}
        step={0.01}
        placeholder="detik"
        value={typed ?? (props.value === undefined ? "" : String(props.value))}
        onChange={(e) => setTyped(e.target.value)}
        onBlur={commit}
        onKeyDown={(e) => e.key === "Enter" && commit()}
      />
    </label>
  );
}
