// The editor's caption renderer draws a clip's cue that carries no style of its own as the worker
// burns a default job's caption: the same face, weight and size, at the same place.
import { describe, expect, it } from "vitest";
import { drawCaption } from "../../../../editor/tools/subtitle/captionRenderer";
import { CAPTION_PRESETS } from "../../../../editor/tools/subtitle/cues";
import type { Cue } from "../../../../editor/tools/editTypes";

// A context that keeps the text it is asked to draw, with the font and place of each.
function recordingContext() {
  const drawn: { text: string; font: string; x: number; y: number }[] = [];
  let font = "";
  const transforms: number[][] = [[0, 0]];
  const ctx = {
    set font(value: string) {
      font = value;
    },
    get font() {
      return font;
    },
    globalAlpha: 1,
    fillStyle: "",
    strokeStyle: "",
    lineWidth: 1,
    lineJoin: "",
    textAlign: "",
    textBaseline: "",
    save() {
      transforms.push([...transforms.at(-1)!]);
    },
    restore() {
      transforms.pop();
    },
    translate(x: number, y: number) {
      const top = transforms.at(-1)!;
      top[0]! += x;
      top[1]! += y;
    },
    scale() {},
    fillRect() {},
    beginPath() {},
    rect() {},
    clip() {},
    strokeText() {},
    fillText(text: string, x: number, y: number) {
      const [dx, dy] = transforms.at(-1)!;
      drawn.push({ text, font, x: x + dx!, y: y + dy! });
    },
    measureText(text: string) {
      return { width: text.length * 10 };
    },
  };
  return { ctx: ctx as unknown as CanvasRenderingContext2D, drawn };
}

function drawnText(cue: Cue, time?: number) {
  const { ctx, drawn } = recordingContext();
  drawCaption(ctx, 1080, 1920, cue, { mode: "source", time });
  return drawn;
}

const clean = CAPTION_PRESETS.find((preset) => preset.name === "Clean")!.style;
const words = [
  { text: "Halo", start: 0, end: 0.5 },
  { text: "semua", start: 0.5, end: 1 },
];

describe("a cue without a style of its own", () => {
  it.each([
    ["one line", { id: "a", start: 0, end: 2, text: "Halo semua" }, undefined],
    ["timed words", { id: "b", start: 0, end: 2, text: "Halo semua", words }, 0.7],
  ] as [string, Cue, number | undefined][])(
    "is drawn bold in Montserrat at 66/1080 of the width, low in the frame: %s",
    (_name, cue, time) => {
      const plain = drawnText(cue, time);
      expect(plain.length).toBeGreaterThan(0);
      for (const text of plain) {
        expect(text.font).toBe('700 66px "Montserrat", sans-serif');
        expect(text.y).toBeCloseTo(0.72 * 1920, 6);
      }
      // The default job's look is the Clean preset's face and size: the same letters in the same places.
      expect(drawnText({ ...cue, ...clean, animation: undefined }, time)).toEqual(plain);
    },
  );

  it("keeps the lighter weight when its style asks for it", () => {
    const drawn = drawnText({ id: "c", start: 0, end: 2, text: "Halo semua", bold: false });
    expect(drawn.map((text) => text.font)).toEqual(['600 66px "Montserrat", sans-serif']);
  });
});
