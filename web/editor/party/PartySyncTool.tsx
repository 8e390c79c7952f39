// The "Sinkronisasi" tool: the reference stream ("Stream acuan") and, per stream, its manual offset
// with nudges within the stream's buffer, next to what the automatic sync found.
import { sourceColour } from "../../common/party/candidateReading";
import { hasRoom, referenceStream, signed, sourcesOf, type EditedCandidate } from "./partyEdit";
import { titleOfStream } from "./PartyCameraRow";

export const SYNC_TOOL_HINT =
  "Cari momen yang mudah dikenali (tepuk tangan, ledakan, teriakan), lalu geser offset tiap stream sampai momen itu tampil bersamaan di semua tile.";
export const NUDGES: readonly (readonly [label: string, seconds: number])[] = [
  ["−0.5", -0.5],
  ["−0.1", -0.1],
  ["−0.02", -0.02],
  ["+0.02", 0.02],
  ["+0.1", 0.1],
  ["+0.5", 0.5],
];

const num = (value: unknown) => (typeof value === "number" && Number.isFinite(value) ? value : null);

/** The line under a stream's title: the automatic sync and how far the stream may move. */
export function syncLine(source: Record<string, unknown>): string {
  const auto = num(source.sync_offset);
  const min = num(source.offset_adjust_min) ?? 0;
  const max = num(source.offset_adjust_max) ?? 0;
  return (
    `Sync otomatis ${Math.round((num(source.sync_confidence) ?? 0) * 100)}%` +
    (auto !== null ? ` · ${signed(auto, 3)}s` : "") +
    (min === 0 && max === 0 ? " · buffer tidak cukup untuk digeser" : ` · rentang ${min.toFixed(1)} s/d +${max.toFixed(1)} dtk`)
  );
}

export interface PartySyncToolProps {
  candidate: EditedCandidate;
  disabled: boolean;
  onAnchor(streamId: string): void;
  onOffset(streamId: string, seconds: number): void;
}

export function PartySyncTool({ candidate, disabled, onAnchor, onOffset }: PartySyncToolProps) {
  const reference = referenceStream(candidate);
  return (
    <div className="ew-party-tool">
      <fieldset className="ew-group">
        <legend>Referensi</legend>
        <label className="ew-field">
          <span>Stream acuan</span>
          <select disabled={disabled} value={reference ?? ""} onChange={(e) => onAnchor(e.target.value)}>
            {sourcesOf(candidate).map((s) => (
              <option key={s.stream_id} value={s.stream_id}>
                {titleOfStream(candidate, s.stream_id)}
              </option>
            ))}
          </select>
        </label>
        <p className="ew-note">{SYNC_TOOL_HINT}</p>
      </fieldset>
      {sourcesOf(candidate).map((source, index) => {
        const id = source.stream_id;
        const title = titleOfStream(candidate, id);
        const offset = candidate.manual_source_offsets?.[id] ?? 0;
        const room = hasRoom(source);
        return (
          <fieldset
            key={id}
            className="ew-group ew-party-stream"
            aria-label={title}
            data-stream={id}
            style={{ borderColor: sourceColour(index) }}
          >
            <legend style={{ color: sourceColour(index) }}>
              {title}
              {id === reference ? " · acuan" : ""}
            </legend>
            <p>
              <strong data-testid="party-offset">{signed(offset, 2)}s</strong>
            </p>
            <p className="ew-note">{syncLine(source)}</p>
            <div className="ew-party-nudges">
              {NUDGES.map(([label, seconds]) => (
                <button key={label} type="button" disabled={!room || disabled} onClick={() => onOffset(id, offset + seconds)}>
                  {label}
                </button>
              ))}
              <button type="button" disabled={!room || offset === 0} onClick={() => onOffset(id, 0)}>
                Reset
              </button>
            </div>
          </fieldset>
        );
      })}
    </div>
  );
}
