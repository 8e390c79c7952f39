// The caption renderer in the real program's web view: the ten shipped caption fonts load and
// measure as themselves (not as the fallback face), and the picture of each style preset (the
// caption over the blurred cover backdrop, drawn by the page "index.html?caption-preview") matches
// the stored picture within a tolerance. TARVONI_UPDATE_PICTURES=1 stores new pictures instead.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { openMainWindow, test, waitFor } from "./webdriver.mjs";
import { comparePictures, decodePng } from "./png.mjs";

const PICTURES = path.join(path.dirname(fileURLToPath(import.meta.url)), "pictures");
const PRESETS = ["Clean", "Punch", "Minimal"];
const FONTS = [
  "Montserrat",
  "Poppins",
  "Inter",
  "Plus Jakarta Sans",
  "Bebas Neue",
  "Anton",
  "Oswald",
  "Archivo Black",
  "Roboto",
  "Lilita One",
];
// Text edges may shift by a pixel between runs of the same engine; anything more is a change.
const MAX_DIFFERING = 0.01;
const MAX_MEAN = 2;

await test("the caption renderer draws each preset as stored, with the shipped fonts", async (keep) => {
  const { driver } = await openMainWindow(keep);
  await driver.execute("location.href = 'tarvoni://localhost/index.html?caption-preview';");
  await waitFor("the caption preset sheet", () => driver.execute("return !!document.querySelector('[data-ready=\"true\"]');"), {
    timeout: 20000,
  });

  const fonts = await driver.executeAsync(
    `const done = arguments[arguments.length - 1];
     const fonts = arguments[0];
     (async () => {
       const canvas = document.createElement('canvas');
       const ctx = canvas.getContext('2d');
       const sample = 'Halo semua, ini contoh subtitle';
       const out = [];
       for (const family of fonts) {
         await document.fonts.load('700 40px "' + family + '"', 'Aa');
         ctx.font = '700 40px "' + family + '", sans-serif';
         const own = ctx.measureText(sample).width;
         ctx.font = '700 40px sans-serif';
         const fallback = ctx.measureText(sample).width;
         out.push({ family, loaded: document.fonts.check('700 40px "' + family + '"'), own, fallback });
       }
       return out;
     })().then(done, (e) => done(String(e)));`,
    [FONTS],
  );
  assert.ok(Array.isArray(fonts), JSON.stringify(fonts));
  console.log(`# widths of the sample at 700 40px: ${fonts.map((f) => `${f.family} ${f.own.toFixed(1)}`).join(", ")}`);
  for (const font of fonts) {
    assert.ok(font.loaded, `${font.family} did not load`);
    assert.ok(Math.abs(font.own - font.fallback) > 0.5, `${font.family} measures like the fallback face: ${JSON.stringify(font)}`);
  }
  const engine = await driver.execute(
    `const c = document.createElement('canvas').getContext('2d');
     c.filter = 'blur(2px)';
     return { filter: c.filter, clipboard: !!(navigator.clipboard && navigator.clipboard.writeText), secure: window.isSecureContext };`,
  );
  console.log(`# canvas filter: ${JSON.stringify(engine)}`);

  const update = process.env.TARVONI_UPDATE_PICTURES === "1";
  const problems = [];
  for (const preset of PRESETS) {
    const dataUrl = await driver.execute(`return document.querySelector('canvas[data-preset="${preset}"]').toDataURL('image/png');`);
    const png = Buffer.from(dataUrl.replace(/^data:image\/png;base64,/, ""), "base64");
    const stored = path.join(PICTURES, `caption-${preset.toLowerCase()}.png`);
    if (update || !fs.existsSync(stored)) {
      fs.mkdirSync(PICTURES, { recursive: true });
      fs.writeFileSync(stored, png);
      if (!update) problems.push(`${preset}: no stored picture; wrote ${stored}`);
      continue;
    }
    const result = comparePictures(decodePng(png), decodePng(fs.readFileSync(stored)));
    console.log(`# ${preset}: ${(result.differing * 100).toFixed(2)}% of pixels differ, mean ${result.mean.toFixed(2)}`);
    if (!result.sameSize || result.differing > MAX_DIFFERING || result.mean > MAX_MEAN) {
      const actual = path.join(process.env.TMPDIR || "/tmp", `caption-${preset.toLowerCase()}-actual.png`);
      fs.writeFileSync(actual, png);
      problems.push(`${preset} differs from ${stored} (${JSON.stringify(result)}); this run's picture: ${actual}`);
    }
  }
  assert.deepEqual(problems, []);
});
