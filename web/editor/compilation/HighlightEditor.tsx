// The simple highlight editor: a form over a compilation's segment list (bounds, split, order,
// remove, add), kept as a draft 400 ms after each change, whose "Render Ulang" hands the
// renumbered mapping to the opener. A compilation without a mapping is shown read-only.
import { useEffect, useRef, useState } from "react";
import { localFileAddress } from "../../host";
import { isPlainObject, readText, storeText, highlightDraftKey } from "../../common/storage";
import { formatTimecode } from "../edit/timecode";
import "./compilation.css";
import { sendFailureText } from "../../common/editorLaunch";
import {
  mappingOf,
  setBound,
  simpleAdd,
  simpleRemove,
  simpleSplit,
  simpleSwap,
  withSegments,
  type Mapping,
  type Segment,
} from "./segments";

export const DRAFT_DELAY_MS = 400;
export const CLOSE_QUESTION = "Tutup Edit Highlight? Draft perubahan tetap tersimpan dan dapat dilanjutkan nanti.";
export const NO_MAPPING =
  "Highlight lama tidak memiliki mapping sumber per segmen, jadi tetap read-only. Render ulang aman memerlukan source path dan batas source asli.";

const text = (value: unknown) => (typeof value === "string" ? value : "");

/** The draft key's owner: the clip's job id, else its path (the key then says "unknown"). */
export const highlightDraftOwner = (clip: Record<string, unknown>) => text(clip.job_id) || text(clip.path);

/** The stored draft's mapping when it has a segment list, else null. */
export function readHighlightDraft(clip: Record<string, unknown>): Mapping | null {
  const stored = readText(highlightDraftKey(highlightDraftOwner(clip)));
  if (stored === null) return null;
  try {
    const value: unknown = JSON.parse(stored);
    return isPlainObject(value) && Array.isArray(value.segments) && value.segments.length > 0 ? (value as unknown as Mapping) : null;
  } catch {
    return null;
  }
}

export interface HighlightEditorProps {
  clip: Record<string, unknown>;
  /** Hands the clip and the mapping to the opener; a rejection shows the send failure. */
  onRender(mapping: Mapping): Promise<void>;
  onClose(): void;
}

export function HighlightEditor(props: HighlightEditorProps) {
  const original = mappingOf(props.clip);
  const [mapping, setMapping] = useState<Mapping | null>(() => readHighlightDraft(props.clip) ?? original);
  const [error, setError] = useState<string | null>(null);
  const [asking, setAsking] = useState(false);
  const [sending, setSending] = useState(false);
  const [failure, setFailure] = useState<{ title: string; detail: string } | null>(null);
  const first = useRef(true);
  const key = highlightDraftKey(highlightDraftOwner(props.clip));

  // Every change is stored, renumbered, 400 ms after the last one.
  useEffect(() => {
    if (first.current) {
      first.current = false;
      return;
    }
    if (!mapping) return;
    const timer = window.setTimeout(() => storeText(key, JSON.stringify(withSegments(mapping, mapping.segments))), DRAFT_DELAY_MS);
    return () => window.clearTimeout(timer);
  }, [mapping, key]);

  const renumbered = mapping ? withSegments(mapping, mapping.segments) : null;
  const dirty = !!renumbered && JSON.stringify(renumbered) !== JSON.stringify(props.clip.highlight_segments ?? null);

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

  const edit = (result: Segment[] | { error: string }) => {
    if (!mapping) return;
    if ("error" in result) return setError(result.error);
    setError(null);
    setMapping({ ...mapping, segments: result });
  };

  const render = async () => {
    if (!renumbered) return;
    storeText(key, JSON.stringify(renumbered));
    setSending(true);
    setFailure(null);
    try {
      await props.onRender(renumbered);
    } catch (failed) {
      setFailure(sendFailureText(failed, "Render Ulang Highlight"));
    } finally {
      setSending(false);
    }
  };

  const path = text(props.clip.path);
  const title = text(props.clip.job_label) || "Highlight";
  const segments = mapping?.segments ?? [];
  return (
    <div className="ew-root ew-highlight" onClick={(e) => e.target === e.currentTarget && requestClose()}>
      <div role="dialog" aria-modal="true" aria-label="Edit Highlight" className="ew-highlight-dialog">
        <header className="ew-header">
          <span className="ew-badge">Highlight</span>
          <div className="ew-identity">
            <p className="ew-label">Edit Workspace</p>
            <h1>{title}</h1>
          </div>
          {mapping && (
            <button type="button" className="ew-render" disabled={sending} onClick={() => void render()}>
              Render Ulang
            </button>
          )}
          <button type="button" className="ew-quiet" onClick={requestClose}>
            Tutup
          </button>
        </header>
        <div className="ew-highlight-body">
          {path ? (
            <video className="ew-highlight-video" src={localFileAddress(path)} controls preload="metadata" />
          ) : (
            <p>Video highlight tidak tersedia.</p>
          )}
          <aside className="ew-inspector" aria-label="Basic">
            <h2>Basic</h2>
            <p>
              Durasi <strong>{formatTimecode(Number(props.clip.duration) || 0)}</strong>
            </p>
            <section aria-label="Segmen Highlight">
              <h3>Segmen Highlight</h3>
              {!mapping ? (
                <p className="ew-note">{NO_MAPPING}</p>
              ) : (
                <>
                  <p className="ew-note">
                    Ubah batas source, urutan, atau hapus segmen. Render Ulang memakai pipeline Highlight yang sama.
                  </p>
                  <button type="button" onClick={() => edit(simpleAdd(segments))}>
                    Tambah segmen
                  </button>
                  <ol className="ew-highlight-segments">
                    {segments.map((segment, i) => (
                      <li key={i} aria-label={`Segmen ${i + 1}`}>
                        <h4>
                          #{i + 1} · {segment.source_id || "source"}
                        </h4>
                        <BoundField
                          label="Awal"
                          value={segment.source_start}
                          onValue={(v) => edit(setBound(segments, i, "source_start", v))}
                        />
                        <BoundField
                          label="Akhir"
                          value={segment.source_end}
                          onValue={(v) => edit(setBound(segments, i, "source_end", v))}
                        />
                        <button type="button" onClick={() => edit(simpleSplit(segments, i))}>
                          Pisah
                        </button>
                        <button type="button" disabled={i === 0} onClick={() => edit(simpleSwap(segments, i, -1))}>
                          Naik
                        </button>
                        <button type="button" disabled={i === segments.length - 1} onClick={() => edit(simpleSwap(segments, i, 1))}>
                          Turun
                        </button>
                        <button type="button" className="ew-danger" onClick={() => edit(simpleRemove(segments, i))}>
                          Hapus
                        </button>
                      </li>
                    ))}
                  </ol>
                  {error && (
                    <p className="ew-error" role="alert">
                      {error}
                    </p>
                  )}
                </>
              )}
            </section>
          </aside>
        </div>
        {failure && (
          <div className="ew-box" role="alert">
            <strong>{failure.title}</strong>
            <p>{failure.detail}</p>
            <button type="button" onClick={() => void render()}>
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
          <div role="alertdialog" aria-modal="true" aria-label={CLOSE_QUESTION} className="ew-dialog">
            <h2>{CLOSE_QUESTION}</h2>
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

/** A seconds field (step 0.1) that offers its value when it is left or Enter is pressed. */
function BoundField(props: { label: string; value: number; onValue(value: number): void }) {
  const [typed, setTyped] = useState<string | null>(null);
  const commit = () => {
    if (typed === null) return;
    setTyped(null);
    props.onValue(typed.trim() === "" ? NaN : Number(typed));
  };
  return (
    <label className="ew-field">
      <span>{props.label}</span>
      <input
        type="number"
        step={0.1}
        value={typed ?? String(Number(props.value.toFixed(3)))}
        onChange={(e) => setTyped(e.target.value)}
        onBlur={commit}
        onKeyDown={(e) => e.key === "Enter" && commit()}
      />
    </label>
  );
}
