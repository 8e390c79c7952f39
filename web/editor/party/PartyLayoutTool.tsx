// The "Layout Party" tool: the selected segment's main source, layout, audio and cameras, and the
// candidate's quality with "Buang kandidat". Every control is disabled while the candidate renders.
import { formatTimecode } from "../edit/timecode";
import { labelOf, PHASE_LABELS } from "../../common/party/partyVocabulary";
import {
  CAMERA_CHOICE_LAYOUTS,
  mainSourceOf,
  PARTY_MODE_LAYOUTS,
  qualityChipText,
  sourcesOf,
  withAudioFrom,
  withCameraToggled,
  withMainSource,
  type EditedCandidate,
  type PartySegment,
} from "./partyEdit";
import { titleOfStream } from "./PartyCameraRow";

export const PARTY_TOOL_HINT =
  "Klik tile kamera di bawah monitor untuk menjadikannya sumber utama segmen ini. Preview output menampilkan perkiraan layout; render mengikuti wajah di tiap kamera.";

export interface PartyLayoutToolProps {
  candidate: EditedCandidate;
  opened: EditedCandidate;
  index: number;
  disabled: boolean;
  onChange(segment: PartySegment): void;
  onDiscard(): void;
}

export function PartyLayoutTool({ candidate, opened, index, disabled, onChange, onDiscard }: PartyLayoutToolProps) {
  const segment = candidate.timeline?.[index];
  const sources = sourcesOf(candidate);
  const quality = typeof opened.quality_status === "string" ? opened.quality_status : "";
  const reasons = Array.isArray(opened.quality_reasons) ? opened.quality_reasons.filter((r): r is string => typeof r === "string") : [];
  return (
    <div className="ew-party-tool">
      {segment && (
        <fieldset className="ew-group">
          <legend>
            Segmen {index + 1} · {labelOf(PHASE_LABELS, segment.phase)}
          </legend>
          <p className="ew-note">
            {formatTimecode(segment.start)}–{formatTimecode(segment.end)}
          </p>
          <label className="ew-field">
            <span>Sumber utama</span>
            <select disabled={disabled} value={mainSourceOf(segment)} onChange={(e) => onChange(withMainSource(segment, e.target.value))}>
              {sources.map((s) => (
                <option key={s.stream_id} value={s.stream_id}>
                  {titleOfStream(candidate, s.stream_id)}
                </option>
              ))}
            </select>
          </label>
          <label className="ew-field">
            <span>Layout</span>
            <select disabled={disabled} value={segment.layout ?? ""} onChange={(e) => onChange({ ...segment, layout: e.target.value })}>
              {PARTY_MODE_LAYOUTS.map(([id, label]) => (
                <option key={id} value={id}>
                  {label}
                </option>
              ))}
            </select>
          </label>
          <label className="ew-field">
            <span>Audio dari</span>
            <select
              disabled={disabled}
              value={segment.audio?.primary || segment.speaker_source || segment.source || ""}
              onChange={(e) => onChange(withAudioFrom(segment, e.target.value))}
            >
              {sources.map((s) => (
                <option key={s.stream_id} value={s.stream_id}>
                  {titleOfStream(candidate, s.stream_id)}
                </option>
              ))}
            </select>
          </label>
          {CAMERA_CHOICE_LAYOUTS.includes(segment.layout ?? "") && (
            <div role="group" aria-label="Kamera di layout" className="ew-party-cams">
              <span>Kamera di layout</span>
              {sources.map((s) => (
                <label key={s.stream_id} className="ew-switch">
                  <input
                    type="checkbox"
                    role="switch"
                    disabled={disabled}
                    checked={(segment.sources ?? []).includes(s.stream_id)}
                    onChange={() => onChange(withCameraToggled(segment, s.stream_id))}
                  />
                  <span>{titleOfStream(candidate, s.stream_id)}</span>
                </label>
              ))}
            </div>
          )}
          <p className="ew-note">{PARTY_TOOL_HINT}</p>
        </fieldset>
      )}
      <fieldset className="ew-group">
        <legend>Kandidat</legend>
        <span className={quality === "pass" ? "ew-chip ew-ready" : "ew-chip ew-warning"} data-testid="party-quality">
          {qualityChipText(opened)}
        </span>
        {reasons.length > 0 && (
          <ul>
            {reasons.map((r) => (
              <li key={r}>{r}</li>
            ))}
          </ul>
        )}
        <button type="button" className="ew-danger" disabled={disabled} onClick={onDiscard}>
          Buang kandidat
        </button>
      </fieldset>
    </div>
  );
}
