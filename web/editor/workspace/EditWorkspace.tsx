// The Edit Workspace of one clip: header (identity, history, status, render, close), tool rail,
// the source and output monitors, the transport, the timeline and the inspector. It owns the
// edited values, their draft and edit history, the playback state and the window-wide keyboard.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { localFileAddress } from "../../host";
import { readDraft, removeDraft, writeDraft, DRAFT_DELAY_MS, initialClipValues } from "../edit/draft";
import { CLEAN_TEXT, DIRTY_TEXT, isClipDirty } from "../edit/dirty";
import { canRedo, canUndo, HISTORY_DELAY_MS, recordHistory, resetHistory, stepHistory, type EditHistory } from "../edit/history";
import { frameStep, positionFor, snapTime, type PositionTarget, type SnapMode } from "../edit/snap";
import { formatTimecode } from "../edit/timecode";
import { editPoints, nextEditPoint, previousEditPoint, type CutView } from "../edit/timeline";
import type { EditContext, EditMode, EditValues } from "../edit/types";
import { isTypingTarget, keyAction, SHORTCUTS, type KeyAction } from "./keyboard";
import { Icon } from "./icons";
import { Timeline, type TimelineHandle } from "./Timeline";
import { toolsOf, TOOLS, UNAVAILABLE_TOOLS, type ToolId } from "./tools";
import { Transport, transportTimecode } from "./Transport";
import { TrimTool } from "./TrimTool";
import { useEditData, type EditData } from "./useEditData";
import { VersionsTool } from "./VersionsTool";
import { isEditTool, useEditTools } from "../tools/EditTools";
import { moveKeyframe } from "../tools/framing/framingMath";
import { ToolTracks } from "../tools/ToolTracks";
import { useFramesTool } from "../frames/useFramesTool";
import { useSequenceEditing } from "../compilation/useSequenceEditing";
import { isSequenceDirty, sequenceSubmission, sequenceValues, useSequence } from "../compilation/sequence";
import type { Mapping } from "../compilation/segments";
import { recordCorrection } from "../../common/corrections";
import { BLOCKED_STATUS } from "../render/blockers";
import { clipRenderArgs, partyDiscardSubmission, partyRenderSubmission, type ClipRenderArgs, type PartySubmission, type SequenceSubmission } from "../render/renderArgs";
import { submissionCorrections } from "../render/renderCorrections";
import { RenderButton, RenderNotices } from "../render/RenderControls";
import { useRenderSubmission } from "../render/useRenderSubmission";
import { partyEditDraftKey, removeStored } from "../../common/storage";
import type { EditedCandidate } from "../party/partyEdit";
import { usePartyMode } from "../party/usePartyMode";
import { partyLoadError, partyValues, useParty } from "../party/usePartyState";
import "./editor.css";

export const READY_STATUS = "Siap merender";
const STATUS_MS = 2200;

export interface EditWorkspaceProps {
  clip: Record<string, unknown>;
  clipKey: string;
  renderOutputDir: string;
  busyReason?: string;
  /** A highlight compilation's mapping: the workspace edits its segments (sequence mode). */
  mapping?: Mapping | null;
  onClose(): void;
  onRestoreVersion(path: string): Promise<void>;
  /** Hands the re-render arguments to the main window; rejects when they could not be handed on. */
  onSubmit?(args: ClipRenderArgs): Promise<void>;
  /** Sequence mode's "Render Ulang": the compilation's mapping with the edited segments. */
  onSubmitSequence?(submission: SequenceSubmission): Promise<void>;
  /** A Party Clip candidate whose streams all have their files: the workspace edits it (party mode). */
  party?: EditedCandidate | null;
  /** Party mode's render of the edited candidate, or the discard of the candidate as opened. */
  onSubmitParty?(submission: PartySubmission): Promise<void>;
}

const text = (value: unknown) => (typeof value === "string" ? value : "");

export function EditWorkspace(props: EditWorkspaceProps) {
  const sequence = useSequence(props.mapping ?? null, props.clipKey);
  const party = useParty(props.party ?? null);
  const clipRef = useMemo(
    () => ({
      metadataPath: text(props.clip.job_metadata_path) || text(props.clip.metadata_path),
      clipIndex: Math.max(1, Math.round(Number(props.clip.clip) || 1)),
      renderOutputDir: text(props.clip.job_output_dir) || props.renderOutputDir || undefined,
      source: sequence.source ?? party.source,
    }),
    [props.clip, props.renderOutputDir, sequence.source, party.source],
  );
  const data = useEditData(clipRef);
  const title = text(props.clip.job_label) || `Clip ${Number(props.clip.clip) || 1}`;
  const context = data.context;
  const badge = party.state ? "Party Sync" : sequence.state ? "Highlight" : "Video";
  const error = data.error && party.state ? partyLoadError(data.error) : data.error;
  return (
    <div className="ew-root" role="dialog" aria-modal="true" aria-label="Edit Workspace">
      {error ? (
        <WorkspaceFrame title={title} badge={badge} context={null}>
          <div className="ew-box" role="alert">
            <h2>Tidak dapat membuka editor.</h2>
            <p>{error}</p>
            <button type="button" onClick={data.reload}>
              Coba Lagi
            </button>
            <button type="button" className="ew-quiet" onClick={props.onClose}>
              Tutup
            </button>
          </div>
        </WorkspaceFrame>
      ) : !context ? (
        <WorkspaceFrame title={title} badge={badge} context={null}>
          <LoadingPanel elapsed={data.elapsed} />
        </WorkspaceFrame>
      ) : !context.source_available ? (
        <WorkspaceFrame title={title} badge={badge} context={context}>
          <div className="ew-box" role="alert">
            <h2>Sumber video tidak tersedia.</h2>
            <p>File source_cache untuk clip ini sudah tidak ada (mungkin sudah dibersihkan otomatis). Trim tidak dapat merender ulang tanpa sumber asli.</p>
            <button type="button" className="ew-quiet" onClick={props.onClose}>
              Tutup
            </button>
          </div>
        </WorkspaceFrame>
      ) : (
        <LoadedWorkspace {...props} title={title} data={data} context={context} sequence={sequence} party={party.state} />
      )}
    </div>
  );
}

function WorkspaceFrame({ title, badge, context, children }: { title: string; badge: string; context: EditContext | null; children: React.ReactNode }) {
  return (
    <>
      <header className="ew-header">
        <span className="ew-badge">{badge}</span>
        <div className="ew-identity">
          <p className="ew-label">Edit Workspace{context ? ` · Output ${context.output_size[0]}×${context.output_size[1]}` : ""}</p>
          <h1>{title}</h1>
        </div>
      </header>
      <div className="ew-message">{children}</div>
    </>
  );
}

export function LoadingPanel({ elapsed }: { elapsed: number }) {
  const heading = elapsed < 0.8 ? "Membaca metadata klip" : elapsed < 2 ? "Memuat analisis wajah dan suara" : "Menyiapkan preview tanpa memuat video penuh";
  return (
    <div className="ew-box ew-loading" role="status">
      <p className="ew-label">Menyiapkan Edit Workspace</p>
      <h2>{heading}</h2>
      <p>Editor dibuka metadata-first. Filmstrip, waveform, dan keyframe menyusul di latar belakang.</p>
      <ol className="ew-steps-list">
        <li className="ew-done">Metadata</li>
        <li className={elapsed >= 0.8 ? "ew-done" : ""}>Analisis</li>
        <li className={elapsed >= 2 ? "ew-active" : ""}>Preview</li>
      </ol>
      <p className="ew-elapsed">{elapsed.toFixed(1)} detik</p>
    </div>
  );
}

type ViewChoices = {
  tool: ToolId;
  inspectorOpen: boolean;
  target: PositionTarget;
  snap: SnapMode;
  loop: boolean;
  rangeOnly: boolean;
  rate: number;
  muted: boolean;
  volume: number;
  shortcutsShown: boolean;
};

const INITIAL_VIEW: ViewChoices = {
  tool: "trim",
  inspectorOpen: true,
  target: "playhead",
  snap: "none",
  loop: true,
  rangeOnly: true,
  rate: 1,
  muted: false,
  volume: 1,
  shortcutsShown: false,
};

const ASPECTS: [string, number][] = [
  ["16:9", 16 / 9],
  ["4:3", 4 / 3],
  ["21:9", 21 / 9],
  ["3:2", 3 / 2],
  ["1:1", 1],
  ["3:4", 3 / 4],
  ["9:16", 9 / 16],
];

export function aspectName(width: number, height: number): string {
  if (!(width > 0 && height > 0)) return "16:9";
  const ratio = width / height;
  const known = ASPECTS.find(([, value]) => Math.abs(ratio - value) / value <= 0.02);
  return known ? known[0] : `${Math.round(width)}x${Math.round(height)}`;
}

type LoadedProps = Omit<EditWorkspaceProps, "party"> & {
  title: string;
  data: EditData;
  context: EditContext;
  sequence: ReturnType<typeof useSequence>;
  party: ReturnType<typeof useParty>["state"];
};

function LoadedWorkspace(props: LoadedProps) {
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
  const duration = context.source_duration;
  const fps = context.source_fps;
  const snapInput = useMemo(
    () => ({ mode: view.snap, fps, duration, keyframes: context.keyframes, keyframesWindow: context.keyframes_window }),
    [view.snap, fps, duration, context.keyframes, context.keyframes_window],
  );

  const seek = useCallback(
    (t: number) => {
      const clamped = Math.min(Math.max(0, t), duration);
      setPlayhead(clamped);
      const video = videoRef.current;
      if (video && Math.abs(video.currentTime - clamped) > 0.001) video.currentTime = clamped;
    },
    [duration],
  );

  const setPosition = useCallback(
    (t: number, chosen: PositionTarget) => {
      const target = inParty ? "playhead" : chosen;
      const trim = valuesRef.current;
      const result = positionFor(t, target, trim, snapInput);
      if (result.status) setStatus(result.status);
      if (target === "start") setValues((v) => ({ ...v, start: Math.min(result.time, v.end - 0.1) }));
      else if (target === "end") setValues((v) => ({ ...v, end: Math.max(result.time, v.start + 0.1) }));
      else seek(result.time);
    },
    [snapInput, seek, inParty],
  );

  const pause = () => {
    videoRef.current?.pause();
    setPlaying(false);
  };
  const play = () => {
    const video = videoRef.current;
    if (!video) return;
    const v = valuesRef.current;
    if (view.rangeOnly && (playheadRef.current < v.start || playheadRef.current >= v.end)) seek(v.start);
    void video.play().catch(() => setPlaying(false));
    setPlaying(true);
  };
  const playPause = () => (playing ? pause() : play());
  const stop = () => {
    pause();
    seek(valuesRef.current.start);
  };
  const nudge = (seconds: number) => seek(playheadRef.current + seconds);

  // Extra frames and the stream map: their panels, source and output layers, timeline tracks.
  const frames = useFramesTool({
    values,
    change: (patch) => setValues((v) => ({ ...v, ...patch })),
    tool: view.tool,
    playhead,
    duration,
    videoRef,
    videoSize,
    outputSize: context.output_size,
    seek,
    status: setStatus,
    selectTool: (tool) => setView((s) => ({ ...s, tool, inspectorOpen: true })),
  });

  // Sequence mode: the trim edits the active segment; the strip splits, adds, moves and removes.
  const sequenceEditing = useSequenceEditing({
    sequence: props.sequence,
    context,
    values,
    setValues,
    playheadRef,
    seek,
    status: setStatus,
  });

  // Framing, identity, subtitle, audio and intro: their panels, the output monitor, key M.
  const editTools = useEditTools({
    context,
    values,
    change: (patch) => setValues((v) => ({ ...v, ...patch })),
    clip: {
      metadataPath: text(props.clip.job_metadata_path) || text(props.clip.metadata_path),
      clipIndex: Math.max(1, Math.round(Number(props.clip.clip) || 1)),
      renderOutputDir: text(props.clip.job_output_dir) || props.renderOutputDir,
      jobLabel: text(props.clip.job_label),
      text: text(props.clip.text),
    },
    playhead,
    playing,
    seek,
    play: () => play(),
    pause: () => pause(),
    status: setStatus,
    videoRef,
    videoSize,
    samples: data.samples,
    framingTrack: data.framingTrack,
    volume: view.volume,
    muted: view.muted,
    output: { overlay: frames.drawStreamMap, topLayer: frames.drawFrames, press: frames.pressOutput },
  });

  // While playing the playhead follows the video, looping or stopping at the trim end.
  useEffect(() => {
    if (!playing) return;
    let frame = 0;
    const follow = () => {
      const video = videoRef.current;
      if (!video) return;
      const t = video.currentTime;
      const v = valuesRef.current;
      if (t >= v.end) {
        if (view.loop) seek(v.start);
        else if (view.rangeOnly) {
          video.pause();
          setPlaying(false);
          setPlayhead(t);
          return;
        } else setPlayhead(t);
      } else if (t < v.start && view.rangeOnly) seek(v.start);
      else setPlayhead(t);
      if (video.paused || video.ended) {
        setPlaying(false);
        return;
      }
      frame = requestAnimationFrame(follow);
    };
    frame = requestAnimationFrame(follow);
    return () => cancelAnimationFrame(frame);
  }, [playing, view.loop, view.rangeOnly, seek]);

  // Rate and volume reach the video.
  useEffect(() => {
    const video = videoRef.current;
    if (!video) return;
    video.playbackRate = view.rate;
    video.volume = view.volume;
    video.muted = view.muted;
  }, [view.rate, view.volume, view.muted, videoSize]);

  // Party mode sends either the edited candidate or (from "Buang kandidat") its discard; a retry
  // sends the same kind again.
  const partyKind = useRef<PartySubmission["kind"]>("party_render");

  // "Render Ulang": the edit as re-render arguments, handed to the main window.
  const target = {
    metadataPath: text(props.clip.job_metadata_path) || text(props.clip.metadata_path),
    clipIndex: Math.max(1, Math.round(Number(props.clip.clip) || 1)),
    outputDir: text(props.clip.job_output_dir),
    renderOutputDir: props.renderOutputDir,
  };
  const submission = useRenderSubmission({
    ready: true,
    blockers: {
      mode,
      contextFailed: false,
      context,
      metadataPath: target.metadataPath,
      start: values.start,
      end: values.end,
      subtitleOverride: values.subtitleOverride,
      intro: values.intro,
      busyReason: props.busyReason,
    },
    get label() {
      if (!party) return undefined;
      return partyKind.current === "party_discard" ? "Buang Kandidat Party Sync" : "Render Party Sync";
    },
    send: async () => {
      if (party) {
        if (!props.onSubmitParty) throw new Error("no listener for the submission");
        const kind = partyKind.current;
        await props.onSubmitParty(kind === "party_discard" ? partyDiscardSubmission(party.opened) : partyRenderSubmission(party.edit));
        return;
      }
      if (seqState) {
        if (!props.onSubmitSequence) throw new Error("no listener for the submission");
        await props.onSubmitSequence(sequenceSubmission(seqState.mapping, valuesRef.current));
        return;
      }
      if (!props.onSubmit) throw new Error("no listener for the submission");
      await props.onSubmit(clipRenderArgs(context, valuesRef.current, target, { keepPrevious }));
    },
    sent: (first) => {
      const v = valuesRef.current;
      if (party) {
        removeStored(partyEditDraftKey(party.opened.candidate_id));
        return;
      }
      if (seqState) {
        // The compilation is made again as a new result: its draft has served.
        removeDraft(clipKey);
        return;
      }
      if (first) {
        const boundary = Number(props.clip.boundary_confidence);
        const clip = {
          jobId: text(props.clip.job_id),
          jobLabel: text(props.clip.job_label),
          clipIndex: target.clipIndex,
          metadataPath: target.metadataPath,
          sourceType: text(props.clip.source_type),
          ...(props.clip.boundary_confidence !== undefined && Number.isFinite(boundary) ? { boundaryConfidence: boundary } : {}),
        };
        for (const record of submissionCorrections(clip, context, v, context.subtitles_enabled)) recordCorrection(record);
      }
      // The draft stays until the main window has rendered this edit (it removes it then).
      writeDraft(clipKey, v);
    },
    close: () => props.onClose(),
  });

  const submitPartyRender = () => {
    partyKind.current = "party_render";
    return submission.submit();
  };
  const renderSubmission = party ? { ...submission, submit: submitPartyRender } : submission;

  // Party mode: camera tiles, segment strip, its two tools and the layout preview.
  const partyMode = usePartyMode({
    party,
    context,
    cutView,
    videoRef,
    playhead,
    playheadRef,
    playing,
    seek,
    status: setStatus,
    discard: () => {
      partyKind.current = "party_discard";
      void submission.submit();
    },
  });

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

  const requestClose = () => {
    if (timelineRef.current?.closeMenu()) return;
    if (view.shortcutsShown) {
      setView((s) => ({ ...s, shortcutsShown: false }));
      return;
    }
    if (frames.cancelDrawing()) return;
    if (closeAsked) {
      setCloseAsked(false);
      return;
    }
    if (!dirty) props.onClose();
    else {
      pause();
      setCloseAsked(true);
    }
  };

  const toggleCut = () => {
    if (cutView) {
      setCutView(null);
      return;
    }
    const v = valuesRef.current;
    if (v.end - v.start < 0.1) return;
    setCutView({ from: v.start, to: v.end });
    setView((s) => ({ ...s, rangeOnly: true }));
    seek(v.start);
    setStatus("Timeline menampilkan potongan klip");
  };

  const selectTool = (tool: ToolId) => {
    const reason = UNAVAILABLE_TOOLS[tool];
    if (reason) {
      setStatus(reason);
      return;
    }
    setView((s) => ({ ...s, tool, inspectorOpen: true }));
  };

  const act = (action: KeyAction) => {
    switch (action.kind) {
      case "close":
        return requestClose();
      case "undo":
        return applySnapshot(-1);
      case "redo":
        return applySnapshot(1);
      case "save-draft":
        return saveDraftNow();
      case "render":
        if (submission.blockers.length > 0) return setStatus(BLOCKED_STATUS);
        return void renderSubmission.submit();
      case "tool":
        return selectTool(action.tool);
      case "play-pause":
        return playPause();
      case "pause":
        return pause();
      case "nudge":
        return nudge(action.seconds);
      case "frame":
        return nudge(action.direction * (action.second ? 1 : frameStep(fps)));
      case "edit-point": {
        const points = editPoints(valuesRef.current, data.samples);
        const t = action.direction > 0 ? nextEditPoint(points, playheadRef.current) : previousEditPoint(points, playheadRef.current);
        if (t !== null) seek(t);
        return;
      }
      case "set-edge":
        return setPosition(playheadRef.current, action.edge);
      case "go-edge":
        return seek(action.edge === "start" ? valuesRef.current.start : valuesRef.current.end);
      case "crop-keyframe":
        return editTools.addCropKeyframe();
      case "cut-view":
        return toggleCut();
      case "zoom":
        return timelineRef.current?.zoomBy(action.factor);
      case "zoom-whole":
        return timelineRef.current?.zoomWhole();
      case "shortcuts":
        return setView((s) => ({ ...s, shortcutsShown: !s.shortcutsShown }));
    }
  };
  const actRef = useRef(act);
  actRef.current = act;
  const modeRef = useRef(mode);
  modeRef.current = mode;

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const action = keyAction(
        {
          key: event.key,
          ctrlKey: event.ctrlKey,
          metaKey: event.metaKey,
          altKey: event.altKey,
          shiftKey: event.shiftKey,
          defaultPrevented: event.defaultPrevented,
          typing: isTypingTarget(event.target),
        },
        modeRef.current,
        true,
      );
      if (!action) return;
      event.preventDefault();
      actRef.current(action);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  const tools = toolsOf(mode);
  const selected = TOOLS.find((tool) => tool.id === view.tool)!;
  const busy = props.busyReason || READY_STATUS;
  const set = (patch: Partial<ViewChoices>) => setView((s) => ({ ...s, ...patch }));

  return (
    <>
      <header className="ew-header">
        <span className="ew-badge">{party ? "Party Sync" : seqState ? "Highlight" : "Video"}</span>
        <div className="ew-identity">
          <p className="ew-label">
            Edit Workspace · Output {context.output_size[0]}×{context.output_size[1]}
          </p>
          <h1>{props.title}</h1>
        </div>
        <span className="ew-chip" title="Durasi hasil">
          Durasi <strong data-testid="trim-length">{formatTimecode(values.end - values.start)}</strong>
        </span>
        <span className={dirty ? "ew-dirty ew-is-dirty" : "ew-dirty"} data-testid="dirty">
          {dirty ? DIRTY_TEXT : CLEAN_TEXT}
        </span>
        <div role="group" aria-label="Riwayat edit" className="ew-history">
          <button type="button" aria-label="Undo perubahan trim" title="Undo (Ctrl/Cmd+Z)" disabled={!canUndo(history)} onClick={() => applySnapshot(-1)}>
            <Icon name="undo" />
          </button>
          <button type="button" aria-label="Redo perubahan trim" title="Redo (Ctrl/Cmd+Shift+Z)" disabled={!canRedo(history)} onClick={() => applySnapshot(1)}>
            <Icon name="redo" />
          </button>
        </div>
        <p className="ew-status" role="status" data-testid="status">
          {status ?? busy}
        </p>
        <RenderButton submission={renderSubmission} />
        <button type="button" className="ew-close" aria-label="Tutup Edit Workspace" title="Tutup (Esc)" onClick={requestClose}>
          <Icon name="close" />
        </button>
      </header>
      <RenderNotices
        submission={submission}
        onCloseWithDraft={() => {
          keepDraft();
          props.onClose();
        }}
      />
      <div className={view.inspectorOpen ? "ew-body" : "ew-body ew-inspector-closed"}>
        <nav role="tablist" aria-label="Alat editor" aria-orientation="vertical" className="ew-rail">
          {tools.map((tool) => {
            const reason = UNAVAILABLE_TOOLS[tool.id];
            return (
              <button
                key={tool.id}
                type="button"
                role="tab"
                aria-selected={view.tool === tool.id}
                disabled={!!reason}
                title={reason ?? tool.hint}
                className={view.tool === tool.id ? "ew-on" : ""}
                onClick={() => selectTool(tool.id)}
              >
                <Icon name={tool.icon} size={18} />
                <span>{tool.label}</span>
                {reason && <small className="ew-rail-reason">{reason}</small>}
              </button>
            );
          })}
        </nav>
        <main className="ew-stage">
          <div className="ew-monitors">
            <figure className="ew-monitor">
              <figcaption>{videoSize ? `Sumber ${aspectName(videoSize[0], videoSize[1])} + analisis` : "Sumber + analisis"}</figcaption>
              <video
                ref={videoRef}
                data-testid="source-video"
                src={localFileAddress(context.source_path)}
                preload="metadata"
                poster={text(props.clip.thumbnail_path) ? localFileAddress(text(props.clip.thumbnail_path)) : undefined}
                onLoadedMetadata={(event) => {
                  const video = event.currentTarget;
                  setVideoSize([video.videoWidth, video.videoHeight]);
                  video.currentTime = valuesRef.current.start;
                }}
                onLoadedData={() => {
                  setVideoData(true);
                  data.sourceHasData();
                }}
                onPause={() => setPlaying(false)}
              />
              {editTools.sourceOverlay}
              {frames.sourceOverlay}
            </figure>
            <figure className="ew-monitor ew-output">
              <figcaption>
                Preview output {context.output_size[0]}x{context.output_size[1]}
              </figcaption>
              {partyMode.preview ?? editTools.outputMonitor}
              {!party && <p className="ew-output-status">{editTools.outputStatus}</p>}
            </figure>
          </div>
          {partyMode.cameraRow}
          <Transport
            playing={playing}
            loop={view.loop}
            rangeOnly={view.rangeOnly}
            rate={view.rate}
            muted={view.muted}
            volume={view.volume}
            shortcutsShown={view.shortcutsShown}
            timecode={transportTimecode(playhead, duration, cutView)}
            onLoop={() => set({ loop: !view.loop })}
            onRangeOnly={() => set({ rangeOnly: !view.rangeOnly })}
            onToStart={() => seek(values.start)}
            onFrame={(direction) => nudge(direction * frameStep(fps))}
            onPlayPause={playPause}
            onToEnd={() => seek(values.end)}
            onStop={stop}
            onRate={(rate) => set({ rate })}
            onMute={() => set({ muted: !view.muted })}
            onVolume={(volume) => set({ volume })}
            onShortcuts={() => set({ shortcutsShown: !view.shortcutsShown })}
          />
          <Timeline
            ref={timelineRef}
            context={context}
            start={values.start}
            end={values.end}
            playhead={playhead}
            playing={playing}
            samples={data.samples}
            corrections={values.automationCorrections}
            cropKeyframes={values.cropKeyframes}
            showKeyframeTicks={view.snap === "keyframe" && context.keyframes.length > 0}
            cutView={cutView}
            assetsLoading={data.assetsLoading}
            videoHasData={videoData}
            onSeek={(t) => setPosition(t, "playhead")}
            onEdge={(edge, t) => setPosition(t, edge)}
            onEdgeFocus={(target) => set({ target })}
            onEdgeStep={(edge, seconds) => setPosition(valuesRef.current[edge] + seconds, edge)}
            onToggleCut={toggleCut}
            onAddCropKeyframe={() => editTools.addCropKeyframe()}
            onMoveCropKeyframe={(id, t) => {
              const time = snapTime(t, snapInput).time;
              setValues((v) => ({ ...v, cropKeyframes: moveKeyframe(v.cropKeyframes, id, time, duration) }));
              seek(time);
            }}
            onRetryAssets={data.retryAssets}
            toolTracks={(timelineView) => (
              <>
                <ToolTracks values={values} view={timelineView} onSelect={selectTool} />
                {frames.timelineTracks(timelineView)}
              </>
            )}
          />
          {sequenceEditing.strip}
          {partyMode.strip}
        </main>
        <aside className="ew-inspector" aria-label="Rincian">
          <button type="button" className="ew-inspector-handle" aria-expanded={view.inspectorOpen} onClick={() => set({ inspectorOpen: !view.inspectorOpen })}>
            {view.inspectorOpen ? "Sembunyikan Rincian" : "Rincian"}
          </button>
          {view.inspectorOpen && (
            <>
              <div role="tablist" aria-label="Alat" className="ew-tabs">
                {tools.map((tool) => (
                  <button
                    key={tool.id}
                    type="button"
                    role="tab"
                    aria-selected={view.tool === tool.id}
                    disabled={!!UNAVAILABLE_TOOLS[tool.id]}
                    title={UNAVAILABLE_TOOLS[tool.id] ?? tool.hint}
                    onClick={() => selectTool(tool.id)}
                  >
                    {tool.label}
                  </button>
                ))}
              </div>
              <div className="ew-tool-head">
                <h2>{selected.title}</h2>
                <p>{selected.hint}</p>
              </div>
              {view.tool === "trim" && (
                <TrimTool
                  context={context}
                  start={values.start}
                  end={values.end}
                  target={view.target}
                  snap={view.snap}
                  assetsLoading={data.assetsLoading}
                  onEdge={(edge, t) => setPosition(t, edge)}
                  onRange={(start, end) => setValues((v) => ({ ...v, start, end }))}
                  onTarget={(target) => set({ target })}
                  onStep={(seconds) =>
                    setPosition((view.target === "playhead" ? playheadRef.current : valuesRef.current[view.target]) + seconds, view.target)
                  }
                  onSetAtPlayhead={(edge) => setPosition(playheadRef.current, edge)}
                  onSnap={(snap) => set({ snap })}
                />
              )}
              {view.tool === "framing" && frames.streamMapSection}
              {isEditTool(view.tool) && editTools.panel(view.tool)}
              {view.tool === "frames" && frames.panel}
              {partyMode.panel(view.tool)}
              {view.tool === "versions" && (
                <VersionsTool
                  versions={context.version_history}
                  keepPrevious={keepPrevious}
                  onKeepPrevious={setKeepPrevious}
                  onRestore={props.onRestoreVersion}
                />
              )}
            </>
          )}
        </aside>
      </div>
      {view.shortcutsShown && (
        <aside className="ew-shortcuts" role="note" aria-label="Pintasan keyboard">
          <h2>Pintasan keyboard</h2>
          <dl>
            {SHORTCUTS.map(([keys, what]) => (
              <div key={keys}>
                <dt>{keys}</dt>
                <dd>{what}</dd>
              </div>
            ))}
          </dl>
        </aside>
      )}
      {closeAsked && (
        <div className="ew-dialog-backdrop">
          <div role="alertdialog" aria-modal="true" aria-labelledby="ew-close-title" className="ew-dialog">
            <h2 id="ew-close-title">Ada perubahan edit yang belum dirender.</h2>
            <div className="ew-dialog-actions">
              <button
                type="button"
                className="ew-danger"
                onClick={() => {
                  dropDraft();
                  props.onClose();
                }}
              >
                Buang perubahan
              </button>
              <button type="button" className="ew-quiet" autoFocus onClick={() => setCloseAsked(false)}>
                Tetap edit
              </button>
              <button
                type="button"
                className="ew-primary"
                onClick={() => {
                  keepDraft();
                  props.onClose();
                }}
              >
                Simpan draft
              </button>
            </div>
          </div>
        </div>
      )}
    </>
  );
}
