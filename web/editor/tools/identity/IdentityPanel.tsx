// The identity tool ("Koreksi Otomatis"): a form for a new correction over a time range and the
// list of active corrections.
import { useEffect, useMemo, useState } from "react";
import { formatTimecode } from "../../edit/timecode";
import { sampleAt } from "../../edit/context";
import type { ToolPanelProps } from "../toolProps";
import type { AnalysisSample, Correction, CorrectionLayout } from "../editTypes";
import {
  addCorrection,
  applyCorrections,
  CORRECTION_MESSAGES,
  describeCorrection,
  newCorrectionId,
  type CorrectionForm,
} from "./corrections";

const LAYOUT_CHOICES: [CorrectionLayout | "", string][] = [
  ["", "Otomatis"],
  ["single_speaker", "Podcast"],
  ["two_speaker_split", "Dua pembicara"],
  ["smart_center", "Smart center"],
  ["source_full", "Frame penuh"],
];

export interface IdentityPanelProps extends ToolPanelProps {
  /** The samples in use (the context's merged with the extra analysis window). */
  samples: readonly AnalysisSample[];
}

export function IdentityPanel(props: IdentityPanelProps) {
  const { edit, onChange, context, playhead } = props;
  const [form, setForm] = useState<CorrectionForm>(() => ({
    from: edit.start,
    to: Math.min(edit.end, edit.start + 5),
    layout: "",
    faceId: "",
    unknown: false,
    voiceCluster: "",
    action: "",
    target: "",
  }));
  const [message, setMessage] = useState("");
  const corrections = edit.automationCorrections as Correction[];
  const current = useMemo(() => {
    const sample = sampleAt(props.samples, playhead, 3) as AnalysisSample | null;
    return sample ? applyCorrections(sample, corrections) : null;
  }, [props.samples, playhead, corrections]);
  const faceIds = (current?.faces ?? []).map((face) => String(face.id));
  useEffect(() => {
    // A new load puts the range back at the trim's start.
    setForm((f) => ({ ...f, from: edit.start, to: Math.min(edit.end, edit.start + 5) }));
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [context]);

  const set = (patch: Partial<CorrectionForm>) => setForm((f) => ({ ...f, ...patch }));
  const apply = () => {
    const result = addCorrection({
      form,
      list: corrections,
      trimStart: edit.start,
      trimEnd: edit.end,
      sourceDuration: context.source_duration,
      samples: props.samples,
      id: newCorrectionId(),
    });
    if ("error" in result) return setMessage(result.error);
    onChange({ automationCorrections: result.list });
    setMessage(result.message);
  };
  const remove = (id: string) => {
    onChange({ automationCorrections: corrections.filter((c) => c.id !== id) });
    setMessage(CORRECTION_MESSAGES.removed);
  };

  return (
    <div className="ew-tool-identity">
      <fieldset className="ew-group">
        <legend>Koreksi baru</legend>
        <div className="ew-fields">
          <label className="ew-field">
            <span>Dari (detik)</span>
            <input type="number" step={0.1} value={form.from} onChange={(e) => set({ from: e.target.valueAsNumber })} />
          </label>
          <label className="ew-field">
            <span>Sampai (detik)</span>
            <input type="number" step={0.1} value={form.to} onChange={(e) => set({ to: e.target.valueAsNumber })} />
          </label>
        </div>
        <div className="ew-row">
          <button type="button" onClick={() => set({ from: Math.round(playhead * 1000) / 1000 })}>
            Awal dari playhead
          </button>
          <button type="button" onClick={() => set({ to: Math.round(playhead * 1000) / 1000 })}>
            Akhir dari playhead
          </button>
        </div>
        <label className="ew-field">
          <span>Layout (opsional)</span>
          <select value={form.layout} onChange={(e) => set({ layout: e.target.value as CorrectionLayout | "" })}>
            {LAYOUT_CHOICES.map(([value, label]) => (
              <option key={value} value={value}>
                {label}
              </option>
            ))}
          </select>
        </label>
        <label className="ew-field">
          <span>Face ID aktif (opsional)</span>
          <input
            type="text"
            list="ew-face-ids"
            value={form.faceId}
            disabled={form.unknown}
            placeholder={faceIds.length ? faceIds.join(", ") : "contoh: 2"}
            onChange={(e) => set({ faceId: e.target.value })}
          />
          <datalist id="ew-face-ids">
            {faceIds.map((id) => (
              <option key={id} value={id} />
            ))}
          </datalist>
        </label>
        <div className="ew-chips">
          <button type="button" aria-pressed={form.unknown} onClick={() => set({ unknown: !form.unknown, faceId: "" })}>
            Tandai Unknown
          </button>
          {faceIds.map((id) => (
            <button key={id} type="button" aria-pressed={form.faceId === id} onClick={() => set({ faceId: id, unknown: false })}>
              Pilih Face {id}
            </button>
          ))}
        </div>
        {form.unknown && (
          <p className="ew-note">Unknown memaksa Frame Penuh bila layout tidak dipilih, agar kamera tidak menyorot area kosong.</p>
        )}
        <label className="ew-field">
          <span>Koreksi identity</span>
          <select value={form.action} onChange={(e) => set({ action: e.target.value as CorrectionForm["action"] })}>
            <option value="">Tidak ada</option>
            <option value="merge">Merge ke identity</option>
            <option value="split">Split sebagai identity</option>
          </select>
        </label>
        <label className="ew-field">
          <span>Identity target</span>
          <input
            type="text"
            value={form.target}
            disabled={!form.action}
            placeholder="contoh: person_1"
            onChange={(e) => set({ target: e.target.value })}
          />
        </label>
        {form.action && (
          <p className="ew-note">Hanya rentang ini yang direlabel saat preview/render. Evidence Face ID mentah tidak diubah.</p>
        )}
        <label className="ew-field">
          <span>Voice ID cluster (opsional)</span>
          <input
            type="text"
            value={form.voiceCluster}
            placeholder="contoh: speaker_1"
            onChange={(e) => set({ voiceCluster: e.target.value })}
          />
        </label>
        <button type="button" className="ew-primary" onClick={apply}>
          Terapkan Koreksi
        </button>
        {message && (
          <p className="ew-tool-message" role="status">
            {message}
          </p>
        )}
        <p className="ew-note">Koreksi layout memakai CPU compositor agar hasil konsisten.</p>
      </fieldset>
      <fieldset className="ew-group">
        <legend>
          Koreksi aktif <span className="ew-count">{corrections.length}</span>
        </legend>
        {corrections.length === 0 ? (
          <p className="ew-note">Belum ada koreksi. Sistem memakai analisis otomatis.</p>
        ) : (
          <ul className="ew-list">
            {corrections.map((correction) => (
              <li key={correction.id}>
                <span>{describeCorrection(correction, formatTimecode)}</span>
                <button type="button" aria-label={`Hapus koreksi ${correction.id}`} onClick={() => remove(correction.id)}>
                  Hapus
                </button>
              </li>
            ))}
          </ul>
        )}
      </fieldset>
    </div>
  );
}
