// The trim tool: the trim's start and end fields (committed on leaving or Enter; an invalid
// entry puts the timecode back), the trim check, the ways back to earlier ranges, and the
// timeline toolbar: control target, steps, Set Awal / Set Akhir and the snap choice.
import { useState } from "react";
import { formatTimecode, parseTimeInput } from "../edit/timecode";
import type { PositionTarget, SnapMode } from "../edit/snap";
import type { EditContext } from "../edit/types";
import { trimProblem } from "../render/blockers";
import { Icon } from "./icons";

export { trimProblem };

function TimeField(props: { label: string; value: number; onCommit(t: number): void }) {
  // What the user is typing, until it is committed; otherwise the field shows the value itself,
  // so a commit shows the value the workspace took in the same render (never the old one first).
  const [typed, setTyped] = useState<string | null>(null);
  const text = typed ?? formatTimecode(props.value);
  const commit = () => {
    if (typed === null) return;
    const t = parseTimeInput(typed);
    if (t !== null) props.onCommit(t);
    setTyped(null);
  };
  return (
    <label className="ew-field">
      <span>{props.label}</span>
      <input
        type="text"
        inputMode="decimal"
        value={text}
        onChange={(event) => setTyped(event.target.value)}
        onBlur={commit}
        onKeyDown={(event) => {
          if (event.key === "Enter") {
            event.preventDefault();
            commit();
          }
        }}
      />
    </label>
  );
}

export interface TrimToolProps {
  context: EditContext;
  start: number;
  end: number;
  target: PositionTarget;
  snap: SnapMode;
  assetsLoading: boolean;
  onEdge(edge: "start" | "end", t: number): void;
  onRange(start: number, end: number): void;
  onTarget(target: PositionTarget): void;
  onStep(seconds: number): void;
  onSetAtPlayhead(edge: "start" | "end"): void;
  onSnap(snap: SnapMode): void;
}

const TARGET_WORD: Record<PositionTarget, string> = { playhead: "playhead", start: "awal", end: "akhir" };

export function TrimTool(p: TrimToolProps) {
  const problem = trimProblem(p.context, p.start, p.end);
  const fps = p.context.source_fps;
  const keyframes = p.context.keyframes;
  const keyframeLabel = keyframes.length > 0 ? `Keyframe (${keyframes.length})` : p.assetsLoading ? "Keyframe (memuat...)" : "Keyframe";
  return (
    <div className="ew-tool-trim">
      <fieldset className="ew-group">
        <legend>Rentang klip</legend>
        <p className="ew-readout">{formatTimecode(p.end - p.start)}</p>
        <div className="ew-fields">
          <TimeField label="Start" value={p.start} onCommit={(t) => p.onEdge("start", t)} />
          <TimeField label="End" value={p.end} onCommit={(t) => p.onEdge("end", t)} />
        </div>
        {problem && (
          <p className="ew-problem" role="alert">
            {problem}
          </p>
        )}
      </fieldset>
      <fieldset className="ew-group">
        <legend>Kembalikan rentang</legend>
        <button type="button" onClick={() => p.onRange(p.context.start, p.context.end)}>
          <Icon name="reset" /> Ke Trim Sebelumnya
        </button>
        <button type="button" onClick={() => p.onRange(p.context.auto_start, p.context.auto_end)}>
          <Icon name="reset" /> Ke Rentang Asli
        </button>
      </fieldset>
      <div role="toolbar" aria-label="Alat timeline" className="ew-group ew-timeline-tools">
        <div role="radiogroup" aria-label="Target kontrol" className="ew-segmented">
          {(["playhead", "start", "end"] as const).map((target) => (
            <button
              key={target}
              type="button"
              role="radio"
              aria-checked={p.target === target}
              className={p.target === target ? "ew-on" : ""}
              onClick={() => p.onTarget(target)}
            >
              {target === "playhead" ? "Playhead" : target === "start" ? "Start" : "End"}
            </button>
          ))}
        </div>
        <div className="ew-steps">
          {[-5, -1, -0.1, 0.1, 1, 5].map((step) => {
            const text = `${step > 0 ? "+" : "−"}${Math.abs(step)}`;
            return (
              <button key={step} type="button" title={`Geser ${TARGET_WORD[p.target]} ${text} detik`} onClick={() => p.onStep(step)}>
                {text}
              </button>
            );
          })}
        </div>
        <button type="button" title="Set Awal dari playhead (I)" onClick={() => p.onSetAtPlayhead("start")}>
          <Icon name="set-in" /> Set Awal
        </button>
        <button type="button" title="Set Akhir dari playhead (O)" onClick={() => p.onSetAtPlayhead("end")}>
          <Icon name="set-out" /> Set Akhir
        </button>
        <div
          role="radiogroup"
          aria-label="Tempel"
          className="ew-segmented"
          title="Tempel: saat Set Awal/Akhir, geser, atau menyeret pegangan, titik potong menempel ke frame atau keyframe terdekat"
        >
          <span className="ew-segmented-label">
            <Icon name="snap" /> Tempel
          </span>
          {(
            [
              ["none", "Bebas", "Titik potong persis di posisi yang dipilih"],
              ["frame", "Frame", `Dibulatkan ke batas frame terdekat (${fps.toFixed(2)} fps, maks. ${(1000 / fps).toFixed(0)} ms)`],
              [
                "keyframe",
                keyframeLabel,
                "Menempel ke keyframe video sumber — biasanya tepat di pergantian shot, jadi potongan bersih. Penanda keyframe tampil di timeline.",
              ],
            ] as const
          ).map(([mode, label, tip]) => (
            <button
              key={mode}
              type="button"
              role="radio"
              aria-checked={p.snap === mode}
              className={p.snap === mode ? "ew-on" : ""}
              title={tip}
              onClick={() => p.onSnap(mode)}
            >
              {label}
            </button>
          ))}
        </div>
        {p.snap === "keyframe" && keyframes.length === 0 && (
          <p className="ew-note">
            {(p.context.keyframes_error ?? "Keyframe tidak tersedia untuk sumber ini.") + " Memakai snap frame sebagai gantinya."}
          </p>
        )}
      </div>
    </div>
  );
}
