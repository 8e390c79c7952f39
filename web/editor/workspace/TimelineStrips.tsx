// The layers of the timeline's canvas: the ruler, the filmstrip and the page-made thumbnails,
// the markers (speaker regions, scene cuts, identity corrections, crop keyframes), the
// waveform and the keyframe ticks. Each is memoised, so a playhead move redraws none of them.
import { memo, useCallback, useEffect, useMemo, useRef, useState } from "react";
import type { PointerEvent as ReactPointerEvent, ReactNode } from "react";
import { localFileAddress } from "../../host";
import { formatRulerLabel, formatTimecode } from "../edit/timecode";
import { decodePeaks, drawWaveform, percentOf, speakerRegions, tickOffsets, tickStep, type View } from "../edit/timeline";
import type { AnalysisSample, AutomationCorrection, CropKeyframe, EditContext } from "../edit/types";
import { ThumbnailCache, thumbKey } from "./thumbnails";

export const TRACK_HEIGHT = 56;
const WAVE_HEIGHT = 36;
const TILE_WIDTH = Math.max(40, Math.round((TRACK_HEIGHT * 16) / 9));

export const Ruler = memo(function Ruler({ view, width, zoom }: { view: View; width: number; zoom: number }) {
  const perSecond = (width * zoom) / view.length;
  const step = tickStep(perSecond);
  const ticks = tickOffsets(view, step);
  const minor = Math.max(4, (step / 5) * perSecond);
  return (
    <div className="ew-ruler" style={{ backgroundSize: `${minor}px 100%` }}>
      {ticks.map((offset) => (
        <span key={offset} className="ew-tick" style={{ left: `${(offset / view.length) * 100}%` }}>
          {formatRulerLabel(offset, step)}
        </span>
      ))}
    </div>
  );
});

export const Filmstrip = memo(function Filmstrip({ context, hidden }: { context: EditContext; hidden: boolean }) {
  if (hidden) return null;
  const ready = context.filmstrip_frames.some((frame) => frame);
  if (ready) {
    return (
      <div className="ew-filmstrip">
        {context.filmstrip_frames.map((frame, i) =>
          frame ? <img key={i} src={localFileAddress(frame)} alt="" draggable={false} /> : <span key={i} className="ew-filmstrip-empty" />,
        )}
      </div>
    );
  }
  if (context.filmstrip_path) {
    return <img className="ew-filmstrip-whole" src={localFileAddress(context.filmstrip_path)} alt="" draggable={false} />;
  }
  return null;
});

/** Page-made thumbnails of the visible tiles, from a hidden second copy of the source. */
export const Thumbnails = memo(function Thumbnails(props: {
  context: EditContext;
  view: View;
  zoom: number;
  width: number;
  scroll: number;
  active: boolean;
}) {
  const { context, view, zoom, width, scroll, active } = props;
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const videoRef = useRef<HTMLVideoElement>(null);
  const cache = useRef<ThumbnailCache | null>(null);
  const frame = useRef(0);
  const [metadata, setMetadata] = useState(false);

  const tiles = useCallback(() => {
    const full = width * zoom;
    const first = Math.floor(scroll / TILE_WIDTH);
    const last = Math.ceil((scroll + width) / TILE_WIDTH);
    const list: { x: number; t: number }[] = [];
    for (let i = Math.max(0, first); i < last; i++) {
      const centre = view.start + (((i + 0.5) * TILE_WIDTH) / full) * view.length;
      list.push({ x: i * TILE_WIDTH - scroll, t: Math.min(thumbKey(centre), Math.max(0, context.source_duration - 0.05)) });
    }
    return list;
  }, [width, zoom, scroll, view, context.source_duration]);

  const draw = useCallback(() => {
    cancelAnimationFrame(frame.current);
    frame.current = requestAnimationFrame(() => {
      const canvas = canvasRef.current;
      const g = canvas?.getContext("2d");
      if (!canvas || !g) return;
      canvas.width = width;
      canvas.height = TRACK_HEIGHT;
      for (const tile of tiles()) {
        const image = cache.current?.get(tile.t);
        if (!image) continue;
        g.drawImage(image, tile.x, 0, TILE_WIDTH, TRACK_HEIGHT);
        g.fillStyle = "rgba(0,0,0,0.35)";
        g.fillRect(tile.x + TILE_WIDTH - 1, 0, 1, TRACK_HEIGHT);
      }
    });
  }, [tiles, width]);
  const drawRef = useRef(draw);
  drawRef.current = draw;

  useEffect(() => {
    const video = videoRef.current;
    if (!video || !active) return;
    const made = new ThumbnailCache(video, () => drawRef.current());
    cache.current = made;
    return () => {
      made.close();
      cache.current = null;
    };
  }, [active, context.source_path]);

  useEffect(() => {
    if (metadata) cache.current?.want(tiles().map((tile) => tile.t));
    draw();
  }, [draw, tiles, metadata]);
  useEffect(() => () => cancelAnimationFrame(frame.current), []);

  return (
    <>
      {active && (
        <video
          ref={videoRef}
          className="ew-thumb-source"
          src={localFileAddress(context.source_path)}
          muted
          preload="auto"
          onLoadedMetadata={() => setMetadata(true)}
        />
      )}
      <canvas ref={canvasRef} className="ew-thumbs" style={{ left: scroll, width }} />
    </>
  );
});

export const Markers = memo(function Markers(props: {
  view: View;
  duration: number;
  samples: readonly AnalysisSample[];
  corrections: readonly AutomationCorrection[];
  cropKeyframes: readonly CropKeyframe[];
  onSeek(t: number): void;
  onDragCropKeyframe(id: string, event: ReactPointerEvent<HTMLButtonElement>): void;
  onClickCropKeyframe(t: number): void;
}) {
  const { view, duration } = props;
  const regions = useMemo(() => speakerRegions(props.samples, duration), [props.samples, duration]);
  const inView = (from: number, to: number) => to >= view.start && from <= view.start + view.length;
  const left = (t: number) => `${percentOf(t, view)}%`;
  const span = (from: number, to: number, min: number) => `${Math.max(min, percentOf(to, view) - percentOf(from, view))}%`;
  const out: ReactNode[] = [];
  regions.forEach((region, i) => {
    if (!inView(region.start, region.end)) return;
    out.push(
      <div
        key={`s${i}`}
        className="ew-speaker"
        data-speaker={region.speaker}
        title={`Speaker ${region.speaker}: ${formatTimecode(region.start)}-${formatTimecode(region.end)}`}
        style={{ left: left(region.start), width: span(region.start, region.end, 0.15) }}
      />,
    );
  });
  props.samples.forEach((sample, i) => {
    const t = Number(sample.time);
    if (!sample.scene_cut || !inView(t, t)) return;
    out.push(<div key={`c${i}`} className="ew-scene-cut" title={`Scene cut ${formatTimecode(t)}`} style={{ left: left(t) }} />);
  });
  props.corrections.forEach((correction, i) => {
    if (!inView(correction.start, correction.end)) return;
    out.push(
      <div
        key={`k${i}`}
        className="ew-correction"
        title={`Koreksi ${formatTimecode(correction.start)}-${formatTimecode(correction.end)}`}
        style={{ left: left(correction.start), width: span(correction.start, correction.end, 0.2) }}
      />,
    );
  });
  props.cropKeyframes.forEach((keyframe, i) => {
    if (!inView(keyframe.time, keyframe.time)) return;
    out.push(
      <button
        key={`f${i}`}
        type="button"
        className="ew-crop-keyframe"
        title={`Crop keyframe ${formatTimecode(keyframe.time)} · ${keyframe.easing}`}
        style={{ left: left(keyframe.time) }}
        onPointerDown={(event) => props.onDragCropKeyframe(keyframe.id, event)}
        onClick={() => props.onClickCropKeyframe(keyframe.time)}
      />,
    );
  });
  return <>{out}</>;
});

export const Waveform = memo(function Waveform({
  context,
  view,
  zoom,
  width,
  scroll,
}: {
  context: EditContext;
  view: View;
  zoom: number;
  width: number;
  scroll: number;
}) {
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const peaks = useMemo(
    () => decodePeaks(context.waveform_peaks, context.waveform_peaks_rate),
    [context.waveform_peaks, context.waveform_peaks_rate],
  );
  const frame = useRef(0);
  useEffect(() => {
    const canvas = canvasRef.current;
    if (!canvas || !peaks) return;
    cancelAnimationFrame(frame.current);
    frame.current = requestAnimationFrame(() => {
      const ratio = window.devicePixelRatio || 1;
      canvas.width = Math.round(width * ratio);
      canvas.height = Math.round(WAVE_HEIGHT * ratio);
      const g = canvas.getContext("2d");
      if (g)
        drawWaveform(g, peaks, context.waveform_peaks_rate, view.start, view.length / (width * zoom), scroll, width, WAVE_HEIGHT, ratio);
    });
    return () => cancelAnimationFrame(frame.current);
  }, [peaks, view, zoom, width, scroll, context.waveform_peaks_rate]);
  return (
    <div className="ew-wave-track" style={{ height: WAVE_HEIGHT }}>
      {peaks ? (
        <canvas ref={canvasRef} className="ew-wave" data-testid="waveform" style={{ left: scroll, width, height: WAVE_HEIGHT }} />
      ) : context.waveform_path ? (
        <img className="ew-wave-image" src={localFileAddress(context.waveform_path)} alt="" draggable={false} />
      ) : null}
    </div>
  );
});

export const KeyframeTicks = memo(function KeyframeTicks({ keyframes, view }: { keyframes: readonly number[]; view: View }) {
  return (
    <>
      {keyframes
        .filter((t) => t >= view.start && t <= view.start + view.length)
        .map((t) => (
          <div key={t} className="ew-keyframe-tick" style={{ left: `${percentOf(t, view)}%` }} />
        ))}
    </>
  );
});
