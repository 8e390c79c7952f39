// The extra frames and the stream map as the workspace uses them: their panels, what they draw
// over the source monitor (frame boxes, the box being drawn, the stream map's camera box), what
// they draw on the output preview (the stream-map composition, the visible frames) and how a
// press there moves or resizes a frame, and their timeline tracks (frames, donations).
import { useEffect, useRef, useState, type RefObject } from "react";
import { drawLayoutMapPreview, normalizeDrawnBox, type Box, type LayoutMap } from "../../common/layoutMap";
import { percentOf, type View } from "../edit/timeline";
import { formatTimecode } from "../edit/timecode";
import { AtPlayhead, type PlayheadStore } from "../edit/playheadStore";
import type { EditValues, ExtraFrame } from "../edit/types";
import { containBox } from "../tools/identity/SourceOverlay";
import {
  dragFrame,
  FRAME_ADDED,
  FRAME_REDRAWN,
  framePlacement,
  frameVisibleAt,
  handleSide,
  MAX_FRAMES,
  newFrame,
  pressedFrame,
  TOO_SMALL,
} from "./extraFrames";
import { FramesPanel, type Drawing } from "./FramesPanel";
import { StreamMapSection } from "./StreamMapSection";
import { donations, movedCameraBox, shiftedDonation, withCameraBox, withDonations } from "./streamMapEdit";
import "./frames.css";

export interface FramesToolInput {
  values: EditValues;
  change(patch: Partial<EditValues>): void;
  tool: string;
  /** The playhead: read when a button needs it; the panels follow it. */
  playhead: PlayheadStore;
  duration: number;
  videoRef: RefObject<HTMLVideoElement>;
  videoSize: [number, number] | null;
  outputSize: [number, number];
  seek(t: number): void;
  status(message: string): void;
  selectTool(tool: "frames" | "framing"): void;
}

type Shown = { left: number; top: number; width: number; height: number };

/** Keeps a drag's moves on the pressed element; a pointer the web view no longer knows is ignored. */
function capture(event: React.PointerEvent) {
  try {
    (event.currentTarget as Element).setPointerCapture?.(event.pointerId);
  } catch {
    // The drag still works while the pointer stays over the element.
  }
}

/** A drag on the output canvas, started by a press on a frame. */
export interface OutputDrag {
  move(dx: number, dy: number, commit: boolean): void;
}

export function useFramesTool(input: FramesToolInput) {
  const { values, playhead } = input;
  const frames = values.overlays;
  const map = values.layoutMap;
  const [selected, setSelected] = useState<string | null>(null);
  const [drawing, setDrawing] = useState<Drawing>(null);
  const [drawingCamera, setDrawingCamera] = useState(false);
  const [selectedDonation, setSelectedDonation] = useState<number | null>(null);
  const latest = useRef(input);
  latest.current = input;

  // Where the video shows inside the source monitor (contain-fitted), measured again whenever the
  // video's picture or box changes: its metadata may come after the size the workspace last
  // reported, and the monitor changes size with the panels beside it, not only with the window.
  const [shown, setShown] = useState<Shown | null>(null);
  useEffect(() => {
    const video = input.videoRef.current;
    const measure = () => {
      if (!video || !video.videoWidth) return setShown(null);
      const fit = containBox(video.clientWidth, video.clientHeight, video.videoWidth, video.videoHeight);
      setShown({ left: video.offsetLeft + fit.left, top: video.offsetTop + fit.top, width: fit.width, height: fit.height });
    };
    measure();
    window.addEventListener("resize", measure);
    video?.addEventListener("loadedmetadata", measure);
    video?.addEventListener("resize", measure);
    const resized = video && typeof ResizeObserver !== "undefined" ? new ResizeObserver(measure) : null;
    if (video) resized?.observe(video);
    return () => {
      window.removeEventListener("resize", measure);
      video?.removeEventListener("loadedmetadata", measure);
      video?.removeEventListener("resize", measure);
      resized?.disconnect();
    };
  }, [input.videoRef, input.videoSize]);

  const setFrames = (overlays: ExtraFrame[]) => input.change({ overlays });
  const setMap = (next: LayoutMap) => input.change({ layoutMap: next });

  /** Escape: ends drawing a frame; true when it did. */
  const cancelDrawing = () => {
    if (!drawing && !drawingCamera) return false;
    setDrawing(null);
    setDrawingCamera(false);
    return true;
  };

  const finishFrameBox = (box: Box | null) => {
    const current = latest.current;
    const list = current.values.overlays;
    if (!box) current.status(TOO_SMALL);
    else if (drawing?.kind === "redraw") {
      current.change({ overlays: list.map((f) => (f.id === drawing.id ? { ...f, source_box: box } : f)) });
      current.status(FRAME_REDRAWN);
    } else if (list.length < MAX_FRAMES) {
      const frame = newFrame(list, box, { start: current.values.start, end: current.values.end });
      current.change({ overlays: [...list, frame] });
      setSelected(frame.id);
      current.status(FRAME_ADDED);
    }
    setDrawing(null);
  };

  // ---- over the source monitor ----
  const press = useRef<{ x: number; y: number; box?: Box; resize?: boolean } | null>(null);
  const [rubber, setRubber] = useState<Box | null>(null);
  // A pointer position as fractions of the shown picture (the video contain-fitted in its element).
  const fraction = (event: React.PointerEvent, area: Shown) => {
    const video = latest.current.videoRef.current;
    if (!video || !video.videoWidth) return [(event.clientX - area.left) / area.width, (event.clientY - area.top) / area.height] as const;
    const box = video.getBoundingClientRect();
    const fit = containBox(box.width, box.height, video.videoWidth, video.videoHeight);
    return [(event.clientX - box.left - fit.left) / fit.width, (event.clientY - box.top - fit.top) / fit.height] as const;
  };
  const showFrames = input.tool === "frames" || drawing !== null;
  const showCamera = input.tool === "framing" && !!map?.streamer;
  const sourceOverlay = (() => {
    if (!shown || (!showFrames && !showCamera && !drawingCamera)) return null;
    const at = (box: readonly number[]) => ({
      left: shown.left + box[0]! * shown.width,
      top: shown.top + box[1]! * shown.height,
      width: box[2]! * shown.width,
      height: box[3]! * shown.height,
    });
    const drawingAny = drawing !== null || drawingCamera;
    return (
      <div
        className={drawingAny ? "ew-frames-layer ew-drawing" : "ew-frames-layer"}
        data-testid="frames-source-layer"
        onPointerDown={(event) => {
          if (!drawingAny || event.button !== 0) return;
          const [x, y] = fraction(event, shown);
          press.current = { x, y };
          capture(event);
        }}
        onPointerMove={(event) => {
          const start = press.current;
          if (!start || !drawingAny) return;
          const [x, y] = fraction(event, shown);
          const box = normalizeDrawnBox(start.x, start.y, x, y);
          setRubber(box ?? [Math.min(start.x, x), Math.min(start.y, y), Math.abs(x - start.x), Math.abs(y - start.y)]);
          // The camera box follows every move while drawing it.
          if (drawingCamera && box) setMap(withCameraBox(latest.current.values.layoutMap, box));
        }}
        onPointerUp={(event) => {
          const start = press.current;
          press.current = null;
          setRubber(null);
          if (!start) return;
          const [x, y] = fraction(event, shown);
          const box = normalizeDrawnBox(start.x, start.y, x, y);
          if (drawingCamera) {
            if (box) setMap(withCameraBox(latest.current.values.layoutMap, box));
            setDrawingCamera(false);
          } else finishFrameBox(box);
        }}
      >
        {showFrames &&
          frames.map((frame, i) => (
            <div
              key={frame.id}
              className={frame.id === selected ? "ew-frame-box ew-selected" : "ew-frame-box"}
              style={at(frame.source_box)}
            >
              <span>Frame {i + 1}</span>
            </div>
          ))}
        {showCamera && map?.streamer && !drawingCamera && (
          <div
            className="ew-camera-box"
            style={at(map.streamer.box)}
            onPointerDown={(event) => {
              if (event.button !== 0) return;
              event.stopPropagation();
              press.current = {
                x: event.clientX,
                y: event.clientY,
                box: map.streamer!.box,
                resize: (event.target as HTMLElement).dataset.handle === "1",
              };
              capture(event);
            }}
            onPointerMove={(event) => {
              const start = press.current;
              if (!start?.box) return;
              const moved = movedCameraBox(
                start.box,
                (event.clientX - start.x) / shown.width,
                (event.clientY - start.y) / shown.height,
                !!start.resize,
              );
              setMap(withCameraBox(latest.current.values.layoutMap, moved));
            }}
            onPointerUp={(event) => {
              event.stopPropagation();
              press.current = null;
            }}
          >
            <span>Kamera utama</span>
            <button type="button" className="ew-camera-handle" data-handle="1" aria-label="Ubah ukuran kamera Peta Stream" />
          </div>
        )}
        {rubber && <div className="ew-frame-box ew-rubber" style={at(rubber)} />}
        {drawing && <p className="ew-drawing-hint">Seret kotak di atas area yang ingin ditampilkan · Esc batal</p>}
      </div>
    );
  })();

  // ---- on the output preview ----
  /** The stream-map composition over the frame; true when drawn (the caption goes on top again). */
  const drawStreamMap = (ctx: CanvasRenderingContext2D, _w: number, _h: number): boolean => {
    const current = latest.current;
    const video = current.videoRef.current;
    const layout = current.values.layoutMap;
    if (!video || !layout || layout.mode === "disabled" || layout.mode === "gameplay_only") return false;
    drawLayoutMapPreview(ctx.canvas, video, layout, { width: current.outputSize[0], height: current.outputSize[1] }, video.currentTime);
    return true;
  };

  /** The visible frames, in list order; the selected one outlined with its handle (frames tool only). */
  const drawFrames = (ctx: CanvasRenderingContext2D, w: number, h: number) => {
    const current = latest.current;
    const video = current.videoRef.current;
    if (!video || !video.videoWidth) return;
    const W = video.videoWidth;
    const H = video.videoHeight;
    const t = Number.isFinite(video.currentTime) ? video.currentTime : current.playhead.get();
    for (const frame of current.values.overlays) {
      if (!frameVisibleAt(frame, t)) continue;
      const p = framePlacement(frame, w, h, W, H);
      if (p.border) {
        ctx.fillStyle = "#fff";
        ctx.fillRect(p.x, p.y, p.width + 2 * p.border, p.height + 2 * p.border);
      }
      const [sx, sy, sw, sh] = frame.source_box;
      ctx.drawImage(video, sx * W, sy * H, sw * W, sh * H, p.x + p.border, p.y + p.border, p.width, p.height);
      if (current.tool === "frames" && frame.id === selectedRef.current) {
        const right = p.x + p.width + 2 * p.border;
        const bottom = p.y + p.height + 2 * p.border;
        ctx.save();
        ctx.strokeStyle = "#d9ff57";
        ctx.lineWidth = Math.max(2, w / 300);
        ctx.setLineDash([8, 6]);
        ctx.strokeRect(p.x, p.y, right - p.x, bottom - p.y);
        ctx.restore();
        const side = handleSide(w);
        ctx.fillStyle = "#d9ff57";
        ctx.fillRect(right - side, bottom - side, side, side);
      }
    }
  };
  const selectedRef = useRef(selected);
  selectedRef.current = selected;

  /** A press on the output canvas (canvas pixels): the frames tool takes it when it hits a frame. */
  const pressOutput = (px: number, py: number, w: number, h: number, displayWidth: number, displayHeight: number): OutputDrag | null => {
    const current = latest.current;
    const video = current.videoRef.current;
    if (current.tool !== "frames" || !video || !video.videoWidth) return null;
    const t = Number.isFinite(video.currentTime) ? video.currentTime : current.playhead.get();
    const hit = pressedFrame(current.values.overlays, t, px, py, w, h, video.videoWidth, video.videoHeight);
    if (!hit) return null;
    const frame = current.values.overlays[hit.index]!;
    setSelected(frame.id);
    const placement = framePlacement(frame, w, h, video.videoWidth, video.videoHeight);
    return {
      move(dx, dy) {
        const output_box = dragFrame(frame, placement, hit.resize, (dx * w) / displayWidth, (dy * h) / displayHeight, w, h);
        latest.current.change({ overlays: latest.current.values.overlays.map((f) => (f.id === frame.id ? { ...f, output_box } : f)) });
      },
    };
  };

  // ---- timeline ----
  const donationDrag = useRef<{ index: number; x: number; secondsPerPixel: number; start: ReturnType<typeof donations>[number] } | null>(
    null,
  );
  const timelineTracks = (view: View) => {
    const width = (from: number, to: number, min: number) => `${Math.max(min, percentOf(to, view) - percentOf(from, view))}%`;
    const events = donations(map);
    return (
      <>
        {map && events.length > 0 && (
          <div className="ew-donation-track" role="group" aria-label="Track Donasi">
            <span className="ew-track-label">Donasi</span>
            {events.map((event, i) => (
              <button
                key={i}
                type="button"
                className={selectedDonation === i ? "ew-donation-block ew-selected" : "ew-donation-block"}
                title={`${formatTimecode(event.start)}–${formatTimecode(event.end)}; seret untuk menggeser`}
                style={{ left: `${percentOf(event.start, view)}%`, width: width(event.start, event.end, 0.3) }}
                onPointerDown={(e) => {
                  const track = (e.currentTarget.parentElement as HTMLElement).getBoundingClientRect();
                  donationDrag.current = { index: i, x: e.clientX, secondsPerPixel: view.length / Math.max(1, track.width), start: event };
                  capture(e);
                }}
                onPointerMove={(e) => {
                  const drag = donationDrag.current;
                  if (!drag || e.clientX === drag.x) return;
                  const current = latest.current;
                  const list = donations(current.values.layoutMap);
                  const moved = shiftedDonation(drag.start, (e.clientX - drag.x) * drag.secondsPerPixel, current.duration);
                  current.change({
                    layoutMap: withDonations(
                      current.values.layoutMap,
                      list.map((d, j) => (j === drag.index ? moved : d)),
                    ),
                  });
                }}
                onPointerUp={() => (donationDrag.current = null)}
                onClick={() => {
                  setSelectedDonation(i);
                  latest.current.selectTool("framing");
                  latest.current.seek(donations(latest.current.values.layoutMap)[i]?.start ?? event.start);
                }}
              >
                Donasi {i + 1}
              </button>
            ))}
          </div>
        )}
        {frames.length > 0 && (
          <div className="ew-frames-track">
            {frames.map((frame, i) => (
              <button
                key={frame.id}
                type="button"
                className={frame.id === selected ? "ew-frame-block ew-selected" : "ew-frame-block"}
                title={`Frame ${i + 1}: ${formatTimecode(frame.start)}–${formatTimecode(frame.end)}`}
                style={{ left: `${percentOf(frame.start, view)}%`, width: width(frame.start, frame.end, 0.5) }}
                onClick={() => {
                  setSelected(frame.id);
                  latest.current.selectTool("frames");
                }}
              >
                Frame {i + 1}
              </button>
            ))}
          </div>
        )}
      </>
    );
  };

  const panel = (
    <AtPlayhead store={playhead}>
      {(t) => (
        <FramesPanel
          frames={frames}
          selected={selected}
          drawing={drawing}
          playhead={t}
          trim={{ start: values.start, end: values.end }}
          onFrames={setFrames}
          onSelect={setSelected}
          onDrawing={(next) => {
            setDrawingCamera(false);
            setDrawing(next);
          }}
        />
      )}
    </AtPlayhead>
  );
  const streamMapSection = (
    <AtPlayhead store={playhead}>
      {(t) => (
        <StreamMapSection
          map={map}
          playhead={t}
          duration={input.duration}
          drawingCamera={drawingCamera}
          selectedDonation={selectedDonation}
          onMap={setMap}
          onDrawingCamera={(on) => {
            setDrawing(null);
            setDrawingCamera(on);
          }}
          onSelectDonation={setSelectedDonation}
        />
      )}
    </AtPlayhead>
  );

  return { panel, streamMapSection, sourceOverlay, drawStreamMap, drawFrames, pressOutput, timelineTracks, cancelDrawing };
}
