// Language check for an English view: fails on a visible text, placeholder, title, aria-label or
// alt that is still an Indonesian text of the translator's phrase tables.
//
// The tables are read from their sources when the check first runs (bundled with esbuild, which
// the build already has), so the built page needs to expose nothing.
import { fileURLToPath } from "node:url";
import { resolve } from "node:path";
import { build } from "esbuild";

const web = resolve(fileURLToPath(new URL(".", import.meta.url)), "../..");

const ENTRY = `
import { registerPagePhrases } from "./app/pagePhrases";
import { INNER_PHRASE_LENGTH, registeredPhrases } from "./common/translator";
registerPagePhrases();
export const pairs = registeredPhrases();
export const innerLength = INNER_PHRASE_LENGTH;
`;

let suspects = null;

/** Every registered pair, in the order the app registers them, and the inner-phrase length. */
export async function phraseTables() {
  const bundle = await build({
    stdin: { contents: ENTRY, resolveDir: web, loader: "ts" },
    bundle: true,
    write: false,
    format: "esm",
    platform: "node",
    logLevel: "silent",
  });
  const code = bundle.outputFiles[0].text;
  const module = await import(`data:text/javascript;base64,${Buffer.from(code).toString("base64")}`);
  return { pairs: module.pairs, innerLength: module.innerLength };
}

// The Indonesian phrases whose presence on an English page means a text was left untranslated:
// not those that are their own English form ("Dashboard") and not those that are also the English
// form of some pair (they are correct English there).
async function indonesianPhrases() {
  if (suspects) return suspects;
  const { pairs, innerLength } = await phraseTables();
  const english = new Set(pairs.map(([, en]) => en.trim()));
  const phrases = new Set();
  for (const [id, en] of pairs) {
    const text = id.trim();
    if (text === en.trim() || english.has(text)) continue;
    phrases.add(text);
  }
  suspects = { phrases: [...phrases], innerLength };
  return suspects;
}

/** The view's language, whatever the walker calls it. */
function languageOf(view) {
  if (typeof view === "string") return view;
  return view?.language ?? view?.lang ?? view?.locale;
}

/**
 * The Indonesian texts still visible in an English view, one line each ("text: …", "placeholder: …").
 * Views in another language give nothing.
 */
export async function check(page, view) {
  if (languageOf(view) !== "en") return [];
  const { phrases, innerLength } = await indonesianPhrases();
  const found = await page.evaluate(
    ({ phrases, innerLength }) => {
      const whole = new Set(phrases);
      const inner = phrases.filter((phrase) => phrase.length >= innerLength);
      // A text is still Indonesian when it is a phrase, when a part of it between figures and
      // separators is one ("28 menit lalu"), or when it holds a long phrase.
      const SEPARATORS = /[\d·•|()[\]:/,+%–—-]+/u;
      function offending(text) {
        const trimmed = text.trim();
        if (trimmed === "") return null;
        if (whole.has(trimmed)) return trimmed;
        for (const part of trimmed.split(SEPARATORS)) {
          const piece = part.trim();
          if (piece.length > 2 && /\p{L}/u.test(piece) && whole.has(piece)) return piece;
        }
        return inner.find((phrase) => containsWhole(trimmed, phrase)) ?? null;
      }
      // A phrase inside a text counts only as whole words ("GPU & Performa" is not in "GPU & Performance").
      function containsWhole(text, phrase) {
        const letter = /[\p{L}\p{N}]/u;
        for (let at = text.indexOf(phrase); at >= 0; at = text.indexOf(phrase, at + 1)) {
          const before = text[at - 1] ?? "";
          const after = text[at + phrase.length] ?? "";
          const edgeBefore = !letter.test(phrase[0]) || !letter.test(before);
          const edgeAfter = !letter.test(phrase.at(-1)) || !letter.test(after);
          if (edgeBefore && edgeAfter) return true;
        }
        return false;
      }
      const visible = (element) =>
        element.checkVisibility?.({ checkOpacity: true, checkVisibilityCSS: true }) ??
        element.getClientRects().length > 0;
      const shownAsIs = (element) => element.closest('[translate="no"], script, style, textarea, input, noscript');

      const found = [];
      const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        const parent = node.parentElement;
        if (!parent || shownAsIs(parent) || !visible(parent)) continue;
        const phrase = offending(node.data);
        if (phrase) found.push(`text "${node.data.trim()}" (still "${phrase}")`);
      }
      for (const element of document.body.querySelectorAll("[placeholder], [title], [aria-label], [alt]")) {
        if (element.closest('[translate="no"]') || !visible(element)) continue;
        for (const name of ["placeholder", "title", "aria-label", "alt"]) {
          const value = element.getAttribute(name);
          const phrase = value ? offending(value) : null;
          if (phrase) found.push(`${name} "${value.trim()}" (still "${phrase}")`);
        }
      }
      return [...new Set(found)];
    },
    { phrases, innerLength },
  );
  return view?.name ? found.map((line) => `${view.name}: ${line}`) : found;
}
