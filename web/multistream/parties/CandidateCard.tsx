// One Party Clip candidate's card: its layout preview, timeline strip, viral potential,
// render progress and actions.
import { memo, useState } from "react";
import {
  candidateSources,
  candidateTimeline,
  longestSegmentIndex,
  sourceColour,
  sourceShortName,
  type PartySegment,
} from "../../common/party/candidateReading";
import { renderButtonLabel } from "./candidateRenderState";
import { viralTone } from "./partyCards";
import type { PartyCandidate } from "../../common/party/partyRecords";
import { useTranslated } from "../../common/translator";
import { CANDIDATE_STATUS_LABELS, PHASE_LABELS, SEGMENT_LAYOUT_LABELS, labelOf } from "../../common/party/partyVocabulary";
import { segmentTiles } from "../../common/party/segmentTiles";

export interface CandidateActions {
  render(candidate: PartyCandidate): void;
  cancel(candidate: PartyCandidate): void;
  edit(candidate: PartyCandidate): void;
  open(candidate: PartyCandidate): void;
  discard(candidate: PartyCandidate): void;
}

function LayoutPreview({ candidate, segment }: { candidate: PartyCandidate; segment: PartySegment | undefined }) {
  const sources = candidateSources(candidate);
  const ids = sources.map((source) => source.stream_id);
  const tiles = segment ? segmentTiles(segment, ids) : [];
  return (
    <figure className="party-preview" data-party-preview="">
      <div className="party-preview-frame">
        {tiles.map((tile, index) => {
          const at = ids.indexOf(tile.stream);
          return (
            <span
              key={index}
              className={`party-tile${tile.border ? " party-tile-pip" : ""}`}
              data-tile={tile.stream}
              translate="no"
              style={{
                left: `${tile.x * 100}%`,
                top: `${tile.y * 100}%`,
                width: `${tile.width * 100}%`,
                height: `${tile.height * 100}%`,
                background: sourceColour(at),
              }}
            >
              {sourceShortName(sources[at])}
            </span>
          );
        })}
      </div>
      {segment && (
        <figcaption>
          {labelOf(PHASE_LABELS, segment.phase)}
          {" · "}
          {labelOf(SEGMENT_LAYOUT_LABELS, segment.layout)}
        </figcaption>
      )}
    </figure>
  );
}

/** A segment's tooltip: its phase, span, layout and source, the fixed words translated. */
function segmentTooltip(segment: PartySegment, source: string, translated: (text: string) => string): string {
  const phase = translated(labelOf(PHASE_LABELS, segment.phase));
  const layout = translated(labelOf(SEGMENT_LAYOUT_LABELS, segment.layout));
  return `${phase} ${segment.start.toFixed(1)}-${segment.end.toFixed(1)} ${translated("dtk")} · ${layout} · ${source}`;
}

export const CandidateCard = memo(function CandidateCard({ candidate, actions }: { candidate: PartyCandidate; actions: CandidateActions }) {
  const translated = useTranslated();
  const timeline = candidateTimeline(candidate);
  const sources = candidateSources(candidate);
  const [selected, setSelected] = useState<number | null>(null);
  const shown = selected !== null && selected < timeline.length ? selected : longestSegmentIndex(timeline);
  const status = String(candidate.status ?? "ready");
  const rendering = status === "rendering";
  const duration = typeof candidate.duration === "number" ? candidate.duration : 0;
  const viral = candidate.viral_potential as { percent?: number; reasons?: { tone?: string; text?: string }[] } | undefined;
  const reasons = Array.isArray(candidate.quality_reasons)
    ? (candidate.quality_reasons as unknown[]).filter((r): r is string => typeof r === "string")
    : [];
  const progress = Math.round(Math.max(0, Math.min(100, Number(candidate.progress) || 0)));
  const renderLabel = renderButtonLabel(status);
  const nameOf = (id: unknown) => sourceShortName(sources.find((source) => source.stream_id === id));
  return (
    <article className="panel party-candidate" data-candidate-id={candidate.candidate_id} data-status={status}>
      <LayoutPreview candidate={candidate} segment={timeline[shown]} />
      <div className="party-candidate-body">
        <header className="party-candidate-head">
          {/* The manager's name for the clip, as written in every language. */}
          <h3 translate="no">{String(candidate.title ?? candidate.candidate_id)}</h3>
          <span
            className={`pill party-status${status === "completed" ? " pill-ready" : status === "failed" ? " pill-danger" : ""}`}
            data-candidate-status=""
          >
            {labelOf(CANDIDATE_STATUS_LABELS, status)}
          </span>
        </header>
        <p className="party-candidate-meta">
          {Math.round(duration)} <span>dtk</span>
          {sources.map((source, index) => (
            <span key={source.stream_id} className="party-source-chip">
              <span className="party-dot" style={{ background: sourceColour(index) }} />
              <bdi translate="no">{sourceShortName(source)}</bdi>
              {/* The role is a text of its own, so that the page translator sees it whole. */}
              {source.role ? " · " : ""}
              {source.role ? (source.role === "gameplay" ? "gameplay" : "kamera") : ""}
            </span>
          ))}
        </p>
        <div className="party-strip" role="group" aria-label="Segmen Party Clip">
          {timeline.map((segment, index) => (
            <button
              key={index}
              type="button"
              className={`party-segment${index === shown ? " party-segment-selected" : ""}`}
              style={{
                flexGrow: Math.max(0.5, segment.end - segment.start),
                borderColor: sourceColour(sources.findIndex((s) => s.stream_id === (segment.game_source ?? segment.source))),
              }}
              title={segmentTooltip(segment, nameOf(segment.game_source ?? segment.source), translated)}
              onMouseEnter={() => setSelected(index)}
              onFocus={() => setSelected(index)}
              onClick={() => setSelected(index)}
            >
              <span>{labelOf(PHASE_LABELS, segment.phase)}</span>
              <span>{labelOf(SEGMENT_LAYOUT_LABELS, segment.layout)}</span>
            </button>
          ))}
        </div>
        <p className="party-strip-scale">
          <span>0</span>
          <span>{Math.round(duration)}</span>
        </p>
        {viral && typeof viral.percent === "number" ? (
          <div
            className="party-viral"
            title="Ringkasan deterministik dari kekuatan puncak, payoff, reaksi streamer, posisi hook, dan mutu sinkron. Alat urut, bukan prediksi jumlah views."
          >
            <span className="field-label">Potensi viral</span>
            <meter className={`party-viral-${viralTone(viral.percent)}`} min={0} max={100} value={viral.percent} />
            <strong>{Math.round(viral.percent)}%</strong>
            <ul>
              {(viral.reasons ?? []).map((reason, index) => (
                <li key={index}>
                  {reason.tone === "good" ? "✓" : "!"} {reason.text}
                </li>
              ))}
            </ul>
          </div>
        ) : (
          <p className="party-score">
            <span>Skor momen</span> {`${Math.round(Number(candidate.score) || 0)} · `}
            {reasons.length > 0 ? reasons.join(" · ") : "belum ada alasan"}
          </p>
        )}
        {rendering && (
          <div className="party-progress">
            <span>{String(candidate.render_message || candidate.render_stage || "Merender Party Clip")}</span>
            <progress max={100} value={progress} aria-label="Progres render Party Clip" />
            <span>{progress}%</span>
          </div>
        )}
        <div className="party-actions">
          {renderLabel && (
            <button type="button" className="button-primary" disabled={rendering} onClick={() => actions.render(candidate)}>
              {renderLabel}
            </button>
          )}
          {rendering && (
            <button type="button" className="button-secondary" onClick={() => actions.cancel(candidate)}>
              Batalkan Render
            </button>
          )}
          <button type="button" className="button-secondary" disabled={rendering} onClick={() => actions.edit(candidate)}>
            Edit Party Sync
          </button>
          {typeof candidate.path === "string" && candidate.path !== "" && (
            <button type="button" className="button-quiet" onClick={() => actions.open(candidate)}>
              Buka Hasil
            </button>
          )}
          <button type="button" className="button-quiet" disabled={rendering} onClick={() => actions.discard(candidate)}>
            Buang
          </button>
        </div>
        {typeof candidate.error === "string" && candidate.error !== "" && <p className="party-error">{candidate.error}</p>}
        {/* Why a clip asked with subtitles came without them (the clip itself was delivered). */}
        {status === "completed" && typeof candidate.subtitle_note === "string" && candidate.subtitle_note !== "" && (
          <p className="party-hint" data-subtitle-note="">
            {candidate.subtitle_note}
          </p>
        )}
      </div>
    </article>
  );
});
