// The output monitor's canvas: the clip as it will be rendered (the framing track's panels with
// the user framing, or the crop of the framing in effect), the caption of the moment on top, and
// dragging to move the framing. It draws straight from the playing video element, on every
// animation frame while the video plays and whenever an input changes.
import { useEffect, useRef } from "react";
import type { EditContext } from "../../edit/types";
import type { AnalysisSample, Cue, FramingFrame, SubtitleMode, ToolEditPatch } from "../editTypes";
import { drawCaption, loadCaptionFonts } from "../subtitle/captionRenderer";
import { cueAt } from "../subtitle/cues";
import { applyUserFraming, cropRect, interpolateKeyframes, primaryPanel } from "./framingMath";
import { applyFraming, canvasDragFraming, framingNow, type FramingEnv, type FramingSession } from "./framingSession";
import { drawPanels, drawWithoutPanels, previewCanvasSize, ScratchCanvases } from "./outputPreview";

export interface OutputPreviewProps {
  video: HTMLVideoElement | null;
  context: EditContext;
  frame: FramingFrame | null;
  /** The analysis sample at the playhead with the corrections applied. */
  sample: AnalysisSample | null;
  session: FramingSession;
  env: FramingEnv;
  cues: readonly Cue[];
  mode: SubtitleMode;
  playing: boolean;
  /** Dragging is off in party mode and while the frames tool takes the press. */
  dragEnabled: boolean;
  onFraming(session: FramingSession, patch: ToolEditPatch): void;
  /** Draws over the frame (the stream map), before the caption is drawn again. */
  overlay?(ctx: CanvasRenderingContext2D, width: number, height: number): boolean;
  /** Draws over everything else (the extra frames). */
  topLayer?(ctx: CanvasRenderingContext2D, width: number, height: number): void;
  /**
   * A press at canvas pixels (x, y) of a width×height canvas shown at displayWidth×displayHeight:
   * a drag that takes the press (moving an extra frame), or null to let the framing drag have it.
   */
  press?(x: number, y: number, width: number, height: number, displayWidth: number, displayHeight: number): OutputPress | null;
}

export interface OutputPress {
  move(dx: number, dy: number, commit: boolean): void;
}

export function OutputPreview(props: OutputPreviewProps) {
  const canvas = useRef<HTMLCanvasElement | null>(null);
  const scratch = useRef(new ScratchCanvases());
  const latest = useRef(props);
  latest.current = props;

  const draw = () => {
    const p = latest.current;
    const element = canvas.current;
    // Nothing to show before the source video knows its size.
    if (!element || !p.video || p.video.readyState < 1) return;
    const [cw, ch] = previewCanvasSize(p.context.output_size);
    if (element.width !== cw) element.width = cw;
    if (element.height !== ch) element.height = ch;
    const ctx = element.getContext("2d");
    if (!ctx) return;
    ctx.fillStyle = "#000";
    ctx.fillRect(0, 0, cw, ch);
    const video = p.video;
    const time = video && Number.isFinite(video.currentTime) ? video.currentTime : p.env.playhead;
    const cue = cueAt(p.cues, time);
    const caption = () => drawCaption(ctx, cw, ch, cue, { mode: p.mode, time });
    if (video && video.readyState >= 2 && video.videoWidth > 0) {
      const W = video.videoWidth;
      const H = video.videoHeight;
      const input = { ctx, source: video, W, H, output: p.context.output_size, canvas: [cw, ch] as const, scratch: scratch.current };
      const ops = p.frame?.ops ?? [];
      if (ops.length) {
        const user = {
          manual: p.session.manual,
          keyframe: interpolateKeyframes(p.env.cropKeyframes, p.env.playhead),
          zoom: p.env.cropZoom,
          panX: p.env.cropPanX,
          panY: p.env.cropPanY,
        };
        drawPanels(input, applyUserFraming(p.frame!, user, W, H));
      } else {
        const layout = p.sample?.layout_override ?? (p.context.analysis_layout?.layout as string | undefined) ?? "";
        drawWithoutPanels(input, layout, p.sample?.faces ?? [], framingNow(p.session, p.env));
      }
    }
    caption();
    if (p.overlay?.(ctx, cw, ch)) caption();
    p.topLayer?.(ctx, cw, ch);
  };

  // Every input change redraws; playback redraws on each animation frame. While the video seeks
  // (a playhead move) its frame is still the old one: its "seeked" draws the new frame instead.
  useEffect(() => {
    if (!latest.current.video?.seeking) draw();
  });
  useEffect(() => {
    if (!props.playing) return;
    let handle = requestAnimationFrame(function tick() {
      draw();
      handle = requestAnimationFrame(tick);
    });
    return () => cancelAnimationFrame(handle);
  }, [props.playing]);
  useEffect(() => {
    const video = props.video;
    if (!video) return;
    const events = ["loadeddata", "loadedmetadata", "seeked", "resize"];
    events.forEach((name) => video.addEventListener(name, draw));
    window.addEventListener("resize", draw);
    return () => {
      events.forEach((name) => video.removeEventListener(name, draw));
      window.removeEventListener("resize", draw);
    };
  }, [props.video]);

  // A canvas draws with whatever face is loaded; the caption's faces are loaded first (the web
  // view may not start loading a web font for a canvas at all), then drawn again.
  const fontsKey = [
    ...new Set(props.cues.flatMap((cue) => [`${cue.font ?? ""}:${cue.bold ? 1 : 0}`, ...(cue.words ?? []).map((w) => w.font ?? "")])),
  ].join("|");
  useEffect(() => {
    let alive = true;
    void loadCaptionFonts(latest.current.cues).then(() => alive && draw());
    return () => {
      alive = false;
    };
  }, [fontsKey]);

  const drag = useRef<{ x: number; y: number; start: ReturnType<typeof framingNow>; crop: { width: number; height: number } } | null>(null);
  const taken = useRef<{ x: number; y: number; press: OutputPress } | null>(null);
  const moveTo = (event: React.PointerEvent<HTMLCanvasElement>, commit: boolean) => {
    const p = latest.current;
    if (taken.current) {
      taken.current.press.move(event.clientX - taken.current.x, event.clientY - taken.current.y, commit);
      return;
    }
    const started = drag.current;
    const element = canvas.current;
    if (!started || !element) return;
    const box = element.getBoundingClientRect();
    const framing = canvasDragFraming(
      started.start,
      started.crop,
      event.clientX - started.x,
      event.clientY - started.y,
      [box.width, box.height],
      p.env.videoSize,
    );
    const step = applyFraming(p.session, p.env, framing, commit);
    p.onFraming(step.session, step.patch);
  };

  return (
    <canvas
      ref={canvas}
      className="ew-output-canvas"
      aria-label="Preview real-time hasil crop. Seret untuk menggeser framing."
      onPointerDown={(event) => {
        const p = latest.current;
        if (event.button !== 0) return;
        const element = canvas.current;
        if (p.press && element) {
          const box = element.getBoundingClientRect();
          const x = ((event.clientX - box.left) * element.width) / Math.max(1, box.width);
          const y = ((event.clientY - box.top) * element.height) / Math.max(1, box.height);
          const press = p.press(x, y, element.width, element.height, box.width, box.height);
          if (press) {
            taken.current = { x: event.clientX, y: event.clientY, press };
            event.currentTarget.setPointerCapture?.(event.pointerId);
            return;
          }
        }
        if (!p.dragEnabled) return;
        const start = framingNow(p.session, p.env);
        const aspect = p.context.output_size[0] / Math.max(1, p.context.output_size[1]);
        const crop = cropRect(p.env.videoSize[0], p.env.videoSize[1], start.center_x, start.center_y, aspect, start.scale);
        drag.current = { x: event.clientX, y: event.clientY, start, crop };
        event.currentTarget.setPointerCapture?.(event.pointerId);
      }}
      onPointerMove={(event) => moveTo(event, false)}
      onPointerUp={(event) => {
        moveTo(event, true);
        drag.current = null;
        taken.current = null;
      }}
      onPointerCancel={() => {
        drag.current = null;
        taken.current = null;
      }}
    />
  );
}

/** The primary panel of a frame, for the framing tool's notices. */
export const primaryOf = (frame: FramingFrame | null) => primaryPanel(frame?.ops);
