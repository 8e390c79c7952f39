// The cue under the playhead as an editable caption over the output monitor: drag it vertically to
// place it, click it to edit its text (Escape restores the text from before and only closes the
// box; Enter without Shift or leaving the box closes it).
import { useRef, useState } from "react";
import type { Cue, SubtitleMode } from "../editTypes";
import { captionPlace, cueLines } from "./cues";

export interface CaptionEditorProps {
  cue: Cue;
  mode: SubtitleMode;
  onChange(cue: Cue): void;
}

const dropWords = (cue: Cue, text: string): Cue => {
  const { words: _words, ...rest } = cue;
  return { ...rest, text };
};

export function CaptionEditor({ cue, mode, onChange }: CaptionEditorProps) {
  // The cue as it was when the text box opened (Escape puts it back).
  const [editing, setEditing] = useState<Cue | null>(null);
  const drag = useRef<{ y: number; moved: boolean; box: DOMRect } | null>(null);
  const shown =
    mode === "bilingual" ? cueLines(cue, "bilingual").join("\n") : mode === "translation" ? cue.translation || cue.text : cue.text;
  const style: React.CSSProperties = {
    position: "absolute",
    left: "50%",
    top: `${captionPlace(cue) * 100}%`,
    transform: "translate(-50%, -50%)",
    fontFamily: `"${cue.font || "Montserrat"}", sans-serif`,
    fontWeight: cue.bold === false ? 600 : 800,
    fontSize: `${Math.max(12, (cue.size ?? 66) * 0.28)}px`,
    color: cue.color || "#FFFFFF",
    whiteSpace: "pre-line",
    textAlign: "center",
  };
  if (editing !== null)
    return (
      <textarea
        className="ew-caption-edit"
        style={style}
        autoFocus
        value={cue.text}
        onChange={(e) => onChange(dropWords(cue, e.target.value))}
        onKeyDown={(e) => {
          if (e.key === "Escape") {
            e.stopPropagation();
            e.preventDefault();
            onChange(editing);
            setEditing(null);
          } else if (e.key === "Enter" && !e.shiftKey) {
            e.preventDefault();
            setEditing(null);
          }
        }}
        onBlur={() => setEditing(null)}
      />
    );
  return (
    <div
      className="ew-caption"
      role="button"
      tabIndex={0}
      title="Seret vertikal untuk mengatur posisi. Klik untuk edit teks."
      style={{ ...style, cursor: "ns-resize", userSelect: "none" }}
      onPointerDown={(e) => {
        const box = (e.currentTarget.parentElement ?? e.currentTarget).getBoundingClientRect();
        drag.current = { y: e.clientY, moved: false, box };
        e.currentTarget.setPointerCapture?.(e.pointerId);
      }}
      onPointerMove={(e) => {
        const started = drag.current;
        if (!started || !Number.isFinite(e.clientY) || (Math.abs(e.clientY - started.y) < 3 && !started.moved)) return;
        started.moved = true;
        const fraction = (e.clientY - started.box.top) / Math.max(1, started.box.height);
        onChange({ ...cue, position_y: Math.min(0.92, Math.max(0.08, fraction)) });
      }}
      onPointerUp={() => {
        const started = drag.current;
        drag.current = null;
        if (started && !started.moved) setEditing(cue);
      }}
      onKeyDown={(e) => {
        if (e.key === "Enter") setEditing(cue);
      }}
    >
      {shown}
    </div>
  );
}
