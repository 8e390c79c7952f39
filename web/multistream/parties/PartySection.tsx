// The party section of the multi-stream page: the form that groups live streams into a party,
// one card per party with its sync state, and one card per Party Clip candidate with its
// layout preview, timeline strip, viral potential, render progress and actions.
import { memo, useId, useMemo, useRef, useState } from "react";
import { STORAGE_KEYS, persistValue, readStored } from "../../common/storage";
import { invoke } from "../../host";
import { useShell } from "../../shell/ShellContext";
import type { Party, PartyCandidate } from "./partyRecords";
import { multistreamStore, useMultistreamModel } from "../multistreamStore";
import {
  cancelPartyRender,
  createParty,
  discardPartyCandidate,
  openPartyEditor,
  removeParty,
  renderPartyCandidate,
  resyncParty,
  type PartyPage,
} from "./partyActions";
import { candidateSources, candidateTimeline, longestSegmentIndex, sourceColour, sourceShortName, type PartySegment } from "./candidateReading";
import { renderButtonLabel } from "./candidateRenderState";
import { memberSyncLine, partyModeLine, syncMetrics, viralTone } from "./partyCards";
import { NAME_LIMIT, pickableStreams, pickerRow, streamsInParties, submitLabel } from "./partyForm";
import { CANDIDATE_STATUS_LABELS, DEFAULT_PARTY_MODE, GAMEPLAY_DIRECTORS, PARTY_MODES, PHASE_LABELS, SEGMENT_LAYOUT_LABELS, isGameplayDirector, labelOf } from "./partyVocabulary";
import { segmentTiles } from "./segmentTiles";
import "./parties.css";

interface CandidateActions {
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

const CandidateCard = memo(function CandidateCard({ candidate, actions }: { candidate: PartyCandidate; actions: CandidateActions }) {
  const timeline = candidateTimeline(candidate);
  const sources = candidateSources(candidate);
  const [selected, setSelected] = useState<number | null>(null);
  const shown = selected !== null && selected < timeline.length ? selected : longestSegmentIndex(timeline);
  const status = String(candidate.status ?? "ready");
  const rendering = status === "rendering";
  const duration = typeof candidate.duration === "number" ? candidate.duration : 0;
  const viral = candidate.viral_potential as { percent?: number; reasons?: { tone?: string; text?: string }[] } | undefined;
  const reasons = Array.isArray(candidate.quality_reasons) ? (candidate.quality_reasons as unknown[]).filter((r): r is string => typeof r === "string") : [];
  const progress = Math.round(Math.max(0, Math.min(100, Number(candidate.progress) || 0)));
  const renderLabel = renderButtonLabel(status);
  const nameOf = (id: unknown) => sourceShortName(sources.find((source) => source.stream_id === id));
  return (
    <article className="panel party-candidate" data-candidate-id={candidate.candidate_id} data-status={status}>
      <LayoutPreview candidate={candidate} segment={timeline[shown]} />
      <div className="party-candidate-body">
        <header className="party-candidate-head">
          <h3>{String(candidate.title ?? candidate.candidate_id)}</h3>
          <span className={`pill party-status${status === "completed" ? " pill-ready" : status === "failed" ? " pill-danger" : ""}`} data-candidate-status="">
            {labelOf(CANDIDATE_STATUS_LABELS, status)}
          </span>
        </header>
        <p className="party-candidate-meta">
          {Math.round(duration)} <span>dtk</span>
          {sources.map((source, index) => (
            <span key={source.stream_id} className="party-source-chip">
              <span className="party-dot" style={{ background: sourceColour(index) }} />
              {sourceShortName(source)}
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
              style={{ flexGrow: Math.max(0.5, segment.end - segment.start), borderColor: sourceColour(sources.findIndex((s) => s.stream_id === (segment.game_source ?? segment.source))) }}
              title={`${labelOf(PHASE_LABELS, segment.phase)} ${segment.start.toFixed(1)}-${segment.end.toFixed(1)} dtk · ${labelOf(SEGMENT_LAYOUT_LABELS, segment.layout)} · ${nameOf(segment.game_source ?? segment.source)}`}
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
      </div>
    </article>
  );
});

function PartyCard({ party, busy, onResync, onRemove }: { party: Party; busy: boolean; onResync(): void; onRemove(): void }) {
  const members = Array.isArray(party.members) ? (party.members as Record<string, unknown>[]) : [];
  const syncing = party.status === "syncing";
  const metrics = syncMetrics(party.sync_metrics);
  const good = party.sync_quality === "GOOD";
  return (
    <article className="panel party-card" data-party-id={party.party_id} data-status={String(party.status ?? "")}>
      <header className="party-card-head">
        <h3>{party.name ?? party.party_id}</h3>
        <span className={`pill ${good ? "pill-ready" : "pill-warning"}`} data-sync-quality="">
          {String(party.sync_quality ?? "—")}
        </span>
      </header>
      <p>{partyModeLine(party)}</p>
      <ul className="party-members">
        {members.map((member) => (
          <li key={String(member.stream_id)} data-member={String(member.stream_id)}>
            <span>{String(member.title || member.stream_id)}</span> <span>{memberSyncLine(member)}</span>
          </li>
        ))}
      </ul>
      {typeof party.sync_hint === "string" && party.sync_hint !== "" && <p className="party-hint">{party.sync_hint}</p>}
      {metrics && (
        <p className="party-metrics">
          {`Sync #${metrics.attempts} · `}
          <span>gagal</span> {`${metrics.failures} · `}
          <span>drift maks</span> {`${metrics.driftMs}ms · ${metrics.lastMs}ms`}
        </p>
      )}
      <div className="party-actions">
        <button type="button" className="button-secondary" disabled={busy || syncing} onClick={onResync}>
          {syncing ? "Menyinkronkan..." : "Sinkronkan Ulang"}
        </button>
        <button type="button" className="button-quiet" disabled={busy} onClick={onRemove}>
          Hapus Party
        </button>
      </div>
    </article>
  );
}

export function PartySection({ safeCapacity }: { safeCapacity: number }) {
  const shell = useShell();
  const model = useMultistreamModel();
  const [busy, setBusy] = useState(false);
  const [name, setName] = useState("");
  const [mode, setMode] = useState(DEFAULT_PARTY_MODE);
  const [director, setDirector] = useState(() => readStored(STORAGE_KEYS.partyGameplayDirector, "auto", isGameplayDirector));
  const [smartAudio, setSmartAudio] = useState(true);
  const [ticked, setTicked] = useState<string[]>([]);
  persistValue(STORAGE_KEYS.partyGameplayDirector, director);
  const nameId = useId();

  const page: PartyPage = {
    store: multistreamStore(),
    settings: shell.settings,
    showError: shell.showError,
    showNotice: shell.showNotice,
    setBusy,
    confirm: (question) =>
      new Promise<boolean>((resolve) => shell.askConfirmation({ ...question, onConfirm: () => resolve(true), onCancel: () => resolve(false) })),
  };
  const latest = useRef(page);
  latest.current = page;

  const pickable = pickableStreams(model.sessions);
  const inParty = streamsInParties(model.parties);
  // Streams that left the list leave the selection.
  const selection = ticked.filter((id) => model.sessions.some((session) => session.stream_id === id));
  const selectedSessions = selection.map((id) => model.sessions.find((session) => session.stream_id === id)!);
  const liveCount = pickable.filter((session) => session.status === "live" && !inParty.has(session.stream_id)).length;
  const submit = submitLabel(selectedSessions, busy);

  const actions = useMemo<CandidateActions>(
    () => ({
      render: (candidate) => void renderPartyCandidate(latest.current, candidate),
      cancel: (candidate) => void cancelPartyRender(latest.current, candidate),
      edit: (candidate) => void openPartyEditor(latest.current, candidate.candidate_id),
      open: (candidate) =>
        void invoke("open_desktop_path", { path: String(candidate.path), reveal: true }).catch((failure) =>
          latest.current.showError(`Membuka hasil gagal: ${String(failure)}`),
        ),
      discard: (candidate) => void discardPartyCandidate(latest.current, candidate),
    }),
    [],
  );

  const directorHint = GAMEPLAY_DIRECTORS.find(([value]) => value === director)?.[2] ?? "";
  return (
    <section className="party-section" data-party-section="">
      <div className="panel party-intro">
        <p className="section-label">Party Sync · Multi-Stream BETA</p>
        <h2>Satu momen dari beberapa POV</h2>
        <p>Audio bersama menyelaraskan latency, Smart Timing membuat satu timeline, lalu Auto Director memilih gameplay dan reaction terbaik.</p>
        <span className="pill">Capture first</span>
        <form
          className="party-form"
          data-party-form=""
          onSubmit={(event) => {
            event.preventDefault();
            void createParty(latest.current, { name, streamIds: selection, mode, gameplayDirectorMode: director, smartAudio }, model.sessions).then((created) => {
              if (created) {
                setName("");
                setTicked([]);
              }
            });
          }}
        >
          <label className="field-label" htmlFor={nameId}>
            Party Name
          </label>
          <input id={nameId} type="text" maxLength={NAME_LIMIT} placeholder="Valorant Squad" value={name} onChange={(event) => setName(event.target.value)} />
          <label className="field-label">
            Clip Mode
            <select value={mode} onChange={(event) => setMode(event.target.value)}>
              {PARTY_MODES.map(([value, label]) => (
                <option key={value} value={value}>
                  {label}
                </option>
              ))}
            </select>
          </label>
          <label className="field-label">
            Gameplay Director
            <select value={director} onChange={(event) => setDirector(event.target.value)}>
              {GAMEPLAY_DIRECTORS.map(([value, option]) => (
                <option key={value} value={value}>
                  {option}
                </option>
              ))}
            </select>
          </label>
          <p className="field-hint">{directorHint}</p>
          <label className="party-switch">
            <input type="checkbox" checked={smartAudio} onChange={(event) => setSmartAudio(event.target.checked)} />
            <span>Smart Audio</span> <span className="field-hint">Prioritaskan POV aktif dan tekan audio duplikat</span>
          </label>
          <fieldset className="party-picker" data-party-picker="">
            <legend>
              {"Pilih minimal 2 stream LIVE · rekomendasi perangkat "}
              {safeCapacity}
            </legend>
            {liveCount < 2 && (
              <p className="party-picker-wait">
                <strong>{liveCount}/2</strong> <span>Tunggu minimal 2 stream LIVE</span>{" "}
                <span>Party Sync tersedia setelah capture rolling buffer aktif pada dua stream atau lebih.</span>
              </p>
            )}
            {pickable.map((session) => {
              const isTicked = selection.includes(session.stream_id);
              const row = pickerRow(session, inParty.has(session.stream_id), isTicked);
              return (
                <label key={session.stream_id} className="party-pick" data-pick={session.stream_id}>
                  <input
                    type="checkbox"
                    checked={isTicked}
                    disabled={row.disabled}
                    onChange={(event) =>
                      setTicked((list) => (event.target.checked ? [...list, session.stream_id] : list.filter((id) => id !== session.stream_id)))
                    }
                  />
                  <span>{session.title || session.url}</span>
                  <span className="field-hint">{row.line}</span>
                </label>
              );
            })}
            {selection.length > safeCapacity && (
              <p className="party-picker-over">Pilihan melebihi rekomendasi perangkat. Party tetap dapat dibuat, tetapi monitoring atau render dapat melambat.</p>
            )}
          </fieldset>
          <button type="submit" className="button-primary" disabled={!submit.enabled}>
            {submit.label}
          </button>
        </form>
      </div>
      {model.parties.length > 0 && (
        <div className="party-cards">
          {model.parties.map((party) => (
            <PartyCard
              key={party.party_id}
              party={party}
              busy={busy}
              onResync={() => void resyncParty(latest.current, party)}
              onRemove={() => void removeParty(latest.current, party)}
            />
          ))}
        </div>
      )}
      {model.candidates.length > 0 && (
        <div className="party-candidates" data-party-candidates="">
          <p className="section-label">Party Clip</p>
          <h2>Klip dari beberapa POV</h2>
          <p>Arahkan kursor ke bagian klip untuk melihat layout-nya. Ubah POV, layout, batas bagian, atau sinkron lewat Edit Party Sync.</p>
          {model.candidates.map((candidate) => (
            <CandidateCard key={candidate.candidate_id} candidate={candidate} actions={actions} />
          ))}
        </div>
      )}
    </section>
  );
}
