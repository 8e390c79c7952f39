// The Edit Workspace's state: the edited values with their draft (saved 400 ms after the last
// change) and edit history, the playback state (the playhead in a store of its own), the view
// choices, the transient status line, and the close question. A new load (retry) starts the values
// again from the context.
import { useEffect, useMemo, useRef, useState } from "react";
import { partyEditDraftKey, removeDraft, removeStored } from "../../common/storage";
import { isSequenceDirty, sequenceValues } from "../compilation/sequence";
import { readDraft, writeDraft, DRAFT_DELAY_MS, initialClipValues } from "../edit/draft";
import { isClipDirty } from "../edit/dirty";
import { HISTORY_DELAY_MS, recordHistory, resetHistory, stepHistory, type EditHistory } from "../edit/history";
import type { CutView } from "../edit/timeline";
import type { EditMode, EditValues } from "../edit/types";
import { partyValues } from "../party/usePartyState";
import { createPlayheadStore } from "../edit/playheadStore";
import type { TimelineHandle } from "./Timeline";
import { INITIAL_VIEW, type ViewChoices } from "./viewChoices";
import type { LoadedProps } from "./workspaceProps";

const STATUS_MS = 2200;

export function useWorkspaceState(props: LoadedProps) {
  const { data, context, clipKey, party } = props;
  const seqState = props.sequence.state;
  const mode: EditMode = party ? "party" : seqState ? "sequence" : "clip";
  const inParty = mode === "party";
  const startValues = () =>
    party
      ? partyValues(context, party.edit)
      : seqState
        ? sequenceValues(context, seqState)
        : initialClipValues(context, readDraft(clipKey));
  // Party mode shows only the candidate's span of the reference stream.
  const startCut = (v: EditValues): CutView | null => (party ? { from: v.start, to: v.end } : null);
  const [values, setValues] = useState<EditValues>(startValues);
  const [history, setHistory] = useState<EditHistory>(() => resetHistory(values));
  const [view, setView] = useState<ViewChoices>(() => (party ? { ...INITIAL_VIEW, tool: "party" } : INITIAL_VIEW));
  // The playhead lives in a store of its own: moving it renders only what shows the time.
  const [playheadStore] = useState(() => createPlayheadStore(values.start));
  const setPlayhead = playheadStore.set;
  const [playing, setPlaying] = useState(false);
  const [cutView, setCutView] = useState<CutView | null>(() => startCut(values));
  const [status, setStatus] = useState<string | null>(null);
  const [closeAsked, setCloseAsked] = useState(false);
  const [videoData, setVideoData] = useState(false);
  const [videoSize, setVideoSize] = useState<[number, number] | null>(null);
  const [keepPrevious, setKeepPrevious] = useState(false);
  const videoRef = useRef<HTMLVideoElement>(null);
  const timelineRef = useRef<TimelineHandle>(null);
  const loadSeen = useRef(data.loadNumber);
  const saveSkip = useRef(true);

  // A new load (retry): start again from the context and the draft; the view choices stay.
  useEffect(() => {
    if (loadSeen.current === data.loadNumber) return;
    loadSeen.current = data.loadNumber;
    const fresh = startValues();
    saveSkip.current = true;
    setValues(fresh);
    setHistory(resetHistory(fresh));
    playheadStore.set(fresh.start);
    setCutView(startCut(fresh));
    if (party) setView((s) => ({ ...s, tool: "party", rangeOnly: true }));
  }, [data.loadNumber, context, clipKey]);

  const valuesRef = useRef(values);
  valuesRef.current = values;
  const playheadRef = useMemo(
    () => ({
      get current() {
        return playheadStore.get();
      },
    }),
    [playheadStore],
  );

  // Transient status: 2.2 s unless replaced.
  useEffect(() => {
    if (!status) return;
    const timer = window.setTimeout(() => setStatus(null), STATUS_MS);
    return () => window.clearTimeout(timer);
  }, [status]);

  // Autosave 400 ms after the last change (not for the load itself). Party mode keeps its own draft.
  // A draft that is dropped cancels the autosave still waiting, which would otherwise write it back.
  const pendingAutosave = useRef<number | undefined>(undefined);
  useEffect(() => {
    if (party) return;
    if (saveSkip.current) {
      saveSkip.current = false;
      return;
    }
    const timer = window.setTimeout(() => writeDraft(clipKey, valuesRef.current), DRAFT_DELAY_MS);
    pendingAutosave.current = timer;
    return () => window.clearTimeout(timer);
  }, [values, clipKey]);

  // Edit history: record 400 ms after the last change of a snapshot field.
  const snapshotKey = JSON.stringify([
    values.start,
    values.end,
    values.cropZoom,
    values.cropPanX,
    values.cropPanY,
    values.cropKeyframes,
    values.automationCorrections,
    values.subtitleCues,
    values.subtitleDisplayMode,
    values.subtitleTargetLanguage,
    values.subtitleOverride,
    values.layoutMap,
  ]);
  // The load itself counts as a change: its recording only clears the skip mark. A drag (of a trim
  // handle, a keyframe marker, a box on the monitor) is one step however long the pointer rests on
  // the way: while a button is pressed the recording waits, and comes the quiet period after the
  // release (by then the drag's last move has rendered).
  const pressed = useRef(false);
  const heldRecording = useRef(false);
  useEffect(() => {
    const timer = window.setTimeout(() => {
      if (pressed.current) heldRecording.current = true;
      else setHistory((h) => recordHistory(h, valuesRef.current));
    }, HISTORY_DELAY_MS);
    return () => window.clearTimeout(timer);
  }, [snapshotKey]);
  useEffect(() => {
    let timer = 0;
    // A change still waiting for its quiet period is a step of its own, not a part of the drag.
    const press = () => {
      pressed.current = true;
      window.clearTimeout(timer);
      setHistory((h) => recordHistory(h, valuesRef.current));
    };
    const release = () => {
      pressed.current = false;
      if (!heldRecording.current) return;
      heldRecording.current = false;
      timer = window.setTimeout(() => setHistory((h) => recordHistory(h, valuesRef.current)), HISTORY_DELAY_MS);
    };
    // Captured on the window: a drag stops its press from reaching the page's own handlers.
    window.addEventListener("pointerdown", press, true);
    window.addEventListener("pointerup", release, true);
    window.addEventListener("pointercancel", release, true);
    window.addEventListener("blur", release);
    return () => {
      window.clearTimeout(timer);
      window.removeEventListener("pointerdown", press, true);
      window.removeEventListener("pointerup", release, true);
      window.removeEventListener("pointercancel", release, true);
      window.removeEventListener("blur", release);
    };
  }, []);

  // The framing preview track follows the trim and the corrections.
  const { trimChanged, playheadMoved } = data;
  useEffect(
    () => trimChanged(values.start, values.end, values.automationCorrections),
    [values.start, values.end, values.automationCorrections, trimChanged],
  );
  useEffect(() => {
    playheadMoved(playheadStore.get());
    return playheadStore.subscribe(() => playheadMoved(playheadStore.get()));
  }, [playheadStore, playheadMoved]);

  const dirty = party
    ? party.dirty
    : seqState
      ? isSequenceDirty(seqState, values.backgroundMusic, values.intro)
      : isClipDirty(context, values);

  const applySnapshot = (direction: -1 | 1) => {
    const step = stepHistory(history, direction);
    if (!step) return;
    setHistory(step.history);
    setValues((v) => ({ ...v, ...step.snapshot }));
  };

  // The party-edit draft is kept by the edit itself; the trim draft serves the other modes.
  const keepDraft = () => {
    if (!party) writeDraft(clipKey, valuesRef.current);
  };
  const dropDraft = () => {
    window.clearTimeout(pendingAutosave.current);
    if (party) removeStored(partyEditDraftKey(party.opened.candidate_id));
    else removeDraft(clipKey);
  };

  const saveDraftNow = () => {
    keepDraft();
    setStatus("Draft disimpan");
  };

  return {
    mode,
    inParty,
    values,
    setValues,
    history,
    view,
    setView,
    playheadStore,
    setPlayhead,
    playing,
    setPlaying,
    cutView,
    setCutView,
    status,
    setStatus,
    closeAsked,
    setCloseAsked,
    videoData,
    setVideoData,
    videoSize,
    setVideoSize,
    keepPrevious,
    setKeepPrevious,
    videoRef,
    timelineRef,
    valuesRef,
    playheadRef,
    dirty,
    applySnapshot,
    keepDraft,
    dropDraft,
    saveDraftNow,
  };
}
