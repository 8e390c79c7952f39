// The clip-count field (1 to 20). Every keystroke that reads as a number takes effect at once,
// so Enter submits what the field shows; a field emptied with Backspace stays empty while the
// user types on, and leaving it empty brings back the fallback.
import { useEffect, useState } from "react";

export const CLIP_COUNT_MIN = 1;
export const CLIP_COUNT_MAX = 20;

/** The count a text means, clamped to 1..20; null for an empty or unreadable text. */
export function parseClipCount(text: string): number | null {
  if (text.trim() === "") return null;
  const n = Math.round(Number(text));
  if (!Number.isFinite(n)) return null;
  return Math.min(CLIP_COUNT_MAX, Math.max(CLIP_COUNT_MIN, n));
}

/** What the field says when the typed count lay outside 1..20 and was taken as the nearest end. */
export function clampNote(text: string): string | null {
  if (text.trim() === "") return null;
  const n = Math.round(Number(text));
  if (!Number.isFinite(n)) return null;
  // Written whole, so the translator knows each sentence (the ends are 1 and 20).
  if (n > CLIP_COUNT_MAX) return "Paling banyak 20 klip: dipakai 20.";
  if (n < CLIP_COUNT_MIN) return "Paling sedikit 1 klip: dipakai 1.";
  return null;
}

export function ClipCountInput(props: { value: number; onChange(value: number): void; fallback?: number }) {
  const { value, onChange } = props;
  const [text, setText] = useState(String(value));
  // A count outside 1..20 is taken as the nearest end, and the field says so until the next count typed.
  const [note, setNote] = useState<string | null>(null);
  // A change from elsewhere (a preset, a reload) shows; the user's own text stays while it means the value.
  useEffect(() => setText((current) => (parseClipCount(current) === value ? current : String(value))), [value]);
  return (
    <>
      <input
        type="number"
        className="setting-input"
        min={CLIP_COUNT_MIN}
        max={CLIP_COUNT_MAX}
        value={text}
        onChange={(event) => {
          setText(event.target.value);
          const count = parseClipCount(event.target.value);
          if (count !== null) setNote(clampNote(event.target.value));
          if (count !== null && count !== value) onChange(count);
        }}
        onBlur={() => {
          const count = parseClipCount(text) ?? props.fallback ?? value;
          setText(String(count));
          if (count !== value) onChange(count);
        }}
      />
      {note && (
        <span className="field-hint" role="status">
          {note}
        </span>
      )}
    </>
  );
}
