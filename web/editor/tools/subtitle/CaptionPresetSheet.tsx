// A sheet of the caption renderer's output, one picture per style preset, over a still frame with
// the blurred cover backdrop of the output preview. It is what the end-to-end test photographs in
// the real program (the page "index.html?caption-preview"), so the engine users have draws it:
// its shipped fonts, its text measurement and its canvas blur.
import { useEffect, useRef, useState } from "react";
import type { Cue } from "../editTypes";
import { drawCoverBackdrop, drawSourceRect, ScratchCanvases } from "../framing/outputPreview";
import { drawCaption, loadCaptionFonts } from "./captionRenderer";
import { applyStyle, CAPTION_PRESETS } from "./cues";

export const SHEET_SIZE: [number, number] = [360, 640];

/** A still frame drawn from shapes, so the sheet needs no video. */
export function sampleFrame(): HTMLCanvasElement {
  const frame = document.createElement("canvas");
  frame.width = 480;
  frame.height = 270;
  const ctx = frame.getContext("2d")!;
  ctx.fillStyle = "#1d3557";
  ctx.fillRect(0, 0, 480, 270);
  ctx.fillStyle = "#e63946";
  ctx.fillRect(40, 30, 120, 200);
  ctx.fillStyle = "#f1faee";
  ctx.beginPath();
  ctx.arc(240, 110, 60, 0, Math.PI * 2);
  ctx.fill();
  ctx.fillStyle = "#a8dadc";
  ctx.fillRect(330, 150, 110, 90);
  ctx.fillStyle = "#2a9d8f";
  ctx.fillRect(0, 240, 480, 30);
  return frame;
}

export function sampleCue(): Cue {
  return {
    id: "sample",
    start: 0,
    end: 2,
    text: "Halo semua, ini contoh subtitle",
    translation: "Hello everyone, sample caption",
    words: [
      { text: "Halo", start: 0, end: 0.4 },
      { text: "semua,", start: 0.4, end: 0.8 },
      { text: "ini", start: 0.8, end: 1.1 },
      { text: "contoh", start: 1.1, end: 1.5, highlight: "true" },
      { text: "subtitle", start: 1.5, end: 2 },
    ],
  };
}

/** Draws one preset's picture: the backdrop, the framed still, and the caption mid-cue. */
export function drawPresetPicture(canvas: HTMLCanvasElement, presetIndex: number, scratch = new ScratchCanvases()): void {
  const [width, height] = SHEET_SIZE;
  canvas.width = width;
  canvas.height = height;
  const ctx = canvas.getContext("2d")!;
  const frame = sampleFrame();
  ctx.fillStyle = "#000";
  ctx.fillRect(0, 0, width, height);
  drawCoverBackdrop(ctx, frame, frame.width, frame.height, [1080, 1920], [0, 0, width, height], scratch);
  drawSourceRect(ctx, frame, frame.width, frame.height, [0, 0, 480, 270], [0, 218, 360, 202.5]);
  const [cue] = applyStyle([sampleCue()], CAPTION_PRESETS[presetIndex]!.style);
  drawCaption(ctx, width, height, cue!, { mode: "bilingual", time: 1.3 });
}

export function CaptionPresetSheet() {
  const canvases = useRef<(HTMLCanvasElement | null)[]>([]);
  const [ready, setReady] = useState(false);
  useEffect(() => {
    let alive = true;
    const cues = CAPTION_PRESETS.map((preset) => applyStyle([sampleCue()], preset.style)[0]!);
    void loadCaptionFonts(cues, SHEET_SIZE[0]).then(() => {
      if (!alive) return;
      const scratch = new ScratchCanvases();
      canvases.current.forEach((canvas, index) => canvas && drawPresetPicture(canvas, index, scratch));
      setReady(true);
    });
    return () => {
      alive = false;
    };
  }, []);
  return (
    <main
      className="caption-preset-sheet"
      data-ready={ready ? "true" : "false"}
      style={{ display: "flex", gap: 16, padding: 16, background: "#111" }}
    >
      {CAPTION_PRESETS.map((preset, index) => (
        <figure key={preset.name} style={{ margin: 0 }}>
          <canvas
            ref={(element) => {
              canvases.current[index] = element;
            }}
            data-preset={preset.name}
            width={SHEET_SIZE[0]}
            height={SHEET_SIZE[1]}
          />
          <figcaption style={{ color: "#ddd" }}>{preset.name}</figcaption>
        </figure>
      ))}
    </main>
  );
}
