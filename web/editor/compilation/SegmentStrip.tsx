// The sequence mode's segment strip: the compilation's segments as blocks as wide as their share
// of its length, with split and add at the playhead, moving the active segment (buttons or drag
// and drop onto another block) and removing it.
import { useState } from "react";
import { useTranslated } from "../../common/translator";
import { formatTimecode } from "../edit/timecode";
import { fileName, segmentLength, totalLength, type Segment } from "./segments";

export interface SegmentStripProps {
  segments: Segment[];
  active: number;
  onSelect(index: number): void;
  onSplit(): void;
  onAdd(): void;
  onMove(from: number, to: number): void;
  onRemove(): void;
}

export function SegmentStrip(props: SegmentStripProps) {
  const { segments, active } = props;
  const [dragged, setDragged] = useState<number | null>(null);
  const say = useTranslated();
  const weights = segments.map((s) => Math.max(0.2, segmentLength(s)));
  const sum = weights.reduce((a, b) => a + b, 0) || 1;
  return (
    <section className="ew-segment-strip" aria-label="Urutan segmen Highlight">
      <div className="ew-segment-head">
        <span data-testid="segment-head">
          Urutan · {segments.length} segmen · {formatTimecode(totalLength(segments))}
        </span>
        <button type="button" title="Pisah segmen aktif di playhead" onClick={props.onSplit}>
          Pisah
        </button>
        <button type="button" title="Tambah segmen 5 dtk dari sumber ini, mulai di playhead" onClick={props.onAdd}>
          Tambah
        </button>
        <button
          type="button"
          aria-label="Geser segmen ke kiri"
          title="Geser segmen ke kiri"
          disabled={active === 0}
          onClick={() => props.onMove(active, active - 1)}
        >
          ←
        </button>
        <button
          type="button"
          aria-label="Geser segmen ke kanan"
          title="Geser segmen ke kanan"
          disabled={active === segments.length - 1}
          onClick={() => props.onMove(active, active + 1)}
        >
          →
        </button>
        <button type="button" className="ew-danger" title="Hapus segmen aktif" disabled={segments.length <= 1} onClick={props.onRemove}>
          Hapus
        </button>
      </div>
      <div className="ew-segment-blocks">
        {segments.map((segment, i) => (
          <button
            key={i}
            type="button"
            draggable
            className={i === active ? "ew-segment-block ew-on" : "ew-segment-block"}
            aria-pressed={i === active}
            style={{ width: `${(weights[i]! / sum) * 100}%` }}
            // Built from its fixed words in the interface language: the file name keeps the whole
            // title from matching a phrase, and the short words are only translated whole.
            title={`${say("Segmen")} ${i + 1}: ${formatTimecode(segment.source_start)}–${formatTimecode(segment.source_end)} ${say("dari")} ${fileName(segment.source_path)}${say(". Seret untuk mengubah urutan.")}`}
            onClick={() => props.onSelect(i)}
            onDragStart={(e) => {
              setDragged(i);
              e.dataTransfer?.setData("text/plain", String(i));
            }}
            onDragOver={(e) => e.preventDefault()}
            onDrop={(e) => {
              e.preventDefault();
              if (dragged !== null && dragged !== i) props.onMove(dragged, i);
              setDragged(null);
            }}
            onDragEnd={() => setDragged(null)}
          >
            <strong>{i + 1}</strong> <small>{formatTimecode(segmentLength(segment))}</small>
          </button>
        ))}
      </div>
    </section>
  );
}
