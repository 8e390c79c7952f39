// Language check. An English view fails on a visible text, placeholder, title, aria-label or alt
// that is still an Indonesian text of the translator's phrase tables, that holds a common
// Indonesian word (a text the tables do not know), or a time of day in the Indonesian form
// ("14.05.07"). An Indonesian view fails the same way on the program's own English: a text that
// is still the English form of a pair, or that holds a common English word no Indonesian text of
// the interface uses. Each names the element that shows it.
//
// The tables are read from their sources when the check first runs (bundled with esbuild, which
// the build already has), so the built page needs to expose nothing.
import { fileURLToPath } from "node:url";
import { resolve } from "node:path";
import { build } from "esbuild";
import { inPage } from "./inPage.mjs";

const web = resolve(fileURLToPath(new URL(".", import.meta.url)), "../..");

const ENTRY = `
import { registerPagePhrases } from "./app/pagePhrases";
import { INNER_PHRASE_LENGTH, registeredPhrases } from "./common/translator";
import { INDONESIAN_WORD_FLAGS, INDONESIAN_WORD_PATTERN } from "./common/indonesianWords";
import { ENGLISH_WORD_FLAGS, ENGLISH_WORD_PATTERN } from "./common/englishWords";
import { SPLASH_PHRASES } from "./splash/splashPhrases";
registerPagePhrases();
export const pairs = [...registeredPhrases(), ...SPLASH_PHRASES];
export const innerLength = INNER_PHRASE_LENGTH;
export const words = { source: INDONESIAN_WORD_PATTERN, flags: INDONESIAN_WORD_FLAGS };
export const englishWords = { source: ENGLISH_WORD_PATTERN, flags: ENGLISH_WORD_FLAGS };
`;

let suspects = null;
let englishSuspects = null;

/**
 * Every registered pair, in the order the app registers them, the inner-phrase length and the
 * whole-word pattern of the common Indonesian words (its source and flags).
 */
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
  return { pairs: module.pairs, innerLength: module.innerLength, words: module.words, englishWords: module.englishWords };
}

// The Indonesian phrases whose presence on an English page means a text was left untranslated:
// not those that are their own English form ("Dashboard") and not those that are also the English
// form of some pair (they are correct English there). Made once, also when several pages of the
// walk ask at the same time.
function indonesianPhrases() {
  suspects ??= findIndonesianPhrases();
  return suspects;
}

async function findIndonesianPhrases() {
  const { pairs, innerLength, words } = await phraseTables();
  const english = new Set(pairs.map(([, en]) => en.trim()));
  const phrases = new Set();
  for (const [id, en] of pairs) {
    const text = id.trim();
    if (text === en.trim() || english.has(text)) continue;
    phrases.add(text);
  }
  return { phrases: [...phrases], innerLength, words, language: "Indonesian" };
}

// The English forms whose presence on an Indonesian page means a text was left in English: not
// those that are their own Indonesian form ("Dashboard"), not those that are also the Indonesian
// text of some pair (they are correct Indonesian there), and only those of two words or more: a
// single English word ("Start", "Stop", a key's name "End") is a label the Indonesian interface
// keeps as it is. Made once, as the Indonesian phrases are.
function englishPhrases() {
  englishSuspects ??= findEnglishPhrases();
  return englishSuspects;
}

async function findEnglishPhrases() {
  const { pairs, innerLength, englishWords } = await phraseTables();
  const indonesian = new Set(pairs.map(([id]) => id.trim()));
  const phrases = new Set();
  for (const [id, en] of pairs) {
    const text = en.trim();
    if (text === id.trim() || indonesian.has(text) || !/\p{L}\s+\p{L}/u.test(text)) continue;
    phrases.add(text);
  }
  return { phrases: [...phrases], innerLength, words: englishWords, language: "English" };
}

/** The view's language, whatever the walker calls it. */
function languageOf(view) {
  if (typeof view === "string") return view;
  return view?.language ?? view?.lang ?? view?.locale;
}

// Runs in the page: every visible text and attribute of an English page, each found text named
// with the element that shows it. User content (marked translate="no": clip titles, file names,
// addresses; and what is typed into fields) is left out.
function findForeign({ phrases, innerLength, words, language }, describe) {
  const whole = new Set(phrases);
  const inner = phrases.filter((phrase) => phrase.length >= innerLength);
  const wordPattern = new RegExp(words.source, words.flags);
  // A text is still Indonesian when it is a phrase, when a part of it between figures and
  // separators is one ("28 menit lalu"), or when it holds a long phrase.
  const SEPARATORS = /[\d·•|()[\]:/,+%–—-]+/u;
  function knownPhrase(trimmed) {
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
  // User content the page shows as it is (marked translate="no": clip titles, file names,
  // addresses), longest first: a text that quotes it is checked without it, and so is a quoted
  // name ("…" or “…”).
  const userTexts = new Set();
  for (const element of document.body.querySelectorAll('[translate="no"]')) {
    for (const value of [element.textContent, element.getAttribute("title"), element.getAttribute("aria-label")]) {
      const text = value?.trim();
      if (text && text.length >= 3) userTexts.add(text);
    }
  }
  const userList = [...userTexts].sort((a, b) => b.length - a.length);
  function withoutUserContent(text) {
    let rest = text;
    for (const user of userList) if (rest.includes(user)) rest = rest.split(user).join(" ");
    return rest.replace(/"[^"]*"|“[^”]*”/g, " ");
  }
  // The time of day as Indonesian writes it ("14.05.07"; English has "14:05:07").
  const INDONESIAN_TIME = /(?<![\d.])[0-2]\d\.[0-5]\d\.[0-5]\d(?![\d.])/;
  // Why a text is Indonesian, or null.
  function offending(text) {
    const trimmed = text.trim();
    if (trimmed === "") return null;
    const time = language === "Indonesian" ? withoutUserContent(trimmed).match(INDONESIAN_TIME) : null;
    if (time) return `the time of day "${time[0]}" in its Indonesian form`;
    const phrase = knownPhrase(trimmed);
    if (phrase) return `still "${phrase}"`;
    const word = withoutUserContent(trimmed).match(wordPattern);
    return word ? `${language} word "${word[0]}", not in the phrase tables` : null;
  }
  const visible = (element) =>
    element.checkVisibility?.({ checkOpacity: true, checkVisibilityCSS: true }) ?? element.getClientRects().length > 0;
  const shownAsIs = (element) => element.closest('[translate="no"], script, style, textarea, input, noscript');

  const found = [];
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const parent = node.parentElement;
    if (!parent || shownAsIs(parent) || !visible(parent)) continue;
    const why = offending(node.data);
    if (why) found.push(`text "${node.data.trim().slice(0, 160)}" in ${describe(parent)} (${why})`);
  }
  for (const element of document.body.querySelectorAll("[placeholder], [title], [aria-label], [alt]")) {
    if (element.closest('[translate="no"]') || !visible(element)) continue;
    for (const name of ["placeholder", "title", "aria-label", "alt"]) {
      const value = element.getAttribute(name);
      const why = value ? offending(value) : null;
      if (why) found.push(`${name} "${value.trim().slice(0, 160)}" of ${describe(element)} (${why})`);
    }
  }
  return [...new Set(found)];
}

/**
 * The texts of the other language still visible in a view, one line each naming the element
 * ("text: …", "placeholder: …"): in an English view the Indonesian texts of the phrase tables and
 * texts with a common Indonesian word the tables do not know; in an Indonesian view the English
 * forms of the tables and texts with a common English word.
 */
export async function check(page, view) {
  const language = languageOf(view);
  if (language !== "en" && language !== "id") return [];
  const suspects = language === "en" ? await indonesianPhrases() : await englishPhrases();
  const found = await inPage(page, findForeign, suspects);
  return view?.name ? found.map((line) => `${view.name}: ${line}`) : found;
}
