// Draws the cue of the moment onto a canvas as the caption style says: the backdrop, the lines
// of the language mode, word-by-word colours (a karaoke wipe when the words are timed), and the
// entry animations. The output preview calls it on every frame; the font must be loaded first
// (`loadCaptionFonts`), since a canvas does not wait for a web font and would draw a fallback.
import type { Cue, CueWord, SubtitleMode } from "../editTypes";
import { CAPTION_PLACES, cueLines, DEFAULT_CAPTION_FONT } from "./cues";

export const HIGHLIGHT_COLOUR = "#D9FF57";
export const OUTLINE_COLOUR = "#101010";
const DEFAULT_SIZE = 66;
const DEFAULT_COLOUR = "#FFFFFF";
const DEFAULT_OUTLINE = 5;

export interface CaptionDrawOptions {
  /** Language mode; the renderer's default is "bilingual". */
  mode?: SubtitleMode;
  /** Source seconds of the frame; without it there is no animation and no karaoke. */
  time?: number;
  /** Word-by-word animation (on unless switched off). */
  wordAnimation?: boolean;
}

const ease = (u: number) => 1 - (1 - u) ** 3;

/** Scale, opacity and lift (fraction of the height) of an entry animation `a` seconds into a cue. */
export function entryAnimation(animation: string | undefined, a: number): { scale: number; opacity: number; lift: number } {
  const p = (d: number) => Math.min(1, Math.max(0, a) / d);
  switch (animation) {
    case "pop":
      return { scale: 0.8 + 0.2 * ease(p(0.14)), opacity: 1, lift: 0 };
    case "zoom":
      return { scale: 0.7 + 0.3 * ease(p(0.18)), opacity: 1, lift: 0 };
    case "fade":
      return { scale: 1, opacity: p(0.18), lift: 0 };
    case "rise":
      return { scale: 1, opacity: 1, lift: ((1 - ease(p(0.22))) * 280) / 1920 };
    default:
      return { scale: 1, opacity: 1, lift: 0 };
  }
}

export function fontSize(size: number | undefined, canvasWidth: number): number {
  return Math.max(12, Math.round((size ?? DEFAULT_SIZE) * (canvasWidth / 1080)));
}

/** A caption is bold unless its style says otherwise, as the burned-in caption is. */
export function captionWeight(bold: boolean | undefined): number {
  return bold === false ? 600 : 700;
}

export function captionFont(weight: number, px: number, family: string | undefined): string {
  return `${weight} ${px}px "${family || DEFAULT_CAPTION_FONT}", sans-serif`;
}

/** The vertical centre of the caption, as a fraction of the height. */
export function captionCentre(cue: Cue): number {
  if (typeof cue.position_y === "number" && Number.isFinite(cue.position_y)) return Math.min(0.92, Math.max(0.08, cue.position_y));
  return cue.position === "top" ? CAPTION_PLACES.top : cue.position === "center" ? CAPTION_PLACES.center : CAPTION_PLACES.bottom;
}

/** The words of the first line: the cue's own, else the text's words timed evenly over the cue. */
export function captionWords(cue: Cue): CueWord[] {
  if (cue.words && cue.words.length) return cue.words;
  const words = cue.text.trim().split(/\s+/).filter(Boolean);
  const each = (cue.end - cue.start) / Math.max(1, words.length);
  return words.map((text, index) => ({ text, start: cue.start + index * each, end: cue.start + (index + 1) * each }));
}

/** Loads the faces the caption will draw with; resolves when they can be drawn. */
export async function loadCaptionFonts(cues: readonly Cue[], canvasWidth = 1080): Promise<void> {
  const fonts = (document as Document & { fonts?: FontFaceSet }).fonts;
  if (!fonts) return;
  const wanted = new Set<string>();
  for (const cue of cues) {
    for (const weight of [600, 700]) {
      wanted.add(captionFont(weight, fontSize(cue.size, canvasWidth), cue.font));
      for (const word of cue.words ?? [])
        wanted.add(captionFont(weight, fontSize(word.size ?? cue.size, canvasWidth), word.font ?? cue.font));
    }
  }
  await Promise.all([...wanted].map((font) => fonts.load(font, "Aa").catch(() => [])));
}

/** Draws one cue onto the canvas context (a canvas of width × height pixels). */
export function drawCaption(
  ctx: CanvasRenderingContext2D,
  width: number,
  height: number,
  cue: Cue | null,
  options: CaptionDrawOptions = {},
): void {
  if (!cue) return;
  const mode = options.mode ?? "bilingual";
  const lines = cueLines(cue, mode);
  if (!lines.length) return;
  const k = fontSize(cue.size, width);
  const weight = captionWeight(cue.bold);
  const y = captionCentre(cue) * height;
  const lineHeight = 1.35 * k;
  const boxHeight = lineHeight * lines.length + 0.7 * k;
  const time = options.time;
  const motion = time === undefined ? { scale: 1, opacity: 1, lift: 0 } : entryAnimation(cue.animation, time - cue.start);
  const karaoke = time !== undefined && (options.wordAnimation !== false || cue.animation === "type");
  const colour = cue.color || DEFAULT_COLOUR;
  const outline = Math.max(1, ((cue.outline ?? DEFAULT_OUTLINE) * width) / 1080);
  const maxWidth = 0.82 * width;

  ctx.save();
  ctx.globalAlpha *= motion.opacity;
  ctx.translate(width / 2, y - motion.lift * height);
  ctx.scale(motion.scale, motion.scale);
  ctx.translate(-width / 2, -y);
  ctx.fillStyle = "rgba(0, 0, 0, 0.72)";
  ctx.fillRect(0.06 * width, y - boxHeight / 2, 0.88 * width, boxHeight);
  ctx.textAlign = "center";
  ctx.textBaseline = "middle";
  ctx.lineJoin = "round";
  ctx.strokeStyle = OUTLINE_COLOUR;
  ctx.lineWidth = outline;

  lines.forEach((line, index) => {
    const lineY = y + (index - (lines.length - 1) / 2) * lineHeight;
    const byWord =
      index === 0 && mode !== "translation" && (Boolean(cue.words?.length) || (karaoke && line.trim().split(/\s+/).length > 1));
    if (byWord) {
      drawWordRow(ctx, {
        cue,
        words: captionWords(cue),
        centreX: width / 2,
        y: lineY,
        k,
        weight,
        width,
        maxWidth,
        karaoke,
        time: time ?? 0,
        colour,
      });
      return;
    }
    ctx.font = captionFont(weight, k, cue.font);
    ctx.fillStyle = index === 0 ? colour : HIGHLIGHT_COLOUR;
    ctx.strokeText(line, width / 2, lineY, maxWidth);
    ctx.fillText(line, width / 2, lineY, maxWidth);
  });
  ctx.restore();
}

interface WordRow {
  cue: Cue;
  words: CueWord[];
  centreX: number;
  y: number;
  k: number;
  weight: number;
  width: number;
  maxWidth: number;
  karaoke: boolean;
  time: number;
  colour: string;
}

function drawWordRow(ctx: CanvasRenderingContext2D, row: WordRow): void {
  const gap = Math.max(4, 0.22 * row.k);
  const fonts = row.words.map((word) =>
    captionFont(
      captionWeight(word.bold ?? row.cue.bold),
      word.size !== undefined ? fontSize(word.size, row.width) : row.k,
      word.font ?? row.cue.font,
    ),
  );
  const widths = row.words.map((word, index) => {
    ctx.font = fonts[index]!;
    return ctx.measureText(word.text).width;
  });
  const total = widths.reduce((sum, w) => sum + w, 0) + gap * Math.max(0, row.words.length - 1);
  const shrink = total > row.maxWidth ? row.maxWidth / total : 1;
  ctx.save();
  ctx.translate(row.centreX, row.y);
  ctx.scale(shrink, 1);
  ctx.textAlign = "left";
  let x = -total / 2;
  row.words.forEach((word, index) => {
    const w = widths[index]!;
    ctx.font = fonts[index]!;
    const highlight = word.color || HIGHLIGHT_COLOUR;
    const base = row.karaoke ? row.colour : word.color || (word.highlight ? HIGHLIGHT_COLOUR : row.colour);
    ctx.strokeText(word.text, x, 0);
    if (!row.karaoke) {
      ctx.fillStyle = base;
      ctx.fillText(word.text, x, 0);
    } else if (row.time >= word.end) {
      ctx.fillStyle = highlight;
      ctx.fillText(word.text, x, 0);
    } else {
      ctx.fillStyle = base;
      ctx.fillText(word.text, x, 0);
      if (row.time >= word.start) {
        // The highlight wipes across the word in proportion to its elapsed part.
        const part = Math.min(1, (row.time - word.start) / Math.max(0.01, word.end - word.start));
        ctx.save();
        ctx.beginPath();
        ctx.rect(x, -row.k, w * part, row.k * 2);
        ctx.clip();
        ctx.fillStyle = highlight;
        ctx.fillText(word.text, x, 0);
        ctx.restore();
      }
    }
    x += w + gap;
  });
  ctx.restore();
}
