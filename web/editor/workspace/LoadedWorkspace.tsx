// The Edit Workspace once its clip is loaded: it owns the edited values, their draft and edit
// history, the playback state and the view choices, and lays out the header, tool rail, the
// source and output monitors, the transport, the timeline and the inspector.
import { useCallback, useMemo } from "react";
import { frameStep, positionFor, snapTime, type PositionTarget } from "../edit/snap";
import { editPoints, nextEditPoint, previousEditPoint } from "../edit/timeline";
import { usePartyMode } from "../party/usePartyMode";
import { BLOCKED_STATUS } from "../render/blockers";
import { RenderNotices } from "../render/RenderControls";
import { isEditTool } from "../tools/EditTools";
import { moveKeyframe } from "../tools/framing/framingMath";
import { ToolTracks } from "../tools/ToolTracks";
import type { KeyAction } from "./keyboard";
import { Timeline } from "./Timeline";
import { Monitors } from "./Monitors";
import { usePlaybackSource } from "./playbackSource";
import { Inspector, ToolRail } from "./ToolNavigation";
import { toolsOf, UNAVAILABLE_TOOLS, type ToolId } from "./tools";
import { Transport, transportTimecode } from "./Transport";
import { TrimTool } from "./TrimTool";
import { usePlaybackControls, usePlaybackFollow } from "./usePlayback";
import { AtPlayhead, usePlayheadTime } from "../edit/playheadStore";
import { useToolHost } from "./useToolHost";
import { useWindowKeys } from "./useWindowKeys";
import { useWorkspaceState } from "./useWorkspaceState";
import { useWorkspaceSubmission } from "./useWorkspaceSubmission";
import { VersionsTool } from "./VersionsTool";
import type { ViewChoices } from "./viewChoices";
import { WorkspaceHeader } from "./WorkspaceHeader";
import { CloseQuestion, ShortcutsPanel } from "./WorkspaceOverlays";
import { clipText as text, type LoadedProps } from "./workspaceProps";

export const READY_STATUS = "Siap merender";

export function LoadedWorkspace(props: LoadedProps) {
  const { data, context, party } = props;
  const seqState = props.sequence.state;
  const {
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
  } = useWorkspaceState(props);
  const duration = context.source_duration;
  const fps = context.source_fps;
  const snapInput = useMemo(
    () => ({ mode: view.snap, fps, duration, keyframes: context.keyframes, keyframesWindow: context.keyframes_window }),
    [view.snap, fps, duration, context.keyframes, context.keyframes_window],
  );

  const playback = usePlaybackSource(videoRef, playheadRef, context.source_path, context.playback_path);
  const { seek, pause, play, playPause, stop, nudge } = usePlaybackControls({
    videoRef,
    switching: playback.switching,
    duration,
    valuesRef,
    playheadRef,
    playing,
    rangeOnly: view.rangeOnly,
    setPlayhead,
    setPlaying,
  });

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

  const { frames, sequenceEditing, editTools } = useToolHost({
    props,
    context,
    values,
    setValues,
    view,
    setView,
    playheadStore,
    playheadRef,
    playing,
    duration,
    seek,
    play,
    pause,
    setStatus,
    videoRef,
    videoSize,
  });

  usePlaybackFollow({
    videoRef,
    switching: playback.switching,
    valuesRef,
    playing,
    rangeOnly: view.rangeOnly,
    setPlayhead,
    setPlaying,
    seek,
    loop: view.loop,
    rate: view.rate,
    volume: view.volume,
    muted: view.muted,
    videoSize,
  });

  // "Render Ulang" and, in party mode, the candidate's render or discard.
  const { submission, renderSubmission, discardParty } = useWorkspaceSubmission({
    props,
    mode,
    context,
    values,
    valuesRef,
    keepPrevious,
    dropDraft,
  });

  // Party mode: camera tiles, segment strip, its two tools and the layout preview. Its segment
  // choice and camera tiles follow the playhead, so there the workspace renders at every move.
  const partyPlayhead = usePlayheadTime(playheadStore, inParty);
  const partyMode = usePartyMode({
    party,
    context,
    cutView,
    videoRef,
    playhead: partyPlayhead,
    playheadRef,
    playing,
    seek,
    status: setStatus,
    discard: discardParty,
  });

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
  useWindowKeys(mode, act);

  const tools = toolsOf(mode);
  const busy = props.busyReason || READY_STATUS;
  const set = (patch: Partial<ViewChoices>) => setView((s) => ({ ...s, ...patch }));

  return (
    <>
      <WorkspaceHeader
        badge={party ? "Party Sync" : seqState ? "Highlight" : "Video"}
        title={props.title}
        context={context}
        length={values.end - values.start}
        dirty={dirty}
        history={history}
        status={status ?? busy}
        renderSubmission={renderSubmission}
        onHistory={applySnapshot}
        onClose={requestClose}
      />
      <RenderNotices
        submission={submission}
        onCloseWithDraft={() => {
          keepDraft();
          props.onClose();
        }}
      />
      <div className={view.inspectorOpen ? "ew-body" : "ew-body ew-inspector-closed"}>
        <ToolRail tools={tools} current={view.tool} onSelect={selectTool} />
        <main className="ew-stage">
          <Monitors
            videoRef={videoRef}
            playback={playback}
            posterPath={text(props.clip.thumbnail_path)}
            videoSize={videoSize}
            outputSize={context.output_size}
            sourceOverlays={
              <>
                {editTools.sourceOverlay}
                {frames.sourceOverlay}
              </>
            }
            output={partyMode.preview ?? editTools.outputMonitor}
            outputStatus={editTools.outputStatus}
            showOutputStatus={!party}
            onLoadedMetadata={(video) => {
              setVideoSize([video.videoWidth, video.videoHeight]);
              video.currentTime = valuesRef.current.start;
            }}
            onLoadedData={() => {
              setVideoData(true);
              data.sourceHasData();
            }}
            onPause={() => setPlaying(false)}
          />
          {partyMode.cameraRow}
          <Transport
            playing={playing}
            loop={view.loop}
            rangeOnly={view.rangeOnly}
            rate={view.rate}
            muted={view.muted}
            volume={view.volume}
            shortcutsShown={view.shortcutsShown}
            timecode={<AtPlayhead store={playheadStore}>{(t) => transportTimecode(t, duration, cutView)}</AtPlayhead>}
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
            playhead={playheadStore}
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
        <Inspector
          tools={tools}
          current={view.tool}
          onSelect={selectTool}
          open={view.inspectorOpen}
          onToggle={() => set({ inspectorOpen: !view.inspectorOpen })}
        >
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
        </Inspector>
      </div>
      {view.shortcutsShown && <ShortcutsPanel />}
      {closeAsked && (
        <CloseQuestion
          onDiscard={() => {
            dropDraft();
            props.onClose();
          }}
          onStay={() => setCloseAsked(false)}
          onKeepDraft={() => {
            keepDraft();
            props.onClose();
          }}
        />
      )}
    </>
  );
}
