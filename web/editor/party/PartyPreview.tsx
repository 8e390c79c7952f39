// The output monitor of party mode: the party layout preview of the selected segment, redrawn on
// every animation frame while playing and, while paused, on every change and twice a second (a
// tile video that finishes a seek or opens late shows without any other trigger).
import { useEffect, useRef } from "react";
import { drawPartyPreview, PREVIEW_HEIGHT, PREVIEW_WIDTH } from "./partyPreview";
import type { PartySegment } from "./partyEdit";

export interface PartyPreviewProps {
  segment: PartySegment | undefined;
  sourceIds: readonly string[];
  videoOf(streamId: string): HTMLVideoElement | null;
  playing: boolean;
}

export function PartyPreview(props: PartyPreviewProps) {
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const propsRef = useRef(props);
  propsRef.current = props;

  const draw = () => {
    const canvas = canvasRef.current;
    const ctx = canvas?.getContext("2d");
    if (!canvas || !ctx) return;
    const p = propsRef.current;
    // The count of tiles that showed a frame, for whoever checks the preview from outside.
    canvas.dataset.drawn = String(drawPartyPreview(ctx, p.segment, p.sourceIds, p.videoOf));
  };
  const drawRef = useRef(draw);
  drawRef.current = draw;

  // While paused: after every change, and twice a second.
  useEffect(() => {
    if (!props.playing) drawRef.current();
  });
  useEffect(() => {
    if (!props.playing) {
      const timer = window.setInterval(() => drawRef.current(), 500);
      return () => window.clearInterval(timer);
    }
    let frame = requestAnimationFrame(function step() {
      drawRef.current();
      frame = requestAnimationFrame(step);
    });
    return () => cancelAnimationFrame(frame);
  }, [props.playing]);

  return <canvas ref={canvasRef} className="ew-party-preview" data-testid="party-preview" width={PREVIEW_WIDTH} height={PREVIEW_HEIGHT} />;
}
