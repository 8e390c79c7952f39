// The Edit Workspace's state: the edited values with their draft (saved 400 ms after the last
// change) and edit history, the playback state, the view choices, the transient status line,
// and the close question. A new load (retry) starts the values again from the context.
import { useEffect, useRef, useState } from "react";
import { partyEditDraftKey, removeDraft, removeStored } from "../../common/storage";
import { isSequenceDirty, sequenceValues } from "../compilation/sequence";
import { readDraft, writeDraft, DRAFT_DELAY_MS, initialClipValues } from "../edit/draft";
import { isClipDirty } from "../edit/dirty";
import { HISTORY_DELAY_MS, recordHistory, resetHistory, stepHistory, type EditHistory } from "../edit/history";
import type { CutView } from "../edit/timeline";
import type { EditMode, EditValues } from "../edit/types";
import { partyValues } from "../party/usePartyState";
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
    party ? partyValues(context, party.edit) : seqState ? sequenceValues(context, seqState) : initialClipValues(context, readDraft(clipKey));
  // Party mode shows only the candidate's span of the reference stream.
  const startCut = (v: EditValues): CutView | null => (party ? { from: v.start, to: v.end } : null);
  const [values, setValues] = useState<EditValues>(startValues);
  const [history, setHistory] = useState<EditHistory>(() => resetHistory(values));
  const [view, setView] = useState<ViewChoices>(() => (party ? { ...INITIAL_VIEW, tool: "party" } : INITIAL_VIEW));
  const [playhead, setPlayhead] = useState(values.start);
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
    setPlayhead(fresh.start);
    setCutView(startCut(fresh));
    if (party) setView((s) => ({ ...s, tool: "party", rangeOnly: true }));
  }, [data.loadNumber, context, clipKey]);

  const valuesRef = useRef(values);
  valuesRef.current = values;
  const playheadRef = useRef(playhead);
  playheadRef.current = playhead;

  // Transient status: 2.2 s unless replaced.
  useEffect(() => {
    if (!status) return;
    const timer = window.setTimeout(() => setStatus(null), STATUS_MS);
    return () => window.clearTimeout(timer);
  }, [status]);

  // Autosave 400 ms after the last change (not for the load itself). Party mode keeps its own draft.
  useEffect(() => {
    if (party) return;
    if (saveSkip.current) {
      saveSkip.current = false;
      return;
    }
    const timer = window.setTimeout(() => writeDraft(clipKey, valuesRef.current), DRAFT_DELAY_MS);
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
  // The load itself counts as a change: its recording only clears the skip mark.
  useEffect(() => {
    const timer = window.setTimeout(() => setHistory((h) => recordHistory(h, valuesRef.current)), HISTORY_DELAY_MS);
    return () => window.clearTimeout(timer);
  }, [snapshotKey]);

  // The framing preview track follows the trim and the corrections.
  const { trimChanged, playheadMoved } = data;
  useEffect(() => trimChanged(values.start, values.end, values.automationCorrections), [values.start, values.end, values.automationCorrections, trimChanged]);
  useEffect(() => playheadMoved(playhead), [playhead, playheadMoved]);

  const dirty = party ? party.dirty : seqState ? isSequenceDirty(seqState, values.backgroundMusic, values.intro) : isClipDirty(context, values);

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
  const dropDraft = () => (party ? removeStored(partyEditDraftKey(party.opened.candidate_id)) : removeDraft(clipKey));

  const saveDraftNow = () => {
    keepDraft();
    setStatus("Draft disimpan");
  };

  return { mode, inParty, values, setValues, history, view, setView, playhead, setPlayhead, playing, setPlaying, cutView, setCutView, status, setStatus, closeAsked, setCloseAsked, videoData, setVideoData, videoSize, setVideoSize, keepPrevious, setKeepPrevious, videoRef, timelineRef, valuesRef, playheadRef, dirty, applySnapshot, keepDraft, dropDraft, saveDraftNow };
}
