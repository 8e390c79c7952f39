// Draws the two logo pictures of the interface (mark 150x151, word mark 272x41, RGBA PNG)
// with nothing but node's zlib. Run once with `npm run logos`; the PNGs are committed.
import { deflateSync } from "node:zlib";
import { writeFileSync } from "node:fs";
import { fileURLToPath } from "node:url";

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, "ascii");
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
}

function png(width, height, rgba) {
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr.set([8, 6, 0, 0, 0], 8);
  const raw = Buffer.alloc((width * 4 + 1) * height);
  for (let y = 0; y < height; y++) {
    raw[y * (width * 4 + 1)] = 0;
    rgba.copy(raw, y * (width * 4 + 1) + 1, y * width * 4, (y + 1) * width * 4);
  }
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", ihdr),
    chunk("IDAT", deflateSync(raw, { level: 9 })),
    chunk("IEND", Buffer.alloc(0)),
  ]);
}

// Renders a picture from a colour-at-point function, 4x4 samples per pixel for smooth edges.
function render(width, height, colourAt) {
  const out = Buffer.alloc(width * height * 4);
  const S = 4;
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      let r = 0,
        g = 0,
        b = 0,
        a = 0;
      for (let sy = 0; sy < S; sy++) {
        for (let sx = 0; sx < S; sx++) {
          const c = colourAt(x + (sx + 0.5) / S, y + (sy + 0.5) / S);
          if (!c) continue;
          const alpha = c[3] / 255;
          r += c[0] * alpha;
          g += c[1] * alpha;
          b += c[2] * alpha;
          a += alpha;
        }
      }
      const i = (y * width + x) * 4;
      if (a > 0) {
        out[i] = Math.round(r / a);
        out[i + 1] = Math.round(g / a);
        out[i + 2] = Math.round(b / a);
      }
      out[i + 3] = Math.round((a / (S * S)) * 255);
    }
  }
  return out;
}

const LIME = [190, 242, 100, 255];
const INK = [10, 11, 13, 255];
const TEXT = [230, 232, 236, 255];

function insideRoundedRect(x, y, left, top, right, bottom, radius) {
  if (x < left || x > right || y < top || y > bottom) return false;
  const cx = Math.min(Math.max(x, left + radius), right - radius);
  const cy = Math.min(Math.max(y, top + radius), bottom - radius);
  return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2;
}

function insideTriangle(x, y, [ax, ay], [bx, by], [cx, cy]) {
  const d1 = (x - bx) * (ay - by) - (ax - bx) * (y - by);
  const d2 = (x - cx) * (by - cy) - (bx - cx) * (y - cy);
  const d3 = (x - ax) * (cy - ay) - (cx - ax) * (y - ay);
  const negative = d1 < 0 || d2 < 0 || d3 < 0;
  const positive = d1 > 0 || d2 > 0 || d3 > 0;
  return !(negative && positive);
}

// The mark: a lime tile with rounded corners, a dark frame inset and a play triangle.
function mark() {
  const W = 150,
    H = 151;
  return png(
    W,
    H,
    render(W, H, (x, y) => {
      if (!insideRoundedRect(x, y, 3, 3, 147, 148, 34)) return null;
      if (insideTriangle(x, y, [58, 46], [58, 105], [106, 75.5])) return LIME;
      if (insideRoundedRect(x, y, 17, 17, 133, 134, 24)) return INK;
      return LIME;
    }),
  );
}

// 5x7 block letters of the product name.
const GLYPHS = {
  T: ["#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."],
  A: [".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
  R: ["####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"],
  V: ["#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."],
  O: [".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
  N: ["#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#"],
  I: ["#####", "..#..", "..#..", "..#..", "..#..", "..#..", "#####"],
};

function wordmark() {
  const W = 272,
    H = 41,
    CELL = 5,
    word = "TARVONI";
  const width = (word.length * 6 - 1) * CELL;
  const left = Math.floor((W - width) / 2),
    top = Math.floor((H - 7 * CELL) / 2);
  return png(
    W,
    H,
    render(W, H, (x, y) => {
      const col = Math.floor((x - left) / CELL),
        row = Math.floor((y - top) / CELL);
      if (col < 0 || row < 0 || row >= 7) return null;
      const letter = Math.floor(col / 6),
        within = col % 6;
      if (letter >= word.length || within === 5) return null;
      if (GLYPHS[word[letter]][row][within] !== "#") return null;
      return letter === 0 ? LIME : TEXT;
    }),
  );
}

const folder = fileURLToPath(new URL("../src/assets/", import.meta.url));
writeFileSync(folder + "tarvoni-logo-mark.png", mark());
writeFileSync(folder + "tarvoni-logo-wordmark.png", wordmark());
