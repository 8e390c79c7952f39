// Party mode's segment strip under the timeline: the candidate's segments placed at their times
// on the reference stream, coloured by their main source, with "Pisah" and "Akhiri di playhead".
import { formatTimecode } from "../edit/timecode";
import { sourceColour } from "../../common/party/candidateReading";
import { labelOf, PHASE_LABELS } from "../../common/party/partyVocabulary";
import { mainSourceOf, partyLayoutLabel, sourcesOf, timelineOf, type EditedCandidate } from "./partyEdit";

export interface PartySegmentStripProps {
  candidate: EditedCandidate;
  selected: number;
  referenceOffset: number;
  /** The timeline's view on the reference stream's file: its start and length in seconds. */
  view: { start: number; length: number };
  disabled: boolean;
  onSelect(index: number): void;
  onSplit(): void;
  onEndAtPlayhead(): void;
}

export function PartySegmentStrip(props: PartySegmentStripProps) {
  const { candidate, selected, view } = props;
  const timeline = timelineOf(candidate);
  const ids = sourcesOf(candidate).map((s) => s.stream_id);
  const colourOf = (id: string) => (ids.indexOf(id) >= 0 ? sourceColour(ids.indexOf(id)) : "#444");
  const at = (t: number) => ((props.referenceOffset + t - view.start) / Math.max(0.001, view.length)) * 100;
  return (
    <section className="ew-segment-strip ew-party-strip" aria-label="Segmen layout Party">
      <div className="ew-segment-head">
        <span data-testid="party-segment-head">
          Segmen Party · {timeline.length} · {formatTimecode(Number(candidate.duration) || 0)}
        </span>
        <button type="button" title="Pisah segmen di playhead" disabled={props.disabled} onClick={props.onSplit}>
          Pisah
        </button>
        <button
          type="button"
          title="Akhiri segmen terpilih di playhead"
          disabled={props.disabled || selected >= timeline.length - 1}
          onClick={props.onEndAtPlayhead}
        >
          Akhiri di playhead
        </button>
      </div>
      <div className="ew-party-blocks">
        {timeline.map((segment, i) => {
          const left = at(segment.start);
          const phase = labelOf(PHASE_LABELS, segment.phase);
          const layout = partyLayoutLabel(segment.layout);
          return (
            <button
              key={i}
              type="button"
              className={i === selected ? "ew-party-block ew-on" : "ew-party-block"}
              aria-pressed={i === selected}
              style={{ left: `${left}%`, width: `${Math.max(0.5, at(segment.end) - left)}%`, background: colourOf(mainSourceOf(segment)) }}
              title={`${i + 1}. ${phase} · ${layout} · ${formatTimecode(segment.start)}–${formatTimecode(segment.end)}`}
              onClick={() => props.onSelect(i)}
            >
              <strong>{i + 1}</strong> <small>{layout}</small>
            </button>
          );
        })}
      </div>
    </section>
  );
}
