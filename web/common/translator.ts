// The page translator: the interface is written in Indonesian and turned into English in place.
// Known phrases are replaced from the phrase table (and, in long help texts, single words from
// the word table); every untranslated text is remembered so that switching back restores it.
import { useCallback, useEffect } from "react";
import { PHRASES } from "./phrases";
import { WORDS } from "./words";
import { useLanguageOrIndonesian, type Language } from "./language";

type Pair = readonly [from: string, to: string];

// The shared phrases first, then each page's table in the order the app registers them: where
// two pairs compete, the table's order decides (see below).
const registered: Pair[] = [...PHRASES];
const registeredTables = new Set<readonly Pair[]>();

/**
 * Adds a page's phrase table (once; a table registered again is ignored). With `deferToEarlier`,
 * a pair whose Indonesian text is already known keeps the earlier entry.
 */
export function registerPhrases(table: readonly Pair[], options: { deferToEarlier?: boolean } = {}): void {
  if (registeredTables.has(table)) return;
  registeredTables.add(table);
  const known = options.deferToEarlier ? new Set(registered.map(([id]) => id)) : null;
  for (const pair of table) {
    if (known?.has(pair[0])) continue;
    known?.add(pair[0]);
    registered.push(pair);
  }
  tables = null;
}

/** Every phrase the translator knows: the shared table, then the registered page tables. */
export function registeredPhrases(): readonly Pair[] {
  return registered;
}

// Longest source phrase first; the sort is stable, so the table's order decides among equals.
function byLengthOfSource(pairs: Pair[]): Pair[] {
  return pairs.sort((a, b) => b[0].length - a[0].length);
}

interface Tables {
  toEnglish: readonly Pair[];
  toIndonesian: readonly Pair[];
  wholeMatch: Record<Language, Map<string, string>>;
}

let tables: Tables | null = null;

function build(): Tables {
  const toEnglish = byLengthOfSource(registered.map(([id, en]) => [id, en] as const));
  // Where two Indonesian phrases share an English form, the earlier pair wins.
  const seen = new Set<string>();
  const reversed: Pair[] = [];
  for (const [id, en] of registered) {
    if (seen.has(en)) continue;
    seen.add(en);
    reversed.push([en, id]);
  }
  const toIndonesian = byLengthOfSource(reversed);
  return {
    toEnglish,
    toIndonesian,
    wholeMatch: {
      en: new Map([...toEnglish].reverse().map(([from, to]) => [from, to])),
      id: new Map([...toIndonesian].reverse().map(([from, to]) => [from, to])),
    },
  };
}

function phraseTables(): Tables {
  tables ??= build();
  return tables;
}

/** True when the text, trimmed, is a phrase of the table as a whole (in either language). */
export function isWholePhrase(text: string): boolean {
  const trimmed = text.trim();
  const { wholeMatch } = phraseTables();
  return wholeMatch.en.has(trimmed) || wholeMatch.id.has(trimmed);
}

/** Phrases this long or longer are also replaced inside longer texts. */
export const INNER_PHRASE_LENGTH = 12;

const WORD = /\p{L}+/gu;

function translateWords(text: string): string {
  return text.replace(WORD, (word) => {
    const entry = WORDS[word.toLowerCase()];
    if (entry === undefined) return word;
    const capital = word[0] !== word[0].toLowerCase();
    return capital ? entry.charAt(0).toUpperCase() + entry.slice(1) : entry;
  });
}

/** A text in the target language: a whole-text phrase, else every long phrase, then words. */
export function translateText(text: string, language: Language, wordMode = false): string {
  const trimmed = text.trim();
  const { wholeMatch, toEnglish, toIndonesian } = phraseTables();
  const whole = wholeMatch[language].get(trimmed);
  if (trimmed !== "" && whole !== undefined) return text.replace(trimmed, () => whole);

  let result = text;
  for (const [from, to] of language === "en" ? toEnglish : toIndonesian) {
    if (from.length < INNER_PHRASE_LENGTH) break; // sorted longest first
    if (result.includes(from)) result = result.split(from).join(to);
  }
  if (language === "en" && wordMode) result = translateWords(result);
  return result;
}

interface Memory {
  source: string;
  written: string;
}

// Keyed by the nodes themselves, so removed nodes are released with their memory.
const textMemory = new WeakMap<Node, Memory>();
const attributeMemory = new WeakMap<Element, Map<string, Memory>>();

const SKIPPED_PARENTS = new Set(["SCRIPT", "STYLE", "TEXTAREA", "INPUT"]);
const WORD_MODE_SELECTOR = ".tutorial-card, .tutorial-article, .whats-new-list, .whats-new-entry";
export const TRANSLATED_ATTRIBUTES = ["aria-label", "title", "placeholder", "alt"] as const;

// The untranslated text: the current one when new or changed by someone else since our write.
function sourceOf(memory: Memory | undefined, current: string): string {
  if (!memory || current !== memory.written) return current;
  return memory.source;
}

function translateTextNode(node: Text, language: Language): void {
  const parent = node.parentElement;
  if (!parent || SKIPPED_PARENTS.has(parent.tagName)) return;
  // Names the page shows as they are in every language (translate="no", as in HTML).
  if (parent.closest('[translate="no"]')) return;
  const current = node.data;
  const source = sourceOf(textMemory.get(node), current);
  const written = translateText(source, language, parent.closest(WORD_MODE_SELECTOR) !== null);
  textMemory.set(node, { source, written });
  if (written !== current) node.data = written;
}

function translateAttributes(element: Element, language: Language): void {
  for (const name of TRANSLATED_ATTRIBUTES) {
    const current = element.getAttribute(name);
    if (!current) continue;
    let memories = attributeMemory.get(element);
    if (!memories) attributeMemory.set(element, (memories = new Map()));
    const source = sourceOf(memories.get(name), current);
    const written = translateText(source, language);
    memories.set(name, { source, written });
    if (written !== current) element.setAttribute(name, written);
  }
}

/** Translates the text nodes and attributes under a root (the whole document without one). */
export function translateDom(language: Language, root?: Node): void {
  const start: Node = root ?? document.body ?? document.documentElement;
  const texts: Text[] = [];
  if (start.nodeType === Node.TEXT_NODE) {
    texts.push(start as Text);
  } else {
    const walker = document.createTreeWalker(start, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) texts.push(node as Text);
  }
  for (const text of texts) translateTextNode(text, language);

  const base = root ?? document.documentElement;
  if (!(base instanceof Element)) return;
  translateAttributes(base, language);
  for (const element of base.querySelectorAll("*")) translateAttributes(element, language);
}

/**
 * Keeps the page in the language: the whole document on every switch (and at start), then each
 * changed subtree as the page changes. Our own writes come back through the observer and find
 * nothing to change, so there is no loop.
 */
export function usePageTranslation(language: Language, options: { indonesianAsWritten?: boolean } = {}): void {
  const asWritten = options.indonesianAsWritten === true;
  useEffect(() => {
    document.documentElement.lang = language;
    if (language === "id" && asWritten) {
      restoreDom();
      return;
    }
    translateDom(language);
    const observer = new MutationObserver((records) => {
      for (const record of records) {
        if (record.type === "characterData") {
          if (record.target.parentNode) translateDom(language, record.target.parentNode);
        } else if (record.type === "attributes") {
          translateDom(language, record.target);
        } else {
          for (const added of record.addedNodes) {
            if (added.nodeType === Node.ELEMENT_NODE) translateDom(language, added);
            else if (added.nodeType === Node.TEXT_NODE && added.parentNode) translateDom(language, added.parentNode);
          }
        }
      }
    });
    observer.observe(document.body, {
      subtree: true,
      childList: true,
      characterData: true,
      attributes: true,
      // Every attribute the translator writes, so a later change of any of them is translated again.
      attributeFilter: [...TRANSLATED_ATTRIBUTES],
    });
    return () => observer.disconnect();
  }, [language, asWritten]);
}

// Puts back every text and attribute the translator changed and that nobody changed since, as
// the page wrote it (without passing it through the Indonesian list).
function restoreDom(): void {
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const memory = textMemory.get(node);
    if (!memory || (node as Text).data !== memory.written) continue;
    (node as Text).data = memory.source;
    textMemory.set(node, { source: memory.source, written: memory.source });
  }
  for (const element of document.body.querySelectorAll("*")) {
    const memories = attributeMemory.get(element);
    if (!memories) continue;
    for (const [name, memory] of memories) {
      if (element.getAttribute(name) !== memory.written) continue;
      element.setAttribute(name, memory.source);
      memories.set(name, { source: memory.source, written: memory.source });
    }
  }
}

/**
 * The interface's own text in the current language, for a text built around a value the phrase
 * table cannot hold ("Awal 0:02.0"): the fixed words are translated before the value joins them.
 */
export function useTranslated(): (text: string) => string {
  const language = useLanguageOrIndonesian();
  return useCallback((text: string) => (language === "en" ? translateText(text, "en") : text), [language]);
}
