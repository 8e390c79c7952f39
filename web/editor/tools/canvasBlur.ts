// Blurring a canvas in place. The 2D context's `filter` draws the blur natively where the engine
// has it; where it does not (the property is missing or ignores the value), three box-blur
// passes over the pixels approximate the same Gaussian. Blurs run on small scratch canvases only.

let nativeFilter: boolean | null = null;

/** Whether this engine's 2D context applies `filter = "blur(...)"`. */
export function canvasFilterWorks(): boolean {
  if (nativeFilter !== null) return nativeFilter;
  try {
    const probe = document.createElement("canvas");
    probe.width = 8;
    probe.height = 1;
    const ctx = probe.getContext("2d", { willReadFrequently: true });
    if (!ctx || !("filter" in ctx)) return (nativeFilter = false);
    ctx.filter = "blur(2px)";
    if (ctx.filter !== "blur(2px)") return (nativeFilter = false);
    // The value can be kept and still not drawn: draw one white pixel and look for its spread.
    const dot = document.createElement("canvas");
    dot.width = 1;
    dot.height = 1;
    const dotCtx = dot.getContext("2d")!;
    dotCtx.fillStyle = "#fff";
    dotCtx.fillRect(0, 0, 1, 1);
    ctx.drawImage(dot, 4, 0);
    ctx.filter = "none";
    const data = ctx.getImageData(0, 0, 8, 1).data;
    nativeFilter = data[3 * 4 + 3]! > 0 && data[4 * 4 + 3]! < 255;
  } catch {
    nativeFilter = false;
  }
  return nativeFilter;
}

/** For tests: forget what the probe found. */
export function resetBlurProbe(value: boolean | null = null): void {
  nativeFilter = value;
}

/** Widths of three boxes whose passes approximate a Gaussian of deviation sigma. */
export function boxSizes(sigma: number): [number, number, number] {
  const ideal = Math.sqrt((12 * sigma * sigma) / 3 + 1);
  let lower = Math.floor(ideal);
  if (lower % 2 === 0) lower -= 1;
  const upper = lower + 2;
  const m = Math.round((12 * sigma * sigma - 3 * lower * lower - 4 * 3 * lower - 3 * 3) / (-4 * lower - 4));
  const sizes = [0, 1, 2].map((i) => (i < m ? lower : upper)) as [number, number, number];
  return sizes;
}

function boxPass(
  source: Uint8ClampedArray,
  target: Uint8ClampedArray,
  width: number,
  height: number,
  radius: number,
  horizontal: boolean,
): void {
  const span = 2 * radius + 1;
  const lines = horizontal ? height : width;
  const length = horizontal ? width : height;
  const step = horizontal ? 4 : width * 4;
  for (let line = 0; line < lines; line += 1) {
    const base = horizontal ? line * width * 4 : line * 4;
    for (let channel = 0; channel < 4; channel += 1) {
      const at = (i: number) => source[base + Math.min(length - 1, Math.max(0, i)) * step + channel]!;
      let sum = 0;
      for (let i = -radius; i <= radius; i += 1) sum += at(i);
      for (let i = 0; i < length; i += 1) {
        target[base + i * step + channel] = sum / span;
        sum += at(i + radius + 1) - at(i - radius);
      }
    }
  }
}

/** Blurs pixels in place with three box passes each way (edges extended). */
export function boxBlurPixels(pixels: Uint8ClampedArray, width: number, height: number, sigma: number): void {
  if (!(sigma > 0) || width < 1 || height < 1) return;
  const scratch = new Uint8ClampedArray(pixels.length);
  for (const size of boxSizes(sigma)) {
    const radius = (size - 1) / 2;
    if (radius < 1) continue;
    boxPass(pixels, scratch, width, height, radius, true);
    boxPass(scratch, pixels, width, height, radius, false);
  }
}

/**
 * Draws `source` into the whole of `target` blurred by `radius` px (the CSS blur radius, the
 * Gaussian's deviation), through the native filter or the box passes.
 */
export function drawBlurred(target: HTMLCanvasElement, source: CanvasImageSource, radius: number): void {
  const ctx = target.getContext("2d", { willReadFrequently: !canvasFilterWorks() });
  if (!ctx) return;
  ctx.clearRect(0, 0, target.width, target.height);
  if (canvasFilterWorks()) {
    ctx.filter = `blur(${radius}px)`;
    ctx.drawImage(source, 0, 0, target.width, target.height);
    ctx.filter = "none";
    return;
  }
  ctx.drawImage(source, 0, 0, target.width, target.height);
  const image = ctx.getImageData(0, 0, target.width, target.height);
  boxBlurPixels(image.data, target.width, target.height, radius);
  ctx.putImageData(image, 0, 0);
}
