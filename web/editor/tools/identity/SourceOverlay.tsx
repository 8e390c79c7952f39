// Over the source monitor: the analysis of the moment (face boxes with their labels, the active
// speaker marked, and the heads-up line) and the crop guide, a box marking the crop of the output
// that can be dragged, zoomed with the wheel or its corner handle, and used as a slider.
import { useRef } from "react";
import type { AnalysisSample, ToolEditPatch } from "../editTypes";
import { cropRect, type Rect } from "../framing/framingMath";
import { applyFraming, framingNow, guideDragFraming, type FramingEnv, type FramingSession } from "../framing/framingSession";
import { headsUpLine } from "./corrections";

export interface SourceOverlayProps {
  /** The corrected sample at the playhead, only when one lies within 3 s. */
  sample: AnalysisSample | null;
  automaticLayout: string | null;
  /** The crop to mark in source pixels: the primary panel's source (clamped) or the framing's crop. */
  crop: Rect | null;
  /** The shown video box inside the monitor (contain-fitted), in CSS pixels. */
  shown: { left: number; top: number; width: number; height: number };
  videoSize: readonly [number, number];
  session: FramingSession;
  env: FramingEnv;
  onFraming(session: FramingSession, patch: ToolEditPatch): void;
}

const isBox = (box: unknown): box is number[] =>
  Array.isArray(box) && box.length === 4 && box.every((v) => typeof v === "number" && Number.isFinite(v));

/** Where a video of this size shows inside a box when contain-fitted. */
export function containBox(boxWidth: number, boxHeight: number, videoWidth: number, videoHeight: number) {
  const scale = Math.min(boxWidth / Math.max(1, videoWidth), boxHeight / Math.max(1, videoHeight));
  const width = videoWidth * scale;
  const height = videoHeight * scale;
  return { left: (boxWidth - width) / 2, top: (boxHeight - height) / 2, width, height };
}

export function SourceOverlay(props: SourceOverlayProps) {
  const { sample, shown, videoSize } = props;
  const drag = useRef<{ x: number; y: number; start: ReturnType<typeof framingNow>; zoom: boolean } | null>(null);
  if (!sample) return null;
  const [W, H] = videoSize;
  const px = (rect: Rect) => ({
    left: shown.left + (rect.x / W) * shown.width,
    top: shown.top + (rect.y / H) * shown.height,
    width: (rect.width / W) * shown.width,
    height: (rect.height / H) * shown.height,
  });
  const apply = (framing: ReturnType<typeof framingNow>, commit: boolean) => {
    const step = applyFraming(props.session, props.env, framing, commit);
    props.onFraming(step.session, step.patch);
  };
  const current = framingNow(props.session, props.env);
  const crop = props.crop ?? cropRect(W, H, current.center_x, current.center_y, props.env.outputAspect, current.scale);
  return (
    <div className="ew-source-overlay" style={{ position: "absolute", inset: 0, pointerEvents: "none" }}>
      {(sample.faces ?? [])
        .filter((face) => isBox(face.box))
        .map((face) => {
          const [x, y, w, h] = face.box as number[];
          const active =
            sample.active_speaker_id !== null &&
            sample.active_speaker_id !== undefined &&
            String(face.id) === String(sample.active_speaker_id);
          return (
            <div
              key={String(face.id)}
              className={active ? "ew-face ew-face-active" : "ew-face"}
              style={{
                position: "absolute",
                left: shown.left + x! * shown.width,
                top: shown.top + y! * shown.height,
                width: w! * shown.width,
                height: h! * shown.height,
              }}
            >
              <span>
                {face.label ?? `Speaker ${face.id}`}
                {active ? " - AKTIF" : ""}
              </span>
            </div>
          );
        })}
      <div
        className="ew-crop-guide"
        role="slider"
        tabIndex={0}
        aria-label="Area crop output"
        aria-valuemin={1}
        aria-valuemax={2}
        aria-valuenow={Number(current.scale.toFixed(2))}
        style={{ position: "absolute", pointerEvents: "auto", cursor: "move", ...px(crop) }}
        onPointerDown={(e) => {
          drag.current = { x: e.clientX, y: e.clientY, start: current, zoom: false };
          e.currentTarget.setPointerCapture?.(e.pointerId);
        }}
        onPointerMove={(e) => {
          const started = drag.current;
          if (!started) return;
          if (started.zoom) apply({ ...started.start, scale: started.start.scale + (started.y - e.clientY) / 180 }, false);
          else apply(guideDragFraming(started.start, e.clientX - started.x, e.clientY - started.y, [shown.width, shown.height]), false);
        }}
        onPointerUp={(e) => {
          const started = drag.current;
          drag.current = null;
          if (!started) return;
          if (started.zoom) apply({ ...started.start, scale: started.start.scale + (started.y - e.clientY) / 180 }, true);
          else apply(guideDragFraming(started.start, e.clientX - started.x, e.clientY - started.y, [shown.width, shown.height]), true);
        }}
        onWheel={(e) => apply({ ...current, scale: current.scale + (e.deltaY < 0 ? 0.05 : -0.05) }, true)}
        onKeyDown={(e) => {
          if (e.key === "ArrowUp" || e.key === "ArrowRight") apply({ ...current, scale: current.scale + 0.05 }, true);
          else if (e.key === "ArrowDown" || e.key === "ArrowLeft") apply({ ...current, scale: current.scale - 0.05 }, true);
        }}
      >
        <span
          className="ew-crop-handle"
          aria-label="Ubah zoom crop"
          onPointerDown={(e) => {
            e.stopPropagation();
            drag.current = { x: e.clientX, y: e.clientY, start: current, zoom: true };
            (e.currentTarget.parentElement as HTMLElement | null)?.setPointerCapture?.(e.pointerId);
          }}
        />
      </div>
      <p className="ew-heads-up">{headsUpLine(sample, props.automaticLayout)}</p>
    </div>
  );
}
