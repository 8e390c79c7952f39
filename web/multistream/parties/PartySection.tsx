// The party section of the multi-stream page: the form that groups live streams into a party,
// then one card per party and one per Party Clip candidate, and the actions they call.
import { useId, useMemo, useRef, useState } from "react";
import { STORAGE_KEYS, usePersistedValue, readStored } from "../../common/storage";
import { invoke } from "../../host";
import { useShell } from "../../common/shellContext";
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
import { CandidateCard, type CandidateActions } from "./CandidateCard";
import { PartyCard } from "./PartyCard";
import { NAME_LIMIT, pickableStreams, pickerRow, streamsInParties, submitLabel } from "./partyForm";
import { DEFAULT_PARTY_MODE, GAMEPLAY_DIRECTORS, PARTY_MODES, isGameplayDirector } from "../../common/party/partyVocabulary";
import "./parties.css";

export function PartySection({ safeCapacity }: { safeCapacity: number }) {
  const shell = useShell();
  const model = useMultistreamModel();
  const [busy, setBusy] = useState(false);
  const [name, setName] = useState("");
  const [mode, setMode] = useState(DEFAULT_PARTY_MODE);
  const [director, setDirector] = useState(() => readStored(STORAGE_KEYS.partyGameplayDirector, "auto", isGameplayDirector));
  const [smartAudio, setSmartAudio] = useState(true);
  const [ticked, setTicked] = useState<string[]>([]);
  usePersistedValue(STORAGE_KEYS.partyGameplayDirector, director);
  const nameId = useId();

  const page: PartyPage = {
    store: multistreamStore(),
    settings: shell.settings,
    showError: shell.showError,
    showNotice: shell.showNotice,
    setBusy,
    confirm: (question) =>
      new Promise<boolean>((resolve) =>
        shell.askConfirmation({ ...question, onConfirm: () => resolve(true), onCancel: () => resolve(false) }),
      ),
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
        <p>
          Audio bersama menyelaraskan latency, Smart Timing membuat satu timeline, lalu Auto Director memilih gameplay dan reaction terbaik.
        </p>
        <span className="pill">Capture first</span>
        <form
          className="party-form"
          data-party-form=""
          onSubmit={(event) => {
            event.preventDefault();
            void createParty(
              latest.current,
              { name, streamIds: selection, mode, gameplayDirectorMode: director, smartAudio },
              model.sessions,
            ).then((created) => {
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
          <input
            id={nameId}
            type="text"
            maxLength={NAME_LIMIT}
            placeholder="Valorant Squad"
            value={name}
            onChange={(event) => setName(event.target.value)}
          />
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
                      setTicked((list) =>
                        event.target.checked ? [...list, session.stream_id] : list.filter((id) => id !== session.stream_id),
                      )
                    }
                  />
                  <span>{session.title || session.url}</span>
                  <span className="field-hint">{row.line}</span>
                </label>
              );
            })}
            {selection.length > safeCapacity && (
              <p className="party-picker-over">
                Pilihan melebihi rekomendasi perangkat. Party tetap dapat dibuat, tetapi monitoring atau render dapat melambat.
              </p>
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
