// The frames tool's panel: the list of extra frames, drawing a new one on the source monitor,
// and for the selected frame its time range, width, quick positions, border and redrawing.
import { formatTimecode } from "../edit/timecode";
import type { ExtraFrame } from "../edit/types";
import { endAtPlayhead, MAX_FRAMES, QUICK_POSITIONS, quickPosition, startAtPlayhead, withWidth } from "./extraFrames";

export type Drawing = null | { kind: "new" } | { kind: "redraw"; id: string };

export interface FramesPanelProps {
  frames: ExtraFrame[];
  selected: string | null;
  drawing: Drawing;
  playhead: number;
  trim: { start: number; end: number };
  onFrames(frames: ExtraFrame[]): void;
  onSelect(id: string | null): void;
  onDrawing(drawing: Drawing): void;
}

const frameNumber = (frames: readonly ExtraFrame[], id: string) => frames.findIndex((f) => f.id === id) + 1;

export function FramesPanel(props: FramesPanelProps) {
  const { frames } = props;
  const current = frames.find((f) => f.id === props.selected) ?? null;
  const update = (next: ExtraFrame) => props.onFrames(frames.map((f) => (f.id === next.id ? next : f)));
  const drawingNew = props.drawing?.kind === "new";
  const redrawing = props.drawing?.kind === "redraw";
  return (
    <div className="ew-tool-frames">
      <fieldset className="ew-group">
        <legend>
          Frame tambahan{" "}
          <span className="ew-count" data-testid="frame-count">
            {frames.length}/{MAX_FRAMES}
          </span>
        </legend>
        <p className="ew-note">
          Contoh: streamer bereaksi pada video donasi di pojok layar. Tandai area video donasi di monitor sumber; area itu tampil sebagai
          kotak PiP di atas framing utama.
        </p>
        <button
          type="button"
          aria-pressed={drawingNew}
          disabled={frames.length >= MAX_FRAMES && !drawingNew}
          onClick={() => props.onDrawing(drawingNew ? null : { kind: "new" })}
        >
          {drawingNew ? "Batal menandai area" : "Tambah frame dari sumber"}
        </button>
        {frames.length > 0 && (
          <ul className="ew-list" aria-label="Daftar frame">
            {frames.map((frame, i) => (
              <li key={frame.id}>
                <button
                  type="button"
                  className="ew-link"
                  aria-pressed={frame.id === props.selected}
                  onClick={() => props.onSelect(frame.id)}
                >
                  Frame {i + 1} · {formatTimecode(frame.start)}–{formatTimecode(frame.end)}
                </button>
              </li>
            ))}
          </ul>
        )}
      </fieldset>
      {!current && frames.length > 0 && <p className="ew-note">Pilih frame untuk mengatur waktu, ukuran, dan posisinya.</p>}
      {current && (
        <fieldset className="ew-group" aria-label={`Frame ${frameNumber(frames, current.id)}`}>
          <legend>Frame {frameNumber(frames, current.id)}</legend>
          <button
            type="button"
            className="ew-danger"
            onClick={() => {
              props.onFrames(frames.filter((f) => f.id !== current.id));
              props.onSelect(null);
              if (redrawing) props.onDrawing(null);
            }}
          >
            Hapus frame
          </button>
          <p>
            Tampil {formatTimecode(current.start)} – {formatTimecode(current.end)}
          </p>
          <button type="button" onClick={() => update(startAtPlayhead(current, props.playhead))}>
            Mulai di playhead
          </button>
          <button type="button" onClick={() => update(endAtPlayhead(current, props.playhead))}>
            Akhiri di playhead
          </button>
          <button type="button" onClick={() => update({ ...current, start: props.trim.start, end: props.trim.end })}>
            Tampilkan sepanjang klip
          </button>
          <fieldset className="ew-group">
            <legend>Ukuran &amp; posisi</legend>
            <label className="ew-slider">
              <span>Lebar di output</span>
              <input
                type="range"
                min={0.1}
                max={1}
                step={0.01}
                value={current.output_box[2]}
                onChange={(e) => update({ ...current, output_box: withWidth(current.output_box, Number(e.target.value)) })}
              />
              <output>{Math.round(current.output_box[2] * 100)}%</output>
            </label>
            <div className="ew-segmented" role="group" aria-label="Posisi cepat">
              {QUICK_POSITIONS.map(([label, x, y]) => (
                <button
                  key={label}
                  type="button"
                  onClick={() => update({ ...current, output_box: quickPosition(current.output_box, x, y) })}
                >
                  {label}
                </button>
              ))}
            </div>
          </fieldset>
          <label className="ew-switch">
            <input type="checkbox" checked={current.border} onChange={(e) => update({ ...current, border: e.target.checked })} />
            <span>Bingkai putih</span>
          </label>
          <p className="ew-note">Garis tipis agar kotak terpisah jelas dari video utama.</p>
          <button
            type="button"
            aria-pressed={redrawing}
            onClick={() => props.onDrawing(redrawing ? null : { kind: "redraw", id: current.id })}
          >
            {redrawing ? "Batal" : "Tandai ulang area di sumber"}
          </button>
          <p className="ew-note">Seret kotak di preview output untuk memindahkan; tarik sudut kanan bawah untuk mengubah ukuran.</p>
        </fieldset>
      )}
    </div>
  );
}
