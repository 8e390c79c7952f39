// The timeline under the monitors: ruler, filmstrip and page-made thumbnails, speaker regions,
// scene cuts, identity corrections, crop keyframes, the trim range with its handles, the
// waveform, keyframe ticks and the playhead; zoom up to 40× about the pointer or the playhead,
// scrolling, scrubbing, and the context menu.
import { forwardRef, memo, useCallback, useEffect, useImperativeHandle, useLayoutEffect, useMemo, useRef, useState } from "react";
import type { KeyboardEvent as ReactKeyboardEvent, PointerEvent as ReactPointerEvent, ReactNode } from "react";
import { localFileAddress } from "../../host";
import { formatRulerLabel, formatTimecode } from "../edit/timecode";
import {
  clampZoom,
  decodePeaks,
  drawWaveform,
  fitTrim,
  percentOf,
  scrollFor,
  sliderOfZoom,
  speakerRegions,
  tickOffsets,
  tickStep,
  timeAtFraction,
  viewOf,
  zoomOfSlider,
  zoomText,
  type CutView,
  type View,
} from "../edit/timeline";
import type { AnalysisSample, AutomationCorrection, CropKeyframe, EditContext } from "../edit/types";
import { Icon } from "./icons";
import { ThumbnailCache, thumbKey } from "./thumbnails";

export interface TimelineHandle {
  zoomBy(factor: number): void;
  zoomWhole(): void;
  fitTrim(): void;
  /** Closes the context menu; answers whether one was open. */
  closeMenu(): boolean;
}

export interface TimelineProps {
  context: EditContext;
  start: number;
  end: number;
  playhead: number;
  playing: boolean;
  samples: readonly AnalysisSample[];
  corrections: readonly AutomationCorrection[];
  cropKeyframes: readonly CropKeyframe[];
  showKeyframeTicks: boolean;
  cutView: CutView | null;
  assetsLoading: boolean;
  videoHasData: boolean;
  onSeek(t: number): void;
  onEdge(edge: "start" | "end", t: number): void;
  onEdgeFocus(edge: "start" | "end"): void;
  onEdgeStep(edge: "start" | "end", seconds: number): void;
  onToggleCut(): void;
  onAddCropKeyframe(t: number): void;
  /** A crop keyframe marker dragged to the pointer's time (snapping and seeking are the caller's). */
  onMoveCropKeyframe(id: string, t: number): void;
  onRetryAssets(): void;
  /** Tracks of the tools (music, intro) under the waveform, drawn for the current view. */
  toolTracks?(view: View): ReactNode;
}

const TRACK_HEIGHT = 56;
const WAVE_HEIGHT = 36;
const TILE_WIDTH = Math.max(40, Math.round((TRACK_HEIGHT * 16) / 9));

export const Timeline = forwardRef<TimelineHandle, TimelineProps>(function Timeline(props, ref) {
  const { context, start, end, playhead, playing, cutView } = props;
  const duration = context.source_duration;
  const view = useMemo(() => viewOf(cutView, duration), [cutView, duration]);
  const viewportRef = useRef<HTMLDivElement>(null);
  const trackRef = useRef<HTMLDivElement>(null);
  const [zoom, setZoom] = useState(1);
  const [scroll, setScroll] = useState(0);
  const [width, setWidth] = useState(1000);
  const [hover, setHover] = useState<{ t: number; x: number } | null>(null);
  const [menu, setMenu] = useState<{ t: number; x: number; y: number } | null>(null);
  const pendingScroll = useRef<number | null>(null);
  const zoomRef = useRef(zoom);
  zoomRef.current = zoom;
  // A stable seek for the memoised layers, so a playhead move does not redraw them.
  const seekRef = useRef(props.onSeek);
  seekRef.current = props.onSeek;
  const stableSeek = useCallback((t: number) => seekRef.current(t), []);
  const moveKeyframeRef = useRef(props.onMoveCropKeyframe);
  moveKeyframeRef.current = props.onMoveCropKeyframe;

  // The viewport's width follows the window.
  useLayoutEffect(() => {
    const viewport = viewportRef.current;
    if (!viewport) return;
    const measure = () => setWidth(viewport.clientWidth || 1000);
    measure();
    const observer = typeof ResizeObserver === "function" ? new ResizeObserver(measure) : null;
    observer?.observe(viewport);
    return () => observer?.disconnect();
  }, []);

  const zoomTo = useCallback(
    (level: number, time = playhead, offset = width / 2) => {
      const next = clampZoom(level);
      setZoom(next);
      pendingScroll.current = scrollFor(next, time, view, width, offset);
    },
    [playhead, width, view],
  );

  // Scroll once the wider canvas is laid out.
  useLayoutEffect(() => {
    const viewport = viewportRef.current;
    if (viewport && pendingScroll.current !== null) {
      viewport.scrollLeft = pendingScroll.current;
      setScroll(viewport.scrollLeft);
      pendingScroll.current = null;
    }
  }, [zoom, view]);

  // A new view (entering or leaving the cut view) starts at zoom 1, scrolled to the start.
  useEffect(() => {
    setZoom(1);
    pendingScroll.current = 0;
  }, [view.start, view.length]);

  useImperativeHandle(
    ref,
    () => ({
      zoomBy: (factor) => zoomTo(zoomRef.current * factor),
      zoomWhole: () => zoomTo(1, 0, 0),
      fitTrim: () => {
        const fit = fitTrim(view, { start, end });
        zoomTo(fit.level, fit.centre);
      },
      closeMenu: () => {
        if (!menu) return false;
        setMenu(null);
        return true;
      },
    }),
    [zoomTo, view, start, end, menu],
  );

  // While playing and zoomed in, keep the playhead in sight.
  useEffect(() => {
    const viewport = viewportRef.current;
    if (!viewport || !playing || zoom <= 1) return;
    const x = ((playhead - view.start) / view.length) * width * zoom;
    if (x < viewport.scrollLeft || x > viewport.scrollLeft + width - 24) {
      viewport.scrollLeft = Math.max(0, x - width * 0.15);
      setScroll(viewport.scrollLeft);
    }
  }, [playhead, playing, zoom, view, width]);

  const timeAtPointer = (clientX: number) => {
    const box = trackRef.current?.getBoundingClientRect();
    if (!box || box.width === 0) return view.start;
    return timeAtFraction((clientX - box.left) / box.width, view, duration);
  };
  const timeAtRef = useRef(timeAtPointer);
  timeAtRef.current = timeAtPointer;
  // Stable for the memoised markers: a press on a crop keyframe marker drags it; the click that
  // ends a drag is the drag's own, not a seek.
  const keyframeDragged = useRef(false);
  const dragCropKeyframe = useCallback((id: string, event: ReactPointerEvent<HTMLButtonElement>) => {
    if (event.button !== 0) return;
    event.stopPropagation();
    const from = event.clientX;
    keyframeDragged.current = false;
    const move = (e: PointerEvent) => {
      if (!keyframeDragged.current && Math.abs(e.clientX - from) < 3) return;
      keyframeDragged.current = true;
      moveKeyframeRef.current(id, timeAtRef.current(e.clientX));
    };
    const up = () => {
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", up);
    };
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", up);
  }, []);
  const clickCropKeyframe = useCallback((t: number) => {
    if (keyframeDragged.current) keyframeDragged.current = false;
    else seekRef.current(t);
  }, []);

  // Ctrl/Cmd/Alt + wheel zooms about the pointer; a plain vertical wheel scrolls while zoomed.
  useEffect(() => {
    const viewport = viewportRef.current;
    if (!viewport) return;
    const onWheel = (event: WheelEvent) => {
      if (event.ctrlKey || event.metaKey || event.altKey) {
        event.preventDefault();
        const box = viewport.getBoundingClientRect();
        const offset = event.clientX - box.left;
        zoomTo(zoomRef.current * (event.deltaY < 0 ? 1.25 : 0.8), timeAtPointer(event.clientX), offset);
      } else if (zoomRef.current > 1 && Math.abs(event.deltaY) > Math.abs(event.deltaX)) {
        event.preventDefault();
        viewport.scrollLeft += event.deltaY;
      }
    };
    viewport.addEventListener("wheel", onWheel, { passive: false });
    return () => viewport.removeEventListener("wheel", onWheel);
  });

  const onPointerDown = (event: ReactPointerEvent<HTMLDivElement>) => {
    if (menu) return;
    const viewport = viewportRef.current!;
    if (event.button === 1) {
      event.preventDefault();
      const from = event.clientX;
      const origin = viewport.scrollLeft;
      const move = (e: PointerEvent) => (viewport.scrollLeft = origin - (e.clientX - from));
      const up = () => {
        window.removeEventListener("pointermove", move);
        window.removeEventListener("pointerup", up);
      };
      window.addEventListener("pointermove", move);
      window.addEventListener("pointerup", up);
      return;
    }
    if (event.button !== 0 || (event.target as HTMLElement).closest("button")) return;
    props.onSeek(timeAtPointer(event.clientX));
    const move = (e: PointerEvent) => props.onSeek(timeAtPointer(e.clientX));
    const up = () => {
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", up);
    };
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", up);
  };

  const dragEdge = (edge: "start" | "end") => (event: ReactPointerEvent<HTMLButtonElement>) => {
    if (event.button !== 0) return;
    event.preventDefault();
    event.stopPropagation();
    (event.currentTarget as HTMLButtonElement).focus();
    props.onEdgeFocus(edge);
    const move = (e: PointerEvent) => props.onEdge(edge, timeAtPointer(e.clientX));
    const up = () => {
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", up);
    };
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", up);
  };

  const edgeKeys = (edge: "start" | "end") => (event: ReactKeyboardEvent<HTMLButtonElement>) => {
    if (event.key !== "ArrowLeft" && event.key !== "ArrowRight") return;
    event.preventDefault();
    event.stopPropagation();
    const step = event.shiftKey ? 1 : context.source_fps > 0 ? 1 / context.source_fps : 0.1;
    props.onEdgeStep(edge, event.key === "ArrowLeft" ? -step : step);
  };

  const pct = (t: number) => `${percentOf(t, view)}%`;
  const widthPct = (from: number, to: number, min: number) => `${Math.max(min, percentOf(to, view) - percentOf(from, view))}%`;
  const trimShort = end - start < 0.1;

  return (
    <section className="ew-timeline" aria-label="Timeline">
      <div className="ew-timeline-bar">
        <div role="group" aria-label="Zoom timeline" className="ew-zoom">
          <button type="button" title="Zoom out (−)" aria-label="Zoom out" disabled={zoom <= 1} onClick={() => zoomTo(zoom / 1.5)}>
            <Icon name="zoom-out" />
          </button>
          <input
            type="range"
            min={0}
            max={100}
            aria-label="Level zoom timeline"
            value={sliderOfZoom(zoom)}
            onChange={(event) => zoomTo(zoomOfSlider(Number(event.target.value)))}
          />
          <button type="button" title="Zoom in (+)" aria-label="Zoom in" disabled={zoom >= 40} onClick={() => zoomTo(zoom * 1.5)}>
            <Icon name="zoom-in" />
          </button>
          <span className="ew-zoom-level">{zoomText(zoom)}</span>
          <button type="button" title="Tampilkan seluruh video (tombol \)" disabled={zoom <= 1} onClick={() => zoomTo(1, 0, 0)}>
            Seluruh
          </button>
          {!cutView && (
            <button
              type="button"
              onClick={() => {
                const fit = fitTrim(view, { start, end });
                zoomTo(fit.level, fit.centre);
              }}
            >
              Rentang trim
            </button>
          )}
        </div>
        <div role="group" aria-label="Potongan klip" className="ew-cut">
          {cutView ? (
            <>
              <span className="ew-chip">
                Klip {formatTimecode(cutView.to - cutView.from)} · {formatTimecode(cutView.from)}–{formatTimecode(cutView.to)}
              </span>
              <button type="button" title="Kembali ke seluruh video sumber (C)" onClick={props.onToggleCut}>
                Tampilkan sumber
              </button>
            </>
          ) : (
            <button type="button" title="Tampilkan hanya rentang Awal–Akhir di timeline (C)" disabled={trimShort} onClick={props.onToggleCut}>
              <Icon name="cut" /> Potong
            </button>
          )}
        </div>
        <span className="ew-hint">Seret = scrub · Ctrl/Alt + scroll = zoom · klik kanan = menu</span>
      </div>
      <div
        ref={viewportRef}
        className="ew-timeline-viewport"
        onScroll={(event) => setScroll(event.currentTarget.scrollLeft)}
        onPointerDown={onPointerDown}
        onPointerMove={(event) => {
          const box = viewportRef.current!.getBoundingClientRect();
          setHover({ t: timeAtPointer(event.clientX), x: event.clientX - box.left + viewportRef.current!.scrollLeft });
        }}
        onPointerLeave={() => setHover(null)}
        onContextMenu={(event) => {
          event.preventDefault();
          setMenu({ t: timeAtPointer(event.clientX), x: event.clientX, y: event.clientY });
        }}
      >
        <div className="ew-timeline-canvas" style={{ width: `${zoom * 100}%` }}>
          <Ruler view={view} width={width} zoom={zoom} />
          <div ref={trackRef} className="ew-track" style={{ height: TRACK_HEIGHT }}>
            <Filmstrip context={context} hidden={!!cutView} />
            <Thumbnails context={context} view={view} zoom={zoom} width={width} scroll={scroll} active={props.videoHasData} />
            <Markers
              view={view}
              duration={duration}
              samples={props.samples}
              corrections={props.corrections}
              cropKeyframes={props.cropKeyframes}
              onSeek={stableSeek}
              onDragCropKeyframe={dragCropKeyframe}
              onClickCropKeyframe={clickCropKeyframe}
            />
            <div className="ew-dim" style={{ left: 0, width: `${Math.max(0, percentOf(start, view))}%` }} />
            <div className="ew-dim" style={{ left: pct(end), right: 0 }} />
            <div className="ew-trim-range" style={{ left: pct(start), width: widthPct(start, end, 0) }} />
            <button
              type="button"
              className="ew-handle ew-handle-start"
              aria-label="Handle awal"
              title={`Awal ${formatTimecode(start)}`}
              style={{ left: pct(start) }}
              onPointerDown={dragEdge("start")}
              onFocus={() => props.onEdgeFocus("start")}
              onKeyDown={edgeKeys("start")}
            />
            <button
              type="button"
              className="ew-handle ew-handle-end"
              aria-label="Handle akhir"
              title={`Akhir ${formatTimecode(end)}`}
              style={{ left: pct(end) }}
              onPointerDown={dragEdge("end")}
              onFocus={() => props.onEdgeFocus("end")}
              onKeyDown={edgeKeys("end")}
            />
          </div>
          <Waveform context={context} view={view} zoom={zoom} width={width} scroll={scroll} />
          {props.toolTracks?.(view)}
          {props.showKeyframeTicks && <KeyframeTicks keyframes={context.keyframes} view={view} />}
          <div className="ew-playhead" data-testid="playhead" style={{ left: pct(playhead) }} />
          {hover && (
            <div className="ew-hover" style={{ left: hover.x }}>
              <span>{formatTimecode(hover.t)}</span>
            </div>
          )}
        </div>
      </div>
      <AssetHints context={context} assetsLoading={props.assetsLoading} videoHasData={props.videoHasData} onRetry={props.onRetryAssets} />
      {menu && (
        <TimelineMenu
          menu={menu}
          cut={!!cutView}
          onClose={() => setMenu(null)}
          items={[
            ["Pindahkan playhead ke sini", () => props.onSeek(menu.t)],
            ["Set Awal di sini", () => props.onEdge("start", menu.t), "I"],
            ["Set Akhir di sini", () => props.onEdge("end", menu.t), "O"],
            ["Tambah keyframe crop di sini", () => props.onAddCropKeyframe(menu.t), "M"],
            [
              "Zoom ke rentang trim",
              () => {
                const fit = fitTrim(view, { start, end });
                zoomTo(fit.level, fit.centre);
              },
            ],
            [cutView ? "Tampilkan seluruh sumber" : "Potong ke rentang Awal–Akhir", props.onToggleCut, "C"],
            ["Tampilkan seluruh video", () => zoomTo(1, 0, 0), "\\"],
          ]}
        />
      )}
    </section>
  );
});

const Ruler = memo(function Ruler({ view, width, zoom }: { view: View; width: number; zoom: number }) {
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

const Filmstrip = memo(function Filmstrip({ context, hidden }: { context: EditContext; hidden: boolean }) {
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
const Thumbnails = memo(function Thumbnails(props: { context: EditContext; view: View; zoom: number; width: number; scroll: number; active: boolean }) {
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

const Markers = memo(function Markers(props: {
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

const Waveform = memo(function Waveform({ context, view, zoom, width, scroll }: { context: EditContext; view: View; zoom: number; width: number; scroll: number }) {
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const peaks = useMemo(() => decodePeaks(context.waveform_peaks, context.waveform_peaks_rate), [context.waveform_peaks, context.waveform_peaks_rate]);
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
      if (g) drawWaveform(g, peaks, context.waveform_peaks_rate, view.start, view.length / (width * zoom), scroll, width, WAVE_HEIGHT, ratio);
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

const KeyframeTicks = memo(function KeyframeTicks({ keyframes, view }: { keyframes: readonly number[]; view: View }) {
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

function AssetHints(props: { context: EditContext; assetsLoading: boolean; videoHasData: boolean; onRetry(): void }) {
  const { context, assetsLoading } = props;
  const hasFilmstrip = !!context.filmstrip_path || context.filmstrip_frames.some((f) => f);
  return (
    <div className="ew-asset-hints">
      {assetsLoading && !hasFilmstrip && <p>Menyiapkan filmstrip, waveform, dan keyframe di latar belakang...</p>}
      {context.filmstrip_path === null && context.filmstrip_error && !hasFilmstrip && (
        <p>
          Thumbnail timeline gagal dibuat.{" "}
          <button type="button" disabled={assetsLoading} onClick={props.onRetry}>
            Coba lagi
          </button>
        </p>
      )}
      {!assetsLoading && !context.waveform_path && !context.waveform_peaks && !context.waveform_error && <p>Audio tidak tersedia untuk sumber ini.</p>}
      {!props.videoHasData && <p>Menyiapkan preview video...</p>}
    </div>
  );
}

function TimelineMenu(props: { menu: { t: number; x: number; y: number }; cut: boolean; onClose(): void; items: [string, () => void, string?][] }) {
  return (
    <div
      className="ew-menu-backdrop"
      onClick={props.onClose}
      onContextMenu={(event) => {
        event.preventDefault();
        props.onClose();
      }}
    >
      <div role="menu" className="ew-menu" style={{ left: props.menu.x, top: props.menu.y }} aria-label={formatTimecode(props.menu.t)}>
        <p className="ew-menu-title">{formatTimecode(props.menu.t)}</p>
        {props.items.map(([label, run, key]) => (
          <button
            key={label}
            type="button"
            role="menuitem"
            onClick={(event) => {
              event.stopPropagation();
              props.onClose();
              run();
            }}
          >
            {label}
            {key && <kbd>{key}</kbd>}
          </button>
        ))}
      </div>
    </div>
  );
}
