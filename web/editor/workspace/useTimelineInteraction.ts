// The timeline's pointer and keyboard handling: scrubbing, panning with the middle button,
// dragging the trim handles and crop keyframe markers, stepping a handle with the arrow keys,
// and Ctrl/Cmd/Alt + wheel zoom about the pointer.
import { useCallback, useEffect, useRef } from "react";
import type { KeyboardEvent as ReactKeyboardEvent, PointerEvent as ReactPointerEvent, RefObject } from "react";
import { timeAtFraction, type View } from "../edit/timeline";
import type { EditContext } from "../edit/types";

/** What of the timeline's props the pointer and keys reach. */
interface TimelineCallbacks {
  context: EditContext;
  onSeek(t: number): void;
  onEdge(edge: "start" | "end", t: number): void;
  onEdgeFocus(edge: "start" | "end"): void;
  onEdgeStep(edge: "start" | "end", seconds: number): void;
  onMoveCropKeyframe(id: string, t: number): void;
}

interface InteractionArgs {
  props: TimelineCallbacks;
  view: View;
  viewportRef: RefObject<HTMLDivElement>;
  trackRef: RefObject<HTMLDivElement>;
  zoomRef: { readonly current: number };
  zoomTo(level: number, time?: number, offset?: number): void;
  /** While the context menu is open a press on the timeline does nothing. */
  menuOpen: boolean;
}

export function useTimelineInteraction({ props, view, viewportRef, trackRef, zoomRef, zoomTo, menuOpen }: InteractionArgs) {
  const { context } = props;
  const duration = context.source_duration;
  const seekRef = useRef(props.onSeek);
  seekRef.current = props.onSeek;
  const moveKeyframeRef = useRef(props.onMoveCropKeyframe);
  moveKeyframeRef.current = props.onMoveCropKeyframe;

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
    if (menuOpen) return;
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

  return { timeAtPointer, dragCropKeyframe, clickCropKeyframe, onPointerDown, dragEdge, edgeKeys };
}
