// The built-in help collection: articles about the workflow, the system and safe publishing.
// Every text is a pair [Indonesian, English]; the page shows the Indonesian one and the page
// translator gives the English one (the pairs are part of the phrase table).
import type { Text2, TutorialArticle, TutorialGroup } from "./articleTypes";
import { LEARN_ARTICLES } from "./learnArticles";
import { SYSTEM_AND_SAFETY_ARTICLES } from "./systemArticles";

export const TUTORIAL_VERSION = "2026.09.23";

export const TUTORIAL_CORE_PATH = ["getting_started", "smart_timing", "smart_layout", "subtitle", "edit_workspace", "before_publish"];

export const TUTORIAL_GROUPS: ReadonlyArray<{ id: TutorialGroup; label: string; heading: string; tone: string }> = [
  { id: "LEARN", label: "Workflow", heading: "Pelajari workflow", tone: "learn" },
  { id: "SYSTEM", label: "Sistem", heading: "Sistem dan troubleshooting", tone: "system" },
  { id: "SAFETY", label: "Keamanan", heading: "Safety sebelum publikasi", tone: "safety" },
];

export const TUTORIAL_ARTICLES: readonly TutorialArticle[] = [...LEARN_ARTICLES, ...SYSTEM_AND_SAFETY_ARTICLES];

/** Every text pair of the collection, for the phrase table. */
export function tutorialTextPairs(): Text2[] {
  const pairs: Text2[] = [];
  for (const article of TUTORIAL_ARTICLES) {
    pairs.push(article.title, article.summary);
    for (const section of article.sections) {
      pairs.push(section.title, ...(section.body ?? []), ...(section.steps ?? []), ...(section.bullets ?? []));
    }
  }
  return pairs.filter(([id, en]) => id !== en);
}
