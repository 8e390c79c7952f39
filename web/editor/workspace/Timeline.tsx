// The timeline under the monitors: the zoom and cut bar, the canvas with its layers (see
// TimelineStrips), the trim range with its handles and the playhead; zoom up to 40× about the
// pointer or the playhead, scrolling, and the context menu. Pointer and key handling is in
// useTimelineInteraction.
import { forwardRef, useCallback, useEffect, useImperativeHandle, useLayoutEffect, useMemo, useRef, useState } from "react";
import type { ReactNode } from "react";
import { formatTimecode } from "../edit/timecode";
import {
  clampZoom,
  fitTrim,
  percentOf,
  scrollFor,
  sliderOfZoom,
  viewOf,
  zoomOfSlider,
  zoomText,
  type CutView,
  type View,
} from "../edit/timeline";
import type { AnalysisSample, AutomationCorrection, CropKeyframe, EditContext } from "../edit/types";
import { useTranslated } from "../../common/translator";
import { Icon } from "./icons";
import { AtPlayhead, type PlayheadStore } from "../edit/playheadStore";
import { AssetHints, TimelineMenu } from "./TimelineOverlays";
import { Filmstrip, KeyframeTicks, Markers, Ruler, Thumbnails, TRACK_HEIGHT, Waveform } from "./TimelineStrips";
import { useTimelineInteraction } from "./useTimelineInteraction";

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
  /** The playhead: only its line and the follow while playing subscribe to it. */
  playhead: PlayheadStore;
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

export const Timeline = forwardRef<TimelineHandle, TimelineProps>(function Timeline(props, ref) {
  const say = useTranslated();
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
    (level: number, time = playhead.get(), offset = width / 2) => {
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
    if (!playing || zoom <= 1) return;
    const follow = () => {
      const viewport = viewportRef.current;
      if (!viewport) return;
      const x = ((playhead.get() - view.start) / view.length) * width * zoom;
      if (x < viewport.scrollLeft || x > viewport.scrollLeft + width - 24) {
        viewport.scrollLeft = Math.max(0, x - width * 0.15);
        setScroll(viewport.scrollLeft);
      }
    };
    follow();
    return playhead.subscribe(follow);
  }, [playhead, playing, zoom, view, width]);

  const { timeAtPointer, dragCropKeyframe, clickCropKeyframe, onPointerDown, dragEdge, edgeKeys } = useTimelineInteraction({
    props,
    view,
    viewportRef,
    trackRef,
    zoomRef,
    zoomTo,
    menuOpen: menu !== null,
  });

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
            <button
              type="button"
              title="Tampilkan hanya rentang Awal–Akhir di timeline (C)"
              disabled={trimShort}
              onClick={props.onToggleCut}
            >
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
              title={`${say("Awal")} ${formatTimecode(start)}`}
              style={{ left: pct(start) }}
              onPointerDown={dragEdge("start")}
              onFocus={() => props.onEdgeFocus("start")}
              onKeyDown={edgeKeys("start")}
            />
            <button
              type="button"
              className="ew-handle ew-handle-end"
              aria-label="Handle akhir"
              title={`${say("Akhir")} ${formatTimecode(end)}`}
              style={{ left: pct(end) }}
              onPointerDown={dragEdge("end")}
              onFocus={() => props.onEdgeFocus("end")}
              onKeyDown={edgeKeys("end")}
            />
          </div>
          <Waveform context={context} view={view} zoom={zoom} width={width} scroll={scroll} />
          {props.toolTracks?.(view)}
          {props.showKeyframeTicks && <KeyframeTicks keyframes={context.keyframes} view={view} />}
          <AtPlayhead store={playhead}>{(t) => <div className="ew-playhead" data-testid="playhead" style={{ left: pct(t) }} />}</AtPlayhead>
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
