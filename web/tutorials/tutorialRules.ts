// The tutorial's rules: reading order, progress, the next article, the update banner, search,
// related articles and the flow pictures of the article visuals.
import { STORAGE_KEYS, readStored, readText, storeNow } from "../common/storage";
import type { TutorialArticle, TutorialGroup } from "./articleTypes";
import { TUTORIAL_ARTICLES, TUTORIAL_CORE_PATH, TUTORIAL_GROUPS, TUTORIAL_VERSION } from "./tutorialArticles";

/** Group order; within a group the collection's order, with "getting_started" first. */
export const READING_ORDER: readonly TutorialArticle[] = TUTORIAL_GROUPS.flatMap(({ id }) => {
  const inGroup = TUTORIAL_ARTICLES.filter((article) => article.group === id);
  return [...inGroup.filter((a) => a.id === "getting_started"), ...inGroup.filter((a) => a.id !== "getting_started")];
});

export function articleById(id: unknown): TutorialArticle | undefined {
  return TUTORIAL_ARTICLES.find((article) => article.id === id);
}

/** The stored opened ids, without the ones the collection no longer has. */
export function readViewed(): string[] {
  const stored = readStored<unknown[]>(STORAGE_KEYS.tutorialViewed, []);
  return stored.filter((id): id is string => typeof id === "string" && articleById(id) !== undefined);
}

export function storeViewed(ids: readonly string[]): void {
  storeNow(STORAGE_KEYS.tutorialViewed, ids);
}

export function readVersionSeen(): string | null {
  return readStored<string | null>(STORAGE_KEYS.lastTutorialVersionSeen, null, (value) => typeof value === "string");
}

export function markTutorialVersionSeen(): void {
  storeNow(STORAGE_KEYS.lastTutorialVersionSeen, TUTORIAL_VERSION);
}

export function welcomeAnswered(): boolean {
  return readText(STORAGE_KEYS.tutorialCompleted) === "true";
}

export function progressOf(viewed: readonly string[]): { opened: number; total: number; percent: number } {
  const opened = READING_ORDER.filter((article) => viewed.includes(article.id)).length;
  const total = READING_ORDER.length;
  return { opened, total, percent: Math.round((100 * opened) / total) };
}

/** The first unopened article of the core path, else of the reading order, else none. */
export function nextArticle(viewed: readonly string[]): TutorialArticle | null {
  const core = TUTORIAL_CORE_PATH.find((id) => !viewed.includes(id));
  if (core) return articleById(core) ?? null;
  return READING_ORDER.find((article) => !viewed.includes(article.id)) ?? null;
}

/** Updated for the reader: something was opened and the version seen is not the current one. */
export function collectionUpdated(viewed: readonly string[], versionSeen: string | null): boolean {
  return viewed.length > 0 && versionSeen !== TUTORIAL_VERSION;
}

function searchableText(article: TutorialArticle): string {
  const texts: string[] = [...article.title, ...article.summary];
  for (const section of article.sections) {
    texts.push(...section.title);
    for (const list of [section.body, section.steps, section.bullets]) for (const pair of list ?? []) texts.push(...pair);
  }
  return texts.join(" ").toLowerCase();
}

/** Articles of the reading order that the filter allows and whose texts contain the query. */
export function searchArticles(query: string, filter: TutorialGroup | "ALL"): TutorialArticle[] {
  const needle = query.trim().toLowerCase();
  return READING_ORDER.filter(
    (article) => (filter === "ALL" || article.group === filter) && (needle === "" || searchableText(article).includes(needle)),
  );
}

/** Up to three other articles, in collection order, sharing a related feature. */
export function relatedArticles(article: TutorialArticle): TutorialArticle[] {
  return TUTORIAL_ARTICLES.filter(
    (other) => other.id !== article.id && other.relatedFeatures.some((feature) => article.relatedFeatures.includes(feature)),
  ).slice(0, 3);
}

export function stepCount(article: TutorialArticle): number {
  return article.sections.reduce((sum, section) => sum + (section.steps?.length ?? 0), 0);
}

export interface FlowNode {
  text: string;
  peak: boolean;
  /** How this node links to the next one; none for the last. */
  link: "arrow" | "beside" | null;
  /** 1-based number when every link of the lane is an arrow. */
  number?: number;
}

const SEPARATOR = /\s*(→|->|↓|━+|\||(?:\. ){2,}\.?)\s*/;

/** The lanes of a visual text: split at " · ", then into nodes at the flow separators. */
export function parseTutorialFlow(visual: string): FlowNode[][] {
  return visual.split(" · ").map((lane) => {
    const pieces = lane.split(SEPARATOR);
    // split with one capture group alternates piece, separator, piece, ...
    const nodes: FlowNode[] = [];
    for (let i = 0; i < pieces.length; i += 2) {
      let text = (pieces[i] ?? "").trim();
      const separator = pieces[i + 1];
      if (text === "") continue;
      const peak = text.startsWith("▲");
      if (peak) text = text.replace(/^▲\s*/, "");
      const link: FlowNode["link"] = separator === undefined ? null : /^[|.]/.test(separator) ? "beside" : "arrow";
      nodes.push({ text, peak, link });
    }
    if (nodes.length > 0) nodes[nodes.length - 1].link = null;
    if (nodes.slice(0, -1).every((node) => node.link === "arrow")) nodes.forEach((node, index) => (node.number = index + 1));
    return nodes;
  });
}

/** The accessible text of a visual: runs of "━" read as arrows. */
export function flowLabel(visual: string): string {
  return visual.replace(/━+/g, "→");
}
